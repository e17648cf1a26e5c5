#!/usr/bin/python3
"""tolvar-cut on a 4096 x 4096 indexed PNG cut into 32 x 32 cells (16,384 sprite files), side by
side in one run and interleaved with the floor (bench_cut_floor: only creating and writing the same
16,384 files the same way) and with ImageMagick's -crop 32x32 of the same sheet. Prints each
round, the medians, the ratios and the peak resident memory of each. Then a big sheet: a 16384 x
16384 indexed PNG cut into its 256 cells of 1020 x 255 (--spacing 4,769), the time and the peak
resident memory of the cut, and of another build's beside it, interleaved, when one is named.

    python3 bench/cut_bench.py [BUILD_DIR] [ROUNDS] [OTHER_BUILD_DIR]
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

from PIL import Image


def make_sheet(picture, side=4096, cell=32):
    """A sheet of 128 x 128 cells, mostly flat background with a figure in each, as sheets are."""
    tiles = []
    for t in range(16):
        rows = []
        for y in range(cell):
            row = bytearray(cell)
            for x in range(cell):
                if (x - 16) ** 2 + (y - 16) ** 2 < (6 + t) ** 2:
                    row[x] = 1 + (x * 3 + y * 5 + t * 17) % 255
            rows.append(bytes(row))
        tiles.append(rows)
    lines = []
    for cy in range(side // cell):
        for y in range(cell):
            lines.append(b"".join(tiles[(cx + cy) % 16][y] for cx in range(side // cell)))
    sheet = Image.frombytes("P", (side, side), b"".join(lines))
    sheet.putpalette([v for i in range(256) for v in (i, 255 - i, (i * 7) % 256)])
    sheet.save(picture)


def make_big_sheet(picture, side=16384):
    """Mostly flat, a figure in each 1024 x 1024 block, as a big sheet of large sprites is."""
    from PIL import ImageDraw
    sheet = Image.new("P", (side, side), 0)
    draw = ImageDraw.Draw(sheet)
    for by in range(0, side, 1024):
        for bx in range(0, side, 1024):
            t = (bx // 1024 + by // 1024 * 16) % 200
            draw.ellipse((bx + 40, by + 10, bx + 500 + t, by + 240), fill=1 + t)
            draw.rectangle((bx + 600, by + 20, bx + 1000, by + 200), fill=50 + t)
    sheet.putpalette([v for i in range(256) for v in (i, 255 - i, (i * 7) % 256)])
    sheet.save(picture)


if len(sys.argv) == 3 and sys.argv[1] == "--make-sheet":
    make_sheet(sys.argv[2])
    sys.exit(0)
if len(sys.argv) == 3 and sys.argv[1] == "--make-big-sheet":
    make_big_sheet(sys.argv[2])
    sys.exit(0)

build = sys.argv[1] if len(sys.argv) > 1 else "build"
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
other = sys.argv[3] if len(sys.argv) > 3 else None
work = os.path.join(build, "cut_bench")
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)

side, cell = 4096, 32
picture = os.path.join(work, "sheet.png")
# The sheet is made in a process of its own, so that this one stays small: a child's peak
# resident memory counts what it shared with this process before it started its program.
subprocess.run([sys.executable, __file__, "--make-sheet", picture], check=True)
sprites = (side // cell) ** 2

commands = {
    "tolvar-cut": lambda out: [os.path.join(build, "tolvar-cut"), picture, "--cell", "32x32", "-o", out],
    "floor": lambda out: [os.path.join(build, "bench", "bench_cut_floor"), out, str(sprites), str(2 + cell * cell)],
    "ImageMagick": lambda out: ["convert", picture, "-crop", "32x32", "+repage", os.path.join(out, "%05d.png")],
}


def timed(argv):
    """Wall seconds and peak resident kilobytes of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} failed with status {status}")
    return seconds, usage.ru_maxrss


times = {name: [] for name in commands}
peaks = {name: 0 for name in commands}
for r in range(rounds):
    # Each round in another order, so that no side always follows the same one.
    order = list(commands)[r % 3:] + list(commands)[:r % 3]
    for name in order:
        out = os.path.join(work, "out")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        subprocess.run(["sync"])
        seconds, peak = timed(commands[name](out))
        if len(os.listdir(out)) != sprites:
            sys.exit(f"{name} wrote {len(os.listdir(out))} files, not {sprites}")
        times[name].append(seconds)
        peaks[name] = max(peaks[name], peak)
        print(f"round {r + 1}: {name:12} {seconds:8.3f} s  peak RSS {peak / 1024:7.1f} MiB", flush=True)

median = {name: statistics.median(t) for name, t in times.items()}
print()
for name in commands:
    print(f"{name:12} median {median[name]:8.3f} s  peak RSS {peaks[name] / 1024:7.1f} MiB")
print(f"tolvar-cut / floor:       {median['tolvar-cut'] / median['floor']:.2f}x  (goal: at most 1.5x)")
print(f"ImageMagick / tolvar-cut: {median['ImageMagick'] / median['tolvar-cut']:.1f}x  (goal: at least 20x)")
print(f"the sheet's pixels: {side * side / 1048576:.0f} MiB")

big = os.path.join(work, "big.png")
subprocess.run([sys.executable, __file__, "--make-big-sheet", big], check=True)
builds = {"this build": build}
if other:
    builds["other build"] = other
big_times = {name: [] for name in builds}
big_peaks = {name: 0 for name in builds}
for r in range(rounds):
    order = list(builds)[r % len(builds):] + list(builds)[:r % len(builds)]
    for name in order:
        out = os.path.join(work, "out")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        subprocess.run(["sync"])
        seconds, peak = timed([os.path.join(builds[name], "tolvar-cut"), big, "--cell", "1020x255", "--spacing",
                               "4,769", "-o", out])
        if len(os.listdir(out)) != 256:
            sys.exit(f"{name} wrote {len(os.listdir(out))} files, not 256")
        big_times[name].append(seconds)
        big_peaks[name] = max(big_peaks[name], peak)
        print(f"round {r + 1}: big sheet, {name:11} {seconds:8.3f} s  peak RSS {peak / 1024:7.1f} MiB", flush=True)
print()
for name in builds:
    t = sorted(big_times[name])
    print(f"big sheet, {name:11} median {statistics.median(t):8.3f} s [{t[0]:.3f}-{t[-1]:.3f}]"
          f"  peak RSS {big_peaks[name] / 1024:7.1f} MiB  (goal: at most 32 MiB)")
if other:
    ratios = sorted(a / b for a, b in zip(big_times["this build"], big_times["other build"]))
    print(f"big sheet, this / other build: {statistics.median(ratios):.2f}x [{ratios[0]:.2f}-{ratios[-1]:.2f}]")
shutil.rmtree(work, ignore_errors=True)
