"""Glyph presence, width and CharSet rules against embedded Type 1, Type 3 and CFF programs,
through the Python interface: which of those rule ids a small document fails per profile."""

from __future__ import annotations

import pytest

import vorn

from font_programs import cid_cff_program, type1_program, type1c_program
from pdf_builder import PdfBuilder
from sfnt_builder import opentype_cff

RULE_WORDS = ("GLYPH", "CHARSET", "NOTDEF", "CIDSET")

T1_GLYPHS = [(".notdef", 0), ("A", 250), ("B", 500)]


def glyph_rules(data: bytes, profile: str) -> set[str]:
    report = vorn.validate_pdf_bytes(data, profile=profile)
    rules = {f.rule_id for f in report.failures if any(w in f.rule_id for w in RULE_WORDS)}
    if rules:
        assert not vorn.is_pdf_compliant_bytes(data, profile=profile)
    return rules


def document(font: str, objects: dict[int, tuple[str, bytes] | str], text: bytes) -> bytes:
    builder = PdfBuilder()
    builder.minimal_document(content=b"BT /F1 12 Tf <" + text.hex().encode() + b"> Tj ET",
                             resources="<< /Font << /F1 10 0 R >> >>")
    builder.set(10, font)
    for number, value in objects.items():
        if isinstance(value, tuple):
            builder.set_stream(number, *value)
        else:
            builder.set(number, value)
    return builder.build()


def type1_document(*, widths: str = "[250 500]", first: int = 65, text: bytes = b"AB",
                   base_font: str = "Test", charset: str | None = None, encoding: str = "",
                   program: bytes | None = None, descriptor_extra: str = "") -> bytes:
    last = first + len(widths.strip("[]").split()) - 1
    font = (f"<< /Type /Font /Subtype /Type1 /BaseFont /{base_font} /FirstChar {first} "
            f"/LastChar {last} /Widths {widths} /FontDescriptor 11 0 R {encoding} >>")
    descriptor = ("<< /Type /FontDescriptor /FontName /Test /Flags 32 /FontBBox [0 0 1 1] "
                  "/ItalicAngle 0 /Ascent 1 /Descent 0 /CapHeight 1 /StemV 1 /FontFile 12 0 R"
                  + (f" /CharSet ({charset})" if charset is not None else "")
                  + f" {descriptor_extra} >>")
    data = program if program is not None else type1_program(T1_GLYPHS)
    return document(font, {11: descriptor, 12: ("<< /Length1 1 /Length2 1 /Length3 0 >>", data)},
                    text)


TYPE1_CASES = [
    pytest.param({}, "1b", set(), id="widths-agree"),
    pytest.param({"widths": "[600 500]"}, "1b", {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001"},
                 id="width-differs-1b"),
    pytest.param({"widths": "[600 500]"}, "ua1", {"PDFUA1-FONT-GLYPH-WIDTH-001"},
                 id="width-differs-ua1"),
    pytest.param({"widths": "[251 499]"}, "1b", set(), id="difference-of-one-allowed"),
    pytest.param({"widths": "[600 500]", "program": type1_program(T1_GLYPHS, pfb=True)}, "1b",
                 {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001"}, id="pfb-program"),
    pytest.param({"widths": "[250 500 0]", "text": b"ABC"}, "2b",
                 {"PDFA2B-TYPE1-GLYPH-PRESENCE-001"}, id="glyph-missing"),
    # Below /FirstChar the program's width (0, the glyph is absent) meets 0.
    pytest.param({"text": b"@A"}, "ua1", {"PDFUA1-FONT-GLYPH-PRESENCE-001"},
                 id="byte-below-first-char"),
    pytest.param({"encoding": "/Encoding << /Differences [65 /.notdef] >>"}, "2b",
                 {"PDFA2B-NOTDEF-GLYPH-001", "PDFA2B-TRUETYPE-GLYPH-WIDTH-001"},
                 id="notdef-rendered"),
    pytest.param({"base_font": "ABCDEF+Test", "charset": "/A/B"}, "ua1", set(),
                 id="subset-charset-exact-ua1"),
    pytest.param({"base_font": "ABCDEF+Test", "charset": "/A/B"}, "1b", set(),
                 id="subset-charset-exact-1b"),
    pytest.param({"base_font": "ABCDEF+Test", "charset": "/A/B/C"}, "ua1",
                 {"PDFUA1-FONT-TYPE1-CHARSET-001"}, id="charset-lists-more-ua1"),
    pytest.param({"base_font": "ABCDEF+Test", "charset": "/A/B/C"}, "1b", set(),
                 id="charset-lists-more-1b"),
    pytest.param({"base_font": "ABCDEF+Test"}, "1b", {"PDFA1B-TYPE1-SUBSET-CHARSET-001"},
                 id="subset-without-charset-1b"),
    # ISO 19005-2 6.2.11.4.2: the CharSet lists the program's glyphs, rendered or not, and no
    # others; PDF/A-1 asks only for the rendered ones.
    pytest.param({"base_font": "ABCDEF+Test", "charset": "/A/B"}, "2b", set(),
                 id="subset-charset-exact-2b"),
    pytest.param({"base_font": "ABCDEF+Test", "charset": "/A", "text": b"A", "widths": "[250]"},
                 "2b", {"PDFA2B-TYPE1-SUBSET-CHARSET-001"}, id="charset-omits-an-unused-glyph-2b"),
    pytest.param({"base_font": "ABCDEF+Test", "charset": "/A", "text": b"A", "widths": "[250]"},
                 "1b", set(), id="charset-omits-an-unused-glyph-1b"),
    pytest.param({"base_font": "ABCDEF+Test", "charset": "/A/B/C"}, "2b",
                 {"PDFA2B-TYPE1-SUBSET-CHARSET-001"}, id="charset-lists-more-2b"),
    pytest.param({"base_font": "ABCDEF+Test"}, "2b", set(), id="subset-without-charset-2b"),
    pytest.param({"base_font": "ABCDEF+Test", "charset": "/A",
                  "encoding": "/Encoding << /Differences [65 /A /B] >>"}, "2b",
                 {"PDFA2B-TYPE1-SUBSET-CHARSET-001"}, id="rendered-glyph-outside-charset"),
    pytest.param({}, "ua1", set(), id="no-charset-without-subset"),
    # Without /Encoding the program's own encoding names the glyphs; its codes may be written
    # as PostScript radix numbers (8#101 is 65).
    pytest.param({"program": type1_program(T1_GLYPHS, encoding="dup 8#101 /A put\n"
                                           "dup 16#42 /B put")}, "1b", set(),
                 id="radix-codes-in-built-in-encoding"),
    pytest.param({"program": type1_program(T1_GLYPHS, encoding="dup 8#101 /B put\n"
                                           "dup 16#42 /A put")}, "1b",
                 {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001"}, id="radix-codes-name-other-glyphs"),
]


@pytest.mark.parametrize("options, profile, expected", TYPE1_CASES)
def test_type1_programs(options, profile, expected):
    assert glyph_rules(type1_document(**options), profile) == expected


# ISO 32000-1 9.9: PDF embeds a Type 1 program as clear text and a binary eexec section; a PFB
# file or a hexadecimal eexec section is no embedded program (ISO 19005-1 6.3.4).
@pytest.mark.parametrize("program, embedded", [
    pytest.param(type1_program(T1_GLYPHS), True, id="binary"),
    pytest.param(type1_program(T1_GLYPHS, pfb=True), False, id="pfb-segments"),
    pytest.param(type1_program(T1_GLYPHS, hex_eexec=True), False, id="hexadecimal-eexec"),
])
def test_type1_program_forms(program, embedded):
    report = vorn.validate_pdf_bytes(type1_document(program=program), profile="1b")
    unembedded = {f.rule_id for f in report.failures} & {"PDFA1B-FONT-EMBEDDING-001"}
    assert unembedded == (set() if embedded else {"PDFA1B-FONT-EMBEDDING-001"})


def type3_document(procedures: dict[str, bytes], *, widths: str = "[750 600]",
                   text: bytes = b"ab") -> bytes:
    names = " ".join(f"/{n} {20 + i} 0 R" for i, n in enumerate(procedures))
    font = ("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] "
            "/FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 97 /LastChar 98 "
            f"/Widths {widths} /CharProcs << {names} >> "
            "/Encoding << /Type /Encoding /Differences [97 /a /b] >> >>")
    objects = {20 + i: ("<< >>", data) for i, data in enumerate(procedures.values())}
    return document(font, objects, text)


TYPE3_CASES = [
    pytest.param({"a": b"750 0 d0", "b": b"600 0 0 0 1 1 d1"}, {}, set(), id="widths-agree"),
    pytest.param({"a": b"% width\n700 0 d0", "b": b"600 0 0 0 1 1 d1"}, {},
                 {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001"}, id="d0-width-differs"),
    pytest.param({"a": b"750 0 d0", "b": b"q 0 0 1 1 re f Q"}, {"widths": "[750 0]"}, set(),
                 id="no-d0-means-zero"),
    pytest.param({"a": b"750 0 d0"}, {}, {"PDFA1B-TYPE1-GLYPH-PRESENCE-001",
                                          "PDFA1B-TRUETYPE-GLYPH-WIDTH-001"},
                 id="procedure-missing"),
    # Byte 96 (grave) lies below /FirstChar and is not compared; nor has it a procedure.
    pytest.param({"a": b"750 0 d0", "b": b"600 0 d0", "grave": b"10 0 d0"}, {"text": b"`ab"},
                 set(), id="below-first-char-unnamed"),
]


@pytest.mark.parametrize("procedures, options, expected", TYPE3_CASES)
def test_type3_glyph_procedures(procedures, options, expected):
    assert glyph_rules(type3_document(procedures, **options), "1b") == expected


def type1c_document(*, widths: str = "[250 500]", text: bytes = b"AB", encoding: str = "",
                    program: bytes | None = None, first: int = 65,
                    descriptor_extra: str = "") -> bytes:
    """A Type 1 font over a CFF program: a bare one (Type1C), or an OpenType font when
    `program` is an sfnt."""
    last = first - 1 + len(widths.strip("[]").split())
    font = (f"<< /Type /Font /Subtype /Type1 /BaseFont /Test /FirstChar {first} "
            f"/LastChar {last} /Widths {widths} /FontDescriptor 11 0 R {encoding} >>")
    descriptor = ("<< /Type /FontDescriptor /FontName /Test /Flags 32 /FontBBox [0 0 1 1] "
                  "/ItalicAngle 0 /Ascent 1 /Descent 0 /CapHeight 1 /StemV 1 "
                  f"/FontFile3 12 0 R {descriptor_extra} >>")
    data = program if program is not None else type1c_program([("A", 250), ("B", 500)],
                                                               nominal_width=100)
    subtype = "OpenType" if data[:4] == b"OTTO" else "Type1C"
    return document(font, {11: descriptor, 12: (f"<< /Subtype /{subtype} >>", data)}, text)


TYPE1C_CASES = [
    pytest.param({}, "1b", set(), id="widths-agree"),
    pytest.param({"widths": "[250 520]"}, "ua1", {"PDFUA1-FONT-GLYPH-WIDTH-001"},
                 id="width-differs"),
    pytest.param({"widths": "[250 500 0]", "text": b"ABC"}, "1b",
                 {"PDFA1B-TYPE1-GLYPH-PRESENCE-001"}, id="glyph-missing"),
    # /Differences names B for byte 65, whatever the program's encoding says.
    pytest.param({"widths": "[500 500]", "encoding": "/Encoding << /Differences [65 /B] >>"},
                 "1b", set(), id="differences-first"),
    pytest.param({"program": type1c_program([("A", None), ("B", 500)], default_width=250)},
                 "1b", set(), id="default-width"),
]


@pytest.mark.parametrize("options, profile, expected", TYPE1C_CASES)
def test_type1c_programs(options, profile, expected):
    assert glyph_rules(type1c_document(**options), profile) == expected


def cid_document(text: bytes, widths: str = "/DW 1000 /W [1 [500] 3 [700]]", *,
                 program: bytes | None = None, subtype: str = "CIDFontType0C") -> bytes:
    font = ("<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding /Identity-H "
            "/DescendantFonts [13 0 R] >>")
    descendant = ("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test "
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                  f"/FontDescriptor 11 0 R {widths} >>")
    descriptor = ("<< /Type /FontDescriptor /FontName /Test /Flags 4 /FontBBox [0 0 1 1] "
                  "/ItalicAngle 0 /Ascent 1 /Descent 0 /CapHeight 1 /StemV 1 "
                  "/FontFile3 12 0 R >>")
    if program is None:
        program = cid_cff_program([(1, 500), (3, None)], default_width=700)
    return document(font, {11: descriptor, 12: (f"<< /Subtype /{subtype} >>", program),
                           13: descendant}, text)


CID_CASES = [
    pytest.param(b"\x00\x01\x00\x03", "/DW 1000 /W [1 [500] 3 [700]]", "2b", set(),
                 id="widths-agree"),
    pytest.param(b"\x00\x01\x00\x03", "/DW 700 /W [1 1 520]", "ua1",
                 {"PDFUA1-FONT-GLYPH-WIDTH-001"}, id="w-differs"),
    pytest.param(b"\x00\x01\x00\x03", "/W [1 [500]]", "2b", set(), id="no-dw-no-comparison"),
    pytest.param(b"\x00\x02", "/DW 1000", "2b", {"PDFA2B-TRUETYPE-GLYPH-PRESENCE-001"},
                 id="cid-missing"),
    # CID 0 is .notdef and its width (the program's default, 700) is compared all the same.
    pytest.param(b"\x00\x00", "/DW 1000 /W [0 [700]]", "2b", {"PDFA2B-NOTDEF-GLYPH-001"},
                 id="cid-zero"),
    pytest.param(b"\x00\x00", "/DW 1000", "1b", {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001"},
                 id="cid-zero-width-differs-1b"),
]


@pytest.mark.parametrize("text, widths, profile, expected", CID_CASES)
def test_cid_cff_programs(text, widths, profile, expected):
    assert glyph_rules(cid_document(text, widths), profile) == expected


# A code outside /FirstChar../LastChar has the descriptor's /MissingWidth, by default 0
# (ISO 32000-1 Table 122); here byte 65 (A, 250 wide) lies below /FirstChar 66.
@pytest.mark.parametrize("build", [type1_document, type1c_document], ids=["type1", "type1c"])
@pytest.mark.parametrize("descriptor_extra, expected", [
    pytest.param("/MissingWidth 250", set(), id="missing-width-agrees"),
    pytest.param("", {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001"}, id="default-missing-width-0"),
])
def test_codes_outside_widths_take_missing_width(build, descriptor_extra, expected):
    data = build(widths="[500]", first=66, text=b"AB", descriptor_extra=descriptor_extra)
    assert glyph_rules(data, "1b") == expected


# A program without ROS under a CIDFont: the CID is the glyph index (ISO 32000-1 9.7.4.2), the
# width that glyph's charstring under the Top DICT's FontMatrix (here 1/2048 em units).
NAME_KEYED = type1c_program([("A", 1024), ("B", 2048)],
                            font_matrix=[0.00048828125, 0, 0, 0.00048828125, 0, 0])
# The font DICT's FontMatrix follows the Top DICT's: 0.5 x 0.002 makes the usual 0.001.
CONCATENATED = cid_cff_program([(1, 500), (3, 700)], font_matrix=[0.002, 0, 0, 0.001, 0, 0],
                               fd_matrix=[0.5, 0, 0, 1, 0, 0])


@pytest.mark.parametrize("text, widths, program, expected", [
    pytest.param(b"\x00\x01\x00\x02", "/W [1 [500 1000]]", NAME_KEYED, set(),
                 id="name-keyed-cids-are-glyph-indexes"),
    pytest.param(b"\x00\x01\x00\x03", "/W [1 [500]] /DW 0", NAME_KEYED,
                 {"PDFA2B-TRUETYPE-GLYPH-PRESENCE-001"}, id="name-keyed-cid-past-the-glyphs"),
    pytest.param(b"\x00\x02", "/W [2 [500]]", NAME_KEYED, {"PDFA2B-TRUETYPE-GLYPH-WIDTH-001"},
                 id="name-keyed-width-differs"),
    pytest.param(b"\x00\x01\x00\x03", "/W [1 [500] 3 [700]]", CONCATENATED, set(),
                 id="font-dict-matrix-concatenated"),
    pytest.param(b"\x00\x01", "/W [1 [1000]]", CONCATENATED, {"PDFA2B-TRUETYPE-GLYPH-WIDTH-001"},
                 id="top-matrix-alone-is-not-the-scale"),
])
def test_cid_programs_and_their_matrices(text, widths, program, expected):
    assert glyph_rules(cid_document(text, widths, program=program), "2b") == expected


def embedding_and_glyph_rules(data: bytes, profile: str) -> set[str]:
    report = vorn.validate_pdf_bytes(data, profile=profile)
    return {f.rule_id for f in report.failures
            if any(w in f.rule_id for w in RULE_WORDS + ("EMBEDDING",))}


# CFF outlines in an OpenType program: its CFF table is read as a bare one would be, widths
# from the charstrings (the hmtx advances, 1, disagree with everything).
@pytest.mark.parametrize("document_of, expected", [
    pytest.param(lambda: type1c_document(program=opentype_cff(
        type1c_program([("A", 250), ("B", 500)]), 3, advance=1)), set(), id="type1-agrees"),
    pytest.param(lambda: type1c_document(widths="[250 600]", program=opentype_cff(
        type1c_program([("A", 250), ("B", 500)]), 3, advance=1)),
        {"PDFA2B-TRUETYPE-GLYPH-WIDTH-001"}, id="type1-width-differs"),
    pytest.param(lambda: type1c_document(widths="[250 500 0]", text=b"ABC", program=opentype_cff(
        type1c_program([("A", 250), ("B", 500)]), 3, advance=1)),
        {"PDFA2B-TYPE1-GLYPH-PRESENCE-001"}, id="type1-glyph-missing"),
    pytest.param(lambda: cid_document(b"\x00\x01\x00\x03", program=opentype_cff(
        cid_cff_program([(1, 500), (3, None)], default_width=700), 3, advance=1),
        subtype="OpenType"), set(), id="cid-agrees"),
    pytest.param(lambda: cid_document(b"\x00\x02", "/DW 1000", program=opentype_cff(
        cid_cff_program([(1, 500), (3, None)], default_width=700), 3, advance=1),
        subtype="OpenType"), {"PDFA2B-TRUETYPE-GLYPH-PRESENCE-001"}, id="cid-missing"),
    pytest.param(lambda: type1c_document(program=opentype_cff(b"\x01\x00\x04\x04broken", 3)),
                 {"PDFA2B-FONT-EMBEDDING-001"}, id="unreadable-cff-is-no-program"),
])
def test_opentype_cff_programs(document_of, expected):
    assert embedding_and_glyph_rules(document_of(), "2b") == expected


def cid_set_document(cid_set: bytes, mapping: list[int]) -> bytes:
    """A Type 2 CIDFont subset over a TrueType program of glyphs 0 (empty), 1, 2 and 3 (glyph 3
    empty too); its CIDToGIDMap gives CID c the glyph mapping[c]; CID 1 is shown."""
    from sfnt_builder import truetype
    program = bytearray(truetype([500, 500, 500, 500], [(3, 1, {0x41: 1})]))
    font = ("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Test /Encoding /Identity-H "
            "/DescendantFonts [13 0 R] >>")
    descendant = ("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Test "
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                  "/FontDescriptor 11 0 R /CIDToGIDMap 14 0 R /DW 500 >>")
    descriptor = ("<< /Type /FontDescriptor /FontName /ABCDEF+Test /Flags 4 /FontBBox [0 0 1 1] "
                  "/ItalicAngle 0 /Ascent 1 /Descent 0 /CapHeight 1 /StemV 1 /FontFile2 12 0 R "
                  "/CIDSet 15 0 R >>")
    table = b"".join(g.to_bytes(2, "big") for g in mapping)
    return document(font, {11: descriptor, 12: ("<< >>", empty_last_glyph(bytes(program))),
                           13: descendant, 14: ("<< >>", table), 15: ("<< >>", cid_set)},
                    b"\x00\x01")


def empty_last_glyph(program: bytes) -> bytes:
    """The program with its last glyph emptied, as a subset empties the glyphs it drops."""
    import struct
    tables = {}
    count = struct.unpack(">H", program[4:6])[0]
    for i in range(count):
        tag, _, offset, length = struct.unpack(">4sIII", program[12 + 16 * i:28 + 16 * i])
        tables[tag.decode()] = program[offset:offset + length]
    loca = list(struct.unpack(f">{len(tables['loca']) // 2}H", tables["loca"]))
    loca[-2] = loca[-1]
    tables["loca"] = struct.pack(f">{len(loca)}H", *loca)
    from sfnt_builder import sfnt
    return sfnt(tables)


# CIDs 1 and 2 have glyphs with outlines (certainly present); CID 3's glyph is empty and CID 4
# maps to glyph 0: a CIDSet may list them or not. CID 5 has no glyph at all.
@pytest.mark.parametrize("cid_set, fails", [
    pytest.param(b"\x60", False, id="cids-with-outlines"),
    pytest.param(b"\x78", False, id="empty-glyph-and-glyph-0-listed-too"),
    pytest.param(b"\x40", True, id="a-cid-with-an-outline-left-out"),
    pytest.param(b"\x64", True, id="a-cid-without-a-glyph-listed"),
])
def test_cid_sets_identify_the_program_cids(cid_set, fails):
    data = cid_set_document(cid_set, [0, 1, 2, 3, 0])
    assert ("PDFA2B-CID-SUBSET-CIDSET-001" in glyph_rules(data, "2b")) is fails
    assert ("PDFUA1-CID-SUBSET-CIDSET-001" in glyph_rules(data, "ua1")) is fails
