#!/usr/bin/python3
"""An indexed PNG of 8 bits for the grabber's tests: pixel (x, y) index (7x + 13y) mod 256, entry
i the colour ((3i + 50v) mod 256 for v = 0, 1, 2).

    indexed_png.py WIDTH HEIGHT NAME"""
import sys

from PIL import Image

w, h = int(sys.argv[1]), int(sys.argv[2])
p = Image.new("P", (w, h))
p.putpalette([(i * 3 + v * 50) % 256 for i in range(256) for v in range(3)])
p.putdata([(x * 7 + y * 13) % 256 for y in range(h) for x in range(w)])
p.save(sys.argv[3], bits=8)
