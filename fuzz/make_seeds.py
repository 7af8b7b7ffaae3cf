"""Writes the fuzz seed corpus (fuzz/seeds/) from the test builder: small documents that
reach the loader's repairs, the raw scanner, the XMP parser and the content executor."""

from __future__ import annotations

import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "python"))

from pdf_builder import PdfBuilder, pdf_string  # noqa: E402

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
    return out


def main() -> None:
    seeds = Path(__file__).resolve().parent / "seeds"
    seeds.mkdir(exist_ok=True)
    for name, data in documents().items():
        (seeds / name).write_bytes(data)
    (seeds / "sample.pdf").write_bytes((ROOT / "samples" / "sample.pdf").read_bytes())
    print(f"wrote {len(documents()) + 1} seeds to {seeds}")


if __name__ == "__main__":
    main()
