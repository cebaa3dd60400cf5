#include "oneshot/fleet.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/interrupt.h"
#include "core/visible.h"
#include "firmware/upload.h"
#include "link/link_state.h"
#include "oneshot/bell_free_output.h"
#include "oneshot/children.h"
#include "oneshot/job.h"
#include "oneshot/job_report.h"
#include "oneshot/job_status.h"
#include "oneshot/json_line.h"

namespace zuv {

namespace {

using clock_type = std::chrono::steady_clock;

// The status of a child that could not be started: as a shell reports a
// program it could not run.
constexpr int status_not_started = 127;

struct port_run {
    int port;
    std::string name;           // "COM3"
    child_process child;
    std::string pending;        // output up to its next line feed
    clock_type::time_point started{};
    double seconds = 0;
    int status = 0;
    std::string message;        // the deciding line, when this process knows it
};

void show_line(const job_request& request, output& out, const port_run& run, std::string_view line) {
    if (request.json) {
        out.put(line);
        out.put("\n");
        return;
    }
    out.put(run.name);
    out.put(": ");
    // At a terminal a file's control bytes, passed on by the child, are shown.
    out.put(visible(out, line));
    out.put("\n");
}

void take_output(const job_request& request, output& out, port_run& run, std::string_view bytes) {
    run.pending.append(bytes);
    std::size_t end;
    while ((end = run.pending.find('\n')) != std::string::npos) {
        std::string_view line = std::string_view(run.pending).substr(0, end);
        // A Windows child writes CR LF; this process writes its own line ends.
        if (line.ends_with('\r')) line.remove_suffix(1);
        show_line(request, out, run, line);
        run.pending.erase(0, end + 1);
    }
}

// The table of every port, or with --json its object.
void summarize(const job_request& request, output& out, const std::vector<port_run>& runs, int status) {
    if (request.json) {
        std::vector<json_line> ports;
        for (const port_run& r : runs)
            ports.push_back(json_line("port")
                                .text("port", r.name)
                                .number("status", r.status)
                                .text("result", status_meaning(r.status))
                                .seconds("seconds", r.seconds));
        out.put(json_line("summary").number("status", status).objects("ports", ports).str());
        return;
    }
    out.print("%-6s %-20s %6s %8s\n", "port", "result", "status", "seconds");
    for (const port_run& r : runs)
        out.print("%-6s %-20s %6d %8.2f\n", r.name.c_str(), status_meaning(r.status), r.status, r.seconds);
}

int highest(const std::vector<port_run>& runs) {
    int status = 0;
    for (const port_run& r : runs) status = std::max(status, r.status);
    return status;
}

// Every port ends with status before any process started: message once, a
// result object per port with --json, and the summary.
int end_unstarted(const job_request& request, output& out, std::vector<port_run>& runs, int status,
                  const std::string& message) {
    for (port_run& r : runs) r.status = status;
    if (!request.json && !message.empty()) {
        out.put(visible(out, message));
        out.put("\n");
    }
    if (request.json)
        for (const port_run& r : runs) out.put(result_object(r.name, status, message, 0));
    summarize(request, out, runs, status);
    return status;
}

// A child that did not end by returning its status printed no result of its
// own: with --json it is given one here.
void end_run(const job_request& request, output& out, port_run& r) {
    r.seconds = std::chrono::duration<double>(clock_type::now() - r.started).count();
    if (!r.pending.empty() && !request.json) show_line(request, out, r, r.pending);
    r.pending.clear();
    if (r.status == status_not_started || !r.child.exited) {
        r.status = r.status == status_not_started ? r.status : r.child.status;
        if (request.json) out.put(result_object(r.name, r.status, r.message, r.seconds));
    } else {
        r.status = r.child.status;
    }
}

void start_runs(const job_request& request, std::vector<port_run>& runs, output& err) {
    const std::string program = own_program_path();
    for (port_run& r : runs) {
        r.started = clock_type::now();
        std::string error;
        if (start_child(program, single_port_arguments(request, r.port), r.child, error)) continue;
        r.status = status_not_started;
        r.message = "cannot start " + program + ": " + error;
        err.print("zuvdigi: %s: %s\n", r.name.c_str(), r.message.c_str());
    }
}

// Waits for every child, passing their lines on as they come; the interrupt
// key is passed on to them, and the wait goes on until each has ended.
void watch_runs(const job_request& request, output& out, std::vector<port_run>& runs) {
    std::vector<child_process> children;
    for (const port_run& r : runs) children.push_back(r.child);
    interrupt_catching catching;
    bool passed_on = false;
    auto all_done = [&] {
        return std::all_of(children.begin(), children.end(), [](const child_process& c) { return c.done(); });
    };
    while (!all_done()) {
        wait_children(children, interrupt_slice_ms,
                      [&](std::size_t i, std::string_view bytes) { take_output(request, out, runs[i], bytes); });
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (!children[i].done() || runs[i].child.done()) continue;
            runs[i].child = children[i];
            end_run(request, out, runs[i]);
        }
        if (const int signal = pending_interrupt(); signal != 0 && !passed_on) {
            signal_children(children, signal);
            passed_on = true;
        }
    }
}

// Without --yes at a terminal, the firmware questions are asked here once for
// every port, and the children are told the answer.
bool operator_agrees(const job_request& request, output& out, output& err) {
    bell_free_output questions(request.json ? err : out);
    stdio_console console(stdin, questions);
    // The refusal after a "no" is shown once, with the summary.
    string_output refusal;
    link_state link(console, refusal, err);
    if (!firmware_confirmed(link)) return false;
    firmware_warning(link);
    return true;
}

}  // namespace

int run_fleet(const job_request& request, output& out, output& err) {
    std::vector<port_run> runs;
    for (int port : request.ports) runs.push_back({port, port_name(port), {}, {}, {}, 0, 0, {}});
    std::string message;
    // The files are read once here, so that a refused file stops the job
    // before any port is touched.
    if (const int status = check_job_files(request, message); status != status_done)
        return end_unstarted(request, out, runs, status, message);
    job_request each = request;
    if (request.kind == job_kind::firmware && !request.yes) {
        if (!operator_agrees(request, out, err))
            return end_unstarted(request, out, runs, status_command_line_refused,
                                 "Zuvedidude Firmware will NOT be updated!");
        each.yes = true;
    }
    start_runs(each, runs, err);
    for (port_run& r : runs)
        if (r.status == status_not_started) end_run(request, out, r);
    watch_runs(request, out, runs);
    const int status = highest(runs);
    summarize(request, out, runs, status);
    return status;
}

}  // namespace zuv
