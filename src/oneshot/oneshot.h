#pragma once
// The one-shot commands: one job, on one port or on several, and the exit
// status that tells a script what happened (oneshot/job_status.h).

#include "core/output.h"
#include "oneshot/job_request.h"

namespace zuv {

int run_oneshot(const job_request& request, output& out, output& err);

}  // namespace zuv
