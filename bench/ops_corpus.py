#!/usr/bin/env python3
"""Deterministic benchmark corpora for ops_bench.py.

docs/  about 280 MB that looks like a documents folder: letters, notes and
       tables, source trees, program files, photos and downloaded archives
       (already compressed), and a few large files (a log, a video, a disk
       image).
tiny/  100,000 files of 0 to 2 KB in 100 folders.
mega/  1,000,000 files of 0 to 64 bytes in 1,000 folders (only when asked).

The same seed gives the same bytes and the same file times, so archives made
on different days compare. A finished corpus is marked and not made again.
"""

import argparse
import os
import random
import sys

SEED = 20261212
BASE_TIME = 1_700_000_000  # every file time is counted from here

WORDS = (
    "the of and to in a is that for it as was with be by on not he this are or his from at which "
    "but have an they you were her she there one all we their can has more would if been will "
    "about report meeting budget project customer invoice quarter summary draft review account "
    "payment delivery schedule contract manager team office letter request update change order "
    "figure table total number result analysis market sales growth revenue cost price value data "
    "system network server client service support version release feature issue problem fix "
    "windows folder archive backup disk drive file name path copy move delete please regards "
    "thank you dear sincerely attached following next week monday friday january march december"
).split()

CODE_LINES = [
    "#include <{w}.h>",
    "static int {w}_{v}(struct {w} *p, int n)",
    "{{",
    "}}",
    "    if (p->{w} == NULL) return -{n};",
    "    for (int i = 0; i < n; ++i) {{ p->{v}[i] = {w}_{v}(p, i); }}",
    "    /* {w} {v}: keep the {w} in step with the {v} */",
    "    return {w}->{v} + {n};",
    "def {w}_{v}(self, {v}):",
    "        self.{w} = {v} * {n}",
    "        return self._{w}.get('{v}', {n})",
    "const {w}{V} = require('./{v}');",
    "  {w}.{v}({n}).then(({v}) => console.log('{w}', {v}));",
    "",
]


def words(rnd, count):
    # A few common words dominate, as in real prose.
    return rnd.choices(WORDS, weights=[1.0 / (i + 8) for i in range(len(WORDS))], k=count)


def prose(rnd, size):
    out = []
    have = 0
    while have < size:
        sentence = " ".join(words(rnd, rnd.randint(6, 24))).capitalize() + ". "
        if rnd.random() < 0.15:
            sentence += "\n\n"
        out.append(sentence)
        have += len(sentence)
    return "".join(out)[:size].encode()


def table(rnd, size):
    out = ["date;account;description;amount;balance\n"]
    have = len(out[0])
    balance = 10000.0
    day = 0
    while have < size:
        day += rnd.randint(0, 2)
        amount = round(rnd.uniform(-500, 800), 2)
        balance += amount
        line = "2024-%02d-%02d;%d;%s;%.2f;%.2f\n" % (
            1 + day // 28 % 12, 1 + day % 28, rnd.randint(1000, 1020),
            " ".join(words(rnd, 3)), amount, balance)
        out.append(line)
        have += len(line)
    return "".join(out)[:size].encode()


def source(rnd, size):
    out = []
    have = 0
    while have < size:
        w, v = rnd.choice(WORDS), rnd.choice(WORDS)
        line = rnd.choice(CODE_LINES).format(w=w, v=v, V=v.capitalize(), n=rnd.randint(0, 99)) + "\n"
        out.append(line)
        have += len(line)
    return "".join(out)[:size].encode()


def program(rnd, size):
    # Code-like bytes: repeated instruction patterns, tables of small
    # numbers, strings, and stretches of zeros, as in a program file.
    out = bytearray()
    patterns = [rnd.randbytes(rnd.randint(3, 12)) for _ in range(64)]
    while len(out) < size:
        kind = rnd.random()
        if kind < 0.55:
            for _ in range(rnd.randint(20, 200)):
                out += rnd.choice(patterns)
                out += rnd.randbytes(rnd.randint(0, 3))
        elif kind < 0.75:
            out += bytes(rnd.randint(0, 40) for _ in range(rnd.randint(64, 1024)))
        elif kind < 0.9:
            out += " ".join(words(rnd, rnd.randint(2, 20))).encode() + b"\0"
        else:
            out += bytes(rnd.randint(256, 4096))
    return bytes(out[:size])


def compressed(rnd, size):
    return rnd.randbytes(size)


def log(rnd, size):
    out = []
    have = 0
    t = 0
    levels = ["INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR"]
    while have < size:
        t += rnd.randint(0, 3000)
        line = "2024-03-%02d %02d:%02d:%02d.%03d %-5s [%s] %s %d\n" % (
            1 + t // 86_400_000 % 28, t // 3_600_000 % 24, t // 60_000 % 60, t // 1000 % 60,
            t % 1000, rnd.choice(levels), rnd.choice(WORDS), " ".join(words(rnd, rnd.randint(4, 12))),
            rnd.randint(0, 65535))
        out.append(line)
        have += len(line)
    return "".join(out)[:size].encode()


def disk_image(rnd, size):
    # Sectors of a used disk: file data of every kind and empty space.
    out = bytearray()
    makers = [prose, source, program, compressed]
    while len(out) < size:
        if rnd.random() < 0.25:
            out += bytes(rnd.randint(1, 64) * 4096)
        else:
            out += rnd.choice(makers)(rnd, rnd.randint(4, 256) * 1024)
    return bytes(out[:size])


KINDS = [
    # count, folder, extensions, size range, maker
    (2200, "Documents", [".txt", ".md", ".html", ".rtf"], (500, 60_000), prose),
    (900, "Documents/Tables", [".csv", ".tsv"], (1_000, 120_000), table),
    (3000, "Projects", [".c", ".h", ".py", ".js", ".cpp"], (200, 40_000), source),
    (800, "Programs", [".dll", ".exe", ".so", ".bin", ".dat"], (4_000, 250_000), program),
    (700, "Pictures", [".jpg", ".png", ".jpeg"], (20_000, 150_000), compressed),
    (120, "Downloads", [".zip", ".gz", ".7z", ".mp3"], (50_000, 400_000), compressed),
]

LARGE = [
    ("Logs/server.log", 40 << 20, log),
    ("Videos/holiday.mp4", 30 << 20, compressed),
    ("Images/backup.img", 24 << 20, disk_image),
]


def write_file(path, data, mtime):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    os.utime(path, (mtime, mtime))


def make_docs(root):
    rnd = random.Random(SEED)
    paths = []
    for count, folder, exts, (lo, hi), maker in KINDS:
        for i in range(count):
            sub = "%s/%s%02d" % (folder, rnd.choice(WORDS).capitalize(), i % 37)
            name = "%s_%s_%05d%s" % (rnd.choice(WORDS), rnd.choice(WORDS), i, rnd.choice(exts))
            size = int(lo * (hi / lo) ** rnd.random())  # many small, few big
            path = os.path.join(root, sub, name)
            write_file(path, maker(rnd, size), BASE_TIME + rnd.randint(0, 10_000_000))
            paths.append(path)
    for rel, size, maker in LARGE:
        path = os.path.join(root, rel)
        write_file(path, maker(rnd, size), BASE_TIME + rnd.randint(0, 10_000_000))
        paths.append(path)
    return paths


def make_tiny(root, count=100_000):
    rnd = random.Random(SEED + 1)
    pool = prose(rnd, 1 << 20)
    for i in range(count):
        size = rnd.randint(0, 2048)
        at = rnd.randint(0, len(pool) - size)
        path = os.path.join(root, "d%03d" % (i // 1000), "f%06d.txt" % i)
        if i % 1000 == 0:
            os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(pool[at:at + size])
        os.utime(path, (BASE_TIME + i, BASE_TIME + i))


def make_mega(root, count=1_000_000):
    """A million files of 0 to 64 bytes in folders of 1,000: the memory jobs."""
    rnd = random.Random(SEED + 2)
    pool = prose(rnd, 1 << 16)
    for i in range(count):
        size = rnd.randint(0, 64)
        at = rnd.randint(0, len(pool) - size)
        path = os.path.join(root, "d%04d" % (i // 1000), "f%07d.txt" % i)
        if i % 1000 == 0:
            os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(pool[at:at + size])
        os.utime(path, (BASE_TIME + i, BASE_TIME + i))


MAKERS = {"docs": make_docs, "tiny": make_tiny, "mega": make_mega}


def ensure(base, names=("docs", "tiny")):
    """Makes the named corpora under base unless they are there already."""
    for name in names:
        maker = MAKERS[name]
        root = os.path.join(base, name)
        mark = os.path.join(base, name + ".done")
        if os.path.exists(mark):
            continue
        print("making the %s corpus in %s ..." % (name, root), file=sys.stderr, flush=True)
        if os.path.exists(root):
            import shutil
            shutil.rmtree(root)
        maker(root)
        open(mark, "w").close()


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("base", help="folder that receives docs/ and tiny/")
    parser.add_argument("--mega", action="store_true", help="also the million files of mega/")
    args = parser.parse_args()
    ensure(args.base, ("docs", "tiny", "mega") if args.mega else ("docs", "tiny"))
