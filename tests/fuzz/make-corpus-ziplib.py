#!/usr/bin/python3
"""Writes the seeds of fuzz_ziplib into corpus_ziplib/.

Each seed is an existing archive the fuzz target adds a.txt to and deletes
*.txt from: archives written by Python's zipfile (deflated and stored
entries, a folder, a comment, data descriptors, a program in front) and two
already damaged ones.
"""

import io
import os
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus_ziplib")


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek back in, so it writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def archive(files, comment=b"", method=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as z:
        z.comment = comment
        for name, data in files:
            z.writestr(name, data)
    return buffer.getvalue()


def with_descriptors(files):
    stream = Unseekable()
    with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in files:
            with z.open(name, "w") as f:
                f.write(data)
    return bytes(stream.data)


def main():
    os.makedirs(OUT, exist_ok=True)
    files = [("a.txt", b"alpha\n" * 20), ("b.txt", b"beta"), ("keep.bin", bytes(range(64)))]
    plain = archive(files)
    seeds = {
        "plain": plain,
        "stored-with-folder": archive([("d/", b"")] + files, method=zipfile.ZIP_STORED),
        "comment": archive(files[:1], comment=b"a comment"),
        "descriptors": with_descriptors(files),
        "program-in-front": b"MZ" + bytes(510) + plain,
        "empty-archive": archive([]),
        "damaged-local-header": b"XX" + plain[2:],
        "directory-cut-short": plain[:-30],
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
