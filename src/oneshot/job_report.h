#pragma once
// What one job on one port shows. The subsystems print the console's
// messages into the report and tell it each step as it starts and ends; the
// report shows each step as at most one line: the step's last line when it
// succeeded, its last message (the one that decided) when it failed, without
// BEL characters. With --json every event is one JSON object on its own
// line instead, and the job ends with its result object.
//
// A carriage return that does not end a line starts the console's progress
// line again; the report draws the firmware progress itself (rewritten in
// place at a terminal, a line every 10 % elsewhere), so that text is
// dropped.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/job_observer.h"
#include "core/output.h"

namespace zuv {

struct firmware_state;

enum class report_format { text, json };

// The --json object that ends the job on port: its status, what the status
// means, the line that decided it and how long the job took. The job for
// several ports writes it for a port whose process could not write its own.
std::string result_object(const std::string& port, int status, const std::string& message, double seconds);

class job_report final : public output, public job_observer {
public:
    // port names the port in every JSON object ("COM3").
    job_report(output& out, report_format format, std::string port);

    // The clock of the firmware progress line.
    void time_firmware_progress_with(const firmware_state& fw) { fw_ = &fw; }

    void write(const char* data, std::size_t len) override;
    bool is_terminal() const override;

    void step_started(job_step step) override;
    void step_ended(job_step step, bool ok) override;
    void packet_refused(int next_try) override;
    void record_refused(unsigned long line, int reply, int errors) override;
    void progressed(long done, long total) override;
    void port_failed() override { port_failed_ = true; }

    // The line that decided the result finish reported.
    const std::string& result_message() const { return result_message_; }

    // Whether the system refused a write during the job.
    bool port_failure_seen() const { return port_failed_; }

    // Ends the job with status: a step an exception cut short ends as
    // failed, what was printed after the last step is shown, and with
    // --json the result object follows.
    void finish(int status);

private:
    struct shown {
        std::string line;                // what the step shows; empty for nothing
        std::vector<std::string> lines;  // everything it printed, without BELs and blank lines
        bool reports_failure = false;    // an "Error: " (or like) message among them
    };

    void take(char c);
    void end_partial_line();
    shown reduce(bool ok);
    void show(const std::string& line);
    void emit(const std::string& json_text);
    void flush_between_steps();
    void draw_progress(long done, long total);
    double seconds() const;

    output& out_;
    report_format format_;
    std::string port_;
    const firmware_state* fw_ = nullptr;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();

    // The text printed since the last step event.
    std::vector<std::string> lines_;
    std::string partial_;
    bool carriage_return_ = false;  // the last byte was a CR whose meaning the next byte tells
    bool rewriting_ = false;        // inside a progress line, up to its line feed

    std::optional<job_step> step_;
    int last_percent_ = 0;         // JSON progress: the last whole percent reported
    int last_tenth_ = 0;           // text progress: the last 10 % line shown
    bool progress_open_ = false;   // a progress line stands at a terminal without its line feed
    bool port_failed_ = false;
    std::string last_line_;        // the last line shown
    std::string deciding_line_;    // the message of the first failure
    std::string result_message_;
};

}  // namespace zuv
