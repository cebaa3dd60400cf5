#pragma once
// A USB serial adapter holds what it receives for up to its latency timer
// (16 ms on an FTDI adapter, as it ships) before it passes it to the PC. The
// device answers every packet, record and echo with a few bytes that the host
// waits for, so each of those answers waits the whole timer. Here: where the
// timer is read on each system, what it costs, and, on Linux, the request
// for low latency that open_port makes.

#include <map>
#include <optional>
#include <string>

#include "core/output.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace zuv {

// A timer above this is worth a hint; 1 ms is what low latency gives.
inline constexpr int latency_hint_above_ms = 2;

// The lines under a port whose adapter's timer is timer_ms: the timer, and
// above latency_hint_above_ms what it costs at the link's default rate,
// followed by set_it, the lines that say how to set it on this system.
void print_latency_timer(output& out, int timer_ms, const std::string& set_it);

#if defined(_WIN32)

// The FTDI driver's LatencyTimer of each COM port it made, by port name
// ("COM4"), from the Device Parameters of every device instance under
// root\path (HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS"
// on a real system; a test hands in a tree of its own).
std::map<std::string, int> ftdi_latency_timers(HKEY root, const std::string& path);
std::map<std::string, int> system_latency_timers();

#else

// Where the usb-serial devices sit in sysfs; a test hands in a tree of its own.
inline constexpr const char* usb_serial_devices_dir = "/sys/bus/usb-serial/devices";

// The latency timer of the tty node (/dev/ttyUSB0) that dir/NAME/latency_timer
// gives, when the node's driver has one.
std::optional<int> sysfs_latency_timer(const std::string& dir, const std::string& node);

// What open_port's request for low latency (ASYNC_LOW_LATENCY) came to.
enum class low_latency_result {
    set,          // the driver took it
    already,      // it was on before
    unsupported,  // the driver has no such request: a pseudo-terminal, a plain terminal
    refused,      // the driver has it but did not take it
};

struct low_latency_outcome {
    low_latency_result result;
    int error = 0;  // errno, for unsupported and refused
};

low_latency_outcome request_low_latency(int fd);

const char* low_latency_name(low_latency_result r);

#endif

}  // namespace zuv
