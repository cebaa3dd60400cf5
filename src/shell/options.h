#pragma once
// The program's command line. Without arguments it is the console; --trace
// keeps the console and records the port; the other options answer and end.
// A subcommand is a front door of its own, with its own options: map draws
// the rules, download, firmware and serialtest each run one job for a script.

#include <string>
#include <vector>

#include "core/output.h"
#include "map/map_command.h"
#include "oneshot/job_request.h"
#include "shell/file_check.h"

namespace zuv {

// What the command line asks for.
enum class start_action { console, check, list_ports, map, job, done };

struct start_request {
    start_action action = start_action::console;
    int status = 0;                       // the exit status when action is done
    std::string trace_file;               // console: where every port event goes; empty for none
    std::vector<check_item> check_items;  // check: the files, in the order given
    map_request map;                      // map: its files
    warnings_are strictness = warnings_are::accepted;  // check: --strict makes warnings fail a file
    job_request job{};                    // job: what the subcommand asks for
};

// Parses argv: --help and --version print to out and end with 0; anything
// else that is not understood prints its reason and the usage to err and
// ends with 2 (a subcommand's own usage for a subcommand's command line).
start_request parse_command_line(int argc, const char* const* argv, output& out, output& err);

}  // namespace zuv
