/*
 * Starts the program: main parses the command line and either ends at once with the parser's
 * status or hands the request to the file check, the port list, a one-shot job, the map writer or
 * the console. For the console, run_console opens any trace file, wires a port trace into the link
 * and picks the line editor or a plain stdio console before running the shell.
 */
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "core/output.h"
#include "map/map_command.h"
#include "oneshot/oneshot.h"
#include "serial/port_list.h"
#include "serial/port_trace.h"
#include "shell/file_check.h"
#include "shell/line_editor.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "shell/state.h"

namespace {

// Deleter for file_handle, so the trace file is closed on every return from run_console.
struct closed_file {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
};
using file_handle = std::unique_ptr<std::FILE, closed_file>;

// The console, with line editing where both ends are a terminal, and with
// the port's events in the trace file when one was asked for.
int run_console(const zuv::start_request& request, zuv::output& out, zuv::output& err) {
    file_handle trace_file;
    if (!request.trace_file.empty()) {
        trace_file.reset(std::fopen(request.trace_file.c_str(), "w"));
        if (!trace_file) {
            err.print("zuvdigi: cannot write the trace file %s: %s\n", request.trace_file.c_str(),
                      std::strerror(errno));
            // A trace file that cannot be opened for writing ends the run with status 2 before any
            // console starts.
            return 2;
        }
        // Each event reaches the file at once, so a killed run keeps its trace.
        std::setvbuf(trace_file.get(), nullptr, _IONBF, 0);
    }
    zuv::file_output trace_out(trace_file.get());
    std::unique_ptr<zuv::port_trace> trace;
    if (trace_file) trace = std::make_unique<zuv::port_trace>(trace_out);

    zuv::stdio_console plain(stdin, out);
    // A null editor means no line editing, so the plain console is used instead.
    const std::unique_ptr<zuv::console_input> editor = zuv::make_line_editor(stdin, stdout, out);
    // st is declared after the trace, trace_out and the file, so it is destroyed before the
    // objects it writes through.
    zuv::app_state st(editor ? *editor : plain, out, err);
    st.link.trace = trace.get();
    return zuv::run_shell(st);
}

}  // namespace

int main(int argc, char** argv) {
    // Both streams are unbuffered, so prompts and messages appear in order without waiting for a
    // flush.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    zuv::file_output out(stdout);
    zuv::file_output err(stderr);
    const zuv::start_request request = zuv::parse_command_line(argc, argv, out, err);
    switch (request.action) {
    case zuv::start_action::done:
        return request.status;
    case zuv::start_action::check:
        return zuv::check_files(request.check_items, out, request.strictness);
    case zuv::start_action::list_ports:
        zuv::list_ports(out);
        return 0;
    case zuv::start_action::job:
        return zuv::run_oneshot(request.job, out, err);
    case zuv::start_action::map:
        return zuv::run_map(request.map, out, err);
    case zuv::start_action::console:
        break;
    }
    return run_console(request, out, err);
}
