/*
 * Runs the map command: it picks the output format from the file name's ending, loads the
 * configuration defaults, then the optional configuration file and the rules file through the
 * console's readers, builds a scene from the resulting records, renders it as SVG or GeoJSON and
 * writes it to disk. Each stage that can fail has its own exit status: a name with no known
 * ending, a refused input file, and an output that could not be written. On success it reports how
 * many of the rules got a place on the map.
 */
#include "map/map_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <variant>

#include "config/conf_reader.h"
#include "config/config_state.h"
#include "core/ascii.h"
#include "core/visible.h"
#include "map/geojson.h"
#include "map/scene.h"
#include "map/svg.h"
#include "rules/rules_reader.h"
#include "rules/rules_state.h"

namespace zuv {

namespace {

// Only the name's side goes through ascii_lower, so `ending` must be given in lower case. A name
// no longer than the ending, such as ".svg" alone, never matches, so a stem must come before the
// suffix.
bool ends_with_ignoring_case(std::string_view name, std::string_view ending) {
    if (name.size() <= ending.size()) return false;
    name.remove_prefix(name.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (ascii_lower(name[i]) != ending[i]) return false;
    return true;
}

// Writes text as the whole file; a file that could only be written in part
// is removed, so no half map is left behind.
bool write_file(const std::string& name, const std::string& text, int& error) {
    // errno is cleared first, so a failure that leaves it unset reports EIO and not a value left
    // over from an earlier call.
    errno = 0;
    std::FILE* fp = std::fopen(name.c_str(), "wb");
    if (fp != nullptr) {
        const bool written = std::fwrite(text.data(), 1, text.size(), fp) == text.size();
        // fclose runs even after a short write, so the handle is always released. A close that
        // fails counts as a failed write too, because buffered bytes may not have reached the
        // file.
        if (std::fclose(fp) == 0 && written) return true;
        error = errno != 0 ? errno : EIO;
        std::remove(name.c_str());
        return false;
    }
    error = errno != 0 ? errno : EIO;
    return false;
}

// The monostate alternative marks a rule with no shape, so only rules that got a shape are
// counted.
int on_map(const map_scene& scene) {
    int n = 0;
    for (const map_rule& rule : scene.rules)
        if (!std::holds_alternative<std::monostate>(rule.shape)) ++n;
    return n;
}

}  // namespace

// For example, "Area.GeoJSON" gives geojson and "map.svg.txt" gives nullopt.
std::optional<map_format> map_format_of(std::string_view name) {
    if (ends_with_ignoring_case(name, ".geojson")) return map_format::geojson;
    if (ends_with_ignoring_case(name, ".svg")) return map_format::svg;
    return std::nullopt;
}

int run_map(const map_request& request, output& out, output& err) {
    const std::optional<map_format> format = map_format_of(request.output);
    if (!format) {
        err.print("zuvdigi map: OUT must end in .geojson or .svg: %s\n",
                  visible(err, request.output).c_str());
        return map_usage_refused;
    }
    // As at the console: the configuration first, then the rules, each
    // reported on its own, so both faults show in one run.
    config_state config(out);
    conf_load_defaults(config);
    rules_state rules(out, config.conf);
    const bool with_config = !request.config.empty();
    // The configuration file is read only when one was named. The rules file is read even when the
    // configuration is refused, and a non-zero result from either reader refuses the run.
    bool refused = with_config && configure_file(config, request.config.c_str()) != 0;
    if (rules_file(rules, request.rules.c_str()) != 0) refused = true;
    if (refused) return map_file_refused;

    // Without a configuration no conf is passed, so the scene has no station and any sector rule
    // lands off the map.
    map_scene scene = scene_from(rules, with_config ? &config.conf : nullptr);
    scene.rules_name = request.rules;
    scene.config_name = request.config;
    const std::string text = *format == map_format::svg ? svg_text(scene) : geojson_text(scene);
    int error = 0;
    if (!write_file(request.output, text, error)) {
        err.print("zuvdigi map: cannot write %s: %s\n", visible(err, request.output).c_str(), std::strerror(error));
        return map_not_written;
    }
    // This counts the shaped rules of the scene that was rendered, so the printed figure matches
    // the file just written.
    const int shown = on_map(scene);
    out.print("Map written to %s: %d of %d rules on the map\n", visible(out, request.output).c_str(), shown,
              static_cast<int>(scene.rules.size()));
    return map_written;
}

}  // namespace zuv
