/*
 * Implements the seeded line faults. parse_chaos reads the SEED[:RATE] option, and one
 * fault_source per direction decides, for each crossing byte, whether a fault meets it and of what
 * kind. next() rebuilds the draw state from the direction's seed and the byte's count, tests a
 * uniform number against the per-byte rate, then picks a kind by weight and draws that kind's
 * details from the same state. fault_text and fault_trace turn a drawn fault into the trace's
 * words.
 */
#include "chaos.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace zuvsim {

namespace {

// How often each fault comes, against the others. A lost reply, which costs
// the host a whole wait, comes now and then; it is the device's to lose.
struct kind_weight {
    fault_kind kind;
    int weight;
};
// Toward the host the weights sum to 11. Toward the device lost_reply is left out, leaving 10, so
// a fault there is a flip 3 times in 10.
constexpr std::array<kind_weight, 6> weights{{
    {fault_kind::flip, 3},
    {fault_kind::drop, 2},
    {fault_kind::duplicate, 2},
    {fault_kind::delay, 1},
    {fault_kind::noise, 2},
    {fault_kind::lost_reply, 1},
}};

// next() draws a delay of 1 to 1,500,000 microseconds.
constexpr auto max_delay = std::chrono::milliseconds(1500);
// A noise fault puts 1 to this many random bytes before the byte.
constexpr int max_noise_bytes = 8;

// splitmix64's finaliser: every bit of the input reaches every bit of the result.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// A lost reply is drawn only for bytes going to the host.
bool applies(fault_kind kind, line_direction dir) {
    return kind != fault_kind::lost_reply || dir == line_direction::to_host;
}

std::string hex_byte(unsigned char b) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", b);
    return text;
}

}  // namespace

// The seed is decimal digits before an optional colon. strtoull would take a leading minus and
// wrap it, so that is refused by hand, as are an empty seed, trailing text and overflow, which
// sets errno. Without a colon the default rate stays.
std::optional<chaos_options> parse_chaos(const std::string& text, std::string& error) {
    chaos_options opt;
    opt.on = true;
    const std::size_t colon = text.find(':');
    const std::string seed = text.substr(0, colon);
    char* end = nullptr;
    errno = 0;
    opt.seed = std::strtoull(seed.c_str(), &end, 10);
    if (seed.empty() || seed[0] == '-' || *end != '\0' || errno != 0) {
        error = "the seed is a whole number, not " + seed;
        return std::nullopt;
    }
    if (colon == std::string::npos) return opt;
    const std::string rate = text.substr(colon + 1);
    opt.rate = std::strtod(rate.c_str(), &end);
    // The negated range test also refuses NaN; an empty rate after the colon is refused too.
    if (rate.empty() || *end != '\0' || !(opt.rate >= 0.0 && opt.rate <= 1000.0)) {
        error = "the rate is a number of faults per 1000 bytes from 0 to 1000, not " + rate;
        return std::nullopt;
    }
    return opt;
}

const char* fault_kind_name(fault_kind kind) {
    switch (kind) {
    case fault_kind::flip: return "flip";
    case fault_kind::drop: return "drop";
    case fault_kind::duplicate: return "duplicate";
    case fault_kind::delay: return "delay";
    case fault_kind::noise: return "noise";
    case fault_kind::lost_reply: return "lost reply";
    }
    return "?";
}

const char* direction_name(line_direction dir) { return dir == line_direction::to_device ? "device" : "host"; }

// A zero rate turns the source off. The to-host seed is xored with a fixed constant before mixing,
// so the two directions of one session draw different faults from one seed.
fault_source::fault_source(const chaos_options& opt, line_direction dir)
    : on_(opt.on && opt.rate > 0.0), dir_(dir), per_byte_(opt.rate / 1000.0),
      seed_(mix(opt.seed ^ (dir == line_direction::to_host ? 0x5A17C0DE5A17C0DEULL : 0))) {}

// splitmix64: a sequence of draws from one byte's own state.
std::uint64_t fault_source::draw() {
    state_ += 0x9E3779B97F4A7C15ULL;
    return mix(state_);
}

// Keeps the top 53 bits of a draw and scales them by 2^-53, giving evenly spaced values in [0, 1).
double fault_source::unit() { return static_cast<double>(draw() >> 11) * 0x1.0p-53; }

// Chooses with probability weight/total among the kinds this direction allows. Toward the device a
// pick of 0 to 2 is flip, 3 to 4 drop, 5 to 6 duplicate, 7 delay and 8 to 9 noise.
fault_kind fault_source::pick_kind() {
    int total = 0;
    for (const kind_weight& w : weights)
        if (applies(w.kind, dir_)) total += w.weight;
    int pick = static_cast<int>(draw() % static_cast<std::uint64_t>(total));
    for (const kind_weight& w : weights) {
        if (!applies(w.kind, dir_)) continue;
        if (pick < w.weight) return w.kind;
        pick -= w.weight;
    }
    return fault_kind::flip;
}

std::optional<chaos_fault> fault_source::next() {
    // Counted even when off, so crossed() always gives the byte's number from 1.
    ++crossed_;
    if (!on_) return std::nullopt;
    // Each byte's draws start from the seed and its number alone, so a fault
    // drawn for one byte never moves the faults of the bytes after it.
    state_ = mix(seed_ ^ mix(crossed_));
    // A byte meets a fault with probability rate/1000: a rate of 5 gives 0.005.
    if (unit() >= per_byte_) return std::nullopt;
    chaos_fault f;
    f.kind = pick_kind();
    // A flip turns over exactly one of the eight bits.
    if (f.kind == fault_kind::flip) f.mask = static_cast<unsigned char>(1u << (draw() % 8));
    if (f.kind == fault_kind::delay) {
        const auto most = std::chrono::duration_cast<std::chrono::microseconds>(max_delay).count();
        f.delay = std::chrono::microseconds(1 + static_cast<long long>(draw() % static_cast<std::uint64_t>(most)));
    }
    if (f.kind == fault_kind::noise) {
        const int count = 1 + static_cast<int>(draw() % max_noise_bytes);
        for (int i = 0; i < count; ++i) f.noise.push_back(static_cast<char>(draw() & 0xFF));
    }
    return f;
}

// burst_size is used only for lost_reply, where it is the length of the reply that was lost.
std::string fault_text(const chaos_fault& f, unsigned char byte, std::size_t burst_size) {
    switch (f.kind) {
    case fault_kind::flip:
        return hex_byte(byte) + " became " + hex_byte(static_cast<unsigned char>(byte ^ f.mask));
    case fault_kind::drop: return hex_byte(byte) + " lost";
    case fault_kind::duplicate: return hex_byte(byte) + " twice";
    case fault_kind::delay: {
        char text[48];
        std::snprintf(text, sizeof text, "%s held %.3f s", hex_byte(byte).c_str(),
                      std::chrono::duration<double>(f.delay).count());
        return text;
    }
    case fault_kind::noise: {
        std::string text = std::to_string(f.noise.size()) + " noise byte" + (f.noise.size() == 1 ? "" : "s") +
                           " before " + hex_byte(byte) + ":";
        for (const char c : f.noise) text += " " + hex_byte(static_cast<unsigned char>(c)).substr(2);
        return text;
    }
    case fault_kind::lost_reply:
        return "a reply of " + std::to_string(burst_size) + " byte" + (burst_size == 1 ? "" : "s") + " lost";
    }
    return "?";
}

std::string fault_trace(const injected_fault& f) {
    return std::string("chaos: to the ") + direction_name(f.dir) + ", byte " + std::to_string(f.byte) + ": " +
           fault_kind_name(f.kind) + ": " + f.what;
}

}  // namespace zuvsim
