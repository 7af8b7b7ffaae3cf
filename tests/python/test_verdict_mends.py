"""Whole-document checks of four verdicts that real files depend on: a stream whose data ends in
CR, pdf:Trapped in PDF/A-2/3 metadata, a signature that covers an earlier revision, and content
reals beyond the PDF/A-2/3 range. Each case has a conforming and a non-conforming twin.
"""

from __future__ import annotations

import pytest

import vorn

PACKET = (
    '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'
    '<x:xmpmeta xmlns:x="adobe:ns:meta/">'
    '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
    '<rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/"'
    ' xmlns:pdf="http://ns.adobe.com/pdf/1.3/">'
    "<pdfaid:part>{part}</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>{extra}"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>"
)
IDS = {"ids": (b"0123456789abcdef", b"0123456789abcdef")}


def packet(part: int, extra: str = "") -> bytes:
    return PACKET.format(part=part, extra=extra).encode("utf-8")


def failed_ids(data: bytes, profile: str) -> set[str]:
    report = vorn.validate_pdf_bytes(data, profile=profile)
    return {f.rule_id for f in report.failures}


@pytest.mark.parametrize("length, fails", [(4, False), (3, False), (5, True), (2, True)])
def test_stream_data_ending_in_carriage_return(make_pdf, length, fails):
    builder = make_pdf.builder(metadata=packet(2), trailer=IDS)
    # The data is "abc" CR; the builder writes LF before endstream, so 4 counts the CR and 3
    # stops on the CR LF marker.
    number = builder.reserve()
    builder.set_raw(number, f"{number} 0 obj\n<< /Length {length} >>\nstream\n".encode()
                    + b"abc\r\nendstream\nendobj\n")
    assert ("PDFA2B-STREAM-LENGTH-001" in failed_ids(builder.build(), "2b")) is fails


@pytest.mark.parametrize("part, value, fails", [
    (2, "True", False), (3, "Unknown", False), (2, "Maybe", True),
    # PDF/A-1 does not know the property at all.
    (1, "False", True),
])
def test_trapped_in_pdf_namespace(make_pdf, part, value, fails):
    data = make_pdf(metadata=packet(part, f"<pdf:Trapped>{value}</pdf:Trapped>"), trailer=IDS)
    ids = failed_ids(data, f"{part}b")
    prefix = f"PDFA{part}B"
    assert bool({f"{prefix}-XMP-PREDEFINED-PROPERTY-001",
                 f"{prefix}-XMP-PREDEFINED-VALUE-TYPE-001"} & ids) is fails


def signed_then_updated(end_shift: int) -> bytes:
    """A PDF/A-2b document signed in its first revision, then updated incrementally; the
    signature's ByteRange ends `end_shift` bytes after the first revision's %%EOF."""
    from pdf_builder import PdfBuilder

    def build(last: int) -> bytes:
        b = PdfBuilder("1.7", xref="table")
        b.minimal_document(metadata=packet(2))
        b.set_trailer(**IDS)
        b.add(f"<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 {last:010d}]"
              " /Contents <00> >>")
        b.start_update()
        b.add("(validation data added after signing)")
        return b.build()

    probe = build(0)
    end = probe.index(b"%%EOF") + 5 + end_shift
    return build(end - 20)


@pytest.mark.parametrize("shift, fails", [(0, False), (1, False), (-1, True), (30, True)])
def test_signature_covering_an_earlier_revision(shift, fails):
    ids = failed_ids(signed_then_updated(shift), "2b")
    assert ("PDFA2B-SIGNATURE-BYTERANGE-001" in ids) is fails


@pytest.mark.parametrize("operand, profile, fails", [
    ("340000000000000000000000000000000000000.0", "2b", False),
    ("350000000000000000000000000000000000000.0", "2b", True),
    ("-350000000000000000000000000000000000000.0", "3b", True),
    ("40000.5", "2b", False),
    ("40000.5", "1b", True),
])
def test_content_reals_beyond_the_range(make_pdf, operand, profile, fails):
    part = int(profile[0])
    content = f"1 0 0 1 {operand} 0 cm\n".encode()
    data = make_pdf(metadata=packet(part), trailer=IDS, content=content)
    ids = failed_ids(data, profile)
    assert (f"PDFA{part}B-REAL-RANGE-001" in ids) is fails
