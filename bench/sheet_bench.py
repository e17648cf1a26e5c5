#!/usr/bin/python3
"""tolvar-sheet's PNG of 3,000 sprites (the bundled sample's 32 x 32 shapes, grabbed at a hundred
offsets) against optipng -o2 of the same sheet, the cost of -p with a 4096 x 4096 picture, and
the same sheet enlarged four times (52 million pixels, the size that is compressed a row at a
time), two builds side by side in one run, interleaved: each round runs every command of both,
in an order that turns from round to round. Prints each round, the medians with their ranges,
the sizes, the peak memory (no less than this script's own, which a child holds until it starts
the program) and the ratios.

    python3 bench/sheet_bench.py NEW_BUILD [OLD_BUILD] [ROUNDS]
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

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

# A 4096 x 4096 indexed picture for -p: squares of 64 x 64 in 256 colours. Made by a child, as
# a run's peak memory counts what this process holds when it forks.
big = os.path.join(work, "big.png")
subprocess.run([sys.executable, "-c", """
import sys
from PIL import Image
bands = [bytes((x // 64 + by * 3) % 256 for x in range(4096)) * 64 for by in range(64)]
picture = Image.frombytes("P", (4096, 4096), b"".join(bands))
picture.putpalette([v for i in range(256) for v in ((i * 5) % 256, (i * 11) % 256, (i * 17) % 256)])
picture.save(sys.argv[1])
""", big], check=True)

def sheet(build, out, options):
    return [os.path.join(build, "tolvar-sheet"), "-o", out] + options + names


kinds = {"sheet": [], "sheet -p": ["-p", big], "sheet -s 4": ["-s", "4"]}
commands = {}
for side, build in (("new", new_build), ("old", old_build)):
    for kind, options in kinds.items():
        commands[f"{side} {kind}"] = (lambda b, o: lambda out: sheet(b, out, o))(build, options)


def timed(argv):
    """Wall time in seconds and peak resident memory in MiB of one run."""
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} failed: status {status}")
    return seconds, usage.ru_maxrss / 1024


times = {name: [] for name in commands}
sizes = {}
peaks = {}
for r in range(rounds):
    order = list(commands)[r % len(commands):] + list(commands)[:r % len(commands)]
    for name in order:
        out = os.path.join(work, name.replace(" ", "_") + ".png")
        seconds, peaks[name] = timed(commands[name](out))
        times[name].append(seconds)
        sizes[name] = os.path.getsize(out)
        print(f"round {r + 1}: {name:16} {seconds * 1000:8.1f} ms  {sizes[name]:11,} bytes  {peaks[name]:6.1f} MiB",
              flush=True)

optimized = os.path.join(work, "optipng.png")
shutil.copy(os.path.join(work, "new_sheet.png"), optimized)
subprocess.run(["optipng", "-quiet", "-o2", optimized], check=True)
sizes["optipng -o2"] = os.path.getsize(optimized)


def spread(name):
    t = sorted(times[name])
    return f"{statistics.median(t) * 1000:7.1f} ms [{t[0] * 1000:.1f}-{t[-1] * 1000:.1f}]"


print()
for name in commands:
    print(f"{name:16} {spread(name)}  {sizes[name]:11,} bytes  {peaks[name]:6.1f} MiB")
print(f"{'optipng -o2':16} {'':26}  {sizes['optipng -o2']:11,} bytes")
median = {name: statistics.median(t) for name, t in times.items()}
paired = lambda a, b: sorted(x / y for x, y in zip(times[a], times[b]))
for a, b, goal in (("new sheet", "old sheet", "at most 1.5x"), ("new sheet -p", "new sheet", "near 1x"),
                   ("old sheet -p", "old sheet", "today"), ("new sheet -s 4", "old sheet -s 4", "at most 1.5x")):
    ratios = paired(a, b)
    print(f"{a} / {b}: {statistics.median(ratios):.2f}x [{ratios[0]:.2f}-{ratios[-1]:.2f}]  (goal: {goal})")
for side in ("new", "old"):
    print(f"{side} sheet / optipng -o2: {sizes[side + ' sheet'] / sizes['optipng -o2']:.3f}x  (goal: at most 1.05x)")
shutil.rmtree(work, ignore_errors=True)
