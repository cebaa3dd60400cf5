#pragma once
// The one-shot commands of scripts, as the command line gives them:
// download, firmware and serialtest, each for one port or for several.

#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace zuv {

enum class job_kind { download, firmware, serialtest };

struct job_request {
    job_kind kind = job_kind::download;
    std::vector<int> ports;  // COM numbers, each once, in the order given
    long rate = 0;           // download, serialtest: 0 for the rate the configuration names
    bool json = false;       // one JSON object per line on standard output
    bool yes = false;        // firmware: confirmed in advance, no wait for the Enter key
    std::string config_file;
    std::string rules_file;
    std::string firmware_file;
    long count = 0;  // serialtest: the iterations
};

// COM port number port as the one-shot commands name it: "COM3".
std::string port_name(int port);

// The subcommand's word: "download", "firmware" or "serialtest".
const char* job_command_name(job_kind kind);

// The subcommands on the program's command line, and after the parse the
// request of the one that was given.
class job_commands {
public:
    void add_to(CLI::App& app);
    // Whether one of the subcommands was on the command line.
    bool given() const;
    // The usage line of the subcommand given.
    const char* usage() const;
    // The request, or nothing with reason set to why the command line is
    // refused.
    std::optional<job_request> request(std::string& reason) const;

private:
    std::vector<CLI::App*> commands_;  // in job_kind order
    std::vector<std::string> ports_;
    std::string rate_;
    bool json_ = false;
    bool yes_ = false;
    std::string config_file_;
    std::string rules_file_;
    std::string firmware_file_;
    std::string count_;
};

// The arguments that make the program run request on port alone (without
// the program's own name): how the job for several ports starts one process
// per port.
std::vector<std::string> single_port_arguments(const job_request& request, int port);

}  // namespace zuv
