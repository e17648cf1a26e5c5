#!/usr/bin/python3
"""tolvar-sheet's PNG of 3,000 sprites (the bundled sample's 32 x 32 shapes, grabbed at a hundred
offsets) against optipng -o2 of the same sheet, and the cost of -p with a 4096 x 4096 picture,
two builds side by side in one run, interleaved: each round runs every command of both, in an
order that turns from round to round. Prints each round, the medians with their ranges, the
sizes and the ratios.

    python3 bench/sheet_bench.py NEW_BUILD [OLD_BUILD] [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

from PIL import Image

new_build = sys.argv[1] if len(sys.argv) > 1 else "build"
old_build = sys.argv[2] if len(sys.argv) > 2 else new_build
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 7
root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
work = os.path.join(new_build, "sheet_bench")
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
sample = os.path.join(root, "assets", "sample.pix")

# 3,000 sprite files: the sample's shapes cut at offsets 0, 4, ... 36 across and down.
names = []
for oy in range(0, 40, 4):
    for ox in range(0, 40, 4):
        folder = os.path.join(work, f"o{ox}-{oy}")
        os.makedirs(folder)
        subprocess.run([os.path.join(new_build, "tolvar-cut"), sample, "--cell", "32x32", "--offset", f"{ox},{oy}",
                        "--spacing", "8,8", "-o", folder, "--name", "s{n:4}.PBM"], check=True,
                       stdout=subprocess.DEVNULL)
        names += sorted(os.path.join(folder, n) for n in os.listdir(folder))
names = names[:3000]

# A 4096 x 4096 indexed picture for -p: squares of 64 x 64 in 256 colours.
big = os.path.join(work, "big.png")
bands = [bytes((x // 64 + by * 3) % 256 for x in range(4096)) * 64 for by in range(64)]
picture = Image.frombytes("P", (4096, 4096), b"".join(bands))
picture.putpalette([v for i in range(256) for v in ((i * 5) % 256, (i * 11) % 256, (i * 17) % 256)])
picture.save(big)


def sheet(build, out, with_picture):
    argv = [os.path.join(build, "tolvar-sheet"), "-o", out]
    if with_picture:
        argv += ["-p", big]
    return argv + names


commands = {}
for side, build in (("new", new_build), ("old", old_build)):
    commands[f"{side} sheet"] = (lambda b: lambda out: sheet(b, out, False))(build)
    commands[f"{side} sheet -p"] = (lambda b: lambda out: sheet(b, out, True))(build)


def timed(argv):
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


times = {name: [] for name in commands}
sizes = {}
for r in range(rounds):
    order = list(commands)[r % len(commands):] + list(commands)[:r % len(commands)]
    for name in order:
        out = os.path.join(work, name.replace(" ", "_") + ".png")
        seconds = timed(commands[name](out))
        times[name].append(seconds)
        sizes[name] = os.path.getsize(out)
        print(f"round {r + 1}: {name:14} {seconds * 1000:8.1f} ms  {sizes[name]:9,} bytes", flush=True)

optimized = os.path.join(work, "optipng.png")
shutil.copy(os.path.join(work, "new_sheet.png"), optimized)
subprocess.run(["optipng", "-quiet", "-o2", optimized], check=True)
sizes["optipng -o2"] = os.path.getsize(optimized)


def spread(name):
    t = sorted(times[name])
    return f"{statistics.median(t) * 1000:7.1f} ms [{t[0] * 1000:.1f}-{t[-1] * 1000:.1f}]"


print()
for name in commands:
    print(f"{name:14} {spread(name)}  {sizes[name]:9,} bytes")
print(f"{'optipng -o2':14} {'':26}  {sizes['optipng -o2']:9,} bytes")
median = {name: statistics.median(t) for name, t in times.items()}
paired = lambda a, b: sorted(x / y for x, y in zip(times[a], times[b]))
for a, b, goal in (("new sheet", "old sheet", "at most 1.5x"), ("new sheet -p", "new sheet", "near 1x"),
                   ("old sheet -p", "old sheet", "today")):
    ratios = paired(a, b)
    print(f"{a} / {b}: {statistics.median(ratios):.2f}x [{ratios[0]:.2f}-{ratios[-1]:.2f}]  (goal: {goal})")
for side in ("new", "old"):
    print(f"{side} sheet / optipng -o2: {sizes[side + ' sheet'] / sizes['optipng -o2']:.3f}x  (goal: at most 1.05x)")
shutil.rmtree(work, ignore_errors=True)
