/*
 * Builds a map_scene from the records the console's readers produced. The station is taken from
 * the configuration record when its latitude and longitude are both numbers. Each valid rule gets
 * its number, line, text and action, and a shape chosen by its type keyword from its float fields;
 * when no shape can be given, off_map receives one of the fixed reason strings instead. The area
 * helpers then turn circles, rectangles and sectors into sphere_area rings made of arc, straight
 * and radial pieces, with outer rings counter-clockwise, inner rings clockwise, and distances
 * limited to half a great circle.
 */
#include "map/scene.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "config/conf_record.h"
#include "core/keyword.h"
#include "rules/rules_display.h"
#include "rules/rules_state.h"

namespace zuv {

namespace {

constexpr const char* no_position = "no position";
constexpr const char* no_station = "no station position: give --config";
constexpr const char* not_a_number = "a value that is not a number";

// The float field is widened to double; a NaN stays NaN, which any_nan tests later.
double value(const rule_record& r, field_at<float> f) { return static_cast<double>(r.get(f)); }

// Only the action bits count. Any pattern other than exactly pass or exactly drop gives neither.
map_action action_of(std::uint8_t flags) {
    switch (flags & action_bits) {
    case action_pass:
        return map_action::pass;
    case action_drop:
        return map_action::drop;
    default:
        return map_action::neither;
    }
}

// A distance the map can draw: from 0 to half a great circle, which an
// infinite range reaches as well.
double drawable_mi(double mi) { return std::clamp(mi, 0.0, half_circumference_mi); }

bool any_nan(std::initializer_list<double> values) {
    return std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); });
}

// What the fields mean depends on the type. A circle uses float_1 as its radius and
// float_2/float_3 as the centre's lat/lon. A compass uses float_2/float_3 as its point and byte_1
// as its direction. A rectangle has corners (float_1, float_2) and (float_3, float_4). A sector
// holds angle1, angle2, the inner range and the outer range in float_1 to float_4. Every early
// return leaves the shape as monostate and sets off_map.
rule_shape shape_of(const rule_record& r, const map_station* station, const char*& off_map) {
    using namespace rule_field;
    const double v1 = value(r, float_1), v2 = value(r, float_2), v3 = value(r, float_3), v4 = value(r, float_4);
    rule_shape shape;
    bool usable = true;
    switch (r.get(command)) {
    case kw_circle:
        shape = circle_shape{{v2, v3}, v1};
        usable = !any_nan({v1, v2, v3});
        break;
    case kw_compass:
        shape = compass_shape{{v2, v3}, r.get(byte_1)};
        usable = !any_nan({v2, v3});
        break;
    case kw_rectangle:
        shape = rectangle_shape{{v1, v2}, {v3, v4}};
        usable = !any_nan({v1, v2, v3, v4});
        break;
    case kw_sector:
        // A sector is drawn around the station position, so it has no place on the map without a
        // station.
        if (station == nullptr) {
            off_map = no_station;
            return {};
        }
        shape = sector_shape{station->position, v1, v2, v3, v4};
        usable = !any_nan({v1, v2, v3, v4});
        break;
    default:
        off_map = no_position;
        return {};
    }
    // Only the fields a type uses are tested, so a NaN in float_4 does not put a circle off the
    // map.
    if (!usable) {
        off_map = not_a_number;
        return {};
    }
    return shape;
}

// A radius of half a great circle or more reaches every point, so the result is the whole sphere
// with no ring. A negative radius is raised to 0 by drawable_mi.
sphere_area circle_area(const circle_shape& c) {
    if (c.radius_mi >= half_circumference_mi) return {{}, true};
    // Counter-clockwise seen from above: the bearings run backwards.
    return {{{arc_piece(c.centre, drawable_mi(c.radius_mi), 360.0, 0.0)}}, false};
}

// Sorting the corners makes either order give the same box. The ring runs south-west, south-east,
// north-east, north-west, which is counter-clockwise seen from above. Longitudes are taken as
// given, so corners at 170 and -170 make a box from -170 east to 170.
sphere_area rectangle_area(const rectangle_shape& r) {
    const double south = std::min(r.corner1.lat, r.corner2.lat);
    const double north = std::max(r.corner1.lat, r.corner2.lat);
    const double west = std::min(r.corner1.lon, r.corner2.lon);
    const double east = std::max(r.corner1.lon, r.corner2.lon);
    const geo_point sw{south, west}, se{south, east}, ne{north, east}, nw{north, west};
    return {{{straight_piece(sw, se), straight_piece(se, ne), straight_piece(ne, nw), straight_piece(nw, sw)}}, false};
}

sphere_area sector_area(const sector_shape& s) {
    const double inner = drawable_mi(s.inner_mi);
    const double outer = sector_drawn_outer_mi(s);
    const double sweep = sector_sweep(s);
    const geo_point at = s.station;
    // A sweep of 360 arises only when angle2 - angle1 is 360 or more, for example 0 and 360. An
    // outer edge of half a great circle or more is left out, since it bounds nothing, and when
    // both rings are left out the sector covers the whole sphere.
    if (sweep >= 360.0) {
        // A ring: the outer circle counter-clockwise, the inner one clockwise.
        sphere_area ring;
        if (outer < half_circumference_mi) ring.rings.push_back({arc_piece(at, outer, 360.0, 0.0)});
        if (inner > 0) ring.rings.push_back({arc_piece(at, inner, 0.0, 360.0)});
        ring.whole_sphere = ring.rings.empty();
        return ring;
    }
    // Otherwise the result is a wedge. The outer arc runs from last back to first, then a radial
    // goes inward along first. The inner arc runs forward when there is an inner range; when there
    // is none, the radials meet at the station. For angle1 350 and angle2 10, the sweep is 20 and
    // last is 370.
    const double first = s.angle1;
    const double last = s.angle1 + sweep;
    edge_ring edge{arc_piece(at, outer, last, first), radial_piece(at, first, outer, inner)};
    if (inner > 0) edge.push_back(arc_piece(at, inner, first, last));
    edge.push_back(radial_piece(at, last, inner, outer));
    return {{std::move(edge)}, false};
}

}  // namespace

const char* action_name(map_action action) {
    switch (action) {
    case map_action::pass:
        return "pass";
    case map_action::drop:
        return "drop";
    case map_action::neither:
        break;
    }
    return "?";
}

const char* type_name(int command) { return rule_keyword_name(command); }

// The names_direction test keeps the index to codes 1 to 8; any other code gives "?".
const char* direction_name(int direction) {
    return names_direction(direction) ? compass_names[static_cast<std::size_t>(direction)] : "?";
}

// Code 1 (N) gives 0, code 3 gives 90 and code 8 gives 315; the result has meaning only for codes
// 1 to 8.
double direction_bearing(int direction) { return (direction - 1) * 45.0; }

// For angle1 350 and angle2 10, the sweep is -340 + 360 = 20. Equal angles give 0, not a full
// turn. A difference below -360 stays negative after one +360 and is clamped to 0.
double sector_sweep(const sector_shape& s) {
    double sweep = s.angle2 - s.angle1;
    if (sweep < 0) sweep += 360.0;
    return std::clamp(sweep, 0.0, 360.0);
}

// An outer range of 0 or less marks an open sector, which is drawn to inner + 100; for example, an
// inner range of 20 gives 120.
double sector_drawn_outer_mi(const sector_shape& s) {
    return drawable_mi(s.outer_mi > 0 ? s.outer_mi : s.inner_mi + open_sector_reach_mi);
}

// A compass point and monostate both fall through to the empty area: a point covers nothing.
sphere_area area_of(const rule_shape& shape) {
    if (const auto* c = std::get_if<circle_shape>(&shape)) return circle_area(*c);
    if (const auto* r = std::get_if<rectangle_shape>(&shape)) return rectangle_area(*r);
    if (const auto* s = std::get_if<sector_shape>(&shape)) return sector_area(*s);
    return {};
}

map_rule map_rule_from(const rule_record& record, int number, const map_station* station) {
    map_rule rule;
    rule.number = number;
    rule.line = record.get(rule_field::line);
    rule.command = record.get(rule_field::command);
    rule.action = action_of(record.get(rule_field::flags));
    rule.shape = shape_of(record, station, rule.off_map);
    return rule;
}

// The station needs both coordinates to be numbers, so a NaN in either leaves the scene without a
// station.
map_scene scene_from(const rules_state& rules, const conf_record* conf) {
    map_scene scene;
    if (conf != nullptr && !any_nan({conf->get(conf_field::latitude), conf->get(conf_field::longitude)})) {
        map_station station;
        station.position = {static_cast<double>(conf->get(conf_field::latitude)),
                            static_cast<double>(conf->get(conf_field::longitude))};
        station.call.assign(conf->text(conf_field::station_call));
        // An SSID of 0 adds nothing; SSID 7 appends "-7" to the call.
        if (const int ssid = conf->get(conf_field::ssid); ssid != 0) station.call += "-" + std::to_string(ssid);
        scene.station = std::move(station);
    }
    // Any implicit action other than implicit_drop is shown as pass.
    scene.implicit_action =
        rules.conf.get(conf_field::implicit_action) == implicit_drop ? map_action::drop : map_action::pass;
    // The rule count is capped at max_rules, so the loop never indexes past the tables. A count of
    // zero or less gives no rules.
    const int count = std::min<int>(rules.conf.get(conf_field::rule_count), static_cast<int>(max_rules));
    // scene.station is set before the loop and not changed during it, so this pointer stays valid
    // while the rules are built.
    const map_station* station = scene.station ? &*scene.station : nullptr;
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i);
        map_rule rule = map_rule_from(rules.rule_table[at], i + 1, station);
        // A non-zero entry in the reader's line table replaces the line stored in the record.
        if (rules.rule_lines[at] != 0) rule.line = rules.rule_lines[at];
        rule.text = rules.rule_texts[at];
        scene.rules.push_back(std::move(rule));
    }
    return scene;
}

}  // namespace zuv
