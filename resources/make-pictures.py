#!/usr/bin/env python3
"""Draws the program's four animated pictures and writes them as GIF files.

  Zip2Files.gif  files fly out of the zipped folder and land in a stack
                 (the browser window opened on its Extract page)
  Zip2Exe.gif    the zipped folder turns into a program window
                 (the browser window opened on its self-extractor page)
  ZipRun.gif     files fly into the zipped folder while a bar fills
                 (the backup window while it archives)
  ZipErr.gif     the zipped folder with a blinking red cross
                 (the backup window after a failure)

The browser's two pictures are 80 x 80 pixels, the backup window's status
pictures 48 x 48 (they sit in its bottom row). All are drawn on an 80-unit
square four times larger and scaled down so the edges are smooth, on a
transparent background, looping for ever. Needs Pillow
(Debian package python3-pil).

Usage: make-pictures.py OUTPUT_FOLDER
"""
import math
import os
import sys

from PIL import Image, ImageDraw

SIZE = 80
SCALE = 4
FRAMES = 12
BACKGROUND = (239, 239, 239)  # the window colour, made transparent
FOLDER = (250, 204, 60)
FOLDER_DARK = (196, 146, 20)
OUTLINE = (70, 60, 40)
ZIPPER = (90, 90, 90)
PAPER = (255, 255, 255)
INK = (120, 130, 150)
BLUE = (40, 100, 200)
GREEN = (40, 160, 70)
RED = (210, 40, 40)


def s(v):
    return int(round(v * SCALE))


def box(x0, y0, x1, y1):
    return [s(x0), s(y0), s(x1), s(y1)]


def zipped_folder(d, x, y, w=40, h=30):
    """A yellow folder closed by a zipper, its top-left corner at (x, y)."""
    d.rounded_rectangle(box(x, y, x + w * 0.45, y + 8), radius=s(2), fill=FOLDER_DARK,
                        outline=OUTLINE, width=s(1))
    d.rounded_rectangle(box(x, y + 4, x + w, y + h), radius=s(3), fill=FOLDER,
                        outline=OUTLINE, width=s(1))
    cx = x + w / 2
    d.line(box(cx, y + 5, cx, y + h - 1), fill=ZIPPER, width=s(2))
    for i in range(int(h / 3) - 1):
        ty = y + 6 + i * 3
        d.line(box(cx - 2.5, ty, cx + 2.5, ty), fill=ZIPPER, width=s(1))
    d.rounded_rectangle(box(cx - 3, y + h - 9, cx + 3, y + h - 3), radius=s(1),
                        fill=(200, 200, 200), outline=OUTLINE, width=s(1))


def sheet(d, x, y, w=12, h=15, tilt=0.0):
    """A sheet of paper with a folded corner and three lines of text."""
    pts = [(x, y), (x + w - 4, y), (x + w, y + 4), (x + w, y + h), (x, y + h)]
    c, sn = math.cos(tilt), math.sin(tilt)
    mx, my = x + w / 2, y + h / 2

    def rot(p):
        px, py = p[0] - mx, p[1] - my
        return (s(mx + px * c - py * sn), s(my + px * sn + py * c))

    d.polygon([rot(p) for p in pts], fill=PAPER, outline=OUTLINE, width=s(1))
    for i in range(3):
        ly = y + 6 + i * 3
        d.line([rot((x + 2, ly)), rot((x + w - 3, ly))], fill=INK, width=s(1))


def program_window(d, x, y, w, h, lit):
    d.rectangle(box(x, y, x + w, y + h), fill=(225, 225, 225), outline=OUTLINE, width=s(1))
    d.rectangle(box(x + 1, y + 1, x + w - 1, y + 6), fill=BLUE)
    d.rectangle(box(x + w - 5, y + 2, x + w - 2, y + 5), fill=(230, 80, 60))
    if lit:
        # A green arrow leaving a small box: the program unpacks itself.
        d.rectangle(box(x + 3, y + 14, x + 12, y + h - 5), fill=FOLDER, outline=OUTLINE,
                    width=s(1))
        d.polygon([(s(x + 14), s(y + 11)), (s(x + w - 2), s(y + 11 + (h - 14) / 2)),
                   (s(x + 14), s(y + h - 3))], fill=GREEN, outline=OUTLINE)


def arrow(d, x0, x1, y, colour, progress):
    xe = x0 + (x1 - x0) * progress
    d.line(box(x0, y, xe, y), fill=colour, width=s(3))
    d.polygon([(s(xe), s(y - 5)), (s(xe + 6), s(y)), (s(xe), s(y + 5))], fill=colour)


def along(t, start, end, lift):
    """A point on an arc from start to end, lifted in the middle."""
    x = start[0] + (end[0] - start[0]) * t
    y = start[1] + (end[1] - start[1]) * t - lift * math.sin(math.pi * t)
    return x, y


def zip2files(i):
    img, d = canvas()
    zipped_folder(d, 4, 40)
    landed = i // 4
    for k in range(landed):
        sheet(d, 58, 58 - k * 5)
    t = (i % 4) / 4.0
    if landed < 3:
        x, y = along(t, (20, 38), (58, 58 - landed * 5), 30)
        sheet(d, x, y, tilt=(1 - t) * 0.8)
    return img


def zip2exe(i):
    img, d = canvas()
    zipped_folder(d, 2, 26, 32, 28)
    arrow(d, 35, 42, 40, BLUE, min(1.0, i / 6.0))
    program_window(d, 50, 22, 28, 34, lit=(i >= 7 and i % 2 == 1) or i >= 9)
    return img


def ziprun(i):
    img, d = canvas()
    zipped_folder(d, 36, 28)
    t = (i % 4) / 4.0
    x, y = along(t, (2, 10), (46, 34), 14)
    sheet(d, x, y, w=10, h=13, tilt=t * 1.2)
    d.rectangle(box(6, 66, 74, 74), fill=PAPER, outline=OUTLINE, width=s(1))
    filled = 6 + 68 * (i + 1) / FRAMES
    d.rectangle(box(7, 67, filled - 1, 73), fill=GREEN)
    return img


def ziperr(i):
    img, d = canvas()
    zipped_folder(d, 10, 22, 50, 40)
    if i % 4 < 3:
        r = 14 if i % 4 == 1 else 12
        cx, cy = 60, 24
        d.ellipse(box(cx - r, cy - r, cx + r, cy + r), fill=RED, outline=OUTLINE, width=s(1))
        k = r * 0.45
        d.line(box(cx - k, cy - k, cx + k, cy + k), fill=PAPER, width=s(3))
        d.line(box(cx - k, cy + k, cx + k, cy - k), fill=PAPER, width=s(3))
    return img


def canvas():
    img = Image.new("RGB", (SIZE * SCALE, SIZE * SCALE), BACKGROUND)
    return img, ImageDraw.Draw(img)


def save_gif(path, frames, duration, size):
    small = [f.resize((size, size), Image.LANCZOS) for f in frames]
    # One palette for all frames, its last entry the transparent background.
    strip = Image.new("RGB", (size * len(small), size))
    for n, f in enumerate(small):
        strip.paste(f, (n * size, 0))
    palette = strip.quantize(colors=255, method=Image.Quantize.MEDIANCUT).getpalette()[:255 * 3]
    palette += list(BACKGROUND)
    palette_image = Image.new("P", (1, 1))
    palette_image.putpalette(palette)
    out = []
    for f in small:
        q = f.quantize(palette=palette_image, dither=Image.Dither.NONE)
        mask = Image.eval(f.convert("L"), lambda v: 0)
        pixels = f.load()
        for y in range(size):
            for x in range(size):
                if pixels[x, y] == BACKGROUND:
                    mask.putpixel((x, y), 255)
        q.paste(255, mask=mask)
        out.append(q)
    out[0].save(path, save_all=True, append_images=out[1:], duration=duration, loop=0,
                transparency=255, disposal=2, optimize=False)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, draw, duration, size in (("Zip2Files.gif", zip2files, 120, 80),
                                       ("Zip2Exe.gif", zip2exe, 150, 80),
                                       ("ZipRun.gif", ziprun, 110, 48),
                                       ("ZipErr.gif", ziperr, 180, 48)):
        save_gif(os.path.join(folder, name), [draw(i) for i in range(FRAMES)], duration, size)


if __name__ == "__main__":
    main()
