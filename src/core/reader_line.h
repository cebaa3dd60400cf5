#pragma once
// The line a text reader (configuration or rules file) is reading: where it
// stands in the file, its text, where its comment begins, the cursor that
// takes its tokens, and its messages. Both readers read their lines through
// this, so the tokens, the comment test and the message prefix are the same
// in both.

#include <cstddef>
#include <functional>
#include <string_view>

#include "core/args.h"
#include "core/findings.h"
#include "core/output.h"
#include "core/text_lines.h"

namespace zuv {

struct reader_line {
    reader_line(output& sink, std::string_view name, int line_number, std::string_view line_text,
                reader_findings* found = nullptr);

    output& out;
    std::string_view file_name;
    int number;               // counted from 1, every line read
    std::string_view text;    // as read, without its line end
    std::size_t comment_at;   // the first of "#/;" in text, or npos
    arg_cursor cursor;        // takes the tokens, from the start of the line on
    reader_findings* findings;  // --check's, or nullptr at the console

    // The place of token, a part of text, in the line.
    std::size_t offset_of(std::string_view token) const {
        return static_cast<std::size_t>(token.data() - text.data());
    }
    // Whether token begins after the line's first comment character.
    bool after_comment(std::string_view token) const {
        return comment_at != std::string_view::npos && offset_of(token) > comment_at;
    }
    // What the cursor left of the line after the token it took last: up to
    // the comment, without the blanks around it.
    std::string_view unread() const;
};

// How a reader's message ends. Each reader has always repeated the line its
// own way: after ": " (configuration), on a line of its own after ":"
// (rules), on a line of its own (path edits), or not at all.
enum class line_tail { same_line, next_line, own_line, none };

// "\a\aError: FILE[LINE]: ", then the message, then the tail. The message is
// printed from one of the readers' constant formats.
void line_error_head(const reader_line& ln);
int line_error_tail(const reader_line& ln, line_tail tail, int code);
int line_error(const reader_line& ln, line_tail tail, int code, const char* fmt, ...) ZUV_PRINTF(4, 5);

// Whether --check is collecting; a warning costs nothing at the console.
inline bool checking(const reader_line& ln) { return ln.findings != nullptr; }

// A warning for the line, printed from a constant format.
void line_warning(const reader_line& ln, const char* fmt, ...) ZUV_PRINTF(2, 3);

// Before a line is read: --check's warning when the line is only the first
// piece of a longer one (text_line_source::cut).
void warn_cut_line(reader_findings* findings, const text_line_source& src, int line_number);

// Gives every line of src, numbered from 1, to read_line, until it returns a
// code other than 0; that code, or 0 at the end of the file. For --check a
// line that failed or drew a finding also earns the notes of its trouble. A
// file that breaks off part way prints its message and gives cannot_read: it
// must not pass for a whole one.
int read_reader_lines(output& out, reader_findings* findings, text_line_source& src, std::string_view file_name,
                      int cannot_read, const std::function<int(int number, std::string_view text)>& read_line);

// After a line's arguments were read: --check's warning when the line holds
// more text than its keyword reads, naming what was read and what was not.
void warn_ignored(const reader_line& ln, std::string_view what_was_read);

}  // namespace zuv
