#!/usr/bin/python3
# Decodes a PNG with Pillow, for the tests: an independent reading of what tolvar-sheet wrote or
# the cutter reads. Prints the mode and size, the palette (768 numbers), the indices that are
# transparent ("-" for none) and the pixels' indices as hex, one line each.
import sys

from PIL import Image

with Image.open(sys.argv[1]) as im:
    im.load()
    print(im.format, im.mode, im.width, im.height)
    palette = im.getpalette() or []
    print(" ".join(str(v) for v in palette))
    t = im.info.get("transparency")
    if t is None:
        clear = []
    elif isinstance(t, int):
        clear = [t]
    else:
        clear = [i for i, a in enumerate(t) if a < 255]
    print(" ".join(str(i) for i in clear) if clear else "-")
    print(bytes(im.getdata()).hex() if im.mode == "P" else "")
