#!/usr/bin/env bash
# Builds the libFuzzer programs with clang and runs each for a bounded time over its seeds.
# Usage: scripts/fuzz.sh [seconds per fuzzer, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
shopt -s nullglob
fuzzers=(tests/fuzz/fuzz_*.cpp)
[ ${#fuzzers[@]} -gt 0 ] || exit 0
# g++ is the warning gate; clang's extra warnings do not stop the fuzz build.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKQC_FUZZ=ON -DKQC_WERROR=OFF >/dev/null
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for src in "${fuzzers[@]}"; do
  name="$(basename "$src" .cpp)"
  cmake --build build/fuzz --target "$name"
  corpus="build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="tests/fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] || seeds=tests/fuzz/seeds
  [ -d "$seeds" ] || seeds=
  echo "Fuzzing $name for ${seconds}s"
  "build/fuzz/tests/fuzz/$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 "$corpus" ${seeds:+"$seeds"} 2>build/fuzz/$name.log ||
    { tail -60 "build/fuzz/$name.log"; exit 1; }
  tail -3 "build/fuzz/$name.log"
done
