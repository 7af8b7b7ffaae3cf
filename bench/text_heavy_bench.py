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

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import text_heavy  # noqa: E402
from validate_bench import bench_generated  # noqa: E402


def main() -> None:
    bench_generated(__doc__.splitlines()[0], text_heavy.generate, "2b", text_heavy.limits_for)


if __name__ == "__main__":
    main()
