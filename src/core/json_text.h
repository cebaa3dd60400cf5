#pragma once
// Text as the JSON the front doors write carries it (the map's GeoJSON, the
// one-shot commands' --json lines): UTF-8, so a file's line or name that is
// not valid UTF-8 gets U+FFFD for each byte that does not fit.

#include <string>
#include <string_view>

namespace zuv {

std::string utf8_text(std::string_view text);

// A JSON string, quotes included: control characters escaped.
std::string json_string(std::string_view text);

}  // namespace zuv
