#!/usr/bin/python3
"""`quorbel-cli render` as a whole process against the floor of its work.

    /usr/bin/python3 bench/render/render.py [--runs N] [--warmup N] [--build DIR]

Run from the repository root. Each run of `quorbel-cli render` (the sample
survey at the default 1024 x 768, the start view) is paired with a run of
render_floor, which does in one fresh process only what any render of the
map must: start with the renderer's libraries and create its context, read
the record file, read the map picture and hand it to the renderer as a
texture in its fastest format (RGBA), draw one frame (a clear and the
textured map quad), take its RGB bytes ("pack"), encode them as PNG with
the program's encoder and write the file as durably as the program does.
Both are timed whole, from start to exit. Printed: the medians of both, of
the floor's steps, and of the pair-by-pair ratio (goal: at most 1.3), with
the load average before and after. llvmpipe's thread count is fixed for
both (LP_NUM_THREADS, 4 unless set).
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

STEPS = ("context", "read", "map", "frame", "pack", "encode", "write")


def timed(argv, env):
    start = time.perf_counter()
    done = subprocess.run(argv, capture_output=True, text=True, env=env)
    wall = (time.perf_counter() - start) * 1e3
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr}")
    return wall, done.stdout


def load():
    return "/".join(f"{x:.1f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20, help="pairs")
    parser.add_argument("--warmup", type=int, default=2, help="unpaired runs of each first")
    parser.add_argument("--build", default="build")
    args = parser.parse_args()
    if args.runs < 1:
        sys.exit("--runs must be at least 1")
    env = dict(os.environ)
    env.setdefault("LP_NUM_THREADS", "4")

    cli = os.path.join(args.build, "bin", "quorbel-cli")
    floor = os.path.join(args.build, "bin", "render_floor")
    print(f"LP_NUM_THREADS={env['LP_NUM_THREADS']}, {args.runs} pairs after {args.warmup}"
          f" warm-up runs, medians; load average {load()}")
    with tempfile.TemporaryDirectory(prefix="quorbel-render-") as tmp:
        out, floor_out = os.path.join(tmp, "out.png"), os.path.join(tmp, "floor.png")
        render = [cli, "render", "data/samples/survey.lto", out]
        floor_cmd = [floor, "data/samples/survey.lto", "data/maps/lotto_dist.bmp", "1024", "768",
                     floor_out]
        for _ in range(args.warmup):
            timed(render, env)
            timed(floor_cmd, env)
        renders, floors, ratios = [], [], []
        steps = {name: [] for name in STEPS}
        for _ in range(args.runs):
            r, _ = timed(render, env)
            f, text = timed(floor_cmd, env)
            words = text.split()
            figures = dict(zip(words[0::2], words[1::2]))
            for name in STEPS:
                steps[name].append(float(figures[name]))
            renders.append(r)
            floors.append(f)
            ratios.append(r / f)
        sizes = os.path.getsize(out), os.path.getsize(floor_out)

    print(f"render (whole process)   {statistics.median(renders):7.1f} ms, PNG {sizes[0]} bytes")
    print(f"floor (whole process)    {statistics.median(floors):7.1f} ms, PNG {sizes[1]} bytes,"
          " of which")
    for name in STEPS:
        print(f"  {name:<22} {statistics.median(steps[name]):7.1f} ms")
    rest = statistics.median(floors) - sum(statistics.median(v) for v in steps.values())
    print(f"  {'start, libraries, exit':<22} {rest:7.1f} ms")
    print(f"render / floor           {statistics.median(ratios):7.2f}x")
    print(f"load average {load()}")


if __name__ == "__main__":
    main()
