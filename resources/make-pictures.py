#!/usr/bin/env python3
"""Draws the backup window's two status pictures as small animated GIFs:
ZipRun.gif (a dot running round a teal ring, while an archive is made) and
ZipErr.gif (a blinking red sign, after errors or warnings). Standard library
only; run it from this folder to write both files beside it."""

import math
import struct

SIZE = 32
# Palette: 0 transparent background, 1 teal, 2 light teal, 3 white, 4 red,
# 5 dark red; the rest black. 128 entries: codes stay 8 bits wide.
PALETTE = [(255, 255, 255), (0, 128, 128), (150, 205, 205), (255, 255, 255),
           (210, 30, 30), (120, 0, 0)] + [(0, 0, 0)] * 122


def lzw_uncompressed(pixels):
    # Minimum code size 7: every code is 8 bits. A clear code every 100
    # pixels keeps the decoder's table below 256 entries.
    out = bytearray()
    for start in range(0, len(pixels), 100):
        out.append(128)
        out.extend(pixels[start:start + 100])
    out.append(129)
    blocks = bytearray([7])
    for start in range(0, len(out), 255):
        chunk = out[start:start + 255]
        blocks.append(len(chunk))
        blocks.extend(chunk)
    blocks.append(0)
    return bytes(blocks)


def gif(frames, delay_cs):
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", SIZE, SIZE, 0xF6, 0, 0)
    for r, g, b in PALETTE:
        data += bytes((r, g, b))
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    for frame in frames:
        data += b"\x21\xF9\x04\x09" + struct.pack("<H", delay_cs) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
        data += lzw_uncompressed(frame)
    data += b"\x3B"
    return bytes(data)


def canvas(paint):
    pixels = bytearray(SIZE * SIZE)
    for y in range(SIZE):
        for x in range(SIZE):
            pixels[y * SIZE + x] = paint(x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2)
    return pixels


def run_frame(step):
    angle = step * 2 * math.pi / 8

    def paint(x, y):
        r = math.hypot(x, y)
        dx, dy = 11 * math.cos(angle), 11 * math.sin(angle)
        if math.hypot(x - dx, y - dy) < 4:
            return 3 if math.hypot(x - dx, y - dy) < 2 else 1
        if 9 <= r <= 13:
            return 2
        return 0
    return canvas(paint)


def err_frame(lit):
    def paint(x, y):
        r = math.hypot(x, y)
        if r > 14:
            return 0
        inside = abs(x) < 2 and (-9 < y < 3 or 5 < y < 9)
        if inside:
            return 3
        return 4 if lit else 5
    return canvas(paint)


if __name__ == "__main__":
    with open("ZipRun.gif", "wb") as f:
        f.write(gif([run_frame(i) for i in range(8)], 10))
    with open("ZipErr.gif", "wb") as f:
        f.write(gif([err_frame(True), err_frame(False)], 50))
