// The latency timer on Windows: the FTDI driver keeps it as LatencyTimer (a
// DWORD, in ms) beside PortName in the Device Parameters of each device
// instance under Enum\FTDIBUS, which the Device Manager's Advanced port
// settings change.

#include <array>
#include <string>
#include <vector>

#include "serial/latency.h"

namespace zuv {

namespace {

// An open registry key, closed when it goes.
class registry_key {
public:
    // Opens path under parent for reading; on any failure the handle is left null, so the object
    // tests false and the destructor closes nothing.
    registry_key(HKEY parent, const std::string& path) {
        if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    ~registry_key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    // Copying is deleted because two copies would close the same handle twice.
    registry_key(const registry_key&) = delete;
    registry_key& operator=(const registry_key&) = delete;

    explicit operator bool() const { return key_ != nullptr; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Collects key's direct subkey names by index until RegEnumKeyExA returns anything but success or
// ERROR_MORE_DATA; a name too long for 256 chars is skipped, not cut short, and the loop goes on
// to the next index.
std::vector<std::string> subkey_names(HKEY key) {
    std::vector<std::string> names;
    std::array<char, 256> name{};
    for (DWORD i = 0;; ++i) {
        // Reset on every pass because the call overwrites len with the length it wrote.
        DWORD len = static_cast<DWORD>(name.size());
        const LONG result = RegEnumKeyExA(key, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_SUCCESS) names.emplace_back(name.data(), len);
        else if (result != ERROR_MORE_DATA) break;
    }
    return names;
}

// A missing value, a type other than REG_SZ or a string longer than the buffer gives nullopt; size
// is one short of the buffer so the last zero byte ends the string even when the stored one has no
// terminator.
std::optional<std::string> text_value(HKEY key, const char* name) {
    std::array<char, 256> buf{};
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(buf.size() - 1);
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    return std::string(buf.data());
}

// A missing value, or one not of type REG_DWORD, gives nullopt.
std::optional<DWORD> number_value(HKEY key, const char* name) {
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD)
        return std::nullopt;
    return value;
}

}  // namespace

// Walks two levels under root\path, each device and then each of its instances, and reads that
// instance's Device Parameters; any key that will not open is skipped, and an empty map comes back
// when root\path itself is missing.
std::map<std::string, int> ftdi_latency_timers(HKEY root, const std::string& path) {
    std::map<std::string, int> timers;
    const registry_key bus(root, path);
    if (!bus) return timers;
    for (const std::string& device : subkey_names(bus.get())) {
        const registry_key instances(bus.get(), device);
        if (!instances) continue;
        for (const std::string& instance : subkey_names(instances.get())) {
            const registry_key parameters(instances.get(), instance + "\\Device Parameters");
            if (!parameters) continue;
            const auto port = text_value(parameters.get(), "PortName");
            const auto timer = number_value(parameters.get(), "LatencyTimer");
            // An instance counts only with both values read and a timer of at most 255; when two
            // instances name the same port, the one enumerated later overwrites the earlier.
            if (port && timer && *timer <= 255) timers[*port] = static_cast<int>(*timer);
        }
    }
    return timers;
}

std::map<std::string, int> system_latency_timers() {
    return ftdi_latency_timers(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS");
}

}  // namespace zuv
