/*
 * Gives each exit status its words for the summary and the result object; the interrupt statuses
 * come from signals 2 and 15, and any other value reads "ended abnormally".
 */
#include "oneshot/job_status.h"

#include "core/interrupt.h"

namespace zuv {

const char* status_meaning(int status) {
    switch (status) {
    case status_done: return "done";
    case status_file_refused: return "file refused";
    case status_command_line_refused: return "command line refused";
    case status_not_reached: return "device not reached";
    case status_failed_part_way: return "failed part way";
    case status_port_failed: return "port failed";
    case interrupted_status(2): return "interrupted";
    case interrupted_status(15): return "terminated";
    default: return "ended abnormally";
    }
}

}  // namespace zuv
