#!/usr/bin/env python3
"""What hostile GIF files cost the conversion: bytes written, CPU time and peak resident memory
of whole tolvar processes, for two builds side by side, runs interleaved.

    tools/gif_bomb_bench.py [--runs N] A_TOLVAR B_TOLVAR

The files, generated here, are about 1 MiB each:
  bomb   a 360 x 480 GIF87a whose one image (code size 2) chains its table to a 4,091-pixel
         string and then repeats that code: about 2.8 GB of pixels
  tiny   69,905 images of 1 x 1 pixel on a 1 x 1 screen

Each process runs in a fresh directory holding the font and the picture ($TMPDIR points there
too). When it has got to the mode menu, the bytes it has handed to write() are taken
(/proc/PID/io wchar, less what it printed) and its standard input is closed, which ends it; its
user + system CPU time and peak resident set come from its end. Files left in the directory are
listed.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile


def le16(v):
    return bytes([v & 0xFF, (v >> 8) & 0xFF])


def sub_blocks(data):
    out = bytearray()
    for at in range(0, len(data), 255):
        piece = data[at:at + 255]
        out.append(len(piece))
        out += piece
    out.append(0)
    return bytes(out)


class Packer:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.bits = 0

    def put(self, code, width):
        self.acc |= code << self.bits
        self.bits += width
        while self.bits >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.bits -= 8

    def done(self):
        if self.bits:
            self.out.append(self.acc & 0xFF)
        return bytes(self.out)


def palette(entries):
    return bytes((i * 37 + k * 11) & 0xFF for i in range(entries) for k in range(3))


def bomb(size=1 << 20):
    head = b"GIF87a" + le16(360) + le16(480) + b"\x91\x00\x00" + palette(4)
    head += b"," + le16(0) + le16(0) + le16(360) + le16(480) + b"\x00" + b"\x02"
    # Clear, 0, then each free code as it becomes defined (a string one pixel longer each time),
    # up to 4095; then 4095 again and again at 12 bits, and the end code.
    p = Packer()
    width, nxt = 3, 6
    p.put(4, width)
    p.put(0, width)
    for code in range(6, 4096):
        p.put(code, width)
        nxt += 1
        if nxt >= (1 << width) and width < 12:
            width += 1
    chain = len(p.out)
    # Room for the repeats: the data with its sub-block lengths, the end code and ';'.
    room = (size - len(head) - 2) * 255 // 256 - chain - 2
    repeats = room * 8 // 12
    for _ in range(repeats):
        p.put(4095, 12)
    p.put(5, 12)
    return head + sub_blocks(p.done()) + b";"


def tiny(images=69905):
    head = b"GIF87a" + le16(1) + le16(1) + b"\x80\x00\x00" + palette(2)
    p = Packer()
    p.put(4, 3)
    p.put(1, 3)
    p.put(5, 3)
    one = b"," + le16(0) + le16(0) + le16(1) + le16(1) + b"\x00" + b"\x02" + sub_blocks(p.done())
    return head + one * images + b";"


def written_so_far(pid):
    with open(f"/proc/{pid}/io") as f:
        io = dict(line.split(": ") for line in f.read().splitlines())
    return int(io["wchar"])


def measure(tolvar, font, name, data):
    work = tempfile.mkdtemp(prefix="tolvar-bench-")
    try:
        shutil.copy(font, os.path.join(work, "fixed6x8.fnt"))
        with open(os.path.join(work, name), "wb") as f:
            f.write(data)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "TOLVAR_SCRIPT")}
        env["TMPDIR"] = work
        proc = subprocess.Popen([tolvar, name], cwd=work, env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        out = b""
        written = 0
        printed = 0
        while True:
            chunk = os.read(proc.stdout.fileno(), 65536)
            if not chunk:
                break
            out += chunk
            if b"Please select a graphics mode..." in out and not proc.stdin.closed:
                written = written_so_far(proc.pid)
                printed = len(out)
                proc.stdin.close()
        _, status, usage = os.wait4(proc.pid, 0)
        proc.returncode = status
        cpu = usage.ru_utime + usage.ru_stime
        left = sorted(set(os.listdir(work)) - {"fixed6x8.fnt", name})
        return written - printed, cpu, usage.ru_maxrss * 1024, left
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("a")
    parser.add_argument("b")
    args = parser.parse_args()
    args.a, args.b = os.path.abspath(args.a), os.path.abspath(args.b)
    font = os.path.join(os.path.dirname(os.path.abspath(args.b)), "fixed6x8.fnt")
    files = {"bomb": ("bomb.gif", bomb()), "tiny": ("tiny.gif", tiny())}
    for label, (name, data) in files.items():
        print(f"{label}: {len(data)} bytes")
    print()
    print(f"{'file':6} {'build':5} {'written bytes':>15} {'CPU s':>8} {'peak RSS MB':>12}  left behind")
    for label, (name, data) in files.items():
        results = {"A": [], "B": []}
        for _ in range(args.runs):
            for side, tolvar in (("A", args.a), ("B", args.b)):
                results[side].append(measure(tolvar, font, name, data))
        medians = {}
        for side in ("A", "B"):
            runs = results[side]
            med = lambda k: sorted(r[k] for r in runs)[len(runs) // 2]
            medians[side] = (med(0), med(1), med(2))
            left = sorted({x for r in runs for x in r[3]})
            print(f"{label:6} {side:5} {medians[side][0]:>15,} {medians[side][1]:>8.2f} "
                  f"{medians[side][2] / 1e6:>12.1f}  {' '.join(left) or '-'}")
        ratio = lambda k: medians["A"][k] / medians["B"][k] if medians["B"][k] else float("inf")
        print(f"{label:6} A/B   {ratio(0):>15.0f} {ratio(1):>8.1f} {ratio(2):>12.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
