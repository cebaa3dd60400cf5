#!/usr/bin/env python3
"""One case of the one-shot commands (cases.txt beside this runner), run the
way a script runs them: standard input is not a terminal, each device is a
zuvsim published as comN, and the program runs in this folder. Each case runs
twice, once with text output and once with --json, each against fresh
devices, and must end with its status both times.

    run_oneshot.py --sim ZUVSIM [--port-dir DIR] [--wine] CASES NAME PROGRAM [ARGS...]

--port-dir: where the devices are published as comN (default: a private port
map handed to the program through XDG_CONFIG_HOME; under Wine the case
prefix's ports folder). --wine: the program is the Windows build under Wine
(CR LF output).

Text output: no BEL anywhere; with several ports every line before the
summary starts with its port, and the summary lists every port with its
status. JSON output: every line parses as one JSON object; each port ends
with exactly one result object with its status, the last of its objects;
with several ports the summary object comes last and holds the same
ports, statuses and results as the result objects.
"""

import argparse
import json
import os
import re
import shlex
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "..", "lib"))
from hex_records import record_lines  # noqa: E402  (tests/lib)
from zuvsim import Zuvsim  # noqa: E402  (tests/lib)

# A guard against a hang, not a measure of speed: the slowest case waits
# about 25 s on the device.
PROGRAM_GUARD_S = 150

SUMMARY_HEAD = re.compile(r"^port +result +status +seconds$")
SUMMARY_ROW = re.compile(r"^(COM\d+) +(.+?) +(\d+) +(\d+\.\d\d)$")
PORT_PREFIX = re.compile(r"^(COM\d+): ")


class Case:
    def __init__(self, row):
        fields = [f.strip() for f in row.split("|")]
        if len(fields) != 6:
            raise SystemExit(f"a case has six fields: {row}")
        self.name, self.on, devices, self.arguments, status, expect = fields
        self.devices = []  # (N, zuvsim options)
        if devices != "-":
            for item in devices.split(";"):
                n, _, options = item.partition(":")
                self.devices.append((int(n), options.strip()))
        # "4" or "4 = 1:0,2:4,3:0": the status, and each port's
        overall, _, each = status.partition("=")
        self.status = int(overall)
        self.port_status = {}
        for item in filter(None, (s.strip() for s in each.split(","))):
            n, _, s = item.partition(":")
            self.port_status[f"COM{int(n)}"] = int(s)
        self.expect = [e.strip() for e in expect.split("~") if e.strip()]


def read_case(cases, name):
    with open(cases, encoding="utf-8") as f:
        for line in f:
            if re.match(rf"^{re.escape(name)}\s*\|", line):
                return Case(line.rstrip("\n"))
    raise SystemExit(f"no case {name} in {cases}")


class Failures:
    def __init__(self, label):
        self.label = label
        self.items = []

    def add(self, text):
        self.items.append(f"{self.label}: {text}")


def with_json(arguments):
    """The command line with --json after the subcommand's word."""
    words = shlex.split(arguments)
    return words[:1] + ["--json"] + words[1:]


def in_order(wanted, shown):
    """The first of wanted that shown (a list of texts) does not hold in order, or None."""
    at = 0
    for text in wanted:
        while at < len(shown) and text not in shown[at]:
            at += 1
        if at == len(shown):
            return text
        at += 1
    return None


# The console's progress line: elapsed seconds, TTC, the percentage, the bar.
PROGRESS_LINE = re.compile(r"^ *\d+s TTC +\d+s +\d+\.\d% *=*$")


def progress_step(case):
    """The step of a case's "progress STEP", or None."""
    for item in case.expect:
        if item.startswith("progress "):
            return item.split()[1]
    return None


def split_expect(case):
    texts, checks = [], []
    for item in case.expect:
        (checks if re.match(r"^(file|records|silent|absent|key|progress|no output)\b", item) else texts).append(item)
    return texts, checks


def texts_by_port(texts):
    """The expected texts, each under the port it names ("COM3: ..."), or under None."""
    by_port = {}
    for text in texts:
        m = PORT_PREFIX.match(text)
        port = m.group(1) if m else None
        by_port.setdefault(port, []).append(text[m.end():] if m else text)
    return by_port


def check_text(case, out, rc, fail):
    if "\a" in out:
        fail.add("a BEL character in the output")
    lines = out.splitlines()
    several = len(case.port_status) > 1
    shown = {None: lines}
    if several:
        heads = [i for i, line in enumerate(lines) if SUMMARY_HEAD.match(line)]
        if len(heads) != 1:
            fail.add(f"not one summary table: {lines[-6:]}")
            return
        rows = {}
        for line in lines[heads[0] + 1:]:
            m = SUMMARY_ROW.match(line)
            if not m:
                fail.add(f"not a summary row: {line!r}")
                continue
            rows[m.group(1)] = (m.group(2), int(m.group(3)))
        for port, status in case.port_status.items():
            if port not in rows:
                fail.add(f"the summary does not name {port}")
            elif rows[port][1] != status:
                fail.add(f"the summary gives {port} status {rows[port][1]}, expected {status}")
        if set(rows) - set(case.port_status):
            fail.add(f"the summary names other ports: {sorted(set(rows) - set(case.port_status))}")
        if max(case.port_status.values()) != rc:
            fail.add(f"the status {rc} is not the highest of the ports'")
        # Only a refusal before any port's process started speaks for all of them.
        refused_before_start = len(set(case.port_status.values())) == 1 and rc in (1, 2)
        for line in lines[:heads[0]]:
            m = PORT_PREFIX.match(line)
            if m:
                shown.setdefault(m.group(1), []).append(line[m.end():])
            elif not refused_before_start:
                fail.add(f"a line without its port: {line!r}")
    for port, wanted in texts_by_port(split_expect(case)[0]).items():
        missing = in_order(wanted, shown.get(port, []))
        if missing is not None:
            fail.add(f"no {missing!r} (after the texts before it) in the lines of {port or 'the output'}")
    if progress_step(case):
        for port in case.port_status or [None]:
            bars = [line for line in shown.get(port, []) if PROGRESS_LINE.match(line)]
            if not bars or "100.0%" not in bars[-1]:
                fail.add(f"{port or 'the output'}: the progress lines do not end at 100.0 %: {bars}")
            if len(bars) > 10:
                fail.add(f"{port or 'the output'}: {len(bars)} progress lines, more than one every 10 %")


def check_json(case, out, rc, fail):
    objects = []
    for line in out.splitlines():
        try:
            obj = json.loads(line)
        except ValueError as e:
            fail.add(f"a line is not JSON ({e}): {line!r}")
            continue
        if not isinstance(obj, dict) or "kind" not in obj:
            fail.add(f"a line is not an object with a kind: {line!r}")
            continue
        objects.append(obj)
    if not objects:
        fail.add("no JSON object at all")
        return
    by_port = {}
    for obj in objects:
        if obj["kind"] != "summary":
            by_port.setdefault(obj.get("port"), []).append(obj)
    results = {}
    for port, objs in by_port.items():
        ends = [o for o in objs if o["kind"] == "result"]
        if len(ends) != 1 or objs[-1] is not ends[0]:
            fail.add(f"{port}: not exactly one result object, last of its objects")
            continue
        results[port] = ends[0]
        for o in objs:
            for text in [o.get("message", ""), o.get("text", "")] + o.get("lines", []):
                if "\a" in text:
                    fail.add(f"{port}: a BEL character in {text!r}")
    want = case.port_status or None
    if want:
        for port, status in want.items():
            if port not in results:
                fail.add(f"no result object for {port}")
            elif results[port]["status"] != status:
                fail.add(f"{port}: result status {results[port]['status']}, expected {status}")
        summaries = [o for o in objects if o["kind"] == "summary"]
        if len(summaries) != 1 or objects[-1] is not summaries[0]:
            fail.add("the summary object is not the one last object")
        else:
            summary = summaries[0]
            if summary["status"] != rc:
                fail.add(f"the summary's status {summary['status']} is not the exit status {rc}")
            listed = {p["port"]: p for p in summary["ports"]}
            for port, result in results.items():
                entry = listed.get(port)
                if entry is None or (entry["status"], entry["result"]) != (result["status"], result["result"]):
                    fail.add(f"{port}: the summary says {entry}, its result object {result}")
            if set(listed) != set(results):
                fail.add(f"the summary lists {sorted(listed)}, the result objects {sorted(results)}")
    elif len(results) != 1 or next(iter(results.values()))["status"] != rc:
        fail.add(f"not one result object with the exit status {rc}: {results}")
    elif any(o["kind"] == "summary" for o in objects):
        fail.add("a summary object for a single port")
    step = progress_step(case)
    for port in (case.port_status or {None: 0}) if step else []:
        objs = by_port.get(port) if port else next(iter(by_port.values()), [])
        percents = [o["percent"] for o in objs or [] if o["kind"] == "progress" and o["step"] == step]
        if not percents or percents[-1] != 100 or percents != sorted(set(percents)):
            fail.add(f"{port or 'the port'}: the {step} progress objects do not rise to 100: {percents}")
    for port, wanted in texts_by_port(split_expect(case)[0]).items():
        shown = []
        for o in (by_port.get(port, []) if port else objects):
            shown += o.get("lines", []) + [o.get("message", ""), o.get("text", "")]
        missing = in_order(wanted, shown)
        if missing is not None:
            fail.add(f"no {missing!r} (after the texts before it) in the JSON lines of {port or 'the output'}")


def check_files(case, run_dir, case_dir, sims, fail):
    for item in split_expect(case)[1]:
        words = item.split()
        if words[0] == "file":
            kept, made = os.path.join(run_dir, words[1]), os.path.join(case_dir, words[2])
            if not os.path.exists(kept) or open(kept, "rb").read() != open(made, "rb").read():
                fail.add(f"the run's {words[1]} differs from {words[2]} (or is missing)")
        elif words[0] == "records":
            kept, made = os.path.join(run_dir, words[1]), os.path.join(case_dir, words[2])
            got = open(kept, "rb").read().splitlines() if os.path.exists(kept) else None
            if got != record_lines(open(made, "rb").read()):
                fail.add(f"the boot loader kept other records in {words[1]} than {words[2]} holds")
        elif words[0] == "absent":
            if os.path.exists(os.path.join(run_dir, words[1])):
                fail.add(f"the run left {words[1]}, which must not be there")
        elif words[0] == "silent":
            which = [int(n) for n in words[1:]] or list(sims)
            for n in which:
                if sims[n].log():
                    fail.add(f"device com{n} received {len(sims[n].log())} bytes, and should have received none")
    for n, sim in sims.items():
        faults = [line for line in sim.trace() if line.startswith("fault: ")]
        if faults:
            fail.add(f"device com{n} complained about the host's line settings: {faults[:3]}")


def key_point(case):
    """(signal, devices, text) of a case's "key SIGNAL N[,N...] TEXT", or None."""
    for item in case.expect:
        if item.startswith("key "):
            _, sig, devices, text = item.split(" ", 3)
            return getattr(signal, "SIG" + sig), [int(n) for n in devices.split(",")], text
    return None


def run_program(case, opts, arguments, case_dir, env, sims, run_dir, fail):
    """Runs the program to its end: its status, standard output and error. A
    case with a key sends the signal once every device it names traced the
    text, as an operator's key press or a service manager's stop would."""
    with open(os.path.join(run_dir, "stdout"), "wb") as out_f, open(os.path.join(run_dir, "stderr"), "wb") as err_f:
        proc = subprocess.Popen(opts.program + arguments, cwd=case_dir, env=env, stdin=subprocess.DEVNULL,
                                stdout=out_f, stderr=err_f)
        key = key_point(case)
        deadline = time.monotonic() + PROGRAM_GUARD_S
        while proc.poll() is None and time.monotonic() < deadline:
            if key and all(any(key[2] in line for line in sims[n].trace()) for n in key[1]):
                proc.send_signal(key[0])
                key = None
            time.sleep(0.01)
        if proc.poll() is None:
            proc.kill()
            fail.add(f"still running after {PROGRAM_GUARD_S} s: killed")
        rc = proc.wait()
        if key:
            fail.add(f"ended before the key's point ({key[2]!r} in the trace of device {key[1]})")
    out = open(os.path.join(run_dir, "stdout"), "rb").read().decode("utf-8", "replace")
    err = open(os.path.join(run_dir, "stderr"), "rb").read().decode("utf-8", "replace")
    if opts.wine:
        out, err = out.replace("\r\n", "\n"), err.replace("\r\n", "\n")
    return rc, out, err


def run_once(case, fmt, opts, case_dir):
    fail = Failures(fmt)
    run_dir = tempfile.mkdtemp(prefix="oneshot-run-")
    port_dir = opts.port_dir or os.path.join(run_dir, "config", "zuvdigi")
    os.makedirs(port_dir, exist_ok=True)
    env = dict(os.environ)
    if not opts.port_dir:
        env["XDG_CONFIG_HOME"] = os.path.join(run_dir, "config")
    sims = {}
    try:
        for n, options in case.devices:
            link = os.path.join(port_dir, f"com{n}")
            if os.path.lexists(link):
                os.unlink(link)
            if options == "-":
                # A port that leads nowhere: the adapter is not plugged in.
                os.symlink(os.path.join(run_dir, "no-such-adapter"), link)
                continue
            sims[n] = Zuvsim(opts.sim, *shlex.split(options.replace("@RUN@", run_dir)), port_dir=port_dir, com=n)
        arguments = with_json(case.arguments) if fmt == "json" else shlex.split(case.arguments)
        rc, out, err = run_program(case, opts, arguments, case_dir, env, sims, run_dir, fail)
        if rc != case.status:
            fail.add(f"exit status {rc}, expected {case.status}")
        if "no output" in case.expect:
            # Refused before anything started: the reason on standard error.
            if out or not err:
                fail.add("standard output is not empty, or standard error is")
        else:
            (check_json if fmt == "json" else check_text)(case, out, rc, fail)
        for sim in sims.values():
            status = sim.stop()
            if status not in (0, 128 + signal.SIGTERM):
                fail.add(f"zuvsim ended with status {status}")
        check_files(case, run_dir, case_dir, sims, fail)
        if fail.items:
            fail.items.append(f"{fmt}: standard output:\n{out}" + (f"\nstandard error:\n{err}" if err else ""))
            for n, sim in sims.items():
                fail.items.append(f"device com{n} trace (last lines):\n" + "\n".join(sim.trace()[-15:]))
    finally:
        for sim in sims.values():
            sim.stop()
            sim.remove()
        for n, _ in case.devices:
            link = os.path.join(port_dir, f"com{n}")
            if os.path.islink(link):
                os.unlink(link)
        subprocess.run(["rm", "-rf", run_dir])
    return fail.items


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--port-dir")
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("cases")
    parser.add_argument("name")
    parser.add_argument("program", nargs=argparse.REMAINDER)
    opts = parser.parse_args()
    opts.sim = os.path.realpath(opts.sim)
    if opts.program and os.path.exists(opts.program[0]):
        opts.program[0] = os.path.realpath(opts.program[0])
    case_dir = os.path.dirname(os.path.realpath(opts.cases))
    case = read_case(opts.cases, opts.name)
    failures = run_once(case, "text", opts, case_dir) + run_once(case, "json", opts, case_dir)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
