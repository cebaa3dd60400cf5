"""The soak's runner (tests/e2e/soak/soak.py): each of its rules must fail a
run whose program breaks it, and say how, with the seed; a session that keeps
them must pass, as a success, a failure or a false success the protocol
cannot see. The programs are small Python stand-ins for zuvdigi's one-shot
commands against a real zuvsim; their waits come from a table of the test's
own, so a hang is seen within seconds.

    soak_runner_test.py SOAK_PY ZUVSIM
"""

import os
import stat
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.realpath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e", "sim"))
from chaos_model import clean, fault  # noqa: E402  (zuvsim's own tests)

SOAK = ZUVSIM = None

WAITS = """\
wait connect   0.5
wait packet    0.01
wait announce  0.1
wait echo      0.01
wait fw_setup  0.1
wait fw_prompt 0.1
wait fw_sync   0.1
wait fw_ident  0.1
wait record    0.01
"""
MARGIN = "3"

# The head of every stand-in: its port as zuvdigi would set it, and the
# one-shot commands' JSON lines.
HEAD = f"""\
#!{sys.executable}
import json, os, sys
sys.path.insert(0, {os.path.join(HERE, "..", "e2e", "sim")!r})
from zuvsim_client import ACK, Port, command
PATH = os.path.join(os.environ["XDG_CONFIG_HOME"], "zuvdigi", "com1")
def say(kind, **members):
    print(json.dumps(dict(kind=kind, port="COM1", **members)), flush=True)
def result(status, message):
    say("result", status=status, result="r", message=message, seconds=0.1)
    sys.exit(status)
"""

FAILED = 'result(4, "Error: writing pkt")'
DONE = 'result(0, "Disconnected")'
ECHO = """\
port = Port(PATH)
port.write(b"serialtest\\n")
port.read_until(b"<ctrl>-c\\r\\n")
for _ in range(3):
    for c in range(0x40, 0x7F):
        port.write(bytes([c]))
        port.read_exact(1)
port.write(b"\\x03")
port.read_until(b"Zizezu> ")
say("end", step="echo_test", ok=True, message="Serial test passed: wrote 189 characters",
    lines=["...", "Serial test passed: wrote 189 characters"])
""" + DONE
DOUBLED_ACK = """\
port = Port(PATH)
port.write(b"download\\n" + command("conf", 904))
assert port.read_exact(2) == bytes([ACK, ACK])
""" + DONE
HOLDS_THE_PORT = """\
import fcntl, subprocess
subprocess.Popen([sys.executable, "-c", "import fcntl, os, sys, time; fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY); "
                  "fcntl.flock(fd, fcntl.LOCK_EX); time.sleep(8)", PATH], start_new_session=True)
""" + FAILED


def doubled_first_ack_seed(rate):
    """A seed of a download session (seed 1, 4, 7...) whose first ACK the line doubles."""
    request = len(b"download\n") + 21
    for seed in range(1, 30000, 3):
        if clean(seed, rate, False, request) and fault(seed, rate, True, 1) == ("duplicate", None):
            return seed
    raise AssertionError("no such seed")


class SoakRunner(unittest.TestCase):
    def soak(self, body, seeds="1", rate="0"):
        """The runner's status and output for a stand-in program running body."""
        with tempfile.TemporaryDirectory() as d:
            program = os.path.join(d, "zuvdigi")
            with open(program, "w") as f:
                f.write(HEAD + textwrap.dedent(body) + "\n")
            os.chmod(program, os.stat(program).st_mode | stat.S_IXUSR)
            waits = os.path.join(d, "waits.txt")
            with open(waits, "w") as f:
                f.write(WAITS)
            r = subprocess.run([sys.executable, "-B", SOAK, "--sim", ZUVSIM, "--program", program, "--seeds", seeds,
                                "--rate", rate, "--waits", waits, "--margin", MARGIN, "--jobs", "2"],
                               capture_output=True, text=True, timeout=180)
            return r.returncode, r.stdout + r.stderr

    def test_each_rule_fails_a_session_that_breaks_it(self):
        cases = [
            ("done, but the device holds nothing", DONE, 1,
             ["seed 1 (download, status 0", "status 0, but received/conf.bin differs from what the files make, "
              "and nothing the protocol cannot see happened", "host false successes: 1 (seeds 1)",
              "--seeds 1"]),
            ("a hang", "import time\ntime.sleep(60)\n" + FAILED, 1,
             ["did not end within its bound of", "hangs:             1 (seeds 1)"]),
            ("a failure that does not say what failed", 'result(4, "Disconnected")', 1,
             ["status 4, but the result does not say what failed: 'Disconnected'"]),
            ("the port held after the end", HOLDS_THE_PORT, 1,
             ["another program could not have the port: another program holds its lock"]),
            ("a sanitizer finding", 'print("==7==ERROR: AddressSanitizer: heap-use-after-free", file=sys.stderr)\n'
             + FAILED, 1, ["a sanitizer finding in the program"]),
            ("a line that is not JSON", 'print("Connected at 19200")\n' + FAILED, 1,
             ["a line of the output is not JSON: 'Connected at 19200'"]),
            ("no result object last", 'say("result", status=4, result="r", message="Error: x", seconds=0)\n'
             'say("message", text="more")\nsys.exit(4)', 1, ["the output does not end with one result object"]),
            ("a result that is not the status", 'say("result", status=0, result="r", message="Error: x", seconds=0)\n'
             'sys.exit(4)', 1, ["the result object says status 0, the program ended with 4"]),
            ("a status no fault of the line explains", 'result(1, "Error: x.cfg[3]: invalid")', 1,
             ["status 1, which no fault of the line explains"]),
        ]
        for what, body, status, wanted in cases:
            with self.subTest(what):
                rc, out = self.soak(body)
                self.assertEqual(rc, status, out)
                for text in wanted:
                    self.assertIn(text, out)

    def test_sessions_that_keep_every_rule_pass(self):
        cases = [
            ("a failure that says what failed", FAILED, "1", "0",
             ["failures:          1", "    1  download: Error: writing pkt"]),
            ("an echo test the device took whole", ECHO, "2", "0",
             ["successes:         1 (download 0, serialtest 1, firmware 0)"]),
        ]
        for what, body, seeds, rate, wanted in cases:
            with self.subTest(what):
                rc, out = self.soak(body, seeds, rate)
                self.assertEqual(rc, 0, out)
                for text in wanted:
                    self.assertIn(text, out)
                self.assertIn("host false successes: 0", out)

    def test_a_false_success_the_line_made_an_ack_for_is_the_protocols(self):
        seed = doubled_first_ack_seed(100)
        rc, out = self.soak(DOUBLED_ACK, str(seed), "100")
        self.assertEqual(rc, 0, out)
        self.assertIn("host false successes: 0", out)
        self.assertIn("false successes the protocol cannot detect: 1", out)
        self.assertIn(f"seed {seed} (download): received/conf.bin differs from what the files make; "
                      "reply 1: 0x06 twice: an ACK the device did not send there", out)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: soak_runner_test.py SOAK_PY ZUVSIM")
    SOAK, ZUVSIM = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
