/*
 * Turns argv into a start_request using one CLI11 App that holds the program's flags, the --check
 * file options, the map subcommand and the job subcommands. After parsing, the checks run in a
 * fixed order: help, then parse errors, then --version, then a subcommand, then the console and
 * --check combinations. Every refusal prints the reason and a usage line to err and returns a done
 * request with a status. An accepted command line returns an action for main to dispatch; the
 * console is the default when nothing else is asked for.
 */
#include "shell/options.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/version.h"
#include "link/connection.h"
#include "oneshot/job_request.h"

#ifndef ZUV_BUILD_VERSION
// The fallback version text used when the build defines none.
#define ZUV_BUILD_VERSION "unknown"
#endif

namespace zuv {

namespace {

constexpr const char* program_name = "zuvdigi";
constexpr const char* usage_text =
    "usage: zuvdigi [--help] [--version] [--list-ports] [--trace FILE]\n"
    "       zuvdigi --check [--config|--rules|--firmware] FILE...\n";

void print_version(output& out) {
    out.print("%s %s\n", program_name, ZUV_BUILD_VERSION);
    out.print("Zuvedidude PC Host Digi Utility %s, for device firmware %d.%d and later\n", version_text,
              min_version_major, min_version_minor);
}

// The names given for --check, each where it stood on the command line: a
// plain name, or one that an option in front of it gave a kind.
struct check_names {
    CLI::Option* plain = nullptr;
    // Index i means the same kind here, in kind_names, in the option names of add_to and in
    // kind_of of in_order; the four orders must stay in step.
    std::array<CLI::Option*, 3> kinds{};  // configuration, rules, firmware
    std::vector<std::string> plain_names;
    std::array<std::vector<std::string>, 3> kind_names;

    // Each kind option takes exactly one name and allows no extra arguments, so later words fall
    // to FILE. TakeAll keeps every repetition of an option, not only the last one.
    void add_to(CLI::App& app) {
        plain = app.add_option("FILE", plain_names,
                               "A file for --check: .cfg configuration, .rules rules, .hex, .ihx or .ihex firmware")
                    ->type_name("");
        const char* names[] = {"--config", "--rules", "--firmware"};
        const char* what[] = {"a configuration file", "a rules file", "a firmware file (Intel HEX)"};
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            kinds[i] = app.add_option(names[i], kind_names[i], std::string("With --check: FILE is ") + what[i] +
                                                                   ", whatever its name")
                           ->type_name("FILE")
                           ->expected(1)
                           ->allow_extra_args(false)
                           ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        }
    }

    // Counts occurrences, not names, so it needs add_to to have run first, or plain is null.
    bool any() const { return plain->count() > 0 || std::any_of(kinds.begin(), kinds.end(), [](const CLI::Option* o) { return o->count() > 0; }); }

    // Walks parse_order and, for each occurrence of an option, takes the next name from that
    // option's vector, so kinds and plain names interleave as typed. For example, "a.cfg --rules r
    // b.hex" gives (none, a.cfg), (rules, r), (none, b.hex). The bounds checks stop taking names
    // once a vector is used up.
    std::vector<check_item> in_order(const CLI::App& app) const {
        std::vector<check_item> items;
        std::size_t next_plain = 0;
        std::array<std::size_t, 3> next_kind{};
        static constexpr std::array<file_kind, 3> kind_of{file_kind::configuration, file_kind::rules,
                                                          file_kind::firmware};
        for (const CLI::Option* opt : app.parse_order()) {
            // std::nullopt records that no option gave this name a kind.
            if (opt == plain && next_plain < plain_names.size()) items.push_back({std::nullopt, plain_names[next_plain++]});
            for (std::size_t i = 0; i < kinds.size(); ++i)
                if (opt == kinds[i] && next_kind[i] < kind_names[i].size())
                    items.push_back({kind_of[i], kind_names[i][next_kind[i]++]});
        }
        return items;
    }
};

// A done request carries only the exit status for main to return.
start_request finished(int status) {
    start_request r;
    r.action = start_action::done;
    r.status = status;
    return r;
}

// usage: the usage of what was refused, the program's unless a subcommand's.
start_request refuse(output& err, const std::string& reason, const char* usage = usage_text) {
    err.print("%s: %s\n", program_name, reason.c_str());
    err.put(usage);
    return finished(2);
}

// The subcommands. Each is a CLI11 subcommand with its own options, its own
// usage line and its own request; the program's options above stay those of
// the console and --check, and a subcommand goes alone.
struct map_subcommand {
    static constexpr const char* usage = "usage: zuvdigi map [--config CONFIG] RULES -o OUT.geojson|OUT.svg\n";
    CLI::App* app = nullptr;
    map_request request;

    void add_to(CLI::App& top) {
        app = top.add_subcommand("map", "Draw the station and the areas of a rules file as a GeoJSON or SVG map");
        app->footer("OUT ends in .geojson or .svg. Exit status: 0 written, 1 a file refused (as at the console),\n"
                    "2 the command line refused, 3 the map file could not be written. See zuvdigi(1).");
        app->add_option("--config", request.config, "The configuration file that gives the station position")
            ->type_name("CONFIG");
        app->add_option("RULES", request.rules, "The rules file")->type_name("");
        app->add_option("-o,--output", request.output, "The map to write: a .geojson or an .svg file")
            ->type_name("OUT");
    }

    // True once "map" appeared on the command line, even when its options later failed to parse.
    bool given() const { return app->parsed(); }

    start_request refuse(output& err, const std::string& reason) const {
        err.print("%s map: %s\n", program_name, reason.c_str());
        err.put(usage);
        return finished(map_usage_refused);
    }

    start_request checked(output& err) const {
        if (request.rules.empty()) return refuse(err, "a RULES file is needed");
        // count is checked as well as emptiness, so "--config ''" is refused while leaving
        // --config out is accepted.
        if (app->count("--config") > 0 && request.config.empty()) return refuse(err, "--config needs a CONFIG file name");
        if (request.output.empty()) return refuse(err, "-o OUT is needed");
        // map_format_of decides OUT's format from its name; a name it does not accept is refused
        // here, before any file is read.
        if (!map_format_of(request.output)) return refuse(err, "OUT must end in .geojson or .svg: " + request.output);
        start_request r;
        r.action = start_action::map;
        r.map = request;
        return r;
    }
};

}  // namespace

start_request parse_command_line(int argc, const char* const* argv, output& out, output& err) {
    CLI::App app{
        "The PC host utility for the Zuvedidude APRS digipeater. Without options it starts the console,\n"
        "which reads commands at the \"Command> \" prompt (type help there); see zuvdigi(1).",
        program_name};
    bool version = false;
    bool check = false;
    bool list_ports = false;
    std::string trace_file;
    app.add_flag("--version", version, "Print the program's version and the device firmware it needs, and exit");
    app.add_flag("--check", check,
                 "Check each FILE as the console would read it, without a device, and exit: 0 when every one "
                 "passed, 1 otherwise");
    bool strict = false;
    app.add_flag("--strict", strict, "With --check: a file with a warning fails the check as well");
    check_names names;
    names.add_to(app);
    app.add_flag("--list-ports", list_ports, "List the serial ports the console can reach, and exit");
    CLI::Option* trace_opt =
        app.add_option("--trace", trace_file, "Start the console and write every port event to FILE as it happens")
            ->type_name("FILE");
    map_subcommand map;
    map.add_to(app);
    job_commands jobs;
    jobs.add_to(app);
    // Allows no subcommand or one subcommand, never two.
    app.require_subcommand(0, 1);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        out.put(app.help());  // a subcommand's own help when one was given
        return finished(0);
    } catch (const CLI::ParseError& e) {
        // A parse error is reported with the usage of the subcommand already seen, so the user
        // sees the form they were attempting.
        if (map.given()) return map.refuse(err, e.what());
        if (jobs.given()) return refuse(err, e.what(), jobs.usage());
        return refuse(err, e.what());
    }
    // --version is handled before any combination check, so it wins over every other option that
    // parsed.
    if (version) {
        print_version(out);
        return finished(0);
    }
    // tracing comes from the occurrence count, not from the name, so "--trace ''" still counts
    // here and is refused at the end instead.
    const bool tracing = trace_opt->count() > 0;
    // The program's own options belong to the console and --check; a subcommand goes alone.
    const bool program_options = check || strict || list_ports || tracing || names.any();
    if (map.given()) {
        // A subcommand refuses every program option, --strict and FILE included.
        if (program_options) return map.refuse(err, "no option may stand before map");
        return map.checked(err);
    }
    if (jobs.given()) {
        if (program_options)
            return refuse(err, "download, firmware and serialtest take none of --check, --list-ports, --trace and FILE",
                          jobs.usage());
        std::string reason;
        auto job = jobs.request(reason);
        if (!job) return refuse(err, reason, jobs.usage());
        start_request r;
        r.action = start_action::job;
        r.job = std::move(*job);
        return r;
    }
    // The options that depend on --check are checked before the exclusivity rule, so "--strict
    // x.cfg" reports that it needs --check.
    if (names.any() && !check) return refuse(err, "a FILE, --config, --rules and --firmware need --check");
    if (strict && !check) return refuse(err, "--strict needs --check");
    // Each flag counts as 0 or 1, so "--check a.cfg --trace t" sums to 2 and is refused.
    if (static_cast<int>(check) + static_cast<int>(list_ports) + static_cast<int>(tracing) > 1)
        return refuse(err, "--check, --list-ports and --trace go one at a time");
    start_request r;
    if (list_ports) {
        r.action = start_action::list_ports;
        return r;
    }
    if (check) {
        std::vector<check_item> items = names.in_order(app);
        // --check with no names, plain or typed, is refused with status 2.
        if (items.empty()) return refuse(err, "--check needs at least one FILE");
        r.action = start_action::check;
        r.check_items = std::move(items);
        // --strict makes a warning fail a file; without it, warnings are accepted.
        r.strictness = strict ? warnings_are::errors : warnings_are::accepted;
        return r;
    }
    if (tracing && trace_file.empty()) return refuse(err, "--trace needs a FILE name");
    // The action stays console; an empty trace_file here means the run has no trace.
    r.trace_file = std::move(trace_file);
    return r;
}

}  // namespace zuv
