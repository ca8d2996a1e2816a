#!/usr/bin/python3
"""Whole-process latency of quorbel-cli commands, paired against a build
without any GL library (quorbel-cli-nogl, built with the benchmarks).

    /usr/bin/python3 bench/cli/latency.py [--runs N] [--build DIR]

Run from the repository root. Each command runs N times (after two warm-up
runs) alternately in the two builds, A B A B, so a drift of the machine's
speed hits both alike. Printed per command: median wall time and peak
resident memory of each build and the median of the pair-by-pair ratios
(goal: at most 1.3). The libraries each binary loads come first.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def needed_libraries(binary):
    out = subprocess.run(["objdump", "-p", binary], capture_output=True, text=True).stdout
    return [line.split()[1] for line in out.splitlines() if line.strip().startswith("NEEDED")]


def run_once(argv):
    """Wall seconds of one run; output discarded."""
    start = time.perf_counter()
    status = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{' '.join(argv)} failed with status {status}")
    return wall


def peak_memory(argv):
    """Peak resident MiB of one run, as GNU time reports it (a child forked
    from this interpreter would count the interpreter's pages), or None."""
    if not os.access("/usr/bin/time", os.X_OK):
        return None
    out = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True).stderr.strip().splitlines()
    return int(out[-1]) / 1024 if out else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--build", default="build")
    args = parser.parse_args()

    cli = os.path.join(args.build, "bin", "quorbel-cli")
    nogl = os.path.join(args.build, "bin", "quorbel-cli-nogl")
    for binary in (cli, nogl):
        if not os.access(binary, os.X_OK):
            sys.exit(f"no {binary}: build the project with its benchmarks first")
        print(f"{binary}: {' '.join(needed_libraries(binary))}")

    tmp = tempfile.mkdtemp(prefix="quorbel-latency-")
    try:
        commands = [
            ("tally", ["tally", "data/samples/survey.lto", "--where", "Q1=1", "--where", "GEND=2"]),
            ("import", ["import", "data/samples/survey.csv", os.path.join(tmp, "out.lto")]),
            ("export", ["export", "data/samples/survey.lto", os.path.join(tmp, "out.csv")]),
            ("counties", ["counties"]),
        ]
        print(f"\n{args.runs} pairs each, after 2 warm-up runs; medians")
        print(f"{'command':<10} {'quorbel-cli':>12} {'no GL':>10} {'ratio':>7}"
              f" {'RSS cli':>9} {'RSS no GL':>10}")
        for name, cmd in commands:
            for _ in range(2):
                run_once([cli] + cmd)
                run_once([nogl] + cmd)
            a_times, b_times, ratios = [], [], []
            for _ in range(args.runs):
                a = run_once([cli] + cmd)
                b = run_once([nogl] + cmd)
                a_times.append(a)
                b_times.append(b)
                ratios.append(a / b)
            a_rss = peak_memory([cli] + cmd)
            b_rss = peak_memory([nogl] + cmd)
            rss = (f" {a_rss:6.1f} MB {b_rss:7.1f} MB" if a_rss and b_rss else "")
            print(f"{name:<10} {statistics.median(a_times) * 1e3:9.2f} ms"
                  f" {statistics.median(b_times) * 1e3:7.2f} ms {statistics.median(ratios):6.2f}x" + rss)
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
