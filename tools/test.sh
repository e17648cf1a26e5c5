#!/usr/bin/env bash
# Builds Tolvar and runs every test.
#
#   tools/test.sh              the plain build, in build/
#   tools/test.sh --sanitize   everything (the programs the tests run too) built with Address-
#                              Sanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
configure=(-DTOLVAR_BENCH=ON)

# A finding ends the program that made it, with its report on stderr, and so fails the test that
# ran it. The options go through the environment, which the tests hand on to every program they
# start. The benchmarks are left out: they measure, and the plain build builds them.
use_sanitizers() {
  build=build-asan
  local sanitize="-fsanitize=address,undefined"
  configure=(-DTOLVAR_BENCH=OFF
             -DCMAKE_CXX_FLAGS="$sanitize -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
             -DCMAKE_EXE_LINKER_FLAGS="$sanitize")
  export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
}

for arg in "$@"; do
  case $arg in
    --sanitize) use_sanitizers ;;
    *) echo "usage: tools/test.sh [--sanitize]" >&2; exit 2 ;;
  esac
done
bash tools/setup.sh test
jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_TESTS=ON "${configure[@]}" >/dev/null
cmake --build "$build" -j"$jobs"
cd "$build"
ctest --output-on-failure -j"$jobs"
