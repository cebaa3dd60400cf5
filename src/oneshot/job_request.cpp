/*
 * Adds the three one-shot subcommands to a CLI11 app, turns what the parse stored into a
 * job_request, and turns a request back into arguments for a single port. All three subcommands
 * bind the same member fields, so after parsing only the fields of the parsed subcommand matter.
 * request() passes ports, rate and count through the console's own argument checks, so a refusal
 * on the command line carries the console's text. single_port_arguments is the reverse path, used
 * to start one process per port.
 */
#include "oneshot/job_request.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>

#include "core/args.h"
#include "core/messages.h"
#include "core/output.h"
#include "link/serial_test.h"

namespace zuv {

namespace {

// Same order as commands_ in add_to: request and usage map index i to kinds[i] and lines[i], so
// both lists must be reordered together.
constexpr std::array<job_kind, 3> kinds{job_kind::download, job_kind::firmware, job_kind::serialtest};

// What a console check printed, as the reason of a refused command line:
// without its BELs, its "Error: " and its line feed.
std::string refusal(const string_output& printed) {
    // Example: a printed "\aError: X\n" becomes "X".
    std::string_view text = without_bells(printed.text);
    if (text.starts_with(message_heads[0])) text.remove_prefix(message_heads[0].size());
    while (text.ends_with('\n')) text.remove_suffix(1);
    return std::string(text);
}

void add_common(CLI::App& cmd, std::vector<std::string>& ports, bool& json) {
    // Each occurrence takes one value and is split at commas, and TakeAll keeps every occurrence:
    // "--port 3 --port 4,5" gives three tokens. With no extra arguments allowed, the positionals
    // after --port are not swallowed.
    cmd.add_option("--port", ports,
                   "The COM port, written as at the console (3, com3, COM3); more than one, or a comma list, runs "
                   "the job on every port at once")
        ->type_name("P")
        ->required()
        ->expected(1)
        ->allow_extra_args(false)
        ->delimiter(',')
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    cmd.add_flag("--json", json, "Write one JSON object per line to standard output instead of text");
}

void add_rate(CLI::App& cmd, std::string& rate, const char* otherwise) {
    // Kept as text so that rate_arg decides later; empty means --rate was not given.
    cmd.add_option("--rate", rate, std::string("The link rate: 4800, 9600, 19200, 38400 or 57600; ") + otherwise)
        ->type_name("R");
}

// An argument through the console's own check of it; what that check
// printed, after what, as the reason when it refuses.
template <class T>
std::optional<T> console_checked(std::optional<T> (*check)(output&, std::string_view), std::string_view token,
                                 const char* what, std::string& reason) {
    // The check prints into a string instead of the screen; reason is set only on refusal, e.g.
    // "--rate: " followed by the refusal text.
    string_output printed;
    const auto value = check(printed, token);
    if (!value) reason = what + (": " + refusal(printed));
    return value;
}

// The tokens are checked in order, and the first refusal stops with its reason. Differently
// written tokens can name one port: "3" and "COM3" give "--port: COM3 is named twice".
std::optional<std::vector<int>> checked_ports(const std::vector<std::string>& tokens, std::string& reason) {
    std::vector<int> ports;
    for (const std::string& token : tokens) {
        const auto port = console_checked(port_arg, token, "--port", reason);
        if (!port) return std::nullopt;
        if (std::find(ports.begin(), ports.end(), *port) != ports.end()) {
            reason = "--port: " + port_name(*port) + " is named twice";
            return std::nullopt;
        }
        ports.push_back(*port);
    }
    return ports;
}

}  // namespace

std::string port_name(int port) { return "COM" + std::to_string(port); }

const char* job_command_name(job_kind kind) {
    switch (kind) {
    case job_kind::download: return "download";
    case job_kind::firmware: return "firmware";
    case job_kind::serialtest: return "serialtest";
    }
    return "";
}

void job_commands::add_to(CLI::App& app) {
    CLI::App* download = app.add_subcommand(
        "download", "Read CONFIG and RULES as configure and rules do, connect, download both to the device, and exit");
    add_common(*download, ports_, json_);
    add_rate(*download, rate_, "by default the rate the configuration names");
    download->add_option("CONFIG", config_file_, "The configuration file")->required()->type_name("");
    download->add_option("RULES", rules_file_, "The rules file")->required()->type_name("");

    CLI::App* firmware = app.add_subcommand(
        "firmware", "Check FILE, then replace the device firmware with it through the boot loader, and exit");
    add_common(*firmware, ports_, json_);
    firmware->add_flag("--yes", yes_,
                       "Answer the confirmation and do not wait for the Enter key; without it the questions are "
                       "asked at a terminal, and refused elsewhere");
    firmware->add_option("FILE", firmware_file_, "The firmware file (Intel HEX)")->required()->type_name("");

    CLI::App* serialtest =
        app.add_subcommand("serialtest", "Connect, run the echo test for COUNT iterations, and exit");
    add_common(*serialtest, ports_, json_);
    add_rate(*serialtest, rate_, "by default 19200");
    serialtest->add_option("COUNT", count_, "The iterations, 63 characters each")->required()->type_name("");

    commands_ = {download, firmware, serialtest};
}

const char* job_commands::usage() const {
    static constexpr std::array<const char*, 3> lines{
        "usage: zuvdigi download --port P... [--rate R] [--json] CONFIG RULES\n",
        "usage: zuvdigi firmware --port P... [--yes] [--json] FILE\n",
        "usage: zuvdigi serialtest --port P... [--rate R] [--json] COUNT\n",
    };
    // Without a parsed subcommand, the download line is returned.
    for (std::size_t i = 0; i < commands_.size(); ++i)
        if (commands_[i]->parsed()) return lines[i];
    return lines[0];
}

bool job_commands::given() const {
    return std::any_of(commands_.begin(), commands_.end(), [](const CLI::App* c) { return c->parsed(); });
}

// If no subcommand was parsed the kind stays download. The count is checked only for serialtest,
// since count_ is empty otherwise. The file names are copied unchecked, because prepare reads them
// later.
std::optional<job_request> job_commands::request(std::string& reason) const {
    job_request r;
    for (std::size_t i = 0; i < commands_.size(); ++i)
        if (commands_[i]->parsed()) r.kind = kinds[i];
    const auto ports = checked_ports(ports_, reason);
    if (!ports) return std::nullopt;
    r.ports = *ports;
    if (!rate_.empty()) {
        const auto rate = console_checked(rate_arg, rate_, "--rate", reason);
        if (!rate) return std::nullopt;
        r.rate = *rate;
    }
    if (r.kind == job_kind::serialtest) {
        const auto count = console_checked(iteration_count, count_, "COUNT", reason);
        if (!count) return std::nullopt;
        r.count = *count;
    }
    r.json = json_;
    r.yes = yes_;
    r.config_file = config_file_;
    r.rules_file = rules_file_;
    r.firmware_file = firmware_file_;
    return r;
}

// Example: a serialtest on port 3 with --json, count 100 and rate 0 gives serialtest --port COM3
// --json -- 100. The rate is left out at 0, so the child falls back the same way.
std::vector<std::string> single_port_arguments(const job_request& request, int port) {
    std::vector<std::string> args{job_command_name(request.kind), "--port", port_name(port)};
    if (request.rate != 0) args.insert(args.end(), {"--rate", std::to_string(request.rate)});
    if (request.json) args.emplace_back("--json");
    if (request.yes) args.emplace_back("--yes");
    // The names go after "--", so that one beginning with '-' is still a name.
    args.emplace_back("--");
    switch (request.kind) {
    case job_kind::download:
        args.insert(args.end(), {request.config_file, request.rules_file});
        break;
    case job_kind::firmware:
        args.push_back(request.firmware_file);
        break;
    case job_kind::serialtest:
        args.push_back(std::to_string(request.count));
        break;
    }
    return args;
}

}  // namespace zuv
