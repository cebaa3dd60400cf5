// The trace's own lines: bytes in hex and as a C string, the time first.
#include "serial/port_trace.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "serial/port.h"

namespace zuv {
namespace {

TEST(TraceBytes, ShowEveryByteInHexAndAsText) {
    struct bytes_case {
        std::vector<std::uint8_t> bytes;
        const char* shown;
    } cases[] = {
        {{}, " | | \"\""},
        {{'V', 'e', 'r'}, " | 56 65 72 | \"Ver\""},
        {{0x03, '\r', '\n', '\t'}, " | 03 0d 0a 09 | \"\\x03\\r\\n\\t\""},
        {{'"', '\\', 0x7F, 0x80, 0xFF, 0x00}, " | 22 5c 7f 80 ff 00 | \"\\\"\\\\\\x7f\\x80\\xff\\x00\""},
    };
    // Each result is " | ", the hex bytes separated by spaces, " | ", then the bytes as a quoted C
    // string. \r, \n and \t keep their short forms, a quote and a backslash are escaped, and 0x00,
    // 0x7f and 0x80 to 0xff become \xNN. Empty input gives " | | \"\"".
    for (const bytes_case& c : cases) EXPECT_EQ(trace_bytes(c.bytes), c.shown);
}

TEST(PortTrace, EachEventIsOneLineStampedWithTheTimeSinceTheStart) {
    string_output sink;
    port_trace trace(sink);
    const std::uint8_t cut[] = {'a', 'b'};
    // One byte of two was sent: the line shows len=2 and sent=1 but the hex of the sent byte only,
    // and the CR in the error text is written escaped as \r.
    trace.wrote("COM2", std::span<const std::uint8_t>(cut, 1), 2, write_failed, "Input/output error\r");
    trace.read_failed("COM2", "gone");
    trace.opened("COM2", 9600, open_comm_prop_failed, nullptr);
    // A stamp is seconds with six decimals, and leading spaces are allowed before it for padding;
    // the rest of the line is captured as the event.
    const std::regex event(R"( *[0-9]+\.[0-9]{6} (.*))");
    std::vector<std::string> events;
    std::istringstream lines(sink.text);
    std::string line;
    std::getline(lines, line);
    // The header comes first and carries no time stamp, so it is read before the loop.
    EXPECT_EQ(line, "# zuvdigi port trace: seconds since the trace began (monotonic clock), event, port, details");
    while (std::getline(lines, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, event)) << line;
        events.push_back(m[1]);
    }
    // Event names are padded to one width ("read ", "open "), and an open with a null error text
    // gets no error part.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "write COM2 len=2 sent=1 result=-3 error=\"Input/output error\\r\" | 61 | \"a\"",
                          "read  COM2 failed error=\"gone\"",
                          "open  COM2 rate=9600 result=-3",
                      }));
}

}  // namespace
}  // namespace zuv
