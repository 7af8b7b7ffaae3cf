"""Benchmark: the early-exit answer against the exhaustive report on files that fail early.

Generates the 2,000-page benchmark document (no PDF/A identification, so it fails before any
inspector runs) and a variant with junk before its header, then times `is_pdf_compliant`
and `validate_pdf` on each in this process (median of several runs). Not a test.

    python3 bench/early_exit_bench.py [--pages 2000] [--runs 7]
"""

from __future__ import annotations

import argparse
import statistics
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import vorn  # noqa: E402
from validate_bench import generate  # noqa: E402


def median_ms(function, path: Path, runs: int) -> float:
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        function(str(path), profile="1b")
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1000


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()
    data = generate(args.pages)
    with tempfile.TemporaryDirectory() as tmp:
        files = {"no identification": Path(tmp) / "plain.pdf",
                 "junk before header": Path(tmp) / "junk.pdf"}
        files["no identification"].write_bytes(data)
        files["junk before header"].write_bytes(b"junk\n" + data)
        for name, path in files.items():
            report = vorn.validate_pdf(str(path), profile="1b")
            assert not report.is_compliant and not vorn.is_pdf_compliant(str(path), profile="1b")
            full = median_ms(vorn.validate_pdf, path, args.runs)
            lazy = median_ms(vorn.is_pdf_compliant, path, args.runs)
            print(f"{name:>20}: validate_pdf {full:7.1f} ms, is_pdf_compliant {lazy:7.1f} ms, "
                  f"ratio {full / lazy:4.1f}x ({len(report.failures)} failures reported)")


if __name__ == "__main__":
    main()
