/*
 * Carries one line of a configuration or rules file through reading: errors print with the file
 * name and line number, and warnings become --check findings. read_reader_lines walks a file,
 * hands each line to the caller's read_line and adds trouble notes afterwards. Each warning path
 * first checks that findings are being collected, so the console prints nothing extra.
 */
#include "core/reader_line.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <string>

#include "core/visible.h"

namespace zuv {

namespace {
constexpr std::string_view blanks = " \t";
}  // namespace

reader_line::reader_line(output& sink, std::string_view name, int line_number, std::string_view line_text,
                         reader_findings* found)
    : out(sink), file_name(name), number(line_number), text(line_text),
      comment_at(line_text.find_first_of(comment_chars)), cursor(line_text), findings(found) {}

std::string_view reader_line::unread() const {
    const std::size_t from = cursor.last_end();
    std::string_view rest = text.substr(std::min(from, text.size()));
    // The comment's place is counted from the line's start, so it is shifted to rest; a cursor
    // already past the comment leaves nothing. With comment_at 10 and last_end 4, rest keeps 6
    // characters.
    if (comment_at != std::string_view::npos) rest = rest.substr(0, comment_at >= from ? comment_at - from : 0);
    const std::size_t first = rest.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return rest.substr(first, rest.find_last_not_of(blanks) - first + 1);
}

void line_error_head(const reader_line& ln) {
    ln.out.print("\a\aError: %s[%d]: ", visible(ln.out, ln.file_name).c_str(), ln.number);
}

int line_error_tail(const reader_line& ln, line_tail tail, int code) {
    switch (tail) {
    case line_tail::same_line: ln.out.print(": %s\n", visible(ln.out, ln.text).c_str()); break;
    case line_tail::next_line: ln.out.print(":\n%s\n", visible(ln.out, ln.text).c_str()); break;
    case line_tail::own_line: ln.out.print("\n%s\n", visible(ln.out, ln.text).c_str()); break;
    case line_tail::none: ln.out.put("\n"); break;
    }
    // The code is passed through, so a reader can return line_error(...) directly.
    return code;
}

int line_error(const reader_line& ln, line_tail tail, int code, const char* fmt, ...) {
    line_error_head(ln);
    std::va_list args;
    va_start(args, fmt);
    ln.out.vprint(fmt, args);
    va_end(args);
    return line_error_tail(ln, tail, code);
}

void line_warning(const reader_line& ln, const char* fmt, ...) {
    // At the console the arguments are never formatted.
    if (!checking(ln)) return;
    // The warning is formatted into a string sink, not printed, and kept as a finding under the
    // line's number.
    string_output text;
    std::va_list args;
    va_start(args, fmt);
    text.vprint(fmt, args);
    va_end(args);
    ln.findings->warn(ln.number, std::move(text.text));
}

void warn_cut_line(reader_findings* findings, const text_line_source& src, int line_number) {
    // Only a line that read_text_line cut short, with more of the same line still to come, earns
    // this warning.
    if (findings == nullptr || !src.cut) return;
    findings->warn(line_number, "the line is longer than " + std::to_string(src.piece_max) +
                                    " characters: its first " + std::to_string(src.piece_max) +
                                    " are read as this line, and the rest as line " +
                                    std::to_string(line_number + 1));
}

int read_reader_lines(output& out, reader_findings* findings, text_line_source& src, std::string_view file_name,
                      int cannot_read, const std::function<int(int number, std::string_view text)>& read_line) {
    int number = 0;
    for (;;) {
        std::string_view text;
        const line_read got = read_text_line(src, text);
        if (got == line_read::end) return 0;
        if (got == line_read::failed) {
            out.print("\a\aError: cannot read %s\n", visible(out, file_name).c_str());
            return cannot_read;
        }
        // The count stops at INT_MAX instead of wrapping, so a very long file keeps giving that
        // number.
        if (number < INT_MAX) ++number;
        // The number of findings taken before the line lets any_since tell whether this line drew
        // a warning, the cut-line warning included.
        const std::size_t found = findings != nullptr ? findings->items.size() : 0;
        warn_cut_line(findings, src, number);
        const int rc = read_line(number, text);
        if (findings != nullptr && (rc != 0 || findings->any_since(found)))
            findings->note_line_trouble(number, text, trouble_byte_order_mark | trouble_lone_cr);
        // The notes come before the stop, so a failing line still gets them.
        if (rc != 0) return rc;
    }
}

void warn_ignored(const reader_line& ln, std::string_view what_was_read) {
    if (!checking(ln)) return;
    const std::string_view left = ln.unread();
    // Nothing but blanks or a comment was left, so there is no warning.
    if (left.empty()) return;
    // With what_was_read "the baud rate" and "fast # x" left, the warning reads: the baud rate;
    // ignored: "fast".
    ln.findings->warn(ln.number, std::string(what_was_read) + "; ignored: " + quoted(left));
}

}  // namespace zuv
