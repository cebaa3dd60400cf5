"""--chaos: a noisy line, reproducible from its seed, and --truth, what the
emulator knows of a session that the two ends do not.

Which fault meets which byte is checked against chaos_model.py, the line
written again from its description: each end must get exactly what the model
makes of the other's bytes, and the truth must list exactly those faults. The
truth's verdicts are checked on clean sessions and on ones where the model
says the line forges what the protocol cannot see.
"""

import json
import time
import unittest

from chaos_model import clean, crossed, fault, faults
from zuvsim_client import ACK, ENQ, PROMPT, SYN, SimCase, command, download_packets, exchange, start_download

VERSION_REPLY = b"\r\nZuvedidude APRS Digipeater\r\nVersion 2.8" + PROMPT
RATE = 100  # faults per 1000 bytes: many, so a short exchange meets several
IDENTIFIER = b"DeReDi1.0"
RECORD = b":0400000001010101F8"


def options(seed, rate=RATE):
    return ["--chaos", f"{seed}:{rate:g}", "--truth", "@RUN@/truth.json", "--image", "@RUN@/image",
            "--received", "@RUN@/received"]


def what(kind, detail, byte, burst=1):
    """The truth's text for a fault, as the model gives it."""
    if kind == "flip":
        return f"0x{byte:02x} became 0x{byte ^ detail:02x}"
    if kind == "drop":
        return f"0x{byte:02x} lost"
    if kind == "duplicate":
        return f"0x{byte:02x} twice"
    if kind == "delay":
        return f"0x{byte:02x} held {detail / 1e6:.3f} s"
    if kind == "noise":
        s = "s" if len(detail) != 1 else ""
        return f"{len(detail)} noise byte{s} before 0x{byte:02x}: " + " ".join(f"{b:02x}" for b in detail)
    return f"a reply of {burst} byte{'s' if burst != 1 else ''} lost"


def predicted(data, seed, to_host, rate=RATE, first=1):
    """The truth's entries for the faults the model puts on data."""
    return [{"to": "host" if to_host else "device", "byte": k, "kind": kind,
             "what": what(kind, detail, data[k - first], len(data))}
            for k, (kind, detail) in sorted(faults(seed, rate, to_host, len(data), first).items())]


def seeds(wanted, count, limit=20000):
    """The first count seeds from 1 for which wanted(seed) holds."""
    found = [s for s in range(1, limit) if wanted(s)][:count]
    assert len(found) == count, "the model gives too few such seeds"
    return found


def truth(sim):
    """The session's truth, once zuvsim has ended."""
    sim.stop()
    with open(sim.path("truth.json"), encoding="utf-8") as f:
        return json.load(f)


def wait_for_log(sim, size, timeout=20.0):
    deadline = time.monotonic() + timeout
    while sim.log_size() < size and time.monotonic() < deadline:
        time.sleep(0.01)
    return sim.log()


class TheLineAsTheModelSaysIt(SimCase):
    SENT = b"ab" * 60  # letters the console only collects

    def test_the_device_gets_what_the_model_makes_of_the_hosts_bytes(self):
        kinds = set()
        for seed in range(1, 9):
            with self.subTest(seed=seed):
                want = crossed(self.SENT, seed, RATE, False)
                sim, port = self.connected(*options(seed))
                port.write(self.SENT)
                self.assertEqual(wait_for_log(sim, len(want)), want)
                injected = [f for f in truth(sim)["injected"] if f["to"] == "device"]
                self.assertEqual(injected, predicted(self.SENT, seed, False))
                kinds |= {f["kind"] for f in injected}
        self.assertEqual(kinds, {"flip", "drop", "duplicate", "delay", "noise"})

    def test_the_host_gets_what_the_model_makes_of_the_reply(self):
        def faulty_reply(seed):
            found = faults(seed, RATE, True, len(VERSION_REPLY))
            return (clean(seed, RATE, False, len(b"version\n")) and len(found) >= 2 and
                    all(kind != "lost reply" for kind, _ in found.values()))

        for seed in seeds(faulty_reply, 5):
            with self.subTest(seed=seed):
                want = crossed(VERSION_REPLY, seed, RATE, True)
                sim, port = self.connected(*options(seed))
                port.write(b"version\n")
                self.assertEqual(port.read_exact(len(want), timeout=10), want)
                self.assertEqual(truth(sim)["injected"], predicted(VERSION_REPLY, seed, True))

    def test_a_lost_reply_never_comes_and_the_next_one_does(self):
        def lost_then_clean(seed):
            return (clean(seed, RATE, False, len(b"version\n") + 1) and
                    fault(seed, RATE, True, 1) == ("lost reply", None) and
                    clean(seed, RATE, True, len(PROMPT), first=2))

        seed = seeds(lost_then_clean, 1)[0]
        sim, port = self.connected(*options(seed))
        port.write(b"version\n")
        self.assertEqual(port.read_for(2.0), b"")
        port.write(b"\n")
        self.assertEqual(port.read_until(PROMPT), PROMPT)
        self.assertEqual(truth(sim)["injected"], [
            {"to": "host", "byte": 1, "kind": "lost reply", "what": f"a reply of {len(VERSION_REPLY)} bytes lost"}])
        self.assertTrue(sim.traced(rf"^chaos: to the host, byte 1: lost reply: a reply of {len(VERSION_REPLY)} "))

    def test_the_same_seed_meets_the_same_faults(self):
        traces = []
        for _ in range(2):
            sim, port = self.connected(*options(3))
            port.write(self.SENT)
            wait_for_log(sim, len(crossed(self.SENT, 3, RATE, False)))
            sim.stop()
            traces.append([line for line in sim.trace() if line.startswith("chaos:")])
        self.assertTrue(traces[0])
        self.assertEqual(traces[0], traces[1])


class TheTruthOfACleanSession(SimCase):
    CONF = bytes(range(256)) * 3 + bytes(136)
    RULES = bytes(range(56))

    def test_a_download_is_held_whole_and_correct(self):
        sim, port = self.connected(*options(5, rate=0))
        start_download(port)
        for pkt in download_packets(self.CONF, self.RULES):
            self.assertEqual(exchange(port, pkt), ACK)
        sim.wait_file("received", "received.txt")
        t = truth(sim)
        self.assertEqual(t["faults"]["total"], 0)
        self.assertEqual(t["unseen"], [])
        self.assertEqual(t["download"], {"conf": {"bytes": 904, "whole": True, "correct": True},
                                         "rules": {"bytes": 56, "whole": True, "correct": True}})

    def test_a_transfer_cut_short_is_not_whole(self):
        sim, port = self.connected(*options(5, rate=0))
        start_download(port)
        packets = download_packets(self.CONF, self.RULES)
        for pkt in packets[:3] + packets[-3:]:  # most of the configuration left out
            self.assertEqual(exchange(port, pkt), ACK)
        sim.wait_file("received", "received.txt")
        t = truth(sim)
        self.assertEqual(t["download"]["conf"], {"bytes": 120, "whole": False, "correct": False})
        self.assertEqual(t["download"]["rules"], {"bytes": 56, "whole": True, "correct": True})

    def test_an_echo_test_counts_the_characters_in_order(self):
        sent = bytes(range(0x40, 0x7F)) * 2
        for wrong_at, in_order in ((None, 126), (70, 69)):
            with self.subTest(wrong_at=wrong_at):
                sim, port = self.connected(*options(5, rate=0))
                port.write(b"serialtest\n")
                port.read_until(b"<ctrl>-c\r\n")
                test = bytearray(sent)
                if wrong_at:
                    test[wrong_at - 1] ^= 0x01
                port.write(bytes(test))
                port.read_exact(len(test))
                port.write(b"\x03")
                port.read_until(PROMPT)
                self.assertEqual(truth(sim)["echo"], {"count": 126, "in_order": in_order})

    def test_a_firmware_upload_is_held_correct(self):
        sim, port = self.connected(*options(5, rate=0))
        boot_loader_ready(port)
        for record in (RECORD, b":00000001FF"):
            port.write(record + b"\r")
            self.assertEqual(port.read_exact(1)[0], ACK)
        port.close()
        sim.wait_file("image", "records.txt")
        t = truth(sim)
        self.assertEqual(t["firmware"], {"records": 2, "correct": True})
        self.assertEqual(t["unseen"], [])


def boot_loader_ready(port):
    """The host's side of the boot loader up to its first record."""
    port.write(b"reset\n")
    port.read_until(bytes([ENQ]), timeout=5)
    port.write(bytes([SYN]))
    port.read_until(bytes([ACK]))
    port.write(IDENTIFIER)
    port.read_until(bytes([ACK]))


class WhatTheProtocolCannotSee(SimCase):
    def test_an_ack_the_line_doubled_is_noted(self):
        request = b"download\n" + command("conf", 904)

        def doubled_first_ack(seed):
            return clean(seed, RATE, False, len(request)) and fault(seed, RATE, True, 1) == ("duplicate", None)

        seed = seeds(doubled_first_ack, 1)[0]
        sim, port = self.connected(*options(seed))
        start_download(port)
        port.write(command("conf", 904))
        self.assertEqual(port.read_exact(2), bytes([ACK, ACK]))
        t = truth(sim)
        self.assertEqual(t["unseen"], [
            {"what": "reply", "number": 1, "detail": "0x06 twice: an ACK the device did not send there"}])
        self.assertTrue(sim.traced(r"^chaos: unseen: byte 1 to the host: 0x06 twice"))

    def test_a_record_the_line_changed_past_its_checksum_is_noted(self):
        # The model's seed at this rate turns two digits so that the checksum still holds.
        seed, rate = 239809, 120
        ahead = len(b"reset\n") + 1 + len(IDENTIFIER)
        forged = crossed(RECORD + b"\r", seed, rate, False, first=ahead + 1)
        self.assertEqual(forged, b":0400000001010001F9\r")
        self.assertTrue(clean(seed, rate, False, ahead) and clean(seed, rate, True, 12))
        sim, port = self.connected(*options(seed, rate))
        boot_loader_ready(port)
        port.write(RECORD + b"\r")
        self.assertEqual(port.read_exact(1)[0], ACK)
        port.close()
        self.assertEqual(sim.wait_file("image", "records.txt"), forged[:-1] + b"\n")
        t = truth(sim)
        self.assertEqual(t["firmware"], {"records": 1, "correct": False})
        self.assertEqual(t["unseen"], [
            {"what": "record", "number": 1, "detail": "the checksum passed a record the host did not send"}])


if __name__ == "__main__":
    unittest.main(verbosity=2)
