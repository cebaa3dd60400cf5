// The POSIX port over a real pseudo-terminal: this test holds the master side,
// as the device would, and publishes the other side as COM1 in a private port map.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "serial/baud.h"
#include "serial/line_rate.h"
#include "serial/port.h"
#include "serial/port_trace.h"
#include "shell/shell.h"
#include "pty_device.h"
#include "test_state.h"

namespace zuv {
namespace {

namespace fs = std::filesystem;

using pty_port = testing::pty_device_test;

// Each rate is opened and closed in turn. The loop stops at the zero entry that ends `baud_table`.
TEST_F(pty_port, OpensRaw8N1AtEveryRateOfTheBaudTable) {
    for (long rate : baud_table) {
        if (rate == 0) break;
        ASSERT_EQ(open_port(con.st().link, "COM1", rate), open_ok) << rate << con.out.text;
        // The rate the terminal itself reports, besides the one the port state records below.
        EXPECT_EQ(get_line_rate(line_.device()), rate);
        termios tio{};
        ASSERT_EQ(tcgetattr(line_.device(), &tio), 0);
        // Eight data bits, with no parity, one stop bit and no RTS/CTS flow control on the next
        // line.
        EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8)) << rate;
        EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u) << rate;
        // The receiver is enabled and modem control lines are ignored.
        EXPECT_NE(tio.c_cflag & (CREAD | CLOCAL), 0u) << rate;
        // Raw input: no line editing, no echo, and no signals from control characters.
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u) << rate;
        // No XON/XOFF flow control, and a carriage return reaches the reader unchanged.
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL), 0u) << rate;
        EXPECT_EQ(tio.c_oflag & OPOST, 0u) << rate;
        EXPECT_EQ(con.st().link.port.rate, rate);
        close_port(con.st().link);
    }
    // A successful open at any table rate prints nothing.
    EXPECT_EQ(con.out.text, "");
}

// 28800 is missing from `baud_table`, so the open fails before the port is configured.
TEST_F(pty_port, RateOutsideTheTableIsRefusedAndLeavesNoPortOpen) {
    EXPECT_EQ(open_port(con.st().link, "COM1", 28800), open_comm_prop_failed);
    EXPECT_EQ(con.out.text, "\a\aError: Invalid baud rate 28800\n");
    EXPECT_FALSE(con.st().link.port.is_open());
    // Opening again at a table rate succeeds, so the refused open left neither the device nor the
    // port state held.
    EXPECT_EQ(open_port(con.st().link, "COM1", 19200), open_ok);  // nothing left locked
}

// While one handle holds COM1, a second open fails with EBUSY. Its message names the port-map
// entry and the pseudo-terminal it leads to.
TEST_F(pty_port, PortHeldByAnotherHandleCannotBeOpened) {
    ASSERT_EQ(open_port(con.st().link, "COM1", 19200), open_ok);
    testing::console_fixture other;
    EXPECT_EQ(open_port(other.st().link, "COM1", 19200), open_failed);
    EXPECT_EQ(other.out.text, "\a\aError: cannot open COM port COM1: Device or resource busy (COM1 is " +
                                  line_.map().entry(1).string() + " -> " + line_.port_path() +
                                  "; zuvdigi --list-ports shows the ports)\n");
    // Once the first handle closes, the other can open the port.
    close_port(con.st().link);
    EXPECT_EQ(open_port(other.st().link, "COM1", 19200), open_ok);
    close_port(other.st().link);
}

// Without an entry in the port map COMn is the built-in port /dev/ttyS(n-1);
// a name of another form is taken as the device itself.
TEST_F(pty_port, APortThatCannotBeOpenedNamesTheDeviceTriedAndWhereToLook) {
    // A port name and the full console message its failed open must print.
    struct open_case {
        const char* port;
        std::string out;
    } cases[] = {
        {"COM20", "\a\aError: cannot open COM port COM20: No such file or directory (COM20 is /dev/ttyS19; zuvdigi "
                  "--list-ports shows the ports)\n"},
        {"/nonexistent/tty", "\a\aError: cannot open COM port /nonexistent/tty: No such file or directory (zuvdigi "
                             "--list-ports shows the ports)\n"},
    };
    for (const open_case& c : cases) {
        // If this machine has a real `/dev/ttyS19`, opening COM20 could succeed, so that case is
        // skipped.
        if (fs::exists("/dev/ttyS19") && std::string(c.port) == "COM20") continue;
        // Cleared so that each case is compared only with its own message.
        con.out.text.clear();
        EXPECT_EQ(open_port(con.st().link, c.port, 19200), open_failed) << c.port;
        EXPECT_EQ(con.out.text, c.out);
    }
}

// The fixture's `exclusive_flag` reads 1 while the port is open and 0 after `close_port`.
TEST_F(pty_port, ExclusiveModeDoesNotOutliveTheClose) {
    ASSERT_EQ(open_port(con.st().link, "COM1", 19200), open_ok);
    EXPECT_EQ(exclusive_flag(), 1);
    close_port(con.st().link);
    EXPECT_EQ(exclusive_flag(), 0);
}

// The shell is left once by the `exit` command and once by end of input. Both ways must close the
// port and drop exclusive mode.
TEST_F(pty_port, LeavingTheProgramReleasesTheConnectedPort) {
    for (const char* input : {"exit\n", ""}) {
        testing::console_fixture session(input);
        ASSERT_EQ(open_port(session.st().link, "COM1", 19200), open_ok);
        // The port is marked connected, so leaving the shell has a connection to release.
        session.st().link.connected = 1;
        run_shell(session.st());
        EXPECT_FALSE(session.st().link.port.is_open()) << input;
        EXPECT_EQ(exclusive_flag(), 0) << input;
    }
}

// A map entry that is a symlink to a missing device fails with ENOENT, and the message shows the
// link's target.
TEST_F(pty_port, PortMapEntriesThatAreNoTerminalAreReported) {
    fs::create_symlink("/nonexistent/tty", line_.map().entry(2));
    EXPECT_EQ(open_port(con.st().link, "COM2", 19200), open_failed);
    EXPECT_EQ(con.out.text, "\a\aError: cannot open COM port COM2: No such file or directory (COM2 is " +
                                line_.map().entry(2).string() +
                                " -> /nonexistent/tty; zuvdigi --list-ports shows the ports)\n");
    con.out.text.clear();
    { std::FILE* f = std::fopen(line_.map().entry(3).c_str(), "w"); std::fclose(f); }
    EXPECT_EQ(open_port(con.st().link, "COM3", 19200), open_comm_prop_failed);
    EXPECT_EQ(con.out.text,
              "\a\aError: could not get the comm state for port COM3: Inappropriate ioctl for device\n");
    EXPECT_FALSE(con.st().link.port.is_open());
    // A null name is refused as `open_no_name`.
    EXPECT_EQ(open_port(con.st().link, nullptr, 19200), open_no_name);
}

// The trace without its time column, one event a line.
std::vector<std::string> trace_events(const std::string& trace) {
    std::vector<std::string> events;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("#")) continue;
        const std::size_t at = line.find_first_not_of(" 0123456789.");
        events.push_back(at == std::string::npos ? line : line.substr(at));
    }
    return events;
}

// Every port call is traced while `trace` is attached, including a failed open. The device's
// `o\0k` is read as 2 bytes, `ok`, because the NUL is dropped. A pseudo-terminal refuses the
// low-latency request, which appears as its own `latency` event.
TEST_F(pty_port, TraceRecordsEveryEventAsTheHostSawIt) {
    string_output sink;
    port_trace trace(sink);
    link_state& st = con.st().link;
    st.trace = &trace;
    ASSERT_EQ(open_port(st, "COM1", 19200), open_ok);
    const std::uint8_t hello[] = {'h', 'i', '\n'};
    ASSERT_EQ(write_port(st, "COM1", hello, 3), 3);
    device_sends(std::string("o\0k", 3));
    std::uint8_t buf[8];
    ASSERT_EQ(read_port(st, "COM1", buf, 8, 50), 2);
    // A zero time-out with nothing waiting returns 0 at once, and the trace shows no byte dump.
    ASSERT_EQ(read_port(st, "COM1", buf, 1, 0), 0);
    purge_input(st);
    purge_port(st);
    close_port(st);
    EXPECT_EQ(open_port(st, "COM9", 19200), open_failed);
    // Detached here, so this open and close are missing from the expected events, which end at the
    // COM9 failure.
    st.trace = nullptr;
    ASSERT_EQ(open_port(st, "COM1", 19200), open_ok);
    close_port(st);
    EXPECT_EQ(trace_events(sink.text), (std::vector<std::string>{
                                           "open  COM1 rate=19200 result=0",
                                           "latency COM1 low_latency=unsupported error=\"Inappropriate ioctl for device\"",
                                           "write COM1 len=3 sent=3 result=3 | 68 69 0a | \"hi\\n\"",
                                           "read  COM1 size=8 timeout=50 got=2 | 6f 6b | \"ok\"",
                                           "read  COM1 size=1 timeout=0 got=0",
                                           "purge input",
                                           "purge",
                                           "close",
                                           "open  COM9 rate=19200 result=-2 error=\"No such file or directory\"",
                                       }))
        << sink.text;
    // The header line is checked apart from the events, because `trace_events` drops it.
    EXPECT_TRUE(sink.text.starts_with("# zuvdigi port trace")) << sink.text;
}

// Nine bytes arrive with three NULs among them. The 3-byte read skips the NULs and returns `abc`
// as soon as it has them, far short of the 5000 ms time-out.
TEST_F(pty_port, ReadReturnsAsSoonAsTheBytesAreThereWithoutNulBytes) {
    ASSERT_EQ(open_port(con.st().link, "COM1", 19200), open_ok);
    device_sends(std::string("a\0b\0\0cdef", 9));
    std::uint8_t buf[16]{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read_port(con.st().link, "COM1", buf, 3, 5000), 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));  // did not wait for the time-out
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "abc");
    // The rest, `def`, arrives in a later read, and once input is empty a read returns 0 after its
    // 20 ms.
    EXPECT_EQ(read_port(con.st().link, "COM1", buf, 16, 20), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "def");
    EXPECT_EQ(read_port(con.st().link, "COM1", buf, 16, 20), 0);
}

// Bytes the device sent while the port was closed are discarded by the next open. `purge_port`
// then discards bytes that arrive while it is open.
TEST_F(pty_port, OpenDiscardsWhatTheDeviceSentBeforeAndPurgeDiscardsBothWays) {
    ASSERT_EQ(open_port(con.st().link, "COM1", 19200), open_ok);
    close_port(con.st().link);
    device_sends("stale");
    ASSERT_EQ(open_port(con.st().link, "COM1", 19200), open_ok);
    std::uint8_t buf[16];
    EXPECT_EQ(read_port(con.st().link, "COM1", buf, 16, 20), 0);
    device_sends("pending");
    purge_port(con.st().link);
    EXPECT_EQ(read_port(con.st().link, "COM1", buf, 16, 20), 0);
}

// The rate change writes "host <rate>", closes and reopens at once. Nothing
// written before the close may be lost, even when the device reads late.
TEST_F(pty_port, RateChangeNeverLosesTheHostCommand) {
    std::string sent;
    ASSERT_EQ(open_port(con.st().link, "COM1", 19200), open_ok);
    for (int i = 0; i < 100; ++i) {
        const std::string cmd = "host " + std::to_string(i % 2 == 0 ? 38400 : 9600) + "\n";
        ASSERT_EQ(write_port(con.st().link, "COM1", reinterpret_cast<const std::uint8_t*>(cmd.data()),
                             static_cast<int>(cmd.size())),
                  static_cast<int>(cmd.size()));
        sent += cmd;
        // Drained and then closed before the reopen at the new rate, as the rate change itself
        // does.
        drain_port(con.st().link);
        close_port(con.st().link);
        ASSERT_EQ(open_port(con.st().link, "COM1", i % 2 == 0 ? 38400 : 9600), open_ok);
        if (i % 10 == 9) {
            EXPECT_EQ(device_reads(), sent) << "after " << i + 1 << " changes";
            sent.clear();
        }
    }
}

// What the host wrote and the device has not read yet waits in the terminal,
// more than its reading side holds when the device reads late: draining and
// closing before a rate change must leave it there.
TEST_F(pty_port, WhatTheDeviceHasNotReadYetOutlivesTheDrainAndTheClose) {
    // 6000 letters followed by the command exceed what the pseudo-terminal's reading side holds,
    // so part of it is still pending in the terminal at the close.
    ASSERT_EQ(open_port(con.st().link, "COM1", 19200), 0);
    std::string sent;
    for (int i = 0; i < 6000; ++i) sent.push_back(static_cast<char>('A' + i % 26));
    sent += "host 38400\n";
    ASSERT_EQ(write_port(con.st().link, "COM1", reinterpret_cast<const std::uint8_t*>(sent.data()),
                         static_cast<int>(sent.size())),
              static_cast<int>(sent.size()));
    drain_port(con.st().link);
    close_port(con.st().link);
    EXPECT_TRUE(device_reads() == sent);
}

// A null name, a null buffer and a zero length are each refused with their own code and message,
// and none of them writes anything.
TEST_F(pty_port, WriteChecksItsArgumentsAndReportsAVanishedDevice) {
    ASSERT_EQ(open_port(con.st().link, "COM1", 19200), open_ok);
    const std::uint8_t bytes[] = {'a', 'b', 'c'};
    EXPECT_EQ(write_port(con.st().link, nullptr, bytes, 3), write_no_name);
    EXPECT_EQ(write_port(con.st().link, "COM1", nullptr, 3), write_no_buffer);
    EXPECT_EQ(write_port(con.st().link, "COM1", bytes, 0), write_bad_length);
    EXPECT_EQ(con.out.text,
              "write_port: Error: invalid param file port\n"
              "write_port: Error: invalid param buf ptr\n"
              "write_port: Error: invalid param len: 0\n");
    EXPECT_EQ(write_port(con.st().link, "COM1", bytes, 3), 3);
    EXPECT_EQ(device_reads(), "abc");
    con.out.text.clear();
    // After the device side hangs up, the write fails with EIO and reports that 0 of the 3 bytes
    // went out.
    line_.hang_up();
    EXPECT_EQ(write_port(con.st().link, "COM1", bytes, 3), write_failed);
    EXPECT_EQ(con.out.text, "\a\aError: wrote 0 of 3, got error on port COM1: Input/output error\n");
}

}  // namespace
}  // namespace zuv
