"""Embedded TrueType programs through the Python interface: the encoding and cmap rules, glyph
presence, widths and .notdef per profile, with the early-exit answer on the same file. The
message texts are pinned by the C++ unit tests."""

from __future__ import annotations

import pytest

import vorn

from pdf_builder import PdfBuilder
from sfnt_builder import identity, truetype

# Unicode mapping rules are left out: these fonts carry no ToUnicode map on purpose.
FONT_RULE_WORDS = ("TRUETYPE", "NOTDEF", "GLYPH", "EMBEDDING", "WIDTHS")

UNICODE_AND_MAC = [(1, 0, {0x41: 1, 0x42: 2}), (3, 1, {0x41: 1, 0x42: 2})]


def document(font_entries: str, flags: int, program: bytes, content: bytes = b"(AB) Tj",
             descriptor_entries: str = "") -> bytes:
    builder = PdfBuilder()
    builder.minimal_document(content=b"BT /F1 12 Tf " + content + b" ET",
                             resources="<< /Font << /F1 10 0 R >> >>")
    builder.set(10, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Tiny "
                    f"/FontDescriptor 11 0 R {font_entries} >>")
    builder.set(11, f"<< /Type /FontDescriptor /FontName /ABCDEF+Tiny /Flags {flags} "
                    "/FontBBox [0 0 100 100] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                    f"/CapHeight 700 /StemV 80 /FontFile2 12 0 R {descriptor_entries} >>")
    builder.set_stream(12, f"<< /Length1 {len(program)} >>", program, filter="FlateDecode")
    return builder.build()


def font_rules(data: bytes, profile: str) -> set[str]:
    report = vorn.validate_pdf_bytes(data, profile=profile)
    rules = {f.rule_id for f in report.failures if any(w in f.rule_id for w in FONT_RULE_WORDS)}
    if rules:
        assert not vorn.is_pdf_compliant_bytes(data, profile=profile)
    return rules


WIN_ANSI = "/Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 66"
CLEAN = truetype([500, 600, 700], UNICODE_AND_MAC)

CASES = [
    pytest.param(WIN_ANSI + " /Widths [600 700]", 32, CLEAN, b"(AB) Tj",
                 {"1b": set(), "2b": set(), "ua1": set()}, id="consistent-winansi"),
    pytest.param(WIN_ANSI + " /Widths [600 750]", 32, CLEAN, b"(AB) Tj",
                 {"1b": {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001"},
                  "2b": {"PDFA2B-TRUETYPE-GLYPH-WIDTH-001"},
                  "ua1": {"PDFUA1-FONT-GLYPH-WIDTH-001"}}, id="width-differs"),
    pytest.param(WIN_ANSI + " /Widths [600 750]", 32, CLEAN, b"3 Tr (AB) Tj",
                 {"1b": set(), "ua1": set()}, id="invisible-width-differs"),
    pytest.param("/Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 67 /Widths [600 700 500]",
                 32, CLEAN, b"(AC) Tj",
                 {"1b": set(), "2b": {"PDFA2B-NOTDEF-GLYPH-001"}}, id="byte-without-glyph"),
    # The .notdef glyph drawn for it has a width too, which PDF/A-1 compares like any other.
    pytest.param("/Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 67 /Widths [600 700 0]", 32,
                 CLEAN, b"(AC) Tj",
                 {"1b": {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001"},
                  "2b": {"PDFA2B-NOTDEF-GLYPH-001", "PDFA2B-TRUETYPE-GLYPH-WIDTH-001"}},
                 id="byte-without-glyph-width-differs"),
    pytest.param(WIN_ANSI + " /Widths [600 700]", 32,
                 truetype([500, 600, 700], [(3, 1, {0x41: 1, 0x42: 9})]), b"(AB) Tj",
                 {"1b": {"PDFA1B-TRUETYPE-GLYPH-PRESENCE-001"},
                  "ua1": {"PDFUA1-FONT-GLYPH-PRESENCE-001"}}, id="glyph-past-the-count"),
    pytest.param("/FirstChar 65 /LastChar 66 /Widths [600 700]", 4,
                 truetype([500, 600, 700], [(1, 0, {0x41: 1, 0x42: 2}),
                                            (3, 0, identity([0xF041, 0xF042]))]), b"(AB) Tj",
                 {"1b": {"PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001"}, "2b": set(), "ua1": set()},
                 id="symbolic-two-cmaps"),
    pytest.param("/FirstChar 65 /LastChar 66 /Widths [600 700]", 32, CLEAN, b"(AB) Tj",
                 {"1b": {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001"},
                  "2b": {"PDFA2B-TRUETYPE-NONSYMBOLIC-ENCODING-001"},
                  "ua1": {"PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001"}}, id="no-encoding"),
]


@pytest.mark.parametrize("entries, flags, program, content, expected", CASES)
def test_truetype_rule_ids(entries, flags, program, content, expected):
    data = document(entries, flags, program, content)
    for profile, rules in expected.items():
        assert font_rules(data, profile) == rules, profile


@pytest.mark.parametrize("descriptor_entries, fails", [("/MissingWidth 600", False), ("", True)])
def test_bytes_outside_widths_take_missing_width(descriptor_entries, fails):
    # Byte 65 (A, 600 wide) lies below /FirstChar 66: its width is /MissingWidth, by default 0.
    data = document("/Encoding /WinAnsiEncoding /FirstChar 66 /LastChar 66 /Widths [700]", 32,
                    CLEAN, b"(AB) Tj", descriptor_entries)
    assert font_rules(data, "1b") == ({"PDFA1B-TRUETYPE-GLYPH-WIDTH-001"} if fails else set())


def test_unreadable_programs_are_unembedded_and_not_judged_glyph_by_glyph():
    # Table records pointing past the end, and programs cut short.
    program = bytearray(CLEAN)
    for start in range(12, 12 + 16 * 9, 16):
        program[start + 8:start + 12] = b"\xff\xff\xff\x00"
    for mangled in (bytes(program), CLEAN[:40], CLEAN[:200] + b"\xff" * 64):
        data = document(WIN_ANSI + " /Widths [600 750]", 32, mangled, b"(ABC) Tj")
        assert font_rules(data, "2b") == {"PDFA2B-FONT-EMBEDDING-001"}
