// What the configuration reader stores, down to the bytes of the record, and
// how it treats the file around the lines: start state, line ends, odd bytes.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "config/conf_record.h"
#include "config_fixture.h"
#include "coords/dmctodeg.h"
#include "core/output.h"
#include "failing_stream.h"
#include "temp_dir_test.h"

namespace zuv {
namespace {

using namespace conf_field;

// Copies n raw bytes of the record starting at off, so a test can compare the stored layout and
// not just the value a getter returns.
std::vector<std::uint8_t> bytes_of(const conf_record& r, std::size_t off, std::size_t n) {
    return {r.bytes.begin() + static_cast<std::ptrdiff_t>(off), r.bytes.begin() + static_cast<std::ptrdiff_t>(off + n)};
}

// One line, one field: the value a 16-bit field holds afterwards.
struct stored_word {
    const char* line;
    // The typed field handle, which the record's get uses to read a 16-bit value at that field's
    // place.
    field_at<std::uint16_t> field;
    std::uint16_t value;
};

// Names a failing case by its quoted input line.
void PrintTo(const stored_word& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ConfReaderStoresWord : public ::testing::TestWithParam<stored_word> {};

// Each case is a file of one keyword line. It must load with no error, store the expected word,
// and print only the summary with a count of 1.
TEST_P(ConfReaderStoresWord, InItsField) {
    const stored_word& c = GetParam();
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, std::string(c.line) + "\n"), 0) << c.line << con.out.text;
    EXPECT_EQ(con.st().config.conf.get(c.field), c.value) << c.line;
    EXPECT_EQ(con.out.text, "Configuration items processed 1\n");
}

// For nsr, "Yes", "true", "1" and "enabled" give 1, while "on" and "pass" give 0; the cases fit a
// test on the first character. nonaprs also takes "pass" or "P" as 1. A comment after the value,
// as in "log\ty ; comment", does not affect it.
INSTANTIATE_TEST_SUITE_P(
    YesNo, ConfReaderStoresWord,
    ::testing::Values(stored_word{"nsr Yes", nsr, 1}, stored_word{"nsr true", nsr, 1}, stored_word{"nsr 1", nsr, 1},
                      stored_word{"nsr enabled", nsr, 1}, stored_word{"nsr on", nsr, 0},
                      stored_word{"nsr pass", nsr, 0}, stored_word{"nonaprs pass", non_aprs, 1},
                      stored_word{"nonaprs P", non_aprs, 1}, stored_word{"nonaprs off", non_aprs, 0},
                      stored_word{"haltonerr T", halt_on_error, 1}, stored_word{"dropmangld n", drop_mangled, 0},
                      stored_word{"fixvalid no", fix_valid, 0}, stored_word{"relaydrop E", relay_drop, 1},
                      stored_word{"havegps y", have_gps, 1}, stored_word{"log 0", log_port, 0},
                      stored_word{"log\ty ; comment", log_port, 1}));

// Numbers use C prefixes: a leading 0 means octal and 0x means hex. Reading stops at the first
// character that is not a digit, so "08" gives 0, "7x" gives 7 and "01130" gives 1·512+1·64+3·8 =
// 600. The icon packs its two characters high byte first: '/'=0x2F and '#'=0x23 give 0x2F23, and
// characters after the second are ignored.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ConfReaderStoresWord,
    ::testing::Values(stored_word{"ssid 9", ssid, 9}, stored_word{"ssid 010", ssid, 8},
                      stored_word{"ssid 0x0F", ssid, 15}, stored_word{"ssid 08", ssid, 0},
                      stored_word{"ssid 7x", ssid, 7}, stored_word{"widemax 6", wide_max, 6},
                      stored_word{"widetotal 3", wide_total, 3}, stored_word{"dupewin 5", dupe_window, 5},
                      stored_word{"dupewin 500", dupe_window, 500},
                      stored_word{"ratelimcall 65535", call_rate_limit, 65535},
                      stored_word{"ratelimcall none", call_rate_limit, 0}, stored_word{"beacon 0", beacon_interval, 0},
                      stored_word{"beacon 10", beacon_interval, 10}, stored_word{"beacon 0x258", beacon_interval, 600},
                      stored_word{"beacon 01130", beacon_interval, 600},
                      stored_word{"beacon 65535", beacon_interval, 65535}, stored_word{"icon /#", icon, 0x2F23},
                      stored_word{"icon \\X", icon, 0x5C58}, stored_word{"icon j~extra", icon, 0x6A7E},
                      stored_word{"icon 9!", icon, 0x3921}));

// Keywords match in any letter case and by prefix ("ss", "du", "nona"). They may be preceded by
// blanks or a tab and followed by a comma. uitrace takes no argument and sets all 16 bits,
// whatever follows it.
INSTANTIATE_TEST_SUITE_P(
    KeywordForms, ConfReaderStoresWord,
    ::testing::Values(stored_word{"SSID 3", ssid, 3}, stored_word{"Ssid,3", ssid, 3}, stored_word{"ss 3", ssid, 3},
                      stored_word{"  ssid\t3", ssid, 3}, stored_word{"du 50", dupe_window, 50},
                      stored_word{"nona y", non_aprs, 1}, stored_word{"ui", ui_trace, 0xFFFF},
                      stored_word{"uitrace whatever follows", ui_trace, 0xFFFF}));

// dupewin's range is 5..500, so the 0 it reads here is below the floor.
TEST(ConfReader, DupewinIsDecimalSoAHexPrefixIsRefused) {
    testing::console_fixture con;
    EXPECT_EQ(testing::load_text(con, "dupewin 0x10\n"), conf_invalid);  // reads as 0
}

// A single letter such as "g" is accepted where it names only one keyword. The host baud is a
// 32-bit little-endian value at the start of the record: 115200 = 0x0001C200, stored as 00 C2 01
// 00.
TEST(ConfReader, BaudRatesAreCheckedAgainstTheBaudTable) {
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, "HOST 115200\nTnc,56000\ng 4800 ; slow\n"), 0) << con.out.text;
    EXPECT_EQ(con.st().config.conf.get(host_baud), 115200u);
    EXPECT_EQ(con.st().config.conf.get(tnc_baud), 56000u);
    EXPECT_EQ(con.st().config.conf.get(gps_baud), 4800u);
    EXPECT_EQ(bytes_of(con.st().config.conf, 0, 4), (std::vector<std::uint8_t>{0x00, 0xC2, 0x01, 0x00}));
}

// An 'f' or 'F' straight after the digits means feet. The expected metres equal feet divided by
// 3.28 and truncated toward zero: 328/3.28 = 100 and 1000/3.28 ≈ 304.9 → 304. A blank before "ft"
// ends the number, so "100 ft" stays 100 metres. A lone "f" gives 0, and an oversized metre value
// stops at 2147483647.
TEST(ConfReader, AltitudeInMetresOrFeet) {
    struct altitude_case {
        const char* arg;
        std::int32_t metres;
    } cases[] = {{"1000f", 304}, {"328F", 100}, {"-100f", -30}, {"010", 8},     {"0x10", 16},
                 {"100 ft", 100}, {"1609m", 1609}, {"-20", -20},   {"f", 0},       {"99999999999", 2147483647},
                 {"99999999999f", 654720640}};
    for (const altitude_case& c : cases) {
        testing::console_fixture con;
        ASSERT_EQ(testing::load_text(con, std::string("altitude ") + c.arg + "\n"), 0) << c.arg;
        EXPECT_EQ(con.st().config.conf.get(altitude), c.metres) << c.arg;
    }
}

// The call is upper-cased and NUL-terminated, but the rest of the field is not cleared. Bytes of
// the default value stay after the terminator, and a six-letter call overwrites exactly six bytes
// plus its NUL.
TEST(ConfReader, StationCallKeepsTheBytesAfterItsTerminator) {
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, "call ab\n"), 0);
    EXPECT_EQ(bytes_of(con.st().config.conf, station_call.off, 8),
              (std::vector<std::uint8_t>{'A', 'B', 0, 'S', 'E', 'T', 0, 0}));
    ASSERT_EQ(testing::load_text(con, "call abcdef\n"), 0);
    EXPECT_EQ(bytes_of(con.st().config.conf, station_call.off, 8),
              (std::vector<std::uint8_t>{'A', 'B', 'C', 'D', 'E', 'F', 0, 0}));
}

// The second line writes 'X' and a NUL over the start of the first call and leaves the rest of the
// ten-byte field as the first line left it.
TEST(ConfReader, ControlCallIsUpperCasedOverWhatWasThere) {
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, "controlcall ab1cde-15\ncontrolcall x\n"), 0);
    EXPECT_EQ(bytes_of(con.st().config.conf, control_call.off, 10),
              (std::vector<std::uint8_t>{'X', 0, '1', 'C', 'D', 'E', '-', '1', '5', 0}));
    EXPECT_EQ(con.st().config.conf.get(subst_count), 0u) << "nothing written past the field";
}

// Only 43 characters are kept, followed by a NUL. The second load starts again from the defaults,
// so the eleven-character comment (trailing blanks kept, cut at '#') is followed by 33 zero bytes
// up to and including the field's last byte.
TEST(ConfReader, BeaconCommentKeepsCaseBlanksAndCommasAndIsCutAt43) {
    testing::console_fixture con;
    const std::string long_text(50, 'x');
    ASSERT_EQ(testing::load_text(con, "bcomment " + long_text + "\n"), 0);
    EXPECT_EQ(con.st().config.conf.text(beacon_comment), std::string(43, 'x'));
    EXPECT_EQ(con.st().config.conf.bytes[beacon_comment.off + 43], 0);
    ASSERT_EQ(testing::load_text(con, "bcomment " + long_text + "\nbcomment Hi, there  # remark\n"), 0);
    EXPECT_EQ(con.st().config.conf.text(beacon_comment), "Hi, there  ");
    EXPECT_EQ(bytes_of(con.st().config.conf, beacon_comment.off + 11, 33), std::vector<std::uint8_t>(33, 0));
}

// Each element is upper-cased into its own eight-byte slot. An eight-character element fills its
// slot with no NUL. A comma, with or without a following blank, or a lone blank separates
// elements, and unused slots are zero: six slots of 8 make the 48 bytes checked.
TEST(ConfReader, DigiPathElementsFillTheirSlots) {
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, "digipath wide1-1, wide2-1\n"), 0);
    EXPECT_EQ(con.st().config.digi_path_count, 2);
    EXPECT_EQ(con.st().config.conf.text(digi_path, 0), "WIDE1-1");
    EXPECT_EQ(con.st().config.conf.text(digi_path, 1), "WIDE2-1");
    EXPECT_EQ(bytes_of(con.st().config.conf, digi_path.slot(2), 48), std::vector<std::uint8_t>(48, 0));

    ASSERT_EQ(testing::load_text(con, "digipath abcdefgh,relay12 x\n"), 0);
    EXPECT_EQ(con.st().config.digi_path_count, 3);
    EXPECT_EQ(bytes_of(con.st().config.conf, digi_path.off, 8),
              (std::vector<std::uint8_t>{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
    EXPECT_EQ(con.st().config.conf.text(digi_path, 1), "RELAY12");
    EXPECT_EQ(con.st().config.conf.text(digi_path, 2), "X");
}

// Elements after the eighth are dropped without a length check, which is why the over-long ninth
// is not refused. The next field, the beacon comment, stays untouched.
TEST(ConfReader, DigiPathTakesEightElementsAndIgnoresTheRest) {
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, "digipath a,b,c,d,e,f,g,hhhhhhhh,iiiiiiiiiiii\n"), 0);
    EXPECT_EQ(con.st().config.digi_path_count, 8);
    EXPECT_EQ(con.st().config.conf.text(digi_path, 7), "HHHHHHHH");
    EXPECT_EQ(con.st().config.conf.bytes[beacon_comment.off], 0) << "nothing written past the last slot";
}

// Blanks, even several, only separate elements, while a tab or a ';' ends the path. So the first
// line yields two elements and the second yields one.
TEST(ConfReader, DigiPathEndsAtATabOrACommentButNotAtABlank) {
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, "digipath  relay  wide2-2\tignored\n"), 0);
    EXPECT_EQ(con.st().config.digi_path_count, 2);
    ASSERT_EQ(testing::load_text(con, "digipath wide1-1;wide2-2\n"), 0);
    EXPECT_EQ(con.st().config.digi_path_count, 1);
}

// A later digipath clears the slots of the earlier one; it does not merge with them.
TEST(ConfReader, ANewDigiPathLineReplacesTheOldOne) {
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, "digipath a,b,c\ndigipath x\n"), 0);
    EXPECT_EQ(con.st().config.digi_path_count, 1);
    EXPECT_EQ(con.st().config.conf.text(digi_path, 1), "");
}

// Position, base and pos take both angles on one line, separated by a comma or blanks and
// optionally followed by a comment; lat and lon take them on separate lines. The bits are compared
// so that the float must match dmctodeg's result exactly.
TEST(ConfReader, PositionAndLatLonStoreWhatDmctodegGives) {
    string_output quiet;
    const float lat = dmctodeg(quiet, "39d23.7m33.9C");
    const float lon = dmctodeg(quiet, "-104:59:00");
    for (const char* text : {"position 39d23.7m33.9C,-104:59:00", "base\t39d23.7m33.9C -104:59:00 ; home",
                             "pos 39d23.7m33.9C -104:59:00", "lat 39d23.7m33.9C\nlon -104:59:00"}) {
        testing::console_fixture con;
        ASSERT_EQ(testing::load_text(con, std::string(text) + "\n"), 0) << text << con.out.text;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(con.st().config.conf.get(latitude)), std::bit_cast<std::uint32_t>(lat)) << text;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(con.st().config.conf.get(longitude)), std::bit_cast<std::uint32_t>(lon)) << text;
    }
}

// The stored angle is whatever dmctodeg returns: 200 passes as a latitude, and -360 as a
// longitude.
TEST(ConfReader, AnAngleIsNotRangeCheckedBeyondWhatDmctodegAccepts) {
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, "position 200d -360d\n"), 0) << con.out.text;
    EXPECT_EQ(con.st().config.conf.get(latitude), 200.0f);
    EXPECT_EQ(con.st().config.conf.get(longitude), -360.0f);
}

// Each uitrace line flips the field, so two lines leave it at 0.
TEST(ConfReader, ATwoUitraceFileLeavesUiTraceOff) {
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, "uitrace\n"), 0);
    EXPECT_EQ(bytes_of(con.st().config.conf, ui_trace.off, 2), (std::vector<std::uint8_t>{0xFF, 0xFF}));
    ASSERT_EQ(testing::load_text(con, "uitrace\nuitrace\n"), 0);
    EXPECT_EQ(con.st().config.conf.get(ui_trace), 0u);
}

// widetotal 2 is accepted because it is compared only with the widemax of 1 stored by the line
// before it.
TEST(ConfReader, WidetotalMayBeLoweredAfterWidemax) {
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, "widemax 1\nwidetotal 2\n"), 0) << con.out.text;
    EXPECT_EQ(con.st().config.conf.get(wide_max), 1u);
    EXPECT_EQ(con.st().config.conf.get(wide_total), 2u);
}

// Start state and end state.

TEST(ConfReader, EveryFileStartsFromTheDefaultsButKeepsTheRulesState) {
    // Only rule_count and the implicit action survive a load. An implicit action of 'd' or 'p' is
    // kept, and any other value, 0 included, becomes 'p'. Every other byte, including the record's
    // last one, returns to the defaults, and the digi path count drops to 0.
    struct carry_case {
        std::uint16_t implicit_before;
        std::uint16_t implicit_after;
    } cases[] = {{'d', 'd'}, {'p', 'p'}, {0, 'p'}, {'x', 'p'}};
    for (const carry_case& c : cases) {
        testing::console_fixture con;
        app_state& st = con.st();
        st.config.conf.set(rule_count, std::uint16_t{5});
        st.config.conf.set(implicit_action, c.implicit_before);
        st.config.conf.set(host_baud, std::uint32_t{2400});
        st.config.conf.bytes[conf_record_size - 1] = 0x77;
        st.config.digi_path_count = 4;
        ASSERT_EQ(testing::load_text(con, "# only a comment\n"), 0);
        conf_record want = conf_defaults();
        want.set(rule_count, std::uint16_t{5});
        want.set(implicit_action, c.implicit_after);
        EXPECT_EQ(st.config.conf.bytes, want.bytes) << c.implicit_before;
        EXPECT_EQ(st.config.digi_path_count, 0);
    }
}

// Comment lines and blank lines are read but not counted, so the summary counts three keyword
// lines.
TEST(ConfReader, SuccessSetsTheProcessedFlagAndCountsOnlyKeywordLines) {
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, "# c\n\ncall n0call\n   \nssid 1\n; x\nuitrace\n"), 0);
    EXPECT_EQ(con.out.text, "Configuration items processed 3\n");
    EXPECT_EQ(con.st().config.conf_processed, 1);
}

// Nothing is rolled back on failure. The digipath line stores the two elements before the
// over-long one, and the line after it is never read. Within one position line, the latitude is
// already written when the longitude fails.
TEST(ConfReader, AFailingLineKeepsWhatCameBeforeIt) {
    testing::console_fixture con;
    app_state& st = con.st();
    EXPECT_EQ(testing::load_text(con, "host 38400\ndigipath a,b,toolongname,d\nssid 3\n"), conf_invalid);
    EXPECT_EQ(st.config.conf.get(host_baud), 38400u);
    EXPECT_EQ(st.config.digi_path_count, 2);
    EXPECT_EQ(st.config.conf.text(digi_path, 1), "B");
    EXPECT_EQ(st.config.conf.text(digi_path, 2), "");
    EXPECT_EQ(st.config.conf.get(ssid), 0u);
    EXPECT_EQ(st.config.conf_processed, 0);

    EXPECT_EQ(testing::load_text(con, "position 12:30:00 bad\n"), conf_invalid);
    EXPECT_EQ(st.config.conf.get(latitude), 12.5f) << "the latitude is stored before the longitude is read";
    EXPECT_EQ(st.config.conf.get(longitude), default_longitude);
}

// A failing load does not clear the processed flag left by an earlier successful load.
TEST(ConfReader, AFailureLeavesAnEarlierSuccessFlagSet) {
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, "ssid 1\n"), 0);
    EXPECT_EQ(testing::load_text(con, "ssid 99\n"), conf_invalid);
    EXPECT_EQ(con.st().config.conf_processed, 1);
}

// The defaults are still loaded for a file with no lines, and the processed flag is set with a
// count of 0.
TEST(ConfReader, AnEmptyFileLoadsTheDefaults) {
    testing::console_fixture con;
    con.st().config.conf.set(ssid, std::uint16_t{5});
    ASSERT_EQ(testing::load_text(con, ""), 0);
    EXPECT_EQ(con.out.text, "Configuration items processed 0\n");
    EXPECT_EQ(con.st().config.conf.get(ssid), 0u);
    EXPECT_EQ(con.st().config.conf_processed, 1);
}

// Lines as bytes.

TEST(ConfReader, CrLfEndingsAndAMissingFinalLineFeed) {
    // The CR of each CR LF is dropped from the value, and a last line with no line feed is still
    // applied. The second load's message is taken from its first BEL so that only the located
    // complaint about the file's second line is compared.
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, "call ab\r\nssid 4\r\nbcomment hi there\r\nbeacon 60"), 0);
    EXPECT_EQ(con.st().config.conf.text(station_call), "AB");
    EXPECT_EQ(con.st().config.conf.text(beacon_comment), "hi there");
    EXPECT_EQ(con.st().config.conf.get(beacon_interval), 60u);

    EXPECT_EQ(testing::load_text(con, "ssid 4\r\nssid 44\r\n"), conf_invalid);
    EXPECT_EQ(con.out.text.substr(con.out.text.find("\a")),
              testing::at_line(2) + "invalid SSID argument range [0..15]: 44: ssid 44\n");
}

// The first 255 characters form one line, here the file's second, and the rest of that physical
// line is read as the third. So "hostx" is refused there, after the host baud from the first piece
// is already stored.
TEST(ConfReader, LongLinesArriveInPiecesOf255WithTheirOwnNumbers) {
    // 255 characters: "host 38400" and blanks; the rest of the line comes as line 2.
    const std::string first = "host 38400" + std::string(245, ' ');
    ASSERT_EQ(first.size(), 255u);
    testing::console_fixture con;
    EXPECT_EQ(testing::load_text(con, "# one\n" + first + "hostx\nssid 1\n"), conf_bad_keyword);
    EXPECT_EQ(con.out.text, testing::at_line(3) + "command hostx invalid: hostx\n");
    EXPECT_EQ(con.st().config.conf.get(host_baud), 38400u);
}

// A line of exactly 255 characters whose end is "\n" or "\r\n" does not produce an extra empty
// line. In the last case, 254 characters plus the CR fill a 255-character read, and the LF that
// follows still ends the same line, so "hostx" is on the second line.
TEST(ConfReader, ALineOfExactly255CharactersIsOneLine) {
    const std::string full = "bcomment " + std::string(246, 'c');
    ASSERT_EQ(full.size(), 255u);
    for (const char* ending : {"\n", "\r\n"}) {
        testing::console_fixture con;
        EXPECT_EQ(testing::load_text(con, full + ending + "hostx\n"), conf_bad_keyword);
        EXPECT_EQ(con.out.text, testing::at_line(2) + "command hostx invalid: hostx\n") << "ending " << ending;
    }
    // The CR of a CR LF split by the 255-character limit is still part of the line end.
    testing::console_fixture con;
    EXPECT_EQ(testing::load_text(con, "ssid 1" + std::string(248, ' ') + "\r\nhostx\n"), conf_bad_keyword);
    EXPECT_EQ(con.out.text, testing::at_line(2) + "command hostx invalid: hostx\n");
}

// Bytes after a NUL up to the line end are ignored. "\0hostx" is therefore an empty line and not a
// refused keyword, and the summary counts three lines.
TEST(ConfReader, ALineEndsAtANulByte) {
    testing::console_fixture con;
    const char raw[] = "call ab\0cd\nssid 2\n\0hostx\nbcomment x\0y\n";
    const std::string text(raw, sizeof raw - 1);
    ASSERT_EQ(testing::load_text(con, text), 0) << con.out.text;
    EXPECT_EQ(con.st().config.conf.text(station_call), "AB");
    EXPECT_EQ(con.st().config.conf.get(ssid), 2u);
    EXPECT_EQ(con.st().config.conf.text(beacon_comment), "x");
    EXPECT_EQ(con.out.text, "Configuration items processed 3\n");
}

// High bytes are kept as they are; only the ASCII 'z' is upper-cased.
TEST(ConfReader, BytesAbove0x7FAreOrdinaryCharacters) {
    testing::console_fixture con;
    ASSERT_EQ(testing::load_text(con, "call \xe9\xe9z\nbcomment caf\xe9 \xff\n"), 0) << con.out.text;
    EXPECT_EQ(con.st().config.conf.text(station_call), "\xe9\xe9Z");
    EXPECT_EQ(con.st().config.conf.text(beacon_comment), "caf\xe9 \xff");
}

// Opening the named file.

class ConfProcessFile : public testing::temp_dir_test {};

// The name is passed whole to the open call, so a blank inside it needs no quoting.
TEST_F(ConfProcessFile, ReadsANamedFileWithBlanksInItsName) {
    testing::console_fixture con;
    const std::string path = write("my station.cfg", "ssid 6\n");
    EXPECT_EQ(conf_process(con.st().config, path.c_str()), 0);
    EXPECT_EQ(con.st().config.conf.get(ssid), 6u);
}

// A missing file and a directory both fail at open. That happens before the defaults are loaded,
// so neither the stored ssid nor an implicit action of 0 changes.
TEST_F(ConfProcessFile, ANameThatCannotBeReadLeavesTheRecordUntouched) {
    const std::string missing = (dir_ / "missing.cfg").string();
    const std::string directory = dir_.string();
    for (const std::string& name : {missing, directory}) {
        testing::console_fixture con;
        con.st().config.conf.set(ssid, std::uint16_t{5});
        con.st().config.conf.set(implicit_action, std::uint16_t{0});
        EXPECT_EQ(conf_process(con.st().config, name.c_str()), conf_cannot_open) << name;
        EXPECT_EQ(con.out.text, "\a\aError: cannot open " + name + "\n");
        EXPECT_EQ(con.st().config.conf.get(ssid), 5u);
        EXPECT_EQ(con.st().config.conf.get(implicit_action), 0u);
        EXPECT_EQ(con.st().config.conf_processed, 0);
    }
}

// On systems where fopen accepts a directory, the first read fails. The reader must report that as
// a read error and not treat it as an empty file, which would load defaults and set the processed
// flag.
TEST_F(ConfProcessFile, AStreamThatFailsIsNotTakenForAWholeFile) {
    testing::console_fixture con;
    std::FILE* fp = std::fopen(dir_.string().c_str(), "r");  // a directory: opens here, fails at the first read
    if (fp == nullptr) GTEST_SKIP() << "this system does not open directories";
    EXPECT_EQ(conf_process_stream(con.st().config, fp, "d.cfg"), conf_cannot_read);
    std::fclose(fp);
    EXPECT_EQ(con.out.text, "\a\aError: cannot read d.cfg\n");
    EXPECT_EQ(con.st().config.conf_processed, 0);
}

// The failing stream hands out the given text and then reports a read error. A complete last line
// ("ssid 5\n") is applied, but an unterminated one cut off by the error is not, so ssid stays 4.
TEST(ConfReader, AFileThatBreaksOffIsNeverTakenForAWholeOne) {
    // The lines before the error stay loaded; a last line that the error cut
    // off is not read as a line.
    const struct {
        const char* text;
        unsigned ssid_after;
    } cases[] = {{"ssid 4\nssid 5\n", 5}, {"ssid 4\nssid 5", 4}};
    for (const auto& c : cases) {
        testing::console_fixture con;
        std::FILE* fp = testing::failing_stream(c.text);
        ASSERT_NE(fp, nullptr);
        EXPECT_EQ(conf_process_stream(con.st().config, fp, "t.cfg"), conf_cannot_read) << c.text;
        std::fclose(fp);
        EXPECT_EQ(con.out.text, "\a\aError: cannot read t.cfg\n") << c.text;
        EXPECT_EQ(con.st().config.conf.get(ssid), c.ssid_after) << c.text;
        EXPECT_EQ(con.st().config.conf_processed, 0);
    }
}

// The message shows the file name exactly as passed, path included.
TEST_F(ConfProcessFile, MessagesNameTheFileAsGiven) {
    testing::console_fixture con;
    const std::string path = write("bad.cfg", "nsr\n");
    EXPECT_EQ(conf_process(con.st().config, path.c_str()), conf_missing_at_end);
    EXPECT_EQ(con.out.text, "\a\aError: " + path + "[1]: missing y | n argument: nsr\n");
}

// The counts straddle 32767, 32768 and 65536, so a line number kept in a 16-bit count would print
// as negative or wrapped here.
TEST(ConfReader, MessagesNameTheTrueLineBeyond32767) {
    for (const int blank_lines : {32766, 32767, 40000, 70000}) {
        testing::console_fixture con;
        EXPECT_EQ(testing::load_text(con, std::string(static_cast<std::size_t>(blank_lines), '\n') + "ssid 16\n"), conf_invalid);
        EXPECT_EQ(con.out.text, testing::at_line(blank_lines + 1) + "invalid SSID argument range [0..15]: 16: ssid 16\n")
            << blank_lines;
    }
}

}  // namespace
}  // namespace zuv
