/*
 * Renders a map_scene as an SVG picture 960 pixels wide. svg_text makes one svg_writer, and its
 * text() method does the work in a fixed order. First it flattens each rule's area onto a plane
 * centred on one longitude and gathers the bounds of everything that will be drawn. Then it fits
 * an equirectangular view to those bounds and picks a graticule step. Finally it emits, in paint
 * order, the graticule, area fills, compass marks, the station ring, rule numbers and grid labels,
 * followed by the frame and a word-wrapped legend below the map.
 */
#include "map/svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>

#include "map/map_text.h"

namespace zuv {

namespace {

constexpr double picture_width = 960;
constexpr double title_height = 34;
constexpr double margin_px = 44;  // room around the shapes, and for the graticule's labels
// The map area's height follows the shapes' proportions but stays between these two values.
constexpr double min_map_height = 360;
constexpr double max_map_height = 800;
// A single point, or shapes a few yards across, still get a view of a
// mile or so around them.
constexpr double min_span_deg = 0.02;
// Toward a pole the cosine falls to nothing; the view stays this wide at least.
constexpr double min_cosine = 0.05;
constexpr double legend_line_height = 18;
// The legend wraps at this many characters, counted as bytes of the string.
constexpr std::size_t legend_columns = 132;
// The graticule step is chosen to give about this many lines across the larger span.
constexpr double grid_lines_wanted = 8;

constexpr const char* ink = "#1f1f1f";
constexpr const char* grid_colour = "#c9c4b5";
constexpr const char* grid_label_colour = "#6b6658";
constexpr const char* halo_colour = "#ffffff";
constexpr double compass_ring_px = 5;
constexpr double compass_arrow_px = 34;
constexpr double station_ring_px = 7;

// Pixel coordinates are written with at most two decimals.
std::string num(double v) { return number_text(v, 2); }

const char* fill_colour(map_action a) {
    switch (a) {
    case map_action::pass:
        return pass_colour;
    case map_action::drop:
        return drop_colour;
    case map_action::neither:
        break;
    }
    return neither_colour;
}

const char* label_colour(map_action a) {
    switch (a) {
    case map_action::pass:
        return "#0b5d26";
    case map_action::drop:
        return "#8e1b16";
    case map_action::neither:
        break;
    }
    return "#3f3f3f";
}

// Converts plane points, in degrees, to pixels. Plane x is scaled by scale * cos_lat and plane y
// is flipped so that north is up. (x0, y0) is the plane point drawn at (left, top).
struct view {
    double centre_lon = 0;
    double mean_lat = 0;
    double cos_lat = 1;
    double scale = 1;  // pixels per degree of latitude
    double x0 = 0;     // the plane point at the map's top-left corner
    double y0 = 0;
    double left = 0;
    double top = title_height;
    double width = picture_width;
    double height = min_map_height;

    // For example, p.x == x0 gives `left`, and each further degree of plane x adds scale * cos_lat
    // pixels.
    double px(plane_point p) const { return left + (p.x - x0) * scale * cos_lat; }
    double py(plane_point p) const { return top + (y0 - p.y) * scale; }
    plane_point plane(geo_point g) const { return to_plane(g, centre_lon); }
    double px(geo_point g) const { return px(plane(g)); }
    double py(geo_point g) const { return py(plane(g)); }
    // These spans are the plane degrees that the map area covers, across and down.
    double lon_span() const { return width / (scale * cos_lat); }
    double lat_span() const { return height / scale; }
};

// The bounds start inverted, at +inf and -inf, so the first add sets all four sides; empty() stays
// true until something has been added.
struct bounds {
    double x_lo = std::numeric_limits<double>::infinity();
    double x_hi = -std::numeric_limits<double>::infinity();
    double y_lo = std::numeric_limits<double>::infinity();
    double y_hi = -std::numeric_limits<double>::infinity();

    void add(plane_point p) {
        x_lo = std::min(x_lo, p.x);
        x_hi = std::max(x_hi, p.x);
        y_lo = std::min(y_lo, p.y);
        y_hi = std::max(y_hi, p.y);
    }
    bool empty() const { return !(x_lo <= x_hi); }
};

// Grows a range about its midpoint to at least `span`: lo == hi == 40 with a span of 0.02 becomes
// 39.99 to 40.01. A range that is already wide enough is left alone.
void widen(double& lo, double& hi, double span) {
    if (hi - lo >= span) return;
    const double mid = (lo + hi) / 2;
    lo = mid - span / 2;
    hi = mid + span / 2;
}

// What one rule puts on the map, on the view's plane.
struct drawn_rule {
    // Points into scene_.rules, which stays unchanged while the writer runs.
    const map_rule* rule = nullptr;
    std::vector<plane_polygon> polygons;
};

// The longitude the view centres on: the mean direction of the places the
// shapes stand at, so that a map around the antimeridian is not cut there.
double centre_longitude(const map_scene& scene) {
    // The longitudes are summed as unit vectors. Longitudes 170 and -170 give s = 0 and c < 0, so
    // atan2 yields 180, where a plain average would yield 0. A sector is not added on its own,
    // because it stands around the station, which is added when there is one.
    double s = 0;
    double c = 0;
    const auto add = [&](double lon) {
        s += std::sin(radians(lon));
        c += std::cos(radians(lon));
    };
    if (scene.station) add(scene.station->position.lon);
    for (const map_rule& rule : scene.rules) {
        if (const auto* ci = std::get_if<circle_shape>(&rule.shape)) add(ci->centre.lon);
        if (const auto* k = std::get_if<compass_shape>(&rule.shape)) add(k->point.lon);
        if (const auto* r = std::get_if<rectangle_shape>(&rule.shape)) add((r->corner1.lon + r->corner2.lon) / 2);
    }
    // When there is nothing to average, or the places cancel out, the centre falls back to
    // longitude 0.
    if (std::abs(s) < 1e-9 && std::abs(c) < 1e-9) return 0;
    return degrees(std::atan2(s, c));
}

view fit_view(bounds b, double centre_lon) {
    view v;
    v.centre_lon = centre_lon;
    // With nothing drawable, the view shows the whole world.
    if (b.empty()) b = {-180, 180, -90, 90};
    widen(b.x_lo, b.x_hi, min_span_deg);
    widen(b.y_lo, b.y_hi, min_span_deg);
    v.mean_lat = (b.y_lo + b.y_hi) / 2;
    v.cos_lat = std::max(std::cos(radians(v.mean_lat)), min_cosine);
    const double wide = (b.x_hi - b.x_lo) * v.cos_lat;
    const double high = b.y_hi - b.y_lo;
    // Plane width is scaled by cos_lat. A box 10° wide and 5° high at latitude 60 (cos 0.5) gives
    // wide 5 and high 5, so the height is 960, clamped to 800.
    v.height = std::round(std::clamp(picture_width * high / wide, min_map_height, max_map_height));
    // The smaller of the two fits makes both directions fit inside the margins. In the example
    // above, min(872 / 5, 712 / 5) = 142.4 pixels per degree.
    v.scale = std::min((v.width - 2 * margin_px) / wide, (v.height - 2 * margin_px) / high);
    // x0 and y0 place the middle of the bounds at the middle of the map area.
    v.x0 = (b.x_lo + b.x_hi) / 2 - v.width / 2 / (v.scale * v.cos_lat);
    v.y0 = (b.y_lo + b.y_hi) / 2 + v.height / 2 / v.scale;
    return v;
}

struct grid_step {
    double deg;
    int decimals;
};
// The steps are listed in ascending order, each with the number of decimals its labels need.
constexpr std::array<grid_step, 17> grid_steps{{
    {0.001, 3}, {0.002, 3}, {0.005, 3}, {0.01, 2}, {0.02, 2}, {0.05, 2}, {0.1, 1}, {0.2, 1}, {0.5, 1},
    {1, 0}, {2, 0}, {5, 0}, {10, 0}, {15, 0}, {30, 0}, {45, 0}, {90, 0},
}};

// Returns the first step of at least an eighth of the larger span. Spans of 6.1° and 5° want
// 0.7625, so the step is 1 with 0 decimals. Anything above 90 gets the coarsest step.
grid_step choose_step(const view& v) {
    const double wanted = std::max(v.lon_span(), v.lat_span()) / grid_lines_wanted;
    for (const grid_step& s : grid_steps)
        if (s.deg >= wanted) return s;
    return grid_steps.back();
}

bool near_zero(double v) { return std::abs(v) < 1e-9; }

std::string lat_label(double lat, int decimals) {
    if (near_zero(lat)) return "0°";
    return number_text(std::abs(lat), decimals) + (lat > 0 ? "°N" : "°S");
}

// The label is wrapped first, so a meridian at plane longitude 190 reads 170°W. Longitudes 0 and
// 180 carry no E or W.
std::string lon_label(double lon, int decimals) {
    const double w = wrap_longitude(lon);
    if (near_zero(w) || near_zero(std::abs(w) - 180)) return number_text(std::abs(w), 0) + "°";
    return number_text(std::abs(w), decimals) + (w > 0 ? "°E" : "°W");
}

// The writer keeps the scene by reference. text() fills drawn_, v_, step_ and height_, and each
// call appends to drawn_ again; svg_text builds a fresh writer every time.
class svg_writer {
public:
    explicit svg_writer(const map_scene& scene) : scene_(scene) {}

    std::string text() {
        const double centre = centre_longitude(scene_);
        bounds b;
        for (const map_rule& rule : scene_.rules) {
            // Every area is flattened once around the same centre, so later drawing works on one
            // plane. Only outer rings widen the bounds, since holes lie inside them.
            drawn_rule d{&rule, flatten(area_of(rule.shape), centre)};
            for (const plane_polygon& p : d.polygons)
                for (const plane_point& q : p.outer) b.add(q);
            // Compass points and the station have no area but still count toward the bounds, so
            // they stay inside the view.
            if (const auto* k = std::get_if<compass_shape>(&rule.shape)) b.add(to_plane(k->point, centre));
            drawn_.push_back(std::move(d));
        }
        if (scene_.station) b.add(to_plane(scene_.station->position, centre));
        v_ = fit_view(b, centre);
        step_ = choose_step(v_);

        // Later elements paint over earlier ones, so labels sit above marks and marks above the
        // fills.
        std::string body;
        body += graticule();
        for (const drawn_rule& d : drawn_) body += area(d);
        for (const map_rule& rule : scene_.rules) body += compass_mark(rule);
        body += station_mark();
        for (const drawn_rule& d : drawn_) body += rule_label(d);
        body += grid_labels();
        // legend() runs before head() because it sets height_, which head() writes into the
        // picture size.
        const std::string below = legend();
        return head() + body + frame() + below + "</svg>\n";
    }

private:
    std::string head() const {
        // The data- attributes carry the centre longitude, mean latitude, scale and the pixel
        // position of plane point (0, 0). These are enough to turn pixels back into degrees by
        // inverting px and py.
        const double x_origin = v_.px(plane_point{0, 0});
        const double y_origin = v_.py(plane_point{0, 0});
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(picture_width) + "\" height=\"" +
             num(height_) + "\" viewBox=\"0 0 " + num(picture_width) + " " + num(height_) + "\"";
        s += " font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\"";
        s += " data-centre-lon=\"" + number_text(v_.centre_lon, 9) + "\" data-mean-lat=\"" +
             number_text(v_.mean_lat, 9) + "\" data-scale=\"" + number_text(v_.scale, 9) + "\" data-origin=\"" +
             number_text(x_origin, 6) + " " + number_text(y_origin, 6) + "\">\n";
        s += "<title>" + xml_text(title_text()) + "</title>\n";
        s += "<rect width=\"100%\" height=\"100%\" fill=\"" + std::string(map_background_colour) + "\"/>\n";
        s += "<clipPath id=\"map-area\"><rect x=\"" + num(v_.left) + "\" y=\"" + num(v_.top) + "\" width=\"" +
             num(v_.width) + "\" height=\"" + num(v_.height) + "\"/></clipPath>\n";
        s += "<text x=\"12\" y=\"22\" font-size=\"15\" font-weight=\"bold\" fill=\"" + std::string(ink) + "\">" +
             xml_text(title_text()) + "</text>\n";
        // The clipped group opened here is closed by frame(), so everything in the body is clipped
        // to the map area.
        s += "<g clip-path=\"url(#map-area)\">\n";
        return s;
    }

    std::string title_text() const {
        std::string t = "Rules " + scene_.rules_name;
        if (!scene_.config_name.empty()) t += ", station from " + scene_.config_name;
        return t;
    }

    std::string frame() const {
        // The 0.5 offset and the size reduced by 1 put the 1-pixel stroke on whole pixels inside
        // the map area.
        return "</g>\n<rect x=\"" + num(v_.left + 0.5) + "\" y=\"" + num(v_.top + 0.5) + "\" width=\"" +
               num(v_.width - 1) + "\" height=\"" + num(v_.height - 1) + "\" fill=\"none\" stroke=\"" + grid_label_colour +
               "\" stroke-width=\"1\"/>\n";
    }

    template <class F>
    void each_grid_line(F f) const {
        // Parallels are placed at whole multiples of the step from the bottom edge up to y0, and
        // those beyond ±90 are skipped. Computing each line as k * step avoids error that would
        // build up from repeated addition.
        const double lat_low = v_.y0 - v_.lat_span();
        for (long k = static_cast<long>(std::ceil(lat_low / step_.deg)); k * step_.deg <= v_.y0; ++k) {
            const double lat = k * step_.deg;
            if (std::abs(lat) <= 90 + 1e-9) f(false, lat);
        }
        // Adding centre_lon turns plane x back into real longitude. Meridians more than 180° from
        // the centre would repeat others and are skipped.
        const double lon_low = v_.x0 + v_.centre_lon;
        for (long k = static_cast<long>(std::ceil(lon_low / step_.deg)); k * step_.deg <= lon_low + v_.lon_span(); ++k) {
            const double lon = k * step_.deg;
            if (std::abs(lon - v_.centre_lon) <= 180 + 1e-9) f(true, lon);
        }
    }

    std::string graticule() const {
        std::string s = "<g stroke=\"" + std::string(grid_colour) + "\" stroke-width=\"0.8\">\n";
        each_grid_line([&](bool meridian, double deg) {
            if (meridian) {
                // A meridian's plane x is its longitude minus the centre longitude.
                const double x = v_.px(plane_point{deg - v_.centre_lon, 0});
                s += "<line x1=\"" + num(x) + "\" y1=\"" + num(v_.top) + "\" x2=\"" + num(x) + "\" y2=\"" +
                     num(v_.top + v_.height) + "\"/>\n";
            } else {
                const double y = v_.py(plane_point{0, deg});
                s += "<line x1=\"" + num(v_.left) + "\" y1=\"" + num(y) + "\" x2=\"" + num(v_.left + v_.width) +
                     "\" y2=\"" + num(y) + "\"/>\n";
            }
        });
        return s + "</g>\n";
    }

    std::string grid_labels() const {
        std::string s = "<g font-size=\"11\" fill=\"" + std::string(grid_label_colour) + "\">\n";
        each_grid_line([&](bool meridian, double deg) {
            if (meridian) {
                const double x = v_.px(plane_point{deg - v_.centre_lon, 0});
                s += "<text x=\"" + num(x + 3) + "\" y=\"" + num(v_.top + v_.height - 5) + "\">" +
                     lon_label(deg, step_.decimals) + "</text>\n";
            } else {
                const double y = v_.py(plane_point{0, deg});
                s += "<text x=\"" + num(v_.left + 4) + "\" y=\"" + num(y - 3) + "\">" + lat_label(deg, step_.decimals) +
                     "</text>\n";
            }
        });
        return s + "</g>\n";
    }

    std::string rule_attributes(const map_rule& rule) const {
        return " data-rule=\"" + std::to_string(rule.number) + "\" data-type=\"" + type_name(rule.command) +
               "\" data-action=\"" + action_name(rule.action) + "\"";
    }

    static std::string rule_title(const map_rule& rule) {
        return "<title>" + xml_text("rule " + std::to_string(rule.number) + ", line " + std::to_string(rule.line) +
                                    ": " + rule.text) +
               "</title>";
    }

    // Each ring becomes an M command, L commands and a closing Z. Holes follow their outer ring in
    // the same path, and area()'s evenodd fill rule cuts them out. The trailing space is dropped
    // at the end.
    std::string path_data(const std::vector<plane_polygon>& polygons) const {
        std::string d;
        const auto ring = [&](const plane_ring& r) {
            for (std::size_t i = 0; i < r.size(); ++i)
                d += (i == 0 ? "M" : "L") + num(v_.px(r[i])) + "," + num(v_.py(r[i])) + " ";
            d += "Z ";
        };
        for (const plane_polygon& p : polygons) {
            ring(p.outer);
            for (const plane_ring& h : p.holes) ring(h);
        }
        if (!d.empty()) d.pop_back();
        return d;
    }

    std::string area(const drawn_rule& d) const {
        if (d.polygons.empty()) return {};
        const map_rule& rule = *d.rule;
        const char* colour = fill_colour(rule.action);
        std::string s = "<path d=\"" + path_data(d.polygons) + "\" fill=\"" + colour + "\" fill-opacity=\"" +
                        num(area_opacity) + "\" fill-rule=\"evenodd\" stroke=\"" + colour + "\" stroke-width=\"1.5\"";
        // Open sectors, with an outer range of 0 or less, get a dashed outline, as the legend
        // explains.
        if (const auto* t = std::get_if<sector_shape>(&rule.shape); t != nullptr && t->outer_mi <= 0)
            s += " stroke-dasharray=\"7 4\"";
        return s + rule_attributes(rule) + ">" + rule_title(rule) + "</path>\n";
    }

    std::string compass_mark(const map_rule& rule) const {
        const auto* k = std::get_if<compass_shape>(&rule.shape);
        if (k == nullptr) return {};
        const char* colour = label_colour(rule.action);
        const double x = v_.px(k->point);
        const double y = v_.py(k->point);
        std::string s = "<g" + rule_attributes(rule) + ">" + rule_title(rule);
        // A ring, so the point itself shows what lies under it.
        s += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(compass_ring_px) +
             "\" fill=\"none\" stroke=\"" + colour + "\" stroke-width=\"2\"/>";
        if (names_direction(k->direction)) {
            // Pixel y grows downward, so bearing b points along (sin b, -cos b); NE (45°) gives
            // (0.71, -0.71), up and to the right. The shaft starts just outside the ring and stops
            // 8 pixels short of the tip. The triangular head is 4 pixels wide on each side,
            // measured along the perpendicular (-dy, dx).
            const double b = radians(direction_bearing(k->direction));
            const double dx = std::sin(b);
            const double dy = -std::cos(b);
            const double r0 = compass_ring_px + 1;
            const double tip_x = x + dx * compass_arrow_px;
            const double tip_y = y + dy * compass_arrow_px;
            const double base_x = tip_x - dx * 8;
            const double base_y = tip_y - dy * 8;
            s += "<line x1=\"" + num(x + dx * r0) + "\" y1=\"" + num(y + dy * r0) + "\" x2=\"" + num(base_x) +
                 "\" y2=\"" + num(base_y) + "\" stroke=\"" + colour + "\" stroke-width=\"2\"/>";
            s += "<polygon points=\"" + num(tip_x) + "," + num(tip_y) + " " + num(base_x - dy * 4) + "," +
                 num(base_y + dx * 4) + " " + num(base_x + dy * 4) + "," + num(base_y - dx * 4) + "\" fill=\"" +
                 colour + "\"/>";
        }
        return s + "</g>\n";
    }

    std::string station_mark() const {
        if (!scene_.station) return {};
        const double x = v_.px(scene_.station->position);
        const double y = v_.py(scene_.station->position);
        std::string s = "<g data-type=\"station\"><title>" + xml_text("station " + scene_.station->call) + "</title>";
        s += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"" + num(station_ring_px) +
             "\" fill=\"none\" stroke=\"" + ink + "\" stroke-width=\"2.5\"/>";
        s += halo_text(x + 10, y - 8, 12, ink, "start", xml_text(scene_.station->call), false);
        return s + "</g>\n";
    }

    // paint-order="stroke" draws the wide outline beneath the fill, so the text stays readable
    // over shapes and grid lines.
    static std::string halo_text(double x, double y, int size, const char* colour, const char* anchor,
                                 const std::string& text, bool bold) {
        return "<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" font-size=\"" + std::to_string(size) + "\"" +
               (bold ? " font-weight=\"bold\"" : "") + " fill=\"" + colour + "\" stroke=\"" + halo_colour +
               "\" stroke-width=\"3\" paint-order=\"stroke\" text-anchor=\"" + anchor + "\">" + text + "</text>";
    }

    // Where a shape's number goes: inside it, clear of its centre.
    std::optional<std::pair<double, double>> label_place(const map_rule& rule) const {
        if (const auto* c = std::get_if<circle_shape>(&rule.shape)) {
            // The label goes due north of the centre at 0.6 of the radius, with the radius capped
            // at half a great circle as the drawn area is.
            const geo_point at = destination(c->centre, 0, std::min(c->radius_mi, half_circumference_mi) * 0.6);
            return std::pair{v_.px(at), v_.py(at) + 5};
        }
        if (const auto* r = std::get_if<rectangle_shape>(&rule.shape)) {
            const geo_point nw{std::max(r->corner1.lat, r->corner2.lat), std::min(r->corner1.lon, r->corner2.lon)};
            // The label goes 12 pixels right of and 17 pixels below the north-west corner, inside
            // the box.
            return std::pair{v_.px(nw) + 12, v_.py(nw) + 17};
        }
        if (const auto* t = std::get_if<sector_shape>(&rule.shape)) {
            const double inner = std::min(t->inner_mi, half_circumference_mi);
            // The label goes at the middle bearing, halfway between the inner range and the drawn
            // outer edge. For angle1 350 with a sweep of 20, and ranges 10 and 30, that is bearing
            // 0 at 20 mi.
            const geo_point at = destination(t->station, t->angle1 + sector_sweep(*t) / 2,
                                             (inner + sector_drawn_outer_mi(*t)) / 2);
            return std::pair{v_.px(at), v_.py(at) + 5};
        }
        if (const auto* k = std::get_if<compass_shape>(&rule.shape)) {
            // The label goes 10 pixels past the arrow's tip; a code that names no direction puts
            // it straight above the point.
            const double b = names_direction(k->direction) ? radians(direction_bearing(k->direction)) : 0;
            const double reach = compass_arrow_px + 10;
            return std::pair{v_.px(k->point) + std::sin(b) * reach, v_.py(k->point) - std::cos(b) * reach + 5};
        }
        return std::nullopt;
    }

    std::string rule_label(const drawn_rule& d) const {
        const map_rule& rule = *d.rule;
        const auto place = label_place(rule);
        if (!place) return {};
        std::string s = halo_text(place->first, place->second, 13, label_colour(rule.action), "middle",
                                  std::to_string(rule.number), true) +
                        "\n";
        if (const auto* r = std::get_if<rectangle_shape>(&rule.shape)) s += corner_marks(*r, rule.action);
        return s;
    }

    // Which corner is which, so that corners given the wrong way round show.
    std::string corner_marks(const rectangle_shape& r, map_action action) const {
        std::string s;
        const auto mark = [&](geo_point corner, geo_point other, const char* name) {
            const bool west = corner.lon <= other.lon;
            const bool north = corner.lat >= other.lat;
            s += halo_text(v_.px(corner) + (west ? -4 : 4), v_.py(corner) + (north ? -4 : 13), 11,
                           label_colour(action), west ? "end" : "start", name, false) +
                 "\n";
        };
        mark(r.corner1, r.corner2, "1");
        mark(r.corner2, r.corner1, "2");
        return s;
    }

    std::string legend() {
        // The first legend line sits 24 pixels below the map area.
        double y = v_.top + v_.height + 24;
        std::string s = "<g font-size=\"13\" fill=\"" + std::string(ink) + "\">\n";
        double x = v_.left + 12;
        const auto swatch = [&](const char* colour, const std::string& label) {
            s += "<rect x=\"" + num(x) + "\" y=\"" + num(y - 11) + "\" width=\"22\" height=\"13\" fill=\"" + colour +
                 "\" fill-opacity=\"" + num(area_opacity) + "\" stroke=\"" + colour + "\" stroke-width=\"1.5\"/>";
            s += "<text x=\"" + num(x + 28) + "\" y=\"" + num(y) + "\">" + label + "</text>\n";
            // The next swatch's position is estimated at 8 pixels per byte of label.
            x += 28 + 8.0 * static_cast<double>(label.size()) + 16;
        };
        swatch(pass_colour, "pass area");
        swatch(drop_colour, "drop area");
        // The third swatch appears only when some rule with the action neither is actually drawn.
        if (std::any_of(scene_.rules.begin(), scene_.rules.end(), [](const map_rule& r) {
                return r.action == map_action::neither && !std::holds_alternative<std::monostate>(r.shape);
            }))
            swatch(neither_colour, "action word implicit: neither pass nor drop");
        y += legend_line_height + 4;
        for (const std::string& paragraph : legend_paragraphs()) {
            const std::vector<std::string> lines = wrapped(paragraph);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // Continuation lines are indented further than the first line of a paragraph.
                const double indent = i == 0 ? 12 : 26;
                s += "<text x=\"" + num(v_.left + indent) + "\" y=\"" + num(y) + "\">" + xml_text(lines[i]) +
                     "</text>\n";
                y += legend_line_height;
            }
        }
        // The height is the last baseline rounded up; head() later writes it as the picture
        // height.
        height_ = std::ceil(y);
        return s + "</g>\n";
    }

    std::vector<std::string> legend_paragraphs() const {
        std::vector<std::string> p;
        p.push_back(std::string("Packets that no rule matches: ") + action_name(scene_.implicit_action) +
                    " (the implicit rule).");
        p.push_back("Numbers are rule numbers, as drules shows them; a shape's tooltip holds its line.");
        if (scene_.station) {
            p.push_back("station: " + scene_.station->call + " at " +
                        number_text(scene_.station->position.lat, 6) + ", " +
                        number_text(scene_.station->position.lon, 6) + " (the ring), from " + scene_.config_name + ".");
        }
        // This text repeats the value of earth_radius_mi by hand.
        p.push_back("circle: its radius in statute miles around its centre, on a sphere of radius 3,958.8 mi.");
        p.push_back("rectangle: the box between its corners 1 and 2, along parallels and meridians.");
        p.push_back("compass: the rule's point (a ring) with an arrow toward its direction; which packets the device "
                    "selects by it is not drawn.");
        p.push_back("sector: a wedge around the station position, from angle 1 clockwise to angle 2 taken as bearings "
                    "from true north, between its inner and outer range taken as miles; without an outer range it is "
                    "open, drawn to " +
                    number_text(open_sector_reach_mi, 0) + " mi beyond its inner range with a dashed outline.");
        for (const std::string& line : off_map_lines()) p.push_back(line);
        p.push_back("Equirectangular projection, longitudes scaled by cos " + number_text(v_.mean_lat, 2) +
                    "° (the mean latitude); graticule every " + number_text(step_.deg, step_.decimals) + "°.");
        return p;
    }

    // "not on the map (REASON): destin (rule 1), source (rules 2, 3)", one
    // line for each reason.
    std::vector<std::string> off_map_lines() const {
        struct group {
            std::string type;
            std::vector<int> numbers;
        };
        // Vectors keep the reasons, and the types within each reason, in first-seen order, and
        // reasons are compared by their text. If destin rule 1 and source rules 2 and 3 all lack a
        // position, the line reads "not on the map (no position): destin (rule 1), source (rules
        // 2, 3)."
        std::vector<std::pair<const char*, std::vector<group>>> reasons;
        for (const map_rule& rule : scene_.rules) {
            if (rule.off_map == nullptr) continue;
            auto reason = std::find_if(reasons.begin(), reasons.end(),
                                       [&](const auto& r) { return std::string_view(r.first) == rule.off_map; });
            if (reason == reasons.end()) reason = reasons.insert(reasons.end(), {rule.off_map, {}});
            const std::string type = type_name(rule.command);
            auto g = std::find_if(reason->second.begin(), reason->second.end(),
                                  [&](const group& x) { return x.type == type; });
            if (g == reason->second.end()) g = reason->second.insert(reason->second.end(), {type, {}});
            g->numbers.push_back(rule.number);
        }
        std::vector<std::string> lines;
        for (const auto& [why, groups] : reasons) {
            std::string line = std::string("not on the map (") + why + "): ";
            for (std::size_t i = 0; i < groups.size(); ++i) {
                if (i > 0) line += ", ";
                line += groups[i].type + (groups[i].numbers.size() == 1 ? " (rule " : " (rules ");
                for (std::size_t j = 0; j < groups[i].numbers.size(); ++j)
                    line += (j > 0 ? ", " : "") + std::to_string(groups[i].numbers[j]);
                line += ")";
            }
            lines.push_back(line + ".");
        }
        return lines;
    }

    // A greedy word wrap at legend_columns bytes. A line breaks only when it already holds a word,
    // so a word longer than the limit stays whole on its own line. Two spaces in a row produce an
    // empty word, which adds a space.
    static std::vector<std::string> wrapped(const std::string& text) {
        std::vector<std::string> lines;
        std::string line;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t end = text.find(' ', at);
            if (end == std::string::npos) end = text.size();
            const std::string word = text.substr(at, end - at);
            if (!line.empty() && line.size() + 1 + word.size() > legend_columns) {
                lines.push_back(line);
                line = word;
            } else {
                line += (line.empty() ? "" : " ") + word;
            }
            at = end + 1;
        }
        if (!line.empty()) lines.push_back(line);
        return lines;
    }

    const map_scene& scene_;
    std::vector<drawn_rule> drawn_;
    // v_ and step_ are set in text() before any drawing member reads them.
    view v_;
    grid_step step_{1, 0};
    // Stays 0 until legend() runs.
    double height_ = 0;
};

}  // namespace

std::string svg_text(const map_scene& scene) { return svg_writer(scene).text(); }

}  // namespace zuv
