/*
 * Geometry on a sphere of the Earth's mean radius in miles: bringing a longitude into (-180, 180],
 * finding the great-circle distance, and finding the point reached from a start point by a bearing
 * and a distance.
 */
#include "map/sphere.h"

#include <algorithm>
#include <cmath>

namespace zuv {

double wrap_longitude(double lon) {
    // fmod keeps the sign of lon, so w first lies in (-360, 360). Then 190 gives -170, -180 gives
    // 180, and 540 gives 180.
    double w = std::fmod(lon, 360.0);
    if (w > 180.0) w -= 360.0;
    if (w <= -180.0) w += 360.0;
    return w;
}

double haversine_mi(geo_point a, geo_point b) {
    const double dlat = radians(b.lat - a.lat);
    const double dlon = radians(b.lon - a.lon);
    const double s = std::sin(dlat / 2) * std::sin(dlat / 2) +
                     std::cos(radians(a.lat)) * std::cos(radians(b.lat)) * std::sin(dlon / 2) * std::sin(dlon / 2);
    // min(1.0, ...) keeps asin inside its domain when rounding pushes the value just above 1 for
    // points that are nearly antipodal.
    return 2 * earth_radius_mi * std::asin(std::min(1.0, std::sqrt(s)));
}

geo_point destination(geo_point from, double bearing_deg, double distance_mi) {
    const double delta = distance_mi / earth_radius_mi;
    // From the north pole, bearing 180 keeps from.lon and bearing 0 goes down the opposite
    // meridian, from.lon + 180.
    if (from.lat >= 90.0) return {90.0 - degrees(delta), wrap_longitude(from.lon + 180.0 - bearing_deg)};
    if (from.lat <= -90.0) return {-90.0 + degrees(delta), wrap_longitude(from.lon + bearing_deg)};
    const double phi1 = radians(from.lat);
    const double theta = radians(bearing_deg);
    const double sin_phi2 = std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta);
    // The clamp keeps rounding error from pushing the value outside asin's domain.
    const double phi2 = std::asin(std::clamp(sin_phi2, -1.0, 1.0));
    const double dlon = std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1),
                                   std::cos(delta) - std::sin(phi1) * sin_phi2);
    return {degrees(phi2), wrap_longitude(from.lon + degrees(dlon))};
}

}  // namespace zuv
