#!/usr/bin/env bash
# Measures what the window's two renderers cost on a private X server (Xvfb, whose OpenGL is drawn
# by the processor, as on most CI machines and remote desktops): bench/renderer_probe.cpp runs with
# TOLVAR_RENDERER=software and =accelerated in turn, ROUNDS times (5), then once with the renderer
# left to Tolvar's own choice. One line of figures per run, then for each figure the median over
# the rounds of both renderers and their ratio.
#
#   tools/renderer_cost.sh [ROUNDS]        (the build in $TOLVAR_BUILD, else build/)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-5}"
probe="${TOLVAR_BUILD:-$root/build}/bench/bench_renderer_probe"
[ -x "$probe" ] || { echo "renderer_cost: $probe is missing; build it first (cmake --build build --target bench_renderer_probe)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "renderer_cost: xvfb-run is not installed (apt-get install xvfb)" >&2; exit 1; }

unset WAYLAND_DISPLAY SDL_VIDEODRIVER
lines="$(mktemp)"
trap 'rm -f "$lines"' EXIT
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash -c '
  for _ in $(seq "$1"); do
    for r in software accelerated; do TOLVAR_RENDERER=$r "$2" </dev/null; done
  done
  env -u TOLVAR_RENDERER "$2" </dev/null' _ "$rounds" "$probe" >"$lines"
cat "$lines"
awk '
  function median(list, n,   a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return a[int((n + 1) / 2)]
  }
  $1 == "software:" || $1 == "accelerated:" {
    r = $1
    if (match($0, /start [0-9.]+/)) start[r] = start[r] " " substr($0, RSTART + 6, RLENGTH - 6)
    if (match($0, /present median [0-9.]+/)) present[r] = present[r] " " substr($0, RSTART + 15, RLENGTH - 15)
    if (match($0, /CPU per frame [0-9.]+/)) cpu[r] = cpu[r] " " substr($0, RSTART + 14, RLENGTH - 14)
    if (match($0, /key to frame median [0-9.]+/)) key[r] = key[r] " " substr($0, RSTART + 20, RLENGTH - 20)
  }
  END {
    printf "%-22s %12s %12s %8s\n", "median over rounds", "software", "accelerated", "acc/sw"
    s = median(start["software:"]); a = median(start["accelerated:"]); printf "%-22s %9.2f ms %9.2f ms %8.2f\n", "start", s, a, a / s
    s = median(present["software:"]); a = median(present["accelerated:"]); printf "%-22s %9.3f ms %9.3f ms %8.2f\n", "present (wall)", s, a, a / s
    s = median(cpu["software:"]); a = median(cpu["accelerated:"]); printf "%-22s %9.3f ms %9.3f ms %8.2f\n", "CPU per frame", s, a, a / s
    s = median(key["software:"]); a = median(key["accelerated:"]); printf "%-22s %9.3f ms %9.3f ms %8.2f\n", "key to frame", s, a, a / s
  }' "$lines"
