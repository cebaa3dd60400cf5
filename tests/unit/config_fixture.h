#pragma once
// Helpers for the configuration tests: a configuration file given as text,
// read through the same core as a file on disk.

#include <cstdio>
#include <cstring>
#include <string>

#include "config/conf_reader.h"
#include "config/path_edit.h"
#include "core/reader_line.h"
#include "test_state.h"

namespace zuv::testing {

inline constexpr const char* test_file_name = "t.cfg";

// Reads text as the configuration file t.cfg.
inline int load_text(console_fixture& con, std::string text) {
    std::FILE* fp = text.empty() ? std::tmpfile() : fmemopen(text.data(), text.size(), "r");
    const int rc = conf_process_stream(con.st().config, fp, test_file_name);
    std::fclose(fp);
    return rc;
}

// The message prefix of the reader for line n of t.cfg.
inline std::string at_line(int n) { return "\a\aError: t.cfg[" + std::to_string(n) + "]: "; }

// Hands one path-edit line, line 1 of t.cfg, to path_edit_add as the reader
// would: the line's cursor stands after the keyword.
inline int add_path_edit_line(console_fixture& con, const std::string& line) {
    reader_line ln(con.st().config.out, test_file_name, 1, line);
    const std::string word(*ln.cursor.next(" \t,"));
    const int code = word.starts_with("sub") ? 46 : 47;
    return path_edit_add(con.st().config, code, word.c_str(), &ln);
}

}  // namespace zuv::testing
