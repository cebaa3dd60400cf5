"""The line at a wrong rate, and the USB adapter's latency timer.

When the host's rate differs from the device's, each end gets what a UART at
its own rate makes of the other's bits: checked against bytes worked out by
hand and against uart_model.py, a formulation of its own. The adapter holds
what the device says; only lower bounds of time are checked.
"""

import time
import unittest

from uart_model import take, taken_bytes
from zuvsim_client import PROMPT, SimCase

VERSION_REQUEST = b"\x03\nversion\n"
VERSION_REPLY = b"\r\nZuvedidude APRS Digipeater\r\nVersion 2.8" + PROMPT
EVERY_BYTE = bytes(range(256))


def wire_time(count, rate):
    return count * 10 / rate


class ByHand(unittest.TestCase):
    # sent, its rate, the receiver's rate, [(byte, framing error)]
    CASES = [
        # 2x slower sender: each of its bits spans two samples
        (b"\n", 19200, 38400, [(0x98, False), (0x80, False)]),
        (b"U", 9600, 19200, [(0x66, True), (0xE6, False)]),
        # 3x faster sender: the start bit is sampled in its second bit
        (b"\n", 57600, 19200, [(0xFD, False)]),
        # 2x faster sender: every start-bit sample falls on a high bit: only glitches
        (b"U", 38400, 19200, []),
        # a whole frame shorter than half a receiver bit
        (b"x", 38400, 4800, []),
        # the same rate: nothing changes
        (b"x", 19200, 19200, [(0x78, False)]),
    ]

    def test_the_model_gives_the_bytes_worked_out_by_hand(self):
        for sent, sender, receiver, want in self.CASES:
            with self.subTest(sent=sent, sender=sender, receiver=receiver):
                self.assertEqual([(b, fe) for b, fe, _ in take(sent, sender, receiver)], want)


class WrongRate(SimCase):
    # what the host sends, its rate, the device's rate
    TO_DEVICE = [(sent, host, device) for sent, host, device, _ in ByHand.CASES if host != device] + [
        (VERSION_REQUEST, 9600, 38400),
        (VERSION_REQUEST, 57600, 4800),
        (VERSION_REQUEST, 38400, 57600),
        (EVERY_BYTE, 4800, 57600),
        (EVERY_BYTE, 57600, 9600),
        (EVERY_BYTE, 19200, 14400),
    ]

    def test_the_device_takes_what_its_uart_makes_of_the_hosts_bits(self):
        for sent, host_rate, device_rate in self.TO_DEVICE:
            with self.subTest(sent=sent[:12], host=host_rate, device=device_rate):
                sim, port = self.connected("--rate", str(device_rate), rate=host_rate)
                port.write(sent)
                want = taken_bytes(sent, host_rate, device_rate)
                sim.wait_trace(f"^line: {len(sent)} bytes? sent at {host_rate} reached the device at {device_rate} "
                               f"as {len(want)} bytes?, ")
                self.assertEqual(sim.log(), want)
                self.assertIn(f"fault: host line: rate {host_rate}; device expects {device_rate} 8N1 raw", sim.trace())

    # the device's rate, the host's
    TO_HOST = [(19200, 9600), (19200, 57600), (4800, 38400), (57600, 4800), (38400, 19200)]

    def test_the_host_takes_what_its_uart_makes_of_the_devices_bits(self):
        for device_rate, host_rate in self.TO_HOST:
            with self.subTest(device=device_rate, host=host_rate):
                sim, port = self.connected("--rate", str(device_rate), rate=device_rate)
                port.write(b"\n")
                self.assertEqual(port.read_until(PROMPT), PROMPT)
                # The first write after the host's own change is taken at the device's rate.
                port.set_rate(host_rate)
                port.write(b"version\n")
                want = taken_bytes(VERSION_REPLY, device_rate, host_rate)
                self.assertEqual(port.read_for(0.5), want)
                sim.wait_trace(f"^line: {len(VERSION_REPLY)} bytes sent at {device_rate} reached the host at "
                               f"{host_rate} as {len(want)} bytes?, ")

    def test_the_first_write_after_the_host_changed_its_rate_is_taken_at_the_devices(self):
        # As after "host R": the host may have written before its own change.
        sim, port = self.connected("--rate", "57600", rate=4800)
        port.write(VERSION_REQUEST)
        sim.wait_trace("^line: 10 bytes sent at 4800 reached the device at 57600 as ")
        self.assertEqual(set(sim.log()), {0})
        port.set_rate(57600)
        port.write(b"version\n")
        # The NUL bytes of the wrong rate were not typed: the command stands alone.
        self.assertEqual(port.read_until(PROMPT), VERSION_REPLY)
        port.set_rate(9600)
        port.write(b"version\n")
        self.assertEqual(port.read_for(0.3), taken_bytes(VERSION_REPLY, 57600, 9600))
        # The second is at the host's new rate alone: garbage, which the device does not answer.
        port.write(b"version\n")
        self.assertEqual(port.read_for(0.3), b"")
        sim.wait_trace("^line: 8 bytes sent at 9600 reached the device at 57600 as ")


class HostRates(SimCase):
    def test_a_rate_the_device_does_not_take_is_refused_and_it_stays(self):
        sim, port = self.connected("--host-rates", "19200,38400")
        port.write(b"host 57600\n")
        self.assertEqual(port.read_until(PROMPT), b"\r\nError: invalid host baud" + PROMPT)
        self.assertIn("refused host 57600", sim.trace())
        port.write(b"host 38400\n")
        self.assertEqual(port.read_until(b"38400\r\n"), b"\r\nhost baud 38400\r\n")
        port.set_rate(38400)
        port.write(b"\n")
        self.assertEqual(port.read_until(PROMPT), PROMPT)


class ReadDelay(SimCase):
    def test_what_the_host_writes_waits_until_the_device_reads(self):
        sim = self.sim("--read-delay", "500")
        start = time.monotonic()
        port = sim.open()
        port.write(b"version\n")
        self.assertEqual(port.read_until(PROMPT), VERSION_REPLY)
        self.assertGreaterEqual(time.monotonic() - start, 0.5)
        self.assertEqual(sim.log(), b"version\n")


class AdapterLatency(SimCase):
    def test_a_reply_waits_in_the_adapter_and_comes_whole(self):
        sim, port = self.connected("--adapter-latency", "80")
        start = time.monotonic()
        port.write(b"version\n")
        self.assertEqual(port.read_until(PROMPT), VERSION_REPLY)
        self.assertGreaterEqual(time.monotonic() - start, 0.080)

    def test_a_hang_up_comes_after_what_the_adapter_holds(self):
        sim, port = self.connected("--adapter-latency", "50", "--echo-hangup-after", "1")
        port.write(b"serialtest\n")
        port.read_until(b"<ctrl>-c\r\n")
        port.write(b"@")
        self.assertEqual(port.read_exact(1), b"@")
        port.expect_hang_up()

    def test_each_paced_echo_waits_for_the_timer(self):
        sim, port = self.connected("--pace", "--adapter-latency", "5")
        port.write(b"serialtest\n")
        port.read_until(b"<ctrl>-c\r\n")
        start = time.monotonic()
        for b in b"@ABCDEFGHIJKLMNOPQRS":
            port.write(bytes([b]))
            self.assertEqual(port.read_exact(1), bytes([b]))
        self.assertGreaterEqual(time.monotonic() - start, 20 * (0.005 + wire_time(2, 19200)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
