#!/usr/bin/python3
"""vmkzip list against archives written by other zip tools.

Usage: interop_list.py VMKZIP [unittest arguments...]

Every archive is built at test time by a peer (Info-ZIP zip, 7-Zip, bsdtar,
Python's zipfile) from one small tree of files. `vmkzip list --json` must
agree with Python's own reading of the same archive: names (with "\\" as the
separator and the OEM rule applied), sizes, CRCs, flags, dates, comments and
offsets. Each case also checks that the peer really produced what the case
is about (data descriptors, UTF-8 flags, ...), so that a peer that changes
its habits cannot make a case pass vacuously.
"""

import io
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

VMKZIP = None  # set from the command line

# A fixed clock and locale for everything the tests start; an empty drive
# map so the user's own drive letters cannot change the paths.
ENV = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", VMK_DRIVE_MAP="/dev/null")
ENV.pop("VMK_OEM_CODEPAGE", None)

# The names `list` gives the methods the peers write here.
METHOD_NAMES = {0: "Stored", 8: "Deflated", 9: "Deflate64", 12: "bzip2", 14: "LZMA",
                93: "Zstandard", 95: "xz", 98: "PPMd", 99: "AES"}
STUB = bytes((i * 37 + 11) % 256 for i in range(1000))  # junk in front of an archive


def run(args, cwd=None, stdin=None):
    return subprocess.run(args, cwd=cwd, env=ENV, input=stdin, capture_output=True, check=False)


def tool(args, cwd, stdin=None):
    if shutil.which(args[0]) is None:
        raise AssertionError(f"{args[0]} is not installed (scripts/install-deps.sh installs it)")
    result = run(args, cwd=cwd, stdin=stdin)
    if result.returncode != 0:
        raise AssertionError(f"{args} failed: {result.stderr.decode(errors='replace')}")
    return result


def vmkzip(*args):
    return run([VMKZIP, *args])


def list_json(path, *options):
    result = vmkzip("list", "--json", *options, path)
    try:
        view = json.loads(result.stdout)
    except json.JSONDecodeError as error:
        raise AssertionError(
            f"no JSON from vmkzip (exit {result.returncode}): {result.stdout[:200]!r} "
            f"{result.stderr.decode(errors='replace')}") from error
    return result.returncode, view


def make_tree(root):
    """The files every peer archives: text, incompressible bytes, an empty
    file, nested folders and a name with non-ASCII letters."""
    os.makedirs(os.path.join(root, "folder", "sub"))
    with open(os.path.join(root, "top.txt"), "w") as f:
        f.write("The quick brown fox jumps over the lazy dog.\n" * 50)
    with open(os.path.join(root, "folder", "a.txt"), "w") as f:
        f.write("".join(f"line {n}\n" for n in range(300)))
    with open(os.path.join(root, "folder", "sub", "b.bin"), "wb") as f:
        f.write(bytes((n * n * 7919 + n // 3) % 251 for n in range(5000)))
    open(os.path.join(root, "folder", "empty.txt"), "w").close()
    with open(os.path.join(root, "folder", "\u00fcn\u00efc\u00f6d\u00e9 n\u00e4me.txt"), "w") as f:
        f.write("non-ASCII name\n")


# ---- the character rule, as Python sees the stored bytes -------------------

def raw_name(info):
    # zipfile decodes names without the UTF-8 flag as cp437, a full 256-byte
    # map, so encoding back gives the stored bytes.
    return info.orig_filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")


def converted(raw, host, version, utf8, codepage, oem):
    if not utf8 and (codepage == "oem" or (codepage == "auto" and host == 0) or host == 6
                     or (host == 11 and version == 50)):
        return raw.decode(f"cp{oem}")
    return raw.decode("utf-8", errors="replace")


def dos_datetime(date_time):
    y, mo, d, h, mi, s = date_time
    return (((y - 1980) << 9 | mo << 5 | d) << 16) | (h << 11 | mi << 5 | s // 2)


def expected_view(path, codepage="auto", oem=437, concat=0):
    """What `vmkzip list --json` must say, from Python's reading. `concat` is
    the number of bytes in front of an archive whose offsets were not
    shifted: Python reports real local-header positions, we the stored ones."""
    with open(path, "rb") as f:
        data = f.read()
    with zipfile.ZipFile(path) as zf:
        entries = []
        host = version = 0
        for info in zf.infolist():
            host, version = info.create_system, info.create_version
            utf8 = bool(info.flag_bits & 0x800)
            entries.append({
                "name": converted(raw_name(info), host, version, utf8, codepage,
                                  oem).replace("/", "\\"),
                "comment": converted(info.comment, host, version, utf8, codepage, oem),
                "packed": info.compress_size,
                "unpacked": info.file_size,
                "crc": info.CRC,
                "method": info.compress_type,
                "method_name": METHOD_NAMES.get(info.compress_type, f"method {info.compress_type}"),
                "flags": info.flag_bits,
                "dos_datetime": dos_datetime(info.date_time),
                "encrypted": bool(info.flag_bits & 1),
                "creator_host": host,
                "creator_version": version,
                "external_attributes": info.external_attr,
                "local_header_offset": info.header_offset - concat,
                "start_volume": info.volume,
            })
        # The archive comment is text up to its first zero byte, converted
        # with the host of the last central header.
        comment = converted(zf.comment.split(b"\0")[0], host, version, False, codepage, oem)
        return {
            "entry_count": len(entries),
            "comment": comment,
            "central_offset": zf.start_dir,
            "end_record_offset": data.rfind(b"PK\x05\x06"),
            "multi_volume": False,
            "last_volume": 0,
            "entries": entries,
        }


# ---- the peers --------------------------------------------------------------

def with_stub(path, adjust):
    with open(path, "rb") as f:
        body = f.read()
    with open(path, "wb") as f:
        f.write(STUB + body)
    if adjust:
        tool(["zip", "-q", "-A", path], cwd=os.path.dirname(path))


class UnseekableWriter(io.RawIOBase):
    """A pipe-like target: zipfile must fall back to data descriptors."""

    def __init__(self, target):
        self._target = target

    def writable(self):
        return True

    def seekable(self):
        return False

    def write(self, data):
        return self._target.write(data)


def python_archive(path, *, unseekable=False, host=3, oem_names=False):
    class RawNameInfo(zipfile.ZipInfo):
        # Stores the name as cp437 bytes without the UTF-8 flag, the way
        # MS-DOS tools did; zipfile itself would write UTF-8.
        def _encodeFilenameFlags(self):
            return self.filename.encode("cp437"), self.flag_bits

    info_type = RawNameInfo if oem_names else zipfile.ZipInfo
    target = open(path, "wb")
    stream = UnseekableWriter(target) if unseekable else target
    with zipfile.ZipFile(stream, "w") as zf:
        rows = [
            ("plain/", b"", zipfile.ZIP_STORED, ""),
            ("plain/deflated.txt", b"deflate me " * 200, zipfile.ZIP_DEFLATED, "deflated one"),
            ("plain/stored.txt", b"kept as it is\n", zipfile.ZIP_STORED, ""),
            ("plain/caf\u00e9 \u00e0 la cr\u00e8me.txt", b"accents\n", zipfile.ZIP_DEFLATED,
             "entry comment \u00e9t\u00e9" if not oem_names else "entry comment"),
        ]
        for name, data, method, comment in rows:
            info = info_type(name, (2023, 11, 5, 9, 41, 58))
            info.compress_type = method
            info.create_system = host
            info.external_attr = (0o40755 << 16) | 0x10 if name.endswith("/") else 0o100644 << 16
            info.comment = comment.encode("cp437" if oem_names else "utf-8")
            zf.writestr(info, data)
        zf.comment = b"archive comment written by zipfile\nsecond line"
    target.close()


def infozip(args, stdin=None):
    def build(tree, out):
        tool(["zip", "-q", *args, out, "top.txt", "folder"], cwd=tree, stdin=stdin)
    return build


def infozip_streamed(tree, out):
    # Written to a pipe: zip cannot seek back, so sizes go into descriptors.
    result = tool(["zip", "-q", "-r", "-", "top.txt", "folder"], cwd=tree)
    with open(out, "wb") as f:
        f.write(result.stdout)


def infozip_stdin(zip64):
    def build(tree, out):
        # Zip reads standard input without knowing its size, so unless told
        # otherwise (-fz-) it writes Zip64 end records, however small.
        tool(["zip", "-q", *([] if zip64 else ["-fz-"]), out, "-"], cwd=tree,
             stdin=b"read from standard input\n" * 30)
    return build


def infozip_comments(tree, out):
    tool(["zip", "-q", "-r", out, "top.txt", "folder"], cwd=tree)
    tool(["zip", "-q", "-c", out, "top.txt", "folder/a.txt"], cwd=tree,
         stdin=b"comment on top\ncomment on a\n")
    tool(["zip", "-q", "-z", out], cwd=tree, stdin=b"archive comment, line one\nline two\n")


def infozip_stub(adjust):
    def build(tree, out):
        tool(["zip", "-q", "-r", out, "top.txt", "folder"], cwd=tree)
        with_stub(out, adjust)
    return build


def sevenzip(*options):
    def build(tree, out):
        tool(["7zz", "a", "-tzip", "-bd", "-bso0", "-bsp0", *options, out, "top.txt", "folder"],
             cwd=tree)
    return build


def bsdtar(*options):
    def build(tree, out):
        tool(["bsdtar", "--format", "zip", *options, "-cf", out, "top.txt", "folder"], cwd=tree)
    return build


def all_stored(view):
    return all(e["method"] == 0 for e in view["entries"])


def has_flag(bit):
    return lambda view: any(e["flags"] & bit for e in view["entries"])


def has_dirs(view):
    return any(e["name"].endswith("\\") for e in view["entries"])


def has_comments(view):
    return view["comment"] != "" and any(e["comment"] for e in view["entries"])


def has_non_ascii(view):
    return any(not e["name"].isascii() for e in view["entries"])


# name: (builder, vmkzip options, expectations). Expectations: `concat` for
# unshifted prefix bytes, `sfx` offset, message `ids`, `shows` a predicate
# on the listing that the peer really wrote what the case is about, `names`
# an exact list of names.
PEER_CASES = {
    "info-zip deflates a tree with folders and a non-ASCII name":
        (infozip(["-r"]), [], {"shows": [has_dirs, has_non_ascii]}),
    "info-zip stores entries uncompressed":
        (infozip(["-r", "-0"]), [], {"shows": [all_stored]}),
    "info-zip entry and archive comments":
        (infozip_comments, [], {"shows": [has_comments]}),
    "info-zip encrypted entries are flagged":
        (infozip(["-r", "-P", "secret"]), [],
         {"shows": [lambda v: all(e["encrypted"] for e in v["entries"] if e["unpacked"])]}),
    "info-zip streamed to a pipe writes data descriptors":
        (infozip_streamed, [], {"shows": [has_flag(0x8)]}),
    "info-zip reading standard input":
        (infozip_stdin(zip64=False), [], {"names": ["-"]}),
    "info-zip behind a stub, offsets not shifted: warning, stub length as sfx offset":
        (infozip_stub(adjust=False), [], {"concat": len(STUB), "sfx": len(STUB), "ids": [10203]}),
    "info-zip behind a stub, offsets shifted by zip -A: no warning":
        (infozip_stub(adjust=True), [], {"sfx": len(STUB)}),
    "7-zip deflates a tree with UTF-8 names":
        (sevenzip(), [], {"shows": [has_dirs, has_flag(0x800)]}),
    "7-zip stores with -mx0":
        (sevenzip("-mx0"), [], {"shows": [all_stored]}),
    "bsdtar writes data descriptors":
        (bsdtar(), [], {"shows": [has_flag(0x8), has_dirs]}),
    "bsdtar stores with compression=store":
        (bsdtar("--options", "zip:compression=store"), [],
         {"shows": [all_stored]}),
    "python zipfile: comments, stored and deflated entries, UTF-8 names":
        (lambda t, o: python_archive(o), [],
         {"shows": [has_comments, has_flag(0x800), has_dirs]}),
    "python zipfile to an unseekable stream writes data descriptors":
        (lambda t, o: python_archive(o, unseekable=True), [], {"shows": [has_flag(0x8)]}),
    "python zipfile with no entries is a bare 22-byte end record":
        (lambda t, o: zipfile.ZipFile(o, "w").close(), [], {"names": []}),
    # The OEM rule as the options choose it.
    "MS-DOS host cp437 names are converted under --codepage auto":
        (lambda t, o: python_archive(o, host=0, oem_names=True), ["--codepage", "auto"],
         {"shows": [has_non_ascii]}),
    "MS-DOS host cp437 names are kept as bytes under --codepage none":
        (lambda t, o: python_archive(o, host=0, oem_names=True), ["--codepage", "none"],
         {"codepage": "none", "shows": [lambda v: any("\ufffd" in e["name"]
                                                      for e in v["entries"])]}),
    "Unix host cp437 names are converted under --codepage oem":
        (lambda t, o: python_archive(o, host=3, oem_names=True), ["--codepage=oem"],
         {"codepage": "oem", "shows": [has_non_ascii]}),
    "Unix host names stay as they are under --codepage auto":
        (lambda t, o: python_archive(o, host=3, oem_names=True), [], {}),
    "UTF-8 flagged names are never converted, even under --codepage oem":
        (lambda t, o: python_archive(o, host=0), ["--codepage", "oem"],
         {"codepage": "oem", "shows": [has_flag(0x800), has_non_ascii]}),
    "the OEM code page can be chosen with --oem-codepage":
        (lambda t, o: python_archive(o, host=0, oem_names=True),
         ["--oem-codepage", "850"], {"oem": 850, "shows": [has_non_ascii]}),
}


class PeerArchives(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="vmkzip_interop_")
        cls.tree = os.path.join(cls.work.name, "tree")
        make_tree(cls.tree)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_vmkzip_agrees_with_python_zipfile(self):
        for n, (name, (build, options, expect)) in enumerate(PEER_CASES.items()):
            with self.subTest(name):
                self.check_case(f"case{n}", build, options, expect)

    # The Zip64 end record and locator that streamed input gets stand between
    # the directory and the end record.
    def test_zip64_end_records_of_a_small_archive(self):
        self.check_case("zip64", infozip_stdin(zip64=True), [], {"names": ["-"]})

    # With no entry to lower it, the self-extractor offset must still come
    # out as the stub's length, not past the end of the file.
    def test_empty_archive_behind_a_stub(self):
        def build(tree, out):
            zipfile.ZipFile(out, "w").close()
            with_stub(out, adjust=False)
        self.check_case("stubempty", build, [], {"concat": len(STUB), "sfx": len(STUB),
                                                 "ids": [10203], "names": []})

    def check_case(self, stem, build, options, expect):
        out = os.path.join(self.work.name, f"{stem}.zip")
        build(self.tree, out)
        status, view = list_json(out, *options)
        want = expected_view(out, codepage=expect.get("codepage", "auto"),
                             oem=expect.get("oem", 437), concat=expect.get("concat", 0))
        self.assertEqual(status, 0, view["messages"])
        self.assertEqual([m["id"] for m in view["messages"]], expect.get("ids", []))
        self.assertEqual(view["sfx_offset"], expect.get("sfx", 0))
        self.assertTrue(view["archive"].lower().endswith(f"\\{stem}.zip"),
                        view["archive"])
        for key, value in want.items():
            if key != "entries":
                self.assertEqual(view[key], value, key)
        self.assertEqual(len(view["entries"]), len(want["entries"]))
        for got, wanted in zip(view["entries"], want["entries"]):
            self.assertEqual(got, wanted)
        if "names" in expect:
            self.assertEqual([e["name"] for e in view["entries"]], expect["names"])
        for shows in expect.get("shows", []):
            self.assertTrue(shows(view), "the peer did not write what this case is about")


class ExitStatus(unittest.TestCase):
    """Exit 0 when listed (warnings allowed), 1 when the archive cannot be
    read, with what went wrong on stderr or in the JSON messages."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="vmkzip_exit_")
        cls.good = os.path.join(cls.work.name, "good.zip")
        python_archive(cls.good)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def write(self, name, data):
        path = os.path.join(self.work.name, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def good_bytes(self):
        with open(self.good, "rb") as f:
            return f.read()

    def test_damaged_archives_give_status_1_and_the_message_in_json(self):
        good = self.good_bytes()
        central = good.find(b"PK\x01\x02")
        cases = {
            "not a zip archive at all": (b"just some text, no end record\n" * 10, 11036),
            "central header signature broken":
                (good[:central] + b"XX" + good[central + 2:], 11015),
        }
        for name, (data, message_id) in cases.items():
            with self.subTest(name):
                status, view = list_json(self.write("damaged.zip", data))
                self.assertEqual(status, 1)
                self.assertEqual(view["archive"], "")
                self.assertEqual(view["entry_count"], 0)
                self.assertEqual(view["entries"], [])
                self.assertIn(message_id, [m["id"] for m in view["messages"]])
                self.assertTrue(all(m["text"] for m in view["messages"]))

    def test_garbage_after_the_archive_is_a_warning_with_status_0(self):
        status, view = list_json(self.write("trailing.zip", self.good_bytes() + b"\x01junk"))
        self.assertEqual(status, 0)
        self.assertEqual([m["id"] for m in view["messages"]], [10204])
        self.assertEqual(view["entry_count"], 4)

    def test_errors_in_table_mode_go_to_stderr(self):
        path = self.write("notzip.zip", b"no zip here" * 5)
        result = vmkzip("list", path)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertIn(b"not a valid Zip archive", result.stderr)

    def test_a_disk_request_never_waits_for_anyone(self):
        # The last volume of a spanned set on a removable drive: the reader
        # wants the first disk, and an unattended run must refuse at once.
        good = self.good_bytes()
        central, end = good.find(b"PK\x01\x02"), good.find(b"PK\x05\x06")
        entries = struct.unpack_from("<H", good, end + 10)[0]
        last_volume = good[central:end] + struct.pack(
            "<IHHHHIIH", 0x06054B50, 1, 0, entries, entries, end - central, central, 0)
        disk = os.path.join(self.work.name, "disk")
        os.makedirs(disk, exist_ok=True)
        with open(os.path.join(disk, "span.zip"), "wb") as f:
            f.write(last_volume)
        drive_map = self.write("drives.map", f"E: {disk} removable CAPACITY=1457664\n".encode())
        result = subprocess.run([VMKZIP, "list", "--json", "E:\\span.zip"],
                                env=dict(ENV, VMK_DRIVE_MAP=drive_map), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60, check=False)
        view = json.loads(result.stdout)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(view["multi_volume"])
        self.assertEqual([m["id"] for m in view["messages"]], [11025])

    def test_a_missing_archive_is_named_and_gives_status_1(self):
        missing = os.path.join(self.work.name, "nowhere.zip")
        result = vmkzip("list", missing)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr.decode(), f"vmkzip: {missing}: no such file\n")
        # Scripts get their object, with the line in it, and nothing on stderr.
        result = vmkzip("list", "--json", missing)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"")
        view = json.loads(result.stdout)
        self.assertEqual((view["archive"], view["entry_count"], view["entries"]), ("", 0, []))
        self.assertEqual(view["messages"], [{"id": 0, "code": 0,
                                             "text": f"{missing}: no such file"}])

    def test_archive_paths_in_host_and_windows_form(self):
        host_path = self.good
        windows_path = "C:" + host_path.replace("/", "\\")
        cases = {
            "absolute host path": (host_path, None),
            "relative host path": (os.path.relpath(host_path), None),
            "windows-form path": (windows_path, None),
            "windows-form path in other letter case": (windows_path.upper(), None),
        }
        for name, (given, _) in cases.items():
            with self.subTest(name):
                status, view = list_json(given)
                self.assertEqual(status, 0, view["messages"])
                self.assertEqual(view["archive"].lower(), windows_path.lower())
                self.assertEqual(view["entry_count"], 4)


class TableOutput(unittest.TestCase):
    def test_table_shows_sizes_ratio_local_date_crc_names_and_comment(self):
        with tempfile.TemporaryDirectory() as work:
            path = os.path.join(work, "t.zip")
            with zipfile.ZipFile(path, "w") as zf:
                info = zipfile.ZipInfo("dir/text.txt", (2022, 3, 4, 5, 6, 8))
                info.compress_type = zipfile.ZIP_DEFLATED
                info.comment = b"about the text"
                zf.writestr(info, b"a" * 1000)
                zf.writestr(zipfile.ZipInfo("evil\x1b[2Jname", (2022, 3, 4, 5, 6, 8)), b"x")
                zf.comment = b"the archive comment"
            with zipfile.ZipFile(path) as zf:
                text_info = zf.getinfo("dir/text.txt")
            result = vmkzip("list", path)
            out = result.stdout.decode()
            self.assertEqual(result.returncode, 0, result.stderr)
            # Names for a person in host form, "/" between folders.
            text_line = next(l for l in out.splitlines() if l.endswith("dir/text.txt"))
            self.assertEqual(text_line.split(), [
                "1000", str(text_info.compress_size),
                f"{round(100 - 100 * text_info.compress_size / 1000)}%",
                "2022-03-04", "05:06", f"{text_info.CRC:08x}", "Deflated", "dir/text.txt"])
            self.assertEqual(out.splitlines()[0], f"Archive: {path}")
            self.assertIn("# about the text", out)
            self.assertIn("the archive comment", out)
            self.assertIn("2 entries", out)
            # A name must not be able to drive the terminal.
            self.assertNotIn("\x1b", out)
            self.assertIn("evil?[2Jname", out)

    def test_bundled_sample_lists_cleanly(self):
        sample = os.path.join(os.path.dirname(__file__), "..", "..", "samples", "sample.zip")
        status, view = list_json(sample)
        self.assertEqual(status, 0)
        self.assertEqual(view["messages"], [])
        self.assertEqual(view, {**view, **expected_view(sample)})


class Usage(unittest.TestCase):
    def test_wrong_command_lines_give_status_2_and_say_why(self):
        cases = {
            "no command": [],
            "unknown command": ["frobnicate", "a.zip"],
            "list without archive": ["list"],
            "unknown option": ["list", "--bogus", "a.zip"],
            "bad code page mode": ["list", "--codepage", "latin1", "a.zip"],
            "code page mode missing": ["list", "a.zip", "--codepage"],
            "code page number not a number": ["list", "--oem-codepage", "x", "a.zip"],
            "code page number zero": ["list", "--oem-codepage=0", "a.zip"],
            "code page the system cannot convert": ["list", "--oem-codepage=12345", "a.zip"],
            "an empty SPEC": ["list", "a.zip", ""],
        }
        for name, args in cases.items():
            with self.subTest(name):
                result = vmkzip(*args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(b"vmkzip: ") or
                                result.stderr.startswith(b"Usage: "), result.stderr)

    def test_help(self):
        cases = {
            "program help": (["--help"], "Usage: vmkzip COMMAND"),
            "program help, short": (["-h"], "Usage: vmkzip COMMAND"),
            "list help": (["list", "--help"], "Usage: vmkzip list [--json]"),
            "list help after other options": (["list", "--json", "-h"], "Usage: vmkzip list"),
        }
        for name, (args, start) in cases.items():
            with self.subTest(name):
                result = vmkzip(*args)
                self.assertEqual(result.returncode, 0)
                self.assertTrue(result.stdout.decode().startswith(start), result.stdout)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    VMKZIP = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], "-v", *sys.argv[2:]])
