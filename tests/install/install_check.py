#!/usr/bin/python3
"""An installed copy as a user gets it, and the Debian package.

Usage: install_check.py BUILD_DIR [unittest arguments...]

Installed: `cmake --install` with DESTDIR into a scratch prefix, the prefix
moved elsewhere and made read-only; the installed vmkzip adds, lists, tests,
extracts and makes a self-extractor; the installed program's registration run
with a fresh HOME writes only below that HOME; no binary names the build
folder (readelf -d, strings).
Package: CPack builds the .deb; lintian finds no error; its file list and
computed dependencies are as expected; it installs into and is removed from
a scratch dpkg database; the desktop entry and metainfo validate.
"""

import json
import re
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = None  # set from the command line
PROGRAM_DIR = "usr/lib/vmk-atlas"
ENV = dict(os.environ, LC_ALL="C.UTF-8", TZ="UTC", VMK_DRIVE_MAP="/dev/null")


def run(args, **kw):
    kw.setdefault("env", ENV)
    return subprocess.run(args, capture_output=True, text=True, stdin=subprocess.DEVNULL, **kw)


def checked(args, **kw):
    result = run(args, **kw)
    if result.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (
            " ".join(map(str, args)), result.returncode, result.stdout, result.stderr))
    return result


def has_window_program():
    return os.path.exists(os.path.join(BUILD, "bin", "vmk-atlas"))


def make_read_only(root):
    for folder, dirs, files in os.walk(root):
        for name in files + dirs:
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                os.chmod(path, os.stat(path).st_mode & ~0o222)
    os.chmod(root, 0o555)


def make_writable(root):
    for folder, dirs, _ in os.walk(root):
        os.chmod(folder, 0o755)


class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vmk_install_")
        staged = os.path.join(cls.tmp, "stage")
        checked(["cmake", "--install", BUILD, "--prefix", "/usr", "--strip"],
                env=dict(ENV, DESTDIR=staged))
        # Moved to a prefix it was not installed for, and read-only.
        cls.root = os.path.join(cls.tmp, "moved")
        shutil.copytree(staged, cls.root, symlinks=True)
        make_read_only(cls.root)
        cls.bin = os.path.join(cls.root, "usr", "bin")
        cls.program_dir = os.path.join(cls.root, PROGRAM_DIR)

    @classmethod
    def tearDownClass(cls):
        make_writable(cls.tmp)
        shutil.rmtree(cls.tmp)

    def work(self):
        folder = tempfile.mkdtemp(dir=self.tmp)
        return folder

    def test_program_directory_and_links(self):
        names = set(os.listdir(self.program_dir))
        expected = {"vmkzip", "VMKZIP.DLL", "VMKUNZIP.DLL", "libvmk_platform.so", "default.ico",
                    "velomark.html"}
        if os.path.exists(os.path.join(BUILD, "bin", "VMKSFX.BIN")):
            expected.add("VMKSFX.BIN")
        if has_window_program():
            expected |= {"vmk-atlas", "Zip2Files.gif", "Zip2Exe.gif", "ZipRun.gif", "ZipErr.gif"}
        self.assertLessEqual(expected, names)
        self.assertFalse([n for n in names if os.path.isdir(os.path.join(self.program_dir, n))],
                         "no test folders in the program's directory")
        for program in ["vmkzip"] + (["vmk-atlas"] if has_window_program() else []):
            link = os.path.join(self.bin, program)
            self.assertEqual(os.readlink(link), "../lib/vmk-atlas/" + program)

    def test_nothing_names_the_build_folder(self):
        build = os.path.realpath(BUILD)
        for name in os.listdir(self.program_dir):
            path = os.path.join(self.program_dir, name)
            with open(path, "rb") as f:
                if f.read(4) != b"\x7fELF":
                    continue
            dynamic = checked(["readelf", "-d", path]).stdout
            for line in dynamic.splitlines():
                if "RPATH" in line or "RUNPATH" in line:
                    self.assertIn("[$ORIGIN]", line, name)
            # A sanitizer build keeps, for its reports, the names of the
            # sources it compiled, among them those the build generates (Qt's
            # meta-object files); those name no folder the program reads.
            strings = "\n".join(line for line in checked(["strings", "-a", path]).stdout.splitlines()
                                 if not re.search(r"_autogen/.*\.(cpp|h)$", line))
            self.assertNotIn(build, strings, name)
            self.assertNotIn(build, dynamic, name)

    def test_installed_vmkzip_works_from_read_only_prefix(self):
        work = self.work()
        home = os.path.join(work, "home")
        os.makedirs(os.path.join(work, "in", "docs"))
        files = {"in/docs/a.txt": b"alpha\n" * 500, "in/top.txt": b"top line\n"}
        for name, data in files.items():
            with open(os.path.join(work, name), "wb") as f:
                f.write(data)
        env = dict(ENV, HOME=home)
        env.pop("XDG_DATA_HOME", None)
        env.pop("LD_LIBRARY_PATH", None)
        vmkzip = os.path.join(self.bin, "vmkzip")
        archive = os.path.join(work, "out.zip")
        checked([vmkzip, "add", archive, "in", "--recurse"], cwd=work, env=env)
        listing = json.loads(checked([vmkzip, "list", "--json", archive], env=env).stdout)
        names = sorted(e["name"].replace("\\", "/") for e in listing["entries"])
        self.assertEqual(names, ["in/docs/a.txt", "in/top.txt"])
        checked([vmkzip, "test", archive], env=env)
        checked([vmkzip, "extract", archive, "--to", os.path.join(work, "out")], env=env)
        for name, data in files.items():
            with open(os.path.join(work, "out", name), "rb") as f:
                self.assertEqual(f.read(), data, name)
        if os.path.exists(os.path.join(self.program_dir, "VMKSFX.BIN")):
            checked([vmkzip, "sfx", archive], env=env)
            with open(os.path.join(work, "out.exe"), "rb") as f:
                self.assertEqual(f.read(2), b"MZ")
        # Nothing was written into the home folder by the tool.
        self.assertFalse(os.path.exists(home))

    def test_registration_run_writes_below_fresh_home_only(self):
        if not has_window_program():
            self.skipTest("the window program is not built")
        work = self.work()
        home = os.path.join(work, "home")
        os.makedirs(home)
        env = dict(ENV, HOME=home, QT_QPA_PLATFORM="offscreen")
        for name in ["XDG_DATA_HOME", "XDG_CONFIG_HOME", "VMK_CLASS_REGISTRY", "LD_LIBRARY_PATH"]:
            env.pop(name, None)
        # The run ends with the About box, which waits for a person: it is
        # ended once the desktop files are written.
        program = subprocess.Popen([os.path.join(self.bin, "vmk-atlas")], env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT)
        applications = os.path.join(home, ".local", "share", "applications")
        try:
            for _ in range(1200):
                if program.poll() is not None:
                    break
                if os.path.isdir(applications) and any(
                        n.startswith("vmk-atlas-") for n in os.listdir(applications)):
                    break
                time.sleep(0.1)
        finally:
            program.terminate()
            output = program.communicate()[0]
        entries = sorted(n for n in os.listdir(applications) if n.endswith(".desktop"))
        self.assertTrue(entries, output)
        with open(os.path.join(applications, entries[0]), encoding="utf-8") as f:
            self.assertIn(os.path.join(self.root, PROGRAM_DIR, "vmk-atlas"), f.read())
        # Settings and log go to the per-user folder, for its owner only.
        data = os.path.join(home, ".local", "share", "vmk_atlas")
        self.assertEqual(stat.S_IMODE(os.stat(data).st_mode), 0o700)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="vmk_package_")
        checked(["cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                 "-B", cls.tmp])
        debs = [n for n in os.listdir(cls.tmp) if n.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.tmp, debs[0])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp)

    def test_lintian_finds_no_error(self):
        if not shutil.which("lintian"):
            self.fail("lintian is missing (scripts/install-deps.sh installs it)")
        result = run(["lintian", "--no-tag-display-limit", self.deb])
        errors = [l for l in result.stdout.splitlines() if l.startswith("E:")]
        self.assertEqual(errors, [], result.stdout)

    def test_files_and_computed_dependencies(self):
        listing = checked(["dpkg-deb", "-c", self.deb]).stdout
        paths = {line.split()[5].lstrip(".") for line in listing.splitlines()}
        for path in ["/usr/lib/vmk-atlas/vmkzip", "/usr/lib/vmk-atlas/VMKZIP.DLL",
                     "/usr/lib/vmk-atlas/VMKUNZIP.DLL", "/usr/lib/vmk-atlas/libvmk_platform.so",
                     "/usr/lib/vmk-atlas/default.ico", "/usr/bin/vmkzip",
                     "/usr/share/man/man1/vmkzip.1.gz",
                     "/usr/share/bash-completion/completions/vmkzip",
                     "/usr/share/doc/vmk-atlas/copyright"]:
            self.assertIn(path, paths)
        if has_window_program():
            for path in ["/usr/bin/vmk-atlas", "/usr/lib/vmk-atlas/vmk-atlas",
                         "/usr/share/applications/org.vmkatlas.VmkAtlas.desktop",
                         "/usr/share/metainfo/org.vmkatlas.VmkAtlas.metainfo.xml",
                         "/usr/share/icons/hicolor/48x48/apps/vmk-atlas.png",
                         "/usr/share/icons/hicolor/256x256/apps/vmk-atlas.png",
                         "/usr/share/man/man1/vmk-atlas.1.gz"]:
                self.assertIn(path, paths)
        self.assertFalse([p for p in paths if "/build" in p or "bridge" in p], paths)
        depends = checked(["dpkg-deb", "-f", self.deb, "Depends"]).stdout
        # Computed from the binaries: the C library, zlib, libdeflate and the
        # streaming inflater at least.
        for package in ["libc6", "zlib1g", "libdeflate0", "libisal2"]:
            self.assertIn(package + " ", depends)

    def test_installs_and_removes_cleanly(self):
        root = os.path.join(self.tmp, "root")
        admin = os.path.join(self.tmp, "admin")
        os.makedirs(os.path.join(admin, "info"))
        os.makedirs(os.path.join(admin, "updates"))
        open(os.path.join(admin, "status"), "w").close()
        os.makedirs(root)
        dpkg = ["dpkg", "--admindir=" + admin, "--instdir=" + root, "--force-depends",
                "--force-script-chrootless", "--force-not-root", "--log=/dev/null"]
        checked(dpkg + ["-i", self.deb])
        vmkzip = os.path.join(root, "usr", "bin", "vmkzip")
        self.assertIn("Usage: vmkzip", checked([vmkzip, "--help"]).stdout)
        desktop = os.path.join(root, "usr/share/applications/org.vmkatlas.VmkAtlas.desktop")
        if has_window_program():
            checked(["desktop-file-validate", desktop])
            checked(["appstreamcli", "validate", "--no-net", os.path.join(
                root, "usr/share/metainfo/org.vmkatlas.VmkAtlas.metainfo.xml")])
        checked(dpkg + ["-P", "vmk-atlas"])
        left = [os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs]
        self.assertEqual(left, [])


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()
