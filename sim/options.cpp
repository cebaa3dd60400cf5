/*
 * Turns zuvsim's command line into a sim_config. parse_options registers four groups of options
 * with CLI11. Most write straight into the config; some go into a raw_options holding area. After
 * CLI11 has parsed and validated, apply_raw converts those raw values into their config fields:
 * escapes, scripts, fault lists, durations and the port map path. Any bad input ends the process
 * through usage_error, so a config that is returned has passed every check made here, and --help
 * prints the usage and exits.
 */
#include "options.h"
#include "exit_status.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdlib>
#include <iostream>

namespace zuvsim {

namespace {

std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash as the last character has nothing to escape, so it is copied unchanged.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char e = text[++i];
        if (e == 'r') out.push_back('\r');
        else if (e == 'n') out.push_back('\n');
        else if (e == 'x' && i + 2 < text.size() + 1) {
            out.push_back(static_cast<char>(std::strtol(std::string(text.substr(i + 1, 2)).c_str(), nullptr, 16)));
            // Leaves i on the second hex digit, so the loop's ++i carries on after it.
            i += 2;
        } else out.push_back(e);
    }
    return out;
}

// Prints the reason and the full usage to standard error, then ends the process with exit_usage.
// Because it never returns, callers may dereference a parser's result right after the failure
// check.
[[noreturn]] void usage_error(const CLI::App& app, const std::string& why) {
    std::cerr << "zuvsim: " << why << "\n" << app.help();
    std::exit(exit_usage);
}

// Builds the port map path for comN as $XDG_CONFIG_HOME/zuvdigi/comN, falling back to
// $HOME/.config when XDG_CONFIG_HOME is unset or empty. Example: with HOME=/home/u, no
// XDG_CONFIG_HOME and com 3, the result is /home/u/.config/zuvdigi/com3. If neither variable is
// usable, the process exits with a usage error.
std::string port_map_link(const CLI::App& app, int com) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    std::string dir;
    if (xdg != nullptr && *xdg != '\0') dir = xdg;
    else if (home != nullptr && *home != '\0') dir = std::string(home) + "/.config";
    else usage_error(app, "no XDG_CONFIG_HOME or HOME for the port map; give --link");
    return dir + "/zuvdigi/com" + std::to_string(com);
}

// "N=HH": the N-th echo (from 1) is the byte 0xHH.
bool add_wrong_echo(const std::string& item, echo_options& echo) {
    const std::size_t eq = item.find('=');
    // Checks the shape first: '=' is present and not first, with exactly two characters after it.
    // "3=7" and "3=7ff" both fail here.
    if (eq == std::string::npos || eq == 0 || item.size() != eq + 3) return false;
    char* end = nullptr;
    const long n = std::strtol(item.c_str(), &end, 10);
    // strtol must stop exactly at '=', so anything else before it is refused. N below 1 is refused
    // as well.
    if (end != item.c_str() + eq || n < 1) return false;
    const long byte = std::strtol(item.c_str() + eq + 1, &end, 16);
    // The second strtol must consume both characters, and the first of them must itself be a hex
    // digit, since strtol would otherwise accept a leading space or sign such as "+f". Example:
    // "12=0a" sets the byte 0x0a for the 12th echo.
    if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(item[eq + 1]))) return false;
    // A later item with the same N replaces the byte of an earlier one.
    echo.wrong[n] = static_cast<unsigned char>(byte);
    return true;
}

// Maps the --bl-hangup-at names onto loader_step. The validator lets only the four names through,
// so none comes back only when the option was absent and the string is empty.
loader_step step_named(const std::string& name) {
    if (name == "reset") return loader_step::reset;
    if (name == "prompt") return loader_step::prompt;
    if (name == "sync") return loader_step::sync;
    if (name == "id") return loader_step::id;
    return loader_step::none;
}

// Holds the values CLI11 fills during parsing that must be converted or checked before they go
// into sim_config; apply_raw does that work. com defaults to 1, which matches the help text.
struct raw_options {
    int com = 1;
    std::string banner, dl_script, bl_script, hang_up_at, chaos;
    std::vector<std::string> echo_wrong;
    int split_ms = 0;
    int adapter_ms = 0;
    int read_delay_ms = 0;
};

// One option with a value: its name, where it goes, the value's name in the
// usage, what it does, and the validator its value must pass, if any.
template <typename T>
void value(CLI::App& app, const char* group, const char* name, T& target, const char* meta, const char* help,
           const CLI::Validator* check = nullptr) {
    CLI::Option* o = app.add_option(name, target, help)->type_name(meta)->group(group);
    // The validator is copied with its description blanked, so the usage shows the option's own
    // help text. The shared validator objects themselves stay unchanged.
    if (check != nullptr) o->check(CLI::Validator(*check).description(""));
}

void flag(CLI::App& app, const char* group, const char* name, bool& target, const char* help) {
    app.add_flag(name, target, help)->group(group);
}

// These validators are shared by the option builders below and are built once at namespace scope.
const CLI::Validator com_range = CLI::Range(1, 99);
const CLI::Validator adapter_range = CLI::Range(0, 255);
const CLI::Validator loader_steps = CLI::IsMember({"reset", "prompt", "sync", "id"});

void add_port_options(CLI::App& app, sim_config& cfg, raw_options& raw) {
    const char* g = "Port and records";
    // com is used only when --link is absent; apply_raw turns it into the port map path.
    value(app, g, "--com", raw.com, "N", "publish the port as comN in the port map (default 1)", &com_range);
    value(app, g, "--link", cfg.link, "PATH", "publish the port at PATH instead");
    value(app, g, "--log", cfg.log_path, "FILE", "write every byte received to FILE");
    value(app, g, "--trace", cfg.trace_path, "FILE", "write one line per event to FILE");
    value(app, g, "--lifetime", cfg.lifetime_s, "SECONDS", "end after SECONDS (default: when stopped)",
          &CLI::NonNegativeNumber);
    flag(app, g, "--hold", cfg.hold, "hold the port open and locked, as another program would");
    flag(app, g, "--share", cfg.share, "let any user open the port");
    value(app, g, "--received", cfg.received_dir, "DIR",
          "record a finished download in DIR: conf.bin, rules.bin, then received.txt");
    value(app, g, "--image", cfg.image_dir, "DIR", "record a boot loader session in DIR: image.bin, then records.txt");
    value(app, g, "--truth", cfg.truth_path, "FILE",
          "at exit write the session's truth to FILE as JSON: the faults injected, the images that reached the "
          "device whole and correct, and what the protocol could not see");
}

void add_device_options(CLI::App& app, device_options& dev, raw_options& raw) {
    const char* g = "Device";
    value(app, g, "--rate", dev.rate, "R", "the rate the device starts at (default 19200)", &CLI::PositiveNumber);
    value(app, g, "--product", dev.product, "NAME", "the product name in the version answer");
    value(app, g, "--version", dev.version, "TEXT", "the version in the version answer");
    value(app, g, "--banner", raw.banner, "TEXT",
          "the whole answer to \"version\"; takes \\r, \\n, \\\\ and \\xHH escapes");
    flag(app, g, "--silent", dev.silent, "never answer");
    flag(app, g, "--chatter", dev.chatter, "talk without pause until interrupted by 0x03");
    flag(app, g, "--chatter-forever", dev.chatter_forever, "talk without pause whatever comes");
    flag(app, g, "--no-prompt-after-rate", dev.no_prompt_after_rate, "say nothing more after a rate change");
    // Takes one to sixteen positive numbers, separated by commas, into dev.host_rates.
    app.add_option("--host-rates", dev.host_rates,
                   "the rates \"host R\" takes (default 4800 to 115200); any other is refused")
        ->type_name("R,...")
        ->delimiter(',')
        ->expected(1, 16)
        ->check(CLI::Validator(CLI::PositiveNumber).description(""))
        ->group(g);
    flag(app, g, "--nul", dev.nul_after_every_byte, "send a NUL byte after every byte of an answer");
    flag(app, g, "--vanish-on-version", dev.vanish_on_version, "hang up when asked for the version");
}

void add_mode_options(CLI::App& app, device_options& dev, raw_options& raw) {
    const char* d = "Download receiver";
    // The script is stored as raw text and parsed in apply_raw, where a bad script becomes a usage
    // error.
    value(app, d, "--dl-script", raw.dl_script, "SCRIPT",
          "K:ACTION,... for packet K from 1: nakN, byte=HH[HH...], nul, silent, hangup");
    const char* e = "Echo test";
    // Each occurrence adds one string. add_wrong_echo checks and applies them after parsing, so a
    // malformed item is caught only then.
    value(app, e, "--echo-wrong", raw.echo_wrong, "N=HH", "the echo of the N-th byte is 0xHH (repeatable)");
    value(app, e, "--echo-silent-after", dev.echo.silent_after, "N", "echo N bytes, then say nothing more",
          &CLI::NonNegativeNumber);
    flag(app, e, "--echo-no-announce", dev.echo.no_announce, "start echoing without the announcement");
    value(app, e, "--echo-hangup-after", dev.echo.hang_up_after, "N", "hang up after echoing N bytes",
          &CLI::NonNegativeNumber);
    const char* b = "Boot loader";
    value(app, b, "--bl-script", raw.bl_script, "SCRIPT",
          "K:ACTION,... for record K from 1: CODExN, CODE[CODE...], silent, hangup");
    flag(app, b, "--bl-no-prompt", dev.loader.no_prompt, "never send ENQ");
    flag(app, b, "--bl-no-sync-ack", dev.loader.no_sync_ack, "no ACK to SYN");
    flag(app, b, "--bl-no-id-ack", dev.loader.no_id_ack, "no ACK to the identifier");
    value(app, b, "--bl-hangup-at", raw.hang_up_at, "STEP", "hang up at STEP: reset, prompt, sync or id",
          &loader_steps);
}

void add_line_options(CLI::App& app, sim_config& cfg, raw_options& raw) {
    const char* g = "Line and faults";
    flag(app, g, "--pace", cfg.line.pace, "every byte takes 10 bit times at the device's rate");
    // Millisecond counts stay plain ints in raw_options and become milliseconds durations in
    // apply_raw.
    value(app, g, "--split-replies", raw.split_ms, "MS", "send every reply one byte at a time, MS ms apart",
          &CLI::NonNegativeNumber);
    flag(app, g, "--nul-storm", cfg.line.nul_storm, "a NUL after every byte sent, and NUL bursts when idle");
    value(app, g, "--hangup-after-rx", cfg.device.hang_up_after_rx, "N",
          "hang up once N bytes in all have been received", &CLI::PositiveNumber);
    value(app, g, "--read-delay", raw.read_delay_ms, "MS",
          "read nothing for MS ms after each opening of the port: what the host writes waits in the terminal",
          &CLI::NonNegativeNumber);
    value(app, g, "--adapter-latency", raw.adapter_ms, "MS",
          "hold what the device sends for up to MS ms, as a USB adapter's latency timer does", &adapter_range);
    value(app, g, "--chaos", raw.chaos, "SEED[:RATE]",
          "a noisy line, reproducible from SEED: RATE faults per 1000 bytes either way (default 5), each a flipped "
          "bit, a lost, doubled or held-back byte (up to 1.5 s), a burst of noise, or a lost reply");
}

// Runs after a successful parse and moves the raw values into cfg. The script and chaos options
// are parsed only when given, so otherwise their defaults in cfg stay untouched. Each parser
// reports through the shared error string.
void apply_raw(const CLI::App& app, const raw_options& raw, sim_config& cfg) {
    std::string error;
    // An empty --banner cannot be told apart from no --banner, so it leaves the device's default
    // banner.
    if (!raw.banner.empty()) cfg.device.banner = unescape(raw.banner);
    if (app.count("--dl-script") > 0) {
        auto script = parse_download_script(raw.dl_script, error);
        if (!script) usage_error(app, "--dl-script: " + error);
        cfg.device.download.script = *script;
    }
    if (app.count("--bl-script") > 0) {
        auto script = parse_loader_script(raw.bl_script, error);
        if (!script) usage_error(app, "--bl-script: " + error);
        cfg.device.loader.script = *script;
    }
    for (const std::string& w : raw.echo_wrong)
        if (!add_wrong_echo(w, cfg.device.echo)) usage_error(app, "--echo-wrong wants N=HH, not " + w);
    if (app.count("--chaos") > 0) {
        auto chaos = parse_chaos(raw.chaos, error);
        if (!chaos) usage_error(app, "--chaos: " + error);
        cfg.line.chaos = *chaos;
    }
    cfg.device.loader.hang_up_at = step_named(raw.hang_up_at);
    cfg.line.split_gap = milliseconds(raw.split_ms);
    cfg.line.adapter_latency = milliseconds(raw.adapter_ms);
    cfg.read_delay = milliseconds(raw.read_delay_ms);
    // The path is derived only when --link was not given, so --link takes precedence over --com.
    // This can still exit when neither environment variable is set.
    if (cfg.link.empty()) cfg.link = port_map_link(app, raw.com);
}

}  // namespace

sim_config parse_options(int argc, char** argv) {
    sim_config cfg;
    raw_options raw;
    CLI::App app{"zuvsim: the emulated Zuvedidude on a pseudo-terminal", "zuvsim"};
    add_port_options(app, cfg, raw);
    add_device_options(app, cfg.device, raw);
    add_mode_options(app, cfg.device, raw);
    add_line_options(app, cfg, raw);
    // In CLI11, CLI::CallForHelp derives from CLI::ParseError, so its handler must come first or
    // --help would be reported as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        // Help goes to standard output and ends with exit_stopped, unlike the usage-error path.
        std::exit(exit_stopped);
    } catch (const CLI::ParseError& e) {
        usage_error(app, e.what());
    }
    // apply_raw still needs app, to ask which options were given and to print the usage on a
    // failure.
    apply_raw(app, raw, cfg);
    return cfg;
}

}  // namespace zuvsim
