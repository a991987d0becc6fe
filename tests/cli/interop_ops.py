#!/usr/bin/python3
"""vmkzip add, extract, test, delete and copy as a user runs them.

Usage: interop_ops.py VMKZIP [unittest arguments...]

Verbs: a table of command lines with their exit status, JSON fields and
effect on disk (options, usage errors, passwords from a file or the
environment, --to, --no-paths, update/freshen, delete, copy).
PeersReadOurs: what `vmkzip add` writes, Info-ZIP unzip, 7-Zip and Python's
zipfile test clean and read back byte for byte.
OursReadPeers: what zip, 7zz, bsdtar and Python's zipfile write, `vmkzip
extract` reproduces byte for byte and `vmkzip test` finds good.
NamesAsBytes: a file name that is not UTF-8 comes back as the same bytes
from `vmkzip extract` and bsdtar, and Python's zipfile opens the archive.
Terminal: the password prompt on a pseudo-terminal.

Nothing here may wait for a person: every run gets /dev/null as standard
input and a session of its own (no controlling terminal), except the
Terminal cases, which bring their own pseudo-terminal.
"""

import json
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import unittest
import zipfile

VMKZIP = None  # set from the command line

ENV = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", VMK_DRIVE_MAP="/dev/null")
ENV.pop("VMKZIP_PASSWORD", None)

JSON_KEYS = ["operation", "archive", "success_count", "entry_count", "error_code",
             "library_error_code", "result", "messages"]

# Codes of the libraries' messages that the cases look for.
NOTHING_FOUND = 767
UNZIP_PASSWORD = 0x7507
UNZIP_CRC = 0x7508

TREE = {
    "docs/a.txt": b"alpha line\n" * 40,
    "docs/sub/b.bin": bytes((n * n * 7919 + n // 3) % 251 for n in range(6000)),
    "docs/empty.txt": b"",
    "top.txt": b"The quick brown fox jumps over the lazy dog.\n" * 20,
    "docs/.hidden": b"dot file\n",
}
VISIBLE = sorted(name for name in TREE if not os.path.basename(name).startswith("."))
# What add takes from a folder by default: every file, dot files too.
ADDED = sorted(TREE)


def write_tree(root, files):
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def read_tree(root):
    """Every file under root with its bytes, by "/" path."""
    found = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root).replace(os.sep, "/")] = f.read()
    return found


def run(args, cwd, env=None, stdin=subprocess.DEVNULL):
    return subprocess.run(args, cwd=cwd, env=env or ENV, stdin=stdin, capture_output=True,
                          check=False, start_new_session=True, timeout=120)


def tool(args, cwd):
    if shutil.which(args[0]) is None:
        raise AssertionError(f"{args[0]} is not installed (scripts/install-deps.sh installs it)")
    result = run(args, cwd)
    if result.returncode != 0:
        raise AssertionError(f"{args} failed ({result.returncode}): "
                             f"{result.stdout.decode(errors='replace')}"
                             f"{result.stderr.decode(errors='replace')}")
    return result


def vmkzip_json(args, cwd, env=None):
    """Runs vmkzip with --json; the status and the parsed object."""
    result = run([VMKZIP, *args, "--json"], cwd, env)
    try:
        view = json.loads(result.stdout)
    except json.JSONDecodeError as error:
        raise AssertionError(f"no JSON from vmkzip {args} (exit {result.returncode}): "
                             f"{result.stdout[:300]!r} {result.stderr.decode(errors='replace')}"
                             ) from error
    return result.returncode, view


def names_in(path):
    with zipfile.ZipFile(path) as zf:
        return sorted(zf.namelist())


def env_with(**extra):
    return dict(ENV, **extra)


class Workspace(unittest.TestCase):
    """A fresh folder with the tree for every case; the Trash of `copy` is
    kept inside it."""

    def setUp(self):
        self._work = tempfile.TemporaryDirectory(prefix="vmkzip_ops_")
        self.work = self._work.name
        write_tree(self.work, TREE)
        self.env = env_with(XDG_DATA_HOME=os.path.join(self.work, "xdg"))

    def tearDown(self):
        self._work.cleanup()

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def vmk(self, *args, env=None):
        return vmkzip_json(list(args), self.work, env or self.env)

    def plain(self, *args, env=None):
        return run([VMKZIP, *args], self.work, env or self.env)

    def make_archive(self, name="arc.zip", *options):
        status, view = self.vmk("add", name, "docs", "top.txt", "--recurse", *options)
        self.assertEqual(status, 0, view)
        return self.path(name)


class Verbs(Workspace):
    def test_add_options_reach_the_archive(self):
        # options, expected names, extra check on the archive
        cases = {
            "defaults: paths stored, dot files of a folder taken":
                ([], ADDED, None),
            "--hidden, the default, is still accepted":
                (["--hidden"], ADDED, None),
            "--no-hidden leaves dot files out":
                (["--no-hidden"], VISIBLE, None),
            "--no-paths stores bare names":
                (["--no-paths"], sorted(os.path.basename(n) for n in ADDED), None),
            "--exclude leaves out matching names, given twice":
                (["--exclude", "*.bin", "--exclude=docs/empty*"], ["docs/.hidden", "docs/a.txt", "top.txt"],
                 None),
            "--level 0 stores without compressing":
                (["--level", "0"], ADDED,
                 lambda zf: all(i.compress_type == zipfile.ZIP_STORED for i in zf.infolist())),
            "level 9 by default deflates":
                ([], ADDED, lambda zf: zf.getinfo("top.txt").compress_type
                 == zipfile.ZIP_DEFLATED),
            "--separate-dirs stores folder entries":
                (["--separate-dirs"], sorted(ADDED + ["docs/", "docs/sub/"]), None),
        }
        for n, (name, (options, names, check)) in enumerate(cases.items()):
            with self.subTest(name):
                archive = f"case{n}.zip"
                status, view = self.vmk("add", archive, "docs", "top.txt", "--recurse", *options)
                self.assertEqual(status, 0, view)
                self.assertEqual(list(view), JSON_KEYS)
                self.assertEqual(view["operation"], "add")
                self.assertTrue(view["archive"].endswith(f"\\{archive}"), view["archive"])
                self.assertEqual(view["success_count"], len(names))
                self.assertEqual(view["entry_count"], len(names))
                self.assertEqual(view["result"], None)
                self.assertEqual(names_in(self.path(archive)), names)
                if check:
                    with zipfile.ZipFile(self.path(archive)) as zf:
                        self.assertTrue(check(zf))

    def test_unsafe_names_missing_specs_and_planted_libraries_are_met_with_a_line(self):
        # A hand-made archive with a zero byte in a name (zipfile cuts names there).
        with zipfile.ZipFile(self.path("zero.zip"), "w") as zf:
            zf.writestr("aXb.txt", b"zero")
            zf.writestr("ok.txt", b"fine")
        with open(self.path("zero.zip"), "r+b") as f:
            data = f.read().replace(b"aXb.txt", b"a\0b.txt")
            f.seek(0)
            f.write(data)
        write_tree(self.work, {"odd/new\nline.txt": b"nl", "odd/plain.txt": b"p"})
        os.makedirs(self.path("planted"))
        shutil.copy(self.path("top.txt"), self.path("planted", "top.txt"))
        with open(self.path("planted", "VMKZIP.DLL"), "wb") as f:
            f.write(b"\x7fELF planted, never to be loaded")
        # command line, folder, exit status, line on standard error, names stored
        cases = {
            "a name with a line break is left out and named":
                (["add", "odd.zip", "odd", "--recurse"], ".", 1,
                 "cannot be extracted: " + self.path("odd", "new?line.txt"),
                 ("odd.zip", ["odd/plain.txt"])),
            "a zero byte in a name is shown, not cut there":
                (["extract", "zero.zip", "--to", "zero"], ".", 1,
                 "a\\0b.txt: names with control characters are not extracted", None),
            "a file specification that matches nothing says so":
                (["extract", "zero.zip", "nomatch*", "--to", "none"], ".", 1,
                 "Nothing found: nomatch*", None),
            "a library planted in the current folder is not loaded":
                (["add", "p.zip", "top.txt"], "planted", 0, "", ("planted/p.zip", ["top.txt"])),
        }
        for name, (args, folder, status, line, stored) in cases.items():
            with self.subTest(name):
                result = run([VMKZIP, *args], self.path(folder), self.env)
                stderr = result.stderr.decode(errors="replace")
                self.assertEqual(result.returncode, status, stderr)
                self.assertIn(line, stderr)
                if stored:
                    self.assertEqual(names_in(self.path(stored[0])), stored[1])

    def test_dos_names_archive_date_and_temp_folder(self):
        status, view = self.vmk("add", "dos.zip", "docs", "--recurse", "--force-dos")
        self.assertEqual(status, 0, view)
        for name in names_in(self.path("dos.zip")):
            for part in name.split("/"):
                stem, _, ext = part.partition(".")
                self.assertTrue(part == part.upper() and len(stem) <= 8 and len(ext) <= 3, name)

        newest = 1_200_000_000  # an even second: MS-DOS times have 2-second steps
        for n, name in enumerate(ADDED):
            os.utime(self.path(name), (newest - 1000 * n, newest - 1000 * n))
        status, view = self.vmk("add", "dated.zip", "docs", "top.txt", "--recurse", "--zip-time")
        self.assertEqual(status, 0, view)
        self.assertEqual(int(os.path.getmtime(self.path("dated.zip"))), newest)

        os.makedirs(self.path("scratch"))
        status, view = self.vmk("add", "t.zip", "top.txt", "--temp", "scratch")
        self.assertEqual(status, 0, view)
        self.assertEqual(os.listdir(self.path("scratch")), [], "the temporary archive is gone")
        status, view = self.vmk("add", "t2.zip", "top.txt", "--temp", "no-such-folder")
        self.assertEqual((status, view["success_count"]), (1, 0))
        self.assertIn("no-such-folder", view["messages"][0]["text"])
        self.assertFalse(os.path.exists(self.path("t2.zip")))

    def test_add_specs_in_every_form(self):
        absolute = self.path("docs", "a.txt")
        windows = "C:" + absolute.replace("/", "\\")
        for name, spec, stored in [
                ("relative host path keeps its folders", "docs/sub/b.bin", "docs/sub/b.bin"),
                ("relative path with a wildcard", "docs/*.txt", "docs/a.txt"),
                ("absolute host path is stored from the root", absolute, absolute[1:]),
                ("Windows-form path", windows, absolute[1:])]:
            with self.subTest(name):
                archive = self.path("forms.zip")
                if os.path.exists(archive):
                    os.remove(archive)
                status, view = self.vmk("add", "forms.zip", spec)
                self.assertEqual(status, 0, view)
                self.assertIn(stored, names_in(archive))

    def test_update_freshen_and_move(self):
        archive = self.make_archive()
        with open(self.path("new.txt"), "wb") as f:
            f.write(b"new file\n")
        with open(self.path("top.txt"), "ab") as f:
            f.write(b"changed\n")
        os.utime(self.path("top.txt"), (time.time() + 3600, time.time() + 3600))
        status, view = self.vmk("add", "arc.zip", "top.txt", "new.txt", "--freshen")
        self.assertEqual((status, view["success_count"]), (0, 1), view)
        self.assertNotIn("new.txt", names_in(archive))
        with zipfile.ZipFile(archive) as zf:
            self.assertTrue(zf.read("top.txt").endswith(b"changed\n"))
        status, view = self.vmk("add", "arc.zip", "top.txt", "new.txt", "--update")
        self.assertEqual((status, view["success_count"]), (0, 1), view)
        self.assertIn("new.txt", names_in(archive))

        status, view = self.vmk("add", "moved.zip", "docs/a.txt", "--move")
        self.assertEqual(status, 0, view)
        self.assertFalse(os.path.exists(self.path("docs", "a.txt")))
        self.assertEqual(names_in(self.path("moved.zip")), ["docs/a.txt"])

    def test_nothing_added_or_refused_is_status_1(self):
        cases = {
            "a spec that matches nothing": (["add", "none.zip", "missing.txt"], NOTHING_FOUND),
            "encryption without any password and no terminal":
                (["add", "enc.zip", "top.txt", "--encrypt"], 10302),
        }
        for name, (args, code) in cases.items():
            with self.subTest(name):
                status, view = self.vmk(*args)
                self.assertEqual(status, 1)
                self.assertEqual(view["success_count"], 0)
                found = [m["code"] or m["id"] for m in view["messages"]]
                self.assertIn(code, found)
                self.assertFalse(os.path.exists(self.path(args[1])))

    def test_extract_to_paths_and_existing_files(self):
        self.make_archive()
        status, view = self.vmk("extract", "arc.zip", "--to", "out/deeper/")
        self.assertEqual(status, 0, view)
        self.assertEqual(list(view), JSON_KEYS)
        self.assertEqual((view["success_count"], view["entry_count"]), (5, 5))
        self.assertEqual(read_tree(self.path("out", "deeper")), {n: TREE[n] for n in ADDED})

        status, view = self.vmk("extract", "arc.zip", "docs/*", "--to", "flat", "--no-paths")
        self.assertEqual(status, 0, view)
        self.assertEqual(sorted(read_tree(self.path("flat"))), [".hidden", "a.txt", "b.bin", "empty.txt"])

        # Existing files stay unless --overwrite; keeping them on purpose is
        # no failure.
        with open(self.path("out", "deeper", "top.txt"), "wb") as f:
            f.write(b"mine")
        status, view = self.vmk("extract", "arc.zip", "top.txt", "--to", "out/deeper")
        self.assertEqual((status, view["success_count"]), (0, 0), view)
        self.assertEqual(read_tree(self.path("out", "deeper"))["top.txt"], b"mine")
        status, view = self.vmk("extract", "arc.zip", "top.txt", "--to", "out/deeper",
                                "--overwrite")
        self.assertEqual((status, view["success_count"]), (0, 1), view)
        self.assertEqual(read_tree(self.path("out", "deeper"))["top.txt"], TREE["top.txt"])

    def test_extract_freshen_and_update(self):
        self.make_archive()
        os.makedirs(self.path("fresh"))
        with open(self.path("fresh", "top.txt"), "wb") as f:
            f.write(b"old")
        os.utime(self.path("fresh", "top.txt"), (0, 0))
        status, view = self.vmk("extract", "arc.zip", "--to", "fresh", "--freshen")
        self.assertEqual((status, view["success_count"]), (0, 1), view)
        self.assertEqual(read_tree(self.path("fresh")), {"top.txt": TREE["top.txt"]})
        status, view = self.vmk("extract", "arc.zip", "--to", "fresh", "--update")
        self.assertEqual((status, view["success_count"]), (0, 4), view)
        self.assertEqual(read_tree(self.path("fresh")), {n: TREE[n] for n in ADDED})

    def test_extract_never_writes_elsewhere_when_to_cannot_be_made(self):
        self.make_archive()
        with open(self.path("blocker"), "wb") as f:
            f.write(b"a file, not a folder")
        status, view = self.vmk("extract", "arc.zip", "--to", "blocker/inside")
        self.assertEqual(status, 1)
        self.assertEqual(view["success_count"], 0)
        self.assertTrue(view["messages"])
        self.assertEqual(sorted(os.listdir(self.work)),
                         sorted(["arc.zip", "blocker", "docs", "top.txt"]))

    def test_passwords_from_option_file_and_environment(self):
        with open(self.path("pw.txt"), "wb") as f:
            f.write(b"s3cret pass\r\nsecond line ignored\n")
        with open(self.path("wrong.txt"), "wb") as f:
            f.write(b"nope\n")
        status, view = self.vmk("add", "enc.zip", "docs", "top.txt", "--recurse", "--encrypt",
                                "--password-file", "pw.txt")
        self.assertEqual(status, 0, view)
        with zipfile.ZipFile(self.path("enc.zip")) as zf:
            self.assertTrue(all(i.flag_bits & 1 for i in zf.infolist() if i.file_size))
            self.assertEqual(zf.read("top.txt", pwd=b"s3cret pass"), TREE["top.txt"])

        good = env_with(XDG_DATA_HOME=self.path("xdg"), VMKZIP_PASSWORD="s3cret pass")
        bad = env_with(XDG_DATA_HOME=self.path("xdg"), VMKZIP_PASSWORD="wrong")
        cases = {
            "the file's first line, CR LF taken off": (["--password-file", "pw.txt"], None, 0),
            "the environment variable": ([], good, 0),
            "--password before the variable": (["--password", "s3cret pass"], bad, 0),
            "--password-file before the variable": (["--password-file", "pw.txt"], bad, 0),
            "a wrong password": (["--password-file", "wrong.txt"], None, UNZIP_PASSWORD),
            "no password at all": ([], None, UNZIP_PASSWORD),
        }
        for name, (options, env, failure) in cases.items():
            with self.subTest(name):
                status, view = self.vmk("test", "enc.zip", *options, env=env)
                self.assertEqual(view["operation"], "test")
                if failure:
                    self.assertEqual(status, 1)
                    self.assertLess(view["success_count"], view["entry_count"])
                    self.assertIn(failure, [m["code"] for m in view["messages"]])
                else:
                    self.assertEqual(status, 0, view)
                    self.assertEqual(view["success_count"], view["entry_count"])
                    self.assertEqual(view["messages"], [])
        status, view = self.vmk("extract", "enc.zip", "--to", "plain", env=good)
        self.assertEqual(status, 0, view)
        self.assertEqual(read_tree(self.path("plain")), {n: TREE[n] for n in ADDED})

        result = self.plain("extract", "enc.zip", "--to", "nopw")
        self.assertEqual(result.returncode, 1)
        self.assertIn(b"--password-file", result.stderr)

    def test_test_finds_damage(self):
        archive = self.make_archive("dmg.zip", "--level", "0")
        with open(archive, "rb") as f:
            data = bytearray(f.read())
        at = data.find(TREE["top.txt"][:40])
        data[at + 5] ^= 0xFF
        with open(archive, "wb") as f:
            f.write(data)
        status, view = self.vmk("test", "dmg.zip")
        self.assertEqual(status, 1)
        self.assertEqual((view["success_count"], view["entry_count"]), (4, 5))
        self.assertIn(UNZIP_CRC, [m["code"] for m in view["messages"]])
        self.assertEqual(view["library_error_code"], UNZIP_CRC)

    def test_archives_that_give_nothing_or_point_outside(self):
        zipfile.ZipFile(self.path("empty.zip"), "w").close()
        with zipfile.ZipFile(self.path("evil.zip"), "w") as zf:
            zf.writestr("../outside.txt", b"escaped")
            zf.writestr("inside.txt", b"fine")
        for verb in (["test", "empty.zip"], ["extract", "empty.zip", "--to", "e"]):
            with self.subTest(" ".join(verb)):
                status, view = self.vmk(*verb)
                self.assertEqual((status, view["success_count"], view["entry_count"]), (1, 0, 0))
        status, view = self.vmk("extract", "evil.zip", "--to", "jail")
        self.assertEqual(status, 1, "an entry refused is an error")
        self.assertEqual(view["success_count"], 1)
        self.assertEqual(read_tree(self.path("jail")), {"inside.txt": b"fine"})
        self.assertFalse(os.path.exists(self.path("outside.txt")))
        self.assertTrue(view["messages"])

    def test_delete(self):
        archive = self.make_archive()
        status, view = self.vmk("delete", "arc.zip", "top.txt", "docs/sub/*")
        self.assertEqual(status, 0, view)
        self.assertEqual(list(view), JSON_KEYS)
        self.assertEqual((view["success_count"], view["entry_count"]), (2, 3))
        self.assertEqual(names_in(archive), ["docs/.hidden", "docs/a.txt", "docs/empty.txt"])
        status, view = self.vmk("delete", "arc.zip", "docs/a.txt", "nothing.here")
        self.assertEqual(status, 1, "a spec that matched nothing is an error")
        self.assertEqual(view["success_count"], 1)
        self.assertEqual(view["library_error_code"], NOTHING_FOUND)
        status, view = self.vmk("delete", "missing.zip", "x")
        self.assertEqual((status, view["success_count"]), (1, 0))
        self.assertTrue(view["messages"])

    def test_copy_results(self):
        archive = self.make_archive()
        os.utime(archive, (1_000_000_000, 1_000_000_000))
        with open(self.path("dest.zip"), "wb") as f:
            f.write(b"older copy")
        status, view = self.vmk("copy", "arc.zip", "dest.zip")
        self.assertEqual(status, 0, view)
        self.assertEqual(list(view), JSON_KEYS)
        self.assertEqual((view["result"], view["success_count"]), (0, 1))
        with open(archive, "rb") as a, open(self.path("dest.zip"), "rb") as b:
            self.assertEqual(a.read(), b.read())
        self.assertEqual(int(os.path.getmtime(self.path("dest.zip"))), 1_000_000_000)
        trash = self.path("xdg", "Trash", "files")
        self.assertEqual(list(read_tree(trash).values()), [b"older copy"],
                         "the replaced copy goes to the Trash")

        status, view = self.vmk("copy", "absent.zip", "never.zip")
        self.assertEqual((status, view["result"], view["success_count"]), (1, -3, 0))
        self.assertFalse(os.path.exists(self.path("never.zip")))
        status, view = self.vmk("copy", "arc.zip", "ARC.zip")
        self.assertEqual(status, 1)
        self.assertTrue(os.path.exists(archive), "copying onto itself must not lose the source")

    def test_usage_errors_are_status_2(self):
        with open(self.path("empty.pw"), "wb"):
            pass
        self.make_archive()
        cases = {
            "unknown verb": ["frobnicate", "arc.zip"],
            "add without SPEC": ["add", "arc.zip"],
            "add with an unknown option": ["add", "arc.zip", "top.txt", "--fast"],
            "level out of range": ["add", "arc.zip", "top.txt", "--level", "10"],
            "level not a number": ["add", "arc.zip", "top.txt", "--level=high"],
            "update with freshen": ["add", "arc.zip", "top.txt", "--update", "--freshen"],
            "option without its value": ["add", "arc.zip", "top.txt", "--exclude"],
            "extract update with freshen": ["extract", "arc.zip", "--update", "--freshen"],
            "extract without ARCHIVE": ["extract"],
            "test with an empty SPEC": ["test", "arc.zip", ""],
            "delete without SPEC": ["delete", "arc.zip"],
            "copy with one name": ["copy", "arc.zip"],
            "missing password file": ["test", "arc.zip", "--password-file", "no-such.pw"],
            "empty password file": ["test", "arc.zip", "--password-file", "empty.pw"],
            "password longer than the component keeps":
                ["add", "x.zip", "top.txt", "--encrypt", "--password", "p" * 256],
            "aes without encrypt": ["add", "x.zip", "top.txt", "--aes", "--password", "pw"],
        }
        for name, args in cases.items():
            with self.subTest(name):
                result = self.plain(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"--help", result.stderr)
        self.assertFalse(os.path.exists(self.path("x.zip")))

    def test_help_and_summaries(self):
        for verb in ["add", "extract", "test", "delete", "copy"]:
            with self.subTest(verb):
                result = self.plain(verb, "--help")
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.startswith(f"Usage: vmkzip {verb} ".encode()))
        result = self.plain("--help")
        for verb in [b"add", b"extract", b"test", b"delete", b"copy"]:
            self.assertIn(b"\n  " + verb + b" ", result.stdout)
        self.make_archive()
        result = self.plain("test", "arc.zip")
        self.assertEqual((result.returncode, result.stdout), (0, b"tested 5 entries: all good\n"))
        self.assertEqual(result.stderr, b"", "no progress bar when stderr is not a terminal")


# ---- interoperability ----------------------------------------------------------

def unzip_test(archive, password):
    return ["unzip", "-t", *(["-P", password] if password else []), archive]


def sevenzip_test(archive, password):
    return ["7zz", "t", "-bd", f"-p{password or ''}", archive]


class PeersReadOurs(Workspace):
    def test_peers_test_and_read_what_vmkzip_writes(self):
        variants = {
            "deflated with paths": ([], None),
            "stored": (["--level", "0"], None),
            "fastest level": (["--level", "1"], None),
            "encrypted": (["--encrypt", "--password", "pass word"], "pass word"),
            "with folder entries": (["--separate-dirs"], None),
        }
        for n, (name, (options, password)) in enumerate(variants.items()):
            with self.subTest(name):
                archive = self.make_archive(f"ours{n}.zip", "--hidden", *options)
                for check in (unzip_test, sevenzip_test):
                    tool(check(archive, password), self.work)
                with zipfile.ZipFile(archive) as zf:
                    if password:
                        zf.setpassword(password.encode())
                    self.assertIsNone(zf.testzip())
                    files = {i.filename: zf.read(i) for i in zf.infolist() if not i.is_dir()}
                self.assertEqual(files, TREE)


    def test_peers_extract_our_aes_archives(self):
        archive = self.make_archive("aes.zip", "--hidden", "--encrypt", "--aes", "--password", "pass word")
        with zipfile.ZipFile(archive) as zf:
            self.assertTrue(all(i.compress_type == 99 and i.flag_bits & 1
                                for i in zf.infolist() if not i.is_dir()))
        tool(sevenzip_test(archive, "pass word"), self.work)
        self.assertNotEqual(run(sevenzip_test(archive, "wrong"), self.work).returncode, 0)
        os.makedirs(self.path("by-bsdtar"))
        extractors = {
            "by-7zz": ["7zz", "x", "-bd", "-ppass word", "-oby-7zz", archive],
            "by-bsdtar": ["bsdtar", "-xf", archive, "-C", "by-bsdtar", "--passphrase", "pass word"],
        }
        for target, args in extractors.items():
            with self.subTest(target):
                tool(args, self.work)
                self.assertEqual(read_tree(self.path(target)), TREE)


class NamesAsBytes(Workspace):
    def test_names_not_in_utf8_round_trip_through_peers(self):
        # A Latin-1 name beside a UTF-8 one: the first is stored as its bytes
        # without the UTF-8 flag, and every reader gets those bytes back.
        names = {b"caf\xe9.txt": b"latin-1", "caf\u00e9.txt".encode(): b"utf-8"}
        os.makedirs(self.path("src"))
        for raw, data in names.items():
            with open(os.path.join(os.fsencode(self.path("src")), raw), "wb") as f:
                f.write(data)
        status, view = self.vmk("add", "names.zip", "src")
        self.assertEqual(status, 0, view)
        with zipfile.ZipFile(self.path("names.zip")) as zf:
            self.assertIsNone(zf.testzip())
            flags = {i.orig_filename: i.flag_bits & 0x800 for i in zf.infolist()}
        self.assertEqual(flags, {"src/caf\u0398.txt": 0, "src/caf\u00e9.txt": 0x800})
        for tool_name, unpack in {
            "vmkzip": lambda out: self.vmk("extract", "names.zip", "--to", out)[0] == 0,
            "bsdtar": lambda out: (os.makedirs(self.path(out)) or
                                   tool(["bsdtar", "-xf", "names.zip", "-C", out], self.work)),
        }.items():
            with self.subTest(tool_name):
                self.assertTrue(unpack(f"out-{tool_name}"))
                folder = os.fsencode(self.path(f"out-{tool_name}", "src"))
                found = {}
                for raw in os.listdir(folder):
                    with open(os.path.join(folder, raw), "rb") as f:
                        found[raw] = f.read()
                self.assertEqual(found, names)


def infozip(*options):
    return lambda out, cwd: tool(["zip", "-q", "-r", *options, out, "docs", "top.txt"], cwd)


def sevenzip(*options):
    return lambda out, cwd: tool(["7zz", "a", "-tzip", "-bd", "-bso0", "-bsp0", *options, out,
                                  "docs", "top.txt"], cwd)


def bsdtar(*options):
    return lambda out, cwd: tool(["bsdtar", "--format", "zip", *options, "-cf", out, "docs",
                                  "top.txt"], cwd)


def python_zip(method):
    def build(out, cwd):
        with zipfile.ZipFile(out, "w", compression=method) as zf:
            for name, data in TREE.items():
                zf.writestr(name, data)
    return build


class OursReadPeers(Workspace):
    def test_vmkzip_extracts_and_tests_what_peers_write(self):
        peers = {
            "info-zip deflated": (infozip(), None),
            "info-zip stored": (infozip("-0"), None),
            "info-zip encrypted": (infozip("-P", "peer pw"), "peer pw"),
            "7-zip deflated": (sevenzip(), None),
            "7-zip encrypted": (sevenzip("-ppeer pw", "-mem=ZipCrypto"), "peer pw"),
            "bsdtar, data descriptors": (bsdtar(), None),
            "bsdtar stored": (bsdtar("--options", "zip:compression=store"), None),
            "python zipfile deflated": (python_zip(zipfile.ZIP_DEFLATED), None),
            "python zipfile stored": (python_zip(zipfile.ZIP_STORED), None),
        }
        for n, (name, (build, password)) in enumerate(peers.items()):
            with self.subTest(name):
                archive = self.path(f"peer{n}.zip")
                build(archive, self.work)
                pw = ["--password", password] if password else []
                status, view = self.vmk("test", archive, *pw)
                self.assertEqual(status, 0, view)
                self.assertEqual(view["success_count"], view["entry_count"])
                status, view = self.vmk("extract", archive, "--to", f"out{n}", *pw)
                self.assertEqual(status, 0, view)
                self.assertEqual(read_tree(self.path(f"out{n}")), TREE)


# ---- the terminal --------------------------------------------------------------

def prompts(shown):
    """The password questions a terminal showed, in English."""
    return len(re.findall(r"Password for [^\r\n]*: ", shown))


class Terminal(Workspace):
    """vmkzip on a pseudo-terminal: it asks for a missing password there,
    without echo."""

    def converse(self, args, answers):
        """Runs vmkzip on a new pseudo-terminal, typing each answer after the
        next password prompt; the exit status, everything the terminal showed
        and whether it echoes at the end."""
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(self.work)
                os.execve(VMKZIP, [VMKZIP, *args], self.env)
            finally:
                os._exit(127)
        shown = b""
        pending = list(answers)
        typed = 0
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 1)
            if not ready:
                continue
            try:
                chunk = os.read(fd, 4096)
            except OSError:  # EIO: the child closed the terminal
                break
            if not chunk:
                break
            shown += chunk
            while shown.count(b"Password for ") + shown.count(b"password again: ") > typed:
                # Past the last answer an empty line gives up, so that a run
                # that asks more than expected ends instead of waiting.
                os.write(fd, (pending.pop(0) if pending else "").encode() + b"\n")
                typed += 1
        if time.monotonic() >= deadline:
            os.kill(pid, signal.SIGKILL)
        _, status = os.waitpid(pid, 0)
        echoes = bool(termios.tcgetattr(fd)[3] & termios.ECHO)
        os.close(fd)
        return os.waitstatus_to_exitcode(status), shown.decode(errors="replace"), echoes

    def test_extract_asks_once_for_a_missing_password(self):
        self.make_archive("enc.zip", "--encrypt", "--password", "typed secret")
        status, shown, echoes = self.converse(["extract", "enc.zip", "--to", "out"],
                                              ["typed secret"])
        self.assertEqual(status, 0, shown)
        self.assertTrue(echoes)
        self.assertEqual(prompts(shown), 1, shown)
        self.assertNotIn("typed secret", shown, "the password must not be echoed")
        self.assertIn("extracted 5 files", shown)
        self.assertEqual(read_tree(self.path("out")), {n: TREE[n] for n in ADDED})

    def test_a_mistyped_password_may_be_typed_again(self):
        self.make_archive("enc.zip", "--encrypt", "--password", "right")
        status, shown, _ = self.converse(["test", "enc.zip"], ["wrong", "right"])
        self.assertEqual(status, 0, shown)
        self.assertEqual(prompts(shown), 2, shown)
        self.assertIn("that password does not fit", shown)
        self.assertIn("all good", shown)

        # Three wrong tries give the entry up; an empty answer ends the asking.
        status, shown, _ = self.converse(["test", "enc.zip"], ["no", "nor", "this", ""])
        self.assertEqual(status, 1, shown)
        self.assertEqual(prompts(shown), 4, shown)
        self.assertEqual(shown.count("that password does not fit"), 2, shown)

    def test_add_encrypt_asks_twice_and_refuses_a_mismatch(self):
        status, shown, _ = self.converse(["add", "enc.zip", "top.txt", "--encrypt"],
                                         ["pty pass", "pty pass"])
        self.assertEqual(status, 0, shown)
        self.assertIn("Password for the new entries: ", shown)
        self.assertIn("The same password again: ", shown)
        self.assertNotIn("pty pass", shown)
        with zipfile.ZipFile(self.path("enc.zip")) as zf:
            self.assertEqual(zf.read("top.txt", pwd=b"pty pass"), TREE["top.txt"])

        status, shown, _ = self.converse(["add", "other.zip", "top.txt", "--encrypt"],
                                         ["one", "two"])
        self.assertEqual(status, 1, shown)
        self.assertIn("vmkzip: the two passwords typed differ", shown)
        self.assertFalse(os.path.exists(self.path("other.zip")))

    def test_ctrl_c_at_the_prompt_gives_the_terminal_its_echo_back(self):
        self.make_archive("enc.zip", "--encrypt", "--password", "never typed")
        status, shown, echoes = self.converse(["extract", "enc.zip", "--to", "out"], ["\x03"])
        self.assertEqual(status, -signal.SIGINT, shown)
        self.assertTrue(echoes, "a terminal left without echo looks dead to its user")
        self.assertEqual(read_tree(self.path("out")), {})


if __name__ == "__main__":
    VMKZIP = os.path.abspath(sys.argv.pop(1))
    unittest.main()
