#pragma once
// The configuration file reader: one keyword per line, every argument
// checked, and at the first fault one message naming the file, the line
// number and the whole line.

#include <array>
#include <cstdio>

#include "core/failure_codes.h"
#include "core/keyword.h"

namespace zuv {

struct config_state;
class arg_cursor;

extern const std::array<keyword_entry, 30> conf_keyword_table;

// conf_process's results.
inline constexpr int conf_ok = 0;
inline constexpr int conf_no_file_name = -1;
inline constexpr int conf_cannot_open = -2;
inline constexpr int conf_cannot_read = -3;  // the file broke off part way
inline constexpr int conf_bad_keyword = -7;  // not in the table, or ambiguous
inline constexpr int conf_missing_in_comment = -8;  // the argument begins inside the comment
inline constexpr int conf_missing_at_end = -11;     // no argument left on the line
// Failures that share a value with another: the console has always
// reported them so, and configure tells only success from failure.
inline constexpr int conf_bad_icon = -8;            // as conf_missing_in_comment
inline constexpr int conf_invalid = -11;            // as conf_missing_at_end
inline constexpr int conf_path_edit_refused = -11;  // as conf_missing_at_end, whatever path_edit_add returned
static_assert(codes_distinct({conf_ok, conf_no_file_name, conf_cannot_open, conf_cannot_read, conf_bad_keyword,
                              conf_missing_in_comment, conf_missing_at_end}));

// Reads the configuration file named conf_fp into the working record:
// conf_ok, or one of the codes above after its message.
int conf_process(config_state& st, const char* conf_fp);

// The same over a file that is already open; file_name names it in the
// messages. Any bytes are safe: long lines, NUL bytes, bytes above 0x7F.
int conf_process_stream(config_state& st, std::FILE* conf_file, const char* file_name);

// conf_process, then the configure command's closing message when it failed.
int configure_file(config_state& st, const char* file_name);

// The configure command: configure file_name.
void configure_command(config_state& st, arg_cursor& args);

}  // namespace zuv
