#pragma once
// What each configuration keyword does with the rest of its line.

#include "core/keyword.h"
#include "core/reader_line.h"

namespace zuv {

struct config_state;

// Handles one line whose first token found row; the line's cursor stands
// after the keyword and its delimiter. conf_ok, or one of conf_process's
// line codes (conf_reader.h) after one message.
int conf_item(config_state& st, reader_line& ln, const keyword_entry& row);

}  // namespace zuv
