"""Benchmark: vorn against `qpdf --check` on every real-world file above a size threshold.

For each PDF under the folder (default: the shared real-world corpus) larger than --min-size,
runs in turns a fresh Python process that only imports vorn, one that validates the file and
`qpdf --check`, --runs times each, and reports per file the median validation time with the
median start-up and import of the same rounds subtracted, the ratio to qpdf, and the peak
resident memory against the budget of four times the file size plus 100 MB. Ends with the
median and the worst ratio. Not a test: nothing is asserted, and CI does not run it.

    python3 bench/realworld_bench.py [FOLDER] [--runs 5] [--min-size 102400] [--profile 2b]
"""

from __future__ import annotations

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

DEFAULT_FOLDER = Path(__file__).resolve().parent.parent.parent / "shared" / "corpus" / "realworld"

# The profile is fixed so that every file does the same work whatever it declares; errors
# (a file vorn cannot read, a limit) are timed like any other run.
VORN_RUN = """
import sys, vorn
try:
    vorn.validate_pdf(sys.argv[1], profile=sys.argv[2])
except vorn.ValidationError:
    pass
"""


def run(argv: list[str]) -> tuple[float, int]:
    """Wall seconds and peak RSS in KiB of one child process."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, _, usage = os.wait4(proc.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", type=Path, default=DEFAULT_FOLDER)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--min-size", type=int, default=100 * 1024)
    parser.add_argument("--profile", default="2b")
    args = parser.parse_args()
    qpdf = shutil.which("qpdf")
    if not qpdf:
        raise SystemExit("qpdf not found")

    files = sorted(p for p in args.folder.rglob("*") if p.suffix.lower() == ".pdf"
                   and p.is_file() and p.stat().st_size > args.min_size)
    print(f"{len(files)} files above {args.min_size} bytes; interpreter start-up and import "
          f"measured next to every file and subtracted")
    bases = []
    ratios, over_budget = [], 0
    for path in files:
        # The start-up is measured in the same rounds as the file, so that a slower or faster
        # spell of the machine moves both and the difference stays the validation's.
        base_times, vorn_times, qpdf_times, peaks = [], [], [], []
        for _ in range(args.runs):
            base_times.append(run([sys.executable, "-c", "import vorn"])[0])
            t, rss = run([sys.executable, "-c", VORN_RUN, str(path), args.profile])
            vorn_times.append(t)
            peaks.append(rss)
            qpdf_times.append(run([qpdf, "--check", str(path)])[0])
        base = statistics.median(base_times)
        bases.append(base)
        v, q = statistics.median(vorn_times) - base, statistics.median(qpdf_times)
        ratio = max(v, 0.0) / q
        ratios.append(ratio)
        size = path.stat().st_size
        peak = max(peaks) * 1024
        budget = 4 * size + 100 * 1000 * 1000
        over_budget += peak > budget
        print(f"{ratio:6.2f}  vorn {v * 1000:8.1f} ms  qpdf {q * 1000:8.1f} ms  "
              f"RSS {peak / 2**20:7.1f} MiB{' OVER' if peak > budget else ''}  "
              f"{size / 1024:8.0f} KiB  {path.relative_to(args.folder)}")
    if ratios:
        print(f"start-up and import: median {statistics.median(bases) * 1000:.1f} ms, "
              f"from {min(bases) * 1000:.1f} to {max(bases) * 1000:.1f} ms across the files")
        print(f"median ratio {statistics.median(ratios):.2f}, worst {max(ratios):.2f}, "
              f"files over 1.0: {sum(r > 1.0 for r in ratios)}, over memory budget: "
              f"{over_budget}")


if __name__ == "__main__":
    main()
