"""Font rules through the Python interface: which font rule ids a document fails per profile,
with the early-exit answer on the same file. Other units' rules are not compared; each
message text is pinned in its rule's C++ unit test."""

from __future__ import annotations

import pytest

import vorn

from font_programs import type1_program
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


CMAP_FONT = ("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding 12 0 R "
             "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X "
             "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] >>")


def cmap_program(definitions: str) -> bytes:
    return ("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> def\n"
            "/CMapName /Test-V def\n" + definitions + "\n"
            "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
            "1 begincidrange\n<0000> <FFFF> 0\nendcidrange\n"
            "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n").encode()


# An embedded CMap is PostScript: WMode defined either way, comments ending at a form feed,
# and nothing outside the CMap operators.
@pytest.mark.parametrize("definitions, profile, expected", [
    pytest.param("1 /WMode exch def", "2b", set(), id="wmode-by-exch"),
    pytest.param("% vertical\f/WMode 1 def", "2b", set(), id="comment-ends-at-form-feed"),
    pytest.param("/WMode 0 def", "2b", {"PDFA2B-CMAP-WMODE-001"}, id="wmode-disagrees"),
    pytest.param("/WMode 1 0 div def", "2b", {"PDFA2B-CMAP-EMBEDDING-001",
                                              "PDFA2B-CMAP-WMODE-001"},
                 id="arithmetic-is-no-cmap-2b"),
    pytest.param("/WMode 1 def 2 1 sub pop", "ua1", {"PDFUA1-CMAP-EMBEDDING-001"},
                 id="arithmetic-is-no-cmap-ua1"),
    pytest.param("/WMode 1 def 2 1 sub pop", "1b", {"PDFA1B-CMAP-EMBEDDING-001"},
                 id="arithmetic-is-no-cmap-1b"),
])
def test_embedded_cmap_programs(definitions, profile, expected):
    builder = PdfBuilder()
    builder.minimal_document(content=b"BT /F1 12 Tf <0001> Tj ET",
                             resources="<< /Font << /F1 10 0 R >> >>")
    builder.set(10, CMAP_FONT)
    builder.set_stream(12, "<< /Type /CMap /CMapName /Test-V /WMode 1 "
                           "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                           "/Supplement 0 >> >>", cmap_program(definitions))
    report = vorn.validate_pdf_bytes(builder.build(), profile=profile)
    assert {f.rule_id for f in report.failures if "CMAP" in f.rule_id} == expected


def to_unicode(sections: str) -> bytes:
    return ("/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" + sections +
            "\nendcmap end end\n").encode()


def mapping_rules(font: str, text: bytes, profile: str, *, mode: int = 0,
                  objects: dict | None = None) -> set[str]:
    builder = PdfBuilder()
    builder.minimal_document(content=b"BT %d Tr /F1 12 Tf <%s> Tj ET" % (mode, text.hex().encode()),
                             resources="<< /Font << /F1 10 0 R >> >>")
    builder.set(10, font)
    for number, value in (objects or {}).items():
        if isinstance(value, tuple):
            builder.set_stream(number, *value)
        else:
            builder.set(number, value)
    report = vorn.validate_pdf_bytes(builder.build(), profile=profile)
    return {f.rule_id for f in report.failures if "UNICODE-MAPPING" in f.rule_id}


def simple(encoding: str, extra: str = "") -> str:
    return ("<< /Type /Font /Subtype /Type1 /BaseFont /Test /FirstChar 65 /LastChar 68 "
            f"/Widths [1 1 1 1] /Encoding {encoding} {extra} >>")


PARTIAL = {12: ("<< >>", to_unicode("1 beginbfchar <41> <0041> endbfchar"))}
BUILT_IN = {11: "<< /Type /FontDescriptor /FontName /Test /Flags 4 /FontFile 12 0 R >>",
            12: ("<< >>", type1_program([(".notdef", 0), ("uni2022", 1), ("B", 1)],
                                        encoding="dup 65 /uni2022 put\ndup 66 /B put"))}
IDENTITY_UCS = {11: "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Test "
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>",
                12: ("<< >>", to_unicode("1 beginbfrange <0000> <FFFF> <0000> endbfrange"))}
TYPE0 = ("<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H "
         "/DescendantFonts [11 0 R] /ToUnicode 12 0 R >>")
MAPPED = {"1a": set(), "2u": set(), "ua1": set()}
UNMAPPED = {"1a": {"PDFA1A-UNICODE-MAPPING-001"}, "2u": {"PDFA2U-UNICODE-MAPPING-001"},
            "ua1": {"PDFUA1-FONT-UNICODE-MAPPING-001"}}


# Which codes have Unicode values, per profile: a ToUnicode map, completed code by code by
# glyph names each profile accepts (PDF/A-1: Latin and Symbol sets; PDF/A-2 and 3: the Adobe
# Glyph List, also through the program's own encoding; PDF/UA-1: ISO 32000-1 9.10.2).
@pytest.mark.parametrize("font, text, objects, mode, expected", [
    pytest.param(simple("<< /BaseEncoding /WinAnsiEncoding /Differences [67 /g1] >>",
                        "/ToUnicode 12 0 R"), b"AB", PARTIAL, 0, MAPPED,
                 id="partial-tounicode-completed-by-names"),
    pytest.param(simple("<< /BaseEncoding /WinAnsiEncoding /Differences [67 /g1] >>",
                        "/ToUnicode 12 0 R"), b"AC", PARTIAL, 0, UNMAPPED,
                 id="partial-tounicode-and-unknown-name"),
    pytest.param(simple("<< /Differences [65 /uni2022 /Euro] >>"), b"AB", {}, 0,
                 {**MAPPED, "1a": {"PDFA1A-UNICODE-MAPPING-001"}},
                 id="glyph-list-name-outside-latin-set"),
    pytest.param(simple("<< /Differences [65 /a20 /a21] >>"), b"AB", {}, 0, UNMAPPED,
                 id="zapf-dingbats-names"),
    pytest.param(simple("<< /Differences [68 /D] >>", "/FontDescriptor 11 0 R"), b"AB",
                 BUILT_IN, 0, {**MAPPED, "1a": {"PDFA1A-UNICODE-MAPPING-001"},
                               "ua1": {"PDFUA1-FONT-UNICODE-MAPPING-001"}},
                 id="names-of-the-program-encoding"),
    # Invisible text needs Unicode too; the range's last byte stops at FF (ISO 32000-1 9.10.3),
    # so <0000> to <FFFF> from <0000> leaves 0100 and above without a value.
    pytest.param(TYPE0, b"\x00\x41", IDENTITY_UCS, 3, MAPPED, id="invisible-mapped"),
    pytest.param(TYPE0, b"\x25\xa1", IDENTITY_UCS, 3, UNMAPPED,
                 id="invisible-beyond-the-range-byte"),
    pytest.param(TYPE0, b"\x25\xa1", IDENTITY_UCS, 0, UNMAPPED, id="visible-beyond-the-range-byte"),
])
def test_unicode_mapping_by_profile(font, text, objects, mode, expected):
    for profile, rules in expected.items():
        assert mapping_rules(font, text, profile, mode=mode, objects=objects) == rules, profile
