#!/usr/bin/python3
"""Extracting archives of the methods beyond deflate: vmkzip beside 7zz and
bsdtar, in one run.

Makes a corpus of text and binary files once (from a fixed seed), packs it
into three archives (bzip2 and LZMA written by 7zz, Zstandard written by
this script through the zstd tool, since neither peer writes it), and times
each tool extracting each archive into a fresh folder, the tools taking
turns. Prints the median wall time (and CPU time) per tool and archive, and
each other tool's time divided by vmkzip's (above 1: vmkzip is faster). A
tool that cannot read an archive shows "fails". `--baseline BINDIR` adds
another build's vmkzip as "vmk-base". Run it on a release build:

    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
    ninja -C build/release vmkzip
    bench/methods_bench.py --vmkzip build/release/bin/vmkzip
"""

import argparse
import os
import random
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import time
import zlib

DOS_TIME = 0x5A8C6000


def make_corpus(folder, megabytes):
    rng = random.Random(2024)
    words = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))))
             for _ in range(3000)]
    os.makedirs(folder, exist_ok=True)
    total, index = 0, 0
    while total < megabytes << 20:
        size = rng.randint(200 << 10, 4 << 20)
        if index % 5 == 4:  # a binary-ish file: short runs of random bytes
            data = bytes(rng.getrandbits(8) if rng.random() < 0.3 else 0 for _ in range(size // 8)) * 8
        else:
            lines = []
            length = 0
            while length < size:
                line = f"{index:05d} {length:09d} " + " ".join(rng.choice(words) for _ in range(12)) + "\n"
                lines.append(line)
                length += len(line)
            data = "".join(lines).encode()
        with open(os.path.join(folder, f"file{index:03d}.dat"), "wb") as f:
            f.write(data)
        total += len(data)
        index += 1


def zip_zstd(source, archive):
    """Every file of `source` as a Zstandard entry (method 93)."""
    out = bytearray()
    central = bytearray()
    for name in sorted(os.listdir(source)):
        with open(os.path.join(source, name), "rb") as f:
            data = f.read()
        packed = subprocess.run(["zstd", "-q", "-c", "-3"], input=data, stdout=subprocess.PIPE,
                                check=True).stdout
        crc = zlib.crc32(data)
        raw = name.encode()
        offset = len(out)
        out += struct.pack("<IHHHIIIIHH", 0x04034B50, 63, 0, 93, DOS_TIME, crc, len(packed),
                           len(data), len(raw), 0) + raw + packed
        central += struct.pack("<IBBHHHIIIIHHHHHII", 0x02014B50, 63, 3, 63, 0, 93, DOS_TIME, crc,
                               len(packed), len(data), len(raw), 0, 0, 0, 0, 0o100644 << 16,
                               offset) + raw
    count = len(os.listdir(source))
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(out), 0)
    with open(archive, "wb") as f:
        f.write(out + central + end)


def make_archives(base):
    corpus = os.path.join(base, "corpus")
    if not os.path.isdir(corpus):
        make_corpus(corpus + ".tmp", 64)
        os.rename(corpus + ".tmp", corpus)
    archives = {}
    for label, method in (("bzip2", "BZip2"), ("LZMA", "LZMA")):
        path = os.path.join(base, f"{label}.zip")
        if not os.path.exists(path):
            subprocess.run(["7zz", "a", "-tzip", f"-mm={method}", "-mx=5", "-bso0", "-bsp0", path, "."],
                           cwd=corpus, check=True)
        archives[label] = path
    path = os.path.join(base, "Zstandard.zip")
    if not os.path.exists(path):
        zip_zstd(corpus, path)
    archives["Zstandard"] = path
    return corpus, archives


def commands(tool, vmkzip, baseline, archive, target):
    if tool == "vmkzip":
        return [vmkzip, "extract", archive, "--to", target]
    if tool == "vmk-base":
        # A copied bin folder still names the build's folder in its run path:
        # its own platform library is to be found first.
        return ["env", "LD_LIBRARY_PATH=" + baseline, os.path.join(baseline, "vmkzip"), "extract",
                archive, "--to", target]
    if tool == "7zz":
        return ["7zz", "x", "-y", "-bso0", "-bsp0", f"-o{target}", archive]
    return ["bsdtar", "-xf", archive, "-C", target]


def same_tree(a, b):
    names = sorted(os.listdir(a))
    if names != sorted(os.listdir(b)):
        return False
    for name in names:
        with open(os.path.join(a, name), "rb") as x, open(os.path.join(b, name), "rb") as y:
            if x.read() != y.read():
                return False
    return True


def timed(command):
    """Wall seconds and CPU seconds (user + system) of one run, or None when it fails."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return (elapsed, cpu) if done.returncode == 0 else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vmkzip", default="build/release/bin/vmkzip")
    parser.add_argument("--baseline", metavar="BINDIR",
                        help="another build's bin folder, timed as vmk-base in the same run")
    parser.add_argument("--base", default="/tmp/vmk-methods-bench")
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    os.makedirs(args.base, exist_ok=True)
    corpus, archives = make_archives(args.base)
    tools = ["vmkzip"] + (["vmk-base"] if args.baseline else []) + ["7zz", "bsdtar"]
    size = sum(os.path.getsize(os.path.join(corpus, n)) for n in os.listdir(corpus))
    print(f"corpus: {len(os.listdir(corpus))} files, {size / 1e6:.1f} MB; median of {args.repeats} runs, "
          "the tools taking turns; wall seconds (CPU seconds)")
    print(f"{'archive':<10} {'packed MB':>9}  " + "  ".join(f"{t:>14}" for t in tools) +
          "  " + "  ".join(f"{t + '/vmkzip':>14}" for t in tools[1:]))
    target = os.path.join(args.base, "out")
    for label, archive in archives.items():
        runs = {tool: [] for tool in tools}
        # The tools take turns, so that a neighbour's load on the machine
        # falls on all of them alike.
        for _ in range(args.repeats):
            for tool in tools:
                if runs[tool] is None:
                    continue
                shutil.rmtree(target, ignore_errors=True)
                os.makedirs(target)
                run = timed(commands(tool, args.vmkzip, args.baseline, archive, target))
                if run is None or not same_tree(corpus, target):
                    runs[tool] = None
                else:
                    runs[tool].append(run)
        wall = {t: statistics.median(r[0] for r in runs[t]) if runs[t] else None for t in tools}
        cpu = {t: statistics.median(r[1] for r in runs[t]) if runs[t] else None for t in tools}
        cells = "  ".join(f"{wall[t]:>6.2f}s ({cpu[t]:>4.2f})" if wall[t] else f"{'fails':>14}"
                          for t in tools)
        ratios = "  ".join(f"{wall[t] / wall['vmkzip']:>14.2f}" if wall[t] and wall["vmkzip"]
                           else f"{'-':>14}" for t in tools[1:])
        print(f"{label:<10} {os.path.getsize(archive) / 1e6:>9.1f}  {cells}  {ratios}")
    shutil.rmtree(target, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
