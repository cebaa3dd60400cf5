#include "uart.h"

#include <cmath>

namespace zuvsim {

namespace {

// Time is counted in units of 1 / (2 x sender rate x receiver rate) seconds,
// in which both a sender bit and half a receiver bit are whole numbers, so
// every edge and every sample falls on an exact count and no rounding decides
// a bit.
struct bit_stream {
    std::string_view sent;

    long long bits() const { return 10LL * static_cast<long long>(sent.size()); }

    // The line in the sender's k-th bit time; high outside the frames.
    int level(long long k) const {
        if (k < 0 || k >= bits()) return 1;
        const long long pos = k % 10;
        if (pos == 0) return 0;
        if (pos == 9) return 1;
        return (static_cast<unsigned char>(sent[static_cast<std::size_t>(k / 10)]) >> (pos - 1)) & 1;
    }

    // The first sender bit from k on that starts with a falling edge, or bits().
    long long next_falling_edge(long long k) const {
        while (k < bits() && !(level(k) == 0 && level(k - 1) == 1)) ++k;
        return k;
    }
};

duration from_units(long long t, long sender_rate, long receiver_rate) {
    const double seconds = static_cast<double>(t) / (2.0 * static_cast<double>(sender_rate) * receiver_rate);
    return std::chrono::duration_cast<duration>(std::chrono::nanoseconds(std::llround(seconds * 1e9)));
}

}  // namespace

std::vector<received_byte> resample(std::string_view sent, long sender_rate, long receiver_rate) {
    const bit_stream line{sent};
    const long long sender_bit = 2LL * receiver_rate;
    const long long half_bit = sender_rate;  // half a receiver bit
    auto sample = [&](long long t) { return line.level(t / sender_bit); };

    std::vector<received_byte> got;
    long long k = 0;  // the receiver waits for an edge from this sender bit on
    for (;;) {
        k = line.next_falling_edge(k);
        if (k >= line.bits()) break;
        const long long edge = k * sender_bit;
        if (sample(edge + half_bit) != 0) {
            k = (edge + half_bit) / sender_bit + 1;
            continue;
        }
        unsigned byte = 0;
        for (int j = 0; j < 8; ++j) byte |= static_cast<unsigned>(sample(edge + (2 * j + 3) * half_bit)) << j;
        const long long stop = edge + 19 * half_bit;
        got.push_back({static_cast<char>(byte), sample(stop) == 0, from_units(stop, sender_rate, receiver_rate)});
        k = stop / sender_bit + 1;
    }
    return got;
}

}  // namespace zuvsim
