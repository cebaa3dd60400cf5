// A pseudo-terminal whose port side is published as COM1 in a private port
// map (port_map.h), the test holding the device's side: what the code under
// test opens as COM1 leads to the test, which reads what the host wrote and
// answers, by hand or from a device thread of its own (serve).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "port_map.h"

namespace zuv::testing {

class pty_line {
public:
    pty_line() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            const std::runtime_error error = setup_error("cannot make a pseudo-terminal");
            if (master_ >= 0) close(master_);
            throw error;
        }
        port_path_ = ptsname(master_);
        // A serial line has no echo: a device that talks before the host has
        // opened and set up the port must not read its own words back.
        termios raw{};
        if (tcgetattr(master_, &raw) == 0) {
            cfmakeraw(&raw);
            (void)tcsetattr(master_, TCSANOW, &raw);
        }
        std::error_code error;
        std::filesystem::create_symlink(port_path_, map_.entry(1), error);
        if (error) {
            close(master_);
            throw std::runtime_error("cannot publish " + port_path_ + " as COM1: " + error.message());
        }
    }
    ~pty_line() { hang_up(); }
    pty_line(const pty_line&) = delete;
    pty_line& operator=(const pty_line&) = delete;

    // The device's end; -1 once it hung up.
    int device() const { return master_; }
    // The port's device file, e.g. /dev/pts/3.
    const std::string& port_path() const { return port_path_; }
    const private_port_map& map() const { return map_; }

    // The device sends bytes to the host; false when they did not all go.
    bool send(std::string_view bytes) const {
        return write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }

    // What the host wrote that the device has not read yet, up to a pause
    // of idle_ms on the line.
    std::string receive(int idle_ms = 50) const {
        std::string got;
        char buf[4096];
        pollfd pfd{master_, POLLIN, 0};
        while (poll(&pfd, 1, idle_ms) > 0 && (pfd.revents & POLLIN) != 0) {
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

    // TIOCEXCL as a newcomer to the port finds it: 1 while the host holds the
    // port exclusively, 0 when not, -1 when the port cannot be opened.
    int exclusive_flag() const {
        const int fd = open(port_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        int excl = -1;
        if (fd >= 0) {
            (void)ioctl(fd, TIOCGEXCL, &excl);
            close(fd);
        }
        return excl;
    }

    // A device of the test's own on a thread: on_receive gets what the host
    // writes, as it comes, and may answer through send(). It ends at stop()
    // once the line is idle, so nothing the host wrote is missed.
    void serve(std::function<void(std::string_view)> on_receive) {
        stop();
        stopping_ = false;
        peer_ = std::thread([this, on_receive = std::move(on_receive)] {
            char buf[512];
            for (;;) {
                pollfd pfd{master_, POLLIN, 0};
                if (poll(&pfd, 1, 5) <= 0 || (pfd.revents & POLLIN) == 0) {
                    if (stopping_) return;
                    continue;
                }
                const ssize_t n = read(master_, buf, sizeof buf);
                if (n > 0) on_receive(std::string_view(buf, static_cast<std::size_t>(n)));
            }
        });
    }

    void stop() {
        if (!peer_.joinable()) return;
        stopping_ = true;
        peer_.join();
    }

    // The device goes: its thread ends and its side closes, so the host's
    // next read or write on the port fails.
    void hang_up() {
        stop();
        if (master_ >= 0) close(master_);
        master_ = -1;
    }

private:
    private_port_map map_;
    int master_ = -1;
    std::string port_path_;
    std::thread peer_;
    std::atomic<bool> stopping_{false};
};

}  // namespace zuv::testing
