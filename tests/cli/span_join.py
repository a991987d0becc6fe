#!/usr/bin/python3
"""vmkzip join and the spanning options of vmkzip add, as a user runs them.

Usage: span_join.py VMKZIP [unittest arguments...]

The sets are made here from an archive written by Python's zipfile: the
first volume holds the marker and the local records, the second the central
directory and the end record, which is how any writer may split a set at a
group boundary. Joined, the archive must test clean with unzip and give the
files back byte for byte.
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

VMKZIP = None  # set from the command line

ENV = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", VMK_DRIVE_MAP="/dev/null")

FILES = {
    "docs/a.txt": b"alpha line\n" * 400,
    "docs/b.bin": bytes((n * n * 7919 + n // 3) % 251 for n in range(20000)),
    "empty.txt": b"",
}


def run(*args):
    return subprocess.run([VMKZIP, *args], stdin=subprocess.DEVNULL, capture_output=True,
                          env=ENV, start_new_session=True, timeout=120)


def two_volume_set(plain):
    """(volume 1, volume 2) of a spanned set holding the archive `plain`."""
    end = plain.rindex(b"PK\x05\x06")
    (_, _, _, _, total, cd_size, cd_offset, comment_length) = struct.unpack(
        "<IHHHHIIH", plain[end:end + 22])
    central = bytearray(plain[cd_offset:cd_offset + cd_size])
    at = 0
    for _ in range(total):
        name, extra, comment = struct.unpack("<HHH", central[at + 28:at + 34])
        local = struct.unpack("<I", central[at + 42:at + 46])[0]
        central[at + 34:at + 36] = struct.pack("<H", 0)
        central[at + 42:at + 46] = struct.pack("<I", local + 4)
        at += 46 + name + extra + comment
    record = bytearray(plain[end:end + 22 + comment_length])
    record[4:8] = struct.pack("<HH", 1, 1)
    record[16:20] = struct.pack("<I", 0)
    return b"PK\x07\x08" + plain[:cd_offset], bytes(central) + bytes(record)


class Join(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vmk-span-")
        plain = os.path.join(self.dir, "plain.zip")
        with zipfile.ZipFile(plain, "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in FILES.items():
                z.writestr(name, data)
        with open(plain, "rb") as f:
            first, second = two_volume_set(f.read())
        for n, data in ((1, first), (2, second)):
            with open(os.path.join(self.dir, "data%03d.zip" % n), "wb") as f:
                f.write(data)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_the_last_volume_joins_into_a_tested_archive(self):
        out = os.path.join(self.dir, "joined.zip")
        r = run("join", os.path.join(self.dir, "data002.zip"), out, "--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        report = json.loads(r.stdout)
        self.assertEqual((report["operation"], report["result"], report["entry_count"]),
                         ("join", 0, len(FILES)))
        self.assertEqual(subprocess.run(["unzip", "-tq", out], capture_output=True).returncode, 0)
        with zipfile.ZipFile(out) as z:
            for name, data in FILES.items():
                self.assertEqual(z.read(name), data, name)

    def test_a_folder_gets_a_new_archive_name(self):
        r = run("join", os.path.join(self.dir, "data002.zip"), self.dir + "/", "--json")
        self.assertEqual(r.returncode, 0, r.stderr)
        made = json.loads(r.stdout)["archive"]
        self.assertRegex(made, r"\\zip[0-9A-F]{4}\.zip$")

    def test_refusals(self):
        out = os.path.join(self.dir, "joined.zip")
        cases = [
            ("the first volume", ["join", os.path.join(self.dir, "data001.zip"), out], 1, 11037),
            ("a missing set", ["join", os.path.join(self.dir, "data009.zip"), out], 1, None),
            ("the output over the set", ["join", os.path.join(self.dir, "data002.zip"),
                                         os.path.join(self.dir, "data002.bin")], 1, None),
            ("one operand", ["join", out], 2, None),
        ]
        for name, args, status, message in cases:
            with self.subTest(name):
                r = run(*args, *(["--json"] if status == 1 else []))
                self.assertEqual(r.returncode, status, r.stdout + r.stderr)
                if message:
                    ids = [m["id"] for m in json.loads(r.stdout)["messages"]]
                    self.assertIn(message, ids)
                self.assertFalse(os.path.exists(out))
        self.assertTrue(os.path.exists(os.path.join(self.dir, "data002.zip")))


class AddOptions(unittest.TestCase):
    def test_add_spans_numbered_files_that_join_again(self):
        work = tempfile.mkdtemp(prefix="vmk-span-add-")
        try:
            source = os.path.join(work, "src")
            noise = bytes((n * 7919 + (n * n) // 7) % 256 ^ (n >> 3) % 256 for n in range(70000))
            files = {"d/a.txt": b"alpha line\n" * 400, "d/noise.bin": noise, "e.txt": b""}
            for name, data in files.items():
                os.makedirs(os.path.dirname(os.path.join(source, name)), exist_ok=True)
                with open(os.path.join(source, name), "wb") as f:
                    f.write(data)
            r = subprocess.run([VMKZIP, "add", os.path.join(work, "data.zip"), "d", "e.txt",
                                "--recurse", "--span", "--volume-size", "20000", "--min-free",
                                "10000", "--keep-free", "5000", "--level", "0"],
                               cwd=source, stdin=subprocess.DEVNULL, capture_output=True, env=ENV,
                               start_new_session=True, timeout=120)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            volumes = sorted(n for n in os.listdir(work) if n.startswith("data"))
            self.assertGreaterEqual(len(volumes), 4)
            self.assertEqual(volumes[0], "data001.zip")
            self.assertLessEqual(os.path.getsize(os.path.join(work, volumes[0])), 15000)
            for v in volumes:
                self.assertLessEqual(os.path.getsize(os.path.join(work, v)), 20000, v)
            out = os.path.join(work, "joined.zip")
            r = run("join", os.path.join(work, volumes[-1]), out)
            self.assertEqual(r.returncode, 0, r.stderr)
            with zipfile.ZipFile(out) as z:
                self.assertIsNone(z.testzip())
                for name, data in files.items():
                    self.assertEqual(z.read(name), data, name)
            # Extracting straight from the set joins it on the way; the
            # "Copying: " notices of the join are no failure.
            target = os.path.join(work, "extracted")
            r = run("extract", os.path.join(work, volumes[-1]), "--to", target)
            self.assertEqual(r.returncode, 0, r.stderr)
            for name, data in files.items():
                with open(os.path.join(target, name), "rb") as f:
                    self.assertEqual(f.read(), data, name)
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def test_sizes_need_span_and_numbers(self):
        for args in (["--volume-size", "1000"], ["--span", "--keep-free", "x"],
                     ["--span", "--min-free", "-5"]):
            with self.subTest(args):
                work = tempfile.mkdtemp(prefix="vmk-span-args-")
                try:
                    source = os.path.join(work, "a.txt")
                    with open(source, "w") as f:
                        f.write("a\n")
                    archive = os.path.join(work, "never-made.zip")
                    r = run("add", archive, source, *args)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertEqual(os.listdir(work), ["a.txt"])
                finally:
                    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    VMKZIP = sys.argv.pop(1)
    unittest.main()
