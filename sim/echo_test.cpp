/*
 * Runs the serial echo test that "serialtest" starts: echo_begin puts the device in echo mode with
 * fresh counters, echo_byte sends each arriving byte back (or a configured replacement, or nothing
 * once silenced) and hangs up at the configured count, and a 0x03 or the host's closing records
 * the tally in the output and returns the device to its console.
 */
#include "echo_test.h"

#include "device_common.h"

namespace zuvsim {

namespace {

constexpr std::string_view announcement = "\r\nBegin serial test: end with <ctrl>-c\r\n";
// The host sends these characters in turn, '@' to '~', over and over.
constexpr char first_test_char = '@';
constexpr long test_chars = 63;

void end_test(device& dev, device_output& out) {
    out.echo = echo_record{dev.echo.count, dev.echo.in_order};
    enter_console(dev);
}

// A silent_after of -1 makes this false for every count.
bool silenced(const device& dev, long count) {
    return dev.opt.echo.silent_after >= 0 && count > dev.opt.echo.silent_after;
}

}  // namespace

void echo_begin(device& dev, device_output& out) {
    dev.mode = device_mode::echo_test;
    dev.echo = echo_test{};
    out.trace.push_back("serialtest started");
    if (!dev.opt.echo.no_announce) say(dev, out, announcement);
    if (dev.opt.echo.hang_up_after == 0) hang_up(dev, out, "serialtest after 0 bytes");
}

void echo_byte(device& dev, char c, device_output& out) {
    echo_test& test = dev.echo;
    if (c == interrupt_char) {
        out.trace.push_back("serialtest ended by 0x03 after " + std::to_string(test.count) + " bytes");
        // The prompt is weighed as one byte past the last echo: with silent_after 5 and 5 bytes
        // echoed, 6 > 5, so no prompt is sent.
        if (!silenced(dev, test.count + 1)) say_prompt(dev, out);
        end_test(dev, out);
        return;
    }
    const long n = ++test.count;
    // in_order only advances while every byte so far matched, so one wrong byte freezes it. The
    // n-th byte is expected to be '@' + (n-1) % 63, so byte 64 wraps back to '@'.
    if (test.in_order == n - 1 && c == static_cast<char>(first_test_char + (n - 1) % test_chars)) test.in_order = n;
    if (!silenced(dev, n)) {
        const auto wrong = dev.opt.echo.wrong.find(n);
        const char echo = wrong != dev.opt.echo.wrong.end() ? static_cast<char>(wrong->second) : c;
        say(dev, out, std::string_view(&echo, 1));
    }
    if (n == dev.opt.echo.hang_up_after) hang_up(dev, out, "serialtest after " + std::to_string(n) + " bytes");
}

void echo_host_closed(device& dev, device_output& out) {
    out.trace.push_back("serialtest: host left without 0x03 after " + std::to_string(dev.echo.count) + " bytes");
    end_test(dev, out);
}

}  // namespace zuvsim
