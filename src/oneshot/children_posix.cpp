// The children on POSIX: posix_spawn with the pipe's write end as standard
// output, waited on with poll() and reaped with waitpid(WNOHANG).

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/interrupt.h"
#include "oneshot/children.h"

// Each child gets a fresh pipe and inherits this process's environment; stdin comes from
// /dev/null. wait_children polls only the pipes still open, reads at most one chunk from each
// ready pipe, then reaps every running child without blocking. A child is done only once its pipe
// has hit end of file and it has been reaped, so callers keep calling wait_children until done()
// holds.
extern char** environ;

namespace zuv {

namespace {

// One read per ready pipe per call; any further buffered output is read on a later call.
constexpr std::size_t read_chunk = 4096;

void close_pipe(child_process& c) {
    close(static_cast<int>(c.pipe));
    c.pipe = -1;
    c.pipe_open = false;
}

void reap(child_process& c) {
    int wstatus = 0;
    const pid_t got = waitpid(static_cast<pid_t>(c.process), &wstatus, WNOHANG);
    // got is 0 while the child still runs, so running stays true and a later call tries again.
    if (got != static_cast<pid_t>(c.process)) return;
    c.running = false;
    c.exited = WIFEXITED(wstatus);
    c.status = c.exited ? WEXITSTATUS(wstatus) : interrupted_status(WTERMSIG(wstatus));
}

}  // namespace

std::string own_program_path() {
    char path[PATH_MAX];
    // readlink writes no terminating NUL, so n alone bounds the string; on failure the bare
    // program name is used.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string("zuvdigi");
}

bool start_child(const std::string& program, const std::vector<std::string>& args, child_process& child,
                 std::string& error) {
    int fds[2];
    // Close-on-exec keeps both ends out of later children; the dup2 copy on fd 1 does not carry
    // the flag, so only that copy survives in the child.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The path is used as given, without a PATH search.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);  // the child's copy is the only one left: its end is the pipe's end
    if (rc != 0) {
        close(fds[0]);
        error = std::strerror(rc);
        return false;
    }
    child.process = pid;
    child.pipe = fds[0];
    child.running = true;
    child.pipe_open = true;
    return true;
}

void wait_children(std::vector<child_process>& children, int wait_ms,
                   const std::function<void(std::size_t, std::string_view)>& on_output) {
    std::vector<pollfd> fds;
    std::vector<std::size_t> owner;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (!children[i].pipe_open) continue;
        fds.push_back({static_cast<int>(children[i].pipe), POLLIN, 0});
        owner.push_back(i);
    }
    // With no open pipes, poll just sleeps for wait_ms, and reaping below still runs.
    const int ready = poll(fds.data(), fds.size(), wait_ms);
    for (std::size_t k = 0; ready > 0 && k < fds.size(); ++k) {
        if (fds[k].revents == 0) continue;
        child_process& c = children[owner[k]];
        char buf[read_chunk];
        const ssize_t n = read(static_cast<int>(c.pipe), buf, sizeof buf);
        if (n > 0) {
            on_output(owner[k], std::string_view(buf, static_cast<std::size_t>(n)));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            close_pipe(c);
        }
    }
    for (child_process& c : children)
        if (c.running) reap(c);
}

void signal_children(std::vector<child_process>& children, int signal) {
    for (const child_process& c : children)
        if (c.running) kill(static_cast<pid_t>(c.process), signal);
}

}  // namespace zuv
