#pragma once
// How the operator's messages open: two BEL characters and their kind
// ("Error: ", "Warning: ", "Internal Error: ", "WARNING! "). The front doors
// that show messages elsewhere than at the console (file checks, one-shot
// commands) tell them from other text this one way.

#include <array>
#include <string_view>

namespace zuv {

inline constexpr std::array<std::string_view, 4> message_heads{"Error: ", "Warning: ", "Internal Error: ",
                                                               "WARNING! "};

// Whether line opens a message: "\a\a" and one of message_heads.
bool begins_message(std::string_view line);

// line without the BEL characters it starts with.
std::string_view without_bells(std::string_view line);

}  // namespace zuv
