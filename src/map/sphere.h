#pragma once
// Positions on the sphere the map is drawn on. The rules give distances in
// statute miles, and the map takes them on a sphere of the Earth's mean
// radius, as the haversine formula does.

#include <numbers>

namespace zuv {

inline constexpr double earth_radius_mi = 3958.8;
// No point lies farther from another than half a great circle.
inline constexpr double half_circumference_mi = earth_radius_mi * std::numbers::pi;

// Decimal degrees, north and east positive, as the angle parser gives them.
struct geo_point {
    double lat = 0;
    double lon = 0;
};

inline constexpr double radians(double deg) { return deg * std::numbers::pi / 180.0; }
inline constexpr double degrees(double rad) { return rad * 180.0 / std::numbers::pi; }

// lon brought into (-180, 180].
double wrap_longitude(double lon);

// The great-circle distance between a and b, by the haversine formula.
double haversine_mi(geo_point a, geo_point b);

// The point distance_mi away from `from` along the great circle that leaves
// it at bearing_deg, clockwise from true north. At a pole every way leads
// south (or north), so there the bearing is taken from the pole's own
// longitude as if from a point just beside the pole on that meridian: from
// the north pole bearing 180 follows that meridian, from the south pole
// bearing 0 does.
geo_point destination(geo_point from, double bearing_deg, double distance_mi);

}  // namespace zuv
