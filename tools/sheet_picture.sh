#!/usr/bin/env bash
# Makes assets/sheet.png, the README's picture of tolvar-sheet: twelve sprites grabbed from the
# bundled sample by the real grabber (window input replayed from a script, no display needed),
# laid out by tolvar-sheet in the sample's palette, three times enlarged.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target tolvar tolvar-sheet
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root/build/fixed6x8.fnt" "$root/assets/sample.pix" "$work/"
cd "$work"
# The rectangle starts at 150/85; the sample's 32 x 32 shapes lie at 4 + 40 x column, 4 + 40 x row.
{
  echo "move -146 -81"
  at_x=4 at_y=4
  for cell in 1 2 3 5 7 8 12 15 19 21 31 37; do
    x=$(( 4 + (cell - 1) % 8 * 40 )) y=$(( 4 + (cell - 1) / 8 * 40 ))
    echo "move $(( x - at_x )) $(( y - at_y ))"
    echo "text S"
    echo "key 32"
    at_x=$x at_y=$y
  done
  echo "key 27"
} > steps.txt
echo 1 | TOLVAR_SCRIPT=steps.txt "$root/build/tolvar" sample.pix 32 32 >/dev/null
"$root/build/tolvar-sheet" -p sample.pix -c 6 -s 3 -o "$root/assets/sheet.png"
