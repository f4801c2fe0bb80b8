#!/usr/bin/env bash
# Whole-pipeline benchmark: a large generated program from source to assembler text with kqcarm,
# beside arm-linux-gnueabi-gcc -O0 -S on the same program in C, at two sizes ten times apart.
# Prints lines per second, peak memory and the ratios. Usage: bench/pipeline/run.sh [KQCARM]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
kqcarm="$(realpath "${1:-$root/build/release/kqcarm}")"
[ -x "$kqcarm" ] || { echo "no compiler at $kqcarm (build the release configuration first)" >&2; exit 1; }
if ! command -v arm-linux-gnueabi-gcc >/dev/null; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq gcc-arm-linux-gnueabi
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The tests' own system unit, so the figure does not depend on the run-time library's size.
cp "$root/tests/system/system.pas" "$work/"
(cd "$work" && "$kqcarm" -n -Us -s system.pas >/dev/null)

# Prints "seconds peak-KB" of the fastest of three runs of a command in $work.
measure() {
  local best="" mem=""
  for _ in 1 2 3; do
    (cd "$work" && /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1) ||
      { echo "failed: $*" >&2; exit 1; }
    read -r t m < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; mem=$m; fi
  done
  echo "$best $mem"
}

declare -A kq_t
for n in 200 2000; do
  python3 "$here/gen.py" "$n" "$work/p$n.pas" "$work/p$n.c"
  lines=$(wc -l < "$work/p$n.pas")
  read -r kt km < <(measure "$kqcarm" -n -s "-Fu$work" "p$n.pas")
  read -r gt gm < <(measure arm-linux-gnueabi-gcc -O0 -S "p$n.c")
  kq_t[$n]=$kt
  awk -v n="$n" -v l="$lines" -v kt="$kt" -v km="$km" -v gt="$gt" -v gm="$gm" 'BEGIN {
    kt = (kt > 0.005 ? kt : 0.005); gt = (gt > 0.005 ? gt : 0.005);
    printf "%5d routines, %7d lines: kqcarm %.3f s (%.0f lines/s, %d KB peak); gcc -O0 -S %.3f s (%d KB peak); speed x%.1f, memory %.2f of gcc\n",
           n, l, kt, l / kt, km, gt, gm, gt / kt, km / gm }'
done
awk -v a="${kq_t[200]}" -v b="${kq_t[2000]}" 'BEGIN {
  a = (a > 0.005 ? a : 0.005); printf "10x the routines took %.1fx the time (linear: at most 11x)\n", b / a }'
