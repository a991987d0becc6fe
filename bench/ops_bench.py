#!/usr/bin/env python3
"""Times vmkzip against zip/unzip, 7zz and bsdtar, side by side in one run.

Jobs: add at level 9 and 1, list, test, extract, delete of 10 entries and
update after 1% of the files changed, on a documents-like corpus; add,
list, extract, delete and update on 100,000 tiny files. Each job runs REPEATS times; the
table shows the median wall time, the peer's time divided by vmkzip's
(above 1: vmkzip is faster), the archive size and the peak resident memory
of the process (GNU time's maximum resident set size).

Beside the peers: `cp -r` of the extracted documents (what extracting them
costs at the least) and `cp` of the archive before a delete (the plain copy
a delete cannot beat). `--baseline BINDIR` runs another build's vmkzip as
the tool "vmk-base" in the same run, so that a change is measured against
what came before on the same, shared machine. `--mega` adds the memory jobs
on a million tiny files (add, list, test, extract; one run each, for the
peak memory; vmkzip builds only).

vmkzip's side is the command-line tool for each verb it has, otherwise
ops_driver (the two libraries called straight, beside the tool in bin/).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ops_corpus  # noqa: E402


def run(cmd, cwd):
    """Runs one command; returns (seconds, CPU seconds, peak RSS in MB).

    The command runs under GNU time, which reports the peak of the program
    itself: a child forked straight from Python would count the
    interpreter's memory from before the exec as its own.
    """
    with tempfile.NamedTemporaryFile("r") as peak_file:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M %U %S", "-o", peak_file.name] + cmd, cwd=cwd,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
        if proc.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(cmd), proc.returncode,
                                                       proc.stderr.decode(errors="replace")[-500:]))
        peak_kb, user, system = peak_file.read().split()[-3:]
    return seconds, float(user) + float(system), int(peak_kb) / 1024.0


class Vmkzip:
    """vmkzip's commands: the tool's verbs where it has them, else the driver."""

    def __init__(self, bindir):
        self.tool = os.path.join(bindir, "vmkzip")
        self.driver = os.path.join(bindir, "ops_driver")
        # A copied bin folder still names the build's folder in its run path:
        # its own platform library is to be found first.
        self.env = ["env", "LD_LIBRARY_PATH=" + bindir]
        self.verbs = set()
        for verb in ("add", "extract", "test", "delete"):
            if os.path.exists(self.tool) and subprocess.run(
                    self.env + [self.tool, verb, "--help"], stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL).returncode == 0:
                self.verbs.add(verb)

    def add(self, archive, level, folder, update=False):
        if "add" in self.verbs:
            return self.env + [self.tool, "add", archive, folder, "--recurse", "--hidden", "--level", str(level)] + (
                ["--update"] if update else [])
        return self.env + [self.driver, "add", archive, str(level)] + (["--update"] if update else []) + [folder]

    def test(self, archive):
        return self.env + ([self.tool, "test", archive] if "test" in self.verbs
                           else [self.driver, "test", archive])

    def extract(self, archive, to):
        if "extract" in self.verbs:
            return self.env + [self.tool, "extract", archive, "--to", to, "--overwrite"]
        return self.env + [self.driver, "extract", archive]  # into the job's folder

    def delete(self, archive, names):
        return self.env + ([self.tool, "delete", archive] if "delete" in self.verbs
                           else [self.driver, "delete", archive]) + names

    def list(self, archive):
        return self.env + [self.tool, "list", archive]

    def describe(self):
        return "tool for %s, ops_driver for the rest" % (", ".join(sorted(self.verbs)) or "none")


def peers():
    """Each peer's commands; None where the peer has no such verb."""
    return {
        "zip": {
            "add": lambda a, lvl, f: ["zip", "-r", "-q", "-%d" % lvl, a, f],
            "update": lambda a, f: ["zip", "-r", "-q", "-u", "-9", a, f],
            "list": lambda a: ["unzip", "-l", a],
            "test": lambda a: ["unzip", "-tq", a],
            "extract": lambda a, to: ["unzip", "-q", "-o", a, "-d", to],
            "delete": lambda a, names: ["zip", "-q", "-d", a] + names,
        },
        "7zz": {
            "add": lambda a, lvl, f: ["7zz", "a", "-tzip", "-mx=%d" % lvl, "-bd", "-bb0", a, f],
            "update": lambda a, f: ["7zz", "u", "-tzip", "-mx=9", "-bd", "-bb0", a, f],
            "list": lambda a: ["7zz", "l", a],
            "test": lambda a: ["7zz", "t", "-bd", a],
            "extract": lambda a, to: ["7zz", "x", "-y", "-bd", "-o" + to, a],
            "delete": lambda a, names: ["7zz", "d", "-tzip", "-bd", a] + names,
        },
        "bsdtar": {
            "add": lambda a, lvl, f: ["bsdtar", "--format", "zip", "--options",
                                      "zip:compression-level=%d" % lvl, "-cf", a, f],
            "update": None,
            "list": lambda a: ["bsdtar", "-tvf", a],
            # bsdtar has no test: decompressing everything to nowhere checks every CRC.
            "test": lambda a: ["bsdtar", "-xOf", a],
            "extract": lambda a, to: ["bsdtar", "-xf", a, "-C", to],
            "delete": None,
        },
    }


class Bench:
    def __init__(self, args):
        self.base = os.path.abspath(args.base)
        self.work = os.path.join(self.base, "work")
        self.repeats = args.repeats
        self.tools = args.tools
        self.quick = args.quick
        self.vmks = {"vmkzip": Vmkzip(os.path.abspath(args.bindir))}
        if args.baseline:
            self.vmks["vmk-base"] = Vmkzip(os.path.abspath(args.baseline))
        self.peers = peers()
        self.rows = []

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def time_job(self, label, tool, make_cmd, prepare=None, archive=None, cwd=None):
        """Runs make_cmd() `repeats` times; prepare() before each run."""
        times, cpus, peaks = [], [], []
        for _ in range(self.repeats):
            if prepare:
                prepare()
            cmd, job_cwd = make_cmd()
            seconds, cpu, peak = run(cmd, job_cwd or cwd or self.base)
            times.append(seconds)
            cpus.append(cpu)
            peaks.append(peak)
        size = os.path.getsize(archive) if archive and os.path.exists(archive) else None
        row = {"job": label, "tool": tool, "seconds": statistics.median(times),
               "cpu": statistics.median(cpus), "runs": times, "peak": max(peaks), "size": size}
        self.rows.append(row)
        print("  %-22s %-7s %8.2f s  cpu %6.2f s  peak %6.1f MB%s" % (
            label, tool, row["seconds"], row["cpu"], row["peak"],
            "  %.1f MB" % (size / 1e6) if size else ""), file=sys.stderr, flush=True)
        return row

    def fresh(self, *parts):
        p = self.path(*parts)
        if os.path.isdir(p):
            shutil.rmtree(p)
        elif os.path.exists(p):
            os.remove(p)
        return p

    def warm(self, corpus):
        """Reads every file of a corpus once, untimed: the tool that runs first
        would otherwise pay alone for folders and files no longer cached (a
        million files read cold take several times as long as warm)."""
        subprocess.run(["find", corpus, "-type", "f", "-exec", "cat", "{}", "+"], cwd=self.base,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)

    def corpus_jobs(self, corpus, full):
        """The jobs on one corpus; `full` adds level 1, test and the copy of the extracted tree."""
        os.makedirs(self.work, exist_ok=True)
        self.warm(corpus)
        tools = list(self.vmks) + [t for t in self.tools if t in self.peers]
        levels = (9, 1) if full else (9,)
        archives = {}
        for level in levels:
            for tool in tools:
                if self.quick and tool == "7zz" and level == 9:
                    continue
                archive = self.path("%s-%s-%d.zip" % (corpus, tool, level))
                if tool in self.vmks:
                    make = lambda a=archive, l=level, v=self.vmks[tool]: (v.add(a, l, corpus), None)
                else:
                    make = lambda a=archive, l=level, t=tool: (self.peers[t]["add"](a, l, corpus), None)
                self.time_job("%s add -%d" % (corpus, level), tool, make,
                              prepare=lambda a=archive: self.fresh(os.path.basename(a)), archive=archive)
                if level == 9:
                    archives[tool] = archive

        # Every reader works on zip's level-9 archive, so that they all read the same bytes.
        source = archives["zip"] if "zip" in archives else archives["vmkzip"]
        for tool in tools:
            make = (lambda v=self.vmks.get(tool): (v.list(source), None)) if tool in self.vmks else (
                lambda t=tool: (self.peers[t]["list"](source), None))
            self.time_job("%s list" % corpus, tool, make)
        if full:
            for tool in tools:
                make = (lambda v=self.vmks.get(tool): (v.test(source), None)) if tool in self.vmks else (
                    lambda t=tool: (self.peers[t]["test"](source), None))
                self.time_job("%s test" % corpus, tool, make)
        extract_tools = tools + (["cp"] if full else [])
        for tool in extract_tools:
            out = self.path("out-" + tool)
            if tool in self.vmks:
                make = lambda o=out, v=self.vmks[tool]: (v.extract(source, o), o)
            elif tool == "cp":
                # The extracted tree copied: the corpus is that tree.
                make = lambda o=out: (["cp", "-r", corpus, o], None)
            else:
                make = lambda o=out, t=tool: (self.peers[t]["extract"](source, o), None)
            def prepare(o=out):
                self.fresh(os.path.basename(o))
                os.makedirs(o)
            self.time_job("%s extract" % corpus, tool, make, prepare=prepare)
            self.fresh("out-" + tool)

        names = self.sample_names(source, 10)
        for tool in tools + ["cp"]:
            if tool not in self.vmks and tool != "cp" and (not self.peers[tool]["delete"] or tool not in archives):
                continue
            target = self.path("%s-%s-del.zip" % (corpus, tool))
            if tool in self.vmks:
                make = lambda g=target, v=self.vmks[tool]: (v.delete(g, names), None)
            elif tool == "cp":
                # The plain copy of vmkzip's archive that a rewrite cannot beat.
                make = lambda g=target: (["cp", archives["vmkzip"], g + ".copy"], None)
            else:
                make = lambda t=tool, g=target: (self.peers[t]["delete"](g, names), None)
            source_of = archives.get(tool, archives["vmkzip"])
            self.time_job("%s delete 10" % corpus, tool, make,
                          prepare=lambda s=source_of, g=target: (
                              shutil.copyfile(s, g), self.fresh(os.path.basename(g) + ".copy")),
                          archive=target)

        changed = self.change_one_percent(corpus)
        try:
            for tool in tools:
                if tool not in self.vmks and (not self.peers[tool]["update"] or tool not in archives):
                    continue
                target = self.path("%s-%s-upd.zip" % (corpus, tool))
                make = (lambda g=target, v=self.vmks[tool]: (v.add(g, 9, corpus, update=True), None)) \
                    if tool in self.vmks else (lambda t=tool, g=target: (self.peers[t]["update"](g, corpus), None))
                self.time_job("%s update 1%%" % corpus, tool, make,
                              prepare=lambda t=tool, g=target: shutil.copyfile(archives[t], g), archive=target)
        finally:
            self.restore(changed)
        return archives

    def mega_jobs(self):
        """Peak memory of add, list, test and extract at a million entries."""
        os.makedirs(self.work, exist_ok=True)
        self.warm("mega")
        saved, self.repeats = self.repeats, 1
        try:
            archive = self.path("mega.zip")
            for tool, vmk in self.vmks.items():
                self.time_job("mega add -6", tool, lambda v=vmk: (v.add(archive, 6, "mega"), None),
                              prepare=lambda: self.fresh("mega.zip"), archive=archive)
                self.time_job("mega list", tool, lambda v=vmk: (v.list(archive), None))
                self.time_job("mega test", tool, lambda v=vmk: (v.test(archive), None))
                out = self.path("out-mega")
                def prepare(o=out):
                    self.fresh(os.path.basename(o))
                    os.makedirs(o)
                self.time_job("mega extract", tool, lambda v=vmk, o=out: (v.extract(archive, o), o),
                              prepare=prepare)
                self.fresh("out-mega")
        finally:
            self.repeats = saved

    def sample_names(self, archive, count):
        import zipfile
        with zipfile.ZipFile(archive) as z:
            names = [n for n in z.namelist() if not n.endswith("/")]
        step = max(1, len(names) // count)
        return names[::step][:count]

    def change_one_percent(self, corpus):
        """Rewrites every hundredth file, one hour newer; returns what to restore."""
        files = []
        for folder, _, names in os.walk(os.path.join(self.base, corpus)):
            files += [os.path.join(folder, n) for n in names]
        files.sort()
        changed = []
        for path in files[::100]:
            with open(path, "rb") as f:
                data = f.read()
            st = os.stat(path)
            changed.append((path, data, st.st_mtime))
            with open(path, "wb") as f:
                f.write(data[::-1])
            os.utime(path, (st.st_mtime + 3600, st.st_mtime + 3600))
        return changed

    def restore(self, changed):
        for path, data, mtime in changed:
            with open(path, "wb") as f:
                f.write(data)
            os.utime(path, (mtime, mtime))

    def table(self):
        lines = []
        lines.append("%-20s %-7s %9s %8s %8s %8s %9s %9s" % (
            "job", "tool", "median s", "ratio", "cpu s", "cpu rat", "size MB", "peak MB"))
        by_job = {}
        for r in self.rows:
            by_job.setdefault(r["job"], []).append(r)
        for job, rows in by_job.items():
            vmk = next((r for r in rows if r["tool"] == "vmkzip"), None)
            for r in rows:
                ratio = "" if r is vmk or not vmk else "%.2fx" % (r["seconds"] / vmk["seconds"])
                cpu_ratio = "" if r is vmk or not vmk or vmk["cpu"] <= 0 else "%.2fx" % (r["cpu"] / vmk["cpu"])
                lines.append("%-20s %-7s %9.2f %8s %8.2f %8s %9s %9.1f" % (
                    job, r["tool"], r["seconds"], ratio, r["cpu"], cpu_ratio,
                    "%.1f" % (r["size"] / 1e6) if r["size"] else "", r["peak"]))
        return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bindir", default="build/release/bin", help="folder with vmkzip, ops_driver and the DLLs")
    parser.add_argument("--base", default="/tmp/vmk-ops-bench", help="corpus and scratch folder (outside the repository)")
    parser.add_argument("--repeats", type=int, default=3)
    parser.add_argument("--tools", nargs="*", default=["zip", "7zz", "bsdtar"], help="peers to run")
    parser.add_argument("--corpus", nargs="*", default=["docs", "tiny"])
    parser.add_argument("--baseline", help="another build's bin folder, run as the tool vmk-base")
    parser.add_argument("--mega", action="store_true", help="also the memory jobs on a million files")
    parser.add_argument("--quick", action="store_true",
                        help="7zz adds at level 1 only (its level 9, and the delete and update of that archive, are left out)")
    args = parser.parse_args()
    ops_corpus.ensure(args.base, tuple(args.corpus) + (("mega",) if args.mega else ()))
    bench = Bench(args)
    describe = "; ".join("%s: %s" % (name, v.describe()) for name, v in bench.vmks.items())
    print(describe + "; %d runs each, median" % args.repeats, file=sys.stderr)
    for corpus in args.corpus:
        bench.corpus_jobs(corpus, full=corpus == "docs")
    if args.mega:
        bench.mega_jobs()
    print(describe + "; %d runs each, median; ratio = other's time / vmkzip's time;"
          " cpu = user + system seconds of the process (vmkzip's spread over its threads)" % args.repeats)
    print(bench.table())
    shutil.rmtree(bench.work, ignore_errors=True)


if __name__ == "__main__":
    main()
