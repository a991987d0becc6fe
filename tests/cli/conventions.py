#!/usr/bin/python3
"""vmkzip's forms for users of zip and unzip: --version, help VERB, -q and the
short options, each row a command line with its exit status, output and
effect on disk.

Usage: conventions.py VMKZIP [unittest arguments...]
"""

import json
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

VMKZIP = None
ENV = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", VMK_DRIVE_MAP="/dev/null")
ENV.pop("VMKZIP_PASSWORD", None)
TREE = {"docs/a.txt": b"alpha line\n" * 200, "docs/b.bin": bytes(range(256)) * 20,
        "top.txt": b"top\n", "-r": b"a file named like an option\n",
        "hid/.dot": b"dot\n", "hid/seen.txt": b"seen\n"}


def run(args, cwd, given=None):
    return subprocess.run([VMKZIP] + args, cwd=cwd, env=ENV, capture_output=True,
                          input=given, stdin=None if given is not None else subprocess.DEVNULL,
                          start_new_session=True)


def names(path):
    with zipfile.ZipFile(path) as z:
        return sorted(i.filename for i in z.infolist())


def content(path):
    with open(path, "rb") as f:
        return f.read()


def methods(path):
    with zipfile.ZipFile(path) as z:
        return {i.compress_type for i in z.infolist()}


class Conventions(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vmk_conv_")
        # The tool's own temporary files go here, to be looked for.
        self.tmp = os.path.join(self.work, "tmp")
        os.mkdir(self.tmp)
        ENV["TMPDIR"] = self.tmp
        for name, data in TREE.items():
            os.makedirs(os.path.join(self.work, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(self.work, name), "wb") as f:
                f.write(data)
        subprocess.run(["zip", "-q", "-r", "given.zip", "docs", "top.txt"], cwd=self.work,
                       check=True)
        subprocess.run(["zip", "-q", "-P", "s3cret", "locked.zip", "top.txt"], cwd=self.work,
                       check=True)

    def tearDown(self):
        shutil.rmtree(self.work)

    def path(self, name):
        return os.path.join(self.work, name)

    def test_forms(self):
        w = self.path
        rows = [
            # (name, words, exit, stdout is empty, check of the effect)
            ("--version names the tool and version", ["--version"], 0, False,
             lambda r: self.assertRegex(r.stdout, rb"^vmkzip \(VMK_ATLAS\) \d+\.\d+\n$")),
            ("help VERB is VERB --help", ["help", "extract"], 0, False,
             lambda r: self.assertEqual(r.stdout, run(["extract", "--help"], self.work).stdout)),
            ("-r and -9 grouped with -q: recursive, quiet", ["add", "-rq9", "r.zip", "docs"], 0,
             True, lambda r: self.assertEqual(names(w("r.zip")), ["docs/a.txt", "docs/b.bin"])),
            ("-0 stores", ["add", "-0", "-r", "s.zip", "docs"], 0, False,
             lambda r: self.assertEqual(methods(w("s.zip")), {zipfile.ZIP_STORED})),
            ("-x leaves out, -j drops the folders", ["add", "-rj", "-x", "*.bin", "x.zip", "docs"],
             0, False, lambda r: self.assertEqual(names(w("x.zip")), ["a.txt"])),
            ("-- ends the options", ["add", "-q", "d.zip", "--", "-r"], 0, True,
             lambda r: self.assertEqual(names(w("d.zip")), ["-r"])),
            ("a long option's value is never read as short options",
             ["add", "--encrypt", "--password", "-rj", "p.zip", "top.txt"], 0, False,
             lambda r: self.assertEqual(zipfile.ZipFile(w("p.zip")).read("top.txt", b"-rj"),
                                        TREE["top.txt"])),
            ("extract -d DIR, quiet", ["extract", "-q", "given.zip", "-d", "out"], 0, True,
             lambda r: self.assertEqual(content(w("out/docs/a.txt")), TREE["docs/a.txt"])),
            ("test -P gives the password", ["test", "-P", "s3cret", "locked.zip"], 0, False,
             None),
            ("test with a wrong -P fails", ["test", "-P", "wrong", "locked.zip"], 1, False, None),
            ("an unknown short option is a usage error", ["add", "-Z", "z.zip", "top.txt"], 2,
             True, lambda r: self.assertIn(b"unknown option '-Z'", r.stderr)),
            ("a short option's missing value is a usage error", ["extract", "given.zip", "-d"], 2,
             True, lambda r: self.assertIn(b"--to needs a value", r.stderr)),
            ("-v names each file in host form", ["add", "-rv", "v.zip", "docs"], 0, False,
             lambda r: self.assertIn(b"  adding: docs/a.txt\n", r.stdout)),
            ("list SPEC lists only what it matches", ["list", "--json", "given.zip", "*.bin"], 0,
             False, lambda r: self.assertEqual(
                 [e["name"] for e in json.loads(r.stdout)["entries"]], ["docs\\b.bin"])),
            ("list SPEC -x: the table in host form", ["list", "given.zip", "docs/*", "-x", "*.bin"],
             0, False, lambda r: self.assertEqual(self.tableNames(r.stdout), ["docs/", "docs/a.txt"])),
            ("test SPEC -x tests those entries", ["test", "given.zip", "docs/*", "-x", "*.bin"], 0,
             False, lambda r: self.assertIn(b"tested 2 entries: all good", r.stdout)),
            ("a SPEC that matches nothing fails test", ["test", "given.zip", "nomatch*"], 1, False,
             lambda r: self.assertIn(b"Nothing found: nomatch*", r.stderr)),
            ("extract -x leaves out", ["extract", "-q", "given.zip", "-x", "*.bin", "-d", "ex"], 0,
             True, lambda r: self.assertEqual(sorted(os.listdir(w("ex/docs"))), ["a.txt"])),
            ("extract -p: the entries' data alone on stdout", ["extract", "-p", "given.zip", "*.*"],
             0, False, lambda r: self.assertEqual(r.stdout, self.dataInOrder("given.zip"))),
            ("extract --dry-run says and changes nothing",
             ["extract", "--dry-run", "given.zip", "-d", "dry"], 0, False,
             lambda r: (self.assertIn(b"  would extract: docs/b.bin\n", r.stdout),
                        self.assertFalse(os.path.exists(w("dry"))))),
            ("extract matching nothing makes no folder",
             ["extract", "given.zip", "nomatch*", "-d", "none"], 1, False,
             lambda r: (self.assertIn(b"Nothing found: nomatch*", r.stderr),
                        self.assertFalse(os.path.exists(w("none"))))),
            ("add --dry-run names the files and writes nothing",
             ["add", "--dry-run", "-rm", "dry.zip", "docs"], 0, False,
             lambda r: (self.assertIn(b"  would add: docs/b.bin\n", r.stdout),
                        self.assertFalse(os.path.exists(w("dry.zip"))),
                        self.assertTrue(os.path.exists(w("docs/b.bin"))))),
            ("delete --dry-run names the entries and changes nothing",
             ["delete", "--dry-run", "--json", "given.zip", "*.bin"], 0, False,
             lambda r: (self.assertEqual(json.loads(r.stdout)["planned"],
                                         [{"name": "docs\\b.bin", "action": "delete"}]),
                        self.assertIn("docs/b.bin", names(w("given.zip"))))),
            ("--comment gives the archive its comment",
             ["add", "--comment", "made by a test", "c.zip", "top.txt"], 0, False,
             lambda r: self.assertEqual(zipfile.ZipFile(w("c.zip")).comment, b"made by a test")),
            ("dot files are taken by default", ["add", "-r", "h.zip", "hid"], 0, False,
             lambda r: self.assertEqual(names(w("h.zip")), ["hid/.dot", "hid/seen.txt"])),
            ("--no-hidden leaves them out", ["add", "-r", "--no-hidden", "n.zip", "hid"], 0, False,
             lambda r: self.assertEqual(names(w("n.zip")), ["hid/seen.txt"])),
            ("--json of a missing archive", ["extract", "--json", "missing.zip"], 1, False,
             lambda r: (self.assertEqual(r.stderr, b""), self.assertEqual(
                 json.loads(r.stdout)["messages"][0]["text"], "missing.zip: no such file"))),
        ]
        for name, words, status, silent, check in rows:
            with self.subTest(name):
                result = run(words, self.work)
                self.assertEqual(result.returncode, status, result.stderr)
                if silent:
                    self.assertEqual(result.stdout, b"")
                if check:
                    check(result)

    def tableNames(self, out):
        rows = out.decode().split("----\n")[1].splitlines()
        return [row.split()[-1] for row in rows[:-1]]

    def dataInOrder(self, archive):
        with zipfile.ZipFile(self.path(archive)) as z:
            return b"".join(z.read(i) for i in z.infolist() if not i.is_dir())

    def test_extract_o_replaces_what_is_kept_without_it(self):
        with open(self.path("top.txt"), "wb") as f:
            f.write(b"changed\n")
        result = run(["extract", "given.zip", "top.txt"], self.work)
        self.assertEqual(result.returncode, 0, "a file kept on purpose is no failure")
        self.assertIn(b"1 existing file kept", result.stdout)
        self.assertEqual(content(self.path("top.txt")), b"changed\n")
        result = run(["extract", "given.zip", "top.txt", "-od", "."], self.work)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(content(self.path("top.txt")), TREE["top.txt"])

    def test_archive_on_standard_input_and_output(self):
        w = self.path
        peer = subprocess.run(["zip", "-q", "-r", "-", "docs"], cwd=self.work, check=True,
                              capture_output=True).stdout
        rows = [
            # (name, words, standard input, exit, check of the result)
            ("zip - | list -", ["list", "--json", "-"], peer, 0,
             lambda r: self.assertEqual(
                 sorted(e["name"] for e in json.loads(r.stdout)["entries"]),
                 ["docs\\", "docs\\a.txt", "docs\\b.bin"])),
            ("zip - | test -", ["test", "-"], peer, 0, None),
            ("zip - | extract - -d", ["extract", "-", "-d", "piped"], peer, 0,
             lambda r: self.assertEqual(content(w("piped/docs/b.bin")), TREE["docs/b.bin"])),
            ("add - | unzip -t", ["add", "-", "-r", "docs"], None, 0,
             lambda r: self.unzipTests(r.stdout, ["docs/a.txt", "docs/b.bin"])),
            ("add - keeps standard output for the archive", ["add", "-", "top.txt", "--json"],
             None, 2, lambda r: self.assertEqual(r.stdout, b"")),
            ("no archive on standard input", ["test", "-"], b"", 1, None),
            ("add -z reads the comment up to a lone '.'", ["add", "-z", "z.zip", "top.txt"],
             b"first line\nsecond\n.\nnot this\n", 0,
             lambda r: self.assertEqual(zipfile.ZipFile(w("z.zip")).comment, b"first line\nsecond")),
            ("list - names standard input", ["list", "-"], peer, 0,
             lambda r: self.assertTrue(r.stdout.startswith(b"Archive: standard input\n"))),
            ("a damaged archive on standard input is named so", ["test", "-"], b"not a zip", 1,
             lambda r: self.assertIn(b"vmkzip: standard input: This archive is not", r.stderr)),
            ("zip - | extract -p -: the data alone", ["extract", "-p", "-", "docs/b.bin"], peer, 0,
             lambda r: self.assertEqual(r.stdout, TREE["docs/b.bin"])),
        ]
        for name, words, given, status, check in rows:
            with self.subTest(name):
                result = run(words, self.work, given)
                self.assertEqual(result.returncode, status, result.stderr)
                if check:
                    check(result)
        self.assertEqual([n for n in os.listdir(self.tmp) if n.startswith("vmkzip-")], [],
                         "temporary folders are removed")

    def converse(self, words, answers, env=None):
        """Runs vmkzip on a pseudo-terminal, typing the next answer at each
        question ("N" once they are used up); the exit status and what the
        terminal showed."""
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(self.work)
                os.execve(VMKZIP, [VMKZIP, *words], env or ENV)
            finally:
                os._exit(127)
        shown = b""
        pending = list(answers)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if not select.select([fd], [], [], 1)[0]:
                continue
            try:
                chunk = os.read(fd, 4096)
            except OSError:  # EIO: the child closed the terminal
                break
            if not chunk:
                break
            shown += chunk
            if shown.endswith(b"[r]ename: ") or shown.endswith(b"new name: "):
                os.write(fd, (pending.pop(0) if pending else "N").encode() + b"\n")
        if time.monotonic() >= deadline:
            os.kill(pid, signal.SIGKILL)
        _, status = os.waitpid(pid, 0)
        os.close(fd)
        return os.waitstatus_to_exitcode(status), shown.decode(errors="replace")

    def test_extract_asks_before_replacing_on_a_terminal(self):
        with zipfile.ZipFile(self.path("given.zip")) as z:
            order = [i.filename for i in z.infolist() if not i.is_dir()]
        first, second, third = order
        rows = [
            # (name, options, answers, questions asked, content of each file, renamed to)
            ("yes, no, rename", [], ["y", "n", "r", "new/name.txt"], 3,
             {first: TREE[first], second: b"old", third: b"old"}, "new/name.txt"),
            ("All replaces the rest", [], ["n", "A"], 2,
             {first: b"old", second: TREE[second], third: TREE[third]}, None),
            ("None keeps the rest", [], ["N"], 1,
             {first: b"old", second: b"old", third: b"old"}, None),
            ("-o replaces without asking", ["-o"], [], 0,
             {first: TREE[first], second: TREE[second], third: TREE[third]}, None),
        ]
        for name, options, answers, asked, contents, renamed in rows:
            with self.subTest(name):
                out = self.path("asked")
                shutil.rmtree(out, ignore_errors=True)
                for entry in order:
                    os.makedirs(os.path.dirname(os.path.join(out, entry)), exist_ok=True)
                    with open(os.path.join(out, entry), "wb") as f:
                        f.write(b"old")
                status, shown = self.converse(["extract", "given.zip", "-d", "asked", *options],
                                              answers)
                self.assertEqual(status, 0, shown)
                self.assertEqual(shown.count("[y]es, [n]o, [A]ll, [N]one, [r]ename: "), asked,
                                 shown)
                if asked:
                    self.assertIn(f"replace asked/{first}?", shown)
                self.assertEqual({e: content(os.path.join(out, e)) for e in order}, contents)
                if renamed:
                    self.assertEqual(content(os.path.join(out, renamed)), TREE[third])

    def test_a_progress_bar_on_a_terminal_only(self):
        big = bytes((n * 7919 + n // 5) % 251 for n in range(400_000))
        with open(self.path("big.bin"), "wb") as f:
            f.write(big)
        env = dict(ENV, VMKZIP_PROGRESS_AFTER_MS="0")  # the bar from the first report on
        for words in (["add", "p.zip", "big.bin"],
                      ["add", "--span", "--volume-size", "150000", "set.zip", "big.bin"]):
            self.assertEqual(run(words, self.work).returncode, 0, words)
        last = sorted(n for n in os.listdir(self.work) if n.startswith("set0"))[-1]

        def reset():
            """Each run finds its input and not its output."""
            for made in ("a.zip", "c.zip", "x", "joined.zip", "s.exe"):
                if os.path.isdir(self.path(made)):
                    shutil.rmtree(self.path(made))
                elif os.path.exists(self.path(made)):
                    os.remove(self.path(made))
            for copy in ("d.zip", "s.zip"):
                shutil.copy(self.path("p.zip"), self.path(copy))
        rows = [
            ("add", ["add", "a.zip", "big.bin"]),
            ("extract", ["extract", "p.zip", "-d", "x"]),
            ("test", ["test", "p.zip"]),
            ("delete", ["delete", "d.zip", "big.bin"]),
            ("copy", ["copy", "p.zip", "c.zip"]),
            ("join", ["join", last, "joined.zip"]),
            ("sfx", ["sfx", "s.zip"]),
        ]
        stub = os.path.join(os.path.dirname(VMKZIP), "VMKSFX.BIN")
        for verb, words in rows:
            if verb == "sfx" and not os.path.exists(stub):
                continue  # no stub without the cross compiler
            with self.subTest(verb):
                reset()
                piped = subprocess.run([VMKZIP, *words], cwd=self.work, env=env,
                                       capture_output=True, stdin=subprocess.DEVNULL,
                                       start_new_session=True)
                self.assertEqual(piped.returncode, 0, piped.stderr)
                self.assertNotIn(b"%", piped.stderr, "no bar when not on a terminal")
                reset()
                status, shown = self.converse(words, [], env)
                self.assertEqual(status, 0, shown)
                self.assertRegex(shown, r"\r +\d+% \[[#.]{24}\]", "a bar on a terminal")
                self.assertIn("\r\x1b[K", shown, "and wiped at the end")

    def unzipTests(self, archive, expected):
        with open(self.path("from-stdout.zip"), "wb") as f:
            f.write(archive)
        subprocess.run(["unzip", "-tq", self.path("from-stdout.zip")], check=True,
                       capture_output=True)
        self.assertEqual(names(self.path("from-stdout.zip")), expected)


if __name__ == "__main__":
    VMKZIP = sys.argv.pop(1)
    unittest.main()
