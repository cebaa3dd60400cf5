#include "map/area.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>

namespace zuv {

namespace {

// Neighbouring points of an edge lie at most this far apart in longitude, so
// that the shorter way round between them is the way the edge went.
constexpr double max_step_deg = 5.0;
constexpr int full_circle_samples = 128;
constexpr double radial_step_mi = 25.0;
constexpr int max_radial_samples = 64;
// Near a pole longitude turns fast: the edge is sampled more finely there,
// down to this depth and up to this many points in all.
constexpr int max_refine_depth = 30;
constexpr std::size_t max_ring_samples = 1 << 16;
constexpr int bisection_steps = 60;
// Sample counts come from distances the caller has bounded; this keeps a
// count in range whatever it is given.
constexpr double max_base_samples = 4096;

struct edge_sample {
    geo_point p;
    std::size_t piece = 0;
    double t = 0;
};

int sample_count(double wanted, int at_least) {
    if (!(wanted < max_base_samples)) wanted = max_base_samples;
    return std::max(at_least, static_cast<int>(std::ceil(wanted)));
}

int base_samples(const edge_piece& piece) {
    const double span = std::abs(piece.to - piece.from);
    switch (piece.kind) {
    case edge_kind::arc:
        return sample_count(span / 360.0 * full_circle_samples, 4);
    case edge_kind::radial:
        return std::min(max_radial_samples, sample_count(span / radial_step_mi, 1));
    case edge_kind::straight:
        return sample_count(std::max(std::abs(piece.b.lon - piece.a.lon), std::abs(piece.b.lat - piece.a.lat)) /
                                max_step_deg,
                            1);
    }
    return 1;
}

double lon_step(geo_point a, geo_point b) { return wrap_longitude(b.lon - a.lon); }

// The end of the stretch of piece that starts at sample a and runs to the
// sample after it.
double stretch_end(const edge_sample& a, const edge_sample& b) { return b.piece == a.piece && b.t > a.t ? b.t : 1.0; }

struct refiner {
    const edge_piece& piece;
    std::size_t index;
    std::vector<edge_sample>& out;

    void between(double t0, geo_point p0, double t1, geo_point p1, int depth) {
        if (depth >= max_refine_depth || out.size() >= max_ring_samples) return;
        const double tm = (t0 + t1) / 2;
        const geo_point pm = edge_point(piece, tm);
        const double whole = lon_step(p0, p1);
        if (std::abs(whole) <= max_step_deg && std::abs(lon_step(p0, pm) - whole / 2) <= max_step_deg) return;
        between(t0, p0, tm, pm, depth + 1);
        out.push_back({pm, index, tm});
        between(tm, pm, t1, p1, depth + 1);
    }
};

std::vector<edge_sample> sample_ring(const edge_ring& ring) {
    std::vector<edge_sample> base;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const int n = base_samples(ring[i]);
        for (int k = 0; k < n; ++k) {
            const double t = static_cast<double>(k) / n;
            base.push_back({edge_point(ring[i], t), i, t});
        }
    }
    std::vector<edge_sample> samples;
    for (std::size_t j = 0; j < base.size(); ++j) {
        const edge_sample& a = base[j];
        const edge_sample& b = base[(j + 1) % base.size()];
        samples.push_back(a);
        const double t1 = stretch_end(a, b);
        const geo_point p1 = t1 == b.t && b.piece == a.piece ? b.p : edge_point(ring[a.piece], t1);
        refiner{ring[a.piece], a.piece, samples}.between(a.t, a.p, t1, p1, 0);
    }
    return samples;
}

// The copy of the plane a longitude unrolled along the edge lies in: copy k
// holds (-180 + 360k, 180 + 360k].
int plane_copy(double unrolled) { return static_cast<int>(std::ceil((unrolled - 180.0) / 360.0)); }

// The latitude where the stretch from a to b, unrolled from a at ua, reaches
// the border between two copies of the plane.
double crossing_latitude(const edge_ring& ring, const edge_sample& a, const edge_sample& b, double ua,
                         double centre_lon) {
    const edge_piece& piece = ring[a.piece];
    const double xa = to_plane(a.p, centre_lon).x;
    const int copy_a = plane_copy(ua);
    double t0 = a.t;
    double t1 = stretch_end(a, b);
    for (int i = 0; i < bisection_steps; ++i) {
        const double tm = (t0 + t1) / 2;
        const double um = ua + wrap_longitude(to_plane(edge_point(piece, tm), centre_lon).x - xa);
        (plane_copy(um) == copy_a ? t0 : t1) = tm;
    }
    return edge_point(piece, (t0 + t1) / 2).lat;
}

// An edge cut where it crosses the border: the stretches between the cuts,
// each from border to border, or the whole edge when it never crosses.
struct cut_edge {
    std::vector<plane_ring> stretches;
    plane_ring closed;
};

cut_edge cut(const edge_ring& ring, double centre_lon) {
    const std::vector<edge_sample> samples = sample_ring(ring);
    const std::size_t n = samples.size();
    double unrolled = to_plane(samples[0].p, centre_lon).x;
    plane_ring current{{unrolled, samples[0].p.lat}};
    std::vector<plane_ring> stretches;
    for (std::size_t i = 0; i < n; ++i) {
        const edge_sample& a = samples[i];
        const edge_sample& b = samples[(i + 1) % n];
        const double next = unrolled + lon_step(a.p, b.p);
        const int copy_a = plane_copy(unrolled);
        const int copy_b = plane_copy(next);
        if (copy_a != copy_b) {
            const double lat = crossing_latitude(ring, a, b, unrolled, centre_lon);
            const double end_x = copy_b > copy_a ? 180.0 : -180.0;
            current.push_back({end_x, lat});
            stretches.push_back(std::move(current));
            current = {{-end_x, lat}};
        }
        current.push_back({next - 360.0 * copy_b, b.p.lat});
        unrolled = next;
    }
    if (stretches.empty()) return {{}, std::move(current)};
    // The stretch before the first cut goes on from the one after the last.
    current.insert(current.end(), stretches.front().begin() + 1, stretches.front().end());
    stretches.front() = std::move(current);
    return {std::move(stretches), {}};
}

// Where a cut lies along the border of the plane, counter-clockwise from its
// south-west corner: the east side runs north, the west side south.
constexpr double border_length = 1080.0;
double border_position(plane_point p) { return p.x > 0 ? 450.0 + p.y : 990.0 - p.y; }

struct border_corner {
    double at;
    plane_point p;
};
constexpr std::array<border_corner, 4> border_corners{{
    {0.0, {-180.0, -90.0}},
    {360.0, {180.0, -90.0}},
    {540.0, {180.0, 90.0}},
    {900.0, {-180.0, 90.0}},
}};

double ahead(double from, double to) {
    double d = std::fmod(to - from, border_length);
    if (d < 0) d += border_length;
    return d;
}

void follow_border(plane_ring& ring, double from, double through) {
    std::vector<std::pair<double, plane_point>> passed;
    for (const border_corner& c : border_corners) {
        const double d = ahead(from, c.at);
        if (d > 0 && d < through) passed.emplace_back(d, c.p);
    }
    std::sort(passed.begin(), passed.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
    for (const auto& corner : passed) ring.push_back(corner.second);
}

// Joins the stretches into rings: from the end of each, the border is
// followed counter-clockwise, keeping the area on the left, to the start of
// the next stretch it meets.
std::vector<plane_ring> rejoin(const std::vector<plane_ring>& stretches) {
    std::vector<plane_ring> rings;
    std::vector<bool> used(stretches.size(), false);
    for (std::size_t first = 0; first < stretches.size(); ++first) {
        if (used[first]) continue;
        used[first] = true;
        plane_ring ring;
        std::size_t current = first;
        for (;;) {
            ring.insert(ring.end(), stretches[current].begin(), stretches[current].end());
            const double end_at = border_position(stretches[current].back());
            std::size_t next = first;
            double best = ahead(end_at, border_position(stretches[first].front()));
            for (std::size_t j = 0; j < stretches.size(); ++j) {
                if (used[j]) continue;
                const double d = ahead(end_at, border_position(stretches[j].front()));
                if (d < best) {
                    best = d;
                    next = j;
                }
            }
            follow_border(ring, end_at, best);
            if (next == first) break;
            used[next] = true;
            current = next;
        }
        ring.push_back(ring.front());
        rings.push_back(std::move(ring));
    }
    return rings;
}

// A ring that only runs up and down the cut has no inside.
bool only_on_cut(const plane_ring& ring) {
    return std::all_of(ring.begin(), ring.end(), [](plane_point p) { return std::abs(p.x) == 180.0; });
}

plane_ring whole_plane() { return {{-180.0, -90.0}, {180.0, -90.0}, {180.0, 90.0}, {-180.0, 90.0}, {-180.0, -90.0}}; }

}  // namespace

edge_piece arc_piece(geo_point centre, double distance_mi, double from_bearing, double to_bearing) {
    return {.kind = edge_kind::arc, .centre = centre, .from = from_bearing, .to = to_bearing, .distance = distance_mi};
}

edge_piece radial_piece(geo_point centre, double bearing, double from_mi, double to_mi) {
    return {.kind = edge_kind::radial, .centre = centre, .from = from_mi, .to = to_mi, .bearing = bearing};
}

edge_piece straight_piece(geo_point a, geo_point b) { return {.kind = edge_kind::straight, .a = a, .b = b}; }

geo_point edge_point(const edge_piece& piece, double t) {
    const double along = piece.from + t * (piece.to - piece.from);
    switch (piece.kind) {
    case edge_kind::arc:
        return destination(piece.centre, along, piece.distance);
    case edge_kind::radial:
        return destination(piece.centre, piece.bearing, along);
    case edge_kind::straight:
        break;
    }
    return {piece.a.lat + t * (piece.b.lat - piece.a.lat), piece.a.lon + t * (piece.b.lon - piece.a.lon)};
}

plane_point to_plane(geo_point p, double centre_lon) { return {wrap_longitude(p.lon - centre_lon), p.lat}; }

double twice_signed_area(const plane_ring& ring) {
    double sum = 0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) sum += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return sum;
}

bool ring_contains(const plane_ring& ring, plane_point p) {
    bool inside = false;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const plane_point a = ring[i];
        const plane_point b = ring[i + 1];
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside;
}

std::vector<plane_polygon> flatten(const sphere_area& area, double centre_lon) {
    if (area.whole_sphere) return {{whole_plane(), {}}};
    std::vector<plane_polygon> polygons;
    std::vector<plane_ring> holes;
    std::vector<plane_ring> stretches;
    for (const edge_ring& ring : area.rings) {
        if (ring.empty()) continue;
        cut_edge c = cut(ring, centre_lon);
        if (!c.closed.empty()) {
            if (twice_signed_area(c.closed) < 0) {
                holes.push_back(std::move(c.closed));
            } else {
                polygons.push_back({std::move(c.closed), {}});
            }
        }
        for (plane_ring& s : c.stretches) stretches.push_back(std::move(s));
    }
    for (plane_ring& ring : rejoin(stretches))
        if (!only_on_cut(ring)) polygons.push_back({std::move(ring), {}});
    // A hole lies in the polygon around it, or, with none, in the whole plane.
    for (plane_ring& hole : holes) {
        auto around = std::find_if(polygons.begin(), polygons.end(),
                                   [&](const plane_polygon& p) { return ring_contains(p.outer, hole.front()); });
        if (around == polygons.end()) {
            polygons.push_back({whole_plane(), {}});
            around = polygons.end() - 1;
        }
        around->holes.push_back(std::move(hole));
    }
    return polygons;
}

}  // namespace zuv
