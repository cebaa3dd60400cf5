// One-line rules files, each with its exact message and code: a case for
// every failure the reader can reach.

#include <gtest/gtest.h>

#include <string>

#include "rules_fixture.h"

namespace zuv {
namespace {

using testing::console_fixture;
using testing::read_rules_text;

// This is the latitude value shown after the angle parser has already printed its own error, as
// the three parser cases below show.
constexpr const char* flt_max_text = "340282346638528859811704183484516925440.000000";

// One parameter case: a single rules line, the code it must return, the message text, and any
// output printed before the reader's own error.
struct message_case {
    const char* line;
    int rc;
    std::string text;  // between "t.rules[1]: " and ":\n<line>\n"
    std::string before = "";  // what the angle parser printed first
};

// gtest calls this to name a failing case, so the rules line stands in for the raw bytes of the
// struct.
void PrintTo(const message_case& c, std::ostream* os) { *os << c.line; }

class RuleLineMessage : public ::testing::TestWithParam<message_case> {};

// Every failure prints "Error: t.rules[1]: text:" with two bells, then repeats the line.
// rules_processed and rule_count are both 0 after a failure, so no partial table counts as read.
TEST_P(RuleLineMessage, NamesFileAndLineThenRepeatsTheLine) {
    const message_case& c = GetParam();
    console_fixture con;
    EXPECT_EQ(read_rules_text(con, std::string(c.line) + "\n"), c.rc) << c.line;
    EXPECT_EQ(con.out.text, c.before + "\a\aError: t.rules[1]: " + c.text + ":\n" + c.line + "\n");
    EXPECT_EQ(con.st().rules.rules_processed, 0);
    EXPECT_EQ(con.st().config.conf.get(conf_field::rule_count), 0);
}

// These cover bad or misspelled actions, a line with no keyword, a keyword hidden in a comment,
// and keywords too short to be unique. A bare "drop" or a line of separators is "missing
// arguments". A comment where the keyword should stand is "missing command". In "destin#" the '#'
// sits inside the token, so that token is refused as a keyword.
INSTANTIATE_TEST_SUITE_P(
    ActionsAndKeywords, RuleLineMessage,
    ::testing::Values(
        message_case{"dorp destin APRS", rules_bad_action, "action dorp invalid"},
        message_case{"dropped destin APRS", rules_bad_action, "action dropped invalid"},
        message_case{"drop", rules_missing_arguments, "missing arguments"},
        message_case{"pass ,,\t ", rules_missing_arguments, "missing arguments"},
        message_case{"drop #destin APRS", rules_missing_command, "missing command"},
        message_case{"drop ;", rules_missing_command, "missing command"},
        message_case{"drop d APRS", rules_bad_keyword, "Ambiguous command: d"},
        message_case{"drop c 10", rules_bad_keyword, "Ambiguous command: c"},
        message_case{"drop S APRS", rules_bad_keyword, "Ambiguous command: S"},
        message_case{"drop circles 10", rules_bad_keyword, "command circles invalid"},
        message_case{"drop destin# APRS", rules_bad_keyword, "command destin# invalid"}));

// Callsign fields: a destination or source that is too long is shown without its "-SSID" or '*'
// suffix, so "ABCDEFG-1" shows "ABCDEFG". An SSID outside 0..15 is shown as its number, clamped to
// 2147483647 when it overflows. When no number follows the '-', only the next character is shown,
// as 'x' or '-'. The digi match index accepts 0..8 and is reported the same way.
INSTANTIATE_TEST_SUITE_P(
    Callsigns, RuleLineMessage,
    ::testing::Values(
        message_case{"drop destin", rules_destin_missing, "missing Destination"},
        message_case{"drop destin # APRS", rules_destin_in_comment, "missing Destination string"},
        message_case{"drop destin ABCDEFG", rules_destin_too_long, "Destination is too long: ABCDEFG"},
        message_case{"drop destin ABCDEFG-1", rules_destin_too_long, "Destination is too long: ABCDEFG"},
        message_case{"drop destin ABCDEFG*", rules_destin_too_long, "Destination is too long: ABCDEFG"},
        message_case{"drop destin APRS-16", rules_callsign_bad_ssid, "invalid SSID range [0..15]: 16"},
        message_case{"drop destin APRS-99999999999", rules_callsign_bad_ssid, "invalid SSID range [0..15]: 2147483647"},
        message_case{"drop destin APRS-x", rules_callsign_bad_ssid, "invalid SSID range [0..15]: x"},
        message_case{"drop destin APRS--1", rules_callsign_bad_ssid, "invalid SSID range [0..15]: -"},
        // A '-' that ends the callsign has no character after it to show.
        message_case{"drop destin APRS-", rules_callsign_bad_ssid, "invalid SSID range [0..15]: "},
        message_case{"pass source", rules_source_missing, "missing Source"},
        message_case{"pass source ;APRS", rules_source_in_comment, "missing Source string"},
        message_case{"pass source ABCDEFGH", rules_source_too_long, "Source is too long: ABCDEFGH"},
        message_case{"pass source AB-16", rules_callsign_bad_ssid, "invalid SSID range [0..15]: 16"},
        message_case{"drop digi 2", rules_digi_missing, "missing Digi-n"},
        message_case{"drop digi 2 / RELAY", rules_digi_in_comment, "missing Digi-n"},
        message_case{"drop digi 2 toolong", rules_digi_too_long, "Digi Match: Digi toolong exceeds length 6"},
        message_case{"drop digi 2 relay-x", rules_digi_bad_ssid,
                     "Digi Match: Digi relay-x invalid SSID range [0..15]: x"},
        message_case{"drop digi 2 relay-16", rules_digi_bad_ssid,
                     "Digi Match: Digi relay-16 invalid SSID range [0..15]: 16"},
        message_case{"drop digi", rules_match_index_missing, "missing Match Index"},
        message_case{"drop digi 9 RELAY", rules_match_index_invalid, "invalid Match Index, range [0..8]: 9"},
        message_case{"drop digi x RELAY", rules_match_index_invalid, "invalid Match Index, range [0..8]: x"},
        message_case{"drop digi -1 RELAY", rules_match_index_invalid, "invalid Match Index, range [0..8]: -"}));

// Circle radius must be above 0, and "nan" fails that test too. When the angle parser refuses a
// latitude, its own message comes first. The reader then reports the value the parser gave, which
// is always flt_max_text and so out of range. That covers "39.5" with no unit, "39d 105d" with no
// comma between, and an empty field before a comma. A comment right after a field leaves the next
// field inside it. Compass directions other than those the reader knows, such as "NNE", are
// refused.
INSTANTIATE_TEST_SUITE_P(
    CirclesAndCompasses, RuleLineMessage,
    ::testing::Values(
        message_case{"drop circle", rules_radius_missing, "missing Radius"},
        message_case{"drop circle 0 39d, 105d", rules_radius_not_positive,
                     "invalid Circle Radius, must be > 0: 0.000000"},
        message_case{"drop circle -2.5 39d, 105d", rules_radius_not_positive,
                     "invalid Circle Radius, must be > 0: -2.500000"},
        message_case{"drop circle nan 39d, 105d", rules_radius_not_positive, "invalid Circle Radius, must be > 0: nan"},
        message_case{"drop circle 10", rules_circle_latitude_missing, "missing Latitude"},
        message_case{"drop circle 10#, 39d, 105d", rules_circle_latitude_in_comment, "missing Latitude"},
        message_case{"drop circle 10 90.5d, 105d", rules_circle_latitude_out_of_range,
                     "invalid Latitude range [-90..90]: 90.500000"},
        message_case{"drop circle 10 39.5, 105d", rules_circle_latitude_out_of_range,
                     std::string("invalid Latitude range [-90..90]: ") + flt_max_text,
                     "\a\aError: Dotted format: must have 2 periods: [s][D]DD.MM.[F*]\n"
                     "\tor DMC format must have at least one of [DdMmCc] identifiers\n"},
        message_case{"drop circle 10 39d 105d", rules_circle_latitude_out_of_range,
                     std::string("invalid Latitude range [-90..90]: ") + flt_max_text,
                     "\a\aError: DMC format: already have degrees (39.000000)\n"},
        message_case{"drop circle 10  , 105d", rules_circle_latitude_out_of_range,
                     std::string("invalid Latitude range [-90..90]: ") + flt_max_text,
                     "\a\aError: Unrecognized format: must be one of Dotted, Colon or DMC\n"},
        message_case{"drop circle 10 39d", rules_circle_longitude_missing, "missing Longitude"},
        message_case{"drop circle 10 39d,# 105d", rules_circle_longitude_in_comment, "missing Longitude"},
        message_case{"drop circle 10 39d, -180.5d", rules_circle_longitude_out_of_range,
                     "invalid Longitude range [-180..180]: -180.500000"},
        message_case{"drop compass", rules_direction_missing, "missing Compass Direction"},
        message_case{"drop compass NNE 39d, 105d", rules_direction_invalid, "invalid compass Direction NNE"},
        message_case{"drop compass n", rules_compass_latitude_missing, "missing Latitude"},
        message_case{"drop compass n -91d, 105d", rules_compass_latitude_out_of_range,
                     "invalid Latitude range [-90..90]: -91.000000"},
        message_case{"drop compass n 39d", rules_compass_longitude_missing, "missing Longitude"},
        message_case{"drop compass n 39d,; 105d", rules_compass_longitude_in_comment, "missing Longitude"},
        message_case{"drop compass n 39d, 200d", rules_compass_longitude_out_of_range,
                     "invalid Longitude range [-180..180]: 200.000000"}));

// Rectangles check each of their four angles in order, and sectors check two angles within 0..360,
// then an inner range, then an outer range. An inner range must begin with a digit, so ".5" and
// "x5" are refused. An outer range equal to or below the inner one, 5 or 0 after an inner 5, is
// refused.
INSTANTIATE_TEST_SUITE_P(
    RectanglesAndSectors, RuleLineMessage,
    ::testing::Values(
        message_case{"drop rectangle", rules_latitude1_missing, "missing Latitude1"},
        message_case{"drop rectangle 91d, 0d, 0d, 0d", rules_latitude1_out_of_range,
                     "invalid Latitude1 range [-90..90]: 91.000000"},
        message_case{"drop rectangle 39d", rules_longitude1_missing, "missing Longitude1"},
        message_case{"drop rectangle 39d, 181d, 0d, 0d", rules_longitude1_out_of_range,
                     "invalid Longitude1 range [-180..180]: 181.000000"},
        message_case{"drop rectangle 39d, 105d", rules_latitude2_missing, "missing Latitude2"},
        message_case{"drop rectangle 39d, 105d, -95d, 0d", rules_latitude2_out_of_range,
                     "invalid Latitude2 range [-90..90]: -95.000000"},
        message_case{"drop rectangle 39d, 105d, 40d", rules_longitude2_missing, "missing Longitude2"},
        message_case{"drop rectangle 39d, 105d, 40d,# 106d", rules_longitude2_in_comment, "missing Longitude2"},
        message_case{"drop rectangle 39d, 105d, 40d, 190d", rules_longitude2_out_of_range,
                     "invalid Longitude2 range [-180..180]: 190.000000"},
        message_case{"drop sector", rules_angle1_missing, "missing Angle1"},
        message_case{"drop sector -1d, 20d, 5", rules_angle1_out_of_range, "invalid Angle1, range [0..360]: -1.000000"},
        message_case{"drop sector 10d", rules_angle2_missing, "missing Angle2"},
        message_case{"drop sector 10d, -10d, 5", rules_angle2_out_of_range,
                     "invalid Angle2, range [0..360]: -10.000000"},
        message_case{"drop sector 10d, 20d", rules_inner_range_missing, "missing Inner Range"},
        message_case{"drop sector 10d, 20d,# 5", rules_inner_range_in_comment, "missing Inner Range"},
        message_case{"drop sector 10d, 20d, .5", rules_inner_range_not_number, "invalid or missing Inner Range"},
        message_case{"drop sector 10d, 20d, x5", rules_inner_range_not_number, "invalid or missing Inner Range"},
        message_case{"drop sector 10d, 20d, 5 5", rules_outer_range_not_above_inner,
                     "invalid Outer Range, must be > Inner Range: 5.000000"},
        message_case{"drop sector 10d, 20d, 5 0", rules_outer_range_not_above_inner,
                     "invalid Outer Range, must be > Inner Range: 0.000000"}));

}  // namespace
}  // namespace zuv
