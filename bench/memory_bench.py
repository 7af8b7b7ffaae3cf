"""Benchmark: peak memory of vorn against `qpdf --check` as documents grow.

Validates the generated text-heavy document (bench/text_heavy.py) at 1,000, 4,000 and 16,000
pages, limits raised only where the document needs it, and the largest files of the shared
real-world and regression corpora, each in a fresh process, and prints per document the peak
resident memory of vorn and of `qpdf --check`, vorn's bytes per page above an interpreter
that only imported vorn, and how the generated documents stand against the targets: vorn's peak
at most 1.5x qpdf's plus 30 MB, and at most 6 KB more per page from the middle size to the
largest. Peak RSS does not depend on how busy the machine is; times are not shown, since this
measures memory only. Not a test: nothing is asserted, and CI does not run it.

    python3 bench/memory_bench.py [--pages 1000,4000,16000] [--largest 5] [--profiles 2b]
                                  [--json OUT] [--baseline EARLIER.json]

With --baseline (the --json of an earlier run) each row also shows the earlier peak and marks
a corpus file whose peak grew.
"""

from __future__ import annotations

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import text_heavy  # noqa: E402

CORPUS = Path(__file__).resolve().parent.parent.parent / "shared" / "corpus"
MIB = 1024 * 1024
TIME = "/usr/bin/time"  # GNU time, Debian package `time`

# Prints the outcome, so that a run ended by an error (a limit, a file vorn cannot read) is
# seen instead of passing for a small peak.
VORN_RUN = """
import json, sys, vorn
limits = vorn.SafetyLimits(**json.loads(sys.argv[3]))
try:
    report = vorn.validate_pdf(sys.argv[1], profile=sys.argv[2], limits=limits)
    print(f"{len(report.failures)} failed rules")
except vorn.ValidationError as error:
    print(type(error).__name__)
"""


def peak_rss(argv: list[str]) -> tuple[int, str]:
    """Peak RSS in bytes and the first line of standard output of one child process.

    The child runs under GNU time: Linux carries a process's peak across exec, so a child
    started straight from this interpreter would report at least the interpreter's own size.
    time is small, and the process it forks starts from time's few pages.
    """
    proc = subprocess.run([TIME, "-f", "%M", *argv], capture_output=True, check=False)
    lines = proc.stdout.decode(errors="replace").splitlines()
    return int(proc.stderr.split()[-1]) * 1024, (lines[0] if lines else "")


def median_peak(argv: list[str], runs: int) -> tuple[int, str]:
    results = [peak_rss(argv) for _ in range(runs)]
    return int(statistics.median(r[0] for r in results)), results[-1][1]


def largest(folder: Path, count: int) -> list[Path]:
    files = sorted(folder.rglob("*.pdf"), key=lambda p: (-p.stat().st_size, str(p)))
    return files[:count]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pages", default="1000,4000,16000")
    parser.add_argument("--largest", type=int, default=5, help="files from each corpus")
    parser.add_argument("--profiles", default="2b")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--json", type=Path, help="write the figures here")
    parser.add_argument("--baseline", type=Path, help="figures of an earlier run to set beside")
    args = parser.parse_args()
    qpdf = shutil.which("qpdf")
    if not qpdf:
        raise SystemExit("qpdf not found")
    if not os.access(TIME, os.X_OK):
        raise SystemExit(f"{TIME} not found (apt-get install time)")
    baseline = json.loads(args.baseline.read_text()) if args.baseline else {}
    profiles = args.profiles.split(",")
    pages_list = [int(p) for p in args.pages.split(",") if p]

    base, _ = median_peak([sys.executable, "-c", "import vorn"], args.runs)
    print(f"python importing vorn alone: {base / MIB:.1f} MiB")
    head = (f"{'document':<46} {'prof':>4} {'vorn MiB':>9} {'qpdf MiB':>9} {'ratio':>6} "
            f"{'B/page':>8} {'before':>8}  outcome")
    print(head)
    print("-" * len(head))
    figures: dict[str, dict] = {}

    def row(key: str, path: Path, profile: str, pages: int | None, limits: dict) -> None:
        vorn_peak, outcome = median_peak(
            [sys.executable, "-c", VORN_RUN, str(path), profile, json.dumps(limits)], args.runs)
        qpdf_peak, _ = median_peak([qpdf, "--check", str(path)], args.runs)
        per_page = (vorn_peak - base) / pages if pages else None
        entry = {"vorn": vorn_peak, "qpdf": qpdf_peak, "pages": pages, "outcome": outcome}
        figures[f"{key} {profile}"] = entry
        earlier = baseline.get(f"{key} {profile}", {}).get("vorn")
        mark = " GREW" if earlier and not pages and vorn_peak > earlier else ""
        per_page_text = f"{per_page:8.0f}" if per_page is not None else " " * 8
        earlier_text = f"{earlier / MIB:8.1f}" if earlier else " " * 8
        print(f"{key[-46:]:<46} {profile:>4} {vorn_peak / MIB:9.1f} {qpdf_peak / MIB:9.1f} "
              f"{vorn_peak / qpdf_peak:6.2f} {per_page_text} {earlier_text}  {outcome}{mark}",
              flush=True)

    with tempfile.TemporaryDirectory() as tmp:
        for pages in pages_list:
            path = Path(tmp) / f"text-heavy-{pages}.pdf"
            path.write_bytes(text_heavy.generate(pages))
            for profile in profiles:
                row(f"text-heavy {pages} pages ({path.stat().st_size // 1024} KiB)", path,
                    profile, pages, text_heavy.limits_for(pages))
            path.unlink()
    for corpus in ("realworld", "regression"):
        for path in largest(CORPUS / corpus, args.largest):
            for profile in profiles:
                row(f"{corpus}/{path.relative_to(CORPUS / corpus)}", path, profile, None, {})

    print()
    for profile in profiles:
        generated = [(p, figures[k]) for p in pages_list for k in figures
                     if k.startswith(f"text-heavy {p} pages") and k.endswith(f" {profile}")]
        for pages, entry in generated:
            budget = 1.5 * entry["qpdf"] + 30 * MIB
            print(f"{profile} {pages:>6} pages: vorn {entry['vorn'] / MIB:.1f} MiB against "
                  f"1.5x qpdf + 30 MB = {budget / MIB:.1f} MiB: "
                  f"{'within' if entry['vorn'] <= budget else 'OVER'}")
        if len(generated) >= 2:
            (p0, e0), (p1, e1) = generated[-2], generated[-1]
            growth = (e1["vorn"] - e0["vorn"]) / (p1 - p0)
            print(f"{profile} growth {p0} -> {p1} pages: {growth / 1024:.1f} KiB/page "
                  f"(qpdf {(e1['qpdf'] - e0['qpdf']) / (p1 - p0) / 1024:.1f}); target 6 KB: "
                  f"{'within' if growth <= 6000 else 'OVER'}")
    if args.json:
        args.json.write_text(json.dumps({"python": base, **figures}, indent=1, sort_keys=True))


if __name__ == "__main__":
    main()
