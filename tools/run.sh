#!/usr/bin/env bash
# Builds Tolvar (without its tests) and starts it on the bundled sample picture, in a scratch
# directory where the sprites you save land; the program finds its font beside itself. Extra
# arguments go to tolvar (sprite width and height).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh" run
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_TESTS=OFF -DTOLVAR_BENCH=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target tolvar tolvar_font_file
work="$root/build/play"
mkdir -p "$work"
cp "$root/assets/sample.pix" "$work/"
cd "$work"
echo "Sprites go to $work"
exec "$root/build/tolvar" sample.pix "$@"
