"""Writes the fuzz seed corpora from the test builders, one folder per target: small documents
that reach the loader's repairs, the raw scanner, the XMP parser, the content executor, the
structure-tree walk, the font inspection, the colour and XObject inspectors and the
interactive and document-level inspections (fuzz/seeds-validate/); damaged file structures for
the raw scanner, repairs and loader (fuzz/seeds-syntax/); content streams
(fuzz/seeds-tokenizer/); XMP packets (fuzz/seeds-xmp/); the CMap and ToUnicode programs of the
font tests (fuzz/seeds-cmaps/); and JPEG 2000 data for the box reader (fuzz/seeds-jpeg2000/)."""

from __future__ import annotations

import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "python"))

import jpeg2000_samples as jpx  # noqa: E402
from pdf_builder import PdfBuilder, flate_encode, pdf_string  # noqa: E402

XMP = (b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>'
       b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
       b'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
       b'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" xmlns:dc="http://purl.org/dc/elements/1.1/">'
       b'<pdfaid:part>2</pdfaid:part><pdfaid:conformance>U</pdfaid:conformance>'
       b'<dc:title><rdf:Alt><rdf:li xml:lang="x-default">t</rdf:li></rdf:Alt></dc:title>'
       b'</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>')

CONTENT = (b"q 1 0 0 1 10 10 cm /GS0 gs /CS0 cs 0.5 sc 0 0 10 10 re f Q "
           b"BT /F1 12 Tf (Hi) Tj [(a) -20 (b)] TJ ET /Fm0 Do "
           b"/P << /MCID 0 >> BDC EMC /Artifact BMC EMC "
           b"BI /W 1 /H 1 /CS /G /BPC 8 /F /AHx ID 00> EI")

RESOURCES = ("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
             "/ExtGState << /GS0 << /CA 0.5 /BM /Multiply >> >> "
             "/ColorSpace << /CS0 /DeviceGray >> /XObject << /Fm0 10 0 R >> >>")


def documents() -> dict[str, bytes]:
    out = {}
    plain = PdfBuilder()
    plain.minimal_document(metadata=XMP, info={"Title": pdf_string("t")})
    plain.set_trailer(ids=(b"0123456789abcdef", b"0123456789abcdef"))
    out["plain.pdf"] = plain.build()

    content = PdfBuilder()
    content.minimal_document(content=CONTENT, resources=RESOURCES, metadata=XMP)
    content.set_stream(10, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] "
                           "/Resources << /XObject << /Me 10 0 R >> >> >>", b"/Me Do 0 0 m S")
    out["content.pdf"] = content.build()

    streams = PdfBuilder("1.5")
    streams.minimal_document(pages=2, metadata=XMP, content_filter="FlateDecode")
    streams.pack_object_stream([1, 2])
    out["object-streams.pdf"] = streams.build()

    update = PdfBuilder()
    update.minimal_document()
    update.start_update()
    update.set(1, "<< /Type /Catalog /Pages 2 0 R /Lang (en) >>")
    out["update.pdf"] = update.build()

    junk = PdfBuilder()
    junk.prefix = b"junk before the header\n"
    junk.minimal_document(content=b"0 0 m 1 1 l S")
    out["junk-prefix.pdf"] = junk.build()

    ua = PdfBuilder("1.7")
    ua.minimal_document(
        content=b"/Span << /MCID 0 /ActualText (x) >> BDC BT /F1 9 Tf (x) Tj ET EMC",
        resources=RESOURCES.replace("/XObject << /Fm0 10 0 R >> ", ""),
        catalog_extra="/MarkInfo << /Marked true >> /ViewerPreferences << /DisplayDocTitle true >>",
        metadata=XMP.replace(b"pdfaid", b"pdfuaid").replace(b"<pdfuaid:conformance>U"
                                                             b"</pdfuaid:conformance>", b""))
    out["ua.pdf"] = ua.build()

    fonts = PdfBuilder("1.7")
    fonts.minimal_document(
        content=b"BT /F1 12 Tf <00410042> Tj /F2 9 Tf (AB) Tj ET",
        resources="<< /Font << /F1 10 0 R /F2 13 0 R >> >>")
    fonts.set(10, "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding 11 0 R "
                  "/DescendantFonts [12 0 R] /ToUnicode 14 0 R >>")
    fonts.set_stream(11, "<< /Type /CMap /CMapName /Custom-H /UseCMap /90ms-RKSJ-H "
                         "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>",
                     CMAPS["cid-usecmap.txt"])
    fonts.set(12, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+X /CIDToGIDMap /Identity "
                  "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>")
    fonts.set(13, "<< /Type /Font /Subtype /Type1 /BaseFont /Y /ToUnicode 15 0 R "
                  "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /alpha /g1] >> >>")
    fonts.set_stream(14, "<< >>", CMAPS["to-unicode-ranges.txt"])
    fonts.set_stream(15, "<< >>", CMAPS["to-unicode-arrays.txt"])
    out["fonts.pdf"] = fonts.build()

    # A structure tree with a role map, lists, headings, notes, a form element and a table
    # with spans and header attributes.
    tagged = PdfBuilder("1.7")
    tagged.minimal_document(
        content=b"/P << /MCID 0 /Lang (en) >> BDC 0 0 m 1 1 l S EMC",
        catalog_extra="/MarkInfo << /Marked true >> /StructTreeRoot 10 0 R /Lang (en-US)")
    structure = {
        10: "<< /Type /StructTreeRoot /K [11 0 R 12 0 R 13 0 R 14 0 R 15 0 R] "
            "/RoleMap << /Chapter /Sect /Loop /Loop2 /Loop2 /Loop >> "
            "/ClassMap << /field << /O /PrintField /Role /tv >> >> >>",
        11: "<< /S /H1 /P 10 0 R /Pg 3 0 R /K [0 << /Type /MCR /MCID 1 >>] >>",
        12: "<< /S /Chapter /P 10 0 R /K [16 0 R 17 0 R] /Lang (de-1996) >>",
        13: "<< /S /Note /P 10 0 R /ID (n1) /Alt (a) >>",
        14: "<< /S /Form /P 10 0 R /C /field /K << /Type /OBJR /Obj 3 0 R >> >>",
        15: "<< /S /Table /P 10 0 R /K [<< /S /Caption >> 18 0 R 19 0 R] >>",
        16: "<< /S /L /P 12 0 R /K << /S /LI /K [<< /S /Lbl >> << /S /LBody >>] >> >>",
        17: "<< /S /Loop /P 12 0 R /K << /S /H3 >> >>",
        18: "<< /S /TR /P 15 0 R /K [<< /S /TH /ID (h) /A << /O /Table /Scope /Column >> >> "
            "<< /S /TH /A << /O /Table /ColSpan 2 >> >>] >>",
        19: "<< /S /TR /P 15 0 R /K [<< /S /TD /A [<< /O /Table /RowSpan 2 /Headers [(h) (x)] "
            ">> 0] >> << /S /TD >> << /S /TD >>] >>",
    }
    for number, text in structure.items():
        tagged.set(number, text)
    out["structure.pdf"] = tagged.build()
    images = PdfBuilder()
    images.minimal_document(
        content=b"/Im0 Do /Im1 Do /Pattern cs /P0 scn 0 0 9 9 re f",
        resources="<< /XObject << /Im0 10 0 R /Im1 11 0 R >> /Pattern << /P0 12 0 R >> >>",
        metadata=XMP, catalog_extra="/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
                                    "/DestOutputProfile 13 0 R >>]")
    images.set_stream(10, "<< /Subtype /Image /Width 1 /Height 1 /Filter /JPXDecode "
                          "/SMask 11 0 R >>", jpx.jp2())
    images.set_stream(11, "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 16 /Filter [/FlateDecode /JPXDecode] >>",
                      flate_encode(jpx.codestream(1)))
    images.set_stream(12, "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] "
                          "/XStep 1 /YStep 1 /Resources << /ColorSpace << /S0 [/Separation /Spot "
                          "/DeviceCMYK << /FunctionType 2 /Domain [0 1] /N 1 >>] >> >> >>",
                      b"/S0 cs 1 scn 0 0 1 1 re f")
    images.set_stream(13, "<< /N 3 >>", b"\x00" * 8 + b"\x02\x10\x00\x00mntrRGB " + b"\x00" * 108)
    out["images.pdf"] = images.build()

    # Annotations with appearances and structure parents, a form with a field tree and XFA,
    # outlines and chained actions, optional content, embedded files and associations.
    interactive = PdfBuilder("1.7")
    interactive.minimal_document(
        metadata=XMP,
        catalog_extra="/StructTreeRoot 10 0 R /AcroForm 20 0 R /Outlines << /First 30 0 R >> "
                      "/OpenAction 33 0 R /AA << /WC 34 0 R >> /Names << /EmbeddedFiles "
                      "<< /Kids [<< /Names [(a) 40 0 R] >>] >> >> /AF [40 0 R] "
                      "/OCProperties << /OCGs [50 0 R] /D << /Name (d) /Order [50 0 R] /AS [] >> "
                      "/Configs [<< >>] >> /Perms << /DocMDP << >> >>",
        page_extra="/Tabs /S /Annots [11 0 R 21 0 R << /Subtype /Text /F 4 /Contents (c) "
                   "/Rect [0 0 0 0] /C [1 0 0] /CA 0.5 >>] /AA << /O 33 0 R >>")
    interactive_objects = {
        10: "<< /Type /StructTreeRoot /ParentTree << /Kids [12 0 R] >> /RoleMap << /Span /Link >> "
            "/K [13 0 R] >>",
        11: "<< /Subtype /Link /F 4 /Rect [0 0 10 10] /StructParent 0 /A 33 0 R "
            "/AP << /N 14 0 R /D 14 0 R >> >>",
        12: "<< /Nums [0 13 0 R 1 22 0 R] /Limits [0 1] >>",
        13: "<< /S /Span /P 10 0 R /Lang (en) >>",
        20: "<< /Fields [21 0 R] /NeedAppearances true /XFA [(config) 23 0 R (template) 23 0 R] >>",
        21: "<< /Subtype /Widget /FT /Btn /T (b) /TU (Choice) /StructParent 1 /Rect [0 0 5 5] "
            "/AP << /N << /On 14 0 R >> >> /Kids [24 0 R] /AA << /K 34 0 R >> >>",
        22: "<< /S /Form /P 10 0 R /Alt (form) >>",
        24: "<< /T (kid) /Parent 21 0 R /Kids [21 0 R] >>",
        30: "<< /Title (a) /Next 31 0 R /First 31 0 R /A 33 0 R >>",
        31: "<< /Title (b) /Next 30 0 R /A << /S /Named /N /Print >> >>",
        33: "<< /S /GoTo /D [3 0 R /Fit] /Next [34 0 R 33 0 R] >>",
        34: "<< /S /Rendition /R << /S /MR /C << /CT (video/mp4) /Alt [(en) (clip)] >> >> "
            "/Next << /S /GoToR /F 40 0 R >> >>",
        40: "<< /Type /Filespec /F (a.pdf) /UF (a.pdf) /AFRelationship /Data "
            "/EF << /F 41 0 R /UF 41 0 R >> >>",
        50: "<< /Type /OCG /Name (layer) >>",
        51: "<< /Type /Sig /Reference [<< /DigestMethod /MD5 >>] >>",
    }
    for number, text in interactive_objects.items():
        interactive.set(number, text)
    interactive.set_stream(14, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>", b"")
    interactive.set_stream(23, "<< >>", b"<config><dynamicRender>required</dynamicRender></config>")
    interactive.set_stream(41, "<< /Type /EmbeddedFile /Subtype /application#2Fpdf >>",
                           out["plain.pdf"], filter="FlateDecode")
    out["interactive.pdf"] = interactive.build()
    return out


CMAP_HEADER = b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
CMAP_FOOTER = b"\nendcmap CMapName currentdict /CMap defineresource pop end end\n"

CMAPS = {
    "cid-usecmap.txt": CMAP_HEADER + b"/90ms-RKSJ-H usecmap\n/WMode 0 def\n"
    b"2 begincodespacerange <00> <80> <8140> <9ffc> endcodespacerange\n"
    b"2 begincidchar <41> 9000 <8141> 70000 endcidchar\n"
    b"2 begincidrange <20> <3f> 1 <0000> <00ff> 65500 endcidrange\n"
    b"1 beginnotdefrange <00> <1f> 231 endnotdefrange\n"
    b"1 beginnotdefchar <7f> 1 endnotdefchar" + CMAP_FOOTER,
    "cid-identity.txt": CMAP_HEADER + b"/Identity-H usecmap\n" + CMAP_FOOTER,
    "to-unicode-ranges.txt": CMAP_HEADER
    + b"1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
    b"2 beginbfchar <0041> <0041> <0042><D83DDE00> endbfchar\n"
    b"2 beginbfrange <0100> <01FF> <E000> <01FF><0200><00FE> endbfrange" + CMAP_FOOTER,
    "to-unicode-arrays.txt": CMAP_HEADER
    + b"1 begincodespacerange <00> <FF> endcodespacerange\n"
    b"1 beginbfrange<41><43>[<03B1>< 0042 ><00660069>]endbfrange\n"
    b"1 beginbfchar <44> <FEFF0041> endbfchar" + CMAP_FOOTER,
}


def jpeg2000_seeds() -> dict[str, bytes]:
    return {
        "jp2.jp2": jpx.jp2(),
        "codestream.j2c": jpx.codestream(3),
        "length-past-the-end.jp2": jpx.length_past_the_end(),
        "nested.jp2": jpx.nested_boxes(40),
    }


def syntax_seeds() -> dict[str, bytes]:
    """File structures the raw scanner indexes and the repairs mend: every kind of
    cross-reference data, incremental updates, and the damage producers leave."""
    out = {}
    table = PdfBuilder()
    table.minimal_document(info={"Title": pdf_string("t")})
    table.set_trailer(ids=(b"0123456789abcdef", b"0123456789abcdef"))
    out["table.pdf"] = table.build()

    stream = PdfBuilder("1.5", xref="stream")
    stream.minimal_document(pages=2)
    stream.pack_object_stream([1, 2])
    out["xref-stream.pdf"] = stream.build()

    hybrid = PdfBuilder("1.5")
    hybrid.minimal_document()
    hybrid.start_update(xref="stream")
    hybrid.set(1, "<< /Type /Catalog /Pages 2 0 R /Lang (en) >>")
    hybrid.start_update()
    hybrid.free(3)
    out["updates.pdf"] = hybrid.build()

    values = PdfBuilder()
    values.minimal_document()
    values.set(9, "<< /Big 2147483648 /Small -2147483649 /Huge 99999999999999999999999 "
                  "/Real 3.5e38 /Tiny 0.00000000000000000000000000000000000000001 "
                  "/Hex <41 42 4G 3> /Odd <414> /Str (a\\(b\\)c\\101\\\n d) "
                  "/Name /A#20B#2 /Nest [[[[ << /K [1 2 R null true] >> ]]]] /Ref 1 0 R >>")
    out["values.pdf"] = values.build()

    prefixed = PdfBuilder()
    prefixed.prefix = b"junk before the header\n"
    prefixed.minimal_document()
    out["junk-prefix.pdf"] = prefixed.build()

    stale = PdfBuilder()
    stale.minimal_document()
    data = stale.build()
    # Shifting every object by a few bytes leaves each cross-reference offset stale.
    out["stale-offsets.pdf"] = data.replace(b"1 0 obj", b"  \n1 0 obj", 1)
    # Cross-reference entries with a one-byte end of line and a padded subsection header.
    out["xref-eols.pdf"] = data.replace(b" \r\n", b"\n").replace(b"xref\n0 ", b"xref\n 0  ")
    out["startxref-space.pdf"] = data.replace(b"startxref\n", b"startxref\n  ")
    out["cr-only.pdf"] = data.replace(b"\n", b"\r")
    out["truncated.pdf"] = data[: len(data) * 2 // 3]
    out["no-endobj.pdf"] = data.replace(b"endobj", b"", 2)
    out["bad-length.pdf"] = data.replace(b"/Length ", b"/Length 1", 1)

    looped = PdfBuilder()
    looped.minimal_document()
    looped.start_update()
    looped.set_trailer(prev=0)
    out["prev-loop.pdf"] = looped.build()
    return out


TOKENIZER_SEEDS = {
    "page.txt": CONTENT,
    "text.txt": b"BT /F1 12 Tf 1 0 0 1 72 700 Tm (Hello \\(world\\)\\n\\101) Tj "
                b"[(a) -20.5 <0041 00 42> 3] TJ 0 -14 Td (x) ' 1 2 (y) \" T* ET",
    "marked.txt": b"/Artifact << /Type /Pagination >> BDC EMC /P << /MCID 0 /Lang (en) >> BDC "
                  b"/Span << /ActualText <FEFF0041> >> BDC EMC EMC /OC /L0 BDC EMC /Tag MP "
                  b"/Tag << >> DP BX /Unknown 1 op EX",
    "inline-images.txt": b"q BI /W 2 /H 2 /CS /RGB /BPC 8 /F [/AHx /LZW] /I true /Intent "
                         b"/Perceptual ID 00112233445566778899aabb> EI Q BI /IM true /W 1 /H 1 "
                         b"/D [1 0] ID \x80 EI BI /W 1 /H 1 /CS /Indexed ID x EI",
    "type3-glyph.txt": b"500 0 0 0 500 700 d1 0 0 m 500 700 l f 1 0 0 rg",
    "limits.txt": b"32768 -32769 2147483648 3.5e38 0.0000000000000000000000000000000000000001 "
                  b"/" + b"N" * 130 + b" (" + b"s" * 300 + b") <4 14G> [[[[[1]]]]] << /A [<<>>] >> "
                  b"gs 1.5.5 --3 +.e Tz",
    "graphics.txt": b"q 1 0 0 1 0 0 cm 0.5 w 1 J 2 j 10 M [3 2] 0 d /RelativeColorimetric ri "
                    b"1 i /GS0 gs 0 0 m 10 10 l 1 2 3 4 5 6 c h S 0 0 10 10 re W n f* B b* "
                    b"/CS0 CS 0.1 0.2 SC /P0 scn 0 g 1 1 1 RG 0 0 0 1 k /Sh0 sh /Im0 Do Q",
}

XMP_SEEDS = {
    "pdfa2u.xml": XMP,
    "extension-schema.xml": (
        b'<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>'
        b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
        b'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
        b'<rdf:Description rdf:about="" xmlns:pdfaExtension="http://www.aiim.org/pdfa/ns/extension/" '
        b'xmlns:pdfaSchema="http://www.aiim.org/pdfa/ns/schema#" '
        b'xmlns:pdfaProperty="http://www.aiim.org/pdfa/ns/property#" '
        b'xmlns:pdfaType="http://www.aiim.org/pdfa/ns/type#" '
        b'xmlns:pdfaField="http://www.aiim.org/pdfa/ns/field#">'
        b'<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType="Resource">'
        b'<pdfaSchema:schema>Own</pdfaSchema:schema>'
        b'<pdfaSchema:namespaceURI>http://example.com/own/</pdfaSchema:namespaceURI>'
        b'<pdfaSchema:prefix>own</pdfaSchema:prefix>'
        b'<pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType="Resource">'
        b'<pdfaProperty:name>thing</pdfaProperty:name>'
        b'<pdfaProperty:valueType>Bag Text</pdfaProperty:valueType>'
        b'<pdfaProperty:category>external</pdfaProperty:category>'
        b'<pdfaProperty:description>d</pdfaProperty:description>'
        b'</rdf:li></rdf:Seq></pdfaSchema:property>'
        b'<pdfaSchema:valueType><rdf:Seq><rdf:li rdf:parseType="Resource">'
        b'<pdfaType:type>T</pdfaType:type><pdfaType:namespaceURI>http://example.com/t/'
        b'</pdfaType:namespaceURI><pdfaType:prefix>t</pdfaType:prefix>'
        b'<pdfaType:field><rdf:Seq><rdf:li><rdf:Description><pdfaField:name>f</pdfaField:name>'
        b'</rdf:Description></rdf:li></rdf:Seq></pdfaType:field>'
        b'</rdf:li></rdf:Seq></pdfaSchema:valueType>'
        b'</rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>'
        b'<rdf:Description rdf:about="" xmlns:own="http://example.com/own/" '
        b'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="1" pdfaid:conformance="B">'
        b'<own:thing><rdf:Bag><rdf:li>x</rdf:li></rdf:Bag></own:thing></rdf:Description>'
        b'</rdf:RDF></x:xmpmeta><?xpacket end="w"?>'),
    "values.xml": (
        b'<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d" bytes="1234" encoding="UTF-8"?>'
        b'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
        b'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
        b'<rdf:Description rdf:about="uuid:1" xmlns:xmp="http://ns.adobe.com/xap/1.0/" '
        b'xmlns:pdf="http://ns.adobe.com/pdf/1.3/" xmlns:dc="http://purl.org/dc/elements/1.1/" '
        b'xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/" '
        b'xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#" '
        b'xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/" '
        b'xmp:CreateDate="2004-10-29T09:30:00+02:00" pdf:Producer="p&amp;q&#x41;">'
        b'<xmp:ModifyDate>2004-10</xmp:ModifyDate><pdfuaid:part>1</pdfuaid:part>'
        b'<pdf:Trapped>True</pdf:Trapped><dc:creator><rdf:Seq><rdf:li>a</rdf:li></rdf:Seq>'
        b'</dc:creator><dc:description><rdf:Alt><rdf:li xml:lang="x-default">d</rdf:li>'
        b'<rdf:li xml:lang="de">e</rdf:li></rdf:Alt></dc:description>'
        b'<xmpMM:History><rdf:Seq><rdf:li rdf:parseType="Resource"><stEvt:action>saved'
        b'</stEvt:action><stEvt:when>2004-10-29T09:30:00Z</stEvt:when></rdf:li></rdf:Seq>'
        b'</xmpMM:History><dc:title><rdf:Alt><rdf:li xml:lang="x-default"><rdf:value>v'
        b'</rdf:value></rdf:li></rdf:Alt></dc:title><dc:format rdf:resource="application/pdf"/>'
        b'<dc:rights/></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="r"?>'),
    "utf16.xml": ("\ufeff" + XMP.decode("utf-8").replace("\ufeff", "")).encode("utf-16-be"),
    "cdata-doctype.xml": (
        b'<!DOCTYPE x [<!ENTITY e "e">]><x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF '
        b'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#" '
        b'xmlns:iX="http://ns.adobe.com/iX/1.0/"><rdf:Description rdf:about="">'
        b'<iX:changes><![CDATA[x]]></iX:changes></rdf:Description></rdf:RDF></x:xmpmeta>'),
    "latin1-controls.xml": XMP.replace(b">t<", b">caf\xe9 \x01&#x2; \x80<"),
    "dates.txt": b"D:20041029093000+02'00'2004-10-29T09:30:00+02:00",
}


def write_folder(name: str, seeds: dict[str, bytes]) -> None:
    folder = Path(__file__).resolve().parent / name
    folder.mkdir(exist_ok=True)
    for file_name, data in seeds.items():
        (folder / file_name).write_bytes(data)
    print(f"wrote {len(seeds)} seeds to {folder}")


def main() -> None:
    validate = documents()
    validate["sample.pdf"] = (ROOT / "samples" / "sample.pdf").read_bytes()
    write_folder("seeds-validate", validate)
    write_folder("seeds-syntax", syntax_seeds())
    write_folder("seeds-tokenizer", TOKENIZER_SEEDS)
    write_folder("seeds-xmp", XMP_SEEDS)
    write_folder("seeds-cmaps", CMAPS)
    write_folder("seeds-jpeg2000", jpeg2000_seeds())


if __name__ == "__main__":
    main()
