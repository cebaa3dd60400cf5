"""zuvsim, the emulated device, for the Python runners and tests.

The one place in Python that gives a run its private folder and port map,
starts zuvsim, waits for its ready line and cleans up after it (the shell
runners have tests/lib/zuvsim.sh, the C++ fixtures tests/lib/zuvsim_process.h):

    with Zuvsim(ZUVSIM_PATH, "--dl-script", "5:silent", "--received", "@RUN@/received") as sim:
        subprocess.run([program], env=sim.env(), ...)   # the program finds COM1 in the port map
        sim.stop()                                       # its exit status: 0 when stopped
        sim.trace(), sim.log(), sim.read("received", "conf.bin")

Every byte zuvsim receives goes to RUN/rx, its events to RUN/trace, its
standard error to RUN/sim.err; @RUN@ in an option stands for the run's folder.
"""

import fcntl
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time

# A safety net only: zuvsim ends by itself should the runner be killed outright.
LIFETIME_S = 600
READY_S = 10
SETTLE_S = 3.0


def unread_by_zuvsim(port):
    """The bytes written to the port that zuvsim has not read yet; None when
    the port cannot be opened (zuvsim hung up or went)."""
    try:
        fd = os.open(port, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    except OSError:
        return None
    try:
        return struct.unpack("i", fcntl.ioctl(fd, termios.TIOCOUTQ, b"\0" * 4))[0]
    except OSError:
        return None
    finally:
        os.close(fd)


def settle(port, run_dir):
    """Once the program under test has ended: waits until zuvsim has read all
    the program wrote and, when that was anything, has seen the program close
    the port (it hung up or went itself, or SETTLE_S passed). The byte log
    then holds every byte the program sent and the trace all zuvsim made of
    them: a complaint about the line comes with the bytes."""
    deadline = time.monotonic() + SETTLE_S
    while (unread_by_zuvsim(port) or 0) > 0 and time.monotonic() < deadline:
        time.sleep(0.01)
    # What zuvsim has read reaches its log within a turn of its loop.
    quiet_until = min(deadline, time.monotonic() + 0.1)
    log, trace = os.path.join(run_dir, "rx"), os.path.join(run_dir, "trace")
    while time.monotonic() < deadline:
        lines = read_lines(trace)
        if any(re.match(r"^(hang up:|vanish$|host closed the port$)", line) for line in lines):
            return
        if file_size(log) == 0 and time.monotonic() >= quiet_until:
            return
        time.sleep(0.01)


def read_lines(path):
    try:
        with open(path, encoding="latin-1") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def file_size(path):
    try:
        return os.path.getsize(path)
    except FileNotFoundError:
        return 0


class NotReady(Exception):
    """zuvsim did not report ready."""


def exit_status(returncode):
    """A process's status as a shell reports it: 128 + N for a signal N."""
    return 128 - returncode if returncode < 0 else returncode


class Zuvsim:
    """One zuvsim, published as comN in a port map.

    The run's folder is private, open to every user (a case may run a
    program as another one) and removed by remove(). port_dir: the port map;
    default RUN/config/zuvdigi, which a program finds through env(). Under
    Wine it is the case prefix's ports folder, and env() adds nothing.
    """

    def __init__(self, zuvsim, *options, port_dir=None, com=1):
        self.dir = tempfile.mkdtemp(prefix="zuvsim-run-")
        os.chmod(self.dir, 0o755)
        self.config = None
        if port_dir is None:
            self.config = os.path.join(self.dir, "config")
            port_dir = os.path.join(self.config, "zuvdigi")
            os.makedirs(port_dir, exist_ok=True)
            os.chmod(self.config, 0o755)
            os.chmod(port_dir, 0o755)
        self.port_dir = port_dir
        self.link = os.path.join(port_dir, f"com{com}")
        self.trace_path = self.path("trace")
        self.log_path = self.path("rx")
        self.err_path = self.path("sim.err")
        options = [o.replace("@RUN@", self.dir) for o in options]
        if "--lifetime" not in options:
            options += ["--lifetime", str(LIFETIME_S)]
        self.status = None
        with open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen(
                [zuvsim, "--link", self.link, "--log", self.log_path, "--trace", self.trace_path, *options],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err)
        self.ready = self._ready_line()

    def _ready_line(self):
        ready, _, _ = select.select([self.proc.stdout], [], [], READY_S)
        line = self.proc.stdout.readline().decode(errors="replace") if ready else ""
        if not line.startswith("zuvsim: ready on "):
            self.stop()
            with open(self.err_path, errors="replace") as f:
                err = "".join(f.readlines()[:20])
            self.remove()
            raise NotReady(f"zuvsim did not report ready{': ' + line.strip() if line else ''}\n{err}")
        return line.rstrip("\n")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        self.remove()

    def path(self, *parts):
        """A path in the run's folder."""
        return os.path.join(self.dir, *parts)

    def env(self, base=None):
        """The environment in which a program finds the device in the port map."""
        env = dict(os.environ if base is None else base)
        if self.config is not None:
            env["XDG_CONFIG_HOME"] = self.config
        return env

    def read(self, *parts):
        """The bytes of a file in the run's folder, e.g. read("received", "conf.bin"); None when missing."""
        try:
            with open(self.path(*parts), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def trace(self):
        """The trace's lines."""
        return read_lines(self.trace_path)

    def traced(self, pattern):
        """Whether a trace line matches the regular expression."""
        return any(re.search(pattern, line) for line in self.trace())

    def log(self):
        """Every byte zuvsim received."""
        return self.read("rx") or b""

    def log_size(self):
        return file_size(self.log_path)

    def wait_trace(self, pattern, timeout=10.0):
        """The first trace line matching pattern, once it is there."""
        deadline = time.monotonic() + timeout
        while True:
            for line in self.trace():
                if re.search(pattern, line):
                    return line
            if time.monotonic() >= deadline:
                raise AssertionError(f"no trace line like {pattern!r}:\n" + "\n".join(self.trace()))
            time.sleep(0.01)

    def wait_file(self, *parts, timeout=10.0):
        """The bytes of a file in the run's folder, once zuvsim has written it."""
        path = self.path(*parts)
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if time.monotonic() >= deadline:
                raise AssertionError(f"{path} never appeared:\n" + "\n".join(self.trace()))
            time.sleep(0.01)
        return self.read(*parts)

    def settle(self):
        """Once the program under test has ended: waits until zuvsim has taken
        all it wrote (see settle below)."""
        settle(self.link, self.dir)

    def wait_exit(self, timeout=10.0):
        """zuvsim's exit status, once it ends by itself (a hang-up, its lifetime)."""
        self.status = exit_status(self.proc.wait(timeout))
        return self.status

    def stop(self):
        """Stops zuvsim and returns its exit status: 0 when stopped or after a hang-up."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc.stdout:
            self.proc.stdout.close()
        self.status = exit_status(self.proc.returncode)
        return self.status

    def remove(self):
        """Removes the run's folder."""
        shutil.rmtree(self.dir, ignore_errors=True)


# For the shell runners (tests/lib/zuvsim.sh): zuvsim.py settle PORT RUN_DIR.
if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] != "settle":
        sys.exit("usage: zuvsim.py settle PORT RUN_DIR")
    settle(sys.argv[2], sys.argv[3])
