#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test and benchmark,
# then builds the Windows programs and checks them under Wine against the Linux ones (scripts/windows.sh),
# makes the .deb and the .zip and installs the .deb into a clean Debian (scripts/package.sh),
# then builds again with the address and undefined-behaviour sanitizers and runs the tests once more,
# and last runs every fuzz target for a few seconds over its corpus, so that a regression shows.
set -eu
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBLO_WERROR=ON
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j "$jobs" -LE bench
# Benchmarks one at a time, so their timings and ratios are undisturbed and printed.
ctest --test-dir build/release --output-on-failure -L bench --verbose

scripts/windows.sh build/release/bin
scripts/package.sh

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DTAMBLO_WERROR=ON -DTAMBLO_SANITIZE=ON -DTAMBLO_BENCH=OFF
cmake --build build/sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/sanitize --output-on-failure -j "$jobs"

# Each fuzz target for 5 seconds, two at a time (scripts/fuzz.sh builds them with clang in build/fuzz).
scripts/fuzz.sh -j 2 5
