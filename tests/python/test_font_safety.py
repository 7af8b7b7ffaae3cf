"""Hostile CMaps end quickly and in little memory: a ToUnicode map of a few kilobytes that
expands past the mapping limit stops the run with SafetyLimitError; a usecmap cycle between
embedded CMaps ends normally with the reference finding; a 300-deep chain of them runs into
the reference-depth limit, and within a larger limit ends like the cycle. Each case runs in a
fresh interpreter so that its peak resident size shows what it allocated."""

from __future__ import annotations

import json
import subprocess

import pytest

from pdf_builder import PdfBuilder
from samples import PYTHON, child_environment

MEMORY_BUDGET_KIB = 100 * 1024
TIME_BUDGET_S = 1.0

CHILD = """
import json, resource, sys, time
import vorn
data = open(sys.argv[1], "rb").read()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
start = time.perf_counter()
try:
    limits = vorn.SafetyLimits(max_reference_depth=int(sys.argv[3]))
    report = vorn.validate_pdf_bytes(data, profile=sys.argv[2], limits=limits)
    outcome = {"error": None, "message": None,
               "rules": sorted({f.rule_id for f in report.failures})}
except Exception as error:
    outcome = {"error": type(error).__name__, "message": str(error), "rules": []}
outcome["seconds"] = time.perf_counter() - start
outcome["growth_kib"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
print(json.dumps(outcome))
"""

CMAP_HEADER = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
CMAP_FOOTER = "\nendcmap CMapName currentdict /CMap defineresource pop end end\n"


def _type0_document(encoding: str, objects) -> bytes:
    builder = PdfBuilder()
    builder.minimal_document(content=b"BT /F1 12 Tf <00410042> Tj ET",
                             resources="<< /Font << /F1 10 0 R >> >>")
    builder.set(10, f"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding {encoding} "
                    "/DescendantFonts [11 0 R] >>")
    builder.set(11, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X "
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>")
    objects(builder)
    return builder.build()


def _mapping_bomb() -> bytes:
    # Sixteen 65,536-code ranges of four-byte codes: about 1 KiB of program text standing for
    # 1,048,576 distinct mappings, past the default limit of 1,000,000.
    ranges = "".join(f"<{i:02X}000000> <{i:02X}00FFFF> <0041>\n" for i in range(16))
    program = (CMAP_HEADER + "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange\n"
               f"16 beginbfrange\n{ranges}endbfrange" + CMAP_FOOTER)
    assert len(program) < 4096
    builder = PdfBuilder()
    builder.minimal_document(content=b"BT /F1 12 Tf (AB) Tj ET",
                             resources="<< /Font << /F1 10 0 R >> >>")
    builder.set(10, "<< /Type /Font /Subtype /Type1 /BaseFont /X /ToUnicode 11 0 R >>")
    builder.set_stream(11, "<< >>", program.encode(), filter="FlateDecode")
    return builder.build()


def _cmap_program(base: str) -> bytes:
    return (CMAP_HEADER + f"/{base} usecmap\n"
            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
            "1 begincidrange <0000> <FFFF> 0 endcidrange" + CMAP_FOOTER).encode()


def _usecmap_cycle() -> bytes:
    def objects(builder: PdfBuilder) -> None:
        builder.set_stream(12, "<< /Type /CMap /CMapName /A /UseCMap 13 0 R >>", _cmap_program("B"))
        builder.set_stream(13, "<< /Type /CMap /CMapName /B /UseCMap 12 0 R >>", _cmap_program("A"))
    return _type0_document("12 0 R", objects)


def _usecmap_chain(depth: int = 300) -> bytes:
    first = 20

    def objects(builder: PdfBuilder) -> None:
        for level in range(depth):
            number = first + level
            base = f"/UseCMap {number + 1} 0 R" if level + 1 < depth else "/UseCMap /H"
            builder.set_stream(number, f"<< /Type /CMap /CMapName /C{level} {base} >>",
                               _cmap_program(f"C{level + 1}" if level + 1 < depth else "H"))
    return _type0_document(f"{first} 0 R", objects)


def _run(tmp_path, name: str, data: bytes, profile: str, depth: int = 256) -> dict:
    path = tmp_path / f"{name}.pdf"
    path.write_bytes(data)
    completed = subprocess.run([PYTHON, "-c", CHILD, str(path), profile, str(depth)],
                               capture_output=True, text=True, env=child_environment(),
                               timeout=120)
    assert completed.returncode == 0, completed.stderr
    outcome = json.loads(completed.stdout)
    assert outcome["seconds"] < TIME_BUDGET_S, outcome
    assert outcome["growth_kib"] < MEMORY_BUDGET_KIB, outcome
    return outcome


@pytest.mark.parametrize("profile", ["2u", "ua1"])
def test_tounicode_expanding_past_the_mapping_limit(tmp_path, profile):
    outcome = _run(tmp_path, "mapping-bomb", _mapping_bomb(), profile)
    assert outcome["error"] == "SafetyLimitError", outcome
    assert outcome["message"] == ("ToUnicode CMap expands to 1048576 mappings, exceeding the "
                                  "configured 1000000-mapping limit"), outcome


@pytest.mark.parametrize("profile, rule", [("2b", "PDFA2B-CMAP-REFERENCE-001"),
                                           ("ua1", "PDFUA1-CMAP-REFERENCE-001")])
def test_usecmap_cycle_ends_with_the_reference_finding(tmp_path, profile, rule):
    outcome = _run(tmp_path, "usecmap-cycle", _usecmap_cycle(), profile)
    assert outcome["error"] is None, outcome
    assert rule in outcome["rules"], outcome


@pytest.mark.parametrize("profile, rule", [("2b", "PDFA2B-CMAP-REFERENCE-001"),
                                           ("ua1", "PDFUA1-CMAP-REFERENCE-001")])
def test_usecmap_chain_of_300(tmp_path, profile, rule):
    chain = _usecmap_chain(300)
    outcome = _run(tmp_path, "usecmap-chain", chain, profile)
    assert outcome["error"] == "SafetyLimitError", outcome
    assert outcome["message"] == "reference chain exceeds the configured depth of 256", outcome
    deeper = _run(tmp_path, "usecmap-chain", chain, profile, depth=1000)
    assert deeper["error"] is None, deeper
    assert rule in deeper["rules"], deeper
