#!/usr/bin/python3
"""Writes the seeds of fuzz_methods into corpus_methods/ beside this script.

One seed per method and piece size: the first byte picks the method (its
index in fuzz_methods.cpp modulo 5) and the piece size, the rest is a sound
stream of that method, made by the unzip library's fixture script (which
needs 7zz for Deflate64 and zstd for Zstandard). Two more hold a bzip2
stream of several blocks with the first byte's top bit set, which spreads
the blocks over worker threads.
"""

import bz2
import importlib.util
import os
import shutil

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus_methods")
ORDER = ["deflate64", "bzip2", "lzma", "zstd", "xz"]

spec = importlib.util.spec_from_file_location(
    "fixtures", os.path.join(HERE, "..", "unziplib", "fixtures", "make-fixtures.py"))
fixtures = importlib.util.module_from_spec(spec)
spec.loader.exec_module(fixtures)


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    text = b"".join(b"%d %s\n" % (i, b"xyz" * (i % 5)) for i in range(800)) + b"\0" * 3000
    for index, name in enumerate(ORDER):
        _, compress = fixtures.METHODS[name]
        stream = compress(text)
        for piece_bits in (0, 16):  # pieces of 1 byte and of 64 KiB
            selector = index + len(ORDER) * piece_bits
            with open(os.path.join(OUT, f"{name}-{1 << piece_bits}"), "wb") as f:
                f.write(bytes([selector]) + stream)
    # Blocks of level 1 hold 100,000 bytes: this is four of them, packed
    # into a few hundred bytes.
    blocks = bz2.compress((b"0123456789abcdef" * 16 + b"\n") * 1200, 1)
    for piece_bits in (0, 16):
        selector = 0x80 | (ORDER.index("bzip2") + len(ORDER) * piece_bits)
        with open(os.path.join(OUT, f"bzip2-blocks-{1 << piece_bits}"), "wb") as f:
            f.write(bytes([selector]) + blocks)


if __name__ == "__main__":
    main()
