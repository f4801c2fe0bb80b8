#!/usr/bin/env python3
"""Times `kqcarm -s` on the generated program at two sizes ten times apart (best of three runs
each) and prints lines per second and the growth of the time. Run by run.sh after the build.
Usage: measure.py <kqcarm> <system-unit-dir>"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def best_time(compiler, system_dir, work, name):
    best = None
    for _ in range(3):
        start = time.perf_counter()
        subprocess.run([compiler, "-n", "-s", "-Fu" + system_dir, "-FE" + work + "/",
                        "-FU" + work + "/", name], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    compiler = os.path.abspath(sys.argv[1])
    system_dir = os.path.abspath(sys.argv[2])
    results = []
    with tempfile.TemporaryDirectory(prefix="kqc-bench-") as work:
        for routines in (1000, 10000):
            name = f"frontend{routines}.pas"
            subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), str(routines),
                            os.path.join(work, name)], check=True)
            with open(os.path.join(work, name)) as f:
                lines = sum(1 for _ in f)
            seconds = best_time(compiler, system_dir, work, name)
            results.append((lines, seconds))
            print(f"{lines:8d} lines  {seconds:7.3f} s  {lines / seconds:10.0f} lines/s")
    (l0, t0), (l1, t1) = results
    print(f"lines x{l1 / l0:.1f}, time x{t1 / t0:.2f} (linear growth: at most x{1.1 * l1 / l0:.1f})")


if __name__ == "__main__":
    main()
