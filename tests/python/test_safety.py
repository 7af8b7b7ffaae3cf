"""Hostile input ends with SafetyLimitError instead of hanging, recursing without bound or
inflating streams: reference cycles, deep page trees and decompression bombs."""

from __future__ import annotations

import json
import subprocess
from pathlib import Path

import pytest

import vorn
from vorn import SafetyLimits

from pdf_builder import MIB, EncodedStream, PdfBuilder, flate_bomb, lzw_bomb, runlength_bomb
from harness import CHILD, DECODED_LIMIT, MEMORY_BUDGET_KIB
from samples import PYTHON, child_environment

# ---------------------------------------------------------------------------------------------
# Reference cycles


def _cycle_documents() -> list:
    kids_to_ancestor = PdfBuilder()
    kids_to_ancestor.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    kids_to_ancestor.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
    kids_to_ancestor.set(3, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>")

    kids_to_itself = PdfBuilder()
    kids_to_itself.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    kids_to_itself.set(2, "<< /Type /Pages /Kids [4 0 R 2 0 R] /Count 1 >>")
    kids_to_itself.set(4, "<< /Type /Page /Parent 2 0 R >>")

    pages_to_itself = PdfBuilder()
    pages_to_itself.set(1, "<< /Type /Catalog /Pages 5 0 R >>")
    pages_to_itself.set(5, "5 0 R")

    root_loop = PdfBuilder()
    root_loop.set(1, "2 0 R")
    root_loop.set(2, "1 0 R")

    metadata_loop = PdfBuilder()
    metadata_loop.set(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>")
    metadata_loop.set(2, "<< /Type /Pages /Kids [] /Count 0 >>")
    metadata_loop.set(3, "4 0 R")
    metadata_loop.set(4, "3 0 R")

    return [
        pytest.param(kids_to_ancestor.build(), id="kids-to-ancestor"),
        pytest.param(kids_to_itself.build(), id="kids-to-itself"),
        pytest.param(pages_to_itself.build(), id="pages-to-itself"),
        pytest.param(root_loop.build(), id="root-loop"),
        pytest.param(metadata_loop.build(), id="metadata-loop"),
    ]


@pytest.mark.parametrize("data", _cycle_documents())
@pytest.mark.parametrize("function", [vorn.validate_pdf_bytes, vorn.is_pdf_compliant_bytes],
                         ids=lambda f: f.__name__)
@pytest.mark.parametrize("depth", [None, 40])
def test_reference_cycles_end_with_the_depth_error(data, function, depth):
    limits = None if depth is None else SafetyLimits(max_reference_depth=depth)
    with pytest.raises(vorn.SafetyLimitError) as excinfo:
        function(data, profile="1b", limits=limits)
    assert excinfo.value.args == (
        f"reference chain exceeds the configured depth of {depth or 256}",)


def test_page_tree_deeper_than_the_depth_limit():
    levels = 30
    builder = PdfBuilder()
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    for number in range(2, levels + 2):
        builder.set(number, f"<< /Type /Pages /Kids [{number + 1} 0 R] /Count 1 >>")
    builder.set(levels + 2, "<< /Type /Page >>")
    data = builder.build()
    assert vorn.validate_pdf_bytes(data, profile="1b").document.page_count == 1
    with pytest.raises(vorn.SafetyLimitError,
                       match="^reference chain exceeds the configured depth of 20$"):
        vorn.validate_pdf_bytes(data, profile="1b", limits=SafetyLimits(max_reference_depth=20))


# ---------------------------------------------------------------------------------------------
# Decompression bombs
#
# Each bomb inflates to 100 MiB against a 1 MiB limit. It runs in a fresh interpreter, so that
# the peak resident size of that process shows what the validation itself allocated.

BOMBS = {"flate": flate_bomb, "runlength": runlength_bomb, "lzw": lzw_bomb}


def _xmp_bomb(bomb: EncodedStream) -> bytes:
    builder = PdfBuilder()
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>")
    builder.set(2, "<< /Type /Pages /Kids [] /Count 0 >>")
    builder.set_stream(3, "<< /Type /Metadata /Subtype /XML >>", bomb)
    return builder.build()


def _icc_bomb(bomb: EncodedStream) -> bytes:
    builder = PdfBuilder()
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R /OutputIntents [3 0 R] >>")
    builder.set(2, "<< /Type /Pages /Kids [] /Count 0 >>")
    builder.set(3, "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) "
                   "/DestOutputProfile 4 0 R >>")
    builder.set_stream(4, "<< /N 3 >>", bomb)
    return builder.build()


def _object_stream_bomb(filters: tuple[str, ...]) -> bytes:
    # The catalog lives in an object stream padded to 100 MiB of spaces, so the document
    # cannot even be loaded without inflating it.
    builder = PdfBuilder()
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R >>")
    builder.set(2, "<< /Type /Pages /Kids [] /Count 0 >>")
    builder.pack_object_stream([1, 2], filter=list(filters), padding=100 * MIB)
    return builder.build()


XMP_PREFIX = "XMP metadata stream exceeds the decoded-size limit: "
ICC_PREFIX = "ICC profile stream exceeds the decoded-size limit: "
READER_PREFIX = "PDF parser rejected the input: "

CASES = [
    *[(f"xmp-{kind}", kind, "validate_pdf_bytes", XMP_PREFIX) for kind in BOMBS],
    *[(f"icc-{kind}", kind, "validate_pdf_bytes", ICC_PREFIX) for kind in BOMBS],
    ("xmp-flate-compliance", "flate", "is_pdf_compliant_bytes", XMP_PREFIX),
    ("icc-flate-compliance", "flate", "is_pdf_compliant_bytes", ICC_PREFIX),
    ("objstm-flate", "objstm", "validate_pdf_bytes", READER_PREFIX),
    ("objstm-flate-compliance", "objstm", "is_pdf_compliant_bytes", READER_PREFIX),
]


@pytest.fixture(scope="module")
def bomb_files(tmp_path_factory) -> dict[str, Path]:
    directory = tmp_path_factory.mktemp("bombs")
    files = {}
    for kind, make in BOMBS.items():
        bomb = make()
        assert bomb.decoded_size == 100 * MIB
        files[f"xmp-{kind}"] = _xmp_bomb(bomb)
        files[f"icc-{kind}"] = _icc_bomb(bomb)
    files["objstm"] = _object_stream_bomb(("FlateDecode", "FlateDecode"))
    paths = {}
    for name, data in files.items():
        paths[name] = directory / f"{name}.pdf"
        paths[name].write_bytes(data)
    return paths


@pytest.mark.parametrize("case, kind, function, prefix", CASES, ids=[c[0] for c in CASES])
def test_decompression_bombs_stop_at_the_limit(bomb_files, case, kind, function, prefix):
    name = "objstm" if kind == "objstm" else case.split("-")[0] + "-" + kind
    completed = subprocess.run(
        [PYTHON, "-c", CHILD, str(bomb_files[name]), function, str(DECODED_LIMIT)],
        capture_output=True, text=True, env=child_environment(), timeout=300,
    )
    assert completed.returncode == 0, completed.stderr
    outcome = json.loads(completed.stdout)
    assert outcome["error"] == "SafetyLimitError", outcome
    assert outcome["message"].startswith(prefix), outcome
    assert len(outcome["message"]) > len(prefix)
    assert outcome["growth_kib"] < MEMORY_BUDGET_KIB, outcome
