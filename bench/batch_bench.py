"""Benchmark: wall time of the command line over a folder with one worker and with several.

Runs `python -m vorn --jobs N --quiet FOLDER` (output discarded) alternately for each job
count, several times, and prints the median wall time of each and the ratio to one job. The
machine's load average is printed with each run, since other work on the machine shows up
directly in the figures. Not a test.

    python3 bench/batch_bench.py [FOLDER] [--jobs 1 2] [--runs 3]
"""

from __future__ import annotations

import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

DEFAULT_FOLDER = Path(__file__).resolve().parents[2] / "shared" / "corpus" / "verapdf"


def run_once(folder: Path, jobs: int) -> float:
    start = time.perf_counter()
    subprocess.run([sys.executable, "-m", "vorn", "--jobs", str(jobs), "--quiet", str(folder)],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    return time.perf_counter() - start


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", type=Path, default=DEFAULT_FOLDER)
    parser.add_argument("--jobs", type=int, nargs="+", default=[1, 2])
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    times: dict[int, list[float]] = {jobs: [] for jobs in args.jobs}
    for run in range(args.runs):
        for jobs in args.jobs:
            seconds = run_once(args.folder, jobs)
            times[jobs].append(seconds)
            load = os.getloadavg()[0]
            print(f"run {run + 1} jobs {jobs}: {seconds:.2f} s (load {load:.2f})", flush=True)
    base = statistics.median(times[args.jobs[0]])
    for jobs in args.jobs:
        median = statistics.median(times[jobs])
        print(f"jobs {jobs}: median {median:.2f} s, {median / base:.2f} of jobs {args.jobs[0]}")


if __name__ == "__main__":
    main()
