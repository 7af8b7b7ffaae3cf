"""Benchmark: validate the generated text-heavy document and compare with `qpdf --check` and
with the floor.

Writes the text-heavy document of bench/text_heavy.py (2,000 pages by default: 30 lines of
text a page in two standard fonts, one shared image and one shared form drawn on every page),
then runs vorn (validate_pdf), the floor (read the file, parse its objects and inflate every
stream once, in one process through the same reader and decoder library) and `qpdf --check`
in turns, each run in a fresh process, and prints the medians and the ratios vorn / qpdf
--check and vorn / floor, as bench/validate_bench.py does for its document.
Not a test: nothing is asserted, and CI does not run it.

    python3 bench/text_heavy_bench.py [--pages 2000] [--runs 5] [--profile 2b] [--keep FILE]
"""

from __future__ import annotations

import argparse
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import text_heavy  # noqa: E402
from validate_bench import report_runs  # noqa: E402


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--profile", default="2b")
    parser.add_argument("--keep", type=Path, help="also write the generated file here")
    args = parser.parse_args()

    data = text_heavy.generate(args.pages)
    with tempfile.TemporaryDirectory() as tmp:
        path = Path(tmp) / "text_heavy.pdf"
        path.write_bytes(data)
        if args.keep:
            args.keep.write_bytes(data)
        print(f"document: {args.pages} pages, {len(data) / 1024:.0f} KiB, profile {args.profile}")
        report_runs(path, len(data), args.profile, text_heavy.limits_for(args.pages), args.runs)


if __name__ == "__main__":
    main()
