#!/usr/bin/env python3
"""Draws the program's two 32x32 16-colour icons and writes them as .ico files.

  resources/default.ico  the archive icon the browser window shows: a yellow
                         folder closed by a zipper
  src/sfx/vmksfx.ico     the self-extractor's own icon: a box with a green
                         arrow coming out of it

Each file is 766 bytes: a 6-byte directory, one 16-byte entry and a 744-byte
image (BITMAPINFOHEADER, 16-colour palette, 4-bit colour rows and 1-bit mask
rows, bottom row first). Run from anywhere: python3 resources/make-icons.py
"""
import os
import struct

# The 16 standard colours, as (red, green, blue).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, DARK_YELLOW, GREEN, SILVER, GREY, YELLOW, WHITE, LIME = 0, 3, 2, 7, 8, 11, 15, 10
TRANSPARENT = None


def canvas():
    return [[TRANSPARENT] * 32 for _ in range(32)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = colour


def frame(img, x0, y0, x1, y1, colour):
    for x in range(x0, x1 + 1):
        img[y0][x] = img[y1][x] = colour
    for y in range(y0, y1 + 1):
        img[y][x0] = img[y][x1] = colour


def folder_with_zipper():
    img = canvas()
    rect(img, 3, 6, 13, 9, DARK_YELLOW)          # tab
    frame(img, 3, 6, 13, 9, BLACK)
    rect(img, 2, 9, 29, 27, YELLOW)              # body
    frame(img, 2, 9, 29, 27, BLACK)
    rect(img, 3, 26, 28, 26, DARK_YELLOW)        # shadow at the bottom
    for y in range(11, 26):                      # the zipper down the middle
        img[y][15] = GREY
        img[y][16] = GREY
        img[y][14 if y % 2 else 17] = SILVER
    rect(img, 14, 11, 17, 13, BLACK)             # its pull
    rect(img, 15, 12, 16, 12, SILVER)
    return img


def box_with_arrow():
    img = canvas()
    rect(img, 4, 16, 27, 29, DARK_YELLOW)        # box
    frame(img, 4, 16, 27, 29, BLACK)
    rect(img, 4, 16, 27, 18, YELLOW)             # its open top
    frame(img, 4, 16, 27, 18, BLACK)
    rect(img, 13, 19, 18, 29, SILVER)            # tape
    rect(img, 14, 6, 17, 14, GREEN)              # arrow shaft, pointing up
    for i in range(6):                           # arrow head
        rect(img, 10 + i, 6 - i + 2, 21 - i, 6 - i + 2, LIME)
    frame(img, 14, 8, 17, 14, BLACK)
    return img


def ico_bytes(img):
    header = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 4, 0, 640, 0, 0, 16, 0)
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    colour_rows, mask_rows = [], []
    for row in reversed(img):                    # bottom row first
        nibbles = [0 if c is None else c for c in row]
        colour_rows.append(bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, 32, 2)))
        bits = 0
        for c in row:
            bits = (bits << 1) | (1 if c is None else 0)
        mask_rows.append(bits.to_bytes(4, "big"))
    image = header + palette + b"".join(colour_rows) + b"".join(mask_rows)
    assert len(image) == 744
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(image), 22)
    data = directory + entry + image
    assert len(data) == 766
    return data


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    targets = {
        os.path.join(here, "default.ico"): folder_with_zipper(),
        os.path.join(here, "..", "src", "sfx", "vmksfx.ico"): box_with_arrow(),
    }
    for path, img in targets.items():
        with open(path, "wb") as f:
            f.write(ico_bytes(img))


if __name__ == "__main__":
    main()
