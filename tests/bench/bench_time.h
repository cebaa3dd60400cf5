#pragma once
// The times the benchmarks set beside what they measure.

#include <time.h>

namespace zuv::bench {

// The time in seconds that n characters take on the wire at rate: each is
// ten bits (a start bit, eight data bits, a stop bit).
inline double wire_seconds(double characters, long rate) { return characters * 10.0 / static_cast<double>(rate); }

// The processor time this process (the host side alone) has used, in seconds.
inline double host_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace zuv::bench
