#include "serial/latency.h"

#include <cmath>

namespace zuv {

namespace {

// What the costs in the hint are counted for: a firmware image of 64 KiB in
// records of 16 bytes, and the echo test at the link's default rate.
constexpr int hint_records = 4096;
constexpr long hint_rate = 19200;

}  // namespace

void print_latency_timer(output& out, int timer_ms, const std::string& set_it) {
    if (timer_ms <= latency_hint_above_ms) {
        out.print("    latency timer %d ms\n", timer_ms);
        return;
    }
    // Each record waits for its one-byte answer, each echo for its echo.
    const long firmware_s = std::lround(hint_records * timer_ms / 1000.0);
    const double echo_ms = 2 * 10 * 1000.0 / hint_rate;
    const long echo_times = std::lround((echo_ms + timer_ms) / echo_ms);
    out.print("    latency timer %d ms: the adapter holds what the device sends for up to %d ms before\n"
              "    it passes it on, and the device answers every packet, record and echo: a firmware\n"
              "    update of 4,096 records takes about %ld s longer, the echo test at %ld about %ld times\n"
              "    as long as the line needs.\n",
              timer_ms, timer_ms, firmware_s, hint_rate, echo_times);
    out.put(set_it);
}

}  // namespace zuv
