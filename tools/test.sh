#!/usr/bin/env bash
# Builds Tolvar and runs every test. With CI=true (or --strict) every C++ file is first held to
# the house layout (.clang-format), the build has warnings as errors, and the second compiler
# builds everything the same way and runs every test too, before clang-tidy's bugprone checks
# (.clang-tidy).
#
#   tools/test.sh [--strict]   the plain build, in build/
#   tools/test.sh --sanitize   everything (the programs the tests run too) built with Address-
#                              Sanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, in
#                              build-asan/; the second compiler and clang-tidy are left to the
#                              plain build
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
configure=(-DTOLVAR_BENCH=ON)
strict=false
if [ "${CI:-}" = true ]; then strict=true; fi

# A finding ends the program that made it, with its report on stderr, and so fails the test that
# ran it. The options go through the environment, which the tests hand on to every program they
# start. The benchmarks are left out: they measure, and the plain build builds them.
use_sanitizers() {
  build=build-asan
  strict=false
  local sanitize="-fsanitize=address,undefined"
  # GCC's -Wmaybe-uninitialized is unreliable on instrumented code, as its manual warns of the
  # sanitizers: here it flags std::function's members inside std::regex in the tests.
  configure=(-DTOLVAR_BENCH=OFF
             -DCMAKE_CXX_FLAGS="$sanitize -fno-omit-frame-pointer -fno-sanitize-recover=undefined -Wno-maybe-uninitialized"
             -DCMAKE_EXE_LINKER_FLAGS="$sanitize")
  export ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
}

for arg in "$@"; do
  case $arg in
    --strict) strict=true ;;
    --sanitize) use_sanitizers ;;
    *) echo "usage: tools/test.sh [--strict | --sanitize]" >&2; exit 2 ;;
  esac
done
bash tools/setup.sh test
if $strict; then
  echo "== clang-format: the house layout"
  if git rev-parse --git-dir >/dev/null 2>&1; then
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
  else
    find src tests bench fuzz tools \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format --dry-run -Werror
  fi
fi
jobs=$(nproc)
werror=OFF
if $strict; then werror=ON; fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_TESTS=ON "${configure[@]}" \
  -DTOLVAR_WERROR="$werror" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$build" -j"$jobs"
if $strict; then
  echo "== clang++: build with warnings as errors, every test"
  CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_TESTS=ON \
    -DTOLVAR_BENCH=ON -DTOLVAR_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
  cmake --build build-clang -j"$jobs"
  (cd build-clang && ctest --output-on-failure -j"$jobs")
  # clang-tidy reads the clang++ build's commands: the g++ build has options of GCC's own.
  echo "== clang-tidy"
  run-clang-tidy -p build-clang -j"$jobs" -quiet -extra-arg=-Wno-unknown-warning-option 'src/(app|modex|platform|loaders|sheet|sprite|cut|messages|palette|palette_tool|companion)/' >/tmp/tolvar-tidy.log 2>&1 ||
    { grep -E 'warning:|error:' /tmp/tolvar-tidy.log; exit 1; }
fi
cd "$build"
ctest --output-on-failure -j"$jobs"
