#!/usr/bin/env python3
"""Makes the listing benchmarks' archive: COUNT tiny stored entries in
folders of 1,000, dated about 5 minutes apart over a year (a listing converts
many distinct dates, as in a real archive), so every run lists the same bytes.

    make_list_archive.py PATH COUNT
"""
import datetime
import sys
import zipfile

path, count = sys.argv[1], int(sys.argv[2])
start = datetime.datetime(2023, 1, 1)
with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as zf:
    for i in range(count):
        when = start + datetime.timedelta(seconds=317 * i)
        info = zipfile.ZipInfo(f"folder{i // 1000:03d}/entry{i:06d}.txt", when.timetuple()[:6])
        zf.writestr(info, f"{i}\n".encode())
