#!/usr/bin/python3
"""An independent remap, for the tests: every pixel of a picture given the index of the nearest
colour of a palette by CIE76 (sRGB under D65 to CIELAB, squared distance, ties to the lowest
index), after an exact match of the colour shifted right by 2; alpha below 128, or the picture's
own transparent index, gives the transparent index; reserved entries and the transparent one are
never given to an opaque pixel.

    nearest.py PICTURE PALETTE_HEX TRANSPARENT RESERVED
PALETTE_HEX: 6-bit values as 2 hex digits each, 3 a colour; RESERVED: indices, comma-separated
and FIRST-LAST ranges, comma-separated (or '-'). Prints the indices, one line of space-separated values a row."""
import sys

from PIL import Image


def linear(c):
    v = c / 255.0
    return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4


def f(t):
    d = 6.0 / 29.0
    return t ** (1.0 / 3.0) if t > d * d * d else t / (3 * d * d) + 4.0 / 29.0


def lab(r, g, b):
    r, g, b = linear(r), linear(g), linear(b)
    x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047
    y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b
    z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883
    fx, fy, fz = f(x), f(y), f(z)
    return (116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz))


def main():
    picture, palette_hex, transparent, reserved = sys.argv[1:5]
    values = bytes.fromhex(palette_hex)
    entries = [tuple(values[i:i + 3]) for i in range(0, len(values), 3)]
    transparent = int(transparent)
    held = set()
    for part in ([] if reserved == "-" else reserved.split(",")):
        first, _, last = part.partition("-")
        held.update(range(int(first), int(last or first) + 1))
    reserved = held
    usable = [i for i in range(len(entries)) if i not in reserved and i != transparent]
    widened = [tuple((v * 255 + 31) // 63 for v in e) for e in entries]
    labs = [lab(*w) for w in widened]

    im = Image.open(picture)
    own = None
    if im.mode == "P":
        # An indexed picture by the colours of its entries; tRNS alphas and GIF's transparency.
        own = im.info.get("transparency")
        alphas = own if isinstance(own, bytes) else None
        clear = own if isinstance(own, int) else None
        pal = im.getpalette()
        rgba = []
        for i in im.getdata():
            a = 255
            if alphas is not None and i < len(alphas):
                a = alphas[i]
            if clear is not None and i == clear:
                a = 0
            rgba.append((pal[3 * i], pal[3 * i + 1], pal[3 * i + 2], a))
    else:
        rgba = list(im.convert("RGBA").getdata())
    w, h = im.size
    out = []
    for r, g, b, a in rgba:
        if a < 128:
            out.append(transparent)
            continue
        key = (r >> 2, g >> 2, b >> 2)
        exact = [i for i in usable if entries[i] == key]
        if exact:
            out.append(exact[0])
            continue
        c = lab(r, g, b)
        best = min(usable, key=lambda i: (sum((p - q) ** 2 for p, q in zip(c, labs[i])), i))
        out.append(best)
    for y in range(h):
        print(" ".join(str(v) for v in out[y * w:(y + 1) * w]))


main()
