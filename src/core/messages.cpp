/*
 * Tells the operator's messages from other text, and strips their leading bells for display
 * elsewhere.
 */
#include "core/messages.h"

namespace zuv {

namespace {
constexpr std::string_view bells = "\a\a";
}  // namespace

bool begins_message(std::string_view line) {
    if (!line.starts_with(bells)) return false;
    line.remove_prefix(bells.size());
    for (std::string_view head : message_heads)
        if (line.starts_with(head)) return true;
    return false;
}

std::string_view without_bells(std::string_view line) {
    while (line.starts_with('\a')) line.remove_prefix(1);
    return line;
}

}  // namespace zuv
