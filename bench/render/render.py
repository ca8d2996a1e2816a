#!/usr/bin/python3
"""`quorbel-cli render` as a whole process against the floor of its parts.

    /usr/bin/python3 bench/render/render.py [--runs N] [--build DIR]

Run from the repository root. Each run of `quorbel-cli render` (the sample
survey at the default 1024 x 768, the start view) is paired with a run of
render_floor, which does in one fresh process only the irreducible parts:
start with the renderer's libraries and create its context, read the map
picture's bytes, hand them over in the renderer's fastest format (RGBA),
draw one frame (a clear and the textured map quad), take its RGB bytes
("pack") and encode them as PNG with the program's encoder.
The floor's time is its wall time less its untimed preparation (widening the
bytes to RGBA). Printed: the medians of both, of the floor's parts, and of
the pair-by-pair ratio (goal: at most 1.5). llvmpipe's thread count is
fixed for both (LP_NUM_THREADS, 4 unless set).
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def timed(argv, env):
    start = time.perf_counter()
    done = subprocess.run(argv, capture_output=True, text=True, env=env)
    wall = (time.perf_counter() - start) * 1e3
    if done.returncode != 0:
        sys.exit(f"{' '.join(argv)} failed ({done.returncode}): {done.stderr}")
    return wall, done.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--build", default="build")
    args = parser.parse_args()
    env = dict(os.environ)
    env.setdefault("LP_NUM_THREADS", "4")

    cli = os.path.join(args.build, "bin", "quorbel-cli")
    floor = os.path.join(args.build, "bin", "render_floor")
    with tempfile.TemporaryDirectory(prefix="quorbel-render-") as tmp:
        render = [cli, "render", "data/samples/survey.lto", os.path.join(tmp, "out.png")]
        floor_cmd = [floor, "data/maps/lotto_dist.bmp", "1024", "768"]
        for _ in range(2):
            timed(render, env)
            timed(floor_cmd, env)
        renders, floors, ratios = [], [], []
        parts = {}
        for _ in range(args.runs):
            r, _ = timed(render, env)
            w, out = timed(floor_cmd, env)
            words = out.split()
            figures = dict(zip(words[0::2], (float(x) for x in words[1::2])))
            f = w - figures["prep"]
            for name in ("context", "read", "upload", "frame", "pack", "encode"):
                parts.setdefault(name, []).append(figures[name])
            renders.append(r)
            floors.append(f)
            ratios.append(r / f)
        png_bytes = os.path.getsize(os.path.join(tmp, "out.png"))

    print(f"LP_NUM_THREADS={env['LP_NUM_THREADS']}, {args.runs} pairs, medians")
    print(f"render (whole process)   {statistics.median(renders):7.1f} ms, PNG {png_bytes} bytes")
    print(f"floor (whole process)    {statistics.median(floors):7.1f} ms, of which")
    for name, values in parts.items():
        print(f"  {name:<22} {statistics.median(values):7.1f} ms")
    print(f"  {'start, libraries, exit':<22} {statistics.median(floors) - sum(statistics.median(v) for v in parts.values()):7.1f} ms")
    print(f"render / floor           {statistics.median(ratios):7.2f}x")


if __name__ == "__main__":
    main()
