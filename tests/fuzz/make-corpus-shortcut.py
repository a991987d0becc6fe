#!/usr/bin/env python3
"""Writes the seeds of fuzz_shortcut into corpus_shortcut/: a shell link
with a local target and arguments, one with a network target, and a desktop
entry. Run it from anywhere; it writes beside itself."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus_shortcut")

CLSID = bytes.fromhex("0114020000000000c000000000000046")
HAS_LINK_INFO, HAS_ARGUMENTS, IS_UNICODE = 0x02, 0x20, 0x80


def header(flags):
    return struct.pack("<I", 0x4C) + CLSID + struct.pack("<III", flags, 0x20, 0) + bytes(76 - 32)


def link_info(local=None, share=None, suffix=b""):
    fixed = 28
    body = b""
    local_off = share_off = 0
    if local is not None:
        local_off = fixed + len(body)
        body += local + b"\0"
    if share is not None:
        share_off = fixed + len(body)
        name = share + b"\0"
        # size, flags, net name offset, device name offset, provider type
        body += struct.pack("<IIIII", 20 + len(name), 0, 20, 0, 0) + name
    suffix_off = fixed + len(body)
    body += suffix + b"\0"
    flags = (1 if local is not None else 0) | (2 if share is not None else 0)
    size = fixed + len(body)
    return struct.pack("<IIIIIII", size, fixed, flags, 0, local_off, share_off, suffix_off) + body


def utf16_string(text):
    data = text.encode("utf-16-le")
    return struct.pack("<H", len(text)) + data


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


os.makedirs(OUT, exist_ok=True)
write("local.lnk", header(HAS_LINK_INFO | HAS_ARGUMENTS | IS_UNICODE)
      + link_info(local=b"C:\\data\\report.txt") + utf16_string("/p --quiet"))
write("network.lnk", header(HAS_LINK_INFO) + link_info(share=b"\\\\server\\share", suffix=b"dir\\a.zip"))
write("entry.desktop", b"[Desktop Entry]\nType=Application\nName=Tool\nExec=/usr/bin/tool --open %f\n")
