#!/usr/bin/env bash
# Front-end benchmark: compiles a generated program (records, a class hierarchy with virtual
# methods, many routines of expressions, loops and conditions) at two sizes ten times apart and
# prints lines per second and how the time grows. Each run is `kqcarm -s`: source to checked
# trees, then the per-routine passes and the assembler file, with the assembler and linker
# left to the script (not run). The best of three runs counts.
# Usage: bench/frontend/run.sh [build-dir] (default build/release, configured as Release)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target kqcarm test_system_unit >/dev/null
exec python3 bench/frontend/measure.py "$build/kqcarm" "$build/tests/system"
