#pragma once
// The only door to a COM port. One port is open at a time; its state lives in
// a port_state. The operations are implemented once per platform
// (port_posix.cpp, port_win32.cpp); what both share lives in port.cpp.

#include <cstdint>

#include "core/failure_codes.h"
#include "core/job_observer.h"
#include "core/output.h"
#include "serial/port_trace.h"

namespace zuv {

// Time-outs in milliseconds, as a Windows COMMTIMEOUTS holds them.
struct port_timeouts {
    std::uint32_t read_interval = 0;
    std::uint32_t read_multiplier = 0;
    std::uint32_t read_constant = 0;
    std::uint32_t write_multiplier = 0;
    std::uint32_t write_constant = 0;
};

// The standing time-outs of a port at rate: one 10-bit character per read
// byte, two per written byte.
port_timeouts standing_timeouts(long rate);

// The time-outs of one read: the standing ones for a time-out of 0, else the
// same with a read constant of timeout_ms + 10.
port_timeouts read_timeouts(const port_timeouts& standing, int timeout_ms);

// How long a read of size bytes may wait in all: multiplier x size + constant.
std::uint64_t total_read_ms(const port_timeouts& t, int size);

// How long a write of len bytes may take in all.
std::uint64_t total_write_ms(const port_timeouts& t, int len);

inline constexpr std::intptr_t no_port_handle = -1;

struct serial_port {
    std::intptr_t handle = no_port_handle;  // a file descriptor or a Windows HANDLE
    long rate = 0;                          // the rate last set on the port
    port_timeouts timeouts{};               // the standing time-outs
    char error_text[1024]{};                // last_error_text's buffer

    bool is_open() const { return handle != no_port_handle; }
};

// What a failed read does. The console ends the process, as it always has:
// the message on standard error, a pause so that a closing console window
// still shows it, a failure status. A one-shot command must instead end its
// job with the status of a failed port, at once: the read prints its
// messages to out, closes the port and throws port_failure.
enum class read_failure { end_process, end_job };

// Thrown by a failed read under read_failure::end_job.
struct port_failure {
    int code;  // read_fatal_bad_call or read_fatal_failed
};

// The port and the streams its operations report to.
struct port_state {
    port_state(output& out_sink, output& err_sink) : out(out_sink), err(err_sink) {}
    port_state(const port_state&) = delete;
    port_state& operator=(const port_state&) = delete;

    output& out;  // every message but the fatal ones
    output& err;  // the fatal read messages
    serial_port port{};
    port_trace* trace = nullptr;  // where every port event is recorded, when asked for
    job_observer* observer = nullptr;  // told of each step of a one-shot job; none at the console
    read_failure on_read_failure = read_failure::end_process;
};

// open_port's results.
inline constexpr int open_ok = 0;
inline constexpr int open_no_name = -1;
inline constexpr int open_failed = -2;           // the system would not open the port
inline constexpr int open_comm_prop_failed = -3;  // set_comm_prop refused; it printed why
inline constexpr int open_timeouts_failed = -14;
static_assert(codes_distinct({open_ok, open_no_name, open_failed, open_comm_prop_failed, open_timeouts_failed}));

// open_ok when open at rate with 8N1 and the standing time-outs, else one of the
// codes above after its message.
int open_port(port_state& st, const char* port, long rate);

// set_comm_prop's results. -8 has never been used.
inline constexpr int comm_ok = 0;
inline constexpr int comm_no_name = -1;
inline constexpr int comm_bad_rate = -2;  // not in the baud table
inline constexpr int comm_first_block_alloc_failed = -3;
inline constexpr int comm_first_query_failed = -4;
inline constexpr int comm_second_block_alloc_failed = -5;
inline constexpr int comm_second_query_failed = -6;
inline constexpr int comm_params_not_settable = -7;  // parity, rate, data bits or stop bits
inline constexpr int comm_data_bits_not_settable = -9;
inline constexpr int comm_stop_parity_not_settable = -10;
inline constexpr int comm_timeouts_not_settable = -11;
inline constexpr int comm_get_state_failed = -12;
inline constexpr int comm_set_state_failed = -13;
static_assert(codes_distinct({comm_ok, comm_no_name, comm_bad_rate, comm_first_block_alloc_failed,
                              comm_first_query_failed, comm_second_block_alloc_failed, comm_second_query_failed,
                              comm_params_not_settable, comm_data_bits_not_settable, comm_stop_parity_not_settable,
                              comm_timeouts_not_settable, comm_get_state_failed, comm_set_state_failed}));

// Sets 8N1 at rate on the open port; comm_ok or one of the codes above after
// its message.
int set_comm_prop(port_state& st, const char* port, long rate);

// Bytes read, 0 to size; 0 when nothing came before the time-out. A failed
// read ends the process (or the job) through fatal_exit. Every wait of the port
// operations (read, write, drain) throws `interrupted` (core/interrupt.h)
// within interrupt_slice_ms of the interrupt key while it is caught; a
// write sends nothing once the key was pressed.
int read_port(port_state& st, const char* port, std::uint8_t* buf, int size, int timeout_ms);

// write_port's failures.
inline constexpr int write_no_name = -1;
inline constexpr int write_no_buffer = -2;
inline constexpr int write_failed = -3;
// The console has always refused a bad length under the missing name's code.
inline constexpr int write_bad_length = -1;  // as write_no_name
static_assert(codes_distinct({write_no_name, write_no_buffer, write_failed}));

// len on success, else one of the codes above after its message. Never 0.
int write_port(port_state& st, const char* port, const std::uint8_t* buf, int len);

// Discards what is pending in both directions.
void purge_port(port_state& st);

// Discards what the device sent that was not read yet.
void purge_input(port_state& st);

// The longest drain_port waits.
inline constexpr int drain_limit_ms = 1000;

// Waits, bounded by drain_limit_ms, until what was written has left the host.
void drain_port(port_state& st);

// Closes the port; nothing is purged or flushed first. The caller clears
// the connection state in the same step.
void close_port(port_state& st);

// The system's text for the last error.
const char* last_error_text(port_state& st);

// The codes with which read_port ends the process. A read whose time-outs
// cannot be set is reported as a bad call, as it always has been.
inline constexpr int read_fatal_bad_call = 25;  // a bad argument, or the time-outs not set
inline constexpr int read_fatal_failed = 26;
static_assert(codes_distinct({read_fatal_bad_call, read_fatal_failed}));

// Writes message and the codes, lets the port go, and ends the process, or
// under read_failure::end_job the job (see read_failure).
[[noreturn]] void fatal_exit(port_state& st, int code, const char* message);

}  // namespace zuv
