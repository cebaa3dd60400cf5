// A USB adapter's latency timer: the hint --list-ports prints, the sysfs
// reader over a tree of the test's own, and the request for low latency on
// descriptors whose driver has no such request.
#include "serial/latency.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "temp_dir_test.h"

namespace zuv {
namespace {

namespace fs = std::filesystem;

std::string timer_lines(int timer_ms) {
    string_output out;
    print_latency_timer(out, timer_ms, "    (how to set it)\n");
    return out.text;
}

TEST(LatencyHint, ATimerOfTwoMsOrLessIsOnlyShown) {
    EXPECT_EQ(timer_lines(0), "    latency timer 0 ms\n");
    EXPECT_EQ(timer_lines(1), "    latency timer 1 ms\n");
    EXPECT_EQ(timer_lines(2), "    latency timer 2 ms\n");
}

TEST(LatencyHint, ALongerTimerIsCountedInFirmwareSecondsAndEchoTestTimes) {
    // timer, seconds more for 4,096 records, times as long for the echo test at 19200
    // (two characters of 0.521 ms and the timer, against the two characters alone)
    const struct {
        int timer;
        long firmware_s;
        long echo_times;
    } cases[] = {{3, 12, 4}, {16, 66, 16}, {255, 1044, 246}};
    for (const auto& c : cases) {
        EXPECT_EQ(timer_lines(c.timer),
                  "    latency timer " + std::to_string(c.timer) +
                      " ms: the adapter holds what the device sends for up to " + std::to_string(c.timer) +
                      " ms before\n"
                      "    it passes it on, and the device answers every packet, record and echo: a firmware\n"
                      "    update of 4,096 records takes about " +
                      std::to_string(c.firmware_s) + " s longer, the echo test at 19200 about " +
                      std::to_string(c.echo_times) +
                      " times\n"
                      "    as long as the line needs.\n"
                      "    (how to set it)\n")
            << c.timer;
    }
}

class SysfsLatency : public testing::temp_dir_test {};

TEST_F(SysfsLatency, TheTimerIsReadFromTheNodesNameUnderTheGivenFolder) {
    // what latency_timer holds, and what is read of it
    const struct {
        const char* text;
        std::optional<int> timer;
    } cases[] = {{"16\n", 16}, {"1", 1}, {"255\n", 255}, {"", std::nullopt}, {"fast\n", std::nullopt},
                 {"-3\n", std::nullopt}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string name = "ttyUSB" + std::to_string(n++);
        fs::create_directories(dir_ / name);
        write(name + "/latency_timer", c.text);
        EXPECT_EQ(sysfs_latency_timer(dir_.string(), "/dev/" + name), c.timer) << c.text;
    }
    // A node whose driver shows no timer, and a node with no name.
    EXPECT_EQ(sysfs_latency_timer(dir_.string(), "/dev/ttyS0"), std::nullopt);
    EXPECT_EQ(sysfs_latency_timer(dir_.string(), "/dev/"), std::nullopt);
}

TEST_F(SysfsLatency, ADriverWithoutTheRequestLeavesTheDescriptorAsItWas) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    const int file = open(write("plain", "").c_str(), O_RDWR);
    ASSERT_GE(terminal, 0);
    ASSERT_GE(file, 0);
    for (const int fd : {terminal, file}) {
        const low_latency_outcome o = request_low_latency(fd);
        EXPECT_EQ(o.result, low_latency_result::unsupported) << fd;
        EXPECT_EQ(o.error, ENOTTY) << fd;
    }
    EXPECT_EQ(::write(terminal, "ok", 2), 2);
    char got[2];
    EXPECT_EQ(::read(master, got, 2), 2);
    close(file);
    close(terminal);
    close(master);
}

}  // namespace
}  // namespace zuv
