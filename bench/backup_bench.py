#!/usr/bin/env python3
"""The backup window's run against `vmkzip add` on the same folder.

Runs, alternating, the backup window's whole run offscreen (backup_bench:
add into the working archive, copy to the target, delete the working copy)
and `vmkzip add FOLDER --recurse --hidden --level L` of the same folder, on
the documents-like corpus of ops_bench.py. Prints the median wall time and
the median CPU time (user + system) of each and their ratios, and fails
when the window's run costs more than 10% CPU over the command-line add.
CPU time is the measure because the machine is shared: wall times move
with the neighbours' load, CPU seconds much less.

    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
    ninja -C build/release vmkzip backup_bench
    bench/backup_bench.py --bindir build/release/bin --base /tmp/vmk-ops-bench
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
LIMIT = 1.10


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bindir", default="build/release/bin")
    parser.add_argument("--base", default="/tmp/vmk-ops-bench")
    parser.add_argument("--level", type=int, default=6)
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--folder", help="a folder to back up instead of the corpus")
    args = parser.parse_args()

    folder = args.folder
    if not folder:
        sys.path.insert(0, HERE)
        import ops_corpus
        folder = os.path.join(args.base, "docs")
        mark = os.path.join(args.base, "docs.done")
        if not os.path.exists(mark):
            print("making the docs corpus in %s ..." % folder, file=sys.stderr, flush=True)
            shutil.rmtree(folder, ignore_errors=True)
            ops_corpus.make_docs(folder)
            open(mark, "w").close()
    folder = os.path.abspath(folder)
    work = os.path.join(args.base, "backup-bench-work")
    os.makedirs(work, exist_ok=True)
    vmkzip = os.path.join(args.bindir, "vmkzip")
    window = os.path.join(args.bindir, "backup_bench")

    add_wall, add_cpu, win_wall, win_cpu = [], [], [], []
    add_size = window_size = 0
    for _ in range(args.repeats):
        archive = os.path.join(work, "add.zip")
        if os.path.exists(archive):
            os.remove(archive)
        wall, cpu, _ = timed([vmkzip, "add", archive, folder, "--recurse", "--hidden", "--level",
                              str(args.level)])
        add_wall.append(wall)
        add_cpu.append(cpu)
        add_size = os.path.getsize(archive)
        os.remove(archive)

        wall, cpu, out = timed([window, folder, os.path.join(work, "window"), str(args.level), "1"],
                               dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        win_wall.append(wall)
        win_cpu.append(cpu)
        line = [l for l in out.splitlines() if l.startswith("median:")][0]
        window_size = int(line.split("archive:")[1].split()[0])
    shutil.rmtree(work, ignore_errors=True)

    aw, ac = statistics.median(add_wall), statistics.median(add_cpu)
    ww, wc = statistics.median(win_wall), statistics.median(win_cpu)
    print(f"folder: {folder}  level {args.level}  {args.repeats} runs each, alternating")
    print(f"vmkzip add     wall {aw:7.3f} s  cpu {ac:7.3f} s  archive {add_size} bytes")
    print(f"backup window  wall {ww:7.3f} s  cpu {wc:7.3f} s  archive {window_size} bytes"
          " (add, copy to the target, clean up)")
    print(f"window / add:  wall {ww / aw:.3f}  cpu {wc / ac:.3f} (limit {LIMIT:.2f} on cpu)")
    return 0 if wc / ac <= LIMIT else 1


def timed(command, env=None):
    """Wall seconds, CPU seconds (user + system) and standard output."""
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.PIPE, text=True, env=env)
    out = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    wall = time.monotonic() - start
    if child.returncode != 0:
        raise SystemExit("%s failed (%d)" % (command[0], child.returncode))
    return wall, usage.ru_utime + usage.ru_stime, out


if __name__ == "__main__":
    sys.exit(main())
