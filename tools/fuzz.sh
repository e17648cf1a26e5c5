#!/usr/bin/env bash
# Builds the picture readers' fuzzers (clang, libFuzzer, AddressSanitizer, UndefinedBehavior-
# Sanitizer) and runs each for a while, starting from the corpus in fuzz/corpus. CI runs it before
# the tests (.ci/run); a crash, leak or timeout fails the run.
#
#   tools/fuzz.sh [SECONDS] [NAME...]      NAME: delzw gif pcx iff pix pipeline png (default: all)
#
# SECONDS is the time per fuzzer (default 60). Environment:
#   FUZZ_JOBS      parallel fuzzing processes per fuzzer (default 1; libFuzzer's -fork)
#   FUZZ_MALLOC_MB a single allocation above this many MiB is reported (default 64: no reader
#                  may ask for more than a picture of the largest screen)
#   FUZZ_BUILD     build directory (default build-fuzz)
# The growing corpora live in $FUZZ_BUILD/corpus/NAME, findings in $FUZZ_BUILD/findings/NAME.
# To replay one input: $FUZZ_BUILD/fuzz_NAME FILE. A finding joins fuzz/corpus/NAME (as
# regress_*, written by fuzz/make_seeds.cpp where it can be built by hand) together with its fix;
# the tests replay that corpus on every build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-60}
[ $# -gt 0 ] && shift
names=("$@")
[ ${#names[@]} -eq 0 ] && names=(delzw gif pcx iff pix pipeline png)
jobs=${FUZZ_JOBS:-1}
malloc_mb=${FUZZ_MALLOC_MB:-64}
build=${FUZZ_BUILD:-build-fuzz}
case $build in /*) ;; *) build="$root/$build" ;; esac

bash tools/setup.sh test
clang=$(command -v clang++-14 || command -v clang++)
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER="$clang" >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

# More seeds: pictures from Debian's encoders where they are installed.
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"/{pcx,gif,pipeline}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if command -v pgmramp >/dev/null && command -v ppmtopcx >/dev/null; then
    pgmramp -diagonal 19 9 | pgmtoppm red-blue > "$tmp/ramp.ppm"
    ppmtopcx -8bit "$tmp/ramp.ppm" > "$seeds/pcx/ppmtopcx.pcx" 2>/dev/null || true
    if command -v pamtogif >/dev/null; then
        pamtogif "$tmp/ramp.ppm" > "$seeds/gif/pamtogif.gif" 2>/dev/null || true
    fi
fi
if [ -x /usr/bin/convert ]; then
    /usr/bin/convert -size 23x11 plasma:fractal -seed 7 -colors 64 -type Palette \
        "PCX:$seeds/pcx/imagemagick.pcx" 2>/dev/null || true
fi
for f in "$seeds"/pcx/ppmtopcx.pcx "$seeds"/pcx/imagemagick.pcx; do
    [ -s "$f" ] && { printf '\001'; cat "$f"; } > "$seeds/pipeline/$(basename "$f")"
done
[ -s "$seeds/gif/pamtogif.gif" ] && { printf '\002'; cat "$seeds/gif/pamtogif.gif"; } > "$seeds/pipeline/pamtogif.gif"

# Inputs up to 64 KiB where the GIF decoder is reached: a few kilobytes of raster data can
# decode to hundreds of megabytes, and the longest outputs are where the bounds matter.
max_len() {
    case $1 in delzw|gif|pipeline) echo 65536 ;; *) echo 4096 ;; esac
}

status=0
for name in "${names[@]}"; do
    corpus="$build/corpus/$name"
    findings="$build/findings/$name"
    mkdir -p "$corpus" "$findings" "$seeds/$name"
    dirs=("$corpus" "$root/fuzz/corpus/$name" "$seeds/$name")
    options=(-max_total_time="$seconds" -timeout=10 -malloc_limit_mb="$malloc_mb" -close_fd_mask=1
             -max_len="$(max_len "$name")" -artifact_prefix="$findings/" -print_final_stats=1)
    [ "$jobs" -gt 1 ] && options+=(-fork="$jobs")
    echo "== $name: ${seconds}s, $jobs process(es)"
    if ! (cd "$findings" && "$build/fuzz_$name" "${options[@]}" "${dirs[@]}") \
            > "$build/$name.log" 2>&1; then
        status=1
        echo "   finding: see $build/$name.log and $findings/"
        grep -E 'ERROR|SUMMARY|fuzz property broken|artifact' "$build/$name.log" | head -20 | sed 's/^/   /' || true
    fi
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|stat::new_units_added|SUMMARY)' \
        "$build/$name.log" | sed 's/^/   /' || true
done
exit $status
