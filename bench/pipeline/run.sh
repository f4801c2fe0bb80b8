#!/usr/bin/env bash
# Whole-pipeline benchmark: generated programs of about 50k, 200k and 600k lines, each compiled
# from source to assembler text by kqcarm (-n -s with the tests' own system unit), beside
# arm-linux-gnueabi-gcc -O0 -S on the same program in C, and GNU as (the assembler and options
# kqcarm runs for ARM Linux) on kqcarm's own output. Prints for each size the lines, kqcarm's time
# and peak memory, gcc's, as's time and the ratios: speed (gcc time / kqcarm time), memory (kqcarm
# peak / gcc peak) and kqcarm time / as time; then how kqcarm's peak grows from the smallest size
# to the largest, and what the routines' code adds to it: the peak less that of the same program
# whose routines keep their declarations but have one-line bodies (what must stay of the
# routines' symbols). Each figure is the best of RUNS runs (its peak is that run's).
# Usage: bench/pipeline/run.sh [--sizes "ROUTINES..."] [--runs N] [KQCARM]
#   --sizes  routines of each program (gen.py writes about 30 lines a routine; default
#            "1700 6700 20000"); --runs  runs of each command (default 3).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$here/../.."
sizes="1700 6700 20000"
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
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

# The assembler command kqcarm itself runs for ARM Linux: the line of the script it writes with
# -s (its configuration naming the binutils) that assembles a small program, without "-o ...".
mkdir "$work/as"
printf 'program t;\nbegin\nend.\n' > "$work/as/t.pas"
(cd "$work/as" && "$kqcarm" -s t.pas >/dev/null) ||
  { echo "kqcarm -s t.pas failed: no run-time library for ARM Linux?" >&2; exit 1; }
read -r -a as_cmd < <(grep -E '(^|/)[^ /]*as .* t\.s$' "$work/as/kqas.sh" | head -n 1 | sed 's/ -o .*//')
[ "${#as_cmd[@]}" -gt 0 ] || { echo "no assembler line in kqcarm's script" >&2; exit 1; }

# Prints "seconds peak-KB" of the fastest of $runs runs of a command in $work.
measure() {
  local best="" mem="" t m
  for ((r = 0; r < runs; r++)); do
    (cd "$work" && /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1) ||
      { echo "failed: $*" >&2; exit 1; }
    read -r t m < "$work/time.txt"
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; mem=$m; fi
  done
  echo "$best $mem"
}

echo "as: ${as_cmd[*]}"
printf "%8s %8s | %8s %9s | %8s %9s | %7s | %6s %6s %7s | %7s\n" routines lines kqcarm-s kqcarm-KB \
  gcc-s gcc-KB as-s speed memory kq/as code-KB
first_peak="" last_peak=""
for n in $sizes; do
  python3 "$here/gen.py" "$n" "$work/p$n.pas" "$work/p$n.c" "$work/d$n.pas"
  lines=$(wc -l < "$work/p$n.pas")
  read -r kt km < <(measure "$kqcarm" -n -s "-Fu$work" "p$n.pas")
  read -r _ dm < <(measure "$kqcarm" -n -s "-Fu$work" "d$n.pas")
  read -r gt gm < <(measure arm-linux-gnueabi-gcc -O0 -S "p$n.c")
  read -r at _ < <(measure "${as_cmd[@]}" -o "p$n.o" "p$n.s")
  [ -n "$first_peak" ] || first_peak=$km
  last_peak=$km
  awk -v n="$n" -v l="$lines" -v kt="$kt" -v km="$km" -v gt="$gt" -v gm="$gm" -v at="$at" \
      -v dm="$dm" 'BEGIN {
    k = (kt > 0.005 ? kt : 0.005); a = (at > 0.005 ? at : 0.005);
    printf "%8d %8d | %8.2f %9d | %8.2f %9d | %7.2f | %6.1f %6.2f %7.2f | %7d\n",
           n, l, kt, km, gt, gm, at, gt / k, km / gm, kt / a, km - dm }'
  rm -f "$work/p$n.pas" "$work/p$n.c" "$work/p$n.s" "$work/p$n.o" "$work/d$n.pas" "$work/d$n.s"
done
echo "speed: gcc -O0 -S time / kqcarm time (aim >= 15); memory: kqcarm peak / gcc peak (aim <= 0.33);"
echo "kq/as: kqcarm time / as time on kqcarm's output (aim <= 1);"
echo "code-KB: kqcarm's peak less its peak on the same declarations with one-line bodies (flat:"
echo "the routines' code adds nothing that grows with their number)"
awk -v a="$first_peak" -v b="$last_peak" -v s="$sizes" 'BEGIN {
  n = split(s, r, " ");
  printf "kqcarm peak at %d routines / at %d routines: %.2f (the routines\047 symbols stay)\n", r[n], r[1], b / a }'
