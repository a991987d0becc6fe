#!/usr/bin/env python3
"""vmkzip sfx and vmkzip unsfx as a user runs them.

Usage: cli_sfx.py VMKZIP

The archive is made by Python's zipfile. vmkzip finds VMKSFX.BIN beside
itself; without it (no cross compiler) the test reports a skip (exit 77).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

VMKZIP = sys.argv[1]
HERE = os.path.dirname(os.path.abspath(__file__))
ICON = os.path.join(HERE, "..", "..", "resources", "default.ico")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


# The program sees no drive map, time zone or terminal of the machine's, and a
# hang ends the run instead of holding it.
ENV = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", VMK_DRIVE_MAP="/dev/null")


def vmkzip(*args, cwd):
    return subprocess.run([VMKZIP, *args], cwd=cwd, capture_output=True, text=True, env=ENV,
                          stdin=subprocess.DEVNULL, start_new_session=True, timeout=60)


def make_archive(path):
    with zipfile.ZipFile(path, "w") as z:
        z.writestr("dir/", "")
        z.writestr("dir/a.txt", "alpha\n" * 100, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("b.bin", bytes(range(256)), compress_type=zipfile.ZIP_STORED)


def main():
    if not os.path.exists(os.path.join(os.path.dirname(VMKZIP), "VMKSFX.BIN")):
        print("VMKSFX.BIN was not built (no mingw-w64): skipped")
        return 77
    work = tempfile.mkdtemp(prefix="vmk-cli-sfx-")
    try:
        archive = os.path.join(work, "setup.zip")
        make_archive(archive)
        original = open(archive, "rb").read()

        # Every option, read back from the program that was written.
        r = vmkzip("sfx", "setup.zip", "--caption", "Setup", "--default-dir", "><\\setup",
                   "--command", "><\\dir\\a.txt", "--message", "2Go on?", "--icon", ICON,
                   "--overwrite", "never", "--ask-files", "--ask-command", "--auto-run",
                   "--hide-overwrite-box", "--no-success-msg", "--json", cwd=work)
        check(r.returncode == 0, f"sfx exits 0, got {r.returncode}: {r.stderr}")
        out = json.loads(r.stdout)
        expected = {
            "caption": "Setup", "default_dir": "><\\setup", "command": "><\\dir\\a.txt",
            "message": "2Go on?", "overwrite": "never",
            "options": ["ask-command", "ask-files", "auto-run", "hide-overwrite-box",
                        "check-size", "no-success-msg"],
            "option_bits": 0x01 | 0x02 | 0x04 | 0x10 | 0x40 | 0x80, "icon_bytes": 766}
        check(out["result"] == 0, "sfx result 0")
        check(out["file"] == os.path.join(work, "setup.exe"), f"sfx names the program: {out['file']}")
        check(out["properties"] == expected, f"settings read back: {out['properties']}")
        check(not os.path.exists(archive), "the archive is replaced by the program")
        program = open(os.path.join(work, "setup.exe"), "rb").read()
        check(program.find(open(ICON, "rb").read()[22:]) > 0, "the icon is in the program")
        check(zipfile.ZipFile(os.path.join(work, "setup.exe")).testzip() is None,
              "zipfile reads the program")

        # And back: the same archive, the same settings, as text this time.
        r = vmkzip("unsfx", "setup.exe", cwd=work)
        check(r.returncode == 0, f"unsfx exits 0, got {r.returncode}: {r.stderr}")
        lines = dict(line.split(": ", 1) for line in r.stdout.splitlines())
        check(lines.get("result") == "0", "unsfx prints result 0")
        check(lines.get("caption") == "Setup" and lines.get("overwrite") == "never",
              f"unsfx prints the settings: {lines}")
        check(lines.get("icon") == "766 bytes", "unsfx gives the icon back")
        check(open(archive, "rb").read() == original, "the archive comes back byte for byte")

        shutil.copy(ICON, os.path.join(work, "big.ico"))
        with open(os.path.join(work, "big.ico"), "ab") as f:
            f.write(b"\0" * 100)
        # The stub comes from beside vmkzip, never from the current folder;
        # --stub names another one, and one that is no stub is named.
        real_stub = open(os.path.join(os.path.dirname(VMKZIP), "VMKSFX.BIN"), "rb").read()
        planted = real_stub[:-16] + b"planted stub!!!!"
        for name in ("VMKSFX.BIN", "VmkSFX.bin"):
            with open(os.path.join(work, name), "wb") as f:
                f.write(planted)
        other = os.path.join(work, "other.bin")
        with open(other, "wb") as f:
            f.write(real_stub[:-16] + b"the other stub!!")
        with open(os.path.join(work, "bad.bin"), "wb") as f:
            f.write(b"MZ but no program at all" * 10)
        for args, stub in [([], real_stub), (["--stub", "other.bin"], open(other, "rb").read())]:
            r = vmkzip("sfx", "setup.zip", *args, cwd=work)
            check(r.returncode == 0, f"sfx {args} exits 0: {r.stderr}")
            program = open(os.path.join(work, "setup.exe"), "rb").read()
            check(program[:len(stub)] == stub, f"sfx {args} builds from the right stub")
            r = vmkzip("unsfx", "setup.exe", cwd=work)
            check(r.returncode == 0 and open(archive, "rb").read() == original,
                  f"unsfx after sfx {args} gives the archive back")
        for args, stderr_part in [
            (["--stub", "missing.bin"], "missing.bin: no such stub file"),
            (["--icon", "big.ico"], "big.ico: not a 32x32 16-colour icon"),
            (["--stub", "bad.bin", "--icon", ICON],
             os.path.join(work, "bad.bin") + ": not a self-extractor stub"),
        ]:
            r = vmkzip("sfx", "setup.zip", *args, cwd=work)
            check(r.returncode == 1, f"sfx {args} exits 1, got {r.returncode}")
            check(stderr_part in r.stderr, f"sfx {args} says why: {r.stderr!r}")
            check(not os.path.exists(os.path.join(work, "setup.exe")), f"sfx {args}: no program")
        r = vmkzip("sfx", "--help", cwd=work)
        check("never in\nthe current folder" in r.stdout, "the help states the stub search")

        # Refusals: result code on stdout, exit 1; wrong command lines exit 2.
        for args, status, result in [
            (["sfx", "missing.zip", "--json"], 1, -9),
            (["sfx", "setup.zip", "--icon", "big.ico", "--json"], 1, -12),
            (["sfx", "setup.zip", "--caption", "c" * 256, "--json"], 1, -9),
            (["unsfx", "setup.zip", "--json"], 1, -3),
            (["sfx", "setup.zip", "--overwrite", "sometimes"], 2, None),
            (["sfx"], 2, None),
            (["unsfx", "a.exe", "--caption", "x"], 2, None),
        ]:
            r = vmkzip(*args, cwd=work)
            check(r.returncode == status, f"{args}: exit {r.returncode}, expected {status}")
            if result is not None:
                out = json.loads(r.stdout)
                check(out["result"] == result, f"{args}: result {result}")
                check(len(out["messages"]) > 0, f"{args}: a message says why")
        check(open(archive, "rb").read() == original, "refusals leave the archive alone")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
