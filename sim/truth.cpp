/*
 * Keeps the emulator's own account of a session on a chaotic line. Every byte the host writes is
 * appended and framed twice: into length-led packets after each download request, and into
 * ':'-to-CR record lines, giving sets of what was really sent. device_kept checks each unit the
 * device accepted against those sets, so the host's bytes must be passed in before the device
 * reports units built from them. A unit found in neither set is logged as unseen and taints its
 * transfer or the firmware, and a later download or upload is judged correct only while untainted.
 * json renders the faults, unseen events and outcomes at the end.
 */
#include "truth.h"

#include <cstdio>

#include "core/json_text.h"

namespace zuvsim {

namespace {

constexpr std::string_view download_request = "download\n";
constexpr std::size_t min_packet = 5, max_packet = 64;
constexpr char record_end = '\r';
constexpr char record_start = ':';

std::string number_text(double v) {
    char text[32];
    // %g gives a short form of the chaos rate, e.g. 0.05 as "0.05".
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string flag(bool v) { return v ? "true" : "false"; }

// A record as the boot loader reads it: its hexadecimal digits in either case.
std::string record_key(std::string_view line) {
    std::string key(line);
    // Only a-f are raised, so ':' and the digits stay as they are; ":10abcd" becomes ":10ABCD".
    // Sent and kept records are compared through this key, so a case difference is not counted as
    // a forgery.
    for (char& c : key)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// "lost reply" -> "lost_reply": a fault's name as a JSON key.
std::string key_of(fault_kind kind) {
    std::string key = fault_kind_name(kind);
    for (char& c : key)
        if (c == ' ') c = '_';
    return key;
}

}  // namespace

void session_truth::host_wrote(std::string_view bytes) {
    host_ += bytes;
    // Each framer resumes from its own scan position, so a packet or line split across reads is
    // framed once it is complete.
    frame_packets();
    frame_records();
}

// The host's own framing: after "download\n" it sends nothing but packets,
// each led by its length, until a length no packet has.
void session_truth::frame_packets() {
    for (;;) {
        if (!in_download_) {
            const std::size_t at = host_.find(download_request, packet_scan_);
            if (at == std::string::npos) {
                // Without a request, the next search starts far enough back that a request split
                // across two reads is still found. With 20 bytes and a 9-byte request, it resumes
                // at 12.
                if (host_.size() >= download_request.size())
                    packet_scan_ = host_.size() - download_request.size() + 1;
                return;
            }
            packet_scan_ = at + download_request.size();
            in_download_ = true;
        }
        if (host_.size() - packet_scan_ < 2) return;
        // The length is big-endian and counts the whole packet, including these two bytes. 0x00
        // 0x0C means a 12-byte packet taken from packet_scan_.
        const std::size_t len = static_cast<std::size_t>(static_cast<unsigned char>(host_[packet_scan_]) << 8 |
                                                         static_cast<unsigned char>(host_[packet_scan_ + 1]));
        if (len < min_packet || len > max_packet) {
            // packet_scan_ stays at the bad length, so the search for the next download request
            // starts there.
            in_download_ = false;
            continue;
        }
        // An incomplete packet waits for more bytes. A packet sent twice is kept once in the set.
        if (host_.size() - packet_scan_ < len) return;
        sent_packets_.insert(host_.substr(packet_scan_, len));
        packet_scan_ += len;
    }
}

// A record line runs from its ':' to the CR the host ends it with; no
// record holds either elsewhere.
void session_truth::frame_records() {
    for (;;) {
        const std::size_t cr = host_.find(record_end, record_scan_);
        if (cr == std::string::npos) return;
        const std::string_view piece = std::string_view(host_).substr(record_scan_, cr - record_scan_);
        const std::size_t colon = piece.find(record_start);
        // Text before the ':' is dropped, and a piece with no ':' adds nothing. Either way the
        // scan moves past the CR.
        if (colon != std::string_view::npos) sent_records_.insert(record_key(piece.substr(colon)));
        record_scan_ = cr + 1;
    }
}

std::vector<std::string> session_truth::line_faults(const std::vector<line_note>& notes) {
    std::vector<std::string> trace;
    for (const line_note& n : notes) {
        // Every fault is kept for json. Only a note that made an ACK the device never sent also
        // becomes an unseen reply, numbered by its byte.
        faults_.push_back(n.fault);
        trace.push_back(fault_trace(n.fault));
        if (!n.made_ack) continue;
        unseen_.push_back({"reply", static_cast<long>(n.fault.byte), n.fault.what + ": an ACK the device did not send there"});
        trace.push_back("chaos: unseen: byte " + std::to_string(n.fault.byte) + " to the host: " + unseen_.back().detail);
    }
    return trace;
}

std::vector<std::string> session_truth::device_kept(const device_output& out) {
    std::vector<std::string> trace;
    for (const taken_unit& t : out.taken) {
        const bool packet = t.what == taken_unit::kind::packet;
        // Packets must match sent bytes exactly, while records are matched by their case-folded
        // key.
        if (packet ? sent_packets_.count(t.bytes) > 0 : sent_records_.count(record_key(t.bytes)) > 0) continue;
        const std::string what = packet ? "packet" : "record";
        const std::string detail = packet ? "the CRC-16 passed a packet the host did not send"
                                          : "the checksum passed a record the host did not send";
        unseen_.push_back({what, t.number, detail});
        trace.push_back("chaos: unseen: " + what + " " + std::to_string(t.number) + ": " + detail);
        // Taint is recorded before this output's download or image is judged below, so a forged
        // unit in the same step makes it incorrect.
        if (!packet) tainted_.insert("firmware");
        else if (!t.transfer.empty()) tainted_.insert(t.transfer);
        else tainted_.insert({"conf", "rules"});  // a command packet speaks for the transfers
    }
    if (out.download) {
        download_ = download_truth{transfer(out.download->conf, out.download->conf_whole, "conf"),
                                   transfer(out.download->rules, out.download->rules_whole, "rules")};
        // The judged download clears its taint, so the next download is judged only by units kept
        // after this one.
        tainted_.erase("conf");
        tainted_.erase("rules");
    }
    if (out.loader_records) {
        firmware_ = firmware_truth{out.loader_records->size(), tainted_.count("firmware") == 0};
        tainted_.erase("firmware");
    }
    if (out.echo) echo_ = out.echo;
    return trace;
}

void session_truth::loader_at_exit(const std::optional<std::vector<std::string>>& records) {
    // The firmware is counted here only when device_kept has not already recorded it.
    if (records && !firmware_) firmware_ = firmware_truth{records->size(), tainted_.count("firmware") == 0};
}

std::optional<session_truth::transfer_truth> session_truth::transfer(const std::optional<std::string>& bytes,
                                                                     bool whole, const char* name) const {
    if (!bytes) return std::nullopt;
    // A transfer is correct only when it arrived whole and no forged packet was kept for it since
    // the last download.
    return transfer_truth{bytes->size(), whole, whole && tainted_.count(name) == 0};
}

std::string session_truth::json() const {
    using zuv::json_string;
    std::string j = "{\"chaos\":";
    j += chaos_.on ? "{\"seed\":" + std::to_string(chaos_.seed) + ",\"rate\":" + number_text(chaos_.rate) + "}"
                   : "null";
    std::map<std::string, int> counts;
    for (const fault_kind k : {fault_kind::flip, fault_kind::drop, fault_kind::duplicate, fault_kind::delay,
                               fault_kind::noise, fault_kind::lost_reply})
        counts[key_of(k)] = 0;
    for (const injected_fault& f : faults_) ++counts[key_of(f.kind)];
    j += ",\"faults\":{\"total\":" + std::to_string(faults_.size());
    for (const auto& [key, n] : counts) j += "," + json_string(key) + ":" + std::to_string(n);
    j += "},\"injected\":[";
    for (std::size_t i = 0; i < faults_.size(); ++i) {
        const injected_fault& f = faults_[i];
        j += std::string(i == 0 ? "" : ",") + "{\"to\":" + json_string(direction_name(f.dir)) +
             ",\"byte\":" + std::to_string(f.byte) + ",\"kind\":" + json_string(fault_kind_name(f.kind)) +
             ",\"what\":" + json_string(f.what) + "}";
    }
    j += "],\"unseen\":[";
    for (std::size_t i = 0; i < unseen_.size(); ++i) {
        const unseen_event& u = unseen_[i];
        j += std::string(i == 0 ? "" : ",") + "{\"what\":" + json_string(u.what) +
             ",\"number\":" + std::to_string(u.number) + ",\"detail\":" + json_string(u.detail) + "}";
    }
    j += "],\"download\":";
    // An absent transfer becomes JSON null, as does a missing download, firmware or echo below.
    auto transfer_json = [](const std::optional<transfer_truth>& t) {
        if (!t) return std::string("null");
        return "{\"bytes\":" + std::to_string(t->bytes) + ",\"whole\":" + flag(t->whole) +
               ",\"correct\":" + flag(t->correct) + "}";
    };
    j += download_ ? "{\"conf\":" + transfer_json(download_->conf) + ",\"rules\":" + transfer_json(download_->rules) + "}"
                   : "null";
    j += ",\"firmware\":";
    j += firmware_ ? "{\"records\":" + std::to_string(firmware_->records) + ",\"correct\":" + flag(firmware_->correct) + "}"
                   : "null";
    j += ",\"echo\":";
    j += echo_ ? "{\"count\":" + std::to_string(echo_->count) + ",\"in_order\":" + std::to_string(echo_->in_order) + "}"
               : "null";
    return j + "}\n";
}

}  // namespace zuvsim
