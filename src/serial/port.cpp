/*
 * Holds the platform-independent half of the port layer: the time-out arithmetic, the argument
 * checks and failure messages both backends print, the trace hooks, and the fatal end of a read.
 * Each check prints its own message and returns the code the backend passes on. Each trace hook
 * does nothing while the state has no trace. Every fatal read goes through fatal_exit, which
 * closes the port and then either throws port_failure or ends the process, as on_read_failure
 * says.
 */
#include "serial/port.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "serial/baud.h"
#include "serial/port_common.h"

namespace zuv {

// A rate of 0 or below leaves every time-out at 0. Integer division sets the multipliers: at 9600
// read 1 and write 2 ms per byte; at 19200 read 0 (10000/19200) and write 1, so above 10000 baud
// reads are bounded by their constant alone.
port_timeouts standing_timeouts(long rate) {
    port_timeouts t;
    if (rate <= 0) return t;
    t.read_interval = 0;
    t.read_multiplier = static_cast<std::uint32_t>(10000 / rate);
    t.read_constant = 1;
    t.write_multiplier = static_cast<std::uint32_t>(20000 / rate);
    t.write_constant = 10;
    return t;
}

// A time-out of 0 or below keeps the standing constant; 500 ms gives 510.
port_timeouts read_timeouts(const port_timeouts& standing, int timeout_ms) {
    port_timeouts t = standing;
    if (timeout_ms > 0) t.read_constant = static_cast<std::uint32_t>(timeout_ms) + 10;
    return t;
}

// A negative size counts as 0, and the product is taken in 64 bits. Example: multiplier 1, size
// 100, constant 510 gives 610 ms.
std::uint64_t total_read_ms(const port_timeouts& t, int size) {
    const std::uint64_t n = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    return t.read_multiplier * n + t.read_constant;
}

std::uint64_t total_write_ms(const port_timeouts& t, int len) {
    const std::uint64_t n = len > 0 ? static_cast<std::uint64_t>(len) : 0;
    return t.write_multiplier * n + t.write_constant;
}

bool open_port_args_ok(port_state& st, const char* port) {
    if (port != nullptr) return true;
    st.out.put("open_port: Error: port null argument\n");
    return false;
}

int set_comm_prop_args(port_state& st, const char* port, long rate, long& table_rate) {
    if (port == nullptr) {
        st.out.put("set_comm_prop: Error: port null argument\n");
        return comm_no_name;
    }
    const auto entry = get_baud(st.out, rate);
    if (!entry) {
        st.out.print("\a\aError: Invalid baud rate %ld\n", rate);
        return comm_bad_rate;
    }
    table_rate = *entry;
    return comm_ok;
}

// Checks port, then buffer, then size, and reports only the first that fails; valid arguments
// return before fatal_exit.
void check_read_args(port_state& st, const char* port, const std::uint8_t* buf, int size) {
    char message[128];
    if (port == nullptr) {
        std::snprintf(message, sizeof message, "read_port: Error: invalid param port\n");
    } else if (buf == nullptr) {
        std::snprintf(message, sizeof message, "read_port: Error: invalid param buf ptr\n");
    } else if (size <= 0) {
        // A negative size is as unusable as 0 and is refused the same way.
        std::snprintf(message, sizeof message, "read_port: Error: invalid param size: %d\n", size);
    } else {
        return;
    }
    fatal_exit(st, read_fatal_bad_call, message);
}

// Same order as the read checks; the first failure's code is returned.
int write_port_args(port_state& st, const char* port, const std::uint8_t* buf, int len) {
    if (port == nullptr) {
        st.out.put("write_port: Error: invalid param file port\n");
        return write_no_name;
    }
    if (buf == nullptr) {
        st.out.put("write_port: Error: invalid param buf ptr\n");
        return write_no_buffer;
    }
    if (len <= 0) {
        st.out.print("write_port: Error: invalid param len: %d\n", len);
        return write_bad_length;
    }
    return 0;
}

void report_open_failure(port_state& st, const char* port, const char* where_to_look) {
    if (where_to_look == nullptr) {
        st.out.print("\a\aError: cannot open COM port %s: %s\n", port, last_error_text(st));
    } else {
        st.out.print("\a\aError: cannot open COM port %s: %s (%s)\n", port, last_error_text(st), where_to_look);
    }
}

void report_timeouts_failure(port_state& st, const char* port) {
    st.out.print("\a\aError: could not set the comm timeouts for port %s: %s\n", port, last_error_text(st));
}

void report_get_state_failure(port_state& st, const char* port) {
    st.out.print("\a\aError: could not get the comm state for port %s: %s\n", port, last_error_text(st));
}

void report_set_state_failure(port_state& st, const char* port) {
    st.out.print("\a\aError: could not set the comm state for port %s: %s\n", port, last_error_text(st));
}

// Besides the message, the job's observer, when there is one, hears that the port failed.
int report_write_failure(port_state& st, int written, int len, const char* port) {
    st.out.print("\a\aError: wrote %d of %d, got error on port %s: %s\n", written, len, port, last_error_text(st));
    if (st.observer != nullptr) st.observer->port_failed();
    return write_failed;
}

void trace_open(port_state& st, const char* port, long rate, int result, const char* error_text) {
    if (st.trace != nullptr) st.trace->opened(port, rate, result, error_text);
}

void trace_close(port_state& st) {
    if (st.trace != nullptr) st.trace->closed();
}

void trace_purge(port_state& st) {
    if (st.trace != nullptr) st.trace->purged();
}

void trace_purge_input(port_state& st) {
    if (st.trace != nullptr) st.trace->purged_input();
}

// A null buffer or nothing sent gives an empty span, while len still carries what was asked for.
void trace_write(port_state& st, const char* port, const std::uint8_t* buf, int sent, int len, int result,
                 const char* error_text) {
    if (st.trace == nullptr) return;
    const std::size_t shown = sent > 0 && buf != nullptr ? static_cast<std::size_t>(sent) : 0;
    st.trace->wrote(port, std::span<const std::uint8_t>(buf, shown), len, result, error_text);
}

// Only the bytes actually received are shown; a negative count shows none.
void trace_read(port_state& st, const char* port, const std::uint8_t* buf, int got, int size, int timeout_ms) {
    if (st.trace == nullptr) return;
    const std::size_t shown = got > 0 ? static_cast<std::size_t>(got) : 0;
    st.trace->read(port, std::span<const std::uint8_t>(buf, shown), size, timeout_ms);
}

void trace_latency(port_state& st, const char* port, const char* low_latency, const char* error_text, int timer_ms) {
    if (st.trace != nullptr) st.trace->latency(port, low_latency, error_text, timer_ms);
}

namespace {

// A read that could not go on: the message names the port and the system's
// reason, the trace hears of it, and the process (or the job) ends.
[[noreturn]] void fatal_port_error(port_state& st, const char* port, const char* what, int code) {
    char message[1200];
    std::snprintf(message, sizeof message, "\a\aError: %s %s: %s\n", what, port, last_error_text(st));
    // The trace is told before fatal_exit closes the port and ends the process or the job.
    if (st.trace != nullptr) st.trace->read_failed(port, last_error_text(st));
    fatal_exit(st, code, message);
}

}  // namespace

void fatal_timeouts(port_state& st, const char* port) {
    fatal_port_error(st, port, "could not set the comm timeouts for port", read_fatal_bad_call);
}

void fatal_read(port_state& st, const char* port) {
    fatal_port_error(st, port, "could not read on COM port", read_fatal_failed);
}

void fatal_exit(port_state& st, int code, const char* message) {
    // Taken first: writing the messages may change it.
    const int system_code = last_error_code();
    // Under end_job the messages go to out with the rest of the job's output; at the console they
    // go to err.
    output& to = st.on_read_failure == read_failure::end_job ? st.out : st.err;
    to.put(message);
    to.print("Return code %d, system error code %d\n", code, system_code);
    // Closed properly rather than with the process: on POSIX only an
    // explicit close clears the exclusive mode for the next program.
    close_port(st);
    // Thrown only after the port is closed, so whoever catches it finds no port open. Otherwise
    // the process ends through std::_Exit, which runs no destructors and flushes no streams.
    if (st.on_read_failure == read_failure::end_job) throw port_failure{code};
    // Leaves the message on screen when the console window closes with the process.
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    std::_Exit(fatal_exit_status);
}

}  // namespace zuv
