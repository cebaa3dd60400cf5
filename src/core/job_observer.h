#pragma once
// What a job reports as it runs, for a front door other than the console (the
// one-shot commands of scripts): each step as it starts and ends, a packet
// the device refused, a record the boot loader asked for again, the progress,
// and a write the system refused. The subsystems tell the observer their
// state holds when one is set; the console sets none, so nothing it prints
// changes. The messages themselves still go to the state's output, where
// the front door takes them.

namespace zuv {

// The steps of the device jobs, in the order they run.
enum class job_step {
    read_configuration,
    read_rules,
    check_firmware,
    connect,
    send_configuration,
    send_rules,
    finish,
    echo_test,
    boot_loader,
    records,
};

// The step's name for machines: lower case with underscores.
const char* job_step_name(job_step step);

class job_observer {
public:
    virtual ~job_observer() = default;
    virtual void step_started(job_step step) = 0;
    virtual void step_ended(job_step step, bool ok) = 0;
    // The device answered NAK; next_try (2 to 5) sends the packet again.
    virtual void packet_refused(int next_try) = 0;
    // The boot loader answered reply (0 when nothing came) to the record on
    // line; errors counts every such answer of the upload so far.
    virtual void record_refused(unsigned long line, int reply, int errors) = 0;
    // done of total units of the running step: bytes, iterations or records.
    virtual void progressed(long done, long total) = 0;
    // The system refused a write: the port itself failed.
    virtual void port_failed() = 0;
};

// A step run under the observer when there is one: f returns 0 on success,
// else its failure code, which is passed on. A step that an exception cuts
// short is not ended here; whoever catches the exception ends it.
template <typename F>
int observed_step(job_observer* observer, job_step step, F&& f) {
    if (observer != nullptr) observer->step_started(step);
    const int rc = f();
    if (observer != nullptr) observer->step_ended(step, rc == 0);
    return rc;
}

}  // namespace zuv
