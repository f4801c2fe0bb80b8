#!/usr/bin/env bash
# Builds the compiler and compiles the sample program with it. Until the run-time library
# exists the program cannot be linked, so -s leaves the assembler and linker commands in
# build/release/sample/kqas.sh instead of running them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target kqcarm rtl_stand_in
mkdir -p build/release/sample
build/release/kqcarm -s -FEbuild/release/sample/ -FUbuild/release/sample/ -l -vi examples/hello.pas
