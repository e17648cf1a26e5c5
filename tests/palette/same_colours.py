#!/usr/bin/python3
"""How many pixels of the second picture are not the first's colour as the VGA shows it (each
channel shifted right by 2, then widened back as (v * 255 + 31) / 63).

    same_colours.py SOURCE SHOWN"""
import sys

from PIL import Image

source = Image.open(sys.argv[1]).convert("RGB")
shown = Image.open(sys.argv[2]).convert("RGB")
w, h = source.size
vga = lambda c: tuple(((v >> 2) * 255 + 31) // 63 for v in c)
print(sum(vga(source.getpixel((x, y))) != shown.getpixel((x, y)) for y in range(h) for x in range(w)))
