#!/usr/bin/env python3
"""One line per suite family from CTest's own results: whether it ran, and
how many of its tests passed, failed and were skipped.

    suite_summary.py [--as sanitized] RESULTS.xml...

Each RESULTS.xml is what `ctest --output-junit` wrote. A test belongs to a
family by its name: wine.* is the Windows program under Wine, fuzz.* the
fuzzers, everything else native. `--as sanitized` before a file puts all of
its tests in the sanitized family: the same tests on the sanitized build. A
family whose every test was skipped is reported as skipped, with the reasons
its tests printed on a "skipped: " line. Tests CTest did not start because
something they need failed (a missing program, a failed fixture) count as
failed, as CTest counts them. Exits 1 when any test failed or a results file
is missing or unreadable.
"""

import sys
import xml.etree.ElementTree as ET

FAMILIES = [("native", "native:"), ("wine", "windows under wine:"), ("sanitized", "sanitized:"),
            ("fuzz", "fuzz:")]
USAGE = "usage: suite_summary.py [--as sanitized] RESULTS.xml..."


class Family:
    def __init__(self):
        self.count = {"passed": 0, "failed": 0, "skipped": 0}
        self.reasons = []

    def add(self, outcome, reason):
        self.count[outcome] += 1
        if outcome == "skipped" and reason and reason not in self.reasons:
            self.reasons.append(reason)

    def line(self):
        passed, failed, skipped = (self.count[k] for k in ("passed", "failed", "skipped"))
        reasons = " / ".join(self.reasons)
        if passed + failed + skipped == 0:
            return "not run (no results)"
        if passed + failed == 0:
            return "skipped" + (f" ({reasons})" if reasons else "")
        line = f"ran, {passed} passed, {failed} failed, {skipped} skipped"
        return line + (f" (skipped: {reasons})" if reasons else "")


def family_of(name, forced):
    if forced:
        return forced
    if name.startswith("wine."):
        return "wine"
    if name.startswith("fuzz."):
        return "fuzz"
    return "native"


def outcome_of(case):
    """passed, failed or skipped, as CTest decided."""
    status = case.get("status", "")
    if status == "run":
        return "passed"
    if status == "disabled":
        return "skipped"
    # "notrun" is a skip only when the test itself said so (SKIP_RETURN_CODE,
    # SKIP_REGULAR_EXPRESSION); otherwise CTest could not start it: a failure.
    skipped = case.find("skipped")
    if skipped is not None and skipped.get("message", "").startswith("SKIP_"):
        return "skipped"
    return "failed"


def reason_of(case):
    """The text after the first "skipped: " the test printed at a line's start."""
    for output in case.iter("system-out"):
        for line in (output.text or "").splitlines():
            if line.startswith("skipped: "):
                return line[len("skipped: "):]
    return ""


def usage():
    print(USAGE, file=sys.stderr)
    sys.exit(2)


def parse_args(argv):
    """The results files, each with its forced family ("" when by name)."""
    files, forced = [], ""
    while argv:
        if argv[0] == "--as":
            if len(argv) < 2 or argv[1] != "sanitized":
                usage()
            forced, argv = argv[1], argv[2:]
            continue
        files.append((argv[0], forced))
        forced, argv = "", argv[1:]
    if not files:
        usage()
    return files


def main(argv):
    status = 0
    families = {key: Family() for key, _ in FAMILIES}
    for path, forced in parse_args(argv):
        try:
            root = ET.parse(path).getroot()
        except OSError:
            print(f"no test results in {path}")
            status = 1
            continue
        except ET.ParseError:
            print(f"no test results in {path}: not readable as XML")
            status = 1
            continue
        for case in root.iter("testcase"):
            outcome = outcome_of(case)
            families[family_of(case.get("name", ""), forced)].add(outcome, reason_of(case))
    for key, label in FAMILIES:
        print(f"{label:<19} {families[key].line()}")
        if families[key].count["failed"]:
            status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
