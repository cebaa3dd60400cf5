#include "oneshot/oneshot.h"

#include <cstdio>

#include "oneshot/fleet.h"
#include "oneshot/job.h"
#include "oneshot/job_status.h"

namespace zuv {

int run_oneshot(const job_request& request, output& out, output& err) {
    // Nobody could answer: refused before the file is read or anything sent.
    if (request.kind == job_kind::firmware && !request.yes && !stream_is_terminal(stdin)) {
        err.put("zuvdigi firmware: standard input is not a terminal, so nobody can answer the questions: give --yes "
                "to update without them\n");
        return status_command_line_refused;
    }
    if (request.ports.size() == 1) return run_job(request, request.ports.front(), stdin, out, err);
    return run_fleet(request, out, err);
}

}  // namespace zuv
