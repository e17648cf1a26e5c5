#!/usr/bin/env bash
# Builds Tolvar and runs every test. With CI=true (or --strict) it also builds with the second
# compiler and warnings as errors, runs the fast unit tests there (the window and real-binary
# tests ran once already), and runs clang-tidy's bugprone checks (.clang-tidy).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh test
jobs=$(nproc)
strict=false
if [ "${CI:-}" = true ] || [ "${1:-}" = --strict ]; then strict=true; fi
werror=OFF
if $strict; then werror=ON; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_TESTS=ON -DTOLVAR_BENCH=ON \
  -DTOLVAR_WERROR="$werror" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build build -j"$jobs"
if $strict; then
  echo "== clang++: build with warnings as errors, unit tests"
  CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAR_TESTS=ON \
    -DTOLVAR_BENCH=ON -DTOLVAR_WERROR=ON >/dev/null
  cmake --build build-clang -j"$jobs"
  for t in test_platform test_modex test_loaders; do build-clang/tests/$t --gtest_brief=1; done
  echo "== clang-tidy"
  run-clang-tidy -p build -j"$jobs" -quiet 'src/(app|modex|platform|loaders|sheet|sprite|cut|messages)/' >/tmp/tolvar-tidy.log 2>&1 ||
    { grep -E 'warning:|error:' /tmp/tolvar-tidy.log; exit 1; }
fi
cd build
ctest --output-on-failure -j"$jobs"
