#pragma once
// zuvdigi map: the station and the geographic rules drawn as a GeoJSON or
// SVG map. The files are read by the console's own readers, so a file fails
// here exactly as at the console, with the same messages.

#include <optional>
#include <string>
#include <string_view>

#include "core/output.h"

namespace zuv {

enum class map_format { geojson, svg };

struct map_request {
    std::string config;  // empty: no configuration, so no station
    std::string rules;
    std::string output;
};

// The exit statuses of the map command.
inline constexpr int map_written = 0;
inline constexpr int map_file_refused = 1;  // a file failed as it fails at the console
inline constexpr int map_usage_refused = 2;  // the command line was refused
inline constexpr int map_not_written = 3;   // the map file could not be written

// The format an output name asks for: .geojson or .svg, in any letter case.
std::optional<map_format> map_format_of(std::string_view name);

// Reads the files, prints what the readers print (to out, as the console
// does) and writes the map; the reason the map could not be written goes to err.
int run_map(const map_request& request, output& out, output& err);

}  // namespace zuv
