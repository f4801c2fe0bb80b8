#!/usr/bin/env bash
# Builds the compiler and its run-time library, compiles the sample program with no options (the
# zvk.cfg beside the compiler names the library) and runs it under qemu-arm.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release --target kqcarm rtl
build/release/kqcarm examples/hello.pas
qemu-arm examples/hello
