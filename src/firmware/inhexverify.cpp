#include "firmware/inhexverify.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>

#include "core/output.h"
#include "core/shell_word.h"
#include "core/visible.h"

namespace zuv {

namespace {

constexpr int not_hex_digit = -1;

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return not_hex_digit;
}

// The pair at pos, or the characters left when the line ends inside it.
std::string_view field_at(std::string_view line, std::size_t pos) {
    return pos < line.size() ? line.substr(pos, 2) : std::string_view{};
}

// The sum of every pair after the ':', a last unpaired character being a
// pair of its own, as one byte.
unsigned record_sum(std::string_view line) {
    unsigned sum = 0;
    for (std::size_t pos = 1; pos < line.size(); pos += 2) sum += static_cast<unsigned>(hex_pair(field_at(line, pos)));
    return sum & 0xFFu;
}

bool type_known(std::string_view line) {
    return line.size() > 8 && line[7] == '0' && line[8] >= '0' && line[8] <= '5';
}

bool is_data_record(std::string_view line) { return line[7] == '0' && line[8] == '0'; }

// Load addresses of data records are multiples of 4.
bool address_aligned(std::string_view line) {
    constexpr std::string_view aligned_digits = "048Cc";
    return aligned_digits.find(line[6]) != std::string_view::npos;
}

// The first character after the ':' that is not a hexadecimal digit, if any.
std::size_t first_non_hex(std::string_view line) {
    for (std::size_t pos = 1; pos < line.size(); ++pos)
        if (hex_digit_value(line[pos]) == not_hex_digit) return pos;
    return std::string_view::npos;
}

}  // namespace

int hex_pair(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
    const bool negative = i < field.size() && field[i] == '-';
    if (negative) ++i;
    int value = 0;
    for (; i < field.size() && hex_digit_value(field[i]) != not_hex_digit; ++i)
        value = value * 16 + hex_digit_value(field[i]);
    return negative ? -value : value;
}

int check_hex_record(output& out, std::string_view line, unsigned long line_number) {
    if (const unsigned sum = record_sum(line); sum != 0) {
        out.print("\a\aError: checksum mismatch (0x%02x) for line %lu in Firmware file!\n", sum, line_number);
        return hex_bad_checksum;
    }
    if (!type_known(line)) {
        // A line too short to hold a type shows what it has, never the bytes past its end.
        const std::string_view type = field_at(line, 7);
        out.print("\a\aError: invalid type (%s) for line %lu in Firmware file!\n", visible(out, type).c_str(),
                  line_number);
        return hex_bad_type;
    }
    const int n = hex_pair(field_at(line, 1));
    if (static_cast<long>(line.size()) != 2L * n + static_cast<long>(hex_record_overhead)) {
        out.print("\a\aError: invalid record length (%u) for line %lu in Firmware file!\n", static_cast<unsigned>(n),
                  line_number);
        return hex_bad_length;
    }
    if (n > hex_data_max) {
        out.print("\a\aError: record length > 128 (%u) for line %lu in Firmware file!\n", static_cast<unsigned>(n),
                  line_number);
        return hex_too_long;
    }
    if (is_data_record(line) && !address_aligned(line)) {
        out.print("\a\aError: data record offset boundary error for line %lu in Firmware file!\n", line_number);
        return hex_misaligned;
    }
    // A field like " 1", "-1" or "0G" reads as a number, but the boot loader
    // would get characters it cannot take: such a record must not leave.
    if (const std::size_t bad = first_non_hex(line); bad != std::string_view::npos) {
        out.print("\a\aError: invalid hexadecimal digit (0x%02x) at position %u for line %lu in Firmware file!\n",
                  static_cast<unsigned>(static_cast<unsigned char>(line[bad])), static_cast<unsigned>(bad),
                  line_number);
        return hex_not_hex;
    }
    return 0;
}

firmware_lines::firmware_lines(std::FILE* fp) : src_{fp, long_text_line_max} {
    std::rewind(fp);
    marked_ = skip_byte_order_mark(src_);
}

line_read firmware_lines::next(std::string_view& text) {
    const line_read got = read_text_line(src_, text);
    if (got == line_read::line) ++number_;
    return got;
}

bool is_indented_record(std::string_view line) {
    const std::size_t first = line.find_first_not_of(" \t");
    return first != 0 && first != std::string_view::npos && line[first] == ':';
}

namespace {

// What --check learns from the records that pass: where each one loads its
// data, and whether the file ends properly.
class load_map {
public:
    explicit load_map(reader_findings& findings) : findings_(findings) {}

    // Takes a record that passed the check.
    void take(std::string_view line, unsigned long line_number);
    // The full address of a data record's first byte.
    std::uint32_t address_of(std::string_view line) const {
        return base_ + static_cast<std::uint32_t>(hex_pair(line.substr(3, 2)) << 8 | hex_pair(line.substr(5, 2)));
    }
    void finish();

private:
    struct loaded {
        std::uint64_t end;
        unsigned long line;
    };
    void load(std::uint64_t start, std::uint64_t end, unsigned long line_number);

    reader_findings& findings_;
    std::uint32_t base_ = 0;
    // What the data records loaded so far, as ranges that do not overlap,
    // each with the first line that loaded a part of it.
    std::map<std::uint64_t, loaded> ranges_;
    unsigned long end_of_file_line_ = 0;
    unsigned long last_record_line_ = 0;
    bool warned_after_end_ = false;
};

std::string address_text(std::uint64_t address) {
    char text[16];
    std::snprintf(text, sizeof text, address > 0xFFFF ? "0x%08llX" : "0x%04llX",
                  static_cast<unsigned long long>(address));
    return text;
}

void load_map::load(std::uint64_t start, std::uint64_t end, unsigned long line_number) {
    auto it = ranges_.upper_bound(start);
    if (it != ranges_.begin() && std::prev(it)->second.end > start) --it;
    unsigned long first_line = line_number;
    bool reported = false;
    while (it != ranges_.end() && it->first < end) {
        if (!reported) {
            findings_.warn(line_number, "the record loads " + address_text(std::max(start, it->first)) + ".." +
                                            address_text(std::min(end, it->second.end) - 1) + ", which line " +
                                            std::to_string(it->second.line) + " loaded already");
            reported = true;
        }
        first_line = std::min(first_line, it->second.line);
        start = std::min(start, it->first);
        end = std::max(end, it->second.end);
        it = ranges_.erase(it);
    }
    ranges_[start] = {end, first_line};
}

void load_map::take(std::string_view line, unsigned long line_number) {
    last_record_line_ = line_number;
    if (end_of_file_line_ != 0 && !warned_after_end_) {
        findings_.warn(line_number, "a record after the end-of-file record of line " +
                                        std::to_string(end_of_file_line_) + ": it is sent all the same");
        warned_after_end_ = true;
    }
    const int type = hex_pair(line.substr(7, 2));
    const int n = hex_pair(line.substr(1, 2));
    // An address record's value: its first two data bytes.
    const auto value =
        static_cast<std::uint32_t>(n >= 2 ? hex_pair(line.substr(9, 2)) << 8 | hex_pair(line.substr(11, 2)) : 0);
    switch (type) {
    case 0:
        if (n > 0) load(address_of(line), std::uint64_t{address_of(line)} + static_cast<unsigned>(n), line_number);
        break;
    case 1:
        if (end_of_file_line_ == 0) end_of_file_line_ = line_number;
        break;
    case 2: base_ = value << 4; break;
    case 4: base_ = value << 16; break;
    default: break;
    }
}

void load_map::finish() {
    if (end_of_file_line_ == 0 && last_record_line_ != 0)
        findings_.warn(last_record_line_,
                       "the file has no end-of-file record (:00000001FF): it may have been cut short");
}

// NAME.hex becomes NAME-SUFFIX.hex.
std::string derived_name(std::string_view name, std::string_view suffix) {
    const std::size_t slash = name.find_last_of('/');
    const std::size_t dot = name.find_last_of('.');
    const bool has_extension = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash + 1);
    if (!has_extension) return std::string(name) + "-" + std::string(suffix) + ".hex";
    return std::string(name.substr(0, dot)) + "-" + std::string(suffix) + std::string(name.substr(dot));
}

// The boot loader's rule and a way to a file it takes: srec_cat (Debian
// srecord) pads each run of data out to whole 4-byte words with 0xFF, and
// writes records that each begin on such a word. Where two records load the
// same address, the later one's byte stands, as on the device. srec_cat
// takes a byte-order mark for part of the first line and drops that line,
// so a marked file goes to it without its mark.
void note_alignment(reader_findings& findings, unsigned long line_number, std::uint32_t address, bool marked) {
    const std::string in = shell_word(findings.file_name);
    const std::string out = shell_word(derived_name(findings.file_name, "aligned"));
    const std::string read = marked ? shell_word(derived_name(findings.file_name, "unmarked")) : in;
    std::string command = "srec_cat -contradictory-bytes=warning " + read + " -intel -fill 0xFF -within " + read +
                          " -intel -range-padding 4 -o " + out + " -intel -obs=16";
    if (marked) command = "tail -c +4 " + in + " > " + read + " && " + command + " && rm " + read;
    findings.note(static_cast<long long>(line_number),
                  "the boot loader takes data only at addresses that are a multiple of 4, and this record's data "
                  "begin at " + address_text(address) +
                      "; this writes a copy with the same data, each run of it padded with 0xFF to whole 4-byte "
                      "words: `" + command + "`");
}

}  // namespace

int inhexverify(output& out, std::FILE* fp, reader_findings* findings) {
    if (fp == nullptr) {
        out.put("inhexverify: Error: param fp is invalid\n");
        return hex_no_file;
    }
    firmware_lines lines(fp);
    reader_findings unused;
    load_map loads(findings != nullptr ? *findings : unused);
    int records = 0;
    for (;;) {
        std::string_view text;
        const line_read got = lines.next(text);
        if (got == line_read::end) break;
        if (got == line_read::failed) {
            // A file that breaks off part way must not pass for a whole one.
            out.print("\a\aError: cannot read line %lu in Firmware file!\n", lines.number() + 1);
            return hex_cannot_read;
        }
        if (is_indented_record(text)) {
            out.print("\a\aError: blanks before the record's ':' for line %lu in Firmware file!\n", lines.number());
            return hex_indented;
        }
        if (!is_hex_record(text)) continue;
        ++records;
        if (const int rc = check_hex_record(out, text, lines.number()); rc != 0) {
            if (findings == nullptr) return rc;
            if (rc == hex_misaligned) note_alignment(*findings, lines.number(), loads.address_of(text), lines.marked());
            findings->note_line_trouble(static_cast<long long>(lines.number()), text,
                                        trouble_lone_cr | trouble_trailing_blanks);
            return rc;
        }
        if (findings != nullptr) loads.take(text, lines.number());
    }
    if (records == 0) {
        out.put("\a\aError: Firmware file is empty!\n");
        return hex_empty;
    }
    if (findings != nullptr) loads.finish();
    return records;
}

}  // namespace zuv
