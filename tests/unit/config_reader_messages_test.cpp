// Every refusal of the configuration reader, each as a one-line file: the
// exact message and the result code.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "config_fixture.h"

namespace zuv {
namespace {

// One refused input: the line placed first in a one-line file, the result code the reader must
// return for it, and the text it must print.
struct refused_line {
    const char* line;
    int rc;
    const char* message;  // after "\a\aError: t.cfg[1]: ", unless it starts with a BEL or a name
};

// GoogleTest calls this to name a failing parameter, so a report shows the quoted input line
// rather than the struct's raw bytes.
void PrintTo(const refused_line& c, std::ostream* os) { *os << '"' << c.line << '"'; }

// Builds the full expected output for a case. A message that already carries its own BEL prefix,
// or that starts with get_baud's complaint, is complete as written. Any other message gets the
// located prefix for the file's first line, so "invalid Baud argument: 28800: host 28800\n" is
// compared as at_line(1) followed by that text.
std::string expected_message(const refused_line& c) {
    const std::string m = c.message;
    // rfind with a start position of 0 can only match at the front, so each test here is a
    // starts-with check.
    if (m.rfind("\a", 0) == 0 || m.rfind("get_baud", 0) == 0) return m;
    return testing::at_line(1) + m;
}

class ConfReaderRefuses : public ::testing::TestWithParam<refused_line> {};

// The refused line is followed by a valid second line. If the reader went on after refusing, that
// line would set the host baud to 38400. The third check proves it stopped, and the fourth proves
// a refusal leaves the processed flag at 0.
TEST_P(ConfReaderRefuses, PrintsOneMessageAndStops) {
    const refused_line& c = GetParam();
    testing::console_fixture con;
    EXPECT_EQ(testing::load_text(con, std::string(c.line) + "\nhost 38400\n"), c.rc) << c.line;
    EXPECT_EQ(con.out.text, expected_message(c)) << c.line;
    EXPECT_EQ(con.st().config.conf.get(conf_field::host_baud), 19200u) << "the next line must not be read";
    EXPECT_EQ(con.st().config.conf_processed, 0);
}

// Keyword lookup: an abbreviation that fits more than one keyword ("h", "b") is ambiguous. A word
// that fits none is invalid, a '#' glued to a word counts as part of the keyword, and bytes above
// 0x7F pass through into the message unchanged.
INSTANTIATE_TEST_SUITE_P(
    Keywords, ConfReaderRefuses,
    ::testing::Values(
        refused_line{"h 19200", conf_bad_keyword, "Ambiguous command: h: h 19200\n"},
        refused_line{"b 1", conf_bad_keyword, "Ambiguous command: b: b 1\n"},
        refused_line{"hostx 19200", conf_bad_keyword, "command hostx invalid: hostx 19200\n"},
        refused_line{"host#19200", conf_bad_keyword, "command host#19200 invalid: host#19200\n"},
        refused_line{"\xe9t\xe9 1", conf_bad_keyword, "command \xe9t\xe9 invalid: \xe9t\xe9 1\n"}));

// The result code tells a line that simply ends from one where a comment character (';', '#' or
// '/') stands where the argument should be. A lone comma, as in "lon ,", counts as a line end. A
// missing icon argument is reported with conf_bad_icon instead.
INSTANTIATE_TEST_SUITE_P(
    MissingArguments, ConfReaderRefuses,
    ::testing::Values(
        refused_line{"host", conf_missing_at_end, "missing Baud argument: host\n"},
        refused_line{"host ; 19200", conf_missing_in_comment, "missing Baud argument: host ; 19200\n"},
        refused_line{"tnc #", conf_missing_at_end, "missing Baud argument: tnc #\n"},
        refused_line{"gps\t/9600", conf_missing_in_comment, "missing Baud argument: gps\t/9600\n"},
        refused_line{"call", conf_missing_at_end, "missing Call Sign argument: call\n"},
        refused_line{"ssid ;5", conf_missing_in_comment, "missing SSID argument: ssid ;5\n"},
        refused_line{"position", conf_missing_at_end, "missing Station Latitude argument: position\n"},
        refused_line{"position 39:45:00", conf_missing_at_end,
                     "missing Station Longitude argument: position 39:45:00\n"},
        refused_line{"base 39:45:00 ; -105:00:00", conf_missing_in_comment,
                     "missing Station Longitude argument: base 39:45:00 ; -105:00:00\n"},
        refused_line{"lat", conf_missing_at_end, "missing Station Latitude argument: lat\n"},
        refused_line{"lon ,", conf_missing_at_end, "missing Station Longitude argument: lon ,\n"},
        refused_line{"altitude", conf_missing_at_end, "missing Altitude argument: altitude\n"},
        refused_line{"widemax", conf_missing_at_end, "missing n argument: widemax\n"},
        refused_line{"widetotal # 6", conf_missing_in_comment, "missing n argument: widetotal # 6\n"},
        refused_line{"nsr", conf_missing_at_end, "missing y | n argument: nsr\n"},
        refused_line{"log ; y", conf_missing_in_comment, "missing y | n argument: log ; y\n"},
        refused_line{"dupewin", conf_missing_at_end, "missing seconds argument: dupewin\n"},
        refused_line{"ratelimcall", conf_missing_at_end, "missing seconds argument: ratelimcall\n"},
        refused_line{"beacon", conf_missing_at_end, "missing seconds argument: beacon\n"},
        refused_line{"digipath", conf_missing_at_end, "missing Digi Path argument: digipath\n"},
        refused_line{"digipath ; wide1-1", conf_missing_in_comment, "missing Digi Path argument: digipath ; wide1-1\n"},
        refused_line{"bcomment", conf_missing_at_end, "missing Beacon Comment argument: bcomment\n"},
        refused_line{"bcomment #hello", conf_missing_in_comment, "missing Beacon Comment argument: bcomment #hello\n"},
        refused_line{"icon", conf_bad_icon, "missing Beacon Icon argument: icon\n"},
        refused_line{"controlcall", conf_missing_at_end, "missing Control Call-SSID argument: controlcall\n"}));

// Text that does not parse as a number reads as 0 and is then range-checked, so "ssid x" reports 0
// and "0x10" reports 16. get_baud and the angle parser print a complaint of their own before the
// located message. "widetotal 2" fails against a WIDEMAX of 3 that no earlier line set.
INSTANTIATE_TEST_SUITE_P(
    InvalidArguments, ConfReaderRefuses,
    ::testing::Values(
        refused_line{"host 28800", conf_invalid, "invalid Baud argument: 28800: host 28800\n"},
        refused_line{"host fast", conf_invalid,
                     "get_baud: Error: invalid baud: 0\n\a\aError: t.cfg[1]: invalid Baud argument: 0: host fast\n"},
        refused_line{"call ABCDEFG", conf_invalid, "invalid Call Sign argument: too long: call ABCDEFG\n"},
        refused_line{"ssid 16", conf_invalid, "invalid SSID argument range [0..15]: 16: ssid 16\n"},
        refused_line{"ssid 0x10", conf_invalid, "invalid SSID argument range [0..15]: 16: ssid 0x10\n"},
        refused_line{"ssid -1", conf_invalid, "invalid SSID argument range [0..15]: -1: ssid -1\n"},
        refused_line{"ssid x", conf_invalid, "invalid SSID argument range [0..15]: 0: ssid x\n"},
        refused_line{"position 45 -105:00:00", conf_invalid,
                     "\a\aError: Unrecognized format: must be one of Dotted, Colon or DMC\n"
                     "\a\aError: t.cfg[1]: invalid Station Latitude argument: 45: position 45 -105:00:00\n"},
        refused_line{"position 39:45:00 12:30", conf_invalid,
                     "\a\aError: Colon format: must have 2 colons: [s][D]DD:MM:SS[.F*]\n"
                     "\a\aError: t.cfg[1]: invalid Station Longitude argument: 12:30: position 39:45:00 12:30\n"},
        refused_line{"lat #5", conf_invalid,
                     "\a\aError: Unrecognized format: must be one of Dotted, Colon or DMC\n"
                     "\a\aError: t.cfg[1]: invalid Station Latitude argument: #5: lat #5\n"},
        refused_line{"lon 360.5d", conf_invalid,
                     "\a\aError: deg 360.500000 is out of range [-180..180]\n"
                     "\a\aError: t.cfg[1]: invalid Station Longitude argument: 360.5d: lon 360.5d\n"},
        refused_line{"widemax 0", conf_invalid, "invalid n argument range [1..6]: 0: widemax 0\n"},
        refused_line{"widemax 7", conf_invalid, "invalid n argument range [1..6]: 7: widemax 7\n"},
        refused_line{"widetotal x", conf_invalid, "invalid n argument range [1..6]: 0: widetotal x\n"},
        refused_line{"widetotal 2", conf_invalid, "invalid n argument 2 must be >= WIDEMAX: 3: widetotal 2\n"},
        refused_line{"dupewin 4", conf_invalid, "invalid seconds argument range [5..500]: 4: dupewin 4\n"},
        refused_line{"dupewin 501", conf_invalid, "invalid seconds argument range [5..500]: 501: dupewin 501\n"},
        refused_line{"ratelimcall 65536", conf_invalid,
                     "invalid seconds argument range [0..65535]: 65536: ratelimcall 65536\n"},
        refused_line{"ratelimcall -1", conf_invalid, "invalid seconds argument range [0..65535]: -1: ratelimcall -1\n"},
        refused_line{"beacon 9", conf_invalid, "invalid seconds argument range [0, 10..65535]: 9: beacon 9\n"},
        refused_line{"beacon 0x10000", conf_invalid,
                     "invalid seconds argument range [0, 10..65535]: 65536: beacon 0x10000\n"},
        refused_line{"digipath a,abcdefghi", conf_invalid,
                     "Digi Path[2]: abcdefghi exceeds length 8: digipath a,abcdefghi\n"},
        refused_line{"icon #/", conf_bad_icon, "Icon Symbol ID must be one of / \\ 0..9 a..j A..Z: icon #/\n"},
        refused_line{"icon k#", conf_bad_icon, "Icon Symbol ID must be one of / \\ 0..9 a..j A..Z: icon k#\n"},
        refused_line{"icon /", conf_bad_icon, "Icon Code must be in range [!..~]: icon /\n"},
        refused_line{"icon /\x7f", conf_bad_icon, "Icon Code must be in range [!..~]: icon /\x7f\n"},
        refused_line{"controlcall AB1CDEF-15", conf_invalid,
                     "invalid Control Call-SSID argument: too long (max is 9): controlcall AB1CDEF-15\n"}));

// The path-edit codes of their own are tested with path_edit_add; here the
// reader turns every one of them into conf_path_edit_refused.
INSTANTIATE_TEST_SUITE_P(
    PathEdits, ConfReaderRefuses,
    ::testing::Values(
        refused_line{"substitutepath", conf_path_edit_refused, "argument(s) missing: Match Index\nsubstitutepath\n"},
        refused_line{"deletepath 9 X 1", conf_path_edit_refused,
                     "Invalid Digi Match Index [0..8]: 9\ndeletepath 9 X 1\n"},
        refused_line{"substitutepath 1 X 1 ; A", conf_path_edit_refused,
                     "argument(s) missing: Substitution Path\nsubstitutepath 1 X 1 ; A\n"}));

// The check runs in both directions: widetotal must stay at or above widemax, and a later widemax
// must stay at or below the widetotal already stored. Here the file's second line is refused
// against the 4 set by its first line.
TEST(ConfReader, WidemaxIsCheckedAgainstTheCurrentWidetotal) {
    testing::console_fixture con;
    EXPECT_EQ(testing::load_text(con, "widetotal 4\nwidemax 5\n"), conf_invalid);
    EXPECT_EQ(con.out.text, testing::at_line(2) + "invalid n argument 5 must be <= WIDETOTAL: 4: widemax 5\n");
}

// Line numbers count every line read. That includes an empty line, one of blanks, one holding only
// a tab and a comma, and lines starting with '#', ';' or '/', so "hostx" is reported as the eighth
// line.
TEST(ConfReader, MessagesCountEveryLineIncludingBlankAndCommentLines) {
    testing::console_fixture con;
    EXPECT_EQ(testing::load_text(con, "# heading\n\n   \n\t,\n; note\nhost 38400\n/ more\nhostx\n"), conf_bad_keyword);
    EXPECT_EQ(con.out.text, testing::at_line(8) + "command hostx invalid: hostx\n");
}

// A null name is refused before the defaults are loaded. That is why the implicit action stays 0:
// a load that got further would turn a 0 into 'p', as the start-state test in the other reader
// suite shows.
TEST(ConfReader, NullNameIsRefusedBeforeAnythingElse) {
    testing::console_fixture con;
    con.st().config.conf.set(conf_field::rule_count, std::uint16_t{4});
    EXPECT_EQ(conf_process(con.st().config, nullptr), conf_no_file_name);
    EXPECT_EQ(con.out.text, "conf_process: Error: param conf_fp is invalid\n");
    EXPECT_EQ(con.st().config.conf.get(conf_field::implicit_action), 0u);
}

}  // namespace
}  // namespace zuv
