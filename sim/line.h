#pragma once
// The serial line between the host and the device, as zuvsim plays it. Bytes
// read from the terminal "arrive" at the device, and the device's replies
// "leave" for the host, at times this model gives: at once, or paced at the
// rate they are sent at (every byte takes 10 bit times), or one byte at a time
// with a pause, with NUL bytes added where the line is to be noisy. When the
// two ends run at different rates, each end's UART makes of the other's bits
// what uart.h says; a USB adapter on the host's side may hold what the device
// sends for its latency timer. It only computes bytes and times; zuvsim reads
// and writes the terminal.
//
// Bytes cross the line in one place each way: cross_to_device() for what the
// host wrote, cross_to_host() for what the device said. A fault of the line
// itself belongs there: so does the noise of --chaos (chaos.h).

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chaos.h"
#include "sim_time.h"
#include "uart.h"

namespace zuvsim {

struct line_options {
    bool pace = false;                // every byte takes one character time at the rate it is sent at
    milliseconds split_gap{0};        // 0, or the pause between the bytes of one reply
    bool nul_storm = false;           // a NUL after every byte sent, and NUL bursts when idle
    milliseconds adapter_latency{0};  // 0, or how long the host's USB adapter holds what it receives
    chaos_options chaos;              // a noisy line, reproducible from its seed
};

// A fault the noisy line injected. made_ack: it put before the host an ACK
// (0x06) that the device did not send there, which a one-byte reply without
// a check of its own cannot reveal.
struct line_note {
    injected_fault fault;
    bool made_ack = false;
};

// The host's side of the line when it wrote: its rate and whatever else is
// wrong with its settings (empty when nothing is).
inline constexpr long unknown_rate = -1;

struct host_setting {
    long rate = unknown_rate;
    std::string problems;
};

// Bytes that arrived together, or the host's closing of the port. trace holds
// what the line did to them, for zuvsim's trace.
struct arrival {
    time_point at;
    std::string bytes;
    host_setting setting;
    bool host_closed = false;
    std::vector<std::string> trace;
    std::vector<line_note> faults;
};

class serial_line {
public:
    explicit serial_line(line_options opt)
        : opt_(opt), to_device_faults_(opt.chaos, line_direction::to_device),
          to_host_faults_(opt.chaos, line_direction::to_host) {}

    void from_host(time_point read_at, std::string_view bytes, const host_setting& setting);
    // The host closed the port, as the device sees it: no program has it open.
    void host_closed(time_point at);
    // Some program closed the port since the host last wrote, as the
    // terminal's own record of its openings says.
    void port_closed();

    // The next arrival due by now at a device running at device_rate.
    std::optional<arrival> take_arrival(time_point now, long device_rate);
    time_point next_arrival() const;

    // A reply the device produced at `at`, at rate; hang_up closes the line after it.
    void to_host(time_point at, std::string_view bytes, bool hang_up, long rate);
    // Fills the idle line with a NUL burst when it is due.
    void idle(time_point now, long rate);

    struct departure {
        std::string bytes;
        bool hang_up = false;
        std::vector<std::string> trace;
        std::vector<line_note> faults;
    };
    // What is due for a host whose line runs at host_rate by now.
    departure take_departures(time_point now, long host_rate);
    time_point next_departure() const;
    time_point next_idle_burst() const;

    // Whatever the host sent that has not arrived yet, as a device at device_rate takes it.
    std::string undelivered(long device_rate) const;

private:
    struct chunk {
        time_point read_at;
        std::string sent;
        host_setting setting;
        long previous_host_rate = -1;  // the host's rate at the read before, -1 for none
        bool host_closed = false;
        bool after_close = false;  // read after the host closed the port
        bool on_line = false;  // its first bit has left the host
        time_point start;
        duration busy{};  // how long its bits take on the line
        std::vector<received_byte> received;
        std::vector<duration> held;  // for each received byte, how long the noisy line held it back
        std::size_t taken = 0;
        std::vector<std::string> trace;  // goes out with its first arrival
        std::vector<line_note> faults;   // likewise
    };
    struct outgoing {
        time_point due;  // when its last bit is on the line
        char byte;
        long rate;
        std::uint64_t burst;    // bytes of one burst went back to back
        bool crossed = false;   // the host's side of its burst has been decided
        bool hang_up = false;
    };

    void put_on_line(chunk& c, long device_rate);
    time_point arrival_time(const chunk& c) const;
    std::optional<std::string> cross_to_device(chunk& c, long device_rate, fault_source* faults) const;
    void cross_to_host(long host_rate, departure& d);
    static void shake_to_device(chunk& c, fault_source& faults);
    void shake_to_host(std::size_t burst_size, departure& d);
    void hold_in_adapter(time_point at, char byte, departure& d);

    line_options opt_;
    std::deque<chunk> incoming_;
    long last_host_rate_ = -1;
    bool closed_since_read_ = false;
    time_point line_free_ = time_point::min();  // the host's line carries nothing after this
    time_point last_arrival_ = time_point::min();
    std::deque<outgoing> outgoing_;
    std::uint64_t next_burst_ = 0;
    time_point last_due_ = time_point::min();
    bool closing_ = false;
    std::string adapter_;  // what the USB adapter holds
    time_point adapter_release_ = never;
    fault_source to_device_faults_;
    fault_source to_host_faults_;
};

}  // namespace zuvsim
