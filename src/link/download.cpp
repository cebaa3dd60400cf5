/*
 * Carries the download from the console command to the device: the operator's consent to defaults,
 * a check of the record's rule count, the "download\n" request, then three transfers in order: the
 * configuration, the rules and the finish packet. Each transfer is a command packet from
 * make_command_packet, followed for data by dwn_write_file's packets of up to 60 bytes.
 * dwn_write_pkt frames each packet with dwn_frame_pkt's length and CRC, and resends it on NAK.
 * st.observer, when set, hears of resends, progress and steps, and note_for_interrupt records
 * before each step what the device may hold if the run is cut off there.
 */
#include "link/download.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/config_state.h"
#include "core/console.h"
#include "link/connection.h"
#include "link/device_command.h"
#include "link/link_state.h"
#include "rules/rules_state.h"
#include "serial/port.h"

namespace zuv {

namespace {

// The console command that switches the device to receiving packets; it goes as plain text,
// without framing.
constexpr std::uint8_t download_request[] = {'d', 'o', 'w', 'n', 'l', 'o', 'a', 'd', '\n'};
static_assert(sizeof download_request == 9);

// Whatever the device answered to "download\n" is not part of the protocol.
constexpr int discard_read_size = 64;
// discard_download_reply makes a single read of up to 64 bytes with a 10 ms wait; anything later
// is dropped by the purge_input before each packet's try.
constexpr int discard_read_timeout_ms = 10;

constexpr int conf_size = static_cast<int>(conf_record_size);

// An answer is read like a command line.
constexpr std::size_t answer_size = 256;

constexpr const char* conf_question =
    "\a\aWarning: Configuration file has not yet been processed!\n"
    "Do you want to use the Default Configuration? (yes|no) [no]: ";
constexpr const char* rules_question =
    "\n\a\aWarning: Rules file has not yet been processed!\n"
    "Do you  want to use the Implicit Rule only without specific rules?\n(yes|no) [no]: ";

void discard_download_reply(link_state& st) {
    std::uint8_t scratch[discard_read_size];
    (void)read_port(st, st.port_name, scratch, discard_read_size, discard_read_timeout_ms);
}

// Returns dwn_write_pkt's result, which is cmd_pkt_len (21) only when the device answered ACK; the
// callers compare against that.
int send_command_packet(link_state& st, const char* name, int size) {
    command_packet pkt = make_command_packet(name, size);
    return dwn_write_pkt(st, pkt.data(), cmd_pkt_len);
}

int send_conf(link_state& st, const conf_record& conf) {
    note_for_interrupt(st, "during the download of the configuration: the device may hold part of it; connect and "
                           "download again before it is used");
    if (const int r = send_command_packet(st, conf_transfer, conf_size); r != cmd_pkt_len) {
        st.out.print("\a\aError: writing Configuration command failed: %d\n", r);
        return dwn_conf_command_failed;
    }
    if (const int r = dwn_write_file(st, conf.bytes.data(), conf_size); r != conf_size) {
        st.out.print("\a\aError: writing Configuration file failed: %d\n", r);
        return dwn_conf_data_failed;
    }
    st.out.put("Downloading Configuration succeeded\n");
    return 0;
}

int send_rules(link_state& st, const rule_array& rule_table, int size) {
    note_for_interrupt(st, "during the download of the rules: the device took the configuration and may hold part of "
                           "the rules; connect and download again before it is used");
    if (const int r = send_command_packet(st, rules_transfer, size); r != cmd_pkt_len) {
        st.out.print("\a\aError: writing Rules command failed: %d\n", r);
        return dwn_rules_command_failed;
    }
    // With a rule count of 0 the command packet announces size "0" and no data packets follow,
    // since dwn_write_file refuses a length below 1.
    if (size != 0) {
        // size is a multiple of 28 from rules_transfer_size: 3 rules give 84 bytes, sent as data
        // packets of 60 and 24.
        const auto image = rule_table_image(rule_table, static_cast<std::size_t>(size) / rule_record_size);
        if (const int r = dwn_write_file(st, image.data(), size); r != size) {
            st.out.print("\a\aError: writing Rules file failed: %d\n", r);
            return dwn_rules_data_failed;
        }
    }
    st.out.put("Downloading Rules succeeded\n");
    return 0;
}

int send_finish(link_state& st) {
    note_for_interrupt(st, "at the end of the download: the device took the configuration and the rules but may not "
                           "have been told that the download is complete; connect and download again before it is used");
    if (const int r = send_command_packet(st, finish_transfer, no_transfer_size); r != cmd_pkt_len) {
        st.out.print("\a\aError: error writing finish pkt: %d\n", r);
        return dwn_finish_failed;
    }
    return 0;
}

// Asks question; true only for an answer that begins with y or Y.
bool operator_agrees(link_state& st, const char* question) {
    char answer[answer_size];
    // When read_line reports no line, a line feed ends the question's line before the abort
    // message.
    if (!st.in.read_line(question, answer, sizeof answer)) st.out.put("\n");
    if (answer[0] == 'y' || answer[0] == 'Y') return true;
    st.out.put("\a\aDownload Aborted!\n");
    return false;
}

}  // namespace

std::uint16_t dwn_crc(std::uint16_t start, const std::uint8_t* bp, std::size_t count,
                      std::span<const std::uint16_t, 256> table) {
    // Table-driven: each step shifts the register left by 8, puts the byte in the low 8 bits and
    // XORs in the table entry for the old high byte. From 0xFFFF the first step uses table[0xFF] =
    // 0x1EF0, giving 0xE1 in the high byte and 0xF0 XOR the byte in the low one.
    std::uint16_t reg = start;
    for (std::size_t i = 0; i < count; ++i)
        reg = static_cast<std::uint16_t>(table[reg >> 8] ^ (static_cast<std::uint16_t>(reg << 8) | bp[i]));
    return reg;
}

void dwn_frame_pkt(std::uint8_t* pp, int len) {
    const auto n = static_cast<std::size_t>(len);
    // The length goes in first because the CRC covers it.
    store_be_unsigned<std::uint16_t>(pp + pkt_field::length.off, static_cast<std::uint16_t>(len));
    std::uint8_t* crc_field = pp + n - 2;
    // The CRC field is zeroed and summed with the rest, as the augmented form needs, and the
    // result then replaces the zeros. A command packet gets length 0x0015 and its CRC in bytes 19
    // and 20.
    store_be_unsigned<std::uint16_t>(crc_field, 0);
    store_be_unsigned<std::uint16_t>(crc_field, dwn_crc(0xFFFF, pp, n, crc_table));
}

command_packet make_command_packet(const char* name, int size) {
    command_packet pkt{};
    // The name keeps at most 11 of the field's 12 bytes, so at least one NUL follows it;
    // "-cestfini-" has 10.
    const std::size_t name_len = std::min(std::strlen(name), cmd_field::name.width - 1);
    std::memcpy(pkt.data() + cmd_field::name.off, name, name_len);
    if (size >= 0) {
        // A transfer is at most 904 bytes: its size always fits the field.
        char digits[16];
        // The digits go in without their terminating NUL: for 84 the field holds '8', '4' and
        // three NULs from the zeroed packet.
        const int width = std::snprintf(digits, sizeof digits, "%d", size);
        std::memcpy(pkt.data() + cmd_field::size.off, digits,
                    std::min(static_cast<std::size_t>(width), cmd_field::size.width));
    }
    return pkt;
}

int dwn_write_pkt(link_state& st, std::uint8_t* pp, int len) {
    if (pp == nullptr) {
        st.out.put("dwn_write_pkt: argument ptr pp is null\n");
        return pkt_null;
    }
    if (len < pkt_min_len) {
        st.out.put("dwn_write_pkt: argument len < 5\n");
        return pkt_too_short;
    }
    dwn_frame_pkt(pp, len);
    // Only a NAK leads to another try; a failed write, a missing reply byte or any other byte ends
    // the send at once with its code.
    for (int attempt = 0; attempt < pkt_tries; ++attempt) {
        // A reply byte is read for this try only: one the device sent beyond
        // the last answer must not pass for the answer to this packet.
        purge_input(st);
        if (write_port(st, st.port_name, pp, len) < 0) {
            st.out.put("\a\aError: writing pkt\n");
            return pkt_write_failed;
        }
        std::uint8_t reply = 0;
        const int got = read_port(st, st.port_name, &reply, 1, pkt_reply_timeout_ms);
        if (got != 1) {
            st.out.print("\a\aError: reading ack or nak: %d\n", got);
            return pkt_no_reply;
        }
        if (reply == dwn_ack) return len;
        if (reply != dwn_nak) {
            st.out.print("\a\aError: reading ack or nak: got 0x%02x\n", reply);
            return pkt_bad_reply;
        }
        // The observer hears the number of the try about to start, 2 after the first NAK, and
        // nothing after the fifth NAK, which falls through to pkt_refused without a message.
        if (st.observer != nullptr && attempt + 1 < pkt_tries) st.observer->packet_refused(attempt + 2);
    }
    return pkt_refused;
}

int dwn_write_file(link_state& st, const std::uint8_t* bp, int len) {
    if (bp == nullptr) {
        st.out.put("dwn_write_file: argument ptr bp is null\n");
        return file_null;
    }
    if (len < 1) {
        st.out.put("dwn_write_file: argument len < 1\n");
        return file_empty;
    }
    // One buffer serves every packet: each write frames only the first n+4 bytes, so bytes left
    // from a longer earlier packet fall outside the length and the CRC.
    std::array<std::uint8_t, data_pkt_max> pkt{};
    for (int sent = 0; sent < len;) {
        // For 150 bytes the packets carry 60, 60 and 30, and the observer hears 60, 120 and 150 of
        // 150.
        const int n = std::min(len - sent, data_payload_max);
        std::memcpy(pkt.data() + pkt_field::payload, bp + sent, static_cast<std::size_t>(n));
        if (const int r = dwn_write_pkt(st, pkt.data(), n + pkt_overhead); r != n + pkt_overhead) {
            st.out.print("\a\aError: writing data pkt: %d\n", r);
            return file_pkt_failed;
        }
        sent += n;
        if (st.observer != nullptr) st.observer->progressed(sent, len);
    }
    return len;
}

int rules_transfer_size(link_state& st, const conf_record& conf) {
    // The count is read from the record: 3 gives 84 bytes, and anything above max_rules is refused
    // before the multiplication.
    const unsigned count = conf.get(conf_field::rule_count);
    if (count > max_rules) {
        st.out.print("\a\aError: the configuration counts %u rules, more than the %d of the rule table: nothing sent!\n",
                     count, static_cast<int>(max_rules));
        return transfer_too_many_rules;
    }
    return static_cast<int>(count * rule_record_size);
}

int dwn_download(link_state& st, const conf_record& conf, const rule_array& rule_table) {
    // The rule count is data in the record: checked before anything goes,
    // so the rules transfer never reads past the table.
    const int rules_size = rules_transfer_size(st, conf);
    if (rules_size == transfer_too_many_rules) return dwn_bad_rule_count;
    // The device's answer to "download\n" is dropped before the first packet so it is not read as
    // an ACK or NAK.
    discard_download_reply(st);
    // Each step goes through observed_step with its job_step; the first nonzero code stops the
    // download, so a failed configuration sends no rules and no finish.
    if (const int r = observed_step(st.observer, job_step::send_configuration, [&] { return send_conf(st, conf); });
        r != 0)
        return r;
    if (const int r = observed_step(st.observer, job_step::send_rules,
                                    [&] { return send_rules(st, rule_table, rules_size); });
        r != 0)
        return r;
    return observed_step(st.observer, job_step::finish, [&] { return send_finish(st); });
}

int download_to_device(link_state& st, const conf_record& conf, const rule_array& rule_table) {
    // Refused while the device is still at its console: it was told nothing.
    if (rules_transfer_size(st, conf) == transfer_too_many_rules) return dwn_bad_rule_count;
    // A failed request returns without closing: the device was told nothing, so the connection
    // stays.
    if (write_port(st, st.port_name, download_request, sizeof download_request) < 0) {
        st.out.print("\a\aError: wrote Download command, got error on port %s\n", st.port_name);
        return dwn_request_failed;
    }
    const int result = dwn_download(st, conf, rule_table);
    if (result != 0) st.out.print("\a\aError: Download failed: %d\n", result);
    // Once "download\n" went, the link is closed whether the download succeeded or not.
    close_link(st);
    st.out.put("Disconnected\n");
    return result;
}

void download_command(link_state& st, const config_state& config, const rules_state& rules) {
    if (st.connected != 1) {
        st.out.put("\a\aError: not Connected!\n");
        return;
    }
    note_for_interrupt(st, "before the download: nothing was sent, the device was not changed");
    // A question is asked only for data not yet processed; a refusal prints "Download Aborted!"
    // and returns before anything is written, leaving the connection open.
    if (config.conf_processed == 0 && !operator_agrees(st, conf_question)) return;
    if (rules.rules_processed == 0 && !operator_agrees(st, rules_question)) return;
    (void)download_to_device(st, config.conf, rules.rule_table);
}

}  // namespace zuv
