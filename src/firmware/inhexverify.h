#pragma once
// The Intel HEX check of a firmware file: every record is checked before a
// single byte goes to the device, and the record count is the upload's 100 %.

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "core/failure_codes.h"
#include "core/findings.h"
#include "core/text_lines.h"

namespace zuv {

class output;

// inhexverify's results below 1; the upload treats them all alike.
inline constexpr int hex_no_file = -1;
inline constexpr int hex_bad_checksum = -2;
inline constexpr int hex_bad_type = -3;
inline constexpr int hex_bad_length = -4;
inline constexpr int hex_too_long = -5;
inline constexpr int hex_misaligned = -6;
inline constexpr int hex_empty = -7;
inline constexpr int hex_not_hex = -8;
inline constexpr int hex_cannot_read = -9;
inline constexpr int hex_indented = -10;  // blanks before a record's ':'
static_assert(codes_distinct({hex_no_file, hex_bad_checksum, hex_bad_type, hex_bad_length, hex_too_long,
                              hex_misaligned, hex_empty, hex_not_hex, hex_cannot_read, hex_indented}));

// The most data bytes one record may carry, and the characters a record has
// besides its data: ':', the length, address, type and checksum pairs.
inline constexpr int hex_data_max = 128;
inline constexpr std::size_t hex_record_overhead = 11;

// The one way both the check and the upload read a firmware file, so that
// their records and line numbers agree: from the start of the file, lines in
// pieces of up to 511 characters, and a UTF-8 byte-order mark that an editor
// saved before the first line taken away (it would hide that line's record).
class firmware_lines {
public:
    explicit firmware_lines(std::FILE* fp);
    // The next line into text, counted; as read_text_line.
    line_read next(std::string_view& text);
    // Lines read so far: the number of the line read last.
    unsigned long number() const { return number_; }
    // Whether the file began with a byte-order mark.
    bool marked() const { return marked_; }

private:
    text_line_source src_;
    unsigned long number_ = 0;
    bool marked_ = false;
};

// Lines that start with ':' are records; every other line is passed over.
inline bool is_hex_record(std::string_view line) { return !line.empty() && line[0] == ':'; }

// A line whose first character after blanks is ':' was meant as a record:
// passed over, its record would be lost without a word.
bool is_indented_record(std::string_view line);

// A field of up to two characters read as a hexadecimal number: leading
// blanks or tabs are skipped, a leading '-' negates, and the reading stops at
// the first character that is not a hexadecimal digit.
int hex_pair(std::string_view field);

// Checks one record line; 0, or a negative code after its message.
int check_hex_record(output& out, std::string_view line, unsigned long line_number);

// Rewinds fp and checks every record of it: the record count (at least 1), or
// a negative code after one message. With findings (--check), what the
// records do beyond the check (a missing end-of-file record, records that
// load an address again) is collected there, and advice after a fault.
int inhexverify(output& out, std::FILE* fp, reader_findings* findings = nullptr);

}  // namespace zuv
