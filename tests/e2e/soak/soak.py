#!/usr/bin/env python3
"""The soak: the program against zuvsim on a noisy line (--chaos), thousands
of sessions, each judged against the truth the emulator kept.

Session k runs with the seed k: a download, a serial test or a firmware
update in turn (k = 1, 2, 3, 4, ...), each through its one-shot subcommand
with --json, against a fresh zuvsim whose line injects RATE faults per 1,000
bytes. A session must

  - end within the bound of its waits (the README's table, as the fault
    matrix's `wait` lines give it); killed there, it is a hang;
  - say "done" (status 0) only when the device holds exactly the images sent:
    the configuration and rules as the files make them, every echo in order,
    the firmware file's data; a status 3 only when the device kept nothing;
  - after a failure, name what failed (the result's message is an error),
    and leave the port free: another program opens it at once, with no lock
    and no exclusive mode left;
  - leave no sanitizer finding, in the program or in zuvsim.

A "done" for images the device does not hold is a false success. It is the
protocol's when zuvsim's truth shows what the protocol cannot see (a packet
or record that passed its CRC-16 or checksum though the host never sent it,
or an ACK the line made): counted apart, each with its seed. Any other is
the host's. A host false success, a hang or a broken rule fails the run,
with the seed that reproduces it.

    soak.py --sim ZUVSIM --program ZUVDIGI [--runs N | --seeds S,... | --table FILE --case NAME]
            [--rate R] [--jobs J] [--waits FILE] [--margin S]

--table and --case: the seed of a row of the table of regression seeds
(seeds.txt beside this runner), run as a test of its own. --waits: the table
whose `wait` lines give the waits (default: the fault matrix's); --margin: the
seconds allowed on top of a session's waits (default 4).
"""

import argparse
import collections
import concurrent.futures
import fcntl
import json
import math
import os
import re
import struct
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.realpath(__file__))
ROOT = os.path.realpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "lib"))
from hex_records import data_only, loaded, record_lines  # noqa: E402  (tests/lib)
from intelhex import HexReaderError  # noqa: E402
from zuvsim import NotReady, Zuvsim, exit_status  # noqa: E402  (tests/lib)

WAITS_TABLE = os.path.join(ROOT, "tests", "e2e", "faults", "cases.txt")
CONFIG = os.path.join(ROOT, "examples", "station.cfg")
RULES = os.path.join(ROOT, "examples", "filters.rules")
# What the device must hold after a download of CONFIG and RULES, as the link
# case of the same files recorded it.
RECEIVED = os.path.join(ROOT, "tests", "e2e", "link", "common", "download_station_filters.files", "received")
FIRMWARE = os.path.join(ROOT, "tests", "e2e", "link", "common", "firmware", "lines.hex")
ECHO_COUNT = 3
ECHO_CHARACTERS = 63

# Linux's TIOCGEXCL: whether the terminal is in exclusive mode.
TIOCGEXCL = 0x80045440
PROGRESS_EVERY = 100
SANITIZER_FINDING = re.compile(rb"ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: UndefinedBehaviorSanitizer")


# --- the jobs ------------------------------------------------------------------

def read_waits(path=WAITS_TABLE):
    """The named waits of the README's table, in seconds, from the fault matrix."""
    waits = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if len(words) >= 3 and words[0] == "wait":
                waits[words[1]] = float(words[2])
    return waits


def file_records():
    with open(FIRMWARE, "rb") as f:
        return record_lines(f.read())


class Job:
    """One kind of session: its command line, its bound and what "done" must mean."""

    def __init__(self, name, arguments, bound):
        self.name = name
        self.arguments = arguments
        self.bound = bound


def jobs(waits):
    packets = 1 + math.ceil(904 / 60) + 1 + math.ceil(os.path.getsize(os.path.join(RECEIVED, "rules.bin")) / 60) + 1
    records = len(file_records())
    # Ten errors end an upload. Each record that went again is followed by
    # its late replies, at most two for each time it went: over an upload,
    # with at most 9 errors on records that were then taken, 2 x (9 + 9).
    fw_errors = 10
    late_replies = 2 * (2 * (fw_errors - 1))
    return [
        Job("download", ["download", "--port", "1", "--json", CONFIG, RULES],
            waits["connect"] + packets * 5 * waits["packet"]),
        Job("serialtest", ["serialtest", "--port", "1", "--json", str(ECHO_COUNT)],
            waits["connect"] + waits["announce"] + ECHO_COUNT * ECHO_CHARACTERS * waits["echo"]),
        Job("firmware", ["firmware", "--port", "1", "--yes", "--json", FIRMWARE],
            waits["fw_setup"] + waits["fw_prompt"] + waits["fw_sync"] + waits["fw_ident"] +
            (records + fw_errors + late_replies) * waits["record"]),
    ]


def job_of(seed, all_jobs):
    return all_jobs[(seed - 1) % len(all_jobs)]


# --- one session ---------------------------------------------------------------

class Session:
    """What one seed's session left: the program's output and status, zuvsim's truth."""

    def __init__(self, seed, job):
        self.seed = seed
        self.job = job
        self.rc = None
        self.hung = False
        self.elapsed = 0.0
        self.out = self.err = self.sim_err = b""
        self.truth = None
        self.objects = []
        self.problems = []  # the rules this session broke
        self.verdict = None  # done, failed, protocol, or the problem
        self.kind = ""       # what failed, for the summary
        self.port_left = ""  # what kept the port from another program
        self.bound = 0.0
        self.images = {}
        self.sim_status = None


def port_free(path):
    """What keeps another program from the port right now, or "" when nothing does."""
    try:
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError as e:
        return f"it does not open: {e.strerror}"
    try:
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError:
            return "another program holds its lock"
        try:
            excl = struct.unpack("i", fcntl.ioctl(fd, TIOCGEXCL, b"\0" * 4))[0]
        except OSError:
            excl = 0
        return "it is left in exclusive mode" if excl else ""
    finally:
        os.close(fd)


def run_session(args, seed, job):
    s = Session(seed, job)
    s.bound = job.bound + args.margin
    options = ["--pace", "--chaos", f"{seed}:{args.rate:g}", "--truth", "@RUN@/truth.json",
               "--received", "@RUN@/received", "--image", "@RUN@/image"]
    try:
        sim = Zuvsim(args.sim, *options)
    except NotReady as e:
        s.problems.append(f"zuvsim did not start: {e}")
        return s
    try:
        start = time.monotonic()
        with open(sim.path("out"), "wb") as out, open(sim.path("err"), "wb") as err:
            prog = subprocess.Popen([args.program, *job.arguments], cwd=ROOT, env=sim.env(),
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        try:
            prog.wait(timeout=job.bound + args.margin)
        except subprocess.TimeoutExpired:
            prog.kill()
            prog.wait()
            s.hung = True
        s.elapsed = time.monotonic() - start
        s.rc = exit_status(prog.returncode)
        sim.settle()
        s.port_left = port_free(sim.link)
        sim.stop()
        s.out, s.err = sim.read("out") or b"", sim.read("err") or b""
        s.sim_err = sim.read("sim.err") or b""
        truth = sim.read("truth.json")
        s.truth = json.loads(truth) if truth else None
        s.images = {name: sim.read(*name.split("/")) for name in
                    ("received/conf.bin", "received/rules.bin", "image/records.txt")}
        s.sim_status = sim.status
        judge(s)
        return s
    finally:
        sim.stop()
        sim.remove()


# --- the verdict -----------------------------------------------------------------

def normalised(message):
    """A failure's message with its numbers made alike, so that failures of one kind count together."""
    message = re.sub(r"(?<![0-9A-Za-z])-?[0-9]+(?![0-9A-Za-z])", "N", message)
    return re.sub(r"\b0x[0-9a-fA-F]+\b", "0xHH", message)


def parse_objects(s):
    for line in s.out.decode("utf-8", errors="replace").splitlines():
        try:
            obj = json.loads(line)
        except ValueError:
            s.problems.append(f"a line of the output is not JSON: {line!r}")
            continue
        s.objects.append(obj)
    results = [o for o in s.objects if o.get("kind") == "result"]
    if len(results) != 1 or s.objects[-1] is not results[0]:
        s.problems.append("the output does not end with one result object")
        return None
    if results[0].get("status") != s.rc:
        s.problems.append(f"the result object says status {results[0].get('status')}, the program ended with {s.rc}")
    return results[0]


def images_held(s):
    """Whether the device holds exactly what this session's job sent, and if not, why not."""
    truth = s.truth
    if s.job.name == "download":
        want = {name: open(os.path.join(RECEIVED, name.split("/")[1]), "rb").read()
                for name in ("received/conf.bin", "received/rules.bin")}
        for name, data in want.items():
            if s.images[name] != data:
                return False, f"{name} differs from what the files make"
        dl = truth.get("download") or {}
        for part in ("conf", "rules"):
            if not (dl.get(part) or {}).get("whole"):
                return False, f"the device did not take the {part} transfer whole"
        return True, ""
    if s.job.name == "serialtest":
        passed = re.search(rb"Serial test passed: wrote ([0-9]+) characters", s.out)
        want = ECHO_COUNT * ECHO_CHARACTERS
        if not passed or int(passed.group(1)) != want:
            return False, "no 'Serial test passed' with every character"
        echo = truth.get("echo") or {}
        if echo.get("count") != want or echo.get("in_order") != want:
            return False, f"the device echoed {echo.get('in_order')} characters in order of {echo.get('count')}"
        return True, ""
    kept = s.images["image/records.txt"]
    if kept is None:
        return False, "the boot loader kept no record"
    try:
        same = data_only(loaded(record_lines(kept))) == data_only(loaded(file_records()))
    except (HexReaderError, ValueError):
        same = False  # a kept record that does not even read as Intel HEX
    if not same:
        return False, "the boot loader's image differs from the file's data"
    return True, ""


def judge(s):
    findings = [name for name, text in (("the program", s.err), ("zuvsim", s.sim_err))
                if SANITIZER_FINDING.search(text)]
    for who in findings:
        s.problems.append(f"a sanitizer finding in {who}")
    if s.hung:
        s.verdict = "hang"
        s.problems.append(f"did not end within its bound of {s.bound:.2f} s: killed")
        return
    if s.sim_status != 0 or s.truth is None:
        s.problems.append(f"zuvsim ended with status {s.sim_status}" + ("" if s.truth else " and no truth"))
        return
    result = parse_objects(s)
    if result is None:
        return
    if s.port_left:
        s.problems.append(f"after the program ended, another program could not have the port: {s.port_left}")
    message = result.get("message", "")
    if s.rc == 0:
        held, why = images_held(s)
        if held:
            s.verdict = "done"
        elif s.truth["unseen"]:
            s.verdict = "protocol"
            s.kind = f"{why}; " + "; ".join(f"{u['what']} {u['number']}: {u['detail']}" for u in s.truth["unseen"])
        else:
            s.verdict = "host false success"
            s.problems.append(f"status 0, but {why}, and nothing the protocol cannot see happened")
        return
    if s.rc in (3, 4, 5):
        s.verdict = "failed"
        s.kind = f"{s.job.name}: {normalised(message)}"
        if not re.search(r"\bError\b", message):
            s.problems.append(f"status {s.rc}, but the result does not say what failed: {message!r}")
        if s.rc == 3 and (s.truth.get("download") or (s.truth.get("firmware") or {}).get("records")):
            s.problems.append("status 3 (the device not reached), but the device kept an image")
        return
    s.problems.append(f"status {s.rc}, which no fault of the line explains: {message!r}")


# --- the run -----------------------------------------------------------------------

def read_table(path, name):
    """The seed of a row NAME | SEED | what it found, of the table of regression seeds."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = [x.strip() for x in line.split("|")]
            if len(fields) >= 3 and fields[0] == name:
                return [int(fields[1])]
    raise SystemExit(f"no seed {name} in {path}")


def parse_args(argv):
    p = argparse.ArgumentParser(prog="soak.py", description="The program against zuvsim on a noisy line.")
    p.add_argument("--sim", required=True, help="zuvsim")
    p.add_argument("--program", required=True, help="zuvdigi")
    which = p.add_mutually_exclusive_group(required=True)
    which.add_argument("--runs", type=int, help="sessions with the seeds 1 to N")
    which.add_argument("--seeds", help="sessions with these seeds, e.g. 7,41")
    which.add_argument("--case", help="the session of one row of --table")
    p.add_argument("--table", default=os.path.join(HERE, "seeds.txt"), help="the table of regression seeds")
    p.add_argument("--rate", type=float, default=5.0, help="faults per 1000 bytes (default 5)")
    p.add_argument("--jobs", type=int, default=4, help="sessions at a time (default 4)")
    p.add_argument("--waits", default=WAITS_TABLE, help="the table of waits (default: the fault matrix's)")
    # Starting the program and zuvsim, and the parts that go at the line's
    # pace, on top of the waits; as the fault matrix allows.
    p.add_argument("--margin", type=float, default=4.0, help="seconds on top of the waits (default 4)")
    args = p.parse_args(argv)
    args.sim, args.program = os.path.realpath(args.sim), os.path.realpath(args.program)
    if args.runs is not None:
        args.seed_list = list(range(1, args.runs + 1))
    elif args.seeds is not None:
        args.seed_list = [int(x) for x in args.seeds.split(",") if x.strip()]
    else:
        args.seed_list = read_table(args.table, args.case)
    return args


def report_session(s, args, lock):
    with lock:
        print(f"seed {s.seed} ({s.job.name}, status {s.rc}, {s.elapsed:.2f} s of its bound of "
              f"{s.bound:.2f} s):", flush=True)
        for p in s.problems:
            print(f"  {p}")
        tail = s.out.decode("utf-8", errors="replace").splitlines()[-4:]
        for line in tail:
            print(f"  | {line[:200]}")
        for line in (s.err + s.sim_err).decode("utf-8", errors="replace").splitlines()[:10]:
            print(f"  ! {line[:200]}")
        print(f"  again: {sys.executable} -B {os.path.relpath(__file__)} --sim {args.sim} --program {args.program} "
              f"--rate {args.rate:g} --seeds {s.seed}", flush=True)


def summary(sessions, args, elapsed):
    faults = collections.Counter()
    for s in sessions:
        for kind, n in ((s.truth or {}).get("faults") or {}).items():
            faults[kind] += n
    total = faults.pop("total", 0)
    by_verdict = collections.defaultdict(list)
    for s in sessions:
        by_verdict[s.verdict].append(s)
    done = collections.Counter(s.job.name for s in by_verdict["done"])
    failures = collections.Counter(s.kind for s in by_verdict["failed"])
    broken = [s for s in sessions if s.problems]
    print()
    print(f"soak: {len(sessions)} sessions at {args.rate:g} faults per 1000 bytes, "
          f"seeds {describe_seeds(args.seed_list)}, {args.jobs} at a time, {elapsed:.0f} s")
    print(f"  faults injected:   {total} (" + ", ".join(f"{k.replace('_', ' ')} {n}" for k, n in sorted(faults.items()))
          + ")")
    print(f"  successes:         {len(by_verdict['done'])} (" +
          ", ".join(f"{name} {done[name]}" for name in ("download", "serialtest", "firmware")) + ")")
    print(f"  failures:          {len(by_verdict['failed'])}")
    for kind, n in sorted(failures.items(), key=lambda kv: (-kv[1], kv[0])):
        print(f"    {n:5d}  {kind}")
    print(f"  hangs:             {len(by_verdict['hang'])}{seeds_of(by_verdict['hang'])}")
    print(f"  host false successes: {len(by_verdict['host false success'])}"
          f"{seeds_of(by_verdict['host false success'])}")
    print(f"  false successes the protocol cannot detect: {len(by_verdict['protocol'])}")
    for s in by_verdict["protocol"]:
        print(f"    seed {s.seed} ({s.job.name}): {s.kind}")
    others = [s for s in broken if s.verdict not in ("hang", "host false success")]
    print(f"  other broken rules: {len(others)}{seeds_of(others)}")
    return 1 if broken else 0


def describe_seeds(seeds):
    if seeds == list(range(1, len(seeds) + 1)) and len(seeds) > 1:
        return f"1 to {len(seeds)}"
    return ",".join(str(s) for s in seeds)


def seeds_of(sessions):
    return f" (seeds {', '.join(str(s.seed) for s in sessions)})" if sessions else ""


def main(argv):
    args = parse_args(argv)
    all_jobs = jobs(read_waits(args.waits))
    lock = threading.Lock()
    start = time.monotonic()
    sessions = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(run_session, args, seed, job_of(seed, all_jobs)) for seed in args.seed_list]
        for f in concurrent.futures.as_completed(futures):
            s = f.result()
            sessions.append(s)
            if s.problems:
                report_session(s, args, lock)
            if len(sessions) % PROGRESS_EVERY == 0 and len(sessions) < len(futures):
                broken = sum(1 for x in sessions if x.problems)
                print(f"soak: {len(sessions)} of {len(futures)} sessions, {broken} with a broken rule", flush=True)
    sessions.sort(key=lambda s: s.seed)
    return summary(sessions, args, time.monotonic() - start)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
