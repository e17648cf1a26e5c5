#!/usr/bin/env bash
# Builds Tolvar and starts it on the bundled sample picture, in a scratch directory that holds
# the font file; the sprites you save land there too. Extra arguments go to tolvar (sprite width
# and height).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/tools/setup.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target tolvar
work="$root/build/play"
mkdir -p "$work"
cp "$root/build/fixed6x8.fnt" "$work/"
cp "$root/assets/sample.pix" "$work/"
cd "$work"
echo "Sprites go to $work"
exec "$root/build/tolvar" sample.pix "$@"
