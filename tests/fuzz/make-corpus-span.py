#!/usr/bin/python3
"""Writes the seeds of fuzz_span into corpus_span/.

Each seed is the fuzz target's input: one byte with the number of volumes
minus one, two bytes for each cut, then the bytes of the set. The sets are
made from archives written by Python's zipfile, split the way a spanned set
is: the marker and the local records on the first volume, the central
directory and the end record after them.
"""

import io
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus_span")


def archive(files, comment=b""):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        z.comment = comment
        for name, data in files:
            z.writestr(name, data)
    return buffer.getvalue()


def spanned(plain):
    """(volume 1, volume 2): locals behind the marker, then the directory."""
    end = plain.rindex(b"PK\x05\x06")
    (_, _, _, _, total, cd_size, cd_offset, comment_length) = struct.unpack(
        "<IHHHHIIH", plain[end:end + 22])
    central = bytearray(plain[cd_offset:cd_offset + cd_size])
    at = 0
    for _ in range(total):
        name, extra, comment = struct.unpack("<HHH", central[at + 28:at + 34])
        local = struct.unpack("<I", central[at + 42:at + 46])[0]
        central[at + 42:at + 46] = struct.pack("<I", local + 4)
        at += 46 + name + extra + comment
    record = bytearray(plain[end:end + 22 + comment_length])
    record[4:8] = struct.pack("<HH", 1, 1)
    record[16:20] = struct.pack("<I", 0)
    return b"PK\x07\x08" + plain[:cd_offset], bytes(central) + bytes(record)


def seed(volumes):
    head = bytes([len(volumes) - 1])
    for v in volumes[:-1]:
        head += struct.pack("<H", len(v))
    return head + b"".join(volumes)


def main():
    os.makedirs(OUT, exist_ok=True)
    two = archive([("a.txt", b"alpha\n" * 20), ("dir/b.bin", bytes(range(256)))], b"set")
    first, second = spanned(two)
    seeds = {
        "two-volumes": seed([first, second]),
        "three-volumes": seed([first[:40], first[40:], second]),
        "one-plain-archive": seed([two]),
        "empty-archive": seed(spanned(archive([]))),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
