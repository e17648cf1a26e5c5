#!/usr/bin/python3
# Writes an indexed PNG with Pillow from raw bytes, for the cutter's tests: an encoder that is
# not ours. Arguments: OUT WIDTH HEIGHT PIXELS PALETTE [BITS [TRANSPARENT]], PIXELS one byte a
# pixel, PALETTE 8-bit RGB (as many entries as the PNG is to hold); BITS 1, 2, 4 or 8. An OUT
# ending in .gif is Pillow's GIF instead (a GIF89a with TRANSPARENT), its indices as given.
import sys

from PIL import Image

out, width, height, pixels, palette = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
bits = int(sys.argv[6]) if len(sys.argv) > 6 else 8
with open(pixels, "rb") as f:
    data = f.read()
with open(palette, "rb") as f:
    rgb = f.read()
im = Image.frombytes("P", (width, height), data)
im.putpalette(rgb)
extra = {"bits": bits} if bits != 8 else {}
if out.endswith(".gif"):
    extra = {"optimize": False}
if len(sys.argv) > 7:
    extra["transparency"] = int(sys.argv[7])
im.save(out, **extra)
