#pragma once
// A noisy line, reproducible from a seed: as bytes cross (line.cpp), a few of
// them are flipped, dropped, doubled, held back or preceded by noise, and now
// and then a whole reply of the device is lost. Whether the k-th byte of a
// direction meets a fault, and which, follows from the seed and k alone, so a
// session run again with its seed meets the same faults at the same bytes for
// as long as the two ends say the same things.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim_time.h"

namespace zuvsim {

struct chaos_options {
    bool on = false;
    std::uint64_t seed = 0;
    double rate = 5.0;  // the mean number of faults per 1,000 bytes, in either direction
};

// "SEED" or "SEED:RATE": the seed a whole number, the rate from 0 to 1000.
std::optional<chaos_options> parse_chaos(const std::string& text, std::string& error);

enum class fault_kind { flip, drop, duplicate, delay, noise, lost_reply };
enum class line_direction { to_device, to_host };

const char* fault_kind_name(fault_kind kind);
const char* direction_name(line_direction dir);

// What the line does to one byte.
struct chaos_fault {
    fault_kind kind = fault_kind::flip;
    unsigned char mask = 0;      // flip: the bit turned over
    duration delay{};            // delay: how long this byte and all behind it are held
    std::string noise;           // noise: the bytes that come before this one
};

// The faults of one direction: one draw per byte crossing.
class fault_source {
public:
    fault_source(const chaos_options& opt, line_direction dir);

    bool on() const { return on_; }
    // The fault that meets the next byte to cross, if any.
    std::optional<chaos_fault> next();
    // How many bytes have crossed so far, the one just drawn for included.
    std::uint64_t crossed() const { return crossed_; }

private:
    std::uint64_t draw();
    double unit();  // in [0, 1)
    fault_kind pick_kind();

    bool on_;
    line_direction dir_;
    double per_byte_;
    std::uint64_t seed_;
    std::uint64_t state_ = 0;
    std::uint64_t crossed_ = 0;
};

// A fault as it was injected, for the trace and the session's truth.
struct injected_fault {
    line_direction dir;
    std::uint64_t byte;  // which byte of its direction it met, from 1
    fault_kind kind;
    std::string what;    // e.g. "0x41 became 0x49"
};

// "chaos: to the device, byte 812: flip: 0x41 became 0x49"
std::string fault_trace(const injected_fault& f);

// "0x41 became 0x49", "0x06 twice", "held 1.234 s", "3 noise bytes: 12 fe 06"...
std::string fault_text(const chaos_fault& f, unsigned char byte, std::size_t burst_size);

}  // namespace zuvsim
