#pragma once
// What the map shows, taken from the records the console's readers built:
// the station position of the configuration record, and each rule record
// with the shape its type gives it, or the reason it has none. The device
// decides what a rule matches; the shapes are what the records hold.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "map/area.h"
#include "map/sphere.h"
#include "rules/rule_record.h"

namespace zuv {

struct conf_record;
struct rules_state;

enum class map_action { pass, drop, neither };

// A sector without an outer range is open; the map draws it out to this
// far beyond its inner range.
inline constexpr double open_sector_reach_mi = 100.0;

struct circle_shape {
    geo_point centre;
    double radius_mi = 0;
};

struct compass_shape {
    geo_point point;
    int direction = 0;  // 1 N to 8 NW; any other code names no direction
};

struct rectangle_shape {
    geo_point corner1;
    geo_point corner2;
};

// Around the station, from angle1 clockwise to angle2 (bearings from true
// north), between the inner and the outer range in miles; outer 0 is open.
struct sector_shape {
    geo_point station;
    double angle1 = 0;
    double angle2 = 0;
    double inner_mi = 0;
    double outer_mi = 0;
};

using rule_shape = std::variant<std::monostate, circle_shape, compass_shape, rectangle_shape, sector_shape>;

struct map_rule {
    int number = 0;    // as drules numbers the rules, from 1
    int line = 0;      // its line in the rules file
    std::string text;  // that line as read
    int command = 0;   // the keyword code of its type
    map_action action = map_action::neither;
    rule_shape shape;               // none: not on the map
    const char* off_map = nullptr;  // why not, when not
};

struct map_station {
    geo_point position;
    std::string call;  // with its SSID when it has one
};

struct map_scene {
    std::string rules_name;
    std::string config_name;  // empty when none was given
    std::optional<map_station> station;
    map_action implicit_action = map_action::pass;
    std::vector<map_rule> rules;
};

// The scene of the valid rules of `rules`; the station comes from conf when
// there is one.
map_scene scene_from(const rules_state& rules, const conf_record* conf);

// The rule's own values, whatever shape they give.
map_rule map_rule_from(const rule_record& record, int number, const map_station* station);

// Whether a compass code is one of the eight directions, 1 N to 8 NW: the
// map names it and draws its arrow.
constexpr bool names_direction(int direction) { return direction >= 1 && direction <= 8; }

const char* action_name(map_action action);  // "pass", "drop" or "?"
const char* type_name(int command);           // "circle", "destin", ...
const char* direction_name(int direction);    // "N" to "NW", or "?"
double direction_bearing(int direction);      // 0 for N, 45 for NE, ...

// How far the sector turns clockwise from angle1 to angle2: 0 to 360.
double sector_sweep(const sector_shape& s);
// The outer edge the map draws: the outer range, or the reach of an open
// sector; no farther than half a great circle.
double sector_drawn_outer_mi(const sector_shape& s);

// The area a shape covers; none for a point.
sphere_area area_of(const rule_shape& shape);

}  // namespace zuv
