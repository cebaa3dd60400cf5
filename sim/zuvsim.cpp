// zuvsim: a Zuvedidude on a pseudo-terminal, for the link tests and for trying
// the utility without a device. It publishes the terminal as a COM port (a
// port-map symlink, or a path of the caller's choice), prints one line when it
// is ready, logs every byte it receives, checks the line settings the host put
// on the terminal against the rate the device runs at, and records what a
// download or a firmware upload delivered.

#include <fcntl.h>
#include <sys/prctl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "device.h"
#include "line.h"
#include "options.h"
#include "exit_status.h"
#include "pty.h"
#include "record_files.h"
#include "truth.h"

namespace {

using namespace zuvsim;

volatile std::sig_atomic_t stop_requested = 0;

// Closing the master throws away what the host has not read yet, and the
// master cannot see how far the host has read; so a hang-up waits this long
// after the last byte sent, for a host that reads to have it.
constexpr auto hang_up_linger = milliseconds(200);

void on_stop_signal(int) { stop_requested = 1; }

class sim_files {
public:
    explicit sim_files(const sim_config& cfg) {
        if (!cfg.log_path.empty()) log_ = open_out(cfg.log_path);
        if (!cfg.trace_path.empty()) trace_ = open_out(cfg.trace_path);
    }
    void log(std::string_view bytes) { write_all(log_, bytes); }
    void trace(const std::string& line) { write_all(trace_, line + "\n"); }

private:
    static int open_out(const std::string& path) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) fail("cannot write " + path);
        return fd;
    }
    static void write_all(int fd, std::string_view bytes) {
        while (fd >= 0 && !bytes.empty()) {
            const ssize_t n = write(fd, bytes.data(), bytes.size());
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    int log_ = -1;
    int trace_ = -1;
};

// Sends what the device said; a host that does not read in time loses it, as
// a real line would.
void send_to_host(int master, const std::string& bytes) {
    std::size_t done = 0;
    for (int tries = 0; done < bytes.size() && tries < 200; ++tries) {
        const ssize_t n = write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        pollfd pfd{master, POLLOUT, 0};
        (void)poll(&pfd, 1, 5);
    }
}

timespec to_timespec(duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(d, duration::zero())).count();
    return {static_cast<std::time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// The paced departures whose lateness is kept for the trace's summary.
constexpr std::size_t max_lateness_samples = 1 << 16;

// How late the system's timed waits wake, learnt from the emulator's own
// (tens of microseconds on a virtual machine, whatever the timer's slack): a
// paced wait wakes this much early and spins the rest. The margin is the
// median of the last few, so a wait that a busy machine delayed by far does
// not make every later one spin for as long, which would take the processor
// from the host.
class wake_margin {
public:
    duration margin() const { return margin_; }

    void woke_late_by(duration late) {
        recent_[next_++ % recent_.size()] = std::max(late, duration::zero());
        std::array<duration, 32> sorted = recent_;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        margin_ = std::min(sorted[sorted.size() / 2], duration(max_margin));
    }

private:
    static constexpr auto max_margin = std::chrono::microseconds(100);
    std::array<duration, 32> recent_{};
    std::size_t next_ = 0;
    duration margin_ = duration::zero();
};

struct sim_run {
    sim_run(const sim_config& config, sim_files& sim_files, int master_fd, int openings)
        : cfg(config), files(sim_files), master(master_fd), watch(openings), line(config.line),
          truth(config.line.chaos) {}

    const sim_config& cfg;
    sim_files& files;
    int master;
    int watch;  // the terminal's openings and closings, or -1
    device dev{};
    serial_line line;
    session_truth truth;
    std::string last_fault;
    std::string last_line_note;
    bool host_present = false;
    time_point last_sent = time_point::min();
    wake_margin timer{};
    std::vector<duration> lateness{};  // paced: how long after its time each departure went
    time_point deaf_until = time_point::min();  // --read-delay: nothing is read before

    void record(const device_output& out) {
        for (const std::string& t : out.trace) files.trace(t);
        for (const std::string& t : truth.device_kept(out)) files.trace(t);
        if (out.download && !cfg.received_dir.empty()) {
            const std::string error = write_download(cfg.received_dir, *out.download);
            files.trace(error.empty() ? "record: download in " + cfg.received_dir : "record: " + error);
        }
        if (out.loader_records && !cfg.image_dir.empty()) record_image(*out.loader_records);
    }

    void record_image(const std::vector<std::string>& records) {
        const std::string error = write_loader_image(cfg.image_dir, records);
        files.trace(error.empty() ? "record: image in " + cfg.image_dir : "record: " + error);
    }

    void send(time_point at, const device_output& out, long rate) {
        record(out);
        line.to_host(at, out.bytes, out.hang_up, rate);
    }

    void check_line(const host_setting& setting, long rate_before) {
        const std::string fault = line_fault(setting, rate_before, dev.rate);
        if (!fault.empty() && fault != last_fault) files.trace("fault: " + fault);
        last_fault = fault;
    }

    // What the line did to bytes, once for a run of the same: a device that
    // talks on its own at a wrong rate would fill the trace.
    void trace_line(const std::vector<std::string>& notes) {
        for (const std::string& t : notes) {
            if (t != last_line_note) files.trace(t);
            last_line_note = t;
        }
    }

    void note_faults(const std::vector<line_note>& notes) {
        for (const std::string& t : truth.line_faults(notes)) files.trace(t);
    }

    void deliver(const arrival& a) {
        trace_line(a.trace);
        note_faults(a.faults);
        const long rate_before = dev.rate;
        if (a.host_closed) {
            // The line is not reset here: the host may already have opened it
            // again and set its new rate, which a reset would overwrite.
            last_fault.clear();
            device_output out;
            device_host_closed(dev, a.at, out);
            send(a.at, out, rate_before);
            return;
        }
        // Byte by byte: a reply goes at the rate the device ran at when the
        // byte that asked for it came, and a rate change may come mid-way.
        for (std::size_t i = 0; i < a.bytes.size() && !dev.hung_up; ++i) {
            device_output out;
            const long rate = dev.rate;
            const std::string_view byte = std::string_view(a.bytes).substr(i, 1);
            files.log(byte.substr(0, device_receive(dev, a.at, byte, out)));
            send(a.at, out, rate);
        }
        check_line(a.setting, rate_before);
    }

    void tick(time_point t) {
        device_output out;
        device_tick(dev, t, out);
        send(t, out, dev.rate);
    }

    // Returns false once the device has hung up and the line is to close.
    bool step(time_point now) {
        while (!dev.hung_up) {
            const auto a = line.take_arrival(now, dev.rate);
            if (!a) break;
            if (device_next_wake(dev) <= a->at) tick(a->at);
            deliver(*a);
        }
        tick(now);
        line.idle(now, dev.rate);
        // The host's rate decides what its UART makes of what leaves now.
        const time_point due = line.next_departure();
        const long host_rate = due <= now ? read_host_setting(master).rate : -1;
        const serial_line::departure d = line.take_departures(now, host_rate);
        trace_line(d.trace);
        note_faults(d.faults);
        if (!d.bytes.empty()) {
            if (cfg.line.pace && lateness.size() < max_lateness_samples) lateness.push_back(sim_clock::now() - due);
            send_to_host(master, d.bytes);
            last_sent = now;
        }
        return !d.hang_up;
    }

    // True when the host had written something. Closings come first: bytes
    // written before one may have been written at another rate.
    bool read_host() {
        note_openings();
        if (sim_clock::now() < deaf_until) return false;
        char buf[4096];
        bool got = false;
        for (;;) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return got;
            const time_point read_at = sim_clock::now();
            got = host_present = true;
            const std::string_view bytes(buf, static_cast<std::size_t>(n));
            truth.host_wrote(bytes);
            line.from_host(read_at, bytes, read_host_setting(master));
        }
    }

    // True when something came from the host before limit ran out.
    bool wait_for_host(duration limit) {
        note_openings();
        if (const time_point now = sim_clock::now(); now < deaf_until) {
            // What the host writes meanwhile waits in the terminal.
            const timespec pause = to_timespec(std::min(limit, deaf_until - now));
            (void)nanosleep(&pause, nullptr);
            return false;
        }
        pollfd pfd{master, POLLIN, 0};
        const timespec ts = to_timespec(limit);
        if (ppoll(&pfd, 1, &ts, nullptr) <= 0) return false;
        if ((pfd.revents & POLLIN) != 0) read_host();
        if ((pfd.revents & POLLHUP) != 0) {
            // No host has the port open: the master reports a hang-up until one opens it.
            if (host_present) line.host_closed(sim_clock::now());
            host_present = false;
            wait_for_opening(limit);
        }
        return true;
    }

    void note_openings() {
        const openings seen = openings_seen(watch);
        if (seen.closed > 0) line.port_closed();
        if (seen.opened > 0 && cfg.read_delay > milliseconds(0)) deaf_until = sim_clock::now() + cfg.read_delay;
    }

    // Until a program opens the port, or limit: woken by the watch, or a
    // look every 2 ms without one.
    void wait_for_opening(duration limit) {
        if (watch >= 0) {
            note_openings();
            pollfd pfd{watch, POLLIN, 0};
            const timespec ts = to_timespec(limit);
            (void)ppoll(&pfd, 1, &ts, nullptr);
            note_openings();
            return;
        }
        const timespec pause = to_timespec(std::min<duration>(limit, milliseconds(2)));
        (void)nanosleep(&pause, nullptr);
    }

    // Reads the host without sleeping until `until`; true when it wrote.
    bool spin_for_host(time_point until) {
        while (stop_requested == 0 && sim_clock::now() < until)
            if (read_host()) return true;
        return false;
    }

    // A paced byte reaches the host at its time to the microsecond: a timed
    // wait wakes tens of microseconds late on a busy or virtual machine, so
    // this one sleeps until a margin before the time, learnt from its own
    // lateness, and spins the rest, still reading the host.
    void wait_precisely(time_point due) {
        const time_point wake = due - timer.margin();
        const time_point now = sim_clock::now();
        if (wake > now) {
            if (wait_for_host(wake - now)) return;
            timer.woke_late_by(sim_clock::now() - wake);
        }
        (void)spin_for_host(due);
    }


    // Returns false when the device hung up.
    bool loop() {
        const time_point end = cfg.lifetime_s > 0 ? sim_clock::now() + std::chrono::seconds(cfg.lifetime_s) : never;
        while (stop_requested == 0) {
            const time_point now = sim_clock::now();
            if (now >= end) return true;
            if (!step(now)) return false;
            const time_point wake = std::min({line.next_arrival(), line.next_departure(), line.next_idle_burst(),
                                              device_next_wake(dev), end, now + milliseconds(100)});
            // Only a departure needs its time kept: an arrival's time is
            // computed, and the reply it makes is dated from it.
            if (cfg.line.pace && wake == line.next_departure()) wait_precisely(wake);
            else wait_for_host(wake - now);
        }
        return true;
    }

    void linger() {
        if (last_sent == time_point::min()) return;
        const timespec pause = to_timespec(last_sent + hang_up_linger - sim_clock::now());
        while (stop_requested == 0 && nanosleep(&pause, nullptr) != 0 && errno == EINTR) {
        }
    }

    // How well the paced line kept its time, for the trace: the median and
    // the 90th percentile of how long after its time each departure went.
    void trace_lateness() {
        if (lateness.empty()) return;
        std::sort(lateness.begin(), lateness.end());
        auto us = [](duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
        char text[160];
        std::snprintf(text, sizeof text, "line: %zu paced departures, sent %.1f us after their time (median), %.1f us (90 %%)",
                      lateness.size(), us(lateness[lateness.size() / 2]), us(lateness[lateness.size() * 9 / 10]));
        files.trace(text);
    }

    // What the host wrote before it went, arrived or not, is logged too.
    void log_the_rest() {
        read_host();
        files.log(line.undelivered(dev.rate));
    }
};

}  // namespace

int main(int argc, char** argv) {
    const sim_config cfg = parse_options(argc, argv);
    std::signal(SIGTERM, on_stop_signal);
    std::signal(SIGINT, on_stop_signal);
    std::signal(SIGHUP, on_stop_signal);
    std::signal(SIGPIPE, SIG_IGN);
    // A paced line sleeps until each byte is due; the default timer slack
    // (50 us) would make every such sleep late by up to a tenth of a
    // character time at 19200.
    (void)prctl(PR_SET_TIMERSLACK, 1UL);

    std::string slave_path;
    const int master = open_master(slave_path);
    set_unconfigured_line(master);
    if (cfg.share && chmod(slave_path.c_str(), 0666) != 0) fail("cannot share " + slave_path);
    const int held = cfg.hold ? hold_port(slave_path) : -1;
    sim_files files(cfg);
    publish(cfg.link, slave_path);

    sim_run run(cfg, files, master, watch_openings(slave_path));
    device_start(run.dev, cfg.device);
    std::printf("zuvsim: ready on %s as %s\n", slave_path.c_str(), cfg.link.c_str());
    std::fflush(stdout);

    if (run.loop()) run.log_the_rest();
    else run.linger();
    run.trace_lateness();
    const auto records = device_loader_records(run.dev);
    if (records && !cfg.image_dir.empty()) run.record_image(*records);
    run.truth.loader_at_exit(records);
    if (!cfg.truth_path.empty()) {
        if (const std::string error = write_whole_file(cfg.truth_path, run.truth.json()); !error.empty())
            files.trace("record: " + error);
    }

    unpublish(cfg.link, slave_path);
    if (held >= 0) close(held);
    close(master);
    return exit_stopped;
}
