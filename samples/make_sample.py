"""Writes samples/sample.pdf: a one-page PDF/A-1b document with a drawing and matching
XMP and information-dictionary metadata. Run from the repository root."""

from __future__ import annotations

import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python"))

from pdf_builder import PdfBuilder, pdf_string  # noqa: E402

XMP = b"""<?xpacket begin="\xef\xbb\xbf" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
 <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
  <rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/">
   <pdfaid:part>1</pdfaid:part>
   <pdfaid:conformance>B</pdfaid:conformance>
  </rdf:Description>
  <rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/">
   <dc:title><rdf:Alt><rdf:li xml:lang="x-default">vorn sample</rdf:li></rdf:Alt></dc:title>
  </rdf:Description>
  <rdf:Description rdf:about="" xmlns:pdf="http://ns.adobe.com/pdf/1.3/">
   <pdf:Producer>vorn sample generator</pdf:Producer>
  </rdf:Description>
 </rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>"""

CONTENT = b"""q
2 w
72 72 468 648 re S
72 720 m 540 72 l S
Q
"""


def main() -> None:
    builder = PdfBuilder("1.4")
    builder.minimal_document(
        content=CONTENT,
        metadata=XMP,
        info={"Title": pdf_string("vorn sample"), "Producer": pdf_string("vorn sample generator")},
    )
    builder.set_trailer(ids=(bytes(range(16)), bytes(range(16))))
    out = Path(__file__).resolve().parent / "sample.pdf"
    out.write_bytes(builder.build())
    print(f"wrote {out}")


if __name__ == "__main__":
    main()
