// zuvsim, the emulated device, for a C++ test or benchmark: the one place in
// C++ that starts it, waits for its ready line and cleans up after it (the
// shell runners have tests/lib/zuvsim.sh, Python tests/lib/zuvsim.py).
//
// It is published as COM1 in a private port map (port_map.h; XDG_CONFIG_HOME
// points at it meanwhile), with the caller's options; @RUN@ in an option
// stands for the map's private folder, where zuvsim also writes every byte it
// receives (rx), its events (trace) and its standard error (sim.err):
//
//     zuvsim_process sim(ZUV_SIM_PATH, {"--pace", "--received", "@RUN@/received"});
//     ... open COM1 ...
//     sim.stop();                       // its exit status: 0 when stopped
//     sim.read("received/conf.bin"), sim.trace(), sim.log()
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "port_map.h"

namespace zuv::testing {

class zuvsim_process {
public:
    zuvsim_process(const std::string& zuvsim, const std::vector<std::string>& options) {
        std::vector<std::string> args{zuvsim,      "--link",  map_.entry(1).string(), "--log", path("rx"),
                                      "--trace",   path("trace"), "--lifetime", "600"};
        for (std::string option : options) {
            for (std::size_t at; (at = option.find("@RUN@")) != std::string::npos;)
                option.replace(at, 5, map_.dir().string());
            args.push_back(option);
        }
        start(args);
        wait_until_ready();
    }
    ~zuvsim_process() { stop(); }
    zuvsim_process(const zuvsim_process&) = delete;
    zuvsim_process& operator=(const zuvsim_process&) = delete;

    // The run's private folder.
    const std::filesystem::path& dir() const { return map_.dir(); }
    // A file zuvsim wrote in it, e.g. "received/conf.bin"; empty when missing.
    std::string read(const std::filesystem::path& name) const {
        std::ifstream in(dir() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string trace() const { return read("trace"); }
    std::string log() const { return read("rx"); }

    // Stops zuvsim and waits for it: its exit status, 128 + N for a signal N
    // (0 when stopped or after a hang-up).
    int stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            status_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
            pid_ = -1;
        }
        return status_;
    }

private:
    std::string path(const char* name) const { return (map_.dir() / name).string(); }

    void start(std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int ready[2];
        if (pipe(ready) != 0) throw setup_error("cannot make a pipe for zuvsim's ready line");
        const int err = open(path("sim.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = fork();
        if (pid_ < 0) throw setup_error("cannot start zuvsim");
        if (pid_ == 0) {
            dup2(ready[1], 1);
            if (err >= 0) dup2(err, 2);
            close(ready[0]);
            close(ready[1]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(ready[1]);
        if (err >= 0) close(err);
        ready_fd_ = ready[0];
    }

    // One line, "zuvsim: ready ...", once the port is published; 10 s at most.
    void wait_until_ready() {
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd pfd{ready_fd_, POLLIN, 0};
            char buf[256];
            if (left.count() <= 0 || poll(&pfd, 1, static_cast<int>(left.count())) <= 0) break;
            const ssize_t n = ::read(ready_fd_, buf, sizeof buf);
            if (n <= 0) break;
            line.append(buf, static_cast<std::size_t>(n));
        }
        close(ready_fd_);
        ready_fd_ = -1;
        if (line.rfind("zuvsim: ready on ", 0) != 0) {
            stop();
            throw std::runtime_error("zuvsim did not report ready: " + line + read("sim.err"));
        }
    }

    private_port_map map_;
    pid_t pid_ = -1;
    int ready_fd_ = -1;
    int status_ = -1;
};

}  // namespace zuv::testing
