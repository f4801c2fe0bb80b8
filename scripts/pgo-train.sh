#!/usr/bin/env bash
# The training run of a Release build's profile: an instrumented kqcarm compiles the run-time
# library and the test programs to assembler text, so that its profile describes ordinary
# compiles. Programs that need units or options of their own are left out or fail quietly.
# Usage: scripts/pgo-train.sh KQCARM SOURCE_ROOT WORK_DIR
set -euo pipefail
kq=$1 src=$2 work=$3
rm -rf "$work"
mkdir -p "$work/units" "$work/programs"
cd "$work/units"
"$kq" -n -O2 -s -Us -Tlinux -Fi"$src/rtl" -FU. -FE. "$src/rtl/system.pas" >/dev/null
for unit in objpas macpas variants heaptrc cmem dynlibs zvkylix lnfodwrf; do
  "$kq" -n -O2 -s -Tlinux -Fi"$src/rtl" -Fu. -FU. -FE. "$src/rtl/$unit.pas" >/dev/null
done
cd "$work/programs"
for program in "$src"/tests/programs/rtl/*.pas; do
  "$kq" -n -s -Tlinux -Fu"$work/units" -Fu"$src/tests/programs/rtl/units" -FU. -FE. \
    "$program" >/dev/null 2>&1 || true
done
