"""Benchmark: validate a large generated document and compare with `qpdf --check`.

Generates a 2,000-page tagged PDF that gives every inspector work (standard, embedded
TrueType, CFF, composite and Type 3 fonts, an image, a tiling pattern, an ICC output intent,
link annotations, a structure tree), then runs `vorn` (validate_pdf, profile 2a by default)
and `qpdf --check` on it in turns, each run in a fresh process, and reports the median wall
time, the median peak resident memory and the ratios, the interpreter's start-up subtracted,
and the validation call as the fresh process timed it. The floor is the least any check of
the file must do: read it, parse its objects and inflate every stream once, in one process
through the same reader and decoder library (`vorn._vorn._floor`).
Not a test: nothing is asserted, and CI does not run it.

    python3 bench/validate_bench.py [--pages 2000] [--runs 5] [--profile 2a] [--keep FILE]
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
from collections.abc import Callable
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python"))

from pdf_builder import PdfBuilder  # noqa: E402

# Besides the whole process, the child times the call itself: on a busy machine the start-up
# varies from run to run by more than subtracting a separately measured one can take out.
VORN_RUN = """
import json, sys, time, vorn
limits = vorn.SafetyLimits(**json.loads(sys.argv[3]))
start = time.perf_counter()
report = vorn.validate_pdf(sys.argv[1], profile=sys.argv[2], limits=limits)
print(time.perf_counter() - start, report.document.page_count, len(report.failures))
"""

# The floor, timed the same way: the call alone, and the whole process for the wall time.
FLOOR_RUN = """
import sys, time
from vorn import _vorn
start = time.perf_counter()
streams, decoded = _vorn._floor(sys.argv[1])
print(time.perf_counter() - start, streams, decoded)
"""

# A TrueType program from the system's fonts, when one is installed (fonts-dejavu-core).
TRUETYPE_CANDIDATES = [
    Path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
    Path("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"),
]


def _cff_index(items: list[bytes]) -> bytes:
    if not items:
        return b"\0\0"
    offsets, position = [], 1
    for item in items:
        offsets.append(position)
        position += len(item)
    offsets.append(position)
    return (struct.pack(">HB", len(items), 4) + b"".join(struct.pack(">I", o) for o in offsets)
            + b"".join(items))


def _dict_int32(value: int) -> bytes:
    return b"\x1d" + struct.pack(">i", value)


def _t2_number(value: int) -> bytes:
    if -107 <= value <= 107:
        return bytes([value + 139])
    if 108 <= value <= 1131:
        value -= 108
        return bytes([247 + value // 256, value % 256])
    raise ValueError(value)


def cff_font(letters: str = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", width: int = 600) -> bytes:
    """A small CFF (Type1C) program: .notdef and the capital letters, each an empty glyph
    with the given advance width. Standard strings name the glyphs (A is SID 34)."""
    sids = [34 + ord(c) - ord("A") for c in letters]
    charstrings = [_t2_number(0) + b"\x0e"] + [_t2_number(width) + b"\x0e" for _ in letters]
    header = bytes([1, 0, 4, 4])
    name_index = _cff_index([b"BenchCFF"])
    string_index = _cff_index([])
    gsubr_index = _cff_index([])
    charset = b"\0" + b"".join(struct.pack(">H", sid) for sid in sids)
    charstrings_index = _cff_index(charstrings)
    private = bytes([139, 20, 139, 21])  # defaultWidthX 0, nominalWidthX 0

    def top_dict(charset_at: int, charstrings_at: int, private_at: int) -> bytes:
        return (_dict_int32(charset_at) + b"\x0f" + _dict_int32(charstrings_at) + b"\x11"
                + _dict_int32(len(private)) + _dict_int32(private_at) + b"\x12")

    top_size = len(_cff_index([top_dict(0, 0, 0)]))
    charset_at = len(header) + len(name_index) + top_size + len(string_index) + len(gsubr_index)
    charstrings_at = charset_at + len(charset)
    private_at = charstrings_at + len(charstrings_index)
    top_index = _cff_index([top_dict(charset_at, charstrings_at, private_at)])
    return (header + name_index + top_index + string_index + gsubr_index + charset
            + charstrings_index + private)


def icc_profile() -> bytes:
    """The 128-byte header of a version 2 RGB display profile and an empty tag table."""
    header = (struct.pack(">I", 132) + b"\0" * 4 + bytes([2, 0x10, 0, 0]) + b"mntrRGB "
              + b"XYZ " + b"\0" * 12 + b"acsp")
    return header + b"\0" * (128 - len(header)) + struct.pack(">I", 0)


def generate(pages: int) -> bytes:
    """Pages that give every inspector work: standard, embedded TrueType, CFF, composite and
    Type 3 fonts, an image, a tiling pattern, an ICC output intent, link annotations and a
    structure tree with one paragraph per page."""
    builder = PdfBuilder("1.7")
    catalog = builder.reserve()
    page_tree = builder.reserve()
    struct_root = builder.reserve()
    document_element = builder.reserve()
    fonts = {"F1": builder.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                "/Encoding /WinAnsiEncoding >>")}
    truetype = next((p for p in TRUETYPE_CANDIDATES if p.exists()), None)
    if truetype is not None:
        program = truetype.read_bytes()
        file2 = builder.add_stream(f"<< /Length1 {len(program)} >>", program,
                                   filter="FlateDecode")
        descriptor = builder.add(
            "<< /Type /FontDescriptor /FontName /BenchSans /Flags 32 /FontBBox [0 0 1000 1000] "
            f"/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 "
            f"/FontFile2 {file2} 0 R >>")
        fonts["F2"] = builder.add(
            "<< /Type /Font /Subtype /TrueType /BaseFont /BenchSans /FirstChar 32 /LastChar 126 "
            f"/Widths [{' '.join(['600'] * 95)}] /Encoding /WinAnsiEncoding "
            f"/FontDescriptor {descriptor} 0 R >>")
        cid_descriptor = builder.add(
            "<< /Type /FontDescriptor /FontName /BenchSansCID /Flags 4 "
            "/FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 "
            f"/CapHeight 700 /StemV 80 /FontFile2 {file2} 0 R >>")
        cidfont = builder.add(
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /BenchSansCID "
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
            f"/DW 600 /CIDToGIDMap /Identity /FontDescriptor {cid_descriptor} 0 R >>")
        fonts["F3"] = builder.add(
            "<< /Type /Font /Subtype /Type0 /BaseFont /BenchSansCID /Encoding /Identity-H "
            f"/DescendantFonts [{cidfont} 0 R] >>")
    cff = cff_font()
    file3 = builder.add_stream("<< /Subtype /Type1C >>", cff, filter="FlateDecode")
    cff_descriptor = builder.add(
        "<< /Type /FontDescriptor /FontName /BenchCFF /Flags 32 /FontBBox [0 0 1000 1000] "
        "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 "
        f"/FontFile3 {file3} 0 R >>")
    fonts["F4"] = builder.add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /BenchCFF /FirstChar 65 /LastChar 90 "
        f"/Widths [{' '.join(['600'] * 26)}] /Encoding /WinAnsiEncoding "
        f"/FontDescriptor {cff_descriptor} 0 R >>")
    glyph_a = builder.add_stream("<< >>", b"500 0 d0 0 0 400 400 re f")
    glyph_b = builder.add_stream("<< >>", b"500 0 0 0 500 500 d1 0 0 m 500 500 l S")
    fonts["F5"] = builder.add(
        "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] "
        "/FontBBox [0 0 500 500] /FirstChar 97 /LastChar 98 /Widths [500 500] "
        f"/CharProcs << /a {glyph_a} 0 R /b {glyph_b} 0 R >> "
        "/Encoding << /Type /Encoding /Differences [97 /a /b] >> /Resources << >> >>")
    pixels = bytes((x * 4) % 256 for x in range(64 * 64 * 3))
    image = builder.add_stream("<< /Type /XObject /Subtype /Image /Width 64 /Height 64 "
                               "/ColorSpace /DeviceRGB /BitsPerComponent 8 >>", pixels,
                               filter="FlateDecode")
    pattern = builder.add_stream(
        "<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] "
        "/XStep 10 /YStep 10 /Resources << >> >>", b"0 0 1 rg 0 0 5 5 re f")
    profile = builder.add_stream("<< /N 3 >>", icc_profile())
    font_entries = " ".join(f"/{name} {number} 0 R" for name, number in fonts.items())
    resources = (f"<< /Font << {font_entries} >> /XObject << /Im1 {image} 0 R >> "
                 f"/Pattern << /P1 {pattern} 0 R >> >>")
    kids, elements, parents = [], [], []
    for n in range(pages):
        text = [f"/P <</MCID 0>> BDC BT /F1 12 Tf 72 720 Td (Page {n + 1} of a generated "
                "benchmark document) Tj 0 -16 Td (The quick brown fox jumps over the lazy "
                "dog.) Tj ET EMC"]
        if "F2" in fonts:
            text.append("/Span <</MCID 1>> BDC BT /F2 11 Tf 72 680 Td (Embedded TrueType "
                        "text, with WinAnsi bytes.) Tj ET EMC")
            text.append("/Span <</MCID 2>> BDC BT /F3 11 Tf 72 660 Td "
                        "<0024002500260027> Tj ET EMC")
        text.append("/Span <</MCID 3>> BDC BT /F4 11 Tf 72 640 Td (CFF GLYPHS) Tj ET EMC")
        text.append("/Span <</MCID 4>> BDC BT /F5 11 Tf 72 620 Td (abba) Tj ET EMC")
        text.append("/Artifact BMC q 100 0 0 100 72 400 cm /Im1 Do Q "
                    "/Pattern cs /P1 scn 72 300 200 50 re f 0 0 m 612 792 l S EMC")
        content = builder.add_stream("<< >>", "\n".join(text).encode(), filter="FlateDecode")
        page = builder.reserve()
        element = builder.add(f"<< /Type /StructElem /S /P /P {document_element} 0 R "
                              f"/Pg {page} 0 R /K [0 1 2 3 4] >>")
        link_element = builder.reserve()
        link = builder.add(f"<< /Type /Annot /Subtype /Link /Rect [72 700 300 730] /F 4 "
                           f"/Border [0 0 0] /Contents (Page {n + 1}) /StructParent {pages + n} "
                           f"/A << /S /URI /URI (https://example.org/{n}) >> >>")
        builder.set(link_element, f"<< /Type /StructElem /S /Link /P {document_element} 0 R "
                                  f"/Pg {page} 0 R /K << /Type /OBJR /Obj {link} 0 R >> "
                                  "/Alt (Link to the example site) >>")
        builder.set(page, f"<< /Type /Page /Parent {page_tree} 0 R /MediaBox [0 0 612 792] "
                          f"/Resources {resources} /Contents {content} 0 R /StructParents {n} "
                          f"/Tabs /S /Annots [{link} 0 R] >>")
        kids.append(f"{page} 0 R")
        elements += [f"{element} 0 R", f"{link_element} 0 R"]
        parents.append((n, f"[{element} 0 R {element} 0 R {element} 0 R {element} 0 R "
                           f"{element} 0 R]"))
        parents.append((pages + n, f"{link_element} 0 R"))
    parents.sort()
    nums = " ".join(f"{key} {value}" for key, value in parents)
    builder.set(document_element, f"<< /Type /StructElem /S /Document /P {struct_root} 0 R "
                                  f"/K [{' '.join(elements)}] >>")
    parent_tree = builder.add(f"<< /Nums [{nums}] >>")
    builder.set(struct_root, f"<< /Type /StructTreeRoot /K {document_element} 0 R "
                             f"/ParentTree {parent_tree} 0 R /ParentTreeNextKey {2 * pages} >>")
    builder.set(page_tree, f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {pages} >>")
    builder.set(catalog, f"<< /Type /Catalog /Pages {page_tree} 0 R /Lang (en-GB) "
                         f"/MarkInfo << /Marked true >> /StructTreeRoot {struct_root} 0 R "
                         "/ViewerPreferences << /DisplayDocTitle true >> "
                         "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
                         f"/OutputConditionIdentifier (sRGB) /DestOutputProfile {profile} 0 R >>] "
                         ">>")
    return builder.build()


def run(argv: list[str]) -> tuple[float, int, str]:
    """Wall seconds, peak RSS in KiB and standard output of one child process."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = proc.stdout.read() if proc.stdout else b""
    err = proc.stderr.read() if proc.stderr else b""
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode not in (0, 1):
        raise SystemExit(f"{argv[0]} failed with {proc.returncode}: {err.decode(errors='replace')}")
    return elapsed, usage.ru_maxrss, out.decode(errors="replace")


def interleaved(commands: dict[str, list[str]], runs: int,
                calls: dict[str, list[float]]) -> dict[str, tuple[float, float]]:
    """Median wall seconds and peak RSS (KiB) of each command, the commands taking turns so
    that a change of machine load touches them alike; `calls[name]`, for the commands it
    names, receives the times those runs measured for their call (the first number of their
    output)."""
    times: dict[str, list[float]] = {name: [] for name in commands}
    peaks: dict[str, list[int]] = {name: [] for name in commands}
    for _ in range(runs):
        for name, argv in commands.items():
            t, rss, out = run(argv)
            times[name].append(t)
            peaks[name].append(rss)
            if name in calls:
                calls[name].append(float(out.split()[0]))
    result = {}
    for name in commands:
        t, rss = statistics.median(times[name]), statistics.median(peaks[name])
        print(f"{name:>14}: median {t * 1000:8.1f} ms, peak RSS {rss / 1024:7.1f} MiB "
              f"(runs: {', '.join(f'{x * 1000:.0f}' for x in times[name])} ms)")
        result[name] = (t, rss)
    return result


def bench_generated(description: str, make: Callable[[int], bytes], profile: str,
                    limits_for: Callable[[int], dict[str, int]] = lambda pages: {}) -> None:
    """The command line of a benchmark over a generated document: `make(pages)` writes it,
    `limits_for(pages)` gives the SafetyLimits it needs."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--pages", type=int, default=2000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--profile", default=profile)
    parser.add_argument("--keep", type=Path, help="also write the generated file here")
    args = parser.parse_args()

    data = make(args.pages)
    with tempfile.TemporaryDirectory() as tmp:
        path = Path(tmp) / "bench.pdf"
        path.write_bytes(data)
        if args.keep:
            args.keep.write_bytes(data)
        print(f"document: {args.pages} pages, {len(data) / 1024:.0f} KiB, profile {args.profile}")
        report_runs(path, len(data), args.profile, limits_for(args.pages), args.runs)


def main() -> None:
    bench_generated(__doc__.splitlines()[0], generate, "2a")


def report_runs(path: Path, size: int, profile: str, limits: dict[str, int],
                runs: int) -> None:
    """Runs vorn, the floor and `qpdf --check` on `path` in turns and prints the medians and
    the ratios vorn / qpdf --check and vorn / floor. `limits` are SafetyLimits keyword
    arguments for vorn."""
    commands = {
        # The interpreter's start-up and the import are part of every vorn run; they are
        # measured alone and subtracted.
        "python alone": [sys.executable, "-c", "import vorn"],
        "vorn": [sys.executable, "-c", VORN_RUN, str(path), profile, json.dumps(limits)],
        "floor": [sys.executable, "-c", FLOOR_RUN, str(path)],
    }
    qpdf = shutil.which("qpdf")
    if qpdf:
        commands["qpdf --check"] = [qpdf, "--check", str(path)]
    calls: dict[str, list[float]] = {"vorn": [], "floor": []}
    result = interleaved(commands, runs, calls)
    call = statistics.median(calls["vorn"])
    floor = statistics.median(calls["floor"])
    print(f"validation call timed inside the process: median {call * 1000:.1f} ms; floor "
          f"(read, parse, inflate every stream once) {floor * 1000:.1f} ms; vorn / floor: "
          f"{call / floor:.2f}")
    if not qpdf:
        print("qpdf not found; no comparison with qpdf --check")
        return
    base_t, _ = result["python alone"]
    vorn_t, vorn_rss = result["vorn"]
    qpdf_t, _ = result["qpdf --check"]
    print(f"validation alone {(vorn_t - base_t) * 1000:.1f} ms; ratio to qpdf --check: "
          f"{(vorn_t - base_t) / qpdf_t:.2f} (with interpreter start-up "
          f"{vorn_t / qpdf_t:.2f}); peak RSS {vorn_rss / 1024:.1f} MiB against a budget of "
          f"{(4 * size / 1024 + 100 * 1024) / 1024:.1f} MiB")
    print(f"validation call / qpdf --check: {call / qpdf_t:.2f}")


if __name__ == "__main__":
    main()
