#pragma once
// The truth of a session on a noisy line, kept where only the emulator can
// see it: every fault the line injected, which images reached the device
// whole and correct, and what the protocol could not see - a packet or a
// record that passed its CRC-16 or checksum though the host never sent it,
// and an ACK the line put before the host. A soak holds the host's verdict
// against it (--truth writes it as one JSON object).

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "chaos.h"
#include "device.h"
#include "line.h"

namespace zuvsim {

class session_truth {
public:
    explicit session_truth(const chaos_options& chaos) : chaos_(chaos) {}

    // What the host wrote, before the line did anything to it.
    void host_wrote(std::string_view bytes);
    // Faults the line injected; returns the trace's lines.
    std::vector<std::string> line_faults(const std::vector<line_note>& notes);
    // What a step of the device kept; returns the trace's lines.
    std::vector<std::string> device_kept(const device_output& out);
    // At exit: the boot loader's session still open, if there is one.
    void loader_at_exit(const std::optional<std::vector<std::string>>& records);

    // One JSON object, on one line.
    std::string json() const;

private:
    struct transfer_truth {
        std::size_t bytes = 0;
        bool whole = false;
        bool correct = false;
    };
    struct download_truth {
        std::optional<transfer_truth> conf;
        std::optional<transfer_truth> rules;
    };
    struct firmware_truth {
        std::size_t records = 0;
        bool correct = false;
    };
    struct unseen_event {
        std::string what;  // "packet", "record" or "reply"
        long number;       // the packet or record, or the byte of the line's way to the host
        std::string detail;
    };

    void frame_packets();
    void frame_records();
    std::optional<transfer_truth> transfer(const std::optional<std::string>& bytes, bool whole,
                                           const char* name) const;

    chaos_options chaos_;
    std::string host_;                  // every byte the host wrote
    std::size_t packet_scan_ = 0;       // how far host_ has been framed into packets
    bool in_download_ = false;          // the host is sending packets
    std::size_t record_scan_ = 0;       // how far host_ has been cut into record lines
    std::set<std::string> sent_packets_;
    std::set<std::string> sent_records_;
    std::vector<injected_fault> faults_;
    std::vector<unseen_event> unseen_;
    std::set<std::string> tainted_;     // "conf", "rules", "firmware": a forged unit was kept
    std::optional<download_truth> download_;
    std::optional<firmware_truth> firmware_;
    std::optional<echo_record> echo_;
};

}  // namespace zuvsim
