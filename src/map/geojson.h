#pragma once
// The map as GeoJSON (RFC 7946): the station and every rule, each a feature
// with its rule number, line, action, type and the line's text. Areas are
// polygons cut at the antimeridian, outer rings counter-clockwise; a rule
// with no place on the map is a feature without geometry.

#include <string>

#include "map/scene.h"

namespace zuv {

std::string geojson_text(const map_scene& scene);

}  // namespace zuv
