#pragma once
// One job on one port, in this process: the files read and checked, the
// device reached, the job done, each step shown by a job_report, and the exit
// status from what happened: the failure codes the subsystems return, a write
// the system refused, a read that failed, the interrupt key.

#include <cstdio>
#include <string>

#include "core/output.h"
#include "oneshot/job_request.h"

namespace zuv {

// Runs request on port and returns its status; the questions of a firmware
// update without --yes are read from in.
int run_job(const job_request& request, int port, std::FILE* in, output& out, output& err);

// What the files of request allow before a port is touched: status_done, or
// the status of the refusal and message, the line that decided it. Nothing
// is shown.
int check_job_files(const job_request& request, std::string& message);

}  // namespace zuv
