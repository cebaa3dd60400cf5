/*
 * Produces a GeoJSON FeatureCollection as text for a map scene. The collection holds an optional
 * station feature and then one feature per rule. A rule's geometry comes from its shape: no shape
 * gives null and a compass shape gives a Point. Any other shape is converted with area_of,
 * flattened on the plane centred at longitude 0, and written as a Polygon or MultiPolygon.
 * Properties carry the record's own values. Everything is built by string concatenation, using
 * number_text, float_text and json_string for the values.
 */
#include "map/geojson.h"

#include <variant>

#include "map/map_text.h"

namespace zuv {

namespace {

// Six decimals of a degree are about 11 cm on the ground.
constexpr int coordinate_decimals = 6;

// Writes longitude before latitude, the order GeoJSON uses for positions.
std::string position(double lon, double lat) {
    return "[" + number_text(lon, coordinate_decimals) + ", " + number_text(lat, coordinate_decimals) + "]";
}

std::string ring_text(const plane_ring& ring) {
    std::string s = "[";
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (i > 0) s += ", ";
        s += position(ring[i].x, ring[i].y);
    }
    return s + "]";
}

// The outer ring comes first, followed by each hole, since GeoJSON takes a polygon's first ring as
// its exterior.
std::string polygon_rings(const plane_polygon& p) {
    std::string s = "[" + ring_text(p.outer);
    for (const plane_ring& hole : p.holes) s += ", " + ring_text(hole);
    return s + "]";
}

std::string area_geometry(const sphere_area& area) {
    // With the centre at 0, x is the longitude wrapped to -180..180, so any cut falls on the
    // antimeridian.
    const std::vector<plane_polygon> polygons = flatten(area, 0.0);
    if (polygons.empty()) return "null";
    // A single polygon becomes a Polygon. Two or more become a MultiPolygon whose coordinates list
    // each polygon's rings in turn.
    if (polygons.size() == 1) return R"({"type": "Polygon", "coordinates": )" + polygon_rings(polygons[0]) + "}";
    std::string s = R"({"type": "MultiPolygon", "coordinates": [)";
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        if (i > 0) s += ", ";
        s += polygon_rings(polygons[i]);
    }
    return s + "]}";
}

std::string point_geometry(geo_point p) { return R"({"type": "Point", "coordinates": )" + position(p.lon, p.lat) + "}"; }

std::string geometry(const rule_shape& shape) {
    if (std::holds_alternative<std::monostate>(shape)) return "null";
    if (const auto* c = std::get_if<compass_shape>(&shape)) return point_geometry(c->point);
    return area_geometry(area_of(shape));
}

// Each field starts with ", ", so it must follow a member already written. That is why
// rule_feature opens with "rule", station_feature with "type" and the collection with "type".
std::string field(const char* name, const std::string& json_value) {
    return ", " + json_string(name) + ": " + json_value;
}

// The value is narrowed to float before formatting, so the text reflects the precision the
// record's fields hold.
std::string value(double v) { return float_text(static_cast<float>(v)); }

// The values of the record behind the shape, as the record holds them.
std::string shape_fields(const rule_shape& shape) {
    std::string s;
    if (const auto* c = std::get_if<circle_shape>(&shape)) {
        s += field("radius_mi", value(c->radius_mi));
        s += field("latitude", value(c->centre.lat)) + field("longitude", value(c->centre.lon));
    } else if (const auto* k = std::get_if<compass_shape>(&shape)) {
        s += field("direction", json_string(direction_name(k->direction)));
        // The bearing is added only for directions that names_direction accepts, printed with no
        // decimals.
        if (names_direction(k->direction))
            s += field("direction_bearing", number_text(direction_bearing(k->direction), 0));
        s += field("latitude", value(k->point.lat)) + field("longitude", value(k->point.lon));
    } else if (const auto* r = std::get_if<rectangle_shape>(&shape)) {
        s += field("latitude1", value(r->corner1.lat)) + field("longitude1", value(r->corner1.lon));
        s += field("latitude2", value(r->corner2.lat)) + field("longitude2", value(r->corner2.lon));
    } else if (const auto* t = std::get_if<sector_shape>(&shape)) {
        s += field("angle1", value(t->angle1)) + field("angle2", value(t->angle2));
        s += field("inner_range_mi", value(t->inner_mi)) + field("outer_range_mi", value(t->outer_mi));
        // An outer range of 0 or less marks the sector as open. In that case the distance it is
        // drawn to is also given, with three decimals.
        const bool open = t->outer_mi <= 0;
        s += field("open", open ? "true" : "false");
        if (open) s += field("drawn_to_mi", number_text(sector_drawn_outer_mi(*t), 3));
        s += field("station", position(t->station.lon, t->station.lat));
    }
    return s;
}

std::string rule_feature(const map_rule& rule) {
    std::string props = "\"rule\": " + std::to_string(rule.number);
    props += field("line", std::to_string(rule.line));
    props += field("action", json_string(action_name(rule.action)));
    props += field("type", json_string(type_name(rule.command)));
    props += field("text", json_string(rule.text));
    props += shape_fields(rule.shape);
    // off_map is optional and is written only when the rule has one.
    if (rule.off_map != nullptr) props += field("off_map", json_string(rule.off_map));
    return R"({"type": "Feature", "geometry": )" + geometry(rule.shape) + R"(, "properties": {)" + props + "}}";
}

std::string station_feature(const map_scene& scene) {
    // The station is dereferenced without a check, so this is called only when scene.station is
    // set.
    const map_station& st = *scene.station;
    std::string props = R"("type": "station")";
    props += field("call", json_string(st.call));
    props += field("file", json_string(scene.config_name));
    return R"({"type": "Feature", "geometry": )" + point_geometry(st.position) + R"(, "properties": {)" + props + "}}";
}

}  // namespace

std::string geojson_text(const map_scene& scene) {
    std::vector<std::string> features;
    if (scene.station) features.push_back(station_feature(scene));
    for (const map_rule& rule : scene.rules) features.push_back(rule_feature(rule));
    std::string s = R"({"type": "FeatureCollection")";
    s += field("rules_file", json_string(scene.rules_name));
    // config_file is left out entirely when there is no name, rather than written as an empty
    // string.
    if (!scene.config_name.empty()) s += field("config_file", json_string(scene.config_name));
    s += field("implicit_action", json_string(action_name(scene.implicit_action)));
    s += ",\n\"features\": [";
    // Each feature starts on its own line. With two features the text is "\n" f0 ",\n" f1, and the
    // closing bracket then follows on the next line.
    for (std::size_t i = 0; i < features.size(); ++i) s += (i > 0 ? ",\n" : "\n") + features[i];
    s += "\n]}\n";
    return s;
}

}  // namespace zuv
