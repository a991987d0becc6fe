#!/usr/bin/env bash
# Rebuilds samples/sample.zip from the texts below. Dates are fixed, so the
# archive changes only when this script (or zlib's deflate) does.
set -euo pipefail
cd "$(dirname "$0")"
exec /usr/bin/python3 - sample.zip <<'PY'
import sys
import zipfile

WHEN = (2024, 5, 17, 14, 30, 0)

texts = {
    "readme.txt": (
        "VMK_ATLAS sample archive\n"
        "========================\n\n"
        "This archive ships with VMK_ATLAS so that a fresh build has something\n"
        "to list. It holds a few small texts in folders, compressed and stored.\n"
    ),
    "docs/guide.txt": (
        "Listing an archive\n\n"
        "  vmkzip list samples/sample.zip\n"
        "  vmkzip list --json samples/sample.zip\n\n"
        "The table shows each entry's size, packed size, ratio, date and CRC-32.\n"
    ) * 4,
    "docs/notes/todo.txt": "".join(f"{n:3}. check entry {n}\n" for n in range(1, 41)),
    "docs/r\u00e9sum\u00e9 d'\u00e9t\u00e9.txt": (
        "A name with accented letters, stored as UTF-8 with the UTF-8 flag.\n"
    ),
    "data/table.csv": "id;name;size\n1;alpha;10\n2;beta;20\n3;gamma;30\n",
}
stored = {"data/table.csv"}
comments = {"docs/notes/todo.txt": "forty numbered lines"}

with zipfile.ZipFile(sys.argv[1], "w") as zf:
    for folder in ("data/", "docs/", "docs/notes/"):
        info = zipfile.ZipInfo(folder, WHEN)
        info.external_attr = (0o40755 << 16) | 0x10
        zf.writestr(info, b"")
    for name, text in texts.items():
        info = zipfile.ZipInfo(name, WHEN)
        info.external_attr = 0o100644 << 16
        info.compress_type = zipfile.ZIP_STORED if name in stored else zipfile.ZIP_DEFLATED
        info.comment = comments.get(name, "").encode()
        zf.writestr(info, text.encode())
    zf.comment = (
        b"VMK_ATLAS sample archive: texts in folders, one stored entry,\n"
        b"a UTF-8 name and this comment."
    )
PY
