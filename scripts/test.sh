#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
cmake -S . -B build/sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKQC_SANITIZE=ON >/dev/null
cmake --build build/sanitize
# A test whose tool is missing fails here, whatever the caller's environment says.
unset KQC_ALLOW_MISSING_TOOLS
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/sanitize --output-on-failure -j "$(nproc)"
# The readers of outside input (unit files, source text, option and message files, COFF
# objects, ar archives and the export names of DLLs): fuzz them
# briefly.
scripts/fuzz.sh 20
