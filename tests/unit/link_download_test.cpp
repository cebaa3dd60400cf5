// The download protocol: the CRC, the packet frame, and the packet, transfer
// and sequence layers against a scripted device on the device's side of a
// pseudo-terminal, published as COM1 in a private port map.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "config/conf_reader.h"
#include "config/conf_record.h"
#include "link/download.h"
#include "pty_line.h"
#include "rules/rules_reader.h"
#include "serial/port.h"
#include "test_state.h"

namespace zuv {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// Copies the text's characters as bytes, with no terminating NUL, so that "123456789" gives nine
// bytes.
bytes text_bytes(std::string_view s) { return {s.begin(), s.end()}; }

// CRC-16/AUG-CCITT as the catalogue defines it, one bit at a time: register
// 0x1D0F, polynomial 0x1021, no reflection, no final XOR.
std::uint16_t catalogue_crc(const bytes& data) {
    // The register starts at 0x1D0F and data bytes enter at its top. The test at 427 checks this
    // against the packet CRC, which starts at 0xFFFF and runs over the data followed by two zero
    // bytes; for every case there, the two results must be equal.
    unsigned reg = 0x1D0F;
    for (std::uint8_t b : data) {
        // Each byte is XORed into the high eight bits; the eight shifts below then move it out one
        // bit at a time.
        reg ^= static_cast<unsigned>(b) << 8;
        // When the top bit is set, the shift carries it out and the polynomial is XORed in;
        // otherwise the register is only shifted.
        for (int i = 0; i < 8; ++i) reg = (reg & 0x8000) != 0 ? (reg << 1) ^ 0x1021 : reg << 1;
        // The register is an unsigned wider than 16 bits, so the shifts above leave bits at
        // 0x10000 and higher. They are masked off after each byte.
        reg &= 0xFFFF;
    }
    return static_cast<std::uint16_t>(reg);
}

// Takes the data by value so it can append the two zero bytes without touching the caller's
// vector. It then runs the program's table CRC from 0xFFFF over data plus augmentation.
std::uint16_t packet_crc(bytes data) {
    data.push_back(0);
    data.push_back(0);
    // Those two zero bytes stand where the frame's CRC field will go. That is why the receiver's
    // check over a whole frame comes out 0 (see 467).
    return dwn_crc(0xFFFF, data.data(), data.size(), crc_table);
}

// Rebuilds each entry the same way: index i is placed in the high byte and shifted eight times
// with the polynomial. Entry 1, for example, must come out as 0x1021.
TEST(DownloadCrc, TableIsThePolynomialShiftedEightTimes) {
    for (unsigned i = 0; i < 256; ++i) {
        unsigned reg = i << 8;
        // The XOR term is chosen from the top bit before the shift, and the result is masked to 16
        // bits on every step.
        for (int step = 0; step < 8; ++step) reg = ((reg << 1) ^ ((reg & 0x8000) != 0 ? 0x1021 : 0)) & 0xFFFF;
        EXPECT_EQ(crc_table[i], reg) << "entry " << i;
    }
}

// The nine ASCII digits are the usual check input. The other cases cover one byte at each extreme,
// a lone high bit, a command prefix, and 300 bytes, which pass 256 so the ramp wraps around its
// byte values.
TEST(DownloadCrc, AugmentedFormFromFFFFEqualsTheCatalogueCrc) {
    EXPECT_EQ(packet_crc(text_bytes("123456789")), 0xE5CC);
    bytes ramp;
    for (int i = 0; i < 300; ++i) ramp.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    // Brace-initialised vectors of uint8_t. {0x80, 0x00} is two bytes, not a size and a fill
    // value.
    const bytes cases[] = {{0x00}, {0xFF}, {0x80, 0x00}, {0x00, 0x15, 'c', 'o', 'n', 'f'}, ramp};
    for (const bytes& data : cases) EXPECT_EQ(packet_crc(data), catalogue_crc(data)) << data.size() << " bytes";
}

// dwn_crc uses no start value or table of its own: both come from the caller, and a length of 0
// returns the start value unchanged.
TEST(DownloadCrc, StartValueAndTableAreTheCallersAndAnEmptyRunKeepsTheRegister) {
    const std::uint8_t b = 0x31;
    // An empty run with any start value, 0x1234 here, gives that start value back.
    EXPECT_EQ(dwn_crc(0x1234, &b, 0, crc_table), 0x1234);
    // One step: table[0x12] ^ (0x3400 | 0x31).
    EXPECT_EQ(dwn_crc(0x1234, &b, 1, crc_table), crc_table[0x12] ^ 0x3431);
    // With an all-zero table, the step reduces to the shift part. The low byte 0x34 moves up to
    // 0x3400 and the new byte 0x31 comes in below, giving 0x3431. This shows that the table is
    // indexed by the old high byte, 0x12.
    std::array<std::uint16_t, 256> zero_table{};
    EXPECT_EQ(dwn_crc(0x1234, &b, 1, zero_table), 0x3431);
}

// The three command packets on the wire, byte for byte.
TEST(DownloadFrame, CommandPacketsAsTheDeviceReceivesThem) {
    // Each case gives the packet's name and size field and the exact 21 bytes on the wire. When
    // only 19 bytes are listed, the two CRC bytes are left to the check at 467.
    struct frame_case {
        const char* name;
        int size;
        bytes wire;
    } cases[] = {
        {conf_transfer, 904, {0x00, 0x15, 'c', 'o', 'n', 'f', 0, 0, 0, 0, 0, 0, 0, 0, '9', '0', '4', 0, 0, 0x69, 0x8C}},
        {finish_transfer, no_transfer_size,
         {0x00, 0x15, '-', 'c', 'e', 's', 't', 'f', 'i', 'n', 'i', '-', 0, 0, 0, 0, 0, 0, 0, 0x5D, 0xCF}},
        {rules_transfer, 0, {0x00, 0x15, 'r', 'u', 'l', 'e', 's', 0, 0, 0, 0, 0, 0, 0, '0', 0, 0, 0, 0, 0xE6, 0xAA}},
        {rules_transfer, 840,
         {0x00, 0x15, 'r', 'u', 'l', 'e', 's', 0, 0, 0, 0, 0, 0, 0, '8', '4', '0', 0, 0}},
    };
    // Every case goes through the same two calls the download makes: build the command packet,
    // then frame it in place.
    for (const frame_case& c : cases) {
        command_packet pkt = make_command_packet(c.name, c.size);
        // Framing writes the length into bytes 0 and 1 and the CRC into the last two bytes, over
        // whatever the builder left there.
        dwn_frame_pkt(pkt.data(), cmd_pkt_len);
        const bytes got(pkt.begin(), pkt.end());
        // A case that lists all 21 bytes must match them exactly, CRC included. A 19-byte case is
        // compared without the CRC.
        if (c.wire.size() == got.size()) {
            EXPECT_EQ(got, c.wire) << c.name;
        } else {  // CRC not given: the frame must check out
            EXPECT_EQ(bytes(got.begin(), got.end() - 2), c.wire) << c.name;
        }
        // Running the CRC from 0xFFFF over a framed packet, its own CRC included, gives 0. This is
        // the property the scripted device also checks on every arrival.
        EXPECT_EQ(dwn_crc(0xFFFF, pkt.data(), pkt.size(), crc_table), 0) << c.name;
    }
}

// A 64-byte buffer filled with 0xAA. The framing must overwrite the first two and last two bytes
// and leave the 60 payload bytes between them alone.
TEST(DownloadFrame, LengthIsBigEndianAndTheFrameChecksOutWhateverTheOldFields) {
    // The length must come out as 0x00 0x40 for 64, with the high byte first, and the CRC must
    // check out even though both fields held 0xAA before framing.
    bytes pkt(64, 0xAA);  // stale length and CRC must not leak into the frame
    dwn_frame_pkt(pkt.data(), 64);
    EXPECT_EQ(pkt[0], 0x00);
    EXPECT_EQ(pkt[1], 0x40);
    EXPECT_EQ(dwn_crc(0xFFFF, pkt.data(), pkt.size(), crc_table), 0);
    const bytes payload(pkt.begin() + 2, pkt.end() - 2);
    EXPECT_EQ(payload, bytes(60, 0xAA));
    // Five bytes is the smallest packet the write accepts: two length bytes, one payload byte and
    // two CRC bytes.
    bytes shortest = {0, 0, 'x', 0, 0};
    dwn_frame_pkt(shortest.data(), 5);
    EXPECT_EQ(shortest[1], 5);
    EXPECT_EQ(dwn_crc(0xFFFF, shortest.data(), 5, crc_table), 0);
}

// No port is open here, so a refused argument can only show as a result code and a console line,
// never as a write.
TEST(DownloadArguments, RefusedBeforeAnythingIsSent) {
    testing::console_fixture con;
    link_state& st = con.st().link;  // no port open: a send would fail loudly
    std::uint8_t buf[8]{};
    // A null packet is reported before its length is looked at, so 21 here is a length that would
    // otherwise be accepted.
    EXPECT_EQ(dwn_write_pkt(st, nullptr, 21), pkt_null);
    // Four bytes cannot hold the length, one byte and the CRC. A negative length, on the next
    // line, is refused with the same code and message.
    EXPECT_EQ(dwn_write_pkt(st, buf, 4), pkt_too_short);
    EXPECT_EQ(dwn_write_pkt(st, buf, -1), pkt_too_short);
    EXPECT_EQ(dwn_write_file(st, nullptr, 10), file_null);
    // A file length of zero and a negative one are both reported as empty.
    EXPECT_EQ(dwn_write_file(st, buf, 0), file_empty);
    EXPECT_EQ(dwn_write_file(st, buf, -3), file_empty);
    EXPECT_EQ(con.out.text,
              "dwn_write_pkt: argument ptr pp is null\n"
              "dwn_write_pkt: argument len < 5\n"
              "dwn_write_pkt: argument len < 5\n"
              "dwn_write_file: argument ptr bp is null\n"
              "dwn_write_file: argument len < 1\n"
              "dwn_write_file: argument len < 1\n");
}

// A script entry for an answer of two bytes at once.
constexpr int two_replies = 0x10000;
// Packs two answer bytes under the 0x10000 flag. For example, two_bytes(ACK, NAK) has ACK in bits
// 8 to 15 and NAK in bits 0 to 7, and answer() then sends both, ACK first.
constexpr int two_bytes(std::uint8_t first, std::uint8_t second) { return two_replies | first << 8 | second; }

// The device end of the line (tests/lib/pty_line.h): it reads the "download"
// line when told to, then takes packets by their length field and answers
// each arrival from a script (ACK past its end).
class scripted_device : public ::testing::Test {
protected:
    // Stops the device and closes the host's port even when a test ends early on a failed ASSERT.
    void TearDown() override { stop_device(); }

    // Opens COM1 for st as the connect command leaves it, until stop_device.
    void connect(link_state& st) {
        // The link is remembered so that stop_device can close its port.
        host_ = &st;
        ASSERT_EQ(open_port(st, "COM1", 19200), open_ok);
        std::snprintf(st.port_name, sizeof st.port_name, "COM1");
        st.connected = 1;
    }

    // Installs the script and the line flag before serving. The serve callback runs take() on
    // every chunk received, and any chunk may hold part of a packet or several packets.
    void start_device(std::vector<int> replies, bool reads_line = false) {
        replies_ = std::move(replies);
        reads_line_ = reads_line;
        pending_.clear();
        // Received bytes are appended first and only then parsed, so a packet split across two
        // chunks is still taken whole.
        pty_.serve([this](std::string_view received) {
            pending_.append(received);
            take();
        });
    }

    // Ends the device and closes the host's port; what the device received
    // may be read after this.
    void stop_device() {
        // leftover_ is copied only after the device is stopped, so it holds whatever never made a
        // whole packet.
        pty_.stop();
        leftover_ = pending_;
        if (host_ != nullptr) close_port(*host_);
        host_ = nullptr;
    }

    // The size of each arrival in order, resends included: the sequence the split and download
    // tests compare against.
    std::vector<int> packet_sizes() const {
        std::vector<int> sizes;
        for (const bytes& p : arrivals_) sizes.push_back(static_cast<int>(p.size()));
        return sizes;
    }

    // The payloads of arrivals [from, to), end to end.
    bytes payloads(std::size_t from, std::size_t to) const {
        bytes all;
        // Each arrival loses its two length bytes and its two CRC bytes. An index past the end
        // stops the loop instead of reading beyond arrivals_.
        for (std::size_t i = from; i < to && i < arrivals_.size(); ++i)
            all.insert(all.end(), arrivals_[i].begin() + 2, arrivals_[i].end() - 2);
        return all;
    }

    // For each arrival: at least five bytes, a big-endian length field equal to its real size, and
    // a CRC over the whole frame of 0. The first ASSERT failure ends the check for all arrivals.
    void expect_every_frame_checks_out() const {
        for (std::size_t i = 0; i < arrivals_.size(); ++i) {
            const bytes& p = arrivals_[i];
            ASSERT_GE(p.size(), 5u) << "arrival " << i;
            EXPECT_EQ(load_be_unsigned<std::uint16_t>(p.data()), p.size()) << "arrival " << i;
            EXPECT_EQ(dwn_crc(0xFFFF, p.data(), p.size(), crc_table), 0) << "arrival " << i;
        }
    }

    // What the device received, kept for the test to inspect after stop_device.
    testing::pty_line pty_;
    std::string line_;           // the console line before the packets
    std::vector<bytes> arrivals_;  // every packet as it arrived, resends included
    std::string leftover_;       // bytes that made no whole packet

private:
    // Consumes at most one console line and then as many whole packets as are pending. Each packet
    // gets its answer at once, in arrival order.
    void take() {
        // While a line is still expected, nothing counts as a packet until its newline arrives, so
        // the "download" line is never read as a length field.
        if (reads_line_) {
            const auto lf = pending_.find('\n');
            if (lf == std::string::npos) return;
            line_ = pending_.substr(0, lf + 1);
            pending_.erase(0, lf + 1);
            reads_line_ = false;
        }
        // Two bytes are enough to read a length. Fewer bytes wait for the next chunk.
        while (pending_.size() >= 2) {
            // The length is read big-endian from the first two pending bytes, the same order the
            // framing writes.
            const auto len = load_be_unsigned<std::uint16_t>(reinterpret_cast<const std::uint8_t*>(pending_.data()));
            // A length below 2 would remove no more than the field itself, or nothing at all, so
            // parsing stops there for good. A packet not yet complete waits for more bytes.
            if (len < 2 || pending_.size() < len) return;
            arrivals_.emplace_back(pending_.begin(), pending_.begin() + len);
            pending_.erase(0, len);
            // The answer index is the arrival's position, so a resent packet uses up its own
            // script entry.
            answer(arrivals_.size() - 1);
        }
    }

    // Script entries are used by arrival index, and any arrival past the end of the script is
    // acknowledged.
    void answer(std::size_t arrival) {
        // An empty script therefore means that every packet is acknowledged.
        const int reply = arrival < replies_.size() ? replies_[arrival] : dwn_ack;
        const char two[2] = {static_cast<char>(reply >> 8), static_cast<char>(reply)};
        // A flagged entry sends its high byte and then its low byte. The char conversion keeps
        // only the low eight bits of reply >> 8, so the 0x10000 flag itself never goes out.
        if (reply >= two_replies) (void)pty_.send(std::string_view(two, 2));
        else (void)pty_.send(std::string_view(two + 1, 1));
    }

    std::vector<int> replies_;
    // Set by start_device and cleared once the line has been taken.
    bool reads_line_ = false;
    std::string pending_;  // what came that is no whole packet yet
    // Set by connect and cleared by stop_device, so a second stop does not close the port again.
    link_state* host_ = nullptr;
};

// A script of n NAKs followed by one final reply. For example, naks(4, ACK) gives four NAKs and
// then an ACK.
std::vector<int> naks(int n, int then) {
    std::vector<int> script(static_cast<std::size_t>(n), dwn_nak);
    script.push_back(then);
    return script;
}

// The packet layer sends a packet at most five times. Four NAKs and an ACK succeed on the fifth
// send, while five NAKs end as refused with no sixth arrival.
TEST_F(scripted_device, PacketRepliesDecideTheResultAndTheResends) {
    struct reply_case {
        const char* what;
        std::vector<int> script;
        int result;
        std::size_t arrivals;
        const char* message;
    } cases[] = {
        {"ACK", {dwn_ack}, cmd_pkt_len, 1, ""},
        {"NAK x4 then ACK", naks(4, dwn_ack), cmd_pkt_len, 5, ""},
        {"NAK x5", naks(5, dwn_ack), pkt_refused, 5, ""},
        {"NAK then garbage", naks(1, 'A'), pkt_bad_reply, 2, "\a\aError: reading ack or nak: got 0x41\n"},
        {"0xFF", {0xFF}, pkt_bad_reply, 1, "\a\aError: reading ack or nak: got 0xff\n"},
        {"XON", {0x11}, pkt_bad_reply, 1, "\a\aError: reading ack or nak: got 0x11\n"},
    };
    // Each case gets a new console and a new connection, and arrivals_ is cleared, because the
    // fixture outlives the loop.
    for (const reply_case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::console_fixture con;
        connect(con.st().link);
        arrivals_.clear();
        start_device(c.script);
        command_packet pkt = make_command_packet(conf_transfer, 904);
        // A successful send returns the packet length, 21, rather than zero.
        EXPECT_EQ(dwn_write_pkt(con.st().link, pkt.data(), cmd_pkt_len), c.result);
        stop_device();
        EXPECT_EQ(con.out.text, c.message);
        ASSERT_EQ(arrivals_.size(), c.arrivals);
        // Every resend must be byte for byte the packet first framed.
        for (const bytes& p : arrivals_) EXPECT_EQ(p, bytes(pkt.begin(), pkt.end()));  // resent unchanged
        expect_every_frame_checks_out();
    }
}

// A device that says more than one byte to a packet: the stray byte is still
// in the line when the next packet goes, and taken for its answer it would
// make the host resend a packet the device already took, or skip one it
// refused, while the transfer is reported whole.
TEST_F(scripted_device, StrayReplyByteIsNeverTheNextPacketsAnswer) {
    // 180 bytes of data make three packets of 60, so each case's count is three plus the resends
    // its NAKs asked for.
    struct stray_case {
        const char* what;
        std::vector<int> script;
        std::size_t arrivals;  // every packet once, and only the resends the device asked for
    } cases[] = {
        {"ACK then a stray NAK", {two_bytes(dwn_ack, dwn_nak), dwn_ack, dwn_ack}, 3},
        {"ACK then a stray ACK before a NAK", {two_bytes(dwn_ack, dwn_ack), dwn_nak, dwn_ack, dwn_ack}, 4},
        {"NAK then a stray garbage byte", {two_bytes(dwn_nak, 'A'), dwn_ack, dwn_ack, dwn_ack}, 4},
    };
    for (const stray_case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::console_fixture con;
        connect(con.st().link);
        arrivals_.clear();
        start_device(c.script);
        // Data of 180 bytes holding 0, 1, 2 and so on up to 179.
        bytes data(180);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
        // The write must report all 180 bytes and print nothing, even though the second byte of
        // each pair stays in the line until the next read.
        EXPECT_EQ(dwn_write_file(con.st().link, data.data(), 180), 180);
        stop_device();
        EXPECT_EQ(con.out.text, "");
        // With ACK then a stray NAK, a stray byte taken as the next answer would cause an extra
        // resend. The case expects exactly three arrivals.
        EXPECT_EQ(arrivals_.size(), c.arrivals);
    }
}

TEST_F(scripted_device, DeviceGoneBeforeThePacketIsAFailedWrite) {
    testing::console_fixture con;
    connect(con.st().link);
    // Hanging up the device side first makes the host's write fail with an I/O error instead of
    // waiting for a reply.
    pty_.hang_up();
    command_packet pkt = make_command_packet(rules_transfer, 0);
    // The write-failure code, with two lines: the port error and then "writing pkt".
    EXPECT_EQ(dwn_write_pkt(con.st().link, pkt.data(), cmd_pkt_len), pkt_write_failed);
    const std::uint8_t data[3] = {1, 2, 3};
    // A three-byte file is a single 7-byte packet. Its failure is reported once more by the
    // transfer layer, with the packet layer's code, before the transfer code is returned.
    EXPECT_EQ(dwn_write_file(con.st().link, data, 3), file_pkt_failed);
    EXPECT_EQ(con.out.text,
              "\a\aError: wrote 0 of 21, got error on port COM1: Input/output error\n"
              "\a\aError: writing pkt\n"
              "\a\aError: wrote 0 of 7, got error on port COM1: Input/output error\n"
              "\a\aError: writing pkt\n"
              "\a\aError: writing data pkt: -3\n");
    stop_device();
}

// A packet carries at most 60 data bytes plus 4 bytes of frame. For example, 904 bytes make 15
// full packets of 64 and a last packet of 4 + 4 = 8 bytes, and 61 bytes make 64 and 5.
TEST_F(scripted_device, TransferSplitsIntoPacketsOfSixtyAndTheRest) {
    struct split_case {
        int len;
        std::vector<int> sizes;
    } cases[] = {
        {904, {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 8}},
        {840, {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64}},
        {28, {32}},
        {84, {64, 28}},
        {60, {64}},
        {61, {64, 5}},
        {1, {5}},
    };
    for (const split_case& c : cases) {
        SCOPED_TRACE(c.len);
        testing::console_fixture con;
        connect(con.st().link);
        arrivals_.clear();
        start_device({});
        bytes data;
        for (int i = 0; i < c.len; ++i) data.push_back(static_cast<std::uint8_t>(i * 7 + 3));
        // A whole transfer returns its data length. The payloads, put back together in order, must
        // equal the data.
        EXPECT_EQ(dwn_write_file(con.st().link, data.data(), c.len), c.len);
        stop_device();
        EXPECT_EQ(packet_sizes(), c.sizes);
        EXPECT_EQ(payloads(0, arrivals_.size()), data);
        expect_every_frame_checks_out();
        EXPECT_EQ(con.out.text, "");
    }
}

// A refusal ends the whole transfer: the failed packet is not skipped, and nothing after it is
// sent.
TEST_F(scripted_device, RefusedDataPacketStopsTheTransferThere) {
    testing::console_fixture con;
    connect(con.st().link);
    // The first packet is acknowledged and the second is refused five times: six arrivals of 64
    // bytes in all.
    std::vector<int> script{dwn_ack};
    for (int i = 0; i < 5; ++i) script.push_back(dwn_nak);
    start_device(script);
    const bytes data(200, 0x5A);
    EXPECT_EQ(dwn_write_file(con.st().link, data.data(), 200), file_pkt_failed);
    stop_device();
    EXPECT_EQ(con.out.text, "\a\aError: writing data pkt: -6\n");
    EXPECT_EQ(packet_sizes(), (std::vector<int>{64, 64, 64, 64, 64, 64}));  // nothing after the second packet
}

// A configuration from the defaults, and n rules in the table.
void load_rules(app_state& st, int n) {
    // Each rule line drops one destination named C0, C1 and so on, so the rules read differ from
    // one another.
    std::string text;
    for (int i = 0; i < n; ++i) text += "drop destin C" + std::to_string(i) + "\n";
    // An empty text is read from /dev/null, because a zero-size memory stream may be refused by
    // fmemopen.
    std::FILE* fp = text.empty() ? std::fopen("/dev/null", "r") : fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(rules_read(st.rules, fp, "t.rules"), 0);
    std::fclose(fp);
    // Reading the rules must also set the configuration's rule count, which the download uses to
    // size the rule transfer.
    ASSERT_EQ(st.config.conf.get(conf_field::rule_count), n);
}

// The fixed part is the same for every rule count: the conf command, 904 bytes as 15 × 64 + 8, and
// the rules command at arrival 17. Each rule adds 28 bytes, so 3 rules give 84 bytes as 64 and 28,
// and the finish comes last.
TEST_F(scripted_device, DownloadSendsConfigurationRulesAndFinishInOrder) {
    struct sequence_case {
        int rules;
        std::vector<int> rule_sizes;
    } cases[] = {{0, {}}, {1, {32}}, {3, {64, 28}}, {30, std::vector<int>(14, 64)}};
    for (const sequence_case& c : cases) {
        SCOPED_TRACE(c.rules);
        testing::console_fixture con;
        load_rules(con.st(), c.rules);
        con.out.text.clear();
        connect(con.st().link);
        arrivals_.clear();
        start_device({});
        // The rule table image is sent with the count taken from the configuration, and a result
        // of 0 means every step was acknowledged.
        EXPECT_EQ(dwn_download(con.st().link, con.st().config.conf, con.st().rules.rule_table), 0);
        stop_device();
        EXPECT_EQ(con.out.text, "Downloading Configuration succeeded\nDownloading Rules succeeded\n");
        // Rebuilds the expected sequence of sizes: 1 + 16 + 1 + rule packets + 1 arrivals.
        std::vector<int> sizes{cmd_pkt_len};
        sizes.insert(sizes.end(), 15, 64);
        sizes.push_back(8);
        sizes.push_back(cmd_pkt_len);
        sizes.insert(sizes.end(), c.rule_sizes.begin(), c.rule_sizes.end());
        sizes.push_back(cmd_pkt_len);
        ASSERT_EQ(packet_sizes(), sizes);
        expect_every_frame_checks_out();

        command_packet conf_cmd = make_command_packet(conf_transfer, 904);
        // The rules command's size field is the rule count times 28, so it is 0 when there are no
        // rules.
        command_packet rules_cmd = make_command_packet(rules_transfer, c.rules * 28);
        command_packet finish = make_command_packet(finish_transfer, no_transfer_size);
        // The expected command packets are framed the same way as in the download, so they can be
        // compared with whole arrivals, CRC included.
        for (command_packet* p : {&conf_cmd, &rules_cmd, &finish}) dwn_frame_pkt(p->data(), cmd_pkt_len);
        EXPECT_EQ(arrivals_.front(), bytes(conf_cmd.begin(), conf_cmd.end()));
        EXPECT_EQ(arrivals_[17], bytes(rules_cmd.begin(), rules_cmd.end()));
        EXPECT_EQ(arrivals_.back(), bytes(finish.begin(), finish.end()));
        const auto& conf = con.st().config.conf.bytes;
        // Arrivals 1 to 16 together must carry the configuration bytes unchanged.
        EXPECT_EQ(payloads(1, 17), bytes(conf.begin(), conf.end()));
        const auto rules = rule_table_image(con.st().rules.rule_table, static_cast<std::size_t>(c.rules));
        // Everything between the rules command and the finish must be the rule table image for
        // exactly the counted rules.
        EXPECT_EQ(payloads(18, arrivals_.size() - 1), bytes(rules.begin(), rules.end()));
    }
}

// Each case acknowledges every arrival before the failing one. The failure message nests: first
// the packet layer's line, then the step's line with the inner code.
TEST_F(scripted_device, EachFailedStepEndsTheDownloadWithItsCodeAndNestedMessages) {
    // One rule: arrival 0 the conf command, 1 to 16 its data, 17 the rules
    // command, 18 the rule, 19 the finish.
    struct step_case {
        const char* what;
        std::size_t failing_arrival;
        std::vector<int> replies;
        int result;
        const char* messages;
    } cases[] = {
        {"conf command", 0, {'?'}, dwn_conf_command_failed,
         "\a\aError: reading ack or nak: got 0x3f\n"
         "\a\aError: writing Configuration command failed: -5\n"},
        {"conf data refused", 3, naks(4, dwn_nak), dwn_conf_data_failed,
         "\a\aError: writing data pkt: -6\n"
         "\a\aError: writing Configuration file failed: -3\n"},
        {"rules command", 17, {0x07}, dwn_rules_command_failed,
         "Downloading Configuration succeeded\n"
         "\a\aError: reading ack or nak: got 0x07\n"
         "\a\aError: writing Rules command failed: -5\n"},
        {"rules data", 18, {0x16}, dwn_rules_data_failed,
         "Downloading Configuration succeeded\n"
         "\a\aError: reading ack or nak: got 0x16\n"
         "\a\aError: writing data pkt: -5\n"
         "\a\aError: writing Rules file failed: -3\n"},
        {"finish", 19, {0x86}, dwn_finish_failed,
         "Downloading Configuration succeeded\n"
         "Downloading Rules succeeded\n"
         "\a\aError: reading ack or nak: got 0x86\n"
         "\a\aError: error writing finish pkt: -5\n"},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::console_fixture con;
        load_rules(con.st(), 1);
        con.out.text.clear();
        connect(con.st().link);
        arrivals_.clear();
        // For the refused conf data, three ACKs are followed by five NAKs, so arrival 3 is sent
        // five times and eight arrivals are expected in all.
        std::vector<int> script(c.failing_arrival, dwn_ack);
        script.insert(script.end(), c.replies.begin(), c.replies.end());
        start_device(script);
        EXPECT_EQ(dwn_download(con.st().link, con.st().config.conf, con.st().rules.rule_table), c.result);
        stop_device();
        EXPECT_EQ(con.out.text, c.messages);
        // The script length is the expected number of arrivals, so any packet sent after the
        // failure would make the count too large.
        EXPECT_EQ(arrivals_.size(), script.size());  // nothing sent after the failure
    }
}

// 31 is one past the table's 30 rules and 0xFFFF is the largest count the field holds. Both must
// be refused before the download line or any packet goes out.
TEST_F(scripted_device, RuleCountBeyondTheTableIsRefusedBeforeAnythingIsSent) {
    for (std::uint16_t count : {std::uint16_t{31}, std::uint16_t{0xFFFF}}) {
        SCOPED_TRACE(count);
        testing::console_fixture con;
        con.st().config.conf.set(conf_field::rule_count, count);
        connect(con.st().link);
        line_.clear();
        arrivals_.clear();
        // The device is told to expect the console line, so a "download" line sent by mistake
        // would show up in line_.
        start_device({}, true);
        EXPECT_EQ(dwn_download(con.st().link, con.st().config.conf, con.st().rules.rule_table), dwn_bad_rule_count);
        const std::string refusal = "\a\aError: the configuration counts " + std::to_string(count) +
                                    " rules, more than the 30 of the rule table: nothing sent!\n";
        EXPECT_EQ(con.out.text, refusal);
        con.out.text.clear();
        // Marking both files as processed skips the two questions, so download_command goes
        // straight to the same count check.
        con.st().config.conf_processed = 1;
        con.st().rules.rules_processed = 1;
        // The refusal prints the same line, and here the connection and the port stay open, unlike
        // in the cases at 852.
        download_command(con.st().link, con.st().config, con.st().rules);
        EXPECT_EQ(con.out.text, refusal);
        EXPECT_EQ(con.st().link.connected, 1);
        EXPECT_TRUE(con.st().link.port.is_open());
        stop_device();
        EXPECT_EQ(line_, "");  // the device was not even told to receive
        EXPECT_EQ(leftover_, "");
        EXPECT_TRUE(arrivals_.empty());
    }
}

// After the download line, success and failure alike end with "Disconnected", and the port is
// closed.
TEST_F(scripted_device, DownloadCommandEndsTheConnectionWhateverTheResult) {
    struct command_case {
        const char* what;
        std::vector<int> replies;
        const char* output;
        std::size_t arrivals;
    } cases[] = {
        {"accepted", {}, "Downloading Configuration succeeded\nDownloading Rules succeeded\nDisconnected\n", 19},
        {"garbage at once", {'x'},
         "\a\aError: reading ack or nak: got 0x78\n"
         "\a\aError: writing Configuration command failed: -5\n"
         "\a\aError: Download failed: -1\n"
         "Disconnected\n",
         1},
    };
    for (const command_case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::console_fixture con;
        // Nothing is loaded, so the defaults count no rules: 1 + 16 + 1 + 1 = 19 arrivals when all
        // is acknowledged.
        con.st().config.conf_processed = 1;
        con.st().rules.rules_processed = 1;
        connect(con.st().link);
        line_.clear();
        arrivals_.clear();
        // The device first takes the command line and only then parses packets.
        start_device(c.replies, true);
        download_command(con.st().link, con.st().config, con.st().rules);
        stop_device();
        // The download command writes "download" and a newline to the line before the first
        // packet.
        EXPECT_EQ(line_, "download\n");
        EXPECT_EQ(con.out.text, c.output);
        EXPECT_EQ(arrivals_.size(), c.arrivals);
        EXPECT_EQ(con.st().link.connected, 0);
        EXPECT_FALSE(con.st().link.port.is_open());
    }
}

// The exact prompt text, spacing included, that the cases below expect.
constexpr const char* conf_question =
    "\a\aWarning: Configuration file has not yet been processed!\n"
    "Do you want to use the Default Configuration? (yes|no) [no]: ";
constexpr const char* rules_question =
    "\n\a\aWarning: Rules file has not yet been processed!\n"
    "Do you  want to use the Implicit Rule only without specific rules?\n(yes|no) [no]: ";
// Printed when an answer does not begin with y or Y.
constexpr const char* aborted = "\a\aDownload Aborted!\n";
// No port is open behind the connection, so going on shows as a failed write.
constexpr const char* write_refused =
    "\a\aError: wrote 0 of 9, got error on port COM1: Bad file descriptor\n"
    "\a\aError: wrote Download command, got error on port COM1\n";

// Only the first character counts: " yes" with a leading space aborts, while "y", "Y" and "yes\r"
// go on. An answer cut short by the end of the input aborts after a newline.
TEST(DownloadCommand, QuestionsGoOnOnlyForAnAnswerThatStartsWithY) {
    struct question_case {
        int conf_processed;
        int rules_processed;
        const char* input;
        std::string output;
    } cases[] = {
        {0, 0, "n\n", std::string(conf_question) + aborted},
        {0, 0, "\n", std::string(conf_question) + aborted},
        {0, 0, " yes\n", std::string(conf_question) + aborted},
        {0, 0, "", std::string(conf_question) + "\n" + aborted},
        {0, 0, "yes\nno\n", std::string(conf_question) + rules_question + aborted},
        {0, 0, "Y\n", std::string(conf_question) + rules_question + "\n" + aborted},
        {1, 0, "nope\n", std::string(rules_question) + aborted},
        {0, 1, "no\n", std::string(conf_question) + aborted},
        {0, 0, "y\nYes\n", std::string(conf_question) + rules_question + write_refused},
        {0, 1, "yes\r\n", std::string(conf_question) + write_refused},
        {1, 1, "", write_refused},
    };
    // Each case sets the processed flags, and so which questions are asked, before running the
    // command.
    for (const question_case& c : cases) {
        SCOPED_TRACE(c.input);
        // The console fixture takes its input text, which is the answers read at the prompts.
        testing::console_fixture con(c.input);
        link_state& st = con.st().link;
        con.st().config.conf_processed = c.conf_processed;
        con.st().rules.rules_processed = c.rules_processed;
        // A connection is claimed with no port open. Going on past the questions therefore ends in
        // the write error "wrote 0 of 9", nine being the length of "download\n".
        std::snprintf(st.port_name, sizeof st.port_name, "COM1");
        st.connected = 1;
        download_command(st, con.st().config, con.st().rules);
        EXPECT_EQ(con.out.text, c.output);
        EXPECT_EQ(st.connected, 1);  // neither an abort nor a failed write ends the connection
    }
}

// With no connection, the command stops with this one line, and neither question is asked even
// though answers are waiting in the input.
TEST(DownloadCommand, NeedsAConnectionBeforeAnyQuestion) {
    testing::console_fixture con("y\ny\n");
    download_command(con.st().link, con.st().config, con.st().rules);
    EXPECT_EQ(con.out.text, "\a\aError: not Connected!\n");
}

// The link cases compare what the emulator received with files kept beside
// them; those files must be the utility's own records for the same inputs,
// so that together the two show the records crossed the line unchanged.
TEST(DownloadCaseFiles, AreTheRecordsTheUtilityBuildsFromTheCaseInputs) {
    // Names and input paths of the link cases. A null path leaves the defaults in place.
    struct case_files {
        const char* name;  // under tests/e2e/link
        const char* conf;  // read first when given, relative to tests/e2e/link/common
        const char* rules;
    } cases[] = {
        {"common/download_defaults", nullptr, nullptr},
        {"common/download_nak4_then_ack", nullptr, nullptr},
        {"common/download_station_filters", "../../../../examples/station.cfg", "../../../../examples/filters.rules"},
        {"common/download_no_rules", nullptr, "../fixtures/no_rules.rules"},
        {"common/download_one_rule", nullptr, "../fixtures/one_rule.rules"},
        {"common/download_three_rules", nullptr, "../fixtures/three_rules.rules"},
        {"common/download_thirty_rules", nullptr, "../fixtures/thirty_rules.rules"},
        {"posix/download_nul_storm", nullptr, "../fixtures/three_rules.rules"},
    };
    // ZUV_SOURCE_DIR gives the source tree's root, so the test finds the case files from any build
    // folder.
    const fs::path link_dir = fs::path(ZUV_SOURCE_DIR) / "tests/e2e/link";
    // A file that cannot be opened fails the test here and gives an empty byte vector.
    const auto file_bytes = [](const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        EXPECT_TRUE(f.good()) << p;
        // Reads the whole file in binary mode, so every byte value is kept as it is.
        return bytes(std::istreambuf_iterator<char>(f), {});
    };
    for (const case_files& c : cases) {
        SCOPED_TRACE(c.name);
        testing::console_fixture con;
        const fs::path inputs = link_dir / "common";
        if (c.conf != nullptr) {
            // The configuration is processed before the rules, in the same order as the table's
            // fields.
            ASSERT_EQ(conf_process(con.st().config, (inputs / c.conf).c_str()), 0);
        }
        if (c.rules != nullptr) {
            ASSERT_EQ(rules_process(con.st().rules, (inputs / c.rules).c_str()), 0);
        }
        const fs::path received = link_dir / (std::string(c.name) + ".files") / "received";
        const auto& conf = con.st().config.conf.bytes;
        EXPECT_EQ(file_bytes(received / "conf.bin"), bytes(conf.begin(), conf.end()));
        // The rules image uses the configuration's rule count, the same count the download sends.
        const auto rules = rule_table_image(con.st().rules.rule_table, con.st().config.conf.get(conf_field::rule_count));
        EXPECT_EQ(file_bytes(received / "rules.bin"), bytes(rules.begin(), rules.end()));
    }
}

}  // namespace
}  // namespace zuv
