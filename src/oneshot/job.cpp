/*
 * Runs one job on one port in this process, and checks a job's files without touching a port.
 * run_job builds a job_parts, points the link's observer at a job_report, and inside
 * run_device_command calls prepare and then, only if that returned status_done, run_on_device,
 * which dispatches on the job kind. Each subsystem's return code is mapped to one of the shared
 * exit statuses. An interrupt, or a port failure the report saw, then overrides the job's own
 * status. check_job_files runs prepare alone, with every output captured in strings.
 */
#include "oneshot/job.h"

#include <cstdio>

#include "config/conf_reader.h"
#include "config/conf_record.h"
#include "config/config_state.h"
#include "core/console.h"
#include "firmware/firmware_state.h"
#include "firmware/upload.h"
#include "link/connection.h"
#include "link/device_command.h"
#include "link/download.h"
#include "link/link_state.h"
#include "link/serial_test.h"
#include "oneshot/bell_free_output.h"
#include "oneshot/job_report.h"
#include "oneshot/job_status.h"
#include "rules/rules_reader.h"
#include "rules/rules_state.h"
#include "serial/port.h"

namespace zuv {

namespace {

// Everything one job keeps, as the console's app_state does for a run.
struct job_parts {
    // Members are built in declaration order, so config exists before rules takes config.conf. The
    // defaults are loaded before prepare reads the configuration file. With the observer set, each
    // observed_step is reported.
    job_parts(const job_request& r, console_input& console, job_report& report, output& err)
        : request(r), config(report), rules(report, config.conf), link(console, report, err) {
        link.observer = &report;
        link.on_read_failure = read_failure::end_job;
        conf_load_defaults(config);
    }

    // A reference: the job_request must outlive the job_parts.
    const job_request& request;
    config_state config;
    rules_state rules;
    link_state link;
    firmware_state fw;
};

job_observer* observer(job_parts& j) { return j.link.observer; }

// The link rate: the one given, else the one the configuration names, which
// must be a link rate too.
std::optional<long> link_rate(job_parts& j) {
    char rate[24];
    // Formatted as text and passed through rate_arg, the command line's own check, so a configured
    // rate that is not a link rate yields nothing. Example: rate 0 with the configuration naming
    // 19200 gives "19200" to rate_arg.
    std::snprintf(rate, sizeof rate, "%ld", j.request.rate != 0 ? j.request.rate : configured_link_rate(j.config.conf));
    return rate_arg(j.link.out, rate);
}

// The files, and what follows from them, before a port is touched.
int prepare(job_parts& j) {
    note_for_interrupt(j.link, "while reading the files: nothing was sent, the device was not changed");
    const job_request& r = j.request;
    switch (r.kind) {
    case job_kind::download:
        // The configuration is read before the rules, which use config.conf. The rate is checked
        // last because its default comes from the configuration.
        if (observed_step(observer(j), job_step::read_configuration,
                          [&] { return conf_process(j.config, r.config_file.c_str()); }) != conf_ok)
            return status_file_refused;
        if (observed_step(observer(j), job_step::read_rules,
                          [&] { return rules_process(j.rules, r.rules_file.c_str()); }) != rules_ok)
            return status_file_refused;
        return link_rate(j) ? status_done : status_command_line_refused;
    case job_kind::firmware:
        return observed_step(observer(j), job_step::check_firmware,
                             [&] {
                                 // A positive record count becomes 0 so that observed_step sees
                                 // success; a negative code is passed on and gives
                                 // status_file_refused.
                                 const int records = firmware_file_records(j.link.out, r.firmware_file.c_str());
                                 return records > 0 ? 0 : records;
                             }) == 0
                   ? status_done
                   : status_file_refused;
    case job_kind::serialtest:
        return link_rate(j) ? status_done : status_command_line_refused;
    }
    // Reached only for a kind value outside the three enumerators.
    return status_done;
}

int connect(job_parts& j, long rate) {
    note_for_interrupt(j.link, "while connecting: the device was not changed");
    // Any result other than connect_ok counts as status_not_reached, since nothing of the job has
    // been sent yet.
    const int rc = observed_step(observer(j), job_step::connect, [&] { return dev_connect(j.link, rate, connect_mode::first); });
    return rc == connect_ok ? status_done : status_not_reached;
}

// A code outside the listed ones means the device may hold part of the download, hence
// status_failed_part_way.
int download_status(int rc) {
    switch (rc) {
    case 0: return status_done;
    case dwn_bad_rule_count: return status_file_refused;
    case dwn_request_failed: return status_not_reached;
    default: return status_failed_part_way;
    }
}

int download(job_parts& j) {
    // Dereferencing is valid because run_on_device runs only after prepare returned status_done,
    // and prepare returns that only when link_rate gave a value.
    if (const int s = connect(j, *link_rate(j)); s != status_done) return s;
    note_for_interrupt(j.link, "before the download: nothing was sent, the device was not changed");
    return download_status(download_to_device(j.link, j.config.conf, j.rules.rule_table));
}

int serialtest(job_parts& j) {
    if (const int s = connect(j, *link_rate(j)); s != status_done) return s;
    // The count goes to serial_test as text, the form the console passes its own argument in.
    const std::string count = std::to_string(j.request.count);
    const int rc = observed_step(observer(j), job_step::echo_test, [&] { return serial_test(j.link, kw_serialtest, count); });
    return rc == echo_ok ? status_done : status_failed_part_way;
}

// The file codes give status_file_refused. The codes listed next all come before any record is
// sent. Every other code, unknown ones too, means part of the firmware may already be written.
int firmware_status(int rc) {
    switch (rc) {
    case fw_ok: return status_done;
    case fw_no_file_name:
    case fw_cannot_open:
    case fw_bad_file:
        return status_file_refused;
    case fw_no_port:
    case fw_no_prompt:
    case fw_write_failed:
    case fw_no_sync:
    case fw_id_write_failed:
    case fw_no_id_ack:
        return status_not_reached;  // no record was sent
    default:
        return status_failed_part_way;
    }
}

int update_firmware(job_parts& j, int port) {
    // Without --yes the operator is asked first; a refusal gives status_command_line_refused, and
    // only then is the Enter wait on.
    if (!j.request.yes) {
        note_for_interrupt(j.link, "at the firmware question: nothing was sent, the device was not changed");
        if (!firmware_confirmed(j.link)) return status_command_line_refused;
    }
    j.fw.wait_for_enter = !j.request.yes;
    return firmware_status(firmware(j.link, j.fw, port, j.request.firmware_file.c_str()));
}

int run_on_device(job_parts& j, int port) {
    switch (j.request.kind) {
    case job_kind::download: return download(j);
    case job_kind::firmware: return update_firmware(j, port);
    case job_kind::serialtest: return serialtest(j);
    }
    return status_done;
}

}  // namespace

// With --json the questions go to err, so standard output holds only JSON objects. The report gets
// the firmware state's clock before the job starts, for its progress line.
int run_job(const job_request& request, int port, std::FILE* in, output& out, output& err) {
    job_report report(out, request.json ? report_format::json : report_format::text, port_name(port));
    // With --json standard output holds the objects alone.
    bell_free_output questions(request.json ? err : out);
    stdio_console console(in, questions);
    job_parts j(request, console, report, err);
    std::snprintf(j.link.port_name, sizeof j.link.port_name, "COM%d", port);
    report.time_firmware_progress_with(j.fw);
    int status = status_done;
    // A port_failure is caught inside the command, so close_link below always runs. A nonzero
    // return is the interrupt status and replaces the job's own.
    const int interrupted = run_device_command(j.link, [&] {
        try {
            status = prepare(j);
            if (status == status_done) status = run_on_device(j, port);
        } catch (const port_failure&) {
            status = status_port_failed;
        }
    });
    close_link(j.link);
    if (interrupted != 0) {
        status = interrupted;
    } else if (report.port_failure_seen()) {
        status = status_port_failed;
    }
    report.finish(status);
    return status;
}

// prepare asks no questions, so a console with no input is enough. finish sets result_message: on
// failure the deciding line, otherwise the last line shown.
int check_job_files(const job_request& request, std::string& message) {
    string_output shown;
    job_report report(shown, report_format::text, "");
    string_output unused;
    stdio_console no_console(nullptr, unused);
    job_parts j(request, no_console, report, unused);
    const int status = prepare(j);
    report.finish(status);
    message = report.result_message();
    return status;
}

}  // namespace zuv
