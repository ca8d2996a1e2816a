#!/usr/bin/python3
"""The viewer's start-up: from starting the process to its first frame on
screen at the drawing area's final size, against a minimal wxWidgets
program that opens a GL canvas and presents one cleared frame at its final
size (minimal_gl_frame, built with the benchmarks).

    /usr/bin/python3 bench/viewer/startup.py [--runs N] [--warmup N] [--settle S]
                                            [--build DIR] [--display :N]

Run from the repository root (the viewer reads data/ below it). Starts its
own Xvfb, on the display given or else on the first free one from
QUORBEL_XVFB_FIRST (170 unless set), and stops it at the end. Both programs
run with frame_log.so preloaded, which notes every frame presented to a
window on screen, with the window's size, once the X server has it. A run
ends once no frame has come for --settle seconds (0: at the first frame);
the window's final size is that of its last frame, and the figure is the
time from the start of the process to its first frame of that size. The two
programs run in turn, A B A B; printed are the medians of each, of the
frames each presented and of the pair-by-pair ratio (goal: at most 1.3),
with the load average before and after. llvmpipe renders with a fixed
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
    """An Xvfb on `display`, or on the first free display from
    QUORBEL_XVFB_FIRST when none is given; (process, display)."""
    first = int(os.environ.get("QUORBEL_XVFB_FIRST", "170"))
    candidates = [display.lstrip(":")] if display else [str(n) for n in range(first, first + 20)]
    for number in candidates:
        socket = f"/tmp/.X11-unix/X{number}"
        if os.path.exists(socket) or os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        server = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1280x1024x24",
                                   "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while server.poll() is None and time.monotonic() < deadline:
            if os.path.exists(socket):
                return server, f":{number}"
            time.sleep(0.01)
        if server.poll() is None:
            server.kill()
        server.wait()
    sys.exit(f"no free display for Xvfb among {', '.join(':' + n for n in candidates)}")


def frames_of(log):
    """The frames noted in the log: (nanoseconds, width, height)."""
    if not os.path.exists(log):
        return []
    with open(log) as f:
        lines = [line.split() for line in f.read().splitlines()]
    return [(int(t), int(w), int(h)) for t, w, h in (line for line in lines if len(line) == 3)]


def start_up(argv, env, log, settle):
    """(milliseconds to the first frame at the final size, frames presented,
    whether the first frame was at that size) for one run of `argv`."""
    if os.path.exists(log):
        os.remove(log)
    start = time.monotonic_ns()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 30
        last_count, quiet_since = 0, None
        while True:
            if proc.poll() is not None:
                sys.exit(f"{argv[0]} ended (status {proc.returncode}) before it settled")
            if time.monotonic() > deadline:
                sys.exit(f"{argv[0]} showed no frame, or never stopped presenting, in 30 s")
            count = len(frames_of(log))
            if count != last_count:
                last_count, quiet_since = count, time.monotonic()
            if count > 0 and time.monotonic() - quiet_since >= settle:
                break
            time.sleep(0.002)
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
    frames = frames_of(log)
    final = frames[-1][1:]
    first_final = next(t for t, w, h in frames if (w, h) == final)
    return (first_final - start) / 1e6, len(frames), frames[0][1:] == final


def load():
    return "/".join(f"{x:.1f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=15, help="pairs")
    parser.add_argument("--warmup", type=int, default=2, help="unpaired runs of each first")
    parser.add_argument("--settle", type=float, default=1.0,
                        help="seconds without a frame that end a run (0: the first frame)")
    parser.add_argument("--build", default="build")
    parser.add_argument("--display", default=None)
    args = parser.parse_args()
    if args.runs < 1:
        sys.exit("--runs must be at least 1")

    bin_dir = os.path.abspath(os.path.join(args.build, "bin"))
    viewer = os.path.join(bin_dir, "quorbel")
    minimal = os.path.join(bin_dir, "minimal_gl_frame")
    probe = os.path.join(bin_dir, "frame_log.so")
    for path in (viewer, minimal, probe):
        if not os.path.exists(path):
            sys.exit(f"no {path}: build the project with its benchmarks first")

    server, display = start_xvfb(args.display)
    before = load()
    try:
        with tempfile.TemporaryDirectory(prefix="quorbel-startup-") as tmp:
            log = os.path.join(tmp, "frames")
            env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1",
                       LD_PRELOAD=probe, FRAME_LOG=log,
                       XDG_CONFIG_HOME=os.path.join(tmp, "config"))
            env.setdefault("LP_NUM_THREADS", "4")
            for _ in range(args.warmup):
                start_up([viewer], env, log, args.settle)
                start_up([minimal], env, log, args.settle)
            runs = {"viewer": [], "minimal": []}
            ratios = []
            for _ in range(args.runs):
                v = start_up([viewer], env, log, args.settle)
                m = start_up([minimal], env, log, args.settle)
                runs["viewer"].append(v)
                runs["minimal"].append(m)
                ratios.append(v[0] / m[0])
    finally:
        server.terminate()
        server.wait()

    print(f"Xvfb {display}, LP_NUM_THREADS={env['LP_NUM_THREADS']}, {args.runs} pairs after"
          f" {args.warmup} warm-up runs, settled after {args.settle} s; medians;"
          f" load average {before} before, {load()} after")
    for name, label in (("viewer", "viewer"), ("minimal", "minimal wx GL program")):
        times = [r[0] for r in runs[name]]
        frames = statistics.median(r[1] for r in runs[name])
        provisional = sum(1 for r in runs[name] if not r[2])
        print(f"{label:<24} {statistics.median(times):7.1f} ms to the first final-size frame"
              f" (min {min(times):.1f}, max {max(times):.1f}); {frames:g} frames presented;"
              f" first frame at another size in {provisional} of {len(times)} runs")
    print(f"viewer / minimal         {statistics.median(ratios):7.2f}x")


if __name__ == "__main__":
    main()
