"""Font rules through the Python interface: which font rule ids a document fails per profile,
with the early-exit answer on the same file. Other units' rules are not compared; each
message text is pinned in its rule's C++ unit test."""

from __future__ import annotations

import pytest

import vorn

from pdf_builder import PdfBuilder

FONT_RULE_WORDS = ("FONT", "CMAP", "CID", "UNICODE", "TYPE0", "TRUETYPE", "TYPE1", "NOTDEF")

TYPE3 = ("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
         "/FirstChar 97 /LastChar 98 /Widths [1 1] /CharProcs << /{a} 11 0 R /{b} 11 0 R >> "
         "/Encoding << /Type /Encoding /Differences [97 /{a} /{b}] >> >>")


def font_document(font: str, content: bytes = b"BT /F1 12 Tf (ab) Tj ET") -> bytes:
    builder = PdfBuilder()
    builder.minimal_document(content=content, resources="<< /Font << /F1 10 0 R >> >>")
    builder.set(10, font)
    # The glyph procedure of the Type 3 fonts here.
    builder.set_stream(11, "<< >>", b"1 0 d0")
    return builder.build()


def font_rules(data: bytes, profile: str) -> set[str]:
    report = vorn.validate_pdf_bytes(data, profile=profile)
    rules = {f.rule_id for f in report.failures if any(w in f.rule_id for w in FONT_RULE_WORDS)}
    if rules:
        assert not vorn.is_pdf_compliant_bytes(data, profile=profile)
    return rules


CASES = [
    pytest.param("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica,Bold >>", "1b",
                 {"PDFA1B-FONT-FIRSTCHAR-001", "PDFA1B-FONT-LASTCHAR-001",
                  "PDFA1B-FONT-WIDTHS-001", "PDFA1B-FONT-EMBEDDING-001"},
                 id="unembedded-type1-1b"),
    pytest.param("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica,Bold >>", "ua1",
                 {"PDFUA1-FONT-EMBEDDING-001", "PDFUA1-FONT-UNICODE-MAPPING-001"},
                 id="unembedded-type1-ua1"),
    pytest.param(TYPE3.format(a="g1", b="g2"), "1a", {"PDFA1A-UNICODE-MAPPING-001"},
                 id="type3-without-tounicode-1a"),
    pytest.param(TYPE3.format(a="alpha", b="beta"), "2u", set(),
                 id="type3-glyph-names-of-text-2u"),
    pytest.param(TYPE3.format(a="square", b="triangle"), "2u", {"PDFA2U-UNICODE-MAPPING-001"},
                 id="type3-other-glyph-names-2u"),
    pytest.param(TYPE3.format(a="g1", b="g2"), "ua1", {"PDFUA1-FONT-UNICODE-MAPPING-001"},
                 id="type3-without-tounicode-ua1"),
    pytest.param(TYPE3.format(a="bullet", b="uni25FE"), "ua1", set(),
                 id="type3-glyph-names-of-text-ua1"),
    pytest.param("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /90ms-RKSJ-H "
                 "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X "
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>] >>",
                 "1b", {"PDFA1B-CMAP-EMBEDDING-001", "PDFA1B-FONT-EMBEDDING-001"},
                 id="predefined-cmap-1b"),
    pytest.param("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /90ms-RKSJ-H "
                 "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X "
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>] >>",
                 "2b", {"PDFA2B-FONT-EMBEDDING-001"},
                 id="predefined-cmap-2b"),
]


@pytest.mark.parametrize("font, profile, expected", CASES)
def test_font_rule_ids(font, profile, expected):
    assert font_rules(font_document(font), profile) == expected


def test_fonts_drawn_invisibly_need_no_program():
    data = font_document("<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 97 "
                         "/LastChar 98 /Widths [1 1] /Encoding /WinAnsiEncoding >>",
                         content=b"BT 3 Tr /F1 12 Tf (ab) Tj ET")
    assert font_rules(data, "1b") == set()
    assert font_rules(data, "2u") == set()
