"""Benchmark: text in Type 3 fonts against the same text in an embedded TrueType font.

Generates a document of --pages pages (1,000) whose pages each show --glyphs glyphs (2,000) in
lines that cycle through --fonts Type 3 fonts (20; each draws its glyphs with a small path,
as typical producers write them), and the same document with every font resource pointing to
one embedded TrueType font instead. Each is validated in a fresh process --runs times (5),
the two interleaved, and the median wall times and their ratio are printed. Glyph procedures
that are executed once per glyph rather than once per show keep the ratio near 1. Not a
test: nothing is asserted, and CI does not run it.

    python3 bench/type3_bench.py [--pages 1000] [--glyphs 2000] [--fonts 20] [--runs 5]
                                 [--profile 2b] [--keep DIR]
"""

from __future__ import annotations

import argparse
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python"))

from pdf_builder import PdfBuilder  # noqa: E402
from sfnt_builder import identity, truetype  # noqa: E402

LETTERS = "abcdefghijklmnopqrstuvwxyz"
LINE = 50  # glyphs per Tj

VORN_RUN = """
import sys, vorn
report = vorn.validate_pdf(sys.argv[1], profile=sys.argv[2])
print(report.document.page_count, len(report.failures))
"""


def type3_font(builder: PdfBuilder, index: int) -> int:
    procs = []
    for i, letter in enumerate(LETTERS):
        # Outline glyphs (d1): the shape only, painted in the text colour.
        width = 400 + (i * 7 + index * 13) % 300
        data = (f"{width} 0 0 0 {width} 700 d1\n0 0 m {width} 0 l {width // 2} 700 l h f\n"
                f"{width // 4} 100 m {3 * width // 4} 100 l {width // 2} 400 l h f\n").encode()
        procs.append(f"/{letter} {builder.add_stream('<< >>', data)} 0 R")
    widths = " ".join(str(400 + (i * 7 + index * 13) % 300) for i in range(len(LETTERS)))
    return builder.add(
        f"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
        f"/FontMatrix [0.001 0 0 0.001 0 0] /CharProcs << {' '.join(procs)} >> "
        f"/Encoding << /Type /Encoding /Differences [97 {' '.join('/' + c for c in LETTERS)}] >> "
        f"/FirstChar 97 /LastChar {96 + len(LETTERS)} /Widths [{widths}] >>")


def truetype_font(builder: PdfBuilder) -> int:
    advances = [500] + [400 + (i * 7) % 300 for i in range(len(LETTERS))]
    program = truetype(advances, [(3, 1, identity(ord(c) for c in LETTERS))])
    file = builder.add_stream(f"<< /Length1 {len(program)} >>", program, filter="FlateDecode")
    descriptor = builder.add(
        f"<< /Type /FontDescriptor /FontName /BenchSans /Flags 32 /FontBBox [0 0 1000 1000] "
        f"/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 "
        f"/FontFile2 {file} 0 R >>")
    return builder.add(
        f"<< /Type /Font /Subtype /TrueType /BaseFont /BenchSans /Encoding /WinAnsiEncoding "
        f"/FirstChar 97 /LastChar {96 + len(LETTERS)} "
        f"/Widths [{' '.join(str(a) for a in advances[1:])}] /FontDescriptor {descriptor} 0 R >>")


def generate(pages: int, glyphs: int, fonts: int, with_type3: bool) -> bytes:
    builder = PdfBuilder("1.7")
    builder.reserve()  # 1: catalog
    builder.reserve()  # 2: page tree
    if with_type3:
        font_ids = [type3_font(builder, i) for i in range(fonts)]
    else:
        font_ids = [truetype_font(builder)] * fonts
    names = " ".join(f"/F{i + 1} {font_id} 0 R" for i, font_id in enumerate(font_ids))
    resources = builder.add(f"<< /Font << {names} >> >>")
    kids = []
    for n in range(pages):
        lines = []
        for line in range(0, glyphs, LINE):
            count = min(LINE, glyphs - line)
            text = "".join(LETTERS[(n + line + k) % len(LETTERS)] for k in range(count))
            font = 1 + (line // LINE + n) % fonts
            lines.append(f"/F{font} 10 Tf 0 -12 Td ({text}) Tj")
        content = f"BT 36 800 Td {' '.join(lines)} ET".encode()
        stream = builder.add_stream("<< >>", content, filter="FlateDecode")
        page = builder.add(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                           f"/Resources {resources} 0 R /Contents {stream} 0 R >>")
        kids.append(f"{page} 0 R")
    builder.set(2, f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {pages} >>")
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    return builder.build()


def run_once(path: Path, profile: str) -> float:
    start = time.perf_counter()
    child = subprocess.run([sys.executable, "-c", VORN_RUN, str(path), profile],
                           capture_output=True, text=True, check=False)
    elapsed = time.perf_counter() - start
    if child.returncode != 0:
        raise SystemExit(f"validation of {path} failed: {child.stderr.strip()[-500:]}")
    return elapsed


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", type=int, default=1000)
    parser.add_argument("--glyphs", type=int, default=2000)
    parser.add_argument("--fonts", type=int, default=20)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--profile", default="2b")
    parser.add_argument("--keep", type=Path, help="folder to keep the generated documents in")
    args = parser.parse_args()

    folder = args.keep or Path(tempfile.mkdtemp(prefix="type3_bench_"))
    folder.mkdir(parents=True, exist_ok=True)
    documents = {}
    for label, with_type3 in (("type3", True), ("truetype", False)):
        path = folder / f"{label}.pdf"
        path.write_bytes(generate(args.pages, args.glyphs, args.fonts, with_type3))
        documents[label] = path
        print(f"{label:>9}: {path} ({path.stat().st_size / 1e6:.1f} MB)")

    times: dict[str, list[float]] = {label: [] for label in documents}
    for _ in range(args.runs):
        for label, path in documents.items():
            times[label].append(run_once(path, args.profile))
    for label, values in times.items():
        print(f"{label:>9}: median {statistics.median(values):7.3f} s "
              f"(runs: {', '.join(f'{v:.3f}' for v in values)})")
    ratio = statistics.median(times["type3"]) / statistics.median(times["truetype"])
    print(f"ratio type3/truetype: {ratio:.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
