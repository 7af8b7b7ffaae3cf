"""File-structure rules through the Python interface, and the early-exit answer on the same
damaged files.

Each case writes a file that a PDF/A-1b or PDF/A-2b declaration would otherwise pass and
names the file-structure rules it must fail; other units' rules are not compared. Damaged
files (junk before the header, blanks after the version) still produce reports because the
reader loads a repaired copy while the rules judge the original bytes.
"""

from __future__ import annotations

import pytest

import vorn

PDFA_PACKET = (
    '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'
    '<x:xmpmeta xmlns:x="adobe:ns:meta/">'
    '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
    '<rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/">'
    "<pdfaid:part>{part}</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>"
)

FILE_STRUCTURE = ("HEADER", "TRAILER-ID", "POST-EOF")


def structure_rules(report: vorn.ValidationReport) -> set[str]:
    return {f.rule_id for f in report.failures if any(k in f.rule_id for k in FILE_STRUCTURE)}


CASES = [
    pytest.param("1", {}, set(), id="clean-1b"),
    pytest.param("2", {}, set(), id="clean-2b"),
    pytest.param("1", {"prefix": b"junk"}, {"PDFA1B-HEADER-001"}, id="junk-before-header"),
    pytest.param("2", {"version": "1.7  "}, {"PDFA2B-HEADER-001"}, id="blanks-after-version"),
    pytest.param("2", {"version": "2.0"}, {"PDFA2B-HEADER-001"}, id="version-2.0-under-2b"),
    pytest.param("1", {"binary_comment": False}, {"PDFA1B-HEADER-BINARY-COMMENT-001"},
                 id="no-binary-comment"),
    pytest.param("1", {"suffix": b"\n\n"}, {"PDFA1B-POST-EOF-DATA-001"}, id="data-after-eof"),
    pytest.param("2", {"trailer": {"ids": None, "extra": "/ID []"}},
                 {"PDFA2B-TRAILER-ID-001"}, id="empty-id-2b"),
    pytest.param("1", {"trailer": {"ids": None, "extra": "/ID []"}}, set(), id="empty-id-1b"),
]


@pytest.mark.parametrize("part, options, expected", CASES)
def test_rules_and_early_exit_agree(make_pdf, part, options, expected):
    options = dict(options)
    trailer = {"ids": (b"0123456789abcdef", b"0123456789abcdef")}
    trailer.update(options.pop("trailer", {}))
    data = make_pdf(metadata=PDFA_PACKET.format(part=part).encode("utf-8"), trailer=trailer,
                    **options)
    report = vorn.validate_pdf_bytes(data)
    assert structure_rules(report) == expected
    assert vorn.is_pdf_compliant_bytes(data) == report.is_compliant
    if expected:
        assert not report.is_compliant


def test_messages_and_object_ids(make_pdf):
    data = make_pdf(metadata=PDFA_PACKET.format(part="1").encode("utf-8"), prefix=b"junk",
                    binary_comment=False, suffix=b"x",
                    trailer={"ids": (b"0123456789abcdef", b"0123456789abcdef")})
    failures = {f.rule_id: f for f in vorn.validate_pdf_bytes(data, profile="1b").failures}
    assert failures["PDFA1B-HEADER-001"].message == (
        "the file must start with a PDF header in the form %PDF-n.m")
    assert failures["PDFA1B-POST-EOF-DATA-001"].message == "data follows the last %%EOF marker"
    assert all(failures[r].object_id is None for r in failures if "HEADER" in r or "EOF" in r)
