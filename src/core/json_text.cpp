/*
 * Turns any bytes into valid UTF-8 by putting U+FFFD for each byte that does not begin a
 * well-formed sequence, then wraps the result as a JSON string with quotes, backslashes and
 * control characters escaped.
 */
#include "core/json_text.h"

#include <cstdio>

namespace zuv {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the valid UTF-8 sequence at the start of s, or 0.
std::size_t utf8_sequence(std::string_view s) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = byte(0);
    if (c < 0x80) return 1;
    std::size_t len = 0;
    // Some lead bytes narrow the second byte's range: E0 needs A0 or more and F0 needs 90 or more,
    // against overlong forms; ED allows at most 9F, against surrogates; F4 allows at most 8F, to
    // stay at or below U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        // C0, C1, F5 and above, and the continuation bytes 80 to BF never lead a sequence.
        return 0;
    }
    if (s.size() < len || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < len; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return len;
}

}  // namespace

std::string utf8_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t len = utf8_sequence(text);
        // Only the one bad byte is replaced, so the next byte gets its own try: bytes E2 41 give
        // U+FFFD, then A.
        if (len == 0) {
            out += replacement;
            text.remove_prefix(1);
        } else {
            out.append(text.substr(0, len));
            text.remove_prefix(len);
        }
    }
    return out;
}

std::string json_string(std::string_view text) {
    std::string out = "\"";
    // Escaping runs over the repaired bytes, so each byte of 0x80 and up belongs to valid UTF-8
    // and passes as it is; 0x7F also passes unescaped.
    for (const char ch : utf8_text(text)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out.push_back(ch);
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace zuv
