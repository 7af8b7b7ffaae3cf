"""Hostile interactive and document-level structures end quickly with bounded memory: a PDF
that embeds itself, outline and action chains that loop, a field tree nested 100,000 deep and
an embedded-file name tree whose kids lead back to it. Each runs in a fresh interpreter, so
that the peak resident size of that process shows what the validation itself allocated."""

from __future__ import annotations

import json
import subprocess
import zlib
from pathlib import Path

import pytest

from deflate_quine import FIXED_UNITS, quine
from pdf_builder import PdfBuilder
from samples import PYTHON, TRAILER_ID, child_environment, xmp_packet

MEMORY_BUDGET_KIB = 64 * 1024

CHILD = """
import json, resource, sys
import vorn
data = open(sys.argv[1], "rb").read()
function = getattr(vorn, sys.argv[2])
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
try:
    result = function(data, profile=sys.argv[3])
    rules = [f.rule_id for f in result.failures] if hasattr(result, "failures") else None
    outcome = {"error": None, "message": None, "rules": rules}
except Exception as error:
    outcome = {"error": type(error).__name__, "message": str(error), "rules": None}
outcome["growth_kib"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
print(json.dumps(outcome))
"""

PDFA2B_XMP = xmp_packet(
    'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="2" pdfaid:conformance="B"'
)


def self_embedding_document(unit: int = 100) -> bytes:
    """A PDF/A-2b candidate whose only embedded file is the document itself: the embedded
    stream is a deflate quine that inflates to the whole file. Everything before the stream
    data (up to its zlib header) is the quine's prefix, everything after it the suffix; the
    stream length and the cross-reference offset are written with a fixed number of digits
    so that they can be known before the quine is built."""
    body = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R /Names << /EmbeddedFiles << /Names "
        b"[(self.pdf) 4 0 R] >> >> >>",
        b"<< /Type /Pages /Kids [] /Count 0 >>",
        b"<< /Type /Metadata /Subtype /XML /Length %d >>\nstream\n" % len(PDFA2B_XMP)
        + PDFA2B_XMP + b"\nendstream",
        b"<< /Type /Filespec /F (self.pdf) /UF (self.pdf) /EF << /F 5 0 R /UF 5 0 R >> >>",
    ]
    offsets = []
    for number, text in enumerate(objects, start=1):
        offsets.append(len(body))
        body += b"%d 0 obj\n" % number + text + b"\nendobj\n"
    offsets.append(len(body))
    zlib_header = b"\x78\x01"

    def prefix(length: int, pad: int) -> bytes:
        return bytes(body) + (
            b"5 0 obj\n<< /Type /EmbeddedFile /Subtype /application#2Fpdf /Filter /FlateDecode "
            b"/Length %010d" % length + b" " * pad + b" >>\nstream\n") + zlib_header

    ids = b"<%s> <%s>" % (TRAILER_ID[0].hex().encode(), TRAILER_ID[1].hex().encode())

    def suffix(xref_offset: int, pad: int) -> bytes:
        xref = b"xref\n0 6\n0000000000 65535 f \n" + b"".join(
            b"%010d 00000 n \n" % offset for offset in offsets)
        trailer = b"trailer\n<< /Size 6 /Root 1 0 R /ID [" + ids + b"] >>\n"
        return (b"\nendstream\nendobj\n" + xref + trailer + b"%" + b" " * pad + b"\n"
                + b"startxref\n%010d\n%%%%EOF\n" % xref_offset)

    prefix_pad = -len(prefix(0, 0)) % unit
    suffix_pad = -len(suffix(0, 0)) % unit
    p = (len(prefix(0, 0)) + prefix_pad) // unit
    s = (len(suffix(0, 0)) + suffix_pad) // unit
    quine_size = (p + s + FIXED_UNITS) * unit
    head = prefix(len(zlib_header) + quine_size, prefix_pad)
    tail = suffix(len(head) + quine_size + len(b"\nendstream\nendobj\n"), suffix_pad)
    return head + quine(head, tail, unit) + tail


def test_the_self_embedding_document_inflates_to_itself():
    data = self_embedding_document()
    start = data.index(b"stream\n", data.index(b"5 0 obj")) + len(b"stream\n")
    inflate = zlib.decompressobj(-15)
    assert inflate.decompress(data[start + 2:]) == data
    assert inflate.eof


def _outline_loop() -> bytes:
    builder = PdfBuilder()
    builder.minimal_document(catalog_extra="/Outlines << /First 10 0 R >>")
    builder.set(10, "<< /Title (a) /Next 11 0 R /A 12 0 R >>")
    builder.set(11, "<< /Title (b) /Next 10 0 R /First 11 0 R >>")
    # An action chain that loops as well.
    builder.set(12, "<< /S /GoTo /D [3 0 R /Fit] /Next 13 0 R >>")
    builder.set(13, "<< /S /Launch /Next [12 0 R 13 0 R] >>")
    return builder.build()


def _deep_field_tree(levels: int = 100_000, *, referenced: bool = True) -> bytes:
    """Fields nested `levels` deep; unreferenced, the same objects serve as the measure of what
    merely loading them costs."""
    builder = PdfBuilder()
    builder.minimal_document(
        catalog_extra="/AcroForm << /Fields [10 0 R] >>" if referenced else "")
    for number in range(10, 10 + levels):
        builder.set(number, f"<< /T (f) /Kids [{number + 1} 0 R] >>")
    builder.set(10 + levels, "<< /T (leaf) >>")
    return builder.build()


def _name_tree_cycle() -> bytes:
    builder = PdfBuilder()
    builder.minimal_document(catalog_extra="/Names << /EmbeddedFiles 10 0 R >>")
    builder.set(10, "<< /Kids [11 0 R 10 0 R] >>")
    builder.set(11, "<< /Kids [10 0 R 11 0 R] /Names [(a) 12 0 R] >>")
    builder.set(12, "<< /Type /Filespec /F (a) /EF << /F 13 0 R >> >>")
    builder.set_stream(13, "<< >>", b"data")
    return builder.build()


DEPTH_ERROR = "reference chain exceeds the configured depth of 256"

# (document, function, profile, expected error message or None, a rule the report must hold)
CASES = {
    "self-embedding": ("self", "validate_pdf_bytes", "2b", DEPTH_ERROR, None),
    "self-embedding-compliance": ("self", "is_pdf_compliant_bytes", "2b", DEPTH_ERROR, None),
    "outline-loop-ua": ("outline", "validate_pdf_bytes", "ua1", None,
                        "PDFUA1-OUTLINE-LANGUAGE-001"),
    "outline-loop-pdfa": ("outline", "validate_pdf_bytes", "2b", None, "PDFA2B-ACTION-TYPE-001"),
    "name-tree-cycle": ("names", "validate_pdf_bytes", "1b", None,
                        "PDFA1B-FILE-SPEC-EMBEDDED-FILE-001"),
    "name-tree-cycle-ua": ("names", "validate_pdf_bytes", "ua1", None,
                           "PDFUA1-FILE-SPEC-F-AND-UF-001"),
}


@pytest.fixture(scope="module")
def documents(tmp_path_factory) -> dict[str, Path]:
    directory = tmp_path_factory.mktemp("interactive")
    made = {
        "self": self_embedding_document(),
        "outline": _outline_loop(),
        "fields": _deep_field_tree(),
        "unreferenced-fields": _deep_field_tree(referenced=False),
        "names": _name_tree_cycle(),
    }
    paths = {}
    for name, data in made.items():
        paths[name] = directory / f"{name}.pdf"
        paths[name].write_bytes(data)
    return paths


def _run_child(path: Path, function: str, profile: str) -> dict:
    completed = subprocess.run(
        [PYTHON, "-c", CHILD, str(path), function, profile],
        capture_output=True, text=True, env=child_environment(), timeout=300,
    )
    assert completed.returncode == 0, completed.stderr
    return json.loads(completed.stdout)


@pytest.mark.parametrize("case", list(CASES))
def test_hostile_structures_end_with_bounded_memory(documents, case):
    document, function, profile, error, rule = CASES[case]
    outcome = _run_child(documents[document], function, profile)
    if error is None:
        assert outcome["error"] is None, outcome
        assert rule in outcome["rules"], outcome
    else:
        assert outcome["error"] == "SafetyLimitError", outcome
        assert outcome["message"] == error
    assert outcome["growth_kib"] < MEMORY_BUDGET_KIB, outcome


@pytest.mark.parametrize("profile", ["2b", "ua1"])
def test_a_field_tree_100000_deep_ends_at_the_depth_limit(documents, profile):
    # Loading 100,000 objects has a cost of its own; the walk must add nothing to it that
    # grows with the depth.
    outcome = _run_child(documents["fields"], "validate_pdf_bytes", profile)
    assert outcome["error"] == "SafetyLimitError", outcome
    assert outcome["message"] == DEPTH_ERROR
    control = _run_child(documents["unreferenced-fields"], "validate_pdf_bytes", profile)
    assert control["error"] is None, control
    assert outcome["growth_kib"] < control["growth_kib"] + 16 * 1024, (outcome, control)
