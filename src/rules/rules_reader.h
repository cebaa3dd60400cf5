#pragma once
// Reading a rules file into the rule table and the action of the implicit rule.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "core/failure_codes.h"
#include "core/keyword.h"
#include "core/text_lines.h"
#include "rules/rule_record.h"

namespace zuv {

struct rules_state;
class arg_cursor;

struct rule_action_entry {
    const char* text;
    std::uint8_t value;  // action_drop, action_pass or action_implicit
};

// The words that may open a rule line.
extern const std::array<rule_action_entry, 3> rule_action_table;
// The second word of a rule line: the implicit-rule keywords, then the rule kinds.
extern const std::array<keyword_entry, 12> rule_keyword_table;

// One read of a rules-file line: at most 255 characters; a longer line is
// read in pieces, each a line of its own.
inline constexpr std::size_t rule_line_size = text_line_size;

// rules_process's results. First those that do not belong to one argument
// of one rule kind.
inline constexpr int rules_ok = 0;
inline constexpr int rules_no_file_name = -1;
inline constexpr int rules_cannot_open = -2;
inline constexpr int rules_bad_action = -3;  // not an action word, or an ambiguous one
inline constexpr int rules_cannot_read = -4;
inline constexpr int rules_missing_command = -5;
inline constexpr int rules_limit_exceeded = -6;
inline constexpr int rules_bad_keyword = -7;  // not a rule keyword, or an ambiguous one
inline constexpr int rules_duplicate = -71;
inline constexpr int rules_missing_arguments = -72;

// Then each argument's: missing at the end of the line, missing because it
// lies inside the comment, and refused.
inline constexpr int rules_destin_missing = -11;
inline constexpr int rules_destin_in_comment = -8;
inline constexpr int rules_destin_too_long = -10;
inline constexpr int rules_callsign_bad_ssid = -9;  // destin and source alike
inline constexpr int rules_source_missing = -13;
inline constexpr int rules_source_in_comment = -12;
inline constexpr int rules_radius_missing = -25;
inline constexpr int rules_radius_in_comment = -14;
inline constexpr int rules_radius_not_positive = -16;
inline constexpr int rules_circle_latitude_missing = -24;
inline constexpr int rules_circle_latitude_in_comment = -17;
inline constexpr int rules_circle_latitude_out_of_range = -19;
inline constexpr int rules_circle_longitude_missing = -23;
inline constexpr int rules_circle_longitude_in_comment = -20;
inline constexpr int rules_circle_longitude_out_of_range = -22;
inline constexpr int rules_direction_missing = -37;
inline constexpr int rules_direction_in_comment = -26;
inline constexpr int rules_direction_invalid = -27;
inline constexpr int rules_compass_latitude_missing = -36;
inline constexpr int rules_compass_latitude_in_comment = -29;
inline constexpr int rules_compass_latitude_out_of_range = -31;
inline constexpr int rules_compass_longitude_missing = -35;
inline constexpr int rules_compass_longitude_in_comment = -32;
inline constexpr int rules_compass_longitude_out_of_range = -34;
inline constexpr int rules_latitude1_missing = -53;
inline constexpr int rules_latitude1_in_comment = -38;
inline constexpr int rules_latitude1_out_of_range = -40;
inline constexpr int rules_longitude1_missing = -52;
inline constexpr int rules_longitude1_in_comment = -41;
inline constexpr int rules_longitude1_out_of_range = -43;
inline constexpr int rules_latitude2_missing = -51;
inline constexpr int rules_latitude2_in_comment = -44;
inline constexpr int rules_latitude2_out_of_range = -46;
inline constexpr int rules_longitude2_missing = -50;
inline constexpr int rules_longitude2_in_comment = -47;
inline constexpr int rules_longitude2_out_of_range = -49;
inline constexpr int rules_angle1_missing = -69;
inline constexpr int rules_angle1_in_comment = -54;
inline constexpr int rules_angle1_out_of_range = -57;
inline constexpr int rules_angle2_missing = -68;
inline constexpr int rules_angle2_in_comment = -58;
inline constexpr int rules_angle2_out_of_range = -60;
inline constexpr int rules_inner_range_missing = -67;
inline constexpr int rules_inner_range_in_comment = -61;
inline constexpr int rules_inner_range_not_number = -62;
inline constexpr int rules_inner_range_negative = -64;
inline constexpr int rules_outer_range_not_above_inner = -66;
static_assert(codes_distinct(
    {rules_ok, rules_no_file_name, rules_cannot_open, rules_bad_action, rules_cannot_read, rules_missing_command,
     rules_limit_exceeded, rules_bad_keyword, rules_duplicate, rules_missing_arguments, rules_destin_missing,
     rules_destin_in_comment, rules_destin_too_long, rules_callsign_bad_ssid, rules_source_missing,
     rules_source_in_comment, rules_radius_missing, rules_radius_in_comment, rules_radius_not_positive,
     rules_circle_latitude_missing, rules_circle_latitude_in_comment, rules_circle_latitude_out_of_range,
     rules_circle_longitude_missing, rules_circle_longitude_in_comment, rules_circle_longitude_out_of_range,
     rules_direction_missing, rules_direction_in_comment, rules_direction_invalid, rules_compass_latitude_missing,
     rules_compass_latitude_in_comment, rules_compass_latitude_out_of_range, rules_compass_longitude_missing,
     rules_compass_longitude_in_comment, rules_compass_longitude_out_of_range, rules_latitude1_missing,
     rules_latitude1_in_comment, rules_latitude1_out_of_range, rules_longitude1_missing, rules_longitude1_in_comment,
     rules_longitude1_out_of_range, rules_latitude2_missing, rules_latitude2_in_comment,
     rules_latitude2_out_of_range, rules_longitude2_missing, rules_longitude2_in_comment,
     rules_longitude2_out_of_range, rules_angle1_missing, rules_angle1_in_comment, rules_angle1_out_of_range,
     rules_angle2_missing, rules_angle2_in_comment, rules_angle2_out_of_range, rules_inner_range_missing,
     rules_inner_range_in_comment, rules_inner_range_not_number, rules_inner_range_negative,
     rules_outer_range_not_above_inner}));

// Failures that share a value with another: the console has always reported
// them so, and the rules command tells only success from failure.
inline constexpr int rules_source_too_long = -11;          // as rules_destin_missing
inline constexpr int rules_match_index_missing = -69;      // as rules_angle1_missing
inline constexpr int rules_match_index_in_comment = -54;   // as rules_angle1_in_comment
inline constexpr int rules_match_index_invalid = -57;      // as rules_angle1_out_of_range
inline constexpr int rules_digi_missing = -67;             // as rules_inner_range_missing
inline constexpr int rules_digi_in_comment = -61;          // as rules_inner_range_in_comment
inline constexpr int rules_digi_too_long = -61;            // as rules_inner_range_in_comment
inline constexpr int rules_digi_bad_ssid = -61;            // as rules_inner_range_in_comment

// Reads the named file: rules_ok when every line was accepted, else the code
// of the first failure, after its message.
int rules_process(rules_state& st, const char* rfp);

// The same over a stream that is already open (left open); file_name is used
// in the messages only.
int rules_read(rules_state& st, std::FILE* fp, std::string_view file_name);

// check_rule_dupe's failure.
inline constexpr int rules_dupe_no_record = -1;

// The line of the first of the first count records of the table whose
// arguments, command and flags equal those of rep; 0 when there is none,
// rules_dupe_no_record when rep is missing.
int check_rule_dupe(rules_state& st, int count, const rule_record* rep);

inline constexpr int no_rule_dupe = -1;

// The index of that record, or no_rule_dupe.
int find_rule_dupe(const rule_array& table, int count, const rule_record& rep);

// rules_process, then the rules command's closing message when it failed.
int rules_file(rules_state& st, const char* rfp);

// The rules command: rules file_name.
void rules_command(rules_state& st, arg_cursor& args);

}  // namespace zuv
