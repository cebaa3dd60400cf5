#pragma once
// Text as the map files carry it. Both are UTF-8: a file's line or name that
// is not valid UTF-8 gets U+FFFD for each byte that does not fit.

#include <string>
#include <string_view>

#include "core/json_text.h"

namespace zuv {

// Text for an SVG element or attribute: markup characters escaped, control
// characters (which XML cannot hold) shown as ^[ and the like.
std::string xml_text(std::string_view text);

// v with at most `decimals` decimals and no trailing zeros: 39.75, -105, 0.
std::string number_text(double v, int decimals);

// The shortest text that reads back as the same single-precision value
// (core/findings.h's shortest), infinity included.
std::string float_text(float v);

}  // namespace zuv
