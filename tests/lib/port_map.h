// A port map of the test's own: a private folder whose zuvdigi/ subfolder is
// the map the program reads, with XDG_CONFIG_HOME pointed at the folder while
// the map lives and put back as it was afterwards. The pseudo-terminal
// fixture (pty_line.h) and zuvsim (zuvsim_process.h) publish their ports in
// one.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace zuv::testing {

// What a fixture could not set up: the system's reason, for the test's report.
inline std::runtime_error setup_error(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

class private_port_map {
public:
    private_port_map() {
        char tmpl[] = "/tmp/zuv_port_map_XXXXXX";
        if (mkdtemp(tmpl) == nullptr) throw setup_error("cannot make a folder for the port map");
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ / "zuvdigi");
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_xdg_ = old;
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    ~private_port_map() {
        if (old_xdg_) setenv("XDG_CONFIG_HOME", old_xdg_->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    private_port_map(const private_port_map&) = delete;
    private_port_map& operator=(const private_port_map&) = delete;

    // The private folder, also for files of the test's own.
    const std::filesystem::path& dir() const { return dir_; }
    // COMn's entry in the map.
    std::filesystem::path entry(int com) const { return dir_ / "zuvdigi" / ("com" + std::to_string(com)); }

private:
    std::filesystem::path dir_;
    std::optional<std::string> old_xdg_;
};

}  // namespace zuv::testing
