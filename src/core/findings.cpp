/*
 * Collects --check's findings as numbered warnings and notes in the order they are added, counts
 * the warnings among them, and adds the advice notes a troubled line earns; quoted and shortest
 * build the texts those findings carry.
 */
#include "core/findings.h"

#include <charconv>

namespace zuv {

namespace {
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
}  // namespace

void reader_findings::warn(long long line, std::string text) {
    items.push_back({line, finding_kind::warning, std::move(text)});
}

void reader_findings::note(long long line, std::string text) {
    items.push_back({line, finding_kind::note, std::move(text)});
}

std::size_t reader_findings::warnings() const {
    std::size_t n = 0;
    for (const finding& f : items)
        if (f.kind == finding_kind::warning) ++n;
    return n;
}

void reader_findings::note_line_trouble(long long line_number, std::string_view text, unsigned kinds) {
    if ((kinds & trouble_byte_order_mark) != 0 && line_number == 1 && text.starts_with(byte_order_mark))
        note(line_number,
             "the file begins with a UTF-8 byte-order mark (bytes EF BB BF), which the reader takes as text of "
             "line 1; save the file as UTF-8 without a byte-order mark, or as ASCII");
    // Any CR left in the text counts here, wherever in the line it stands.
    if ((kinds & trouble_lone_cr) != 0 && text.find('\r') != std::string_view::npos)
        note(line_number,
             "the line holds a carriage return that no line feed follows: the file's lines end in CR alone, "
             "which the reader does not take as line ends; save it with LF or CR LF line ends");
    if ((kinds & trouble_trailing_blanks) != 0 && !text.empty() && (text.back() == ' ' || text.back() == '\t'))
        note(line_number, "the line ends in blanks after the record; remove them");
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string shortest(float value) {
    char text[48];
    // The shortest form that reads back to value; the result ends at done.ptr, since to_chars
    // writes no terminating zero.
    const auto done = std::to_chars(text, text + sizeof text, value);
    return std::string(text, done.ptr);
}

}  // namespace zuv
