"""Firmware files nobody on the project wrote, uploaded to zuvsim.

For each file of a group (the files Debian packages ship, listed in
debian_files.txt, or those objcopy and srec_cat write, made by
tests/firmware/make_firmware.sh) and for the same file saved with a UTF-8
byte-order mark:

- zuvdigi --check passes it, or refuses it for the boot loader's 4-byte rule
  with a note whose command writes an aligned copy; the copy must pass and
  hold every byte of the file at its address, the padding 0xFF and within
  the 4-byte words of the file's own data;
- zuvdigi's firmware command uploads it to zuvsim, and the records zuvsim
  took hold exactly the data python3-intelhex reads from the file, laid out
  in zuvsim's image.bin as objcopy would lay them out.

    firmware_files_test.py ZUVDIGI ZUVSIM GROUP   (GROUP: a group of
    debian_files.txt, or "tools")
"""

import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "sim"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "lib"))

import zuvsim_client  # noqa: E402
from hex_records import BOM, data_only, loaded, record_lines  # noqa: E402  (tests/lib)
from intelhex import IntelHex  # noqa: E402

ZUVDIGI = ZUVSIM = GROUP = None
NOTE = re.compile(r"^(?P<file>[^:]+):(?P<line>\d+): note: .*multiple of 4.*`(?P<command>[^`]+)`$", re.M)


def group_files(group):
    """The Debian files of a group, or the tool-made ones."""
    if group == "tools":
        out = tempfile.mkdtemp(prefix="zuv-tool-files-")
        subprocess.run(["bash", os.path.join(HERE, "..", "..", "firmware", "make_firmware.sh"), out], check=True,
                       stdout=subprocess.DEVNULL)
        return [os.path.join(out, n) for n in sorted(os.listdir(out)) if n.endswith(".hex")]
    files = []
    with open(os.path.join(HERE, "debian_files.txt"), encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            g, _package, path = line.split()
            if g == group:
                files.append(path)
    return files


class FirmwareFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zuv-firmware-files-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def check(self, name, *options):
        return subprocess.run([ZUVDIGI, "--check", *options, "--firmware", name], cwd=self.dir,
                              capture_output=True, text=True, timeout=60)

    def aligned_copy(self, name, verdict):
        """The file the note's command writes, checked against the original."""
        note = NOTE.search(verdict.stdout)
        self.assertIsNotNone(note, f"{name}: refused without the alignment note:\n{verdict.stdout}")
        self.assertIn("data record offset boundary error", verdict.stdout)
        made = subprocess.run(["bash", "-c", note["command"]], cwd=self.dir, capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(made.returncode, 0, f"{note['command']}\n{made.stderr}")
        copy = re.search(r" -o (\S+) ", note["command"])[1]
        again = self.check(copy)
        self.assertEqual(again.returncode, 0, again.stdout)
        self.assertRegex(again.stdout, r": ok: \d+ records")
        with open(os.path.join(self.dir, name), "rb") as f:
            original = data_only(loaded(record_lines(f.read())))
        with open(os.path.join(self.dir, copy), "rb") as f:
            aligned = data_only(loaded(record_lines(f.read())))
        for address, byte in original.items():
            self.assertEqual(aligned.get(address), byte, f"{copy}: 0x{address:X}")
        words = {a & ~3 for a in original}
        for address in set(aligned) - set(original):
            self.assertEqual(aligned[address], 0xFF, f"{copy}: padding at 0x{address:X}")
            self.assertIn(address & ~3, words, f"{copy}: 0x{address:X} is outside the file's words")
        return copy

    def upload(self, name):
        """What zuvsim took from zuvdigi's firmware command: its records and image."""
        sim = zuvsim_client.Sim("--image", "@RUN@/image")
        self.addCleanup(sim.remove)
        self.addCleanup(sim.stop)
        session = subprocess.run([ZUVDIGI], input=f"firmware 1,{name}\ny\n\nx\n", cwd=self.dir, text=True,
                                 capture_output=True, timeout=120, env=sim.env())
        self.assertEqual(session.returncode, 0, session.stdout[-2000:])
        self.assertIn("Firmware update succeeded!", session.stdout)
        records = sim.wait_file("image", "records.txt").splitlines()
        image = sim.path("image", "image.bin")
        with open(image, "rb") if os.path.exists(image) else io.BytesIO(b"") as f:
            return records, f.read()

    def assert_took(self, name, records, image):
        with open(os.path.join(self.dir, name), "rb") as f:
            sent = record_lines(f.read())
        self.assertEqual(records, sent, f"{name}: the records zuvsim took")
        want = data_only(loaded(sent))
        self.assertEqual(data_only(loaded(records)), want, f"{name}: the data zuvsim took")
        low, high = min(want), max(want)
        if high - low <= 16 << 20:  # zuvsim lays out no image over more than 16 MiB
            ih = IntelHex()
            ih.fromdict(want)
            ih.padding = 0x00
            self.assertEqual(image, ih.tobinstr(start=low, end=high), f"{name}: image.bin")

    def test_every_file_of_the_group(self):
        files = group_files(GROUP)
        self.assertTrue(files, f"no files in group {GROUP}")
        for path in files:
            with self.subTest(file=path):
                name = os.path.basename(path)
                shutil.copyfile(path, os.path.join(self.dir, name))
                with open(path, "rb") as f:
                    marked = "bom-" + name
                    with open(os.path.join(self.dir, marked), "wb") as g:
                        g.write(BOM + f.read())
                verdicts = {}
                for candidate in (name, marked):
                    verdict = self.check(candidate)
                    faults = [ln for ln in verdict.stdout.splitlines() if ": note: " not in ln]
                    verdicts[candidate] = "\n".join(faults).replace(marked, name)
                    upload = candidate if verdict.returncode == 0 else self.aligned_copy(candidate, verdict)
                    self.assert_took(upload, *self.upload(upload))
                self.assertEqual(verdicts[marked], verdicts[name], "the mark changes no verdict of the check")


if __name__ == "__main__":
    ZUVDIGI, ZUVSIM, GROUP = (os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3])
    zuvsim_client.ZUVSIM = ZUVSIM
    unittest.main(argv=sys.argv[:1], verbosity=2)
