"""Benchmark: validate a large generated document and compare with `qpdf --check`.

Generates a 2,000-page PDF whose pages share one font and one image and each carry a little
text, then runs `vorn` (validate_pdf, profile 1b) and `qpdf --check` on it several times, each
run in a fresh process, and reports the median wall time, the median peak resident memory and
the ratios. Not a test: nothing is asserted, and CI does not run it.

    python3 bench/validate_bench.py [--pages 2000] [--runs 5] [--keep FILE]
"""

from __future__ import annotations

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python"))

from pdf_builder import PdfBuilder  # noqa: E402

VORN_RUN = """
import sys, vorn
report = vorn.validate_pdf(sys.argv[1], profile="1b")
print(report.document.page_count, len(report.failures))
"""


def generate(pages: int) -> bytes:
    builder = PdfBuilder("1.4")
    builder.reserve()  # 1: catalog
    builder.reserve()  # 2: page tree
    font = builder.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                       "/Encoding /WinAnsiEncoding >>")
    pixels = bytes((x * 4) % 256 for x in range(64 * 64 * 3))
    image = builder.add_stream("<< /Type /XObject /Subtype /Image /Width 64 /Height 64 "
                               "/ColorSpace /DeviceRGB /BitsPerComponent 8 >>", pixels,
                               filter="FlateDecode")
    resources = f"<< /Font << /F1 {font} 0 R >> /XObject << /Im1 {image} 0 R >> >>"
    kids = []
    for n in range(pages):
        text = (f"BT /F1 12 Tf 72 720 Td (Page {n + 1} of a generated benchmark document) Tj "
                f"0 -16 Td (The quick brown fox jumps over the lazy dog.) Tj ET\n"
                f"q 100 0 0 100 72 500 cm /Im1 Do Q\n0 0 m 612 792 l S\n").encode()
        content = builder.add_stream("<< >>", text, filter="FlateDecode")
        page = builder.add(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                           f"/Resources {resources} /Contents {content} 0 R >>")
        kids.append(f"{page} 0 R")
    builder.set(2, f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {pages} >>")
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    return builder.build()


def run(argv: list[str]) -> tuple[float, int]:
    """Wall seconds and peak RSS in KiB of one child process."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    stderr = proc.stderr.read().decode(errors="replace") if proc.stderr else ""
    if proc.returncode not in (0, 1):
        raise SystemExit(f"{argv[0]} failed with {proc.returncode}: {stderr}")
    return elapsed, usage.ru_maxrss


def measure(name: str, argv: list[str], runs: int) -> tuple[float, float]:
    times, peaks = [], []
    for _ in range(runs):
        t, rss = run(argv)
        times.append(t)
        peaks.append(rss)
    t, rss = statistics.median(times), statistics.median(peaks)
    print(f"{name:>14}: median {t * 1000:8.1f} ms, peak RSS {rss / 1024:7.1f} MiB "
          f"(runs: {', '.join(f'{x * 1000:.0f}' for x in times)} ms)")
    return t, rss


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keep", type=Path, help="also write the generated file here")
    args = parser.parse_args()

    data = generate(args.pages)
    with tempfile.TemporaryDirectory() as tmp:
        path = Path(tmp) / "bench.pdf"
        path.write_bytes(data)
        if args.keep:
            args.keep.write_bytes(data)
        print(f"document: {args.pages} pages, {len(data) / 1024:.0f} KiB")
        # The interpreter's own start-up is part of every vorn run; show it separately.
        base_t, base_rss = measure("python alone", [sys.executable, "-c", "import vorn"],
                                   args.runs)
        vorn_t, vorn_rss = measure("vorn", [sys.executable, "-c", VORN_RUN, str(path)],
                                   args.runs)
        qpdf = shutil.which("qpdf")
        if not qpdf:
            print("qpdf not found; no comparison")
            return
        qpdf_t, qpdf_rss = measure("qpdf --check", [qpdf, "--check", str(path)], args.runs)
        print(f"ratio vorn/qpdf: time {vorn_t / qpdf_t:.2f}, peak memory "
              f"{vorn_rss / qpdf_rss:.2f}; without interpreter start-up: time "
              f"{(vorn_t - base_t) / qpdf_t:.2f}, memory {(vorn_rss - base_rss) / qpdf_rss:.2f}")


if __name__ == "__main__":
    main()
