"""Hostile colour and image data: JPEG 2000 box lengths that point past the end, boxes nested
a hundred thousand deep, and an ICC profile whose header claims 4 GB. Each file is validated in
a fresh interpreter, whose peak resident size shows what the validation allocated; each ends
with a report carrying the finding the data deserves."""

from __future__ import annotations

import json
import struct
import subprocess

import pytest

import jpeg2000_samples as jpx
from pdf_builder import PdfBuilder
from samples import PYTHON, child_environment

MEMORY_BUDGET_KIB = 100 * 1024

CHILD = """
import json, resource, sys
import vorn
data = open(sys.argv[1], "rb").read()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
report = vorn.validate_pdf_bytes(data, profile=sys.argv[2])
outcome = {
    "rules": sorted({f.rule_id for f in report.failures}),
    "compliant": vorn.is_pdf_compliant_bytes(data, profile=sys.argv[2]),
    "growth_kib": resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before,
}
print(json.dumps(outcome))
"""


def _painting_jpx(data: bytes) -> bytes:
    builder = PdfBuilder()
    builder.minimal_document(content=b"/Im0 Do", resources="<< /XObject << /Im0 10 0 R >> >>")
    builder.set_stream(10, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 "
                           "/Filter /JPXDecode >>", data)
    return builder.build()


def _icc_claiming_4_gib() -> bytes:
    # A version 4 display profile: acceptable for PDF/A-2, not for PDF/A-1. Its size field
    # says 4 GiB; the stream holds the 128-byte header.
    header = (struct.pack(">I", 0xFFFFFFFF) + b"\0" * 4 + bytes([4, 0x20, 0, 0]) + b"mntrRGB "
              + b"XYZ " + b"\0" * 12 + b"acsp")
    profile = header + b"\0" * (128 - len(header))
    builder = PdfBuilder()
    builder.minimal_document(
        content=b"/CS0 cs 1 1 1 sc 0 0 9 9 re f",
        resources="<< /ColorSpace << /CS0 [/ICCBased 10 0 R] >> >>",
        catalog_extra="/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
                      "/DestOutputProfile 10 0 R >>]")
    builder.set_stream(10, "<< /N 3 >>", profile)
    return builder.build()


CASES = [
    pytest.param(_painting_jpx(jpx.length_past_the_end(channels=2)), "2b",
                 ["PDFA2B-JPEG2000-CHANNELS-001"], id="jpeg2000-length-past-the-end"),
    pytest.param(_painting_jpx(jpx.nested_boxes(100_000, channels=2)), "2b",
                 ["PDFA2B-JPEG2000-CHANNELS-001"], id="jpeg2000-100000-nested-boxes"),
    pytest.param(_icc_claiming_4_gib(), "1b", ["PDFA1B-ICCBASED-001", "PDFA1B-OUTPUTINTENT-001"],
                 id="icc-header-claiming-4-gib"),
]


@pytest.mark.parametrize("data, profile, expected", CASES)
def test_hostile_colour_data_ends_with_its_finding(tmp_path, data, profile, expected):
    path = tmp_path / "hostile.pdf"
    path.write_bytes(data)
    completed = subprocess.run(
        [PYTHON, "-c", CHILD, str(path), profile],
        capture_output=True, text=True, env=child_environment(), timeout=120,
    )
    assert completed.returncode == 0, completed.stderr
    outcome = json.loads(completed.stdout)
    for rule in expected:
        assert rule in outcome["rules"], outcome
    assert outcome["compliant"] is False
    assert outcome["growth_kib"] < MEMORY_BUDGET_KIB, outcome


def test_the_icc_profile_is_acceptable_once_its_version_is():
    # The same 4 GiB claim under PDF/A-2b: the header is read, the claim ignored, nothing found.
    import vorn

    report = vorn.validate_pdf_bytes(_icc_claiming_4_gib(), profile="2b")
    assert not {"PDFA2B-ICCBASED-001", "PDFA2B-OUTPUTINTENT-001"} & {
        f.rule_id for f in report.failures}
