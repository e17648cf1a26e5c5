#!/usr/bin/env bash
# Measures the CPU that a program waiting for the user costs: it runs the program with its window
# on a private X server (Xvfb), waits until the window is up, and prints the processor time it
# used over the measuring period as a percentage of one core, and how often it woke up.
#
#   tools/idle_cpu.sh                        the probe: mode 13h and a busy loop on kbhit
#   tools/idle_cpu.sh -- build/bench/bench_idle_probe --spin
#                                            the probe redrawing on every pass of its loop
#   tools/idle_cpu.sh -k 1 -- build/tolvar sample.pix
#                                            Tolvar in its grab loop, "1" answering the mode menu
#   tools/idle_cpu.sh -b 2 -k 1 -- build/tolvar sample.pix
#                                            the same with the middle button held, so that the
#                                            grab loop redraws on every pass
#   tools/idle_cpu.sh -k 1 -t s -- build/tolvar sample.pix
#                                            the "saved" box, "s" typed in the window
#
# Options: -s SECONDS measuring period (5), -w SECONDS settling time after the window appears (1),
# -k KEYS bytes for standard input (printf escapes allowed), -b BUTTON mouse button held during
# the measurement (1 left, 2 middle, 3 right), -t KEYS keys typed in the window once it is up
# (xdotool key names, blank-separated), -d DIR working directory of the program.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=5
warmup=1
keys=""
button=""
window_keys=""
workdir="$PWD"
while getopts "s:w:k:b:t:d:h" opt; do
  case "$opt" in
    s) seconds="$OPTARG" ;;
    w) warmup="$OPTARG" ;;
    k) keys="$OPTARG" ;;
    b) button="$OPTARG" ;;
    t) window_keys="$OPTARG" ;;
    d) workdir="$OPTARG" ;;
    *) sed -n '2,25p' "$0"; exit 0 ;;
  esac
done
shift $((OPTIND - 1))
[ "${1:-}" = "--" ] && shift
if [ $# -eq 0 ]; then
  probe=""
  for dir in "${TOLVAR_BUILD:-}" "$root/build" "$root"/build-*; do
    if [ -n "$dir" ] && [ -x "$dir/bench/bench_idle_probe" ]; then probe="$dir/bench/bench_idle_probe"; break; fi
  done
  if [ -z "$probe" ]; then
    echo "idle_cpu: no bench_idle_probe found; build it first (cmake --build build --target bench_idle_probe)" >&2
    exit 1
  fi
  set -- "$probe"
fi
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "idle_cpu: $tool is not installed" >&2; exit 1; }
done

tmp="$(mktemp -d)"
xvfb_pid=""
prog_pid=""
feeder=""
cleanup() {
  [ -n "$feeder" ] && kill "$feeder" 2>/dev/null || true
  if [ -n "$prog_pid" ] && kill -0 "$prog_pid" 2>/dev/null; then
    kill -TERM "$prog_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$prog_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$prog_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill -TERM "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# The server picks a free display itself and names it once it accepts connections.
exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 200); do [ -s "$tmp/display" ] && break; sleep 0.05; done
[ -s "$tmp/display" ] || { echo "idle_cpu: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"
unset WAYLAND_DISPLAY SDL_VIDEODRIVER

# Standard input: the keys, then a pipe that stays open, so that the program never sees its end.
mkfifo "$tmp/stdin"
(printf "$keys"; exec sleep 100000) >"$tmp/stdin" &
feeder=$!
(cd "$workdir" && exec "$@" <"$tmp/stdin" >"$tmp/out" 2>"$tmp/err") &
prog_pid=$!

if ! window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Tolvar( - .*)?$' 2>/dev/null | head -n1) || [ -z "$window" ]; then
  echo "idle_cpu: no Tolvar window appeared; the program said:" >&2
  cat "$tmp/out" "$tmp/err" >&2
  kill "$feeder" 2>/dev/null || true
  exit 1
fi
if [ -n "$window_keys" ]; then
  sleep 0.3
  # shellcheck disable=SC2086
  xdotool key --window "$window" $window_keys
fi
if [ -n "$button" ]; then
  xdotool mousemove --window "$window" 10 10 mousedown "$button"
fi
sleep "$warmup"

ticks() { awk '{print $14 + $15}' "/proc/$prog_pid/stat"; }
# Each time one of its threads went to sleep of its own accord: how often the program woke up.
sleeps() { cat /proc/"$prog_pid"/task/*/status | awk '/^voluntary_ctxt_switches/ {s += $2} END {print s}'; }
hz=$(getconf CLK_TCK)
start_ticks=$(ticks)
start_sleeps=$(sleeps)
start_ns=$(date +%s%N)
sleep "$seconds"
end_ticks=$(ticks)
end_sleeps=$(sleeps)
end_ns=$(date +%s%N)
kill -0 "$prog_pid" 2>/dev/null || { echo "idle_cpu: the program ended during the measurement" >&2; exit 1; }
[ -n "$button" ] && xdotool mouseup "$button"
kill "$feeder" 2>/dev/null || true

awk -v t=$((end_ticks - start_ticks)) -v w=$((end_sleeps - start_sleeps)) -v hz="$hz" -v ns=$((end_ns - start_ns)) -v cmd="$*" 'BEGIN {
  secs = ns / 1e9
  printf "idle CPU: %.2f %% of one core, %.1f wake-ups/s over %.1f s (%s)\n", 100 * t / hz / secs, w / secs, secs, cmd
}'
