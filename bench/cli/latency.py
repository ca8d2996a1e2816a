#!/usr/bin/python3
"""Whole-process latency of quorbel-cli commands, each paired with its
floor: cli_floor (built with the benchmarks), a C program that starts,
reads the command's input file whole and writes as many bytes as the
command writes, to standard output or as a file replaced as durably as the
command replaces its own (see cli_floor.c).

    /usr/bin/python3 bench/cli/latency.py [--runs N] [--warmup N] [--build DIR]

Run from the repository root. Each command first runs once to find how many
bytes it writes; then, after the warm-up runs, the command and its floor run
in turn, A B A B, so that a drift of the machine's speed hits both alike.
Printed per command: the median wall time of each and the median of the
pair-by-pair ratios (goal: at most 1.2 for tally, import and export), with
the load average before and after. The libraries the tool loads come first.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SAMPLE = "data/samples/survey.lto"
SURVEY_CSV = "data/samples/survey.csv"


def needed_libraries(binary):
    out = subprocess.run(["objdump", "-p", binary], capture_output=True, text=True).stdout
    return [line.split()[1] for line in out.splitlines() if line.strip().startswith("NEEDED")]


def run_once(argv):
    """Wall seconds of one run, its standard output thrown away."""
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with status {done.returncode}: "
                 f"{done.stderr.decode(errors='replace').strip()}")
    return wall


def bytes_written(argv, out_file):
    """What one run writes: the size of `out_file`, or of its standard
    output when there is none."""
    done = subprocess.run(argv, capture_output=True)
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed with status {done.returncode}: "
                 f"{done.stderr.decode(errors='replace').strip()}")
    return os.path.getsize(out_file) if out_file else len(done.stdout)


def load():
    return "/".join(f"{x:.1f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=30, help="pairs per command")
    parser.add_argument("--warmup", type=int, default=2, help="unpaired runs of each first")
    parser.add_argument("--build", default="build")
    args = parser.parse_args()
    if args.runs < 1:
        sys.exit("--runs must be at least 1")

    cli = os.path.join(args.build, "bin", "quorbel-cli")
    floor = os.path.join(args.build, "bin", "cli_floor")
    for binary in (cli, floor):
        if not os.access(binary, os.X_OK):
            sys.exit(f"no {binary}: build the project with its benchmarks first")
    print(f"{cli}: {' '.join(needed_libraries(cli))}")
    print(f"{floor}: {' '.join(needed_libraries(floor))}")

    tmp = tempfile.mkdtemp(prefix="quorbel-latency-")
    try:
        lto = os.path.join(tmp, "out.lto")
        csv = os.path.join(tmp, "out.csv")
        # (name, command's arguments, its input, its output file or None)
        commands = [
            ("tally", ["tally", SAMPLE, "--where", "Q1=1", "--where", "GEND=2"], SAMPLE, None),
            ("import", ["import", SURVEY_CSV, lto], SURVEY_CSV, lto),
            ("export", ["export", SAMPLE, csv], SAMPLE, csv),
            ("counties", ["counties"], "-", None),
        ]
        print(f"\n{args.runs} pairs each, after {args.warmup} warm-up runs; medians;"
              f" load average {load()}")
        print(f"{'command':<10} {'quorbel-cli':>12} {'floor':>10} {'ratio':>7} {'bytes':>9}")
        for name, arguments, source, out_file in commands:
            command = [cli] + arguments
            size = bytes_written(command, out_file)
            floor_out = os.path.join(tmp, "floor-" + os.path.basename(out_file)) if out_file else "-"
            floor_command = [floor, source, floor_out, str(size)]
            for _ in range(args.warmup):
                run_once(command)
                run_once(floor_command)
            a_times, b_times, ratios = [], [], []
            for _ in range(args.runs):
                a = run_once(command)
                b = run_once(floor_command)
                a_times.append(a)
                b_times.append(b)
                ratios.append(a / b)
            if out_file and os.path.getsize(floor_out) != size:
                sys.exit(f"the floor of {name} wrote {os.path.getsize(floor_out)} bytes, not {size}")
            print(f"{name:<10} {statistics.median(a_times) * 1e3:9.2f} ms"
                  f" {statistics.median(b_times) * 1e3:7.2f} ms {statistics.median(ratios):6.2f}x"
                  f" {size:9d}")
        print(f"load average {load()}")
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
