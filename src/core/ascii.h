#pragma once
// The character classes and the letter case the readers and the shell work
// with, in the C locale whatever the process's locale is: a file reads the
// same on every machine.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zuv {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Blank, tab and the other characters the C library's number readers skip.
constexpr bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = ascii_upper(c);
    return upper;
}

// Copies text, upper-cased, with its terminating zero over the start of a
// call field of at least text.size() + 1 bytes; the bytes after the zero keep
// what they held.
inline void store_upper(std::uint8_t* field, std::string_view text) {
    std::size_t i = 0;
    for (; i < text.size(); ++i) field[i] = static_cast<std::uint8_t>(ascii_upper(text[i]));
    field[i] = 0;
}

}  // namespace zuv
