#!/usr/bin/python3
"""The write side of vmkzip loses nothing: archive paths that are devices,
pipes, folders, links or private files; an existing output of sfx/unsfx;
two writers at once; a run killed or hung up in the middle.

Usage: safe_replace.py VMKZIP [unittest arguments...]

Every run gets /dev/null as standard input, a session of its own and a
Trash inside its scratch folder.
"""

import fcntl
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

VMKZIP = None  # set from the command line

ENV = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", VMK_DRIVE_MAP="/dev/null")
ENV.pop("VMKZIP_PASSWORD", None)


def is_temp_name(name):
    return name.startswith(".") and ".vmk-" in name and name.endswith(".tmp")


class Scratch(unittest.TestCase):
    def setUp(self):
        self._work = tempfile.TemporaryDirectory(prefix="vmkzip_replace_")
        self.work = self._work.name
        self.env = dict(ENV, XDG_DATA_HOME=self.path("xdg"))
        for name, data in {"a.txt": b"alpha\n" * 50, "b.txt": b"bravo\n" * 50}.items():
            self.write(name, data)

    def tearDown(self):
        self._work.cleanup()

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def start(self, *args, env=None):
        return subprocess.Popen([VMKZIP, *args], cwd=self.work, env=env or self.env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, start_new_session=True)

    def vmk(self, *args, env=None):
        p = self.start(*args, env=env)
        out, err = p.communicate(timeout=240)
        return p.returncode, out.decode(errors="replace"), err.decode(errors="replace")

    def temps(self, folder=None):
        return sorted(n for n in os.listdir(folder or self.work) if is_temp_name(n))

    def names(self, archive):
        with zipfile.ZipFile(self.path(archive)) as zf:
            self.assertIsNone(zf.testzip())
            return sorted(zf.namelist())

    def make_archive(self, name="arc.zip", *files):
        status, _, err = self.vmk("add", name, *(files or ("a.txt",)))
        self.assertEqual(status, 0, err)


class WriteSide(Scratch):
    def test_devices_pipes_and_folders_are_left_alone(self):
        def device(path):
            try:
                os.mknod(path, 0o666 | stat.S_IFCHR, os.makedev(1, 3))  # a copy of /dev/null
            except PermissionError:
                os.symlink("/dev/null", path)  # the same node reached through a link
            return stat.S_ISCHR

        def fifo(path):
            os.mkfifo(path)
            return stat.S_ISFIFO

        def folder(path):
            os.mkdir(path)
            return stat.S_ISDIR

        self.make_archive("source.zip")
        cases = [  # (what, node maker, command line with NODE for the node)
            ("add onto a device", device, ["add", "NODE", "a.txt"]),
            ("add onto a named pipe", fifo, ["add", "NODE", "a.txt"]),
            ("delete in a named pipe", fifo, ["delete", "NODE", "a.txt"]),
            ("copy onto a named pipe", fifo, ["copy", "source.zip", "NODE"]),
            ("copy onto a device", device, ["copy", "source.zip", "NODE"]),
            ("add onto a folder", folder, ["add", "NODE", "a.txt"]),
        ]
        for i, (what, make, argv) in enumerate(cases):
            with self.subTest(what):
                node = self.path(f"node{i}.zip")
                is_kind = make(node)
                status, _, err = self.vmk(*[node if a == "NODE" else a for a in argv])
                self.assertEqual(status, 1, err)
                self.assertIn(f"node{i}.zip", err)
                self.assertRegex(err, r"is a (device|named pipe|folder)")
                self.assertTrue(is_kind(os.stat(node).st_mode), "the node is untouched")
                self.assertEqual(self.temps(), [])
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))

    def test_a_private_archive_stays_private_with_its_attributes(self):
        self.make_archive("arc.zip", "a.txt")
        os.chmod(self.path("arc.zip"), 0o600)
        try:
            os.setxattr(self.path("arc.zip"), "user.vmk.note", b"mine")
            xattrs = True
        except OSError:
            xattrs = False  # a file system without user attributes
        self.write("a.txt", b"alpha, changed\n")
        os.utime(self.path("a.txt"), (time.time() + 60, time.time() + 60))
        steps = [("add", ["add", "arc.zip", "b.txt"], ["a.txt", "b.txt"]),
                 ("update", ["add", "arc.zip", "a.txt", "--update"], ["a.txt", "b.txt"]),
                 ("delete", ["delete", "arc.zip", "b.txt"], ["a.txt"])]
        for what, argv, entries in steps:
            with self.subTest(what):
                status, _, err = self.vmk(*argv)
                self.assertEqual(status, 0, err)
                self.assertEqual(self.names("arc.zip"), entries)
                self.assertEqual(stat.S_IMODE(os.stat(self.path("arc.zip")).st_mode), 0o600)
                if xattrs:
                    self.assertEqual(os.getxattr(self.path("arc.zip"), "user.vmk.note"), b"mine")
                self.assertEqual(self.temps(), [])

    def test_a_link_stays_and_the_real_archive_is_changed(self):
        os.mkdir(self.path("real"))
        self.make_archive(os.path.join("real", "arc.zip"), "a.txt")
        os.symlink(os.path.join("real", "arc.zip"), self.path("link.zip"))
        for what, argv, entries in [("add", ["add", "link.zip", "b.txt"], ["a.txt", "b.txt"]),
                                    ("delete", ["delete", "link.zip", "a.txt"], ["b.txt"])]:
            with self.subTest(what):
                status, _, err = self.vmk(*argv)
                self.assertEqual(status, 0, err)
                self.assertTrue(os.path.islink(self.path("link.zip")))
                self.assertEqual(self.names(os.path.join("real", "arc.zip")), entries)
                self.assertEqual(self.temps() + self.temps(self.path("real")), [])

    def test_an_existing_output_of_a_conversion_is_refused(self):
        self.make_archive("arc.zip")
        self.write("arc.exe", b"an older program")
        self.write("prog.exe", b"MZ not really a program")
        self.write("prog.zip", b"an older archive")
        archive = self.read("arc.zip")
        for what, argv, kept in [("sfx onto an existing program", ["sfx", "arc.zip"], "arc.exe"),
                                 ("unsfx onto an existing archive", ["unsfx", "prog.exe"],
                                  "prog.zip")]:
            with self.subTest(what):
                before = self.read(kept)
                status, _, err = self.vmk(*argv)
                self.assertEqual(status, 1, err)
                self.assertIn(kept, err)
                self.assertIn("already exists", err)
                self.assertEqual(self.read(kept), before)
        self.assertEqual(self.read("arc.zip"), archive)
        self.assertEqual(self.read("prog.exe"), b"MZ not really a program")

    def test_two_adds_at_once_lose_nothing(self):
        self.write("one.bin", os.urandom(3 << 20))
        self.write("two.bin", os.urandom(3 << 20))
        self.make_archive("arc.zip", "a.txt")
        for what, archive, kept in [("onto an archive", "arc.zip", ["a.txt"]),
                                    ("making a new archive", "new.zip", [])]:
            with self.subTest(what):
                runs = [self.start("add", archive, name) for name in ("one.bin", "two.bin")]
                statuses = [p.wait(timeout=240) for p in runs]
                landed = [name for name, status in zip(("one.bin", "two.bin"), statuses)
                          if status == 0]
                # An existing archive is locked, so the second run waits for
                # the first; of two runs making the same new archive the
                # second may find it made meanwhile and then fails, exit 1.
                if archive == "arc.zip":
                    self.assertEqual(statuses, [0, 0])
                else:
                    self.assertIn(sorted(statuses), ([0, 0], [0, 1]))
                self.assertEqual(self.names(archive), sorted(kept + landed))
                self.assertEqual(self.temps(), [])

    def test_a_second_writer_that_may_not_wait_fails_and_changes_nothing(self):
        self.make_archive("arc.zip", "a.txt")
        before = self.read("arc.zip")
        with open(self.path("arc.zip"), "rb") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            status, _, err = self.vmk("add", "arc.zip", "b.txt",
                                      env=dict(self.env, VMK_LOCK_WAIT="0"))
        self.assertEqual(status, 1, err)
        self.assertIn("arc.zip", err)
        self.assertIn("another program is changing this file", err)
        self.assertEqual(self.read("arc.zip"), before)
        self.assertEqual(self.temps(), [])

    def interrupted_add(self, sig):
        """Starts an add of a large file and sends `sig` once its temporary
        archive exists; returns the exit status."""
        self.write("big.bin", os.urandom(24 << 20))
        p = self.start("add", "arc.zip", "big.bin", "--level", "9")
        while not self.temps():
            self.assertIsNone(p.poll(), "the run ended before it could be interrupted")
            time.sleep(0.002)
        os.kill(p.pid, sig)
        p.communicate(timeout=240)
        return p.returncode

    def test_an_interrupted_run_leaves_nothing_behind(self):
        self.make_archive("arc.zip", "a.txt")
        before = self.read("arc.zip")
        for what, sig in [("hung up", signal.SIGHUP), ("terminated", signal.SIGTERM)]:
            with self.subTest(what):
                self.assertNotEqual(self.interrupted_add(sig), 0)
                self.assertEqual(self.read("arc.zip"), before)
                self.assertEqual(self.temps(), [], "the run removed its temporary archive")

        with self.subTest("killed"):
            self.assertEqual(self.interrupted_add(signal.SIGKILL), -signal.SIGKILL)
            self.assertEqual(self.read("arc.zip"), before)
            self.assertEqual(len(self.temps()), 1, "a killed run cannot clean up")
            status, _, err = self.vmk("add", "arc.zip", "b.txt")
            self.assertEqual(status, 0, err)
            self.assertEqual(self.temps(), [], "the next run removed the leftover")
            self.assertEqual(self.names("arc.zip"), ["a.txt", "b.txt"])


if __name__ == "__main__":
    VMKZIP = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], *sys.argv[2:]], verbosity=2)
