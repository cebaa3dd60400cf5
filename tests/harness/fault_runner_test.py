"""The fault matrix's runner (tests/e2e/faults/run_fault.py): each of its
checks must fail a case that breaks it, and say how, and a case that keeps
them all must pass silently. The program under test is a small shell script
against a real zuvsim; a case table of its own names the case.

    fault_runner_test.py RUN_FAULT ZUVSIM
"""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

RUN_FAULT = ZUVSIM = None

TABLE_HEAD = """\
# waits of the runner's own tests
wait quick     0.5    half a second
wait short     0.25   a quarter
"""

# The program's port, set as the device expects its line. Run a second time
# by the check that another program opens the port after the key, it reads
# "connect 1" first and says it connected.
PORT = """\
p=$XDG_CONFIG_HOME/zuvdigi/com1
line() { stty -F "$p" 19200 raw cs8 -parenb -cstopb -echo -ixon -ixoff -crtscts; }
read -r first
if [ "$first" = "connect 1" ]; then echo "Connecting at 19200..."; exit 0; fi
"""

# An interrupt key the program takes as it should: the interrupted line last, status 130.
GOOD_KEY = PORT + """\
trap 'printf "\\a\\aInterrupted here.\\n"; exit 130' INT
echo ready
while :; do sleep 0.05; done
"""


def row(name, device="", console="go", key="-", expect="0", bound="", on="both"):
    return f"{name} | {on} | {bound} | {device} | {console} | {key} | {expect}"


class FaultRunner(unittest.TestCase):
    def run_case(self, table_row, script, name="t", margin="4", env=None, files=None):
        """Runs the runner on a table holding table_row; its status, its output and the table after."""
        with tempfile.TemporaryDirectory() as d:
            table = os.path.join(d, "cases.txt")
            with open(table, "w") as f:
                f.write(TABLE_HEAD + table_row + "\n")
            for file_name, content in (files or {}).items():
                with open(os.path.join(d, file_name), "wb") as f:
                    f.write(content)
            r = subprocess.run([sys.executable, "-B", RUN_FAULT, "--sim", ZUVSIM, "--margin", margin, table, name,
                                "sh", "-c", script, "sh"],
                               capture_output=True, text=True, timeout=120, env=dict(os.environ, **(env or {})))
            with open(table) as f:
                return r.returncode, r.stdout + r.stderr, f.read()

    def assert_verdict(self, status, output, want_status, want):
        self.assertEqual(status, want_status, output)
        if want is None:
            self.assertEqual(output, "")
        else:
            self.assertIn(want, output)

    def test_each_check_fails_a_case_that_breaks_it(self):
        cases = [
            ("all kept", row("t", expect="0 ~ hello ~ world"), "printf 'hello\\nworld\\n'", 0, None),
            ("exit status", row("t", expect="0"), "exit 3", 1, "exit status 3, expected 0"),
            ("texts out of order", row("t", expect="0 ~ hello ~ world"), "printf 'world\\nhello\\n'", 1,
             "case t: no 'world' (after the texts before it) in what the program printed"),
            ("text on standard error", row("t", expect="1 ~ Error: x"), "echo 'Error: x' >&2; exit 1", 0, None),
            ("download claimed", row("t"), "echo 'Downloading Configuration succeeded'", 1,
             "case t: printed 'Downloading Configuration succeeded', but the device did not take the conf "
             "transfer whole"),
            ("rules claimed", row("t"), "echo 'Downloading Rules succeeded'", 1,
             "case t: printed 'Downloading Rules succeeded', but the device did not take the rules transfer whole"),
            ("serial test claimed", row("t"), "echo 'Serial test passed: wrote 126 characters'", 1,
             "case t: printed 'Serial test passed: wrote 126 characters', but the device echoed another count"),
            ("firmware claimed", row("t", console="firmware 1,fw.hex"), "echo 'Firmware update succeeded!'", 1,
             "case t: printed 'Firmware update succeeded!', but the boot loader did not keep every record of fw.hex"),
            ("line not set", row("t"), PORT + "printf 'version\\n' > \"$p\"", 1,
             "case t: the device complained about the host's line settings:\nfault: host line: rate 50"),
            ("line set", row("t"), PORT + "line; printf 'version\\n' > \"$p\"", 0, None),
            ("file missing", row("t", device="--received @RUN@/received", expect="0 ~ file received/conf.bin made"),
             "true", 1, "case t: the run's received/conf.bin differs from made"),
            ("key point never reached", row("t", key="INT@out:never"), "echo ready", 1,
             "case t: ended before the interrupt key's point (out: never) came"),
            ("key taken", row("t", key="INT@out:ready", expect="130 ~ Interrupted here."), GOOD_KEY, 0, None),
            ("key at a byte count", row("t", key="INT@log:8", expect="130 ~ Interrupted here."),
             GOOD_KEY.replace("echo ready", "line; printf 'version\\n' > \"$p\""), 0, None),
            ("sends after the key", row("t", key="INT@out:ready", expect="130"),
             GOOD_KEY.replace("exit 130'", "printf more > \"$p\"; exit 130'").replace("echo ready",
                                                                                      "line; echo ready"),
             1, "case t: the device received 4 more bytes after the key (its log: 0, then 4)"),
            ("interrupted line not last", row("t", key="INT@out:ready", expect="130"),
             GOOD_KEY.replace("exit 130'", "echo later; exit 130'"), 1,
             "case t: the last line is not the interrupted line: later$"),
            ("port not opened again", row("t", key="INT@out:ready", expect="130"),
             GOOD_KEY.replace('echo "Connecting at 19200..."', 'echo "Error: could not open COM port COM1"'), 1,
             "case t: another program could not connect right after the key"),
            ("key typed after", row("t", console="go;(key);typed", key="INT@out:ready", expect="0 ~ got typed"),
             PORT + "trap 'read -r l; echo \"got $l\"; exit 0' INT; echo ready; while :; do sleep 0.05; done",
             1, "case t: the last line is not the interrupted line: got typed$"),
            # A trailing ';' types no empty line: the console just ends.
            ("nothing typed after",
             row("t", console="go;(key);", key="INT@out:ready", expect="130 ~ Interrupted at the end"),
             PORT + "trap 'if read -r l; then e=\"with [$l]\"; else e=\"at the end\"; fi; "
                    "printf \"\\a\\aInterrupted %s\\n\" \"$e\"; exit 130' INT; "
                    "echo ready; while :; do sleep 0.05; done", 0, None),
        ]
        for what, table_row, script, want_status, want in cases:
            with self.subTest(what):
                status, output, _ = self.run_case(table_row, script)
                self.assert_verdict(status, output, want_status, want)

    def test_the_bound_is_the_named_waits_summed_and_the_margin(self):
        cases = [
            ("2*quick + short", "0.5", "did not end within its bound of 1.75 s (2*quick + short + 0.5 s): killed"),
            ("", "1", "did not end within its bound of 1.00 s ( + 1 s): killed"),
        ]
        for bound, margin, want in cases:
            with self.subTest(bound):
                status, output, _ = self.run_case(row("t", bound=bound), "exec sleep 60", margin=margin)
                self.assert_verdict(status, output, 1, "case t: " + want)

    def test_a_case_the_table_does_not_define_is_refused(self):
        cases = [
            ("unknown wait", row("t", bound="quick+slow"), "t",
             "case t: the bound 'quick+slow' names a wait that cases.txt does not define"),
            ("no such case", row("t"), "absent", "no case absent in "),
        ]
        for what, table_row, name, want in cases:
            with self.subTest(what):
                status, output, _ = self.run_case(table_row, "true", name=name)
                self.assert_verdict(status, output, 2, want)

    def test_zuvsim_that_does_not_start_fails_the_case(self):
        status, output, _ = self.run_case(row("t", device="--no-such-option"), "true")
        self.assert_verdict(status, output, 1, "zuvsim did not report ready")

    def test_recording_rewrites_the_status_and_the_texts_that_changed(self):
        cases = [
            ("a changed message and status",
             row("t", expect="1 ~ Connecting at 19200... ~ Error: did not receive the prompt! ~ Got: length 0"),
             "printf 'Connecting at 19200...\\n\\a\\aError: did not receive the device prompt!\\nGot: length 0\\n'",
             row("t", expect="0 ~ Connecting at 19200... ~ Error: did not receive the device prompt! ~ Got: length 0")),
            ("two texts of one line",
             row("t", expect="0 ~ Interrupted during the upload, after ~  of 301 records: the device holds"),
             "echo 'Interrupted during the upload, after 7 of 302 records: the device holds a part'",
             row("t", expect="0 ~ Interrupted during the upload, after ~  of 302 records: the device holds")),
            ("nothing changed", row("t", expect="0 ~ same"), "echo same", row("t", expect="0 ~ same")),
        ]
        for what, table_row, script, want_row in cases:
            with self.subTest(what):
                status, output, table = self.run_case(table_row, script, env={"ZUV_RECORD": "1"})
                self.assertEqual(status, 0, output)
                self.assertEqual(table, TABLE_HEAD + want_row + "\n")
                self.assertEqual("recorded" in output, want_row != table_row, output)
                status, output, _ = self.run_case(want_row, script)
                self.assert_verdict(status, output, 0, None)

    def test_recording_leaves_the_other_checks_standing(self):
        status, output, table = self.run_case(row("t", expect="1 ~ Error: old words"),
                                              "echo 'Downloading Rules succeeded'; echo 'Error: new words'",
                                              env={"ZUV_RECORD": "1"})
        self.assert_verdict(status, output, 1, "but the device did not take the rules transfer whole")
        self.assertIn(row("t", expect="0 ~ Error: new words"), table)

    def test_recording_keeps_a_text_that_nothing_printed_resembles(self):
        status, output, table = self.run_case(row("t", expect="0 ~ Connected at 19200"),
                                              "echo 'Downloading Rules succeeded'", env={"ZUV_RECORD": "1"})
        self.assert_verdict(status, output, 1, "case t: no 'Connected at 19200' (after the texts before it)")
        self.assertIn(row("t", expect="0 ~ Connected at 19200"), table)


if __name__ == "__main__":
    RUN_FAULT, ZUVSIM = (os.path.realpath(p) for p in sys.argv[1:3])
    del sys.argv[1:3]
    unittest.main(verbosity=2)
