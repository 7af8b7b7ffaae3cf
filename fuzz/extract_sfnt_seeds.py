#!/usr/bin/env python3
"""Writes fuzz/seeds-sfnt/: sfnt programs for the sfnt reader's fuzz target.

Two sources: the tiny TrueType program of the C++ test fixtures (tests/support/font_programs.cpp,
its escaped bytes read back), and the TrueType and OpenType programs embedded in the PDF files
of a corpus folder (each /FontFile2, and /FontFile3 of /Subtype /OpenType, decoded with
`qpdf --json`). Programs are kept once by content and only up to --max-bytes each, so the seed
folder stays small; the smallest programs come first.

    python3 fuzz/extract_sfnt_seeds.py ../shared/corpus/verapdf [--limit 40]
"""

from __future__ import annotations

import argparse
import base64
import hashlib
import json
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "fuzz" / "seeds-sfnt"
SFNT_VERSIONS = (b"\x00\x01\x00\x00", b"OTTO", b"true")


def fixture_program() -> bytes:
    """The tiny_truetype() bytes, read back from their C++ string literal."""
    source = (ROOT / "tests" / "support" / "font_programs.cpp").read_text()
    body = source.split("tiny_truetype()", 1)[1].split("return", 1)[0]
    escaped = "".join(re.findall(r'"((?:\\x[0-9a-f]{2})*)"', body))
    return bytes(int(h, 16) for h in re.findall(r"\\x([0-9a-f]{2})", escaped))


def embedded_programs(pdf: Path) -> list[bytes]:
    try:
        out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-stream-data=inline",
                              "--decode-level=generalized", str(pdf)],
                             capture_output=True, timeout=60, check=False).stdout
        objects = json.loads(out)["qpdf"][1]
    except (subprocess.TimeoutExpired, ValueError, KeyError, IndexError):
        return []
    programs = []
    for obj in objects.values():
        stream = obj.get("stream") if isinstance(obj, dict) else None
        if not stream or "data" not in stream:
            continue
        data = base64.b64decode(stream["data"])
        if data[:4] in SFNT_VERSIONS:
            programs.append(data)
    return programs


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("corpus", type=Path)
    parser.add_argument("--limit", type=int, default=40)
    parser.add_argument("--max-bytes", type=int, default=64 * 1024)
    args = parser.parse_args()

    found: dict[str, bytes] = {}
    for pdf in sorted(args.corpus.rglob("*.pdf")):
        for data in embedded_programs(pdf):
            if len(data) <= args.max_bytes:
                found.setdefault(hashlib.sha1(data).hexdigest()[:16], data)
    OUT.mkdir(parents=True, exist_ok=True)
    (OUT / "fixture-tiny.ttf").write_bytes(fixture_program())
    chosen = sorted(found.items(), key=lambda item: (len(item[1]), item[0]))[:args.limit]
    for digest, data in chosen:
        suffix = ".otf" if data[:4] == b"OTTO" else ".ttf"
        (OUT / f"corpus-{digest}{suffix}").write_bytes(data)
    print(f"{len(chosen) + 1} seeds written to {OUT} ({len(found)} distinct programs found)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
