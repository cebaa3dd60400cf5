#!/usr/bin/env python3
"""One case of the fault matrix (cases.txt beside this script): the program
against zuvsim misbehaving in one way at one stage.

The case must end within its bound (the waits it may run into, summed, plus
the margin for starting the program and the parts that go at the device's
pace), end with its status, print its messages in their order, and never
claim more than the device's own record shows: no "succeeded" for a transfer
the device did not take whole. A case with the interrupt key presses it once
the device (or the console) reaches the case's point; the program must then
stop sending, close the port so that another program opens it at once, and
say so.

    run_fault.py --sim ZUVSIM [--port-dir DIR] [--margin SECONDS] [--wine] CASES NAME PROGRAM [ARGS...]

--port-dir: where the device is published as com1 (default: a private port
map given to the program through XDG_CONFIG_HOME; under Wine the case
prefix's ports folder). --wine: the program is the Windows build under Wine
(the reopening check runs as the same user). ZUV_GOLDEN_CRLF=1 turns CR LF
back into LF in what the program printed (a Windows console).

ZUV_RECORD=1 (any value but empty or 0) rewrites the case's expected exit
status and every expected text the program did not print with the stretch of
its output that matches it best, in cases.txt; the other checks still fail
the case. Read the diff before committing it.
"""

import argparse
import difflib
import fcntl
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "lib"))
from hex_records import record_lines  # noqa: E402  (tests/lib)
from zuvsim import NotReady, Zuvsim, exit_status  # noqa: E402  (tests/lib)

POLL_S = 0.01
# As an operator would, a moment later: Wine hands the key to the program on a
# thread of its own, shortly after the signal.
AFTER_KEY_S = 1.0
UNPRIVILEGED = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]


class CaseError(Exception):
    """The case table does not define the case as asked (exit status 2)."""


# --- the case table ----------------------------------------------------------

class Case:
    """One row: name | on | bound | device | console | key | expect."""

    def __init__(self, table, name):
        self.table = table
        self.dir = os.path.dirname(table)
        self.name = name
        self.waits = {}
        self.row = None
        with open(table, encoding="utf-8") as f:
            for line in f.read().splitlines():
                words = line.split()
                if len(words) >= 3 and words[0] == "wait":
                    self.waits[words[1]] = words[2]
                elif self.row is None and re.match(rf"{re.escape(name)}\s*\|", line):
                    self.row = line
        if self.row is None:
            raise CaseError(f"no case {name} in {table}")
        fields = self.row.split("|", 6)
        fields += [""] * (7 - len(fields))
        _, self.on, self.bound_expr, self.device, self.console, self.key, self.expect = (s.strip() for s in fields)
        self.expect_field = fields[6]

    def bound_sum(self):
        """The waits named in the bound, summed: terms joined by +, each N*NAME, NAME or N."""
        total = 0.0
        for term in filter(None, (t.strip() for t in self.bound_expr.split("+"))):
            product = 1.0
            for factor in (f.strip() for f in term.split("*")):
                value = self.waits.get(factor, factor)
                try:
                    product *= float(value)
                except ValueError:
                    raise CaseError(f"case {self.name}: the bound '{self.bound_expr}' names a wait that "
                                    f"cases.txt does not define") from None
            total += product
        return total

    def console_lines(self):
        """The lines typed at once, and those typed after the key: None without "(key)".
        A trailing ';' adds no line."""
        items = self.console.split(";")
        if items and items[-1] == "":
            items.pop()
        items = [item.strip() for item in items]
        if "(key)" not in items:
            return items, None
        at = items.index("(key)")
        return items[:at], items[at + 1:]

    def firmware_file(self):
        """The file the console's first firmware command names."""
        for item in self.console.split(";"):
            m = re.match(r"^\s*firmware\s*[^,\t ]*[,\t](.*)$", item)
            if m:
                return m.group(1).strip()
        return ""

    def expected(self):
        """The exit status and the expected items, each trimmed."""
        items = [item.strip() for item in self.expect.split("~")]
        return items[0], items[1:]


def device_words(text):
    """The device field as the shell words it is written in (quotes, $(...))."""
    r = subprocess.run(["bash", "-c", 'eval "words=($1)" && for w in "${words[@]}"; do printf "%s\\0" "$w"; done',
                        "bash", text], capture_output=True, check=True)
    return [w.decode(errors="surrogateescape") for w in r.stdout.split(b"\0")[:-1]]


# --- what the run left -------------------------------------------------------

def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def lf_line_ends(data):
    """What `sed 's/\\r$//'` makes of it: one CR before each line end goes."""
    return re.sub(rb"\r(\n|\Z)", rb"\1", data)


def lines_of(data):
    """The lines, without their line ends; no empty line after a final line end."""
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def cat_a(line):
    """One line as cat -A shows it."""
    out = []
    for b in line:
        prefix = ""
        if b >= 128:
            prefix, b = "M-", b - 128
        if b == 9:
            out.append(prefix + "^I")
        elif b < 32:
            out.append(prefix + "^" + chr(b + 64))
        elif b == 127:
            out.append(prefix + "^?")
        else:
            out.append(prefix + chr(b))
    return "".join(out) + "$"


def text(data):
    return data.decode("utf-8", errors="replace")


# --- the run -----------------------------------------------------------------

class Run:
    def __init__(self, args, case):
        self.args = args
        self.case = case
        self.key = case.key if case.key not in ("", "-") else None
        self.key_signal = self.key_where = self.key_what = None
        if self.key:
            self.key_signal, point = self.key.split("@", 1)
            self.key_where, _, self.key_what = point.partition(":")
        # Another program opens the port after the key: as an unprivileged user
        # where that is possible, since the exclusive mode keeps out only those.
        self.reopen_runner = []
        if self.key and not args.wine and os.getuid() == 0 and shutil.which("setpriv"):
            self.reopen_runner = UNPRIVILEGED
        self.program = list(args.program)
        if os.path.exists(self.program[0]):
            self.program[0] = os.path.realpath(self.program[0])
        self.timed_out = self.key_sent = False
        self.log_at_key = self.log_at_end = 0
        self.reopen_ok = True
        self.rc = None

    def start(self, sim_path):
        """zuvsim with the case's options; @RUN@ in them is the run's folder."""
        options = device_words(self.case.device)
        if self.reopen_runner:
            options.append("--share")
        self.sim = Zuvsim(sim_path, *options, port_dir=self.args.port_dir)

    def path(self, *parts):
        return self.sim.path(*parts)

    def key_point_reached(self):
        if self.key_where == "trace":
            return self.key_what.encode() in read_bytes(self.path("trace"))
        if self.key_where == "out":
            return self.key_what.encode() in read_bytes(self.path("out"))
        if self.key_where == "log":
            return self.sim.log_size() >= int(self.key_what)
        return False

    def session(self, bound):
        """Runs the program on the case's console, pressing the key at its point; kills
        it at the bound."""
        lines, after_key = self.case.console_lines()
        start = time.monotonic()
        with open(self.path("out"), "wb") as out, open(self.path("err"), "wb") as err:
            prog = subprocess.Popen(self.program, cwd=self.case.dir, env=self.sim.env(),
                                    stdin=subprocess.PIPE, stdout=out, stderr=err)
        console = prog.stdin
        write_lines(console, lines)
        if after_key is None:
            console = close_quietly(console)
        while prog.poll() is None:
            if self.key and not self.key_sent and self.key_point_reached():
                self.log_at_key = self.sim.log_size()
                prog.send_signal(getattr(signal, "SIG" + self.key_signal))
                self.key_sent = True
                if after_key is not None:
                    time.sleep(AFTER_KEY_S)
                    write_lines(console, after_key)
                    console = close_quietly(console)
            if time.monotonic() - start > bound:
                prog.kill()
                self.timed_out = True
                break
            time.sleep(POLL_S)
        self.rc = exit_status(prog.wait())
        close_quietly(console)
        self.elapsed = time.monotonic() - start

    def settle(self):
        """What the host wrote reaches the device's log before the device sees the close."""
        self.sim.settle()
        self.log_at_end = self.sim.log_size()
        # The device's record of the case itself, before another program opens the port.
        self.case_trace = read_bytes(self.path("trace"))

    def reopen(self):
        """Another program connects right after the key."""
        if not self.key_sent or self.timed_out:
            return
        with open(self.path("reopen.in"), "wb") as f:
            f.write(b"connect 1\nx\n")
        with open(self.path("reopen.in"), "rb") as f, open(self.path("reopen.out"), "wb") as out:
            subprocess.run(["timeout", "-k", "2", "30", *self.reopen_runner, *self.program], cwd=self.sim.dir,
                           env=self.sim.env(), stdin=f, stdout=out, stderr=subprocess.STDOUT)
        # The port opened; whether the device then answers depends on the state the key left it in.
        said = read_bytes(self.path("reopen.out"))
        self.reopen_ok = b"Connecting at " in said and b"open COM port" not in said


def write_lines(console, lines):
    # A program that already ended at the key has no console left to type into.
    try:
        for line in lines:
            console.write(line.encode() + b"\n")
        console.flush()
    except (BrokenPipeError, ValueError):
        pass


def close_quietly(console):
    if console is not None:
        try:
            console.close()
        except BrokenPipeError:
            pass
    return None


# --- the verdict ---------------------------------------------------------------

class Verdict:
    def __init__(self, name):
        self.name = name
        self.failed = False

    def fail(self, message):
        print(f"case {self.name}: {message}", flush=True)
        self.failed = True

    def note(self, message):
        print(message, flush=True)


def check(run, case, bound, verdict, out, err):
    """Every check of the case against what the run left; each failure is printed."""
    printed = out + err
    trace = run.case_trace
    if run.timed_out:
        verdict.fail(f"did not end within its bound of {bound:.2f} s "
                     f"({case.bound_expr} + {run.args.margin:g} s): killed")
    elif run.key and not run.key_sent:
        verdict.fail(f"ended before the interrupt key's point ({run.key_where}: {run.key_what}) came")

    want_rc, items = case.expected()
    if not run.timed_out and str(run.rc) != want_rc:
        verdict.note(f"exit status {run.rc}, expected {want_rc}")
        verdict.failed = True

    # The expected texts, in this order, the files the run must have left, and
    # the complaints the device must make about the host's line.
    rest = printed
    wanted_faults = []
    for item in items:
        if item.startswith("fault "):
            wanted_faults.append(b"fault: " + item[len("fault "):].encode())
            continue
        if item.startswith("file "):
            _, kept, made = (item.split() + ["", ""])[:3]
            kept_path, made_path = run.path(kept), os.path.join(case.dir, made)
            if not (os.path.isfile(kept_path) and os.path.isfile(made_path) and
                    read_bytes(kept_path) == read_bytes(made_path)):
                verdict.fail(f"the run's {kept} differs from {made}")
            continue
        at = rest.find(item.encode())
        if at < 0:
            verdict.fail(f"no '{item}' (after the texts before it) in what the program printed")
            break
        rest = rest[at + len(item.encode()):]

    # No success the device's own record does not back.
    for message, transfer in (("Configuration", "conf"), ("Rules", "rules")):
        if f"Downloading {message} succeeded".encode() in printed and (
                f"download: {transfer} taken whole".encode() not in trace or
                f"download: fault: {transfer} announced".encode() in trace):
            verdict.fail(f"printed 'Downloading {message} succeeded', but the device did not take "
                         f"the {transfer} transfer whole")
    for line in printed.split(b"\n"):
        m = re.match(rb".*Serial test passed: wrote ([0-9]*) characters", line)
        if m and m.group(1) and not re.search(
                rb"^serialtest (ended by 0x03|: host left without 0x03) after " + m.group(1) + rb" bytes",
                trace, re.M):
            verdict.fail(f"printed 'Serial test passed: wrote {text(m.group(1))} characters', "
                         f"but the device echoed another count")
    if b"Firmware update succeeded!" in printed:
        fw_file = case.firmware_file()
        records = record_lines(read_bytes(os.path.join(case.dir, fw_file)))
        kept = run.path("image", "records.txt")
        if not os.path.exists(kept) or read_bytes(kept) != b"".join(r + b"\n" for r in records):
            verdict.fail(f"printed 'Firmware update succeeded!', but the boot loader did not keep every "
                         f"record of {fw_file}")
    faults = [line for line in lines_of(trace) if line.startswith(b"fault: ")]
    for wanted in wanted_faults:
        if wanted not in faults:
            verdict.fail(f"the device did not complain '{text(wanted)}'")
    unwanted = [line for line in faults if line not in wanted_faults]
    if unwanted:
        verdict.fail("the device complained about the host's line settings:")
        for line in unwanted[:5]:
            verdict.note(text(line))

    if run.key_sent:
        out_lines = lines_of(out)
        last = out_lines[-1] if out_lines else b""
        if not last.startswith(b"\a\aInterrupted "):
            verdict.fail(f"the last line is not the interrupted line: {cat_a(last)}")
        # An upload goes on without a pause: there the interrupted line's count
        # of records taken is the point, and nothing beyond the record in
        # flight may have reached the device.
        taken = re.match(rb".*, after ([0-9]*) of [0-9]* records:", last)
        if taken and taken.group(1):
            taken = int(taken.group(1))
            records = [int(m.group(1)) for m in re.finditer(rb"^boot loader: record ([0-9]+): ", trace, re.M)]
            highest = max(records, default=0)
            if highest > taken + 1:
                verdict.fail(f"the device received record {highest} after the key, when {taken} had been taken")
        elif run.log_at_end != run.log_at_key:
            verdict.fail(f"the device received {run.log_at_end - run.log_at_key} more bytes after the key "
                         f"(its log: {run.log_at_key}, then {run.log_at_end})")
        if not run.reopen_ok:
            as_whom = " (as an unprivileged user)" if run.reopen_runner else ""
            verdict.fail(f"another program could not connect right after the key{as_whom}:")
            said = [line for line in lines_of(lf_line_ends_if(read_bytes(run.path("reopen.out")))) if line]
            for line in said[-4:]:
                verdict.note(text(line))
    if run.sim.status != 0:
        verdict.fail(f"zuvsim ended with status {run.sim.status}")
        for line in lines_of(read_bytes(run.path("sim.err")))[:20]:
            verdict.note(text(line))


def lf_line_ends_if(data):
    return lf_line_ends(data) if os.environ.get("ZUV_GOLDEN_CRLF") else data


def report(run, bound, out, err):
    print(f"ran {run.elapsed:.2f} s of its bound of {bound:.2f} s; standard output (cat -A, last lines):")
    for line in lines_of(out)[-15:]:
        print(cat_a(line))
    if err:
        print("standard error:")
        for line in lines_of(err)[:10]:
            print(text(line))
    print("device trace (last lines):")
    for line in lines_of(run.case_trace)[-25:]:
        print(text(line))


# --- recording -----------------------------------------------------------------

# How much of a text a stretch of output must share to be taken for its new
# wording: a message with words changed, not another message.
LIKENESS = 0.65


def best_stretch(item, candidates):
    """The stretch of one of the lines that matches item best, and the index of its line."""
    best = (0.0, None, None)
    for index, line in enumerate(candidates):
        matcher = difflib.SequenceMatcher(None, item, line, autojunk=False)
        blocks = [b for b in matcher.get_matching_blocks() if b.size]
        if not blocks:
            continue
        start = max(0, blocks[0].b - blocks[0].a)
        end = min(len(line), blocks[-1].b + blocks[-1].size + (len(item) - blocks[-1].a - blocks[-1].size))
        stretch = line[start:end].strip(" \t\a\r")
        ratio = difflib.SequenceMatcher(None, item, stretch, autojunk=False).ratio()
        if ratio >= LIKENESS and ratio > best[0]:
            best = (ratio, stretch, index)
    return best[1], best[2]


def recorded_expect(case, rc, printed):
    """The case's expect field with the run's exit status and texts, or None when nothing changed."""
    pieces = case.expect_field.split("~")
    changed = False
    want_rc = pieces[0].strip()
    if want_rc != str(rc):
        pieces[0] = pieces[0].replace(want_rc, str(rc), 1) if want_rc else f" {rc} "
        changed = True
    lines = text(printed).split("\n")
    line_at, column = 0, 0
    for i in range(1, len(pieces)):
        item = pieces[i].strip()
        if item.startswith(("file ", "fault ")) or not item:
            continue
        rest = [lines[line_at][column:]] + lines[line_at + 1:]
        found = next(((n, line.find(item)) for n, line in enumerate(rest) if item in line), None)
        if found is None:
            stretch, n = best_stretch(item, rest)
            if stretch is None:
                continue
            pieces[i] = pieces[i].replace(item, stretch, 1)
            changed = True
            found = (n, rest[n].find(stretch))
            item = stretch
        n, at = found
        column = (column if n == 0 else 0) + at + len(item)
        line_at += n
    return "~".join(pieces) if changed else None


def record(case, rc, printed):
    """Rewrites the case's row in the table with what the run printed."""
    new_field = recorded_expect(case, rc, printed)
    if new_field is None:
        return
    # Cases run side by side: one rewrite of the table at a time.
    with open(case.table, "r+", encoding="utf-8") as f:
        fcntl.flock(f, fcntl.LOCK_EX)
        lines = f.read().split("\n")
        for i, line in enumerate(lines):
            if line == case.row:
                lines[i] = line[:len(line) - len(case.expect_field)] + new_field
                break
        f.seek(0)
        f.write("\n".join(lines))
        f.truncate()
    print(f"recorded the expected status and texts of {case.name} in {case.table}")


def recording():
    return os.environ.get("ZUV_RECORD", "") not in ("", "0")


# --- main ----------------------------------------------------------------------

def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="run_fault.py",
        usage="run_fault.py --sim ZUVSIM [--port-dir DIR] [--margin S] [--wine] CASES NAME PROGRAM [ARGS...]")
    p.add_argument("--sim", required=True)
    p.add_argument("--port-dir")
    p.add_argument("--margin", type=float, default=4.0)
    p.add_argument("--wine", action="store_true")
    p.add_argument("cases")
    p.add_argument("name")
    p.add_argument("program", nargs=argparse.REMAINDER)
    args = p.parse_args(argv)
    if not args.program:
        p.error("no PROGRAM")
    return args


def main(argv):
    args = parse_args(argv)
    try:
        case = Case(os.path.realpath(args.cases), args.name)
        bound = case.bound_sum() + args.margin
    except CaseError as e:
        print(e)
        return 2
    run = Run(args, case)
    try:
        run.start(args.sim)
    except NotReady as e:
        print(e)
        return 1
    try:
        run.session(bound)
        run.settle()
        run.reopen()
        run.sim.stop()
        out = lf_line_ends_if(read_bytes(run.path("out")))
        err = lf_line_ends_if(read_bytes(run.path("err")))
        if recording() and not run.timed_out:
            record(case, run.rc, out + err)
            case = Case(case.table, case.name)
        verdict = Verdict(case.name)
        check(run, case, bound, verdict, out, err)
        if verdict.failed:
            report(run, bound, out, err)
        return 1 if verdict.failed else 0
    finally:
        run.sim.stop()
        run.sim.remove()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
