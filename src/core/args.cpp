/*
 * Implements the shell's tokeniser and its number readers. arg_cursor::next hands out tokens one
 * at a time from a position it keeps between calls. decimal_value, decimal_int and auto_base_value
 * read the leading number of a token by C-library rules, but saturate where the library would
 * overflow. The file-name, COM-port and baud-rate helpers build on these and print their own
 * refusal, so a caller only tests for an empty result.
 */
#include "core/args.h"

#include <algorithm>
#include <climits>

#include "core/ascii.h"
#include "core/keyword.h"
#include "core/output.h"

namespace zuv {

// Example with separator ",": in "a,,b" the first call returns "a" and stands at index 2; the
// second skips the extra ',' and returns "b". A line of separators only, or an exhausted one,
// gives nothing, and each token returned has at least one character.
std::optional<std::string_view> arg_cursor::next(std::string_view separators) {
    while (pos_ < line_.size() && separators.find(line_[pos_]) != std::string_view::npos) ++pos_;
    if (pos_ >= line_.size()) return std::nullopt;
    const std::size_t start = pos_;
    while (pos_ < line_.size() && separators.find(line_[pos_]) == std::string_view::npos) ++pos_;
    const std::string_view token = line_.substr(start, pos_ - start);
    last_end_ = pos_;
    if (pos_ < line_.size()) ++pos_;  // the separator that ended the token
    return token;
}

namespace {

std::size_t skip_sign(std::string_view text, std::size_t i, bool& negative) {
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    return i;
}

std::size_t skip_c_spaces(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) ++i;
    return i;
}

int digit_value(std::string_view text, std::size_t i) {
    // 99 marks a non-digit or the end of text; it exceeds every base used, so the digit loops stop
    // there.
    if (i >= text.size()) return 99;
    const char c = text[i];
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

void set_used(std::size_t* used, std::size_t digits_from, std::size_t end) {
    // When no digit was read, used is 0 even if blanks or a sign were skipped.
    if (used != nullptr) *used = end == digits_from ? 0 : end;
}

}  // namespace

long decimal_value(std::string_view text, std::size_t* used) {
    bool negative = false;
    std::size_t i = skip_sign(text, skip_c_spaces(text), negative);
    const std::size_t digits_from = i;
    long value = 0;
    bool saturated = false;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        const int digit = text[i] - '0';
        // Digits after saturation are still consumed, so used counts the whole digit run.
        if (saturated) continue;
        // Tested before multiplying, so the product never overflows; the negative branch
        // accumulates downward so that LONG_MIN itself can be reached.
        if (!negative && value > (LONG_MAX - digit) / 10) {
            value = LONG_MAX;
            saturated = true;
        } else if (negative && value < (LONG_MIN + digit) / 10) {
            value = LONG_MIN;
            saturated = true;
        } else {
            value = negative ? value * 10 - digit : value * 10 + digit;
        }
    }
    set_used(used, digits_from, i);
    return value;
}

int decimal_int(std::string_view text, std::size_t* used) {
    const long v = decimal_value(text, used);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

std::int32_t auto_base_value(std::string_view text, std::size_t* used) {
    bool negative = false;
    std::size_t i = skip_sign(text, skip_c_spaces(text), negative);
    int base = 10;
    // 0x counts as hexadecimal only when a hex digit follows it; "0xg" reads as octal 0 and stops
    // at the x.
    if (digit_value(text, i) == 0 && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        digit_value(text, i + 2) < 16) {
        base = 16;
        i += 2;
    } else if (digit_value(text, i) == 0) {
        base = 8;
    }
    const std::size_t digits_from = i;
    // Capping at 2^31 rather than INT32_MAX lets "-2147483648" negate to exactly INT32_MIN; a
    // positive 2^31 is clamped below.
    constexpr long long limit = static_cast<long long>(INT32_MAX) + 1;
    long long value = 0;
    for (; digit_value(text, i) < base; ++i) value = std::min(value * base + digit_value(text, i), limit);
    set_used(used, digits_from, i);
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(value);
}

std::optional<std::string> file_name_arg(output& out, arg_cursor& args) {
    const auto name = args.next_file_name();
    if (!name) {
        out.put("\a\aError: missing argument: file_name\n");
        return std::nullopt;
    }
    return std::string(*name);
}

std::optional<int> port_arg(output& out, std::string_view token) {
    int port = decimal_int(token);
    // A token such as com3 reads as 0, so when keyword_prefix_match accepts it against com, the
    // digits after its first three characters are read instead.
    if (port == 0 && keyword_prefix_match("com", token))
        port = decimal_int(token.substr(3));
    if (port < 1 || port > 20) {
        out.print("\a\aError: invalid COM port number (1..20): %.*s\n", static_cast<int>(token.size()),
                     token.data());
        return std::nullopt;
    }
    return port;
}

std::optional<long> rate_arg(output& out, std::string_view token) {
    const long rate = decimal_value(token);
    for (long valid : valid_bauds)
        if (rate == valid) return rate;
    // The refused rate is printed through decimal_int, clamped to the range of int.
    out.print("\a\aError: invalid baud rate: %d\n", decimal_int(token));
    return std::nullopt;
}

}  // namespace zuv
