#!/usr/bin/env bash
# Builds Tolvar and its companions (without the tests) and then starts it on the bundled sample
# picture, in a scratch directory where the sprites you save land; the program finds its font
# beside itself. The two steps can be taken one at a time:
#
#   tools/run.sh [WIDTH HEIGHT]              build, and once the build is done, run
#   tools/run.sh --build-only                build (and install what building needs)
#   tools/run.sh --run-only [WIDTH HEIGHT]   run what was built
#
# so that a time limit (`timeout 60 tools/run.sh --run-only`) counts the program alone. WIDTH and
# HEIGHT go to tolvar as the sprite size. The program opens a window: it needs a desktop, or an X
# server such as Xvfb (`xvfb-run tools/run.sh --run-only`).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build=yes run=yes
case "${1:-}" in
    --build-only) run=no; shift ;;
    --run-only) build=no; shift ;;
esac

if [ $build = yes ]; then
    bash "$root/tools/setup.sh" run
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_TESTS=OFF -DTOLVAR_BENCH=OFF >/dev/null
    cmake --build "$root/build" -j"$(nproc)" --target tolvar tolvar-sheet tolvar-cut tolvar-palette tolvar_font_file
fi
[ $run = yes ] || exit 0

if [ ! -x "$root/build/tolvar" ]; then
    echo "Nothing built yet: run tools/run.sh --build-only first" >&2
    exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: run this on a desktop, or under Xvfb (xvfb-run bash tools/run.sh --run-only)" >&2
    exit 1
fi
work="$root/build/play"
mkdir -p "$work"
cp "$root/assets/sample.pix" "$work/"
cd "$work"
echo "Sprites go to $work"
exec "$root/build/tolvar" sample.pix "$@"
