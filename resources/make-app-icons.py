#!/usr/bin/env python3
"""Draws the program's desktop icons in the hicolor theme's usual sizes.

The picture is the program's own 32x32 archive icon (default.ico, drawn by
make-icons.py): each size is the icon enlarged by whole pixels to at least
that size, so that its edges stay sharp, then brought to the size with a
smooth filter. Writes OUT/<n>x<n>/apps/vmk-atlas.png.

  python3 make-app-icons.py default.ico OUT
"""
import math
import os
import sys

from PIL import Image

SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source, out = sys.argv[1], sys.argv[2]
    with Image.open(source) as ico:
        art = ico.convert("RGBA")
    for size in SIZES:
        factor = max(1, math.ceil(size / art.width))
        picture = art.resize((art.width * factor, art.height * factor), Image.NEAREST)
        if picture.width != size:
            picture = picture.resize((size, size), Image.LANCZOS)
        folder = os.path.join(out, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        picture.save(os.path.join(folder, "vmk-atlas.png"), optimize=True)


if __name__ == "__main__":
    main()
