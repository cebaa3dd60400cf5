#pragma once
// What --check says about a file beyond a reader's errors: lines the reader
// took without an error but very likely not as they were written (warnings),
// and advice after an error or a warning (notes). Only --check collects them;
// at the console the readers are given none, and print and store exactly
// what they always did.

#include <string>
#include <string_view>
#include <vector>

namespace zuv {

enum class finding_kind { warning, note };

struct finding {
    long long line;
    finding_kind kind;
    std::string text;  // as read from the file: shown at a terminal by whoever prints it
    bool operator==(const finding&) const = default;
};

// Which notes a reader's line may earn, each after its error or warning.
enum line_trouble_kinds : unsigned {
    trouble_byte_order_mark = 1,  // the file begins with a UTF-8 byte-order mark
    trouble_lone_cr = 2,          // a carriage return that no line feed follows
    trouble_trailing_blanks = 4,  // blanks after the end of a record
};

class reader_findings {
public:
    explicit reader_findings(std::string name = {}) : file_name(std::move(name)) {}

    // The file's name as given, for the commands a note shows.
    std::string file_name;
    std::vector<finding> items;

    void warn(long long line, std::string text);
    void note(long long line, std::string text);
    std::size_t warnings() const;

    // After a line that earned an error or a warning: a note for each of the
    // kinds given that the line shows. line_number 1 is the file's first line.
    void note_line_trouble(long long line_number, std::string_view text, unsigned kinds);

    // Whether a warning or note was added for line since count items.
    bool any_since(std::size_t count) const { return items.size() > count; }
};

// A text for a warning: the characters of a file's text in double quotes.
std::string quoted(std::string_view text);

// A float the shortest way that reads back as the same single-precision
// value: 47, 0.6, -122.3.
std::string shortest(float value);

}  // namespace zuv
