#!/usr/bin/env bash
# Run-time benchmark: each program here compiled by kqcarm and, beside it, the same algorithm in C
# by arm-linux-gnueabi-gcc -O2 -march=armv4 (static), both run under qemu-arm. Prints for each
# the instructions executed (../shared/tools/qemu-insns, a figure the machine's load does not
# move) and the run time, and their ratios kqcarm / gcc. Usage: bench/rtl/run.sh [KQCARM]
# (QEMU_INSNS names the counting script when the checkout is not beside shared/).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
kqcarm="$(realpath "${1:-$root/build/release/kqcarm}")"
insns="${QEMU_INSNS:-$root/../shared/tools/qemu-insns}"
[ -x "$kqcarm" ] || { echo "no compiler at $kqcarm (build the release configuration first)" >&2; exit 1; }
[ -x "$insns" ] || { echo "no qemu-insns at $insns" >&2; exit 1; }
if ! command -v arm-linux-gnueabi-gcc >/dev/null; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq gcc-arm-linux-gnueabi
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Prints the instruction count of a program run (and checks its output against $2).
count() {
  local out
  out=$("$insns" "$1" 2>"$work/insns.txt")
  [ "$out" = "$2" ] || { echo "$1 printed '$out', expected '$2'" >&2; exit 1; }
  awk '/insns/ {print $2}' "$work/insns.txt"
}
# Prints the best of three run times in seconds.
seconds() {
  local best=""
  for _ in 1 2 3; do
    /usr/bin/time -f "%e" -o "$work/time.txt" qemu-arm "$1" >/dev/null
    t=$(cat "$work/time.txt")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}

printf "%-10s %14s %14s %7s %8s %8s %7s\n" program kqcarm-insns gcc-insns ratio kqcarm-s gcc-s ratio
for src in "$here"/*.pas; do
  name=$(basename "$src" .pas)
  "$kqcarm" -O2 "-FE$work" "-FU$work" "$src" >"$work/$name.log" 2>&1 ||
    { cat "$work/$name.log" >&2; exit 1; }
  arm-linux-gnueabi-gcc -O2 -march=armv4 -static -o "$work/$name-c" "$here/$name.c"
  expected=$(qemu-arm "$work/$name-c")
  ki=$(count "$work/$name" "$expected")
  gi=$(count "$work/$name-c" "$expected")
  kt=$(seconds "$work/$name")
  gt=$(seconds "$work/$name-c")
  awk -v n="$name" -v ki="$ki" -v gi="$gi" -v kt="$kt" -v gt="$gt" 'BEGIN {
    printf "%-10s %14d %14d %7.2f %8.2f %8.2f %7.2f\n", n, ki, gi, ki / gi, kt, gt,
           (gt > 0 ? kt / gt : 0) }'
done
