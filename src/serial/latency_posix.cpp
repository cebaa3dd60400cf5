// The latency timer on Linux: the usb-serial drivers that have one (ftdi_sio)
// show it in sysfs, and take the request for low latency (1 ms) through
// TIOCSSERIAL, which lasts until the adapter is unplugged.

#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <fstream>

#include "serial/latency.h"

namespace zuv {

std::optional<int> sysfs_latency_timer(const std::string& dir, const std::string& node) {
    const std::size_t slash = node.find_last_of('/');
    const std::string name = slash == std::string::npos ? node : node.substr(slash + 1);
    if (name.empty()) return std::nullopt;
    std::ifstream file(dir + "/" + name + "/latency_timer");
    int timer = -1;
    if (!(file >> timer) || timer < 0) return std::nullopt;
    return timer;
}

low_latency_outcome request_low_latency(int fd) {
    serial_struct info{};
    if (ioctl(fd, TIOCGSERIAL, &info) != 0) return {low_latency_result::unsupported, errno};
    if ((info.flags & ASYNC_LOW_LATENCY) != 0) return {low_latency_result::already};
    info.flags |= ASYNC_LOW_LATENCY;
    if (ioctl(fd, TIOCSSERIAL, &info) != 0) return {low_latency_result::refused, errno};
    return {low_latency_result::set};
}

const char* low_latency_name(low_latency_result r) {
    switch (r) {
    case low_latency_result::set: return "set";
    case low_latency_result::already: return "on";
    case low_latency_result::unsupported: return "unsupported";
    case low_latency_result::refused: return "refused";
    }
    return "";
}

}  // namespace zuv
