// The dconfigure and deditpath displays, compared byte for byte.

#include <gtest/gtest.h>

#include <string>

#include "config/conf_display.h"
#include "config/conf_record.h"
#include "config/path_edit.h"
#include "config_fixture.h"

namespace zuv {
namespace {

using namespace conf_field;

// The exact display of a fresh console fixture, tabs and padding included. The implicit action
// shows '?', as it does for 'D' in the mappings test below.
const std::string default_display =
    "Configuration Version 2.8\n"
    "Station Call\tNOTSET\tSSID 0\t\tRun Mode On\n"
    "Base Lat  39.750000\tLon  -105.00000    Altitude 0 meters\n"
    "Host baud\t19200\n"
    "GPS  baud\t9600\n"
    "TNC  baud\t19200\n"
    "WIDE Max 3\tWIDE Total 6\n"
    "Dupe Window 28 sec.\tCall Rate Limit 0 sec.\n"
    "Beacon 600 sec.\tIcon /#\n"
    "Beacon Comment: \n"
    "Control Call: \n"
    "NSR: Disabled\tRelay Drop: Disabled\n"
    "Digi Path[0]: \n"
    "Log Port: Yes\n"
    "UITrace: No\tHave GPS: No\n"
    "Fix Valid: Yes\tPass packets without valid position: No\n"
    "Halt On Error: No\tDrop Mangled Packet: Yes\n"
    "Rule count 0\tImplicit Rule Action: ?\n";

// The whole output is compared, so any change to spacing or wording fails this test.
TEST(ConfDisplay, ShowsTheDefaultsRightAfterStartUp) {
    testing::console_fixture con;
    conf_display(con.st().config);
    EXPECT_EQ(con.out.text, default_display);
}

// Rule count and implicit action are set on the record before the load and are still shown after
// it, so loading the file leaves them as they were.
TEST(ConfDisplay, ShowsEveryFieldOfALoadedFile) {
    testing::console_fixture con;
    con.st().config.conf.set(rule_count, std::uint16_t{3});
    con.st().config.conf.set(implicit_action, implicit_drop);
    ASSERT_EQ(testing::load_text(con,
                                 "call ab1\nssid 15\nposition -38.33.379 174d45m\naltitude -50\n"
                                 "host 9600\ngps 4800\ntnc 57600\nwidemax 2\nwidetotal 4\n"
                                 "dupewin 30\nratelimcall 120\nbeacon 1800\nicon \\&\n"
                                 "bcomment Zuvedidude test site\ncontrolcall ab1-9\nnsr y\nrelaydrop y\n"
                                 "digipath wide1-1,abcdefgh,wide2-1\nlog n\nuitrace\nhavegps y\nfixvalid n\n"
                                 "nonaprs p\nhaltonerr y\ndropmangld n\n"),
              0)
        << con.out.text;
    // Cleared so that the comparison sees only the display and not anything the load printed.
    con.out.text.clear();
    conf_display(con.st().config);
    // Worked values: -38.33.379 shows as -(38 + 33.379/60) = -38.556316, and 174d45m shows as
    // 174.75. The call is upper-cased and right-aligned in six places, and Digi Path[3] counts the
    // three digis.
    EXPECT_EQ(con.out.text,
              "Configuration Version 2.8\n"
              "Station Call\t   AB1\tSSID 15\t\tRun Mode On\n"
              "Base Lat -38.556316\tLon   174.75000    Altitude -50 meters\n"
              "Host baud\t9600\n"
              "GPS  baud\t4800\n"
              "TNC  baud\t57600\n"
              "WIDE Max 2\tWIDE Total 4\n"
              "Dupe Window 30 sec.\tCall Rate Limit 120 sec.\n"
              "Beacon 1800 sec.\tIcon \\&\n"
              "Beacon Comment: Zuvedidude test site\n"
              "Control Call: AB1-9\n"
              "NSR: Enabled\tRelay Drop: Enabled\n"
              "Digi Path[3]: WIDE1-1,ABCDEFGH,WIDE2-1\n"
              "Log Port: No\n"
              "UITrace: Yes\tHave GPS: Yes\n"
              "Fix Valid: No\tPass packets without valid position: Yes\n"
              "Halt On Error: Yes\tDrop Mangled Packet: No\n"
              "Rule count 3\tImplicit Rule Action: Drop\n");
}

// Icon words hold one character in the high byte and one in the low byte: 0x2F23 shows /# and
// 0x5C3E shows \>. For 0x2FA3, the low byte loses its top bit (0xA3 & 0x7F = 0x23), so it also
// shows /#. 'D' shows '?' while 'd' shows Drop, and run value 112 shows On just as 1 does.
TEST(ConfDisplay, ValueToWordMappings) {
    struct word_case {
        std::uint16_t implicit;
        std::uint16_t run;
        std::uint16_t icon_word;
        const char* implicit_text;
        const char* run_text;
        const char* icon_text;
    } cases[] = {
        {'p', 1, 0x2F23, "Implicit Rule Action: Pass\n", "Run Mode On\n", "Icon /#\n"},
        {'d', 0, 0x2FA3, "Implicit Rule Action: Drop\n", "Run Mode Off\n", "Icon /#\n"},  // code's top bit cleared
        {'D', 112, 0x5C3E, "Implicit Rule Action: ?\n", "Run Mode On\n", "Icon \\>\n"},
    };
    // A fresh fixture for each case, so each display starts from the defaults with only these
    // three fields changed.
    for (const word_case& c : cases) {
        testing::console_fixture con;
        con.st().config.conf.set(implicit_action, c.implicit);
        con.st().config.conf.set(run_mode, c.run);
        con.st().config.conf.set(icon, c.icon_word);
        conf_display(con.st().config);
        // Only the three lines under test are searched for; the other lines are not checked here.
        EXPECT_NE(con.out.text.find(c.implicit_text), std::string::npos) << con.out.text;
        EXPECT_NE(con.out.text.find(c.run_text), std::string::npos) << con.out.text;
        EXPECT_NE(con.out.text.find(c.icon_text), std::string::npos) << con.out.text;
    }
}

// Every byte of the call field is filled, which leaves no terminator. The display must stop at the
// field's width, eight Q's here, and must not run into the bytes after it.
TEST(ConfDisplay, ACallWithoutItsZeroByteIsCutAtTheField) {
    testing::console_fixture con;
    for (std::size_t i = 0; i < station_call.width; ++i) con.st().config.conf.bytes[station_call.off + i] = 'Q';
    conf_display(con.st().config);
    EXPECT_NE(con.out.text.find("Station Call\tQQQQQQQQ\tSSID 0"), std::string::npos) << con.out.text;
}

// With no edits, only the two count lines appear and there is no heading. Entry size 77 matches
// the 12-byte entry plus the 65-byte digi list, and the table sizes are 8 × 77 = 616 and 8 × 12 =
// 96.
TEST(PathEditDisplay, OnlyTheCountsWhenThereAreNoEdits) {
    testing::console_fixture con;
    path_edit_display(con.st().config);
    EXPECT_EQ(con.out.text,
              "Path Substitution: Count  0, Max  8, Entry size 77, Table size 616\n"
              "Path Delete:       Count  0, Max  8, Entry size 12, Table size  96\n");
}

// Entries are numbered from 1 in file order, with substitutions and deletes mixed. Calls are
// upper-cased, and match index 0 prints as '*' just as '*' itself does. Digis given without an
// SSID print with a '*' (MYCALL*, X*, C*), while B-15 keeps its SSID.
TEST(PathEditDisplay, ShowsEveryEntryInFileOrder) {
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con,
                                 "substitutepath 1 WIDE1-1 1 MYCALL,WIDE1*\n"
                                 "deletepath 2 RELAY 2\n"
                                 "substitutepath * * * wide2-2\n"
                                 "substitutepath 1 wide2* 1 X\n"
                                 "deletepath * trace-3 *\n"
                                 "substitutepath 0 n0call 3 a-1*,wide3-3*,b-15,c\n"),
              0)
        << con.out.text;
    con.out.text.clear();
    path_edit_display(con.st().config);
    EXPECT_EQ(con.out.text,
              "Path Substitution: Count  4, Max  8, Entry size 77, Table size 616\n"
              "Path Delete:       Count  2, Max  8, Entry size 12, Table size  96\n"
              "#  Type MIndx Match      AIndx Substitution Digi Path\n"
              "\n"
              "1   Sub   1   WIDE1-1      1   MYCALL*,WIDE1*\n"
              "2   Del   2   RELAY        2\n"
              "3   Sub   *   *            *   WIDE2-2\n"
              "4   Sub   1   WIDE2*       1   X*\n"
              "5   Del   *   TRACE-3      *\n"
              "6   Sub   *   N0CALL       3   A-1*,WIDE3*,B-15,C*\n");
}

// The four-character number column keeps the table aligned at 10 and 11 just as it does at 1.
TEST(PathEditDisplay, TwoDigitEntryNumbersKeepTheColumns) {
    testing::console_fixture con;
    std::string text;
    for (int i = 0; i < 8; ++i) text += "deletepath " + std::to_string(i) + " D " + std::to_string(i) + "\n";
    text += "deletepath 8 abcdef-15 8\nsubstitutepath 8 S 8 A\n";
    // Eight deletes fill the delete table, so the ninth makes the whole load fail with
    // conf_path_edit_refused.
    ASSERT_EQ(testing::load_text(con, text), conf_path_edit_refused) << "a ninth delete is refused";
    // With the ninth delete removed, the load returns 0 even though it repeats the eight deletes,
    // so it does not keep the first load's entries.
    text.erase(text.find("deletepath 8"), std::string("deletepath 8 abcdef-15 8\n").size());
    text += "substitutepath 8 abcdef-15 8 A\nsubstitutepath 7 S 1 A\n";
    ASSERT_EQ(testing::load_text(con, text), 0) << con.out.text;
    con.out.text.clear();
    path_edit_display(con.st().config);
    const std::string& out = con.out.text;
    // Entries 1 to 8 are the deletes and entry 9 is the first substitution, so the two added lines
    // are numbered 10 and 11.
    EXPECT_NE(out.find("\n10  Sub   8   ABCDEF-15    8   A*\n11  Sub   7   S            1   A*\n"), std::string::npos)
        << out;
}

}  // namespace
}  // namespace zuv
