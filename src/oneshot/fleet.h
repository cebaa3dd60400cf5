#pragma once
// The same job on several ports at once: one process of this program per
// port, all started by this one, which files each line they print under its
// port ("COM3: "), or passes their JSON objects on, and ends with one summary
// of every port. A port that fails does not stop the others; the status is
// the highest of theirs.

#include "core/output.h"
#include "oneshot/job_request.h"

namespace zuv {

int run_fleet(const job_request& request, output& out, output& err);

}  // namespace zuv
