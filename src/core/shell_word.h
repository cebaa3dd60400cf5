#pragma once
// A command the program shows for the operator to paste: each name in it as
// one word of the shell.

#include <string>
#include <string_view>

namespace zuv {

// text as it is when every character is plain, else in single quotes.
std::string shell_word(std::string_view text);

}  // namespace zuv
