#!/usr/bin/env bash
# Makes assets/cut_sheet.png, the README's picture of tolvar-cut: an indexed PNG sprite sheet
# (sixteen of the bundled sample's 32 x 32 shapes, laid out by tolvar-sheet as a paint program
# would save them, one pixel apart) cut into sprite files by tolvar-cut, and those files laid
# out again by tolvar-sheet in the PNG's own palette, three times enlarged.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target tolvar-cut tolvar-sheet
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$root/assets/sample.pix" "$work/"
cd "$work"
# The sample's shapes lie at 4 + 40 x column, 4 + 40 x row: its first two rows of eight.
mkdir shapes cut
"$root/build/tolvar-cut" sample.pix -o shapes --cell 32x32 --offset 4,4 --spacing 8,8 --count 16 >/dev/null
"$root/build/tolvar-sheet" -p sample.pix -c 8 -o art.png shapes/PBM*.PBM >/dev/null
# The sheet as a user would hand it over: 32 x 32 cells, one pixel between them.
"$root/build/tolvar-cut" art.png -o cut --cell 32x32 --spacing 1,1
"$root/build/tolvar-sheet" -p art.png -c 8 -s 3 -o "$root/assets/cut_sheet.png" cut/PBM*.PBM >/dev/null
