/*
 * Gives each job step its fixed lower-case machine name for the front doors other than the
 * console.
 */
#include "core/job_observer.h"

namespace zuv {

const char* job_step_name(job_step step) {
    switch (step) {
    case job_step::read_configuration: return "read_configuration";
    case job_step::read_rules: return "read_rules";
    case job_step::check_firmware: return "check_firmware";
    case job_step::connect: return "connect";
    case job_step::send_configuration: return "send_configuration";
    case job_step::send_rules: return "send_rules";
    case job_step::finish: return "finish";
    case job_step::echo_test: return "echo_test";
    case job_step::boot_loader: return "boot_loader";
    case job_step::records: return "records";
    }
    // Reached only by a value outside the enumeration, such as one cast from an integer.
    return "unknown";
}

}  // namespace zuv
