#!/usr/bin/python3
"""The viewer's start-up: from starting the process to its first frame on
screen, against a minimal wxWidgets program that opens a GL canvas and
presents one cleared frame (minimal_gl_frame, built with the benchmarks).

    /usr/bin/python3 bench/viewer/startup.py [--runs N] [--build DIR] [--display :N]

Run from the repository root (the viewer reads data/ below it). Starts its
own Xvfb on the display (default :170) and stops it at the end. Both
programs run with first_frame.so preloaded, which notes when the first
glXSwapBuffers to a window on screen has reached the X server; the time
from the start of the process to that moment is the figure. The two
programs run in turn, A B A B; printed are the medians of each and of the
pair-by-pair ratio (goal: at most 1.3). llvmpipe renders with a fixed
thread count (LP_NUM_THREADS, 4 unless set).
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def start_xvfb(display):
    number = display.lstrip(":")
    socket = f"/tmp/.X11-unix/X{number}"
    if os.path.exists(socket):
        sys.exit(f"display {display} is in use")
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(500):
        if os.path.exists(socket):
            return server
        time.sleep(0.01)
    server.kill()
    sys.exit("Xvfb did not start")


def first_frame_ms(argv, env, marker):
    """Milliseconds from starting `argv` to its first frame on screen."""
    if os.path.exists(marker):
        os.remove(marker)
    start = time.monotonic_ns()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 20
        while not os.path.exists(marker) or os.path.getsize(marker) == 0:
            if proc.poll() is not None or time.monotonic() > deadline:
                sys.exit(f"{argv[0]} showed no frame (status {proc.poll()})")
            time.sleep(0.001)
        time.sleep(0.002)  # the line is written whole before the file is closed
        with open(marker) as f:
            seen = int(f.read().strip())
        return (seen - start) / 1e6
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--build", default="build")
    parser.add_argument("--display", default=":170")
    args = parser.parse_args()

    bin_dir = os.path.abspath(os.path.join(args.build, "bin"))
    viewer = os.path.join(bin_dir, "quorbel")
    minimal = os.path.join(bin_dir, "minimal_gl_frame")
    shim = os.path.join(bin_dir, "first_frame.so")
    for path in (viewer, minimal, shim):
        if not os.path.exists(path):
            sys.exit(f"no {path}: build the project with its benchmarks first")

    server = start_xvfb(args.display)
    try:
        with tempfile.TemporaryDirectory(prefix="quorbel-startup-") as tmp:
            marker = os.path.join(tmp, "first-frame")
            env = dict(os.environ, DISPLAY=args.display, LIBGL_ALWAYS_SOFTWARE="1",
                       LD_PRELOAD=shim, FIRST_FRAME_FILE=marker,
                       XDG_CONFIG_HOME=os.path.join(tmp, "config"))
            env.setdefault("LP_NUM_THREADS", "4")
            for _ in range(2):
                first_frame_ms([viewer], env, marker)
                first_frame_ms([minimal], env, marker)
            views, minimals, ratios = [], [], []
            for _ in range(args.runs):
                v = first_frame_ms([viewer], env, marker)
                m = first_frame_ms([minimal], env, marker)
                views.append(v)
                minimals.append(m)
                ratios.append(v / m)
    finally:
        server.terminate()
        server.wait()

    print(f"Xvfb {args.display}, LP_NUM_THREADS={env['LP_NUM_THREADS']}, {args.runs} pairs, medians")
    print(f"viewer, start to first frame    {statistics.median(views):7.1f} ms"
          f" (min {min(views):.1f}, max {max(views):.1f})")
    print(f"minimal wx GL program           {statistics.median(minimals):7.1f} ms"
          f" (min {min(minimals):.1f}, max {max(minimals):.1f})")
    print(f"viewer / minimal                {statistics.median(ratios):7.2f}x")


if __name__ == "__main__":
    main()
