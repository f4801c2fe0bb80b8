#!/usr/bin/env bash
# Run-time benchmark: each program here compiled by kqcarm and, beside it, the same algorithm in C
# by arm-linux-gnueabi-gcc -O2 -march=armv4 (static), both run under qemu-arm. Prints for each
# the instructions executed (../shared/tools/qemu-insns, a figure the machine's load does not
# move) and the run time (best of three), and their ratios kqcarm / gcc; then the figures of the
# division, copy, heap and append programs:
# - copy: instructions of one 4 KB Move (aligned, misaligned, overlapping) against memcpy and
#   memmove, each the difference of a run of 2N Moves and one of N, divided by N;
# - append: the net instructions (less those of a run of no steps) of appending 64-byte pieces
#   to a string of KB/4, KB/2 and KB kilobytes and of STEPS/4, STEPS/2 and STEPS growing
#   SetLength steps, how they grow per doubling (linear: 2, quadratic: 4), and their ratio to
#   the same loop's copies of the final size: the net instructions of the loop that allocates
#   the value once at its final size, Moves each piece (or element) into place, and then Moves
#   the whole once (growing by doubling copies less than the final size again in all, so linear
#   appends stay within about twice this).
# Usage: bench/rtl/run.sh [--append-kb KB] [--append-steps STEPS] [--heap-steps N]
#                         [--timeout SECONDS] [KQCARM]
#   defaults: 4096 KB, 40000 steps, 1000000 heap steps, 300 s for each run of a program (a run
#   that takes longer is reported as such and its figures are left out).
# (QEMU_INSNS names the counting script when the checkout is not beside shared/.)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
append_kb=4096
append_steps=40000
heap_steps=1000000
limit=300
while [ $# -gt 0 ]; do
  case "$1" in
    --append-kb) append_kb="$2"; shift 2 ;;
    --append-steps) append_steps="$2"; shift 2 ;;
    --heap-steps) heap_steps="$2"; shift 2 ;;
    --timeout) limit="$2"; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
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

for src in "$here"/*.pas; do
  name=$(basename "$src" .pas)
  "$kqcarm" -O2 "-FE$work" "-FU$work" "$src" >"$work/$name.log" 2>&1 ||
    { cat "$work/$name.log" >&2; exit 1; }
  arm-linux-gnueabi-gcc -O2 -march=armv4 -static -o "$work/$name-c" "$here/$name.c"
done

# Prints the instructions of one run (PROGRAM ARGS...), after checking that it prints what the
# C twin prints; "timeout" when it runs out of time.
count() {
  local prog=$1 expected out rc=0
  shift
  expected=$(timeout "$limit" qemu-arm "$work/$prog-c" "$@") || { echo timeout; return; }
  out=$(timeout "$limit" "$insns" "$work/$prog" "$@" 2>"$work/insns.txt") || rc=$?
  [ "$rc" -ne 124 ] || { echo timeout; return; }
  if [ "$rc" -ne 0 ] || [ "$out" != "$expected" ]; then
    echo "$prog $* printed '$out' (exit $rc), its C twin '$expected'" >&2
    exit 1
  fi
  awk '/insns/ {print $2}' "$work/insns.txt"
}
# The same for the C twin.
count_c() {
  local prog=$1
  shift
  timeout "$limit" "$insns" "$work/$prog-c" "$@" >/dev/null 2>"$work/insns.txt" || { echo timeout; return; }
  awk '/insns/ {print $2}' "$work/insns.txt"
}
# Prints the best of three run times in seconds of PROGRAM ARGS..., or "timeout".
seconds() {
  local best="" t
  for _ in 1 2 3; do
    timeout "$limit" /usr/bin/time -f "%e" -o "$work/time.txt" qemu-arm "$@" >/dev/null ||
      { echo timeout; return; }
    t=$(cat "$work/time.txt")
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
  done
  echo "$best"
}
# Prints a/b with the given format, or "-" when either is missing.
ratio() {
  awk -v a="$1" -v b="$2" -v f="$3" 'BEGIN {
    if (a == "timeout" || b == "timeout" || a == "" || b == "" || b + 0 <= 0) print "-";
    else printf f "\n", a / b }'
}

declare -A k_insns g_insns k_time g_time
# One line of the table: LABEL PROGRAM ARGS...
row() {
  local label=$1 prog=$2
  shift 2
  local ki gi kt gt
  ki=$(count "$prog" "$@")
  gi=$(count_c "$prog" "$@")
  if [ "$ki" = timeout ]; then kt=timeout; else kt=$(seconds "$work/$prog" "$@"); fi
  gt=$(seconds "$work/$prog-c" "$@")
  k_insns[$label]=$ki g_insns[$label]=$gi k_time[$label]=$kt g_time[$label]=$gt
  printf "%-14s %14s %14s %7s %8s %8s %7s\n" "$label" "$ki" "$gi" "$(ratio "$ki" "$gi" %.2f)" \
    "$kt" "$gt" "$(ratio "$kt" "$gt" %.2f)"
}

printf "%-14s %14s %14s %7s %8s %8s %7s\n" program kqcarm-insns gcc-insns ratio kqcarm-s gcc-s ratio
for src in "$here"/*.pas; do
  name=$(basename "$src" .pas)
  case "$name" in
    heap) row heap heap "$heap_steps" ;;
    append)
      row "append-string" append string "$append_kb"
      row "append-array" append array "$append_steps" ;;
    *) row "$name" "$name" ;;
  esac
done
echo "(ratio: kqcarm / gcc -O2; run times under qemu-arm, best of three; heap: $heap_steps steps;"
echo " append-string: $append_kb KB of 64-byte appends; append-array: $append_steps SetLength steps)"
echo
echo "quicksort: $(ratio "${k_insns[quicksort]}" "${g_insns[quicksort]}" %.2fx) gcc -O2's instructions (aim <= 2)"
echo "divide: $(ratio "${k_insns[divide]}" "${g_insns[divide]}" %.2fx) gcc -O2's instructions"
echo "heap: $(ratio "${k_insns[heap]}" "${g_insns[heap]}" %.2fx) malloc/free's instructions, $(ratio "${k_time[heap]}" "${g_time[heap]}" %.2fx) their time (aim <= 1.5 both)"

# Instructions of one operation: (count of 2N - count of N) / N, for kqcarm's program or the C twin.
per_op() {
  local counter=$1 prog=$2 mode=$3 n=$4 a b
  a=$($counter "$prog" "$mode" "$n")
  b=$($counter "$prog" "$mode" $((2 * n)))
  awk -v a="$a" -v b="$b" -v n="$n" 'BEGIN {
    if (a == "timeout" || b == "timeout") print "timeout"; else printf "%.0f\n", (b - a) / n }'
}
echo
echo "copy: instructions per 4 KB Move (aim <= 1.5x memcpy)"
for mode in aligned misaligned overlap; do
  k=$(per_op count copy "$mode" 1000)
  g=$(per_op count_c copy "$mode" 1000)
  peer=memcpy; [ "$mode" != overlap ] || peer=memmove
  printf "  %-10s kqcarm %8s  %-7s %8s  ratio %s\n" "$mode" "$k" "$peer" "$g" "$(ratio "$k" "$g" %.2f)"
done

# Net instructions of a run: its count less that of the same mode with no steps.
net() {
  local counter=$1 mode=$2 n=$3 a z
  a=$($counter append "$mode" "$n")
  z=$($counter append "$mode" 0)
  awk -v a="$a" -v z="$z" 'BEGIN { if (a == "timeout" || z == "timeout") print "timeout"; else print a - z }'
}
# The append figures of MODE at N/4, N/2 and N against the copies of the final size.
growth() {
  local mode=$1 n=$2 counter who i1 i2 i4 base
  for counter in count count_c; do
    who=kqcarm; [ "$counter" = count ] || who=gcc
    i1=$(net $counter "$mode" $((n / 4)))
    i2=$(net $counter "$mode" $((n / 2)))
    i4=$(net $counter "$mode" "$n")
    base=$(net $counter "${mode}copies" "$n")
    printf "%-7s %-7s %12s %12s %12s %6s %6s %12s %6s\n" "$mode" "$who" "$i1" "$i2" "$i4" \
      "$(ratio "$i2" "$i1" %.2f)" "$(ratio "$i4" "$i2" %.2f)" "$base" "$(ratio "$i4" "$base" %.2f)"
  done
}
echo
echo "append: net instructions at a quarter, half and all of the size (string: KB, array: steps),"
echo "growth per doubling (linear: 2, quadratic: 4), the copies of the final size and the ratio to"
echo "them (aim <= 2)"
printf "%-7s %-7s %12s %12s %12s %6s %6s %12s %6s\n" value program "$((append_kb / 4))/$((append_steps / 4))" \
  "$((append_kb / 2))/$((append_steps / 2))" "$append_kb/$append_steps" x2 x2 copies ratio
growth string "$append_kb"
growth array "$append_steps"
