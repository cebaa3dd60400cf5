// The ports on Windows: each COM name the system maps to a device, with the
// friendly name the device installer gave the port ("USB Serial Port (COM4)").

#include <windows.h>
#include <initguid.h>
#include <devguid.h>
#include <setupapi.h>

#include <array>
#include <map>
#include <string>

#include "core/visible.h"
#include "serial/latency.h"
#include "serial/port_list.h"

namespace zuv {

namespace {

// One byte is held back so the zeroed buffer still ends in a NUL when the stored text lacks one. A
// value too long for the buffer, a failed query or a type other than REG_SZ gives an empty string.
std::string registry_text(HKEY key, const char* value) {
    std::array<char, 256> buf{};
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(buf.size() - 1);
    if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    return std::string(buf.data());
}

// The same holding back as registry_text; any failure, including a name longer than the buffer,
// gives an empty string.
std::string friendly_name(HDEVINFO set, SP_DEVINFO_DATA& info) {
    std::array<char, 256> buf{};
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyA(set, &info, SPDRP_FRIENDLYNAME, &type, reinterpret_cast<BYTE*>(buf.data()),
                                           static_cast<DWORD>(buf.size() - 1), nullptr))
        return {};
    return std::string(buf.data());
}

// "COM4" -> "USB Serial Port (COM4)", for the ports the device installer knows.
std::map<std::string, std::string> friendly_names() {
    std::map<std::string, std::string> names;
    // DIGCF_PRESENT limits the set to the ports attached now.
    const HDEVINFO set = SetupDiGetClassDevsA(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return names;
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof info;
    // The loop ends when SetupDiEnumDeviceInfo finds no device at index i.
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
        const HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        const std::string port = registry_text(key, "PortName");
        RegCloseKey(key);
        const std::string name = friendly_name(set, info);
        // A port lacking either text is left out, and list_ports then shows just its target. When
        // two devices report the same PortName, the later one wins.
        if (!port.empty() && !name.empty()) names[port] = name;
    }
    SetupDiDestroyDeviceInfoList(set);
    return names;
}

// The device a COM name leads to, or empty when the system has no such port.
std::string dos_device_target(const std::string& name) {
    std::array<char, 1024> buf{};
    // The buffer can hold several NUL-separated targets, and only the first is kept. Failure,
    // including a buffer too small, gives empty, and the port is skipped.
    if (QueryDosDeviceA(name.c_str(), buf.data(), static_cast<DWORD>(buf.size())) == 0) return {};
    return std::string(buf.data());
}

}  // namespace

// Only COM1 to COM20 are probed. The heading is printed before the first port found, so an empty
// result prints just the one "none found" line.
void list_ports(output& out, const std::map<std::string, int>& latency_timers) {
    const std::map<std::string, std::string> names = friendly_names();
    int found = 0;
    for (int n = 1; n <= max_com_number; ++n) {
        const std::string port = "COM" + std::to_string(n);
        const std::string target = dos_device_target(port);
        if (target.empty()) continue;
        if (found++ == 0) out.put("COM ports:\n");
        out.print("  %s -> %s", port.c_str(), visible(out, target).c_str());
        if (const auto it = names.find(port); it != names.end()) out.print(": %s", visible(out, it->second).c_str());
        out.put("\n");
        // latency_timers is keyed by the same "COMn" text, and a port it lacks gets no latency
        // line.
        if (const auto it = latency_timers.find(port); it != latency_timers.end())
            print_latency_timer(out, it->second,
                                "    Set it to 1 ms in the Device Manager: the port's Properties, Port Settings,\n"
                                "    Advanced, Latency Timer (msec).\n");
    }
    if (found == 0) out.put("COM ports: none found\n");
}

void list_ports(output& out) { list_ports(out, system_latency_timers()); }

}  // namespace zuv
