/*
 * Runs the device's command line. console_byte collects typed bytes into dev.line, up to 255, and
 * runs the line on LF. run_console_line then answers version, changes the rate, or hands the
 * device to the download, echo test or boot loader mode. chatter_byte waits in chatter mode for a
 * 0x03, returns to the console and lets that byte clear the line.
 */
#include "console.h"

#include <cstdlib>

#include "device_common.h"

namespace zuvsim {

namespace {

constexpr std::size_t max_line = 255;

// Only rates in dev.opt.host_rates pass; the device's starting rate is not added to them.
bool known_rate(const device& dev, long rate) {
    for (long r : dev.opt.host_rates)
        if (r == rate) return true;
    return false;
}

// vanish_on_version hangs up without a word; a set banner replaces the whole answer, the prompt
// included.
void answer_version(device& dev, device_output& out) {
    if (dev.opt.vanish_on_version) {
        dev.hung_up = true;
        out.hang_up = true;
        out.trace.push_back("vanish");
        return;
    }
    if (!dev.opt.banner.empty()) {
        say(dev, out, dev.opt.banner);
        return;
    }
    say(dev, out, "\r\n" + dev.opt.product + " APRS Digipeater\r\nVersion " + dev.opt.version);
    say_prompt(dev, out);
}

// "host <rate>": answered at the old rate, then the device moves to the new one.
void change_rate(device& dev, device_output& out, std::string_view arg) {
    // strtol reads a leading number and ignores what follows, so "host 9600x" is taken as 9600; an
    // argument without digits gives 0.
    const long rate = std::strtol(std::string(arg).c_str(), nullptr, 10);
    if (!known_rate(dev, rate)) {
        out.trace.push_back("refused host " + std::string(arg));
        say(dev, out, "\r\nError: invalid host baud");
        say_prompt(dev, out);
        return;
    }
    say(dev, out, "\r\nhost baud " + std::to_string(rate) + "\r\n");
    dev.rate = rate;
    out.trace.push_back("host " + std::to_string(rate));
    // No prompt follows a rate change; with no_prompt_after_rate the device then stays silent in
    // mute.
    if (dev.opt.no_prompt_after_rate) dev.mode = device_mode::mute;
}

void run_console_line(device& dev, time_point at, device_output& out) {
    const std::string cmd = dev.line;
    dev.line.clear();
    if (cmd.empty()) {
        say_prompt(dev, out);
    } else if (cmd == "version") {
        answer_version(dev, out);
    } else if (cmd.rfind("host ", 0) == 0) {
        change_rate(dev, out, std::string_view(cmd).substr(5));
    } else if (cmd == "download") {
        out.trace.push_back("download started");
        download_begin(dev);
    } else if (cmd == "serialtest") {
        echo_begin(dev, out);
    } else if (cmd == "reset") {
        loader_begin(dev, at, out);
    } else {
        out.trace.push_back("unknown command " + cmd);
        say(dev, out, "\r\n?");
        say_prompt(dev, out);
    }
}

}  // namespace

// A NUL, which a break or a wrong rate leaves on the line, is not typed.
void console_byte(device& dev, char c, time_point at, device_output& out) {
    // The interrupt clears the half-typed line without running it or prompting.
    if (c == interrupt_char) {
        dev.line.clear();
        out.trace.push_back("interrupt");
    } else if (c == '\n') {
        run_console_line(dev, at, out);
    } else if (c != '\r' && c != '\0' && dev.line.size() < max_line) {
        dev.line.push_back(c);
    }
}

void chatter_byte(device& dev, char c, time_point at, device_output& out) {
    // Every byte but 0x03 is ignored, and with chatter_forever even that is.
    if (c != interrupt_char || dev.opt.chatter_forever) return;
    enter_console(dev);
    console_byte(dev, c, at, out);
}

}  // namespace zuvsim
