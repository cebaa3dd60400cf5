#pragma once
// The rules reader's view of the line being read, shared by the line loop and
// the argument readers of the rule kinds.

#include <string_view>

#include "core/reader_line.h"
#include "rules/rule_record.h"

namespace zuv {

struct rules_state;

// The separator sets: with a blank for words and numbers, without one for
// angles (which may hold blanks), and with the comment characters for the
// argument that a comment may follow directly.
inline constexpr std::string_view word_separators = " \t,";
inline constexpr std::string_view last_word_separators = "#/; \t,";
inline constexpr std::string_view angle_separators = "\t,";
inline constexpr std::string_view last_angle_separators = "#/;\t,";

// Every rules message but the duplicate's repeats the line on a line of its
// own, after ":".
inline constexpr line_tail rule_tail = line_tail::next_line;

struct rule_line : reader_line {
    rule_line(rules_state& state, std::string_view name, int line_number, std::string_view line_text);
    rules_state& st;
};

// Reads and stores the arguments of a rule of kind command (53 to 59) into
// rec, whose flags, command and line are already set. rules_ok, or the code
// of the first failure (rules_reader.h) after its message.
int read_rule_arguments(rule_line& ln, int command, rule_record& rec);

}  // namespace zuv
