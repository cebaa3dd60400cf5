/*
 * Makes a name one shell word: plain characters pass as they are, and anything else goes in single
 * quotes.
 */
#include "core/shell_word.h"

#include <algorithm>

namespace zuv {

std::string shell_word(std::string_view text) {
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("/._-+:,=@%~").find(c) != std::string_view::npos;
    });
    // An empty text is quoted too, as '', so it still counts as one word.
    if (plain && !text.empty()) return std::string(text);
    std::string quoted = "'";
    // Each single quote closes the quoting, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace zuv
