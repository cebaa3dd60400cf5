#pragma once
// The exit statuses of the one-shot commands, the same for every command and
// every port, so that a script can tell what happened from the status alone.

namespace zuv {

inline constexpr int status_done = 0;
inline constexpr int status_file_refused = 1;          // nothing was sent
inline constexpr int status_command_line_refused = 2;  // nothing was sent
inline constexpr int status_not_reached = 3;           // nothing of the job reached the device
inline constexpr int status_failed_part_way = 4;       // the device may hold part of the job
inline constexpr int status_port_failed = 5;           // the port itself failed during the job
// 128 + the signal after the interrupt key: 130 for SIGINT, 143 for SIGTERM.

// What a status means, in a few words for the summary: "done", "file refused",
// "interrupted"...
const char* status_meaning(int status);

}  // namespace zuv
