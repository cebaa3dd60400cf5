#pragma once
// An area on the sphere, given by its edge, laid flat on the plane of
// longitude and latitude. Where the edge crosses the meridian opposite the
// plane's centre the area is cut there and closed along the plane's border,
// as RFC 7946 asks of GeoJSON at the antimeridian; an area around a pole is
// closed along the pole's line. Outer rings run counter-clockwise and holes
// clockwise (the right-hand rule).

#include <vector>

#include "map/sphere.h"

namespace zuv {

// One stretch of an area's edge, a function of t from 0 to 1.
enum class edge_kind {
    arc,       // around centre at distance, from bearing `from` to bearing `to`
    radial,    // away from centre along bearing, from distance `from` to distance `to`
    straight,  // from a to b, straight in longitude and latitude
};

struct edge_piece {
    edge_kind kind = edge_kind::straight;
    geo_point centre{};
    double from = 0;
    double to = 0;
    double distance = 0;  // arc
    double bearing = 0;   // radial
    geo_point a{};        // straight
    geo_point b{};
};

edge_piece arc_piece(geo_point centre, double distance_mi, double from_bearing, double to_bearing);
edge_piece radial_piece(geo_point centre, double bearing, double from_mi, double to_mi);
edge_piece straight_piece(geo_point a, geo_point b);

geo_point edge_point(const edge_piece& piece, double t);

// A closed edge: its pieces end to end, the last ending where the first
// begins, with the area on their left (counter-clockwise seen from above).
using edge_ring = std::vector<edge_piece>;

struct sphere_area {
    std::vector<edge_ring> rings;
    bool whole_sphere = false;
};

// A point of the plane: x is the longitude east of the plane's centre
// meridian, from -180 to 180, and y the latitude, in degrees.
struct plane_point {
    double x = 0;
    double y = 0;
    bool operator==(const plane_point&) const = default;
};

using plane_ring = std::vector<plane_point>;  // closed: the last point is the first

struct plane_polygon {
    plane_ring outer;
    std::vector<plane_ring> holes;
};

// Where p lies on the plane centred on centre_lon.
plane_point to_plane(geo_point p, double centre_lon);

// The area on the plane centred on centre_lon, as polygons.
std::vector<plane_polygon> flatten(const sphere_area& area, double centre_lon);

// Twice the signed area of a ring: above 0 when it runs counter-clockwise.
double twice_signed_area(const plane_ring& ring);

// Whether p lies inside ring (even-odd rule).
bool ring_contains(const plane_ring& ring, plane_point p);

}  // namespace zuv
