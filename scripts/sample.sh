#!/usr/bin/env bash
# Builds the compiler and compiles the sample program with it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target kqcarm
build/release/kqcarm -l -vi examples/hello.pas
