// The map's geometry on in-memory shapes: every point of a circle lies at
// its radius by the haversine formula, near the poles and across the 180th
// meridian too, where the shape is cut as RFC 7946 asks; outer rings run
// counter-clockwise, and each shape covers the places it should and no
// others.

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "map/area.h"
#include "map/scene.h"
#include "map/sphere.h"

namespace zuv {
namespace {

constexpr double radius_tolerance = 0.001;  // 0.1 %

// Whether the flattened shape covers g: inside an outer ring and in none of
// its holes.
bool covers(const std::vector<plane_polygon>& polygons, geo_point g) {
    const plane_point p = to_plane(g, 0);
    for (const plane_polygon& poly : polygons) {
        if (!ring_contains(poly.outer, p)) continue;
        bool in_hole = false;
        for (const plane_ring& h : poly.holes) in_hole = in_hole || ring_contains(h, p);
        if (!in_hole) return true;
    }
    return false;
}

template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

bool on_border_corner(plane_point p) { return std::abs(p.x) == 180.0 && std::abs(p.y) == 90.0; }

std::vector<plane_point> all_points(const std::vector<plane_polygon>& polygons) {
    std::vector<plane_point> points;
    for (const plane_polygon& poly : polygons) {
        points.insert(points.end(), poly.outer.begin(), poly.outer.end());
        for (const plane_ring& h : poly.holes) points.insert(points.end(), h.begin(), h.end());
    }
    return points;
}

// What every flattened shape must be: closed rings of positions on the
// plane, outer rings counter-clockwise and holes clockwise.
void expect_well_formed(const std::vector<plane_polygon>& polygons) {
    for (const plane_polygon& poly : polygons) {
        ASSERT_GE(poly.outer.size(), 4u);
        EXPECT_EQ(poly.outer.front(), poly.outer.back());
        EXPECT_GE(twice_signed_area(poly.outer), 0.0);
        for (const plane_ring& h : poly.holes) {
            ASSERT_GE(h.size(), 4u);
            EXPECT_EQ(h.front(), h.back());
            EXPECT_LT(twice_signed_area(h), 0.0);
        }
    }
    for (const plane_point p : all_points(polygons)) {
        EXPECT_GE(p.x, -180.0);
        EXPECT_LE(p.x, 180.0);
        EXPECT_GE(p.y, -90.0);
        EXPECT_LE(p.y, 90.0);
    }
}

TEST(MapSphere, HaversineAndDestinationAgree) {
    // One degree of a great circle on this sphere is 69.09 miles.
    EXPECT_NEAR(haversine_mi({0, 0}, {1, 0}), 69.0940, 0.001);
    EXPECT_NEAR(haversine_mi({0, 179.5}, {0, -179.5}), 69.0940, 0.001);
    EXPECT_NEAR(haversine_mi({90, 0}, {-90, 0}), half_circumference_mi, 1e-6);
    struct walk {
        geo_point from;
        double bearing;
        double miles;
    };
    const walk walks[] = {
        {{39.75, -105}, 0, 25},     {{39.75, -105}, 137, 250},  {{0, 179.9}, 90, 100},
        {{-33.9, 151.2}, 300, 7000}, {{89.9, 0}, 10, 50},       {{90, 45}, 200, 300},
        {{-90, 0}, 33, 3000},       {{10, -179.99}, 270, 12000},
    };
    for (const walk& w : walks) {
        const geo_point to = destination(w.from, w.bearing, w.miles);
        EXPECT_NEAR(haversine_mi(w.from, to), w.miles, w.miles * 1e-9)
            << w.from.lat << "," << w.from.lon << " bearing " << w.bearing;
        EXPECT_GT(to.lon, -180.0);
        EXPECT_LE(to.lon, 180.0);
    }
    // From a pole, bearings follow meridians: from the north pole along the
    // pole's own meridian at 180, from the south pole at 0.
    EXPECT_NEAR(destination({90, 30}, 180, 69.094).lon, 30, 1e-9);
    EXPECT_NEAR(destination({-90, 30}, 0, 69.094).lon, 30, 1e-9);
    EXPECT_NEAR(destination({90, 30}, 180, 69.094).lat, 89, 1e-3);
}

struct circle_case {
    const char* name;
    geo_point centre;
    double radius_mi;
    std::size_t polygons;  // after the cut at the antimeridian
    bool around_pole;      // closed along a pole's line
};

void PrintTo(const circle_case& c, std::ostream* os) { *os << c.name; }

class MapCircle : public ::testing::TestWithParam<circle_case> {};

TEST_P(MapCircle, EveryPointLiesAtTheRadius) {
    const circle_case& c = GetParam();
    const std::vector<plane_polygon> polygons = flatten(area_of(circle_shape{c.centre, c.radius_mi}), 0);
    ASSERT_EQ(polygons.size(), c.polygons);
    expect_well_formed(polygons);
    std::size_t on_circle = 0;
    bool corner_seen = false;
    bool cut_seen = false;
    for (const plane_point p : all_points(polygons)) {
        if (on_border_corner(p)) {
            corner_seen = true;
            continue;
        }
        if (std::abs(p.x) == 180.0) cut_seen = true;
        const double d = haversine_mi(c.centre, {p.y, p.x});
        EXPECT_NEAR(d, c.radius_mi, c.radius_mi * radius_tolerance) << "at " << p.x << ", " << p.y;
        ++on_circle;
    }
    EXPECT_GE(on_circle, 64u);
    EXPECT_EQ(corner_seen, c.around_pole);
    EXPECT_EQ(cut_seen, c.polygons > 1 || c.around_pole);
}

TEST_P(MapCircle, CoversTheInsideAndNothingElse) {
    const circle_case& c = GetParam();
    const std::vector<plane_polygon> polygons = flatten(area_of(circle_shape{c.centre, c.radius_mi}), 0);
    // Beside the centre rather than on it: a centre on the 180th meridian lies on the cut.
    EXPECT_TRUE(covers(polygons, destination(c.centre, 100, c.radius_mi * 0.01)));
    for (double bearing = 5; bearing < 360; bearing += 30) {
        const geo_point in = destination(c.centre, bearing, c.radius_mi * 0.97);
        const geo_point out = destination(c.centre, bearing, c.radius_mi * 1.03);
        EXPECT_TRUE(covers(polygons, in)) << "bearing " << bearing << " inside at " << in.lat << ", " << in.lon;
        EXPECT_FALSE(covers(polygons, out)) << "bearing " << bearing << " outside at " << out.lat << ", " << out.lon;
    }
    const geo_point pole{89.9999, 0};
    EXPECT_EQ(covers(polygons, pole), haversine_mi(c.centre, {90, 0}) < c.radius_mi);
}

INSTANTIATE_TEST_SUITE_P(
    Circles, MapCircle,
    ::testing::Values(circle_case{"denver", {39.75, -105}, 25, 1, false},
                      circle_case{"tiny", {51.5, -0.12}, 0.05, 1, false},
                      circle_case{"across_180_east", {10, 179.8}, 30, 2, false},
                      circle_case{"across_180_west", {-17, -179.9}, 100, 2, false},
                      circle_case{"near_south_pole_across_180", {-88, -170}, 50, 2, false},
                      circle_case{"near_north_pole", {88.5, 20}, 80, 1, false},
                      circle_case{"around_north_pole", {89.5, 10}, 100, 1, true},
                      circle_case{"around_south_pole", {-80, -60}, 1000, 1, true},
                      circle_case{"around_pole_centred_on_180", {85, 180}, 500, 1, true},
                      circle_case{"both_poles", {0, 0}, 8000, 1, true}),
    case_name<circle_case>);

TEST(MapArea, HalfTheWorldAndMoreIsTheWholePlane) {
    const std::vector<plane_polygon> polygons = flatten(area_of(circle_shape{{12, 34}, 20000}), 0);
    ASSERT_EQ(polygons.size(), 1u);
    expect_well_formed(polygons);
    EXPECT_TRUE(covers(polygons, {-60, -170}));
    EXPECT_TRUE(covers(polygons, {0, 0}));
}

TEST(MapArea, ARectangleIsTheBoxBetweenItsCornersEitherWayRound) {
    const rectangle_shape front_range{{40, -106}, {39.5, -104.5}};
    const rectangle_shape swapped{{39.5, -104.5}, {40, -106}};
    const auto a = flatten(area_of(front_range), 0);
    const auto b = flatten(area_of(swapped), 0);
    ASSERT_EQ(a.size(), 1u);
    expect_well_formed(a);
    EXPECT_EQ(a[0].outer, b[0].outer);
    EXPECT_EQ(a[0].outer.size(), 5u);  // the four corners, closed
    EXPECT_TRUE(covers(a, {39.75, -105}));
    EXPECT_FALSE(covers(a, {40.1, -105}));
    EXPECT_FALSE(covers(a, {39.75, -104.4}));

    // Corners at 170 and -170 span the 340 degrees between them.
    const auto wide = flatten(area_of(rectangle_shape{{10, 170}, {-10, -170}}), 0);
    expect_well_formed(wide);
    EXPECT_TRUE(covers(wide, {0, 0}));
    EXPECT_FALSE(covers(wide, {0, 179.5}));
}

struct sector_case {
    const char* name;
    sector_shape sector;
    std::vector<std::pair<double, double>> inside;   // bearing, miles
    std::vector<std::pair<double, double>> outside;  // bearing, miles
};

void PrintTo(const sector_case& c, std::ostream* os) { *os << c.name; }

class MapSector : public ::testing::TestWithParam<sector_case> {};

TEST_P(MapSector, CoversItsWedgeOnly) {
    const sector_case& c = GetParam();
    const auto polygons = flatten(area_of(c.sector), 0);
    expect_well_formed(polygons);
    for (const auto& [bearing, miles] : c.inside)
        EXPECT_TRUE(covers(polygons, destination(c.sector.station, bearing, miles))) << bearing << " " << miles;
    for (const auto& [bearing, miles] : c.outside)
        EXPECT_FALSE(covers(polygons, destination(c.sector.station, bearing, miles))) << bearing << " " << miles;
}

constexpr geo_point denver{39.741667, -104.991667};

INSTANTIATE_TEST_SUITE_P(
    Sectors, MapSector,
    ::testing::Values(
        // Clockwise from angle 1 to angle 2, between the two ranges.
        sector_case{"north_west", {denver, 270, 360, 5, 50}, {{315, 20}, {275, 6}, {355, 49}},
                    {{315, 3}, {315, 51}, {45, 20}, {180, 20}, {265, 20}}},
        // The same angles the other way round cover the other three quarters.
        sector_case{"wrong_way_round", {denver, 360, 270, 5, 50}, {{45, 20}, {180, 20}, {265, 20}},
                    {{315, 20}, {45, 3}, {45, 51}}},
        // Without an outer range the wedge is open, drawn 100 mi past the inner one.
        sector_case{"open", {denver, 0, 90, 2, 0}, {{45, 1.5 + 100}, {10, 50}}, {{45, 1}, {45, 103}, {135, 50}}},
        sector_case{"from_the_station", {denver, 90, 180, 0, 10}, {{135, 0.5}, {135, 9}}, {{45, 5}, {135, 11}}},
        sector_case{"ring", {denver, 0, 360, 5, 50}, {{0, 20}, {200, 40}}, {{0, 3}, {200, 60}}},
        sector_case{"across_180", {{-17.5, 179.9}, 45, 135, 0, 60}, {{90, 30}, {60, 50}}, {{270, 30}, {0, 30}}},
        sector_case{"around_the_pole", {{88, 0}, 315, 45, 0, 300}, {{5, 200}, {10, 250}, {340, 280}}, {{180, 50}, {90, 100}}}),
    case_name<sector_case>);

TEST(MapArea, CutAtTheCentreMeridianOfTheView) {
    // A circle across the antimeridian is one piece on a plane centred there.
    const sphere_area area = area_of(circle_shape{{10, 179.8}, 30});
    const auto centred = flatten(area, 179.8);
    ASSERT_EQ(centred.size(), 1u);
    expect_well_formed(centred);
    for (const plane_point p : centred[0].outer) EXPECT_LT(std::abs(p.x), 1.0);
}

}  // namespace
}  // namespace zuv
