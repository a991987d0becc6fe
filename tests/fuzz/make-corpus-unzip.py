#!/usr/bin/python3
"""Writes the seeds of fuzz_unzip into corpus_unzip/ beside this script.

The seeds are the hostile and damaged archives of the unzip library's tests
(tests/unziplib/fixtures, made by make-fixtures.py there) plus a few sound
archives of the kinds other tools write: deflated and stored entries, a
folder, data descriptors. Dates are fixed so the seeds only change when a
script does.
"""

import io
import os
import shutil
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "unziplib", "fixtures")
OUT = os.path.join(HERE, "corpus_unzip")
WHEN = (2020, 2, 29, 23, 59, 58)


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


def sound(stream=None):
    buffer = stream if stream is not None else io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as zf:
        for name, data, method in [("dir/", b"", zipfile.ZIP_STORED),
                                   ("dir/a.txt", b"alpha " * 50, zipfile.ZIP_DEFLATED),
                                   ("b.bin", bytes(range(256)), zipfile.ZIP_STORED)]:
            info = zipfile.ZipInfo(name, WHEN)
            info.compress_type = method
            zf.writestr(info, data)
    return bytes(buffer.data) if stream is not None else buffer.getvalue()


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    for name in sorted(os.listdir(FIXTURES)):
        if name.endswith(".zip"):
            shutil.copy(os.path.join(FIXTURES, name), os.path.join(OUT, name))
    with open(os.path.join(OUT, "sound.zip"), "wb") as f:
        f.write(sound())
    with open(os.path.join(OUT, "sound-descriptors.zip"), "wb") as f:
        f.write(sound(Unseekable()))


if __name__ == "__main__":
    main()
