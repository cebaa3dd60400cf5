#pragma once
// The character classes the readers and the shell test, in the C locale
// whatever the process's locale is: a file reads the same on every machine.

namespace zuv {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Blank, tab and the other characters the C library's number readers skip.
constexpr bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace zuv
