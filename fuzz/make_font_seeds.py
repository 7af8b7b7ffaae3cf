"""Writes the seed corpora of the font program fuzz targets: fuzz/seeds-type1/ (Type 1
programs) and fuzz/seeds-cff/ (CFF font sets). Seeds come from the test fixtures (the
Python font builders and the tiny programs of the C++ tests) and from the fonts embedded in
the public conformance corpus, extracted with the qpdf command-line tool.

    python3 fuzz/make_font_seeds.py [CORPUS_DIR]

CORPUS_DIR defaults to ../shared/corpus/verapdf beside the repository."""

from __future__ import annotations

import hashlib
import json
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "python"))

import font_programs as fp  # noqa: E402

# Larger programs slow every execution down; the readers' paths are all reached by small ones.
MAX_SEED_SIZE = 64 * 1024
MAX_CORPUS_SEEDS = 48


def fixture_seeds() -> tuple[dict[str, bytes], dict[str, bytes]]:
    glyphs = [(".notdef", 0), ("A", 250), ("B", 500), ("f_i", 1500)]
    type1 = {
        "fixture-standard.pfa": fp.type1_program(glyphs),
        "fixture-custom-encoding.pfa": fp.type1_program(glyphs, encoding="dup 65 /A put\n"
                                                                         "dup 66 /B put"),
        "fixture.pfb": fp.type1_program(glyphs, pfb=True),
    }
    cff = {
        "fixture-type1c.cff": fp.type1c_program([("A", 250), ("B", None)], default_width=500,
                                                nominal_width=100),
        "fixture-cid.cff": fp.cid_cff_program([(1, 500), (3, None), (700, 1200)]),
    }
    # The tiny programs of the C++ tests, read back from their generated literals.
    source = (ROOT / "tests" / "support" / "font_programs.cpp").read_text()
    for name, body in re.findall(r"std::string_view (tiny_\w+)\(\) \{(.*?)\n\}", source, re.S):
        data = b"".join(bytes.fromhex(chunk.replace("\\x", ""))
                        for chunk in re.findall(r'"((?:\\x[0-9a-f]{2})*)"', body))
        if name != "tiny_truetype":
            cff[f"fixture-{name}.cff"] = data
    return type1, cff


def corpus_seeds(corpus: Path) -> tuple[dict[str, bytes], dict[str, bytes]]:
    type1: dict[str, bytes] = {}
    cff: dict[str, bytes] = {}
    for pdf in sorted(corpus.rglob("*.pdf")):
        with tempfile.TemporaryDirectory() as work:
            out = Path(work) / "out.json"
            subprocess.run(
                ["qpdf", "--json-output", "--json-stream-data=file",
                 f"--json-stream-prefix={work}/s", "--decode-level=generalized", str(pdf),
                 str(out)], capture_output=True, timeout=60)
            if not out.exists():
                continue
            try:
                objects = json.loads(out.read_text(errors="replace"))["qpdf"][1]
            except (ValueError, KeyError, IndexError):
                continue
            for entry in objects.values():
                value = entry.get("value") if isinstance(entry, dict) else None
                if not isinstance(value, dict) or value.get("/Type") != "/FontDescriptor":
                    continue
                for key, target in (("/FontFile", type1), ("/FontFile3", cff)):
                    ref = value.get(key)
                    stream = objects.get(f"obj:{ref}", {}).get("stream") if isinstance(ref, str) \
                        else None
                    if not stream or "datafile" not in stream:
                        continue
                    if key == "/FontFile3" and stream.get("dict", {}).get("/Subtype") not in (
                            "/Type1C", "/CIDFontType0C"):
                        continue
                    data = Path(stream["datafile"]).read_bytes()
                    if 0 < len(data) <= MAX_SEED_SIZE:
                        digest = hashlib.sha1(data).hexdigest()[:16]
                        target[f"corpus-{digest}"] = data

    def smallest(seeds: dict[str, bytes]) -> dict[str, bytes]:
        chosen = sorted(seeds.items(), key=lambda item: (len(item[1]), item[0]))
        return dict(chosen[:MAX_CORPUS_SEEDS])
    return smallest(type1), smallest(cff)


def write(folder: Path, seeds: dict[str, bytes]) -> None:
    folder.mkdir(exist_ok=True)
    for name, data in seeds.items():
        (folder / name).write_bytes(data)


def main() -> None:
    corpus = Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT.parent / "shared" / "corpus" / "verapdf"
    type1, cff = fixture_seeds()
    if corpus.is_dir():
        more_type1, more_cff = corpus_seeds(corpus)
        type1.update(more_type1)
        cff.update(more_cff)
    write(ROOT / "fuzz" / "seeds-type1", type1)
    write(ROOT / "fuzz" / "seeds-cff", cff)
    print(f"{len(type1)} Type 1 seeds, {len(cff)} CFF seeds")


if __name__ == "__main__":
    main()
