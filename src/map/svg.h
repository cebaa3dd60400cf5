#pragma once
// The map as an SVG picture that needs nothing from the network: an
// equirectangular projection whose longitudes are scaled by the cosine of
// the mean latitude, a graticule labelled in degrees, the pass and drop
// areas half transparent with their rule numbers, the station, and a legend
// that says how the picture reads each type of rule. The view fits every
// shape with a margin.
//
// The root element states the projection, so that a reader can find a place
// in the picture: data-centre-lon C, data-mean-lat M, data-scale S (pixels
// per degree of latitude) and data-origin "X0 Y0", the pixel of longitude C
// on the equator. A point lies at X0 + wrap(lon - C) * S * cos(M), Y0 - lat * S.

#include <string>

#include "map/scene.h"

namespace zuv {

// The colours, as the picture and its legend use them.
inline constexpr const char* map_background_colour = "#f7f5ef";
inline constexpr const char* pass_colour = "#1a9850";
inline constexpr const char* drop_colour = "#d73027";
inline constexpr const char* neither_colour = "#7f7f7f";
inline constexpr double area_opacity = 0.5;

std::string svg_text(const map_scene& scene);

}  // namespace zuv
