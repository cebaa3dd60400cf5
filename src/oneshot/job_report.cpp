#include "oneshot/job_report.h"

#include <string_view>
#include <utility>

#include "core/messages.h"
#include "firmware/firmware_state.h"
#include "firmware/upload.h"
#include "oneshot/job_status.h"
#include "oneshot/json_line.h"

namespace zuv {

namespace {

constexpr std::string_view error_head = message_heads[0];

bool blank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

// The operator's messages, and every line of the console that matters
// ("Connected at"), open with a BEL; dots, dumps and counts do not. A
// message may follow the serial test's dots on their line: it starts at its
// BEL.
bool holds_message(std::string_view raw) { return raw.find('\a') != std::string_view::npos; }

std::string_view message_part(std::string_view raw) {
    const std::size_t bel = raw.find('\a');
    return bel == std::string_view::npos ? raw : raw.substr(bel);
}

// The line as shown: from its message on, without BEL characters.
std::string shown_text(std::string_view raw) {
    std::string text;
    for (char c : message_part(raw))
        if (c != '\a') text.push_back(c);
    return text;
}

}  // namespace

std::string result_object(const std::string& port, int status, const std::string& message, double seconds) {
    return json_line("result")
        .text("port", port)
        .number("status", status)
        .text("result", status_meaning(status))
        .text("message", message)
        .seconds("seconds", seconds)
        .str();
}

job_report::job_report(output& out, report_format format, std::string port)
    : out_(out), format_(format), port_(std::move(port)) {}

bool job_report::is_terminal() const { return format_ == report_format::text && out_.is_terminal(); }

void job_report::write(const char* data, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) take(data[i]);
}

void job_report::take(char c) {
    if (carriage_return_) {
        carriage_return_ = false;
        if (c != '\n') {
            // A CR inside a line starts it again: the progress line.
            partial_.clear();
            rewriting_ = true;
        }
    }
    if (c == '\r') {
        // A CR before the LF belongs to the line end (a Windows error text).
        carriage_return_ = true;
    } else if (c == '\n') {
        if (!rewriting_) lines_.push_back(partial_);
        partial_.clear();
        rewriting_ = false;
    } else if (!rewriting_) {
        partial_.push_back(c);
    }
}

void job_report::end_partial_line() {
    if (!partial_.empty() && !rewriting_) lines_.push_back(partial_);
    partial_.clear();
    carriage_return_ = false;
    rewriting_ = false;
}

// What the text since the last event shows: its last line, or after a
// failure its last message. A step that succeeded is never summed up by an
// error: those it printed were retries ("..., resending."), silent in text.
job_report::shown job_report::reduce(bool ok) {
    end_partial_line();
    shown s;
    std::string last_message;
    std::string last_not_error;
    for (const std::string& raw : lines_) {
        const std::string text = shown_text(raw);
        if (blank(text)) continue;
        s.lines.push_back(text);
        s.line = text;
        if (holds_message(raw)) last_message = text;
        if (begins_message(message_part(raw))) s.reports_failure = true;
        if (!text.starts_with(error_head)) last_not_error = text;
    }
    if (!ok && !last_message.empty()) s.line = last_message;
    if (ok && s.line.starts_with(error_head)) s.line = last_not_error;
    lines_.clear();
    return s;
}

void job_report::show(const std::string& line) {
    if (line.empty()) return;
    last_line_ = line;
    if (format_ == report_format::json) return;
    if (progress_open_) out_.put("\n");
    progress_open_ = false;
    out_.put(line);
    out_.put("\n");
}

void job_report::emit(const std::string& json_text) {
    if (format_ == report_format::json) out_.put(json_text);
}

// Text printed outside every step (the "Disconnected" after a download, a
// request the port refused) is shown the same way.
void job_report::flush_between_steps() {
    const shown s = reduce(false);
    if (s.line.empty()) return;
    if (s.reports_failure && deciding_line_.empty()) deciding_line_ = s.line;
    show(s.line);
    emit(json_line("message").text("port", port_).text("text", s.line).texts("lines", s.lines).str());
}

void job_report::step_started(job_step step) {
    flush_between_steps();
    step_ = step;
    last_percent_ = 0;
    last_tenth_ = 0;
    emit(json_line("start").text("port", port_).text("step", job_step_name(step)).str());
}

void job_report::step_ended(job_step step, bool ok) {
    const shown s = reduce(ok);
    step_.reset();
    if (!ok && deciding_line_.empty()) deciding_line_ = s.line;
    show(s.line);
    emit(json_line("end")
             .text("port", port_)
             .text("step", job_step_name(step))
             .flag("ok", ok)
             .text("message", s.line)
             .texts("lines", s.lines)
             .str());
}

void job_report::packet_refused(int next_try) {
    emit(json_line("retry")
             .text("port", port_)
             .text("step", step_ ? job_step_name(*step_) : "")
             .number("reply", 0x15)
             .number("try", next_try)
             .str());
}

void job_report::record_refused(unsigned long line, int reply, int errors) {
    emit(json_line("retry")
             .text("port", port_)
             .text("step", step_ ? job_step_name(*step_) : "")
             .number("reply", reply)
             .number("line", static_cast<long long>(line))
             .number("errors", errors)
             .str());
}

void job_report::progressed(long done, long total) {
    if (total <= 0) return;
    const int percent = static_cast<int>(static_cast<long long>(done) * 100 / total);
    if (format_ == report_format::json) {
        if (percent <= last_percent_) return;
        last_percent_ = percent;
        emit(json_line("progress")
                 .text("port", port_)
                 .text("step", step_ ? job_step_name(*step_) : "")
                 .number("done", done)
                 .number("total", total)
                 .number("percent", percent)
                 .str());
        return;
    }
    if (step_ == job_step::records) draw_progress(done, total);
}

// The console's progress line: rewritten in place at a terminal, elsewhere
// one line each time another tenth is done.
void job_report::draw_progress(long done, long total) {
    const std::int64_t elapsed = fw_ != nullptr ? fw_->clock() - fw_->start_time : 0;
    const std::string line = progress_line(elapsed, done, total);
    if (out_.is_terminal()) {
        out_.put(line);
        progress_open_ = true;
        return;
    }
    const int tenth = static_cast<int>(static_cast<long long>(done) * 10 / total);
    if (tenth <= last_tenth_) return;
    last_tenth_ = tenth;
    out_.put(std::string_view(line).substr(1));  // without the CR
    out_.put("\n");
}

double job_report::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void job_report::finish(int status) {
    if (step_) step_ended(*step_, false);
    flush_between_steps();
    if (progress_open_) out_.put("\n");
    progress_open_ = false;
    result_message_ = status != status_done && !deciding_line_.empty() ? deciding_line_ : last_line_;
    emit(result_object(port_, status, result_message_, seconds()));
}

}  // namespace zuv
