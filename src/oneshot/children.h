#pragma once
// Processes of this same program, one per port: each writes its standard
// output into a pipe of its own that the parent reads, reads its standard
// input from nothing (no child asks a question) and shares the parent's
// standard error. The parent stays single-threaded: it waits on every pipe
// at once, a bounded wait at a time. Implemented once per platform
// (children_posix.cpp, children_win32.cpp).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zuv {

struct child_process {
    std::intptr_t process = -1;  // a process id, or a process HANDLE
    std::intptr_t pipe = -1;     // the read end of its standard output
    bool running = false;        // the process has not ended yet
    bool pipe_open = false;      // its output may still bring bytes
    bool exited = false;         // it ended by returning a status (not by a signal or a crash)
    int status = 0;              // once ended: its status, 128 + the signal that ended it

    bool done() const { return !running && !pipe_open; }
};

// The program file this process runs.
std::string own_program_path();

// Starts program with args (without the program's own name); false with
// error set when it did not start.
bool start_child(const std::string& program, const std::vector<std::string>& args, child_process& child,
                 std::string& error);

// Waits at most wait_ms for output or an end among children, hands each
// child's new bytes to on_output (its index, the bytes), and marks the
// children that ended.
void wait_children(std::vector<child_process>& children, int wait_ms,
                   const std::function<void(std::size_t, std::string_view)>& on_output);

// Passes the interrupt key on to every child still running. On Windows the
// console gives it to every process on it already, so nothing is sent there.
void signal_children(std::vector<child_process>& children, int signal);

}  // namespace zuv
