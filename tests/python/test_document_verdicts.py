"""Whole-document verdicts that real files depend on, each case with a conforming and a
non-conforming twin: role maps, structure type names, signature byte ranges, metadata streams of
other objects, files associated through marked content, number trees, annotation flags and
encrypted documents.
"""

from __future__ import annotations

import subprocess

import pytest

import vorn
from samples import usable_tool

QPDF = usable_tool("qpdf")

PACKET = (
    '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'
    '<x:xmpmeta xmlns:x="adobe:ns:meta/">'
    '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
    '<rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/">'
    "<pdfaid:part>{part}</pdfaid:part><pdfaid:conformance>{level}</pdfaid:conformance>"
    "</rdf:Description>{extra}</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>"
)
IDS = {"ids": (b"0123456789abcdef", b"0123456789abcdef")}


def packet(part: int, level: str = "B", extra: str = "") -> bytes:
    return PACKET.format(part=part, level=level, extra=extra).encode("utf-8")


def failed_ids(data: bytes, profile: str) -> set[str]:
    report = vorn.validate_pdf_bytes(data, profile=profile)
    return {f.rule_id for f in report.failures}


def tagged(make_pdf, part: int, role_map: str, types: list[str]) -> bytes:
    """A conformance-level-a document whose structure tree holds one element of each type."""
    builder = make_pdf.builder(
        metadata=packet(part, "A"), trailer=IDS,
        catalog_extra="/MarkInfo << /Marked true >> /StructTreeRoot 20 0 R")
    kids = " ".join(f"{21 + i} 0 R" for i in range(len(types)))
    builder.set(20, f"<< /Type /StructTreeRoot /K [{kids}] /RoleMap {role_map} >>")
    for i, name in enumerate(types):
        builder.set(21 + i, f"<< /Type /StructElem /S /{name} /P 20 0 R >>")
    return builder.build()


# -- role maps -----------------------------------------------------------------------------------

CYCLE = "STRUCT-TREE-ROLE-MAP-CYCLE-001"
UNMAPPED = "STRUCT-TREE-ROLE-MAP-001"
REMAP = "STRUCT-TREE-ROLE-MAP-STANDARD-001"


@pytest.mark.parametrize("role_map, types, pdfa, ua", [
    # A standard type mapped to itself restates what it is.
    ("<< /Document /Document /Custom /P >>", ["Document", "Custom"], set(), set()),
    # Remapping a standard type is a PDF/UA-1 matter; the type in use still is standard.
    ("<< /Document /Custom >>", ["Document"], set(), {REMAP}),
    # A cycle among names nobody uses leaves every type in use resolved.
    ("<< /A /B /B /A /Chapter /Sect >>", ["Chapter"], set(), {CYCLE}),
    # A type in use that runs into a cycle never reaches a standard type.
    ("<< /C /A /A /B /B /A >>", ["C"], {CYCLE, UNMAPPED}, {CYCLE, UNMAPPED}),
    ("<< /Custom /Custom >>", ["Custom"], {CYCLE, UNMAPPED}, {CYCLE, UNMAPPED}),
    ("<< /Chapter /Sect >>", ["Aside"], {UNMAPPED}, {UNMAPPED}),
])
@pytest.mark.parametrize("part", [1, 2, 3])
def test_role_maps(make_pdf, part, role_map, types, pdfa, ua):
    data = tagged(make_pdf, part, role_map, types)
    prefix = f"PDFA{part}A-"
    found = {i[len(prefix):] for i in failed_ids(data, f"{part}a") if i.startswith(prefix)}
    assert found & {CYCLE, UNMAPPED, REMAP} == pdfa
    found = {i[len("PDFUA1-"):] for i in failed_ids(data, "ua1")}
    assert found & {CYCLE, UNMAPPED, REMAP} == ua


# -- files associated through marked content -----------------------------------------------------

@pytest.mark.parametrize("content, fails", [
    (b"/AF /MC0 BDC 0 0 1 1 re f EMC", False),
    # The same property list under another tag associates nothing.
    (b"/Span /MC0 BDC 0 0 1 1 re f EMC", True),
])
@pytest.mark.parametrize("holder", ["page", "form"])
def test_files_associated_through_marked_content(make_pdf, content, fails, holder):
    properties = "/Properties << /MC0 [30 0 R] >>"
    builder = make_pdf.builder(
        metadata=packet(3), trailer=IDS,
        content=content if holder == "page" else b"/Fm0 Do",
        resources=f"<< {properties} >>" if holder == "page" else "<< /XObject << /Fm0 20 0 R >> >>")
    builder.set_stream(20, f"<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] "
                           f"/Resources << {properties} >> >>", content)
    builder.set(30, "<< /Type /Filespec /F (a.txt) /UF (a.txt) /AFRelationship /Data "
                    "/EF << /F 31 0 R /UF 31 0 R >> >>")
    builder.set_stream(31, "<< /Type /EmbeddedFile /Subtype /text#2Fplain >>", b"hello")
    ids = failed_ids(builder.build(), "3b")
    assert ("PDFA3B-FILE-SPEC-ASSOCIATION-001" in ids) is fails


# -- metadata streams of other objects -----------------------------------------------------------

PDFX_SCHEMA = (
    '<rdf:Description rdf:about="" xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/"'
    ' xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#"'
    ' xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#">'
    "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
    "<pdfaSchema:schema>PDF/X ID Schema</pdfaSchema:schema>"
    "<pdfaSchema:namespaceURI>http://ns.adobe.com/pdfx/1.3/</pdfaSchema:namespaceURI>"
    "<pdfaSchema:prefix>pdfx</pdfaSchema:prefix>"
    "<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType=\"Resource\">"
    "<pdfaProperty:name>Company</pdfaProperty:name>"
    "<pdfaProperty:valueType>Text</pdfaProperty:valueType>"
    "<pdfaProperty:category>external</pdfaProperty:category>"
    "<pdfaProperty:description>Company</pdfaProperty:description>"
    "</rdf:li></rdf:Seq></pdfaSchema:property>"
    "</rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>"
)
COMPANY = ('<rdf:Description rdf:about="" xmlns:pdfx="http://ns.adobe.com/pdfx/1.3/">'
           "<pdfx:Company>Example</pdfx:Company></rdf:Description>")


def object_packet(body: str) -> bytes:
    return ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'
            '<x:xmpmeta xmlns:x="adobe:ns:meta/">'
            '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
            f"{body}</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>").encode("utf-8")


@pytest.mark.parametrize("catalog, body, fails", [
    # The packet declares the schema of its own custom property ...
    ("", PDFX_SCHEMA + COMPANY, False),
    # ... or the catalog's packet declares it for the whole document.
    (PDFX_SCHEMA, COMPANY, False),
    ("", '<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/">'
         "<xmp:CreatorTool>Scanner</xmp:CreatorTool></rdf:Description>", False),
    ("", COMPANY, True),
    ("", '<rdf:Description rdf:about="" xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/">'
         "<xmpMM:subject>2</xmpMM:subject></rdf:Description>", True),
    ("", '<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/">', True),
])
@pytest.mark.parametrize("part", [1, 2, 3])
def test_metadata_streams_of_other_objects(make_pdf, part, catalog, body, fails):
    builder = make_pdf.builder(metadata=packet(part, extra=catalog), trailer=IDS,
                               page_extra="/Metadata 20 0 R")
    builder.set_stream(20, "<< /Type /Metadata /Subtype /XML >>", object_packet(body))
    ids = failed_ids(builder.build(), f"{part}b")
    prefix = f"PDFA{part}B-"
    schema_rules = {prefix + name for name in (
        "XMP-001", "XMP-PREDEFINED-PROPERTY-001", "XMP-EXTENSION-PROPERTY-DEFINITION-001",
        "XMP-PROPERTY-DEFINITION-001")}
    assert bool(ids & schema_rules) is fails


# -- structure type names in the role map --------------------------------------------------------

@pytest.mark.parametrize("role_map, fails", [
    ("<< /Caf#C3#A9 /P >>", False),
    ("<< /Caf#E9 /P >>", True),
    ("<< /Chapter /Caf#E9 >>", True),
])
@pytest.mark.parametrize("profile", ["2b", "3a"])
def test_role_map_names_are_utf8(make_pdf, role_map, fails, profile):
    part, level = int(profile[0]), profile[1].upper()
    builder = make_pdf.builder(metadata=packet(part, level), trailer=IDS,
                               catalog_extra="/MarkInfo << /Marked true >> /StructTreeRoot 20 0 R")
    builder.set(20, f"<< /Type /StructTreeRoot /K [21 0 R] /RoleMap {role_map} >>")
    builder.set(21, "<< /Type /StructElem /S /P /P 20 0 R >>")
    ids = failed_ids(builder.build(), profile)
    assert (f"PDFA{part}{level}-UNICODE-NAME-001" in ids) is fails


# -- signature byte ranges -----------------------------------------------------------------------

def signed(end_shift: int, suffix: bytes = b"") -> bytes:
    """A PDF/A-2b document signed in its only revision whose signature's ByteRange ends
    `end_shift` bytes from the end of the file (which ends in "%%EOF\\n" + `suffix`)."""
    from pdf_builder import PdfBuilder

    def build(last: int) -> bytes:
        b = PdfBuilder("1.7", xref="table")
        b.suffix = suffix
        b.minimal_document(metadata=packet(2))
        b.set_trailer(**IDS)
        b.add(f"<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 {last:010d}]"
              " /Contents <00> >>")
        return b.build()

    size = len(build(0))
    return build(size - 20 + end_shift)


@pytest.mark.parametrize("shift, suffix, fails", [
    (0, b"", False),
    # Stopping before the final end-of-line leaves a byte of the signed file uncovered.
    (-1, b"", True),
    (-2, b"\r", True),
    (-6, b"", True),
])
def test_signature_byte_range_of_the_last_revision(shift, suffix, fails):
    ids = failed_ids(signed(shift, suffix), "2b")
    assert ("PDFA2B-SIGNATURE-BYTERANGE-001" in ids) is fails


# -- annotation flags ----------------------------------------------------------------------------

@pytest.mark.parametrize("flags, profile, fails", [
    (4, "2b", False),
    (4 | 256, "2b", True),   # ToggleNoView
    (4 | 256, "3b", True),
    (4 | 256, "1b", False),  # PDF 1.4 had no ToggleNoView
    (4 | 128, "2b", False),  # Locked is no visibility flag
])
def test_toggle_no_view(make_pdf, flags, profile, fails):
    part = int(profile[0])
    builder = make_pdf.builder(metadata=packet(part), trailer=IDS, page_extra="/Annots [20 0 R]")
    builder.set(20, f"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /F {flags} "
                    "/AP << /N 21 0 R >> >>")
    builder.set_stream(21, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", b"")
    ids = failed_ids(builder.build(), profile)
    assert (f"PDFA{part}B-ANNOTATION-FLAGS-001" in ids) is fails


# -- number trees with direct kids ---------------------------------------------------------------

@pytest.mark.parametrize("parent_tree, fails", [
    ("<< /Kids [<< /Nums [0 22 0 R] >>] >>", False),
    ("<< /Kids [23 0 R] >>", False),
    # The direct kid maps another key: the link has no structure parent.
    ("<< /Kids [<< /Nums [1 22 0 R] >>] >>", True),
])
def test_parent_tree_with_direct_kids(make_pdf, parent_tree, fails):
    builder = make_pdf.builder(
        page_extra="/Annots [10 0 R] /Tabs /S",
        catalog_extra="/MarkInfo << /Marked true >> /StructTreeRoot 20 0 R /Lang (en)")
    builder.set(10, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /StructParent 0 "
                    "/Contents (Home) >>")
    builder.set(20, f"<< /Type /StructTreeRoot /K [22 0 R] /ParentTree {parent_tree} >>")
    builder.set(22, "<< /Type /StructElem /S /Link /P 20 0 R /K [<< /Type /OBJR /Obj 10 0 R >>] >>")
    builder.set(23, "<< /Nums [0 22 0 R] >>")
    ids = failed_ids(builder.build(), "ua1")
    assert ("PDFUA1-LINK-LINK-TAG-001" in ids) is fails


# -- encrypted documents -------------------------------------------------------------------------

UA_PACKET = (
    '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'
    '<x:xmpmeta xmlns:x="adobe:ns:meta/">'
    '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
    '<rdf:Description rdf:about="" xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/"'
    ' xmlns:dc="http://purl.org/dc/elements/1.1/"><pdfuaid:part>1</pdfuaid:part>'
    '<dc:title><rdf:Alt><rdf:li xml:lang="x-default">T</rdf:li></rdf:Alt></dc:title>'
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>"
).encode("utf-8")


def tagged_ua(make_pdf) -> bytes:
    builder = make_pdf.builder(
        metadata=UA_PACKET, trailer=IDS, content=b"/Artifact BMC 0 0 m 9 9 l S EMC\n",
        catalog_extra="/Lang (en) /MarkInfo << /Marked true >> /StructTreeRoot 20 0 R "
                      "/ViewerPreferences << /DisplayDocTitle true >>")
    builder.set(20, "<< /Type /StructTreeRoot /K [] >>")
    return builder.build()


@pytest.mark.skipif(QPDF is None, reason="no usable qpdf command")
@pytest.mark.parametrize("arguments", [
    ["--encrypt", "", "owner", "256"],
    ["--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n"],
])
def test_encrypted_ua_document_is_read_in_full(make_pdf, tmp_path, arguments):
    plain = make_pdf.write(tagged_ua(make_pdf), "plain.pdf")
    assert vorn.validate_pdf(plain, profile="ua1").is_compliant
    target = tmp_path / "encrypted.pdf"
    subprocess.run([QPDF, *arguments, "--", str(plain), str(target)], check=True)
    # The profile is declared in the encrypted metadata, which the run decrypts.
    report = vorn.validate_pdf(target)
    assert report.profile.value == "ua1"
    assert report.is_compliant, [f.rule_id for f in report.failures]
    assert vorn.is_pdf_compliant(target) is True
    assert [f.rule_id for f in vorn.validate_pdf(target, profile="2b").failures] == [
        "PDFA2B-ENCRYPTION-001"]

    locked = tmp_path / "locked.pdf"
    subprocess.run(["qpdf", "--encrypt", "user", "owner", "256", "--", str(plain), str(locked)],
                   check=True)
    with pytest.raises(vorn.ParseError, match="password"):
        vorn.validate_pdf(locked, profile="ua1")
    with pytest.raises(vorn.ProfileError):
        vorn.validate_pdf(locked)
