#!/usr/bin/python3
"""vmkzip and other zip tools on Zip64 archives, both ways.

Usage: interop_zip64.py VMKZIP GROUP [unittest arguments...]

Small: Zip64-form archives of small files (Info-ZIP `zip -fz`, Python's
zipfile with force_zip64) list with their true sizes and extract byte for
byte; the Unicode path extra field gives the name when its CRC matches the
header's name, and is ignored when it does not.
Big: an entry of more than 4 GiB in an archive of more than 4 GiB (a sparse
file, stored, then a small file behind it at an offset past 4 GiB), written
by zip, 7zz, bsdtar and Python's zipfile and tested, listed and extracted by
vmkzip; and written by vmkzip (stored and deflated) and tested by each of
them; and spanned by vmkzip (Zip64 blocks in the volumes' central headers)
and joined again. Each archive is deleted as soon as its checks are done: the disk holds
one of them at a time.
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
import zlib

VMKZIP = None  # set from the command line

ENV = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", VMK_DRIVE_MAP="/dev/null")
ENV.pop("VMKZIP_PASSWORD", None)
ENV.pop("VMK_OEM_CODEPAGE", None)

BIG = (4 << 30) + (3 << 20)  # 4 GiB and 3 MiB
# Bytes that are not zero at both ends and in the middle of the sparse file,
# so that a wrapped offset or a cut size cannot pass the CRC.
MARKS = {0: b"head of the big file", BIG // 2 + 12345: b"middle", BIG - 4: b"tail"}
SMALL = b"the small file behind the big one\n" * 30


def run(args, cwd):
    return subprocess.run(args, cwd=cwd, env=ENV, stdin=subprocess.DEVNULL, capture_output=True,
                          check=False, start_new_session=True, timeout=1800)


def tool(args, cwd):
    if shutil.which(args[0]) is None:
        raise AssertionError(f"{args[0]} is not installed (scripts/install-deps.sh installs it)")
    result = run(args, cwd)
    if result.returncode != 0:
        raise AssertionError(f"{args} failed ({result.returncode}): "
                             f"{result.stdout.decode(errors='replace')[-2000:]}"
                             f"{result.stderr.decode(errors='replace')[-2000:]}")
    return result


def vmk(args, cwd):
    result = run([VMKZIP, *args, "--json"], cwd)
    try:
        return result.returncode, json.loads(result.stdout)
    except json.JSONDecodeError as error:
        raise AssertionError(f"no JSON from vmkzip {args} (exit {result.returncode}): "
                             f"{result.stdout[:300]!r} {result.stderr.decode(errors='replace')}"
                             ) from error


def listing(archive, cwd):
    status, view = vmk(["list", archive], cwd)
    if status != 0:
        raise AssertionError(f"vmkzip list {archive}: {view}")
    return {e["name"]: e for e in view["entries"]}


class Workspace(unittest.TestCase):
    def setUp(self):
        self._work = tempfile.TemporaryDirectory(prefix="vmkzip_zip64_")
        self.work = self._work.name

    def tearDown(self):
        self._work.cleanup()

    def path(self, *parts):
        return os.path.join(self.work, *parts)


# ---- small Zip64-form archives and the Unicode path field ----------------------

TREE = {"docs/a.txt": b"alpha line\n" * 400, "top.bin": bytes(range(256)) * 20}


def unicode_path_archive(path, stored_name, unicode_name, crc_of):
    """One stored entry whose header name is `stored_name` (bytes, no UTF-8
    flag) with a Unicode path field naming it `unicode_name`, whose CRC is
    taken over `crc_of`."""
    data = b"named twice\n"
    utf8 = unicode_name.encode()
    extra = struct.pack("<HHBI", 0x7075, 5 + len(utf8), 1, zlib.crc32(crc_of)) + utf8
    crc = zlib.crc32(data)
    local = struct.pack("<IHHHIIIIHH", 0x04034B50, 20, 0, 0, 0x5A8C6000, crc, len(data),
                        len(data), len(stored_name), len(extra)) + stored_name + extra + data
    central = struct.pack("<IBBHHHIIIIHHHHHII", 0x02014B50, 20, 0, 20, 0, 0, 0x5A8C6000, crc,
                          len(data), len(data), len(stored_name), len(extra), 0, 0, 0, 0x20,
                          0) + stored_name + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    with open(path, "wb") as f:
        f.write(local + central + end)


class Small(Workspace):
    def test_zip64_form_archives_list_true_sizes_and_extract(self):
        for name, data in TREE.items():
            os.makedirs(os.path.dirname(self.path(name)) or self.work, exist_ok=True)
            with open(self.path(name), "wb") as f:
                f.write(data)

        def python_zip64(out, cwd):
            with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_DEFLATED) as zf:
                for name, data in TREE.items():
                    with zf.open(name, "w", force_zip64=True) as w:
                        w.write(data)

        peers = {
            "zip -fz": lambda out, cwd: tool(["zip", "-q", "-fz", out, *TREE], cwd),
            "zip -fz from a pipe": lambda out, cwd: tool(
                ["sh", "-c", f"cat top.bin | zip -q -fz {out} -"], cwd),
            "python force_zip64": python_zip64,
        }
        for n, (peer, build) in enumerate(peers.items()):
            with self.subTest(peer):
                archive = self.path(f"peer{n}.zip")
                build(archive, self.work)
                with zipfile.ZipFile(archive) as zf:
                    truth = {i.filename.replace("/", "\\"): i for i in zf.infolist()}
                with open(archive, "rb") as f:
                    raw = f.read()
                self.assertIn(struct.pack("<HH", 1, 16), raw, "the peer wrote no Zip64 field")
                entries = listing(archive, self.work)
                self.assertEqual(sorted(entries), sorted(truth))
                for key, info in truth.items():
                    self.assertEqual(entries[key]["unpacked"], info.file_size)
                    self.assertEqual(entries[key]["packed"], info.compress_size)
                    self.assertEqual(entries[key]["local_header_offset"], info.header_offset)
                status, view = vmk(["test", archive], self.work)
                self.assertEqual((status, view["success_count"]), (0, len(truth)), view)
                status, view = vmk(["extract", archive, "--to", f"out{n}"], self.work)
                self.assertEqual(status, 0, view)
                for info in truth.values():
                    with open(self.path(f"out{n}", info.filename), "rb") as f:
                        self.assertEqual(f.read(), zipfile.ZipFile(archive).read(info))

    def test_unicode_path_field_names_the_entry_when_its_crc_matches(self):
        header_name = "caf\u00e9.txt".encode("cp437")  # no UTF-8 flag: an OEM name
        cases = {
            "matching CRC": (header_name, "\u65e5\u672c/caf\u00e9.txt",
                             "\u65e5\u672c\\caf\u00e9.txt"),
            # A tool that renamed the entry and left the field behind: the
            # header's name stands, read in the OEM code page.
            "stale CRC": (b"older.txt", "older.txt", "caf\u00e9.txt"),
        }
        for n, (case, (crc_of, unicode_name, shown)) in enumerate(cases.items()):
            with self.subTest(case):
                archive = self.path(f"u{n}.zip")
                unicode_path_archive(archive, header_name, unicode_name, crc_of)
                self.assertEqual(list(listing(archive, self.work)), [shown])


# ---- over 4 GiB ------------------------------------------------------------------

def make_sparse(path):
    with open(path, "wb") as f:
        f.truncate(BIG)
        for at, mark in MARKS.items():
            f.seek(at)
            f.write(mark)


def big_crc(path):
    crc = 0
    with open(path, "rb") as f:
        while chunk := f.read(8 << 20):
            crc = zlib.crc32(chunk, crc)
    return crc


class Big(Workspace):
    """One archive of more than 4 GiB on the disk at a time."""

    def setUp(self):
        super().setUp()
        os.makedirs(self.path("in"))
        make_sparse(self.path("in", "big.bin"))
        with open(self.path("in", "small.txt"), "wb") as f:
            f.write(SMALL)
        self.crc = big_crc(self.path("in", "big.bin"))

    def drop(self, *names):
        for name in names:
            target = self.path(name)
            if os.path.isdir(target):
                shutil.rmtree(target)
            elif os.path.exists(target):
                os.remove(target)

    def test_peers_write_vmkzip_reads(self):
        def python_stored(out, cwd):
            with zipfile.ZipFile(out, "w", allowZip64=True) as zf:
                zf.write(os.path.join(cwd, "big.bin"), "big.bin")
                zf.write(os.path.join(cwd, "small.txt"), "small.txt")

        peers = {
            "zip": lambda out, cwd: tool(["zip", "-q", "-0", out, "big.bin", "small.txt"], cwd),
            "7zz": lambda out, cwd: tool(["7zz", "a", "-tzip", "-mx=0", "-bd", "-bso0", "-bsp0",
                                          out, "big.bin", "small.txt"], cwd),
            "bsdtar": lambda out, cwd: tool(["bsdtar", "--format", "zip", "--options",
                                             "zip:compression=store", "-cf", out, "big.bin",
                                             "small.txt"], cwd),
            "python zipfile": python_stored,
        }
        for peer, build in peers.items():
            with self.subTest(peer):
                archive = self.path("peer.zip")
                try:
                    build(archive, self.path("in"))
                    self.assertGreater(os.path.getsize(archive), 1 << 32)
                    entries = listing(archive, self.work)
                    self.assertEqual(entries["big.bin"]["unpacked"], BIG)
                    self.assertEqual(entries["big.bin"]["crc"], self.crc)
                    self.assertGreater(entries["small.txt"]["local_header_offset"], 1 << 32)
                    status, view = vmk(["test", archive], self.work)
                    self.assertEqual((status, view["success_count"]), (0, 2), view)
                    # The small entry alone: its data lies past 4 GiB.
                    status, view = vmk(["extract", archive, "small.txt", "--to", "out"],
                                       self.work)
                    self.assertEqual(status, 0, view)
                    with open(self.path("out", "small.txt"), "rb") as f:
                        self.assertEqual(f.read(), SMALL)
                finally:
                    self.drop("peer.zip", "out")

    def test_vmkzip_writes_peers_read(self):
        checks = {
            "unzip": lambda a: ["unzip", "-tq", a],
            "7zz": lambda a: ["7zz", "t", "-bd", "-bso0", "-bsp0", a],
            "bsdtar": lambda a: ["bsdtar", "-tvf", a],
        }
        for level in ("0", "6"):
            with self.subTest(level=level):
                archive = self.path("ours.zip")
                try:
                    status, view = vmk(["add", archive, "big.bin", "small.txt", "--level",
                                        level], self.path("in"))
                    self.assertEqual(status, 0, view)
                    if level == "0":
                        self.assertGreater(os.path.getsize(archive), 1 << 32)
                    for name, check in checks.items():
                        with self.subTest(peer=name):
                            tool(check(archive), self.work)
                    with zipfile.ZipFile(archive) as zf:
                        info = {i.filename: i for i in zf.infolist()}
                        self.assertEqual(info["big.bin"].file_size, BIG)
                        self.assertEqual(info["big.bin"].CRC, self.crc)
                        self.assertEqual(zf.read("small.txt"), SMALL)
                        with zf.open("big.bin") as big:
                            crc = 0
                            while chunk := big.read(8 << 20):
                                crc = zlib.crc32(chunk, crc)
                        self.assertEqual(crc, self.crc)
                    # Copying the entries into a changed archive keeps them.
                    status, view = vmk(["delete", archive, "small.txt"], self.work)
                    self.assertEqual(status, 0, view)
                    tool(["unzip", "-tq", archive], self.work)
                finally:
                    self.drop("ours.zip")

    def test_spanned_sets_carry_zip64_and_join_into_tested_archives(self):
        # Deflated over small volumes: the big entry's sizes travel in Zip64
        # blocks. Stored in one big volume: small.txt's local header lies
        # past 4 GiB in its volume, an offset only a Zip64 block holds.
        for case, options in [("deflated over 1 MB volumes", ["--level", "6", "--volume-size",
                                                               "1000000"]),
                              ("stored in one volume", ["--level", "0"])]:
            with self.subTest(case):
                try:
                    os.makedirs(self.path("set"))
                    status, view = vmk(["add", self.path("set", "data.zip"), "big.bin",
                                        "small.txt", "--span", *options], self.path("in"))
                    self.assertEqual(status, 0, view)
                    last = sorted(os.listdir(self.path("set")))[-1]
                    entries = listing(self.path("set", last), self.work)
                    self.assertEqual(entries["big.bin"]["unpacked"], BIG)
                    self.assertEqual(entries["big.bin"]["crc"], self.crc)
                    if case.startswith("stored"):
                        self.assertEqual(last, "data001.zip")
                        self.assertGreater(entries["small.txt"]["local_header_offset"], 1 << 32)
                    joined = self.path("joined.zip")
                    status, view = vmk(["join", self.path("set", last), joined], self.work)
                    self.assertEqual(status, 0, view)
                    self.drop("set")
                    tool(["unzip", "-tq", joined], self.work)
                    with zipfile.ZipFile(joined) as zf:
                        self.assertEqual(zf.read("small.txt"), SMALL)
                        self.assertEqual(zf.getinfo("big.bin").file_size, BIG)
                finally:
                    self.drop("set", "joined.zip")


if __name__ == "__main__":
    VMKZIP = os.path.abspath(sys.argv.pop(1))
    unittest.main()
