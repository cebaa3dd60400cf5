/*
 * Writes serial port events as text lines to an output sink. Each line holds the seconds since the
 * port_trace was built, the event name, the port and name=value fields; data bytes are shown both
 * as hex and as escaped text. The constructor writes a header line first, and every method builds
 * its text and hands it to event(), which stamps and writes it. Error texts are escaped like data,
 * so each event stays on one line.
 */
#include "serial/port_trace.h"

#include <cstdio>
#include <string>

namespace zuv {

namespace {

// High nibble first: 0x0A gives "0a".
void append_hex(std::string& s, std::uint8_t b) {
    static constexpr char hex[] = "0123456789abcdef";
    s.push_back(hex[b >> 4]);
    s.push_back(hex[b & 0x0F]);
}

// Printable ASCII from 0x20 to 0x7E goes through as is; quote and backslash are escaped so the
// closing quote stays unambiguous; others become \xNN, so 0x1B gives "\x1b".
void append_text_char(std::string& s, std::uint8_t b) {
    switch (b) {
    case '\r': s += "\\r"; return;
    case '\n': s += "\\n"; return;
    case '\t': s += "\\t"; return;
    case '"': s += "\\\""; return;
    case '\\': s += "\\\\"; return;
    default: break;
    }
    if (b >= 0x20 && b < 0x7F) {
        s.push_back(static_cast<char>(b));
        return;
    }
    s += "\\x";
    append_hex(s, b);
}

// The system's reason, quoted; its own line ends would split the event.
std::string reason(const char* error_text) {
    // A null text gives an empty string, so callers may append it unconditionally.
    if (error_text == nullptr) return {};
    std::string s = " error=\"";
    for (const char* p = error_text; *p != '\0'; ++p) append_text_char(s, static_cast<std::uint8_t>(*p));
    s += '"';
    return s;
}

// " name=value"
std::string field(const char* name, long value) { return std::string(" ") + name + "=" + std::to_string(value); }

}  // namespace

// Bytes 0x41 0x0D give: | 41 0d | "A\r".
std::string trace_bytes(std::span<const std::uint8_t> bytes) {
    std::string s = " |";
    for (std::uint8_t b : bytes) {
        s.push_back(' ');
        append_hex(s, b);
    }
    s += " | \"";
    for (std::uint8_t b : bytes) append_text_char(s, b);
    s += '"';
    return s;
}

port_trace::port_trace(output& sink) : sink_(sink), start_(std::chrono::steady_clock::now()) {
    sink_.put("# zuvdigi port trace: seconds since the trace began (monotonic clock), event, port, details\n");
}

void port_trace::event(const std::string& text) {
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
    char stamp[32];
    // Width 11 with six decimals lines up the stamps for the first 9999 seconds; after that the
    // field widens.
    std::snprintf(stamp, sizeof stamp, "%11.6f ", since.count());
    sink_.put(stamp + text + "\n");
}

void port_trace::opened(const char* port, long rate, int result, const char* error_text) {
    // The error reason is added only for a negative result.
    event(std::string("open  ") + port + field("rate", rate) + field("result", result) +
          (result < 0 ? reason(error_text) : std::string()));
}

void port_trace::closed() { event("close"); }

void port_trace::purged() { event("purge"); }

void port_trace::purged_input() { event("purge input"); }

void port_trace::wrote(const char* port, std::span<const std::uint8_t> sent, int len, int result,
                       const char* error_text) {
    // sent can be shorter than len, the count that was asked for.
    event(std::string("write ") + port +
          field("len", len) + field("sent", static_cast<long>(sent.size())) + field("result", result) +
          (result < 0 ? reason(error_text) : std::string()) + trace_bytes(sent));
}

void port_trace::read(const char* port, std::span<const std::uint8_t> got, int size, int timeout_ms) {
    // With nothing received, no byte section is written.
    event(std::string("read  ") + port +
          field("size", size) + field("timeout", timeout_ms) + field("got", static_cast<long>(got.size())) +
          (got.empty() ? std::string() : trace_bytes(got)));
}

void port_trace::latency(const char* port, const char* low_latency, const char* error_text, int timer_ms) {
    std::string text = std::string("latency ") + port;
    // A null low_latency leaves out that field and its reason, and a negative timer_ms leaves out
    // the timer.
    if (low_latency != nullptr) text += std::string(" low_latency=") + low_latency + reason(error_text);
    if (timer_ms >= 0) text += field("timer_ms", timer_ms);
    event(text);
}

void port_trace::read_failed(const char* port, const char* error_text) {
    event(std::string("read  ") + port + " failed" + reason(error_text));
}

}  // namespace zuv
