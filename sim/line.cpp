#include "line.h"

#include <algorithm>
#include <cstdio>

namespace zuvsim {

namespace {

constexpr auto idle_burst_period = milliseconds(50);
constexpr std::string_view idle_burst("\0\0\0\0", 4);
// A USB adapter passes what it holds on at once when a packet is full: 64
// bytes less its 2 status bytes.
constexpr std::size_t adapter_packet = 62;
// The acknowledgement of both the download receiver and the boot loader.
constexpr char ack_byte = 0x06;
// A trace line shows this many of the bytes a UART took, at most.
constexpr std::size_t traced_bytes = 32;

bool rates_differ(long sender_rate, long receiver_rate) {
    return sender_rate > 0 && receiver_rate > 0 && sender_rate != receiver_rate;
}

std::string count_of(std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// "line: 10 bytes sent at 9600 reached the device at 38400 as 17 bytes, 6 with a framing error: 1e 98 80 ..."
std::string crossing_trace(std::size_t sent, long sender_rate, const char* receiver, long receiver_rate,
                           const std::vector<received_byte>& got) {
    const auto errors = std::count_if(got.begin(), got.end(), [](const received_byte& r) { return r.framing_error; });
    std::string text = "line: " + count_of(sent, "byte") + " sent at " + std::to_string(sender_rate) + " reached the " +
                       receiver + " at " + std::to_string(receiver_rate) + " as " + count_of(got.size(), "byte") +
                       ", " + std::to_string(errors) + " with a framing error";
    for (std::size_t i = 0; i < got.size() && i < traced_bytes; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%s %02x", i == 0 ? ":" : "", static_cast<unsigned char>(got[i].byte));
        text += hex;
    }
    if (got.size() > traced_bytes) text += " ...";
    return text;
}

}  // namespace

void serial_line::from_host(time_point read_at, std::string_view bytes, const host_setting& setting) {
    if (bytes.empty()) return;
    chunk c;
    c.read_at = read_at;
    c.sent = bytes;
    c.setting = setting;
    c.previous_host_rate = last_host_rate_;
    c.after_close = closed_since_read_;
    last_host_rate_ = setting.rate;
    closed_since_read_ = false;
    incoming_.push_back(std::move(c));
}

void serial_line::host_closed(time_point at) {
    chunk c;
    c.read_at = at;
    c.host_closed = true;
    incoming_.push_back(std::move(c));
}

void serial_line::port_closed() { closed_since_read_ = true; }

// The one place where the host's bytes cross to the device: what the
// device's UART takes of them, and when, counted from their first start bit,
// and then what a noisy line does to them.
//
// The emulator learns the host's rate when it reads, which may be after the
// host wrote and then changed its rate. So what is read first after the
// host's rate changed, or after the port was closed (and perhaps reopened at
// other rates, more than once, before the emulator read), is taken at the
// device's rate, as the line check takes either rate right after a change.
std::optional<std::string> serial_line::cross_to_device(chunk& c, long device_rate, fault_source* faults) const {
    const long host_rate = c.setting.rate;
    const bool host_changed = c.previous_host_rate > 0 && c.previous_host_rate != host_rate;
    std::optional<std::string> note;
    if (!rates_differ(host_rate, device_rate) || host_changed || c.after_close) {
        const duration char_time = character_time(device_rate);
        for (std::size_t i = 0; i < c.sent.size(); ++i)
            c.received.push_back({c.sent[i], false, char_time * static_cast<long>(i + 1)});
        c.busy = char_time * static_cast<long>(c.sent.size());
    } else {
        c.received = resample(c.sent, host_rate, device_rate);
        c.busy = character_time(host_rate) * static_cast<long>(c.sent.size());
        if (!c.received.empty()) c.busy = std::max(c.busy, c.received.back().at);
        note = crossing_trace(c.sent.size(), host_rate, "device", device_rate, c.received);
    }
    c.held.assign(c.received.size(), duration::zero());
    if (faults != nullptr && faults->on()) shake_to_device(c, *faults);
    return note;
}

// What the noisy line does to the bytes of a write on their way: each may be
// turned, lost, doubled, held back (with all behind it) or preceded by noise.
void serial_line::shake_to_device(chunk& c, fault_source& faults) {
    std::vector<received_byte> out;
    std::vector<duration> held;
    duration hold = duration::zero();
    auto keep = [&](const received_byte& r) {
        out.push_back(r);
        held.push_back(hold);
    };
    for (const received_byte& r : c.received) {
        const auto f = faults.next();
        if (!f) {
            keep(r);
            continue;
        }
        const auto byte = static_cast<unsigned char>(r.byte);
        c.faults.push_back({{line_direction::to_device, faults.crossed(), f->kind, fault_text(*f, byte, 1)}});
        switch (f->kind) {
        case fault_kind::flip: keep({static_cast<char>(byte ^ f->mask), r.framing_error, r.at}); break;
        case fault_kind::drop: break;
        case fault_kind::duplicate:
            keep(r);
            keep(r);
            break;
        case fault_kind::delay:
            hold += f->delay;
            keep(r);
            break;
        case fault_kind::noise:
            for (const char n : f->noise) keep({n, false, r.at});
            keep(r);
            break;
        case fault_kind::lost_reply: keep(r); break;  // the device's replies only
        }
    }
    c.received = std::move(out);
    c.held = std::move(held);
}

// The host's writes follow each other on the line; a closing comes after the
// bytes written before it.
void serial_line::put_on_line(chunk& c, long device_rate) {
    c.on_line = true;
    c.start = std::max(line_free_, c.read_at);
    if (c.host_closed) return;
    if (auto note = cross_to_device(c, device_rate, &to_device_faults_)) c.trace.push_back(std::move(*note));
    if (opt_.pace) line_free_ = c.start + c.busy + (c.held.empty() ? duration::zero() : c.held.back());
}

// Unpaced, a whole read arrives at once; paced, each byte when the device's
// UART has it; either way later by what the noisy line held it back. A chunk
// not yet on the line gives the time it goes on it.
time_point serial_line::arrival_time(const chunk& c) const {
    if (!c.on_line) return std::max(line_free_, c.read_at);
    const time_point after = std::max(last_arrival_, c.start);
    if (c.taken >= c.received.size()) return after;
    const duration held = c.held[c.taken];
    if (!opt_.pace) return std::max(after, c.start + held);
    return std::max(after, c.start + c.received[c.taken].at + held);
}

std::optional<arrival> serial_line::take_arrival(time_point now, long device_rate) {
    if (incoming_.empty()) return std::nullopt;
    chunk& c = incoming_.front();
    if (!c.on_line) {
        if (arrival_time(c) > now) return std::nullopt;
        put_on_line(c, device_rate);
    }
    const time_point at = arrival_time(c);
    if (at > now) return std::nullopt;
    arrival a{at, {}, c.setting, c.host_closed, std::move(c.trace), std::move(c.faults)};
    c.trace.clear();
    c.faults.clear();
    // Unpaced, the bytes the noisy line held back alike arrive together.
    std::size_t count = 0;
    while (c.taken + count < c.received.size() &&
           (opt_.pace ? count < 1 : c.held[c.taken + count] == c.held[c.taken]))
        ++count;
    for (std::size_t i = 0; i < count; ++i) a.bytes.push_back(c.received[c.taken++].byte);
    last_arrival_ = at;
    if (c.taken >= c.received.size()) incoming_.pop_front();
    return a;
}

time_point serial_line::next_arrival() const { return incoming_.empty() ? never : arrival_time(incoming_.front()); }

// The first byte leaves when it is produced or when the line is free, the
// others one character time (or the split gap, if longer) after the one
// before. The bytes of one reply go back to back as one burst, unless a split
// gap parts them.
void serial_line::to_host(time_point at, std::string_view bytes, bool hang_up, long rate) {
    if (closing_) return;
    std::string wire;
    for (const char b : bytes) {
        wire.push_back(b);
        if (opt_.nul_storm) wire.push_back('\0');
    }
    if (wire.empty() && !hang_up) return;
    const duration char_time = opt_.pace ? character_time(rate) : duration::zero();
    const duration spacing = std::max(char_time, duration(opt_.split_gap));
    const bool apart = spacing > char_time;
    time_point due = std::max(at, last_due_);
    std::uint64_t burst = next_burst_++;
    for (std::size_t i = 0; i < wire.size(); ++i) {
        due += i == 0 ? char_time : spacing;
        if (apart && i > 0) burst = next_burst_++;
        outgoing_.push_back({due, wire[i], rate, burst});
    }
    last_due_ = std::max(last_due_, due);
    if (hang_up) {
        outgoing_.push_back({std::max(at, last_due_), 0, rate, next_burst_++, true, true});
        closing_ = true;
    }
}

void serial_line::idle(time_point now, long rate) {
    if (opt_.nul_storm && outgoing_.empty() && now >= next_idle_burst()) {
        // The burst is line noise, not a reply: no NUL after each of its NULs.
        const bool storm = opt_.nul_storm;
        opt_.nul_storm = false;
        to_host(now, idle_burst, false, rate);
        opt_.nul_storm = storm;
    }
}

time_point serial_line::next_idle_burst() const {
    if (!opt_.nul_storm || !outgoing_.empty()) return never;
    return last_due_ == time_point::min() ? time_point::min() : last_due_ + idle_burst_period;
}

// The one place where the device's bytes cross to the host: what the host's
// UART takes of the burst at the front, decided as it starts to leave, at the
// rate the host's line has then, and what a noisy line does to it. Its bytes
// are put back dated when the host has each.
void serial_line::cross_to_host(long host_rate, departure& d) {
    const outgoing first = outgoing_.front();
    std::size_t n = 0;
    while (n < outgoing_.size() && outgoing_[n].burst == first.burst && !outgoing_[n].hang_up) ++n;
    if (!rates_differ(first.rate, host_rate)) {
        for (std::size_t i = 0; i < n; ++i) outgoing_[i].crossed = true;
        shake_to_host(n, d);
        return;
    }
    std::string sent;
    for (std::size_t i = 0; i < n; ++i) sent.push_back(outgoing_[i].byte);
    const time_point start = first.due - (opt_.pace ? character_time(first.rate) : duration::zero());
    const std::vector<received_byte> got = resample(sent, first.rate, host_rate);
    outgoing_.erase(outgoing_.begin(), outgoing_.begin() + static_cast<std::ptrdiff_t>(n));
    for (auto r = got.rbegin(); r != got.rend(); ++r)
        outgoing_.push_front({opt_.pace ? start + r->at : first.due, r->byte, host_rate, first.burst, true});
    d.trace.push_back(crossing_trace(sent.size(), first.rate, "host", host_rate, got));
    shake_to_host(got.size(), d);
}

// What the noisy line does to the burst at the front, now crossed: as to the
// device's way, and now and then the whole reply is lost. A byte held back
// holds everything behind it, later replies too.
void serial_line::shake_to_host(std::size_t burst_size, departure& d) {
    if (!to_host_faults_.on() || burst_size == 0) return;
    const std::vector<outgoing> burst(outgoing_.begin(), outgoing_.begin() + static_cast<std::ptrdiff_t>(burst_size));
    outgoing_.erase(outgoing_.begin(), outgoing_.begin() + static_cast<std::ptrdiff_t>(burst_size));
    std::vector<outgoing> out;
    duration hold = duration::zero();
    for (outgoing o : burst) {
        const auto f = to_host_faults_.next();
        o.due += hold;
        if (!f) {
            out.push_back(o);
            continue;
        }
        const auto byte = static_cast<unsigned char>(o.byte);
        line_note note{{line_direction::to_host, to_host_faults_.crossed(), f->kind, fault_text(*f, byte, burst.size())}};
        switch (f->kind) {
        case fault_kind::flip:
            o.byte = static_cast<char>(byte ^ f->mask);
            note.made_ack = o.byte == ack_byte;
            out.push_back(o);
            break;
        case fault_kind::drop: break;
        case fault_kind::duplicate:
            note.made_ack = o.byte == ack_byte;
            out.push_back(o);
            out.push_back(o);
            break;
        case fault_kind::delay:
            hold += f->delay;
            o.due += f->delay;
            out.push_back(o);
            break;
        case fault_kind::noise:
            for (const char n : f->noise) {
                outgoing noise = o;
                noise.byte = n;
                note.made_ack = note.made_ack || n == ack_byte;
                out.push_back(noise);
            }
            out.push_back(o);
            break;
        case fault_kind::lost_reply: out.clear(); break;
        }
        d.faults.push_back(note);
        if (f->kind == fault_kind::lost_reply) break;
    }
    for (outgoing& later : outgoing_) later.due += hold;
    if (last_due_ != time_point::min()) last_due_ += hold;
    outgoing_.insert(outgoing_.begin(), out.begin(), out.end());
}

// The adapter passes on what it holds when its latency timer runs out, the
// timer starting with the first byte it holds, or at once when a packet is full.
void serial_line::hold_in_adapter(time_point at, char byte, departure& d) {
    if (opt_.adapter_latency <= milliseconds(0)) {
        d.bytes.push_back(byte);
        return;
    }
    if (adapter_.empty()) adapter_release_ = at + opt_.adapter_latency;
    adapter_.push_back(byte);
    if (adapter_.size() >= adapter_packet) {
        d.bytes += adapter_;
        adapter_.clear();
        adapter_release_ = never;
    }
}

serial_line::departure serial_line::take_departures(time_point now, long host_rate) {
    departure d;
    while (!outgoing_.empty() && outgoing_.front().due <= now) {
        const outgoing& o = outgoing_.front();
        if (o.hang_up) {
            // What the adapter holds goes to the host first.
            if (!adapter_.empty()) break;
            d.hang_up = true;
            outgoing_.clear();
            break;
        }
        if (!o.crossed) {
            cross_to_host(host_rate, d);
            continue;
        }
        hold_in_adapter(o.due, o.byte, d);
        outgoing_.pop_front();
    }
    if (adapter_release_ <= now) {
        d.bytes += adapter_;
        adapter_.clear();
        adapter_release_ = never;
    }
    return d;
}

time_point serial_line::next_departure() const {
    if (outgoing_.empty()) return adapter_release_;
    // A hang-up waits for what the adapter holds.
    if (outgoing_.front().hang_up && !adapter_.empty()) return adapter_release_;
    return std::min(outgoing_.front().due, adapter_release_);
}

std::string serial_line::undelivered(long device_rate) const {
    std::string s;
    for (const chunk& c : incoming_) {
        chunk crossed = c;
        // What never crossed met no noise.
        if (!crossed.on_line) (void)cross_to_device(crossed, device_rate, nullptr);
        for (std::size_t i = crossed.taken; i < crossed.received.size(); ++i) s.push_back(crossed.received[i].byte);
    }
    return s;
}

}  // namespace zuvsim
