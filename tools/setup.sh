#!/usr/bin/env bash
# Installs the Debian packages Tolvar needs, when they are missing.
#
#   tools/setup.sh run     what building and running the program need (tools/run.sh)
#   tools/setup.sh test    that, and what the tests, the fuzzers and the benchmarks need
#                          (tools/test.sh; the default)
set -euo pipefail
run_packages=(g++ cmake make libsdl2-dev libpng-dev libdeflate-dev nlohmann-json3-dev)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev
               xvfb xdotool x11-utils x11-apps xauth imagemagick libgif-dev giflib-tools netpbm
               groff-base mandoc python3-pil openbox lintian clang-format nasm dosbox optipng)
# The fuzzers that CI runs after the tests (tools/fuzz.sh): clang and its libFuzzer runtime.
fuzz_packages=(clang libclang-rt-dev)
case "${1:-test}" in
  run)  packages=("${run_packages[@]}"); why="to build and run Tolvar" ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}" "${fuzz_packages[@]}"); why="to build Tolvar and run its tests" ;;
  *)    echo "usage: tools/setup.sh run|test" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
if [ "$(id -u)" -ne 0 ]; then
  echo "Please install these Debian packages $why first: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]} $why (apt-get)..."
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y "${missing[@]}"
