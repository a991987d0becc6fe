#!/usr/bin/python3
"""Writes the seed archives of fuzz_list into corpus/ beside this script.

Each seed is a few hundred bytes and starts the fuzzer on one path of the
directory reader; README.md lists them. Dates are fixed so the seeds only
change when this script does.
"""

import io
import os
import struct
import subprocess
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")
WHEN = (2020, 2, 29, 23, 59, 58)


def archive(entries, comment=b"", host=3, raw_names=False, stream=None):
    """entries: (name, data, method, entry comment)."""

    class RawNameInfo(zipfile.ZipInfo):
        def _encodeFilenameFlags(self):
            return self.filename.encode("cp437"), self.flag_bits

    buffer = stream if stream is not None else io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as zf:
        for name, data, method, entry_comment in entries:
            info = (RawNameInfo if raw_names else zipfile.ZipInfo)(name, WHEN)
            info.compress_type = method
            info.create_system = host
            info.comment = entry_comment
            zf.writestr(info, data)
        zf.comment = comment
    return buffer.getvalue() if stream is None else None


class Unseekable(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def seekable(self):
        return False

    def write(self, b):
        self.data += b
        return len(b)


D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
PLAIN = [("dir/", b"", S, b""), ("dir/a.txt", b"abc" * 20, D, b""), ("b.txt", b"stored", S, b"")]
STUB = b"MZ" + bytes(range(62))


def end_record(this_disk, central_disk, entries, size, offset, comment=b""):
    return struct.pack("<IHHHHIIH", 0x06054B50, this_disk, central_disk, entries, entries,
                       size, offset, len(comment)) + comment


def shifted(body):
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "s.zip")
        with open(path, "wb") as f:
            f.write(STUB + body)
        subprocess.run(["zip", "-q", "-A", path], check=True)
        with open(path, "rb") as f:
            return f.read()


def main():
    plain = archive(PLAIN)
    central = plain.find(b"PK\x01\x02")
    descriptor = Unseekable()
    archive(PLAIN, stream=descriptor)
    seeds = {
        "empty.zip": end_record(0, 0, 0, 0, 0),
        "plain.zip": plain,
        "comments.zip": archive([("c.txt", b"x", D, b"entry comment")],
                                comment=b"archive comment\0after the zero"),
        "descriptor.zip": bytes(descriptor.data),
        "utf8-names.zip": archive([("r\u00e9sum\u00e9/\u00fc.txt", b"u", D, b"")]),
        "oem-names.zip": archive([("caf\u00e9.txt", b"o", S, b"")], host=0, raw_names=True),
        "sfx-unshifted.zip": STUB + plain,
        "sfx-shifted.zip": shifted(plain),
        "trailing-zeros.zip": plain + bytes(-len(plain) % 512),
        "trailing-garbage.zip": plain + b"\x01garbage",
        "two-end-records.zip": plain[:-2] + struct.pack("<H", 22) + end_record(0, 0, 0, 0, 0),
        "bad-central-signature.zip": plain[:central] + b"PX" + plain[central + 2:],
        "spanned-first-volume.zip": b"PK\x07\x08" + plain[:central],
        "multi-volume-last.zip": plain[central:plain.find(b"PK\x05\x06")]
        + end_record(1, 0, 3, plain.find(b"PK\x05\x06") - central, central),
    }
    os.makedirs(OUT, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
