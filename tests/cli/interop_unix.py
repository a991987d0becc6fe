#!/usr/bin/python3
"""Unix permissions, link entries and modification times through vmkzip.

Usage: interop_unix.py VMKZIP [unittest arguments...]

RoundTrip: a tree of files with several modes, times on odd seconds (which
the MS-DOS time cannot hold) and links, archived by one tool and extracted
by another, vmkzip on at least one side, unzip/zip and bsdtar on the other.
BestTime: which of the NTFS, extended and MS-DOS times extraction takes.
Links: what add does with links it cannot follow, and extraction with
links leading out of the target folder.
SetId: set-user-id and friends come back only when asked for; entries
without Unix permissions get the umask.
"""

import json
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

VMKZIP = None  # set from the command line

ENV = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", VMK_DRIVE_MAP="/dev/null")
ENV.pop("VMKZIP_PASSWORD", None)

# Library message codes the cases look for.
ZIP_SOURCE_OPEN = 0x7604
UNZIP_LINK_OUT = 0x7505

ODD_TIME = 1_600_000_001  # 2020-09-13 12:26:41 UTC: an odd second
FILES = {  # name: (mode, modification time, bytes)
    "tree/run.sh": (0o755, ODD_TIME, b"#!/bin/sh\necho hi\n"),
    "tree/notes.txt": (0o644, ODD_TIME + 2 * 86400 + 3, b"notes\n" * 50),
    "tree/private/key": (0o600, ODD_TIME + 7, b"secret"),
    "tree/private/frozen.txt": (0o444, ODD_TIME + 9, b"read only"),
    "tree/group.bin": (0o750, ODD_TIME + 11, bytes(range(256)) * 4),
}
LINKS = {  # name: target, each inside the tree
    "tree/latest": "notes.txt",
    "tree/keys": "private",
    "tree/private/up": "../run.sh",
}


def run(args, cwd, stdin=subprocess.DEVNULL):
    return subprocess.run(args, cwd=cwd, env=ENV, stdin=stdin, capture_output=True, check=False,
                          start_new_session=True, timeout=120)


def must(args, cwd):
    if shutil.which(args[0]) is None and not os.path.isabs(args[0]):
        raise AssertionError(f"{args[0]} is not installed (scripts/install-deps.sh installs it)")
    result = run(args, cwd)
    if result.returncode != 0:
        raise AssertionError(f"{args} failed ({result.returncode}): "
                             f"{result.stdout.decode(errors='replace')}"
                             f"{result.stderr.decode(errors='replace')}")
    return result


def vmk_json(args, cwd):
    result = run([VMKZIP, *args, "--json"], cwd)
    try:
        return result.returncode, json.loads(result.stdout)
    except json.JSONDecodeError as error:
        raise AssertionError(f"no JSON from vmkzip {args}: {result.stdout[:300]!r} "
                             f"{result.stderr.decode(errors='replace')}") from error


def texts(view):
    return [m.get("text", "") for m in view.get("messages", [])]


def codes(view):
    return [m.get("library_code", m.get("code")) for m in view.get("messages", [])]


def write_tree(root):
    for name, (mode, mtime, data) in FILES.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        os.utime(path, (mtime, mtime))
    for name, target in LINKS.items():
        os.symlink(target, os.path.join(root, name))


def describe(root):
    """Every file and link under root/tree: (mode bits, mtime, bytes) or
    ("link", target)."""
    found = {}
    for folder, dirs, files in os.walk(os.path.join(root, "tree")):
        for name in dirs + files:
            path = os.path.join(folder, name)
            key = os.path.relpath(path, root)
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                found[key] = ("link", os.readlink(path))
            elif stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    found[key] = (stat.S_IMODE(st.st_mode), int(st.st_mtime), f.read())
    return found


EXPECTED = {**{name: spec for name, spec in FILES.items()},
            **{name: ("link", target) for name, target in LINKS.items()}}


def vmk_add(cwd):
    status, view = vmk_json(["add", "arc.zip", "tree", "--recurse", "--symlinks"], cwd)
    if status != 0:
        raise AssertionError(f"vmkzip add: {view}")


def vmk_extract(cwd):
    status, view = vmk_json(["extract", "../arc.zip", "--overwrite"], cwd)
    if status != 0:
        raise AssertionError(f"vmkzip extract: {view}")


WRITERS = {
    "vmkzip": vmk_add,
    "zip": lambda cwd: must(["zip", "-q", "-r", "-y", "arc.zip", "tree"], cwd),
    "bsdtar": lambda cwd: must(["bsdtar", "-c", "--format", "zip", "-f", "arc.zip", "tree"], cwd),
}
READERS = {
    "vmkzip": vmk_extract,
    "unzip": lambda cwd: must(["unzip", "-q", "../arc.zip"], cwd),
    "bsdtar": lambda cwd: must(["bsdtar", "-x", "-p", "-f", "../arc.zip"], cwd),
}


class Scratch(unittest.TestCase):
    def setUp(self):
        self._work = tempfile.TemporaryDirectory(prefix="vmkzip_unix_")
        self.work = self._work.name
        self.old_umask = os.umask(0o022)

    def tearDown(self):
        os.umask(self.old_umask)
        self._work.cleanup()

    def path(self, *parts):
        return os.path.join(self.work, *parts)


class RoundTrip(Scratch):
    def test_modes_times_and_links_survive_each_pair_of_tools(self):
        pairs = [("vmkzip", "vmkzip"), ("vmkzip", "unzip"), ("vmkzip", "bsdtar"),
                 ("zip", "vmkzip"), ("bsdtar", "vmkzip")]
        for writer, reader in pairs:
            with self.subTest(f"written by {writer}, extracted by {reader}"):
                root = self.path(f"{writer}-{reader}")
                os.makedirs(os.path.join(root, "out"))
                write_tree(root)
                WRITERS[writer](root)
                READERS[reader](os.path.join(root, "out"))
                self.assertEqual(describe(os.path.join(root, "out")), EXPECTED)

    def test_our_entries_say_unix_and_carry_the_time_in_both_headers(self):
        write_tree(self.work)
        vmk_add(self.work)
        with zipfile.ZipFile(self.path("arc.zip")) as zf:
            for info in zf.infolist():
                with self.subTest(info.filename):
                    self.assertEqual(info.create_system, 3)
                    mode = info.external_attr >> 16
                    name = info.filename.rstrip("/")
                    if name in FILES:
                        self.assertEqual(mode, stat.S_IFREG | FILES[name][0])
                        self.assertEqual(info.extra, struct.pack("<HHBi", 0x5455, 5, 1,
                                                                 FILES[name][1]))
                    if name in LINKS:
                        self.assertEqual(stat.S_IFMT(mode), stat.S_IFLNK)
                        self.assertEqual(zf.read(info), LINKS[name].encode())
                    # The read-only DOS bit stays in the low byte.
                    self.assertEqual(bool(info.external_attr & 1), name.endswith("frozen.txt"))
                    local = zf.fp
                    local.seek(info.header_offset + 28)
                    extra_length = struct.unpack("<H", local.read(2))[0]
                    if name in FILES:
                        local.seek(info.header_offset + 30 + len(info.filename.encode()))
                        self.assertEqual(local.read(extra_length), info.extra)


def ntfs_field(ticks):
    return struct.pack("<HHIHHQQQ", 0x000A, 32, 0, 1, 24, ticks, ticks, ticks)


def extended_field(seconds):
    return struct.pack("<HHBi", 0x5455, 5, 1, seconds)


class BestTime(Scratch):
    def test_ntfs_before_extended_before_dos(self):
        ntfs_seconds = 1_700_000_003
        ntfs_ticks = (ntfs_seconds + 11_644_473_600) * 10_000_000 + 1_234_567
        cases = [
            ("ntfs-first.txt", ntfs_field(ntfs_ticks) + extended_field(ODD_TIME),
             ntfs_seconds * 10**9 + 123_456_700),
            ("extended-first.txt", extended_field(ODD_TIME) + ntfs_field(ntfs_ticks),
             ntfs_seconds * 10**9 + 123_456_700),
            ("extended.txt", extended_field(ODD_TIME), ODD_TIME * 10**9),
            ("dos.txt", b"", 1_262_311_322 * 10**9),  # 2010-01-01 02:02:02 in TZ=UTC
        ]
        with zipfile.ZipFile(self.path("times.zip"), "w") as zf:
            for name, extra, _ in cases:
                info = zipfile.ZipInfo(name, (2010, 1, 1, 2, 2, 2))
                info.extra = extra
                zf.writestr(info, b"x")
        os.mkdir(self.path("out"))
        status, view = vmk_json(["extract", "../times.zip"], self.path("out"))
        self.assertEqual(status, 0, view)
        for name, _, expected in cases:
            with self.subTest(name):
                self.assertEqual(os.stat(self.path("out", name)).st_mtime_ns, expected)


class Links(Scratch):
    def test_links_that_cannot_be_followed_are_named_and_the_rest_added(self):
        os.makedirs(self.path("src", "sub"))
        with open(self.path("src", "a.txt"), "w") as f:
            f.write("a")
        os.symlink("a.txt", self.path("src", "good"))
        os.symlink("missing", self.path("src", "dangling"))
        os.symlink("self", self.path("src", "self"))
        os.symlink("..", self.path("src", "sub", "back"))
        status, view = vmk_json(["add", "arc.zip", "src", "--recurse"], self.work)
        self.assertEqual(status, 1, view)
        left_out = sorted(t for t in texts(view) if "Cannot follow the link" in t)
        self.assertEqual(len(left_out), 3, view)
        for name, reason in [("dangling", "No such file"), ("self", "Too many levels"),
                             ("back", "Too many levels")]:
            self.assertTrue(any(name in t and reason in t for t in left_out), (name, left_out))
        self.assertEqual(set(codes(view)), {ZIP_SOURCE_OPEN}, view)
        with zipfile.ZipFile(self.path("arc.zip")) as zf:
            self.assertEqual(sorted(zf.namelist()), ["src/a.txt", "src/good"])
            self.assertEqual(zf.read("src/good"), b"a")  # followed: the file's bytes

        # Named outright: reported by name, not as "Nothing found".
        status, view = vmk_json(["add", "arc.zip", "src/dangling"], self.work)
        self.assertEqual(status, 1, view)
        self.assertEqual(len(texts(view)), 1, view)
        self.assertIn("dangling", texts(view)[0])

        # Stored as links, every one goes in.
        status, view = vmk_json(["add", "links.zip", "src", "--recurse", "--symlinks"], self.work)
        self.assertEqual(status, 0, view)
        with zipfile.ZipFile(self.path("links.zip")) as zf:
            self.assertEqual(sorted(zf.namelist()),
                             ["src/a.txt", "src/dangling", "src/good", "src/self", "src/sub/back"])

    def test_link_entries_leading_out_are_refused_and_the_rest_extracted(self):
        def link(name, target):
            info = zipfile.ZipInfo(name)
            info.create_system = 3
            info.external_attr = (stat.S_IFLNK | 0o777) << 16
            return info, target

        with zipfile.ZipFile(self.path("links.zip"), "w") as zf:
            zf.writestr("d/file.txt", b"inside")
            for info, target in [link("d/in", "file.txt"), link("d/up", "../d/file.txt"),
                                 link("d/out", "../../elsewhere"), link("abs", "/etc/passwd")]:
                zf.writestr(info, target)
        os.mkdir(self.path("out"))
        status, view = vmk_json(["extract", "../links.zip"], self.path("out"))
        self.assertEqual(status, 1, view)
        self.assertEqual(codes(view).count(UNZIP_LINK_OUT), 2, view)
        refused = [t for t in texts(view) if "outside" in t]
        self.assertTrue(any("elsewhere" in t for t in refused) and
                        any("passwd" in t for t in refused), refused)
        self.assertEqual(os.readlink(self.path("out", "d", "in")), "file.txt")
        self.assertEqual(os.readlink(self.path("out", "d", "up")), "../d/file.txt")
        self.assertFalse(os.path.lexists(self.path("out", "d", "out")))
        self.assertFalse(os.path.lexists(self.path("out", "abs")))


class SetId(Scratch):
    def test_set_id_bits_only_when_asked_and_umask_only_without_unix_bits(self):
        os.mkdir(self.path("src"))
        for name, mode in [("suid", 0o4755), ("sgid", 0o2750), ("sticky", 0o1777),
                           ("shared", 0o666)]:
            with open(self.path("src", name), "w") as f:
                f.write(name)
            os.chmod(self.path("src", name), mode)
        status, view = vmk_json(["add", "arc.zip", "src"], self.work)
        self.assertEqual(status, 0, view)
        with zipfile.ZipFile(self.path("arc.zip"), "a") as zf:
            info = zipfile.ZipInfo("src/from-dos")
            info.create_system = 0
            zf.writestr(info, b"dos")

        os.umask(0o027)
        for options, expected in [
            ([], {"suid": 0o755, "sgid": 0o750, "sticky": 0o777, "shared": 0o666,
                  "from-dos": 0o640}),
            (["--keep-setuid"], {"suid": 0o4755, "sgid": 0o2750, "sticky": 0o1777,
                                 "shared": 0o666, "from-dos": 0o640}),
        ]:
            with self.subTest(options=options):
                out = tempfile.mkdtemp(dir=self.work)
                status, view = vmk_json(["extract", self.path("arc.zip"), *options], out)
                self.assertEqual(status, 0, view)
                found = {name: stat.S_IMODE(os.stat(os.path.join(out, "src", name)).st_mode)
                         for name in expected}
                self.assertEqual({k: oct(v) for k, v in found.items()},
                                 {k: oct(v) for k, v in expected.items()})


if __name__ == "__main__":
    VMKZIP = os.path.abspath(sys.argv.pop(1))
    unittest.main()
