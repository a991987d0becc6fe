#!/usr/bin/env python3
"""Writes the seeds of fuzz_sfx into corpus/ beside this script:

  pe-icon.bin      a tiny 32-bit program with icon 1 (744 bytes) and its group
  pe-no-rsrc.bin   the same without a resource section
  block-v.bin      a version V settings block with all four strings
  block-u.bin      a version U settings block

The real stub, VMKSFX.BIN, is added to the run's copy of the corpus by the
test itself, since it is built, not kept.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
VA = 0x1000


def resources():
    image = b"i" * 744
    group = struct.pack("<HHH", 0, 1, 1) + bytes((32, 32, 16, 0)) + struct.pack("<HHIH", 1, 4, 744, 1)
    # root -> 2 types; each type -> 1 name; each name -> 1 language -> data
    out = bytearray()

    def directory(count):
        at = len(out)
        out.extend(struct.pack("<IIHHHH", 0, 0, 0, 0, 0, count) + b"\0" * (8 * count))
        return at

    root = directory(2)
    links = []
    for slot, (rtype, data) in enumerate(((3, image), (14, group))):
        tdir = directory(1)
        struct.pack_into("<II", out, root + 16 + 8 * slot, rtype, 0x80000000 | tdir)
        ndir = directory(1)
        struct.pack_into("<II", out, tdir + 16, 1, 0x80000000 | ndir)
        links.append((ndir + 16, data))
    for field, data in links:
        entry = len(out)
        out.extend(b"\0" * 16)
        struct.pack_into("<II", out, field, 0x409, entry)
        while len(out) % 4:
            out.append(0)
        struct.pack_into("<II", out, entry, VA + len(out), len(data))
        out.extend(data)
    return bytes(out)


def program(with_resources):
    section = resources() if with_resources else b""
    head = bytearray(0x200)
    head[0:2] = b"MZ"
    struct.pack_into("<I", head, 0x3C, 0x40)
    pe = struct.pack("<IHHIIIHH", 0x4550, 0x14C, 2 if with_resources else 1, 0, 0, 0, 224, 0x102)
    optional = bytearray(224)
    struct.pack_into("<H", optional, 0, 0x10B)
    if with_resources:
        struct.pack_into("<II", optional, 96 + 16, VA, len(section))

    def header(name, va, size, raw):
        return name.ljust(8, b"\0") + struct.pack("<IIII", size, va, size, raw) + b"\0" * 16

    table = header(b".text", 0x800, 0, 0)
    if with_resources:
        table += header(b".rsrc", VA, len(section), 0x200)
    blob = pe + bytes(optional) + table
    head[0x40:0x40 + len(blob)] = blob
    return bytes(head) + section


def block_v():
    strings = [b"Setup", b"><\\setup", b"notepad ><\\readme.txt", b"1Ready?"]
    body = b"".join(bytes((len(s),)) + s for s in strings)
    total = (12 + sum(map(len, strings)) + 3) // 4 * 4
    block = b"MPV" + bytes((0x83, 0, 1)) + struct.pack("<H", total) + body
    return block + b"\0" * (total - len(block))


def main():
    folder = os.path.join(HERE, "corpus")
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "pe-icon.bin": program(True),
        "pe-no-rsrc.bin": program(False),
        "block-v.bin": block_v(),
        "block-u.bin": b"MPU\x03\x02\x03\x01ABdirC",
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
