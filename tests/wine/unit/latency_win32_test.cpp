// The FTDI driver's latency timers as the registry holds them, read from a
// tree of the test's own under HKEY_CURRENT_USER, and --list-ports with them.

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "core/output.h"
#include "serial/latency.h"
#include "serial/port_list.h"

namespace zuv {
namespace {

// A private tree under HKEY_CURRENT_USER stands in for the machine's FTDIBUS key, so no test
// touches the real one.
constexpr const char* test_root = "Software\\zuvdigi-latency-test";
const std::string bus_path = std::string(test_root) + "\\FTDIBUS";

// Each test starts and ends with the test tree deleted, so instances from an earlier test or run
// never show up in `timers()`.
class latency_registry : public ::testing::Test {
protected:
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, test_root); }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, test_root); }

    // One device instance's Device Parameters; a timer given as text is
    // stored as a string, as no driver writes it.
    void instance(const std::string& device, const std::string& number, std::optional<std::string> port,
                  std::optional<DWORD> timer, std::optional<std::string> timer_text = std::nullopt) {
        // Layout: FTDIBUS, then the device, then the instance number, then `Device Parameters`,
        // which holds `PortName` and `LatencyTimer`.
        const std::string path = bus_path + "\\" + device + "\\" + number + "\\Device Parameters";
        HKEY key = nullptr;
        // `RegCreateKeyExA` also creates every missing key on the path.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size passed includes the terminating NUL.
        if (port)
            RegSetValueExA(key, "PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port->c_str()),
                           static_cast<DWORD>(port->size() + 1));
        if (timer) RegSetValueExA(key, "LatencyTimer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*timer), sizeof *timer);
        if (timer_text)
            RegSetValueExA(key, "LatencyTimer", 0, REG_SZ, reinterpret_cast<const BYTE*>(timer_text->c_str()),
                           static_cast<DWORD>(timer_text->size() + 1));
        RegCloseKey(key);
    }

    // `ftdi_latency_timers` reads from the test tree rather than the system's.
    std::map<std::string, int> timers() { return ftdi_latency_timers(HKEY_CURRENT_USER, bus_path); }
};

// Only instances with both a `PortName` and a DWORD `LatencyTimer` appear in the map. A missing
// port, a missing timer or a timer stored as text leaves the instance out. A second instance of
// the same device adds its own port.
TEST_F(latency_registry, EachPortHasTheTimerOfItsDeviceInstance) {
    EXPECT_TRUE(timers().empty());  // no FTDIBUS key at all
    instance("VID_0403+PID_6001+A5XK3RJTA", "0000", "COM4", 16);
    instance("VID_0403+PID_6015+DN01ABCDA", "0000", "COM7", 1);
    instance("VID_0403+PID_6010+FT2232XA", "0000", "COM8", std::nullopt);         // no timer
    instance("VID_0403+PID_6010+FT2232XB", "0000", std::nullopt, 16);             // no port
    instance("VID_0403+PID_6001+A9TEXTTIA", "0000", "COM9", std::nullopt, "16");  // not a number
    instance("VID_0403+PID_6001+A5XK3RJTA", "0001", "COM11", 4);                  // a second instance
    EXPECT_EQ(timers(), (std::map<std::string, int>{{"COM4", 16}, {"COM7", 1}, {"COM11", 4}}));
}

// A 16 ms timer gets the full warning: 4,096 records each delayed up to 16 ms add about 66 s. A 1
// ms timer gets only its value, and ports without a timer (COM4 and COM6) get no timer line.
TEST_F(latency_registry, ListPortsShowsTheTimerUnderItsPort) {
    instance("VID_0403+PID_6001+A5XK3RJTA", "0000", "COM3", 16);
    instance("VID_0403+PID_6015+DN01ABCDA", "0000", "COM5", 1);
    string_output out;
    list_ports(out, timers());
    // The test prefix maps COMn to \Device\Serial(n-1).
    EXPECT_NE(out.text.find("  COM3 -> \\Device\\Serial2\n"
                            "    latency timer 16 ms: the adapter holds what the device sends for up to 16 ms before\n"
                            "    it passes it on, and the device answers every packet, record and echo: a firmware\n"
                            "    update of 4,096 records takes about 66 s longer, the echo test at 19200 about 16 times\n"
                            "    as long as the line needs.\n"
                            "    Set it to 1 ms in the Device Manager: the port's Properties, Port Settings,\n"
                            "    Advanced, Latency Timer (msec).\n"
                            "  COM4 -> \\Device\\Serial3\n"
                            "  COM5 -> \\Device\\Serial4\n"
                            "    latency timer 1 ms\n"
                            "  COM6 -> \\Device\\Serial5\n"),
              std::string::npos)
        << out.text;
}

}  // namespace
}  // namespace zuv
