"""Benchmark: vorn against `qpdf --check` on every real-world file above a size threshold.

For each PDF under the folder (default: the shared real-world corpus) larger than --min-size,
runs in turns a fresh Python process that validates it and `qpdf --check`, --runs times each,
and reports per file the median time of the validation call as the fresh process measured it
(so without the interpreter's start-up and the import), the ratio to qpdf's whole run, and the
peak resident memory against the budget of four times the file size plus 100 MB. Ends with the
median and the worst ratio. Not a test: nothing is asserted, and CI does not run it.

    python3 bench/realworld_bench.py [FOLDER] [--runs 5] [--min-size 102400] [--profile 2b]
                                     [--details]

With --details each round also validates with details=True (every occurrence with its page)
and each line adds the time of that run over the plain one.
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
# The child times the call itself: subtracting a separately measured start-up instead would add
# that run's noise, which on a busy machine is larger than the validation of a small file.
VORN_RUN = """
import sys, time, vorn
start = time.perf_counter()
try:
    vorn.validate_pdf(sys.argv[1], profile=sys.argv[2], details=sys.argv[3] == "1")
except vorn.ValidationError:
    pass
print(time.perf_counter() - start)
"""


def run(argv: list[str]) -> tuple[float, int, bytes]:
    """Wall seconds, peak RSS in KiB and standard output of one child process."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = proc.stdout.read()
    _, _, usage = os.wait4(proc.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss, out


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", type=Path, default=DEFAULT_FOLDER)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--min-size", type=int, default=100 * 1024)
    parser.add_argument("--profile", default="2b")
    parser.add_argument("--details", action="store_true",
                        help="also time details=True and print its ratio to the plain run")
    args = parser.parse_args()
    qpdf = shutil.which("qpdf")
    if not qpdf:
        raise SystemExit("qpdf not found")

    files = sorted(p for p in args.folder.rglob("*") if p.suffix.lower() == ".pdf"
                   and p.is_file() and p.stat().st_size > args.min_size)
    print(f"{len(files)} files above {args.min_size} bytes; vorn timed inside a fresh process "
          f"(interpreter start-up and import excluded), qpdf as a whole process")
    ratios, detail_ratios, over_budget = [], [], 0
    for path in files:
        vorn_times, qpdf_times, peaks, detail_times = [], [], [], []
        for _ in range(args.runs):
            _, rss, out = run([sys.executable, "-c", VORN_RUN, str(path), args.profile, "0"])
            vorn_times.append(float(out))
            peaks.append(rss)
            qpdf_times.append(run([qpdf, "--check", str(path)])[0])
            if args.details:
                out = run([sys.executable, "-c", VORN_RUN, str(path), args.profile, "1"])[2]
                detail_times.append(float(out))
        v, q = statistics.median(vorn_times), statistics.median(qpdf_times)
        detail = ""
        if detail_times:
            detail_ratio = statistics.median(detail_times) / max(v, 1e-9)
            detail_ratios.append(detail_ratio)
            detail = f"  details x{detail_ratio:4.2f}"
        ratio = max(v, 0.0) / q
        ratios.append(ratio)
        size = path.stat().st_size
        peak = max(peaks) * 1024
        budget = 4 * size + 100 * 1000 * 1000
        over_budget += peak > budget
        print(f"{ratio:6.2f}  vorn {v * 1000:8.1f} ms  qpdf {q * 1000:8.1f} ms  "
              f"RSS {peak / 2**20:7.1f} MiB{' OVER' if peak > budget else ''}  "
              f"{size / 1024:8.0f} KiB{detail}  {path.relative_to(args.folder)}")
    if ratios:
        print(f"median ratio {statistics.median(ratios):.2f}, worst {max(ratios):.2f}, "
              f"files over 1.0: {sum(r > 1.0 for r in ratios)}, over memory budget: "
              f"{over_budget}")
    if detail_ratios:
        print(f"details: median x{statistics.median(detail_ratios):.2f}, "
              f"worst x{max(detail_ratios):.2f} the plain run")


if __name__ == "__main__":
    main()
