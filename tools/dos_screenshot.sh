#!/usr/bin/env bash
# Makes assets/dos_show.png, the README's picture of the DOS example: SHOW.COM, built by
# examples/dos/Makefile from the bundled sample, running in DOSBox (in a window on a virtual X
# display), its first animation playing in the corner; the picture is DOSBox's own screenshot
# (Ctrl+F5). Needs dosbox, nasm, Xvfb and xdotool.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target tolvar-cut
work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
make -s -C "$root/examples/dos" OUT="$work/OUT" CUT="$root/build/tolvar-cut" >/dev/null
display=":$(( 90 + RANDOM % 100 ))"
Xvfb "$display" -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
cd "$work"
# The example's settings, the screenshots taken into the work folder.
sed "/^\[dosbox\]/a captures=$work/capture" "$root/examples/dos/dosbox.conf" >dosbox.conf
HOME="$work" DISPLAY="$display" SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf dosbox.conf \
  -c "mount c $work/OUT" -c "c:" -c "SHOW" -c "exit" >/dev/null 2>&1 &
dosbox_pid=$!
window=""
for _ in $(seq 50); do
  window=$(DISPLAY="$display" xdotool search --class dosbox 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "dos_screenshot: DOSBox opened no window" >&2; exit 1; }
sleep 3  # the program started, a few frames of the animation played
DISPLAY="$display" xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
for _ in $(seq 10); do
  DISPLAY="$display" xdotool key --window "$window" ctrl+F5 >/dev/null 2>&1
  sleep 0.5
  ls capture/*.png >/dev/null 2>&1 && break
done
DISPLAY="$display" xdotool key --window "$window" Escape
wait "$dosbox_pid" || true
shot=$(ls capture/*.png 2>/dev/null | head -1)
[ -n "$shot" ] || { echo "dos_screenshot: DOSBox took no screenshot" >&2; exit 1; }
cp "$shot" "$root/assets/dos_show.png"
echo "assets/dos_show.png: $(file -b "$root/assets/dos_show.png" 2>/dev/null || echo written)"
