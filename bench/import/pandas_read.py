#!/usr/bin/python3
"""Times pandas' read_csv (C engine) on a survey CSV file, the peer of the
import benchmark: only the read_csv call is timed, best and median of
repeated runs, in MB/s and records/s. Like the import it reads the survey's
92 columns and ignores fields after them (an interviewer's note), which
read_csv would otherwise refuse.

    /usr/bin/python3 bench/import/pandas_read.py [data/samples/survey.csv] [REPEATS]
"""

import os
import statistics
import sys
import time

import pandas

path = sys.argv[1] if len(sys.argv) > 1 else "data/samples/survey.csv"
repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 50
size = os.path.getsize(path)

times = []
rows = 0
COLUMNS = range(92)
pandas.read_csv(path, engine="c", usecols=COLUMNS)  # warm the page cache and pandas' own imports
for _ in range(repeats):
    start = time.perf_counter()
    frame = pandas.read_csv(path, engine="c", usecols=COLUMNS)
    times.append(time.perf_counter() - start)
    rows = len(frame)

best = min(times)
median = statistics.median(times)
print(f"pandas {pandas.__version__} read_csv(engine='c', usecols=range(92)): {path}, {size} bytes, "
      f"{rows} records")
for name, t in (("best", best), ("median", median)):
    print(f"  {name:6} {t * 1e3:8.3f} ms  {size / t / 1e6:8.1f} MB/s  {rows / t:12.0f} records/s")
