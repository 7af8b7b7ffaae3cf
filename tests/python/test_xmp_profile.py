"""The profile a document declares in its XMP packet, and hostile packets.

Without a `profile` argument the run takes the profile from the packet's identification
schemas; a missing or unusable declaration raises ProfileError with the driver's text. A packet
the validator refuses to parse (document type declarations, entities, deep nesting) never
touches the file system or the network: under a given profile it is a finding, without one it
is a ProfileError.
"""

from __future__ import annotations

import pytest

import vorn
from samples import MISSING_PROFILE, TRAILER_ID
from vorn import ValidationProfile

RDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
PDFAID = "http://www.aiim.org/pdfa/ns/id/"
PDFUAID = "http://www.aiim.org/pdfua/ns/id/"
INVALID = "document has an invalid validation profile declaration: "
REFUSED = "DTD and XML declarations other than comments or CDATA are disabled"


def packet(*descriptions: str, prolog: str = "") -> bytes:
    body = "".join(
        f'<rdf:Description rdf:about="" xmlns:pdfaid="{PDFAID}" xmlns:pdfuaid="{PDFUAID}">'
        f"{d}</rdf:Description>"
        for d in descriptions
    )
    return (
        f'{prolog}<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'
        f'<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="{RDF}">{body}</rdf:RDF>'
        f'</x:xmpmeta><?xpacket end="w"?>'
    ).encode("utf-8")


def pdfa(part: str, conformance: str | None = None) -> str:
    text = f"<pdfaid:part>{part}</pdfaid:part>"
    if conformance is not None:
        text += f"<pdfaid:conformance>{conformance}</pdfaid:conformance>"
    return text


def document(make_pdf, metadata: bytes, name: str = "document.pdf"):
    builder = make_pdf.builder(metadata=metadata)
    builder.set_trailer(ids=TRAILER_ID)
    return make_pdf.write(builder, name)


@pytest.mark.parametrize(
    ("metadata", "profile"),
    [
        (packet(pdfa("1", "B")), "1b"),
        (packet(pdfa("+2", "U")), "2u"),
        (packet(pdfa("\u0663", "A")), "3a"),  # ARABIC-INDIC DIGIT THREE
        (packet("<pdfuaid:part>1</pdfuaid:part>"), "ua1"),
    ],
)
def test_declared_profile_is_chosen(make_pdf, metadata, profile):
    report = vorn.validate_pdf(document(make_pdf, metadata))
    assert report.profile is ValidationProfile(profile)


@pytest.mark.parametrize(
    ("metadata", "message"),
    [
        (packet(""), MISSING_PROFILE),
        (packet("<pdfaid:conformance>B</pdfaid:conformance>"),
         INVALID + "expected exactly one pdfaid:part value, found []"),
        (packet(pdfa("1", "B"), pdfa("2")),
         INVALID + "XMP metadata could not be parsed: XMP property "
         "{http://www.aiim.org/pdfa/ns/id/}part is declared more than once"),
        (packet(pdfa(" 1", "B")), INVALID + 'pdfaid:part value " 1" is not an integer'),
        (packet(pdfa("4", "B")),
         INVALID + 'pdfaid:part 4 and pdfaid:conformance Some("B") do not identify a supported '
         "PDF/A profile"),
        (packet(pdfa("2")),
         INVALID + "pdfaid:part 2 and pdfaid:conformance None do not identify a supported "
         "PDF/A profile"),
        (packet("<pdfuaid:part>2</pdfuaid:part>"),
         INVALID + "pdfuaid:part 2 does not identify a supported PDF/UA profile"),
        (packet(pdfa("1", "B") + "<pdfuaid:part>1</pdfuaid:part>"),
         INVALID + "both PDF/A and PDF/UA identification schemas are present"),
    ],
)
def test_unusable_declarations_raise_profile_error(make_pdf, metadata, message):
    path = document(make_pdf, metadata)
    with pytest.raises(vorn.ProfileError) as excinfo:
        vorn.validate_pdf(path)
    assert excinfo.value.args == (message,)
    with pytest.raises(vorn.ProfileError):
        vorn.is_pdf_compliant(path)


def laughs() -> str:
    entities = "<!ENTITY l0 'lol'>" + "".join(
        f"<!ENTITY l{i} '{('&l%d;' % (i - 1)) * 10}'>" for i in range(1, 10)
    )
    return f"<!DOCTYPE x:xmpmeta [{entities}]>"


def hostile_packets(tmp_path):
    secret = tmp_path / "secret.txt"
    secret.write_text("SECRET-CONTENT-7f3a")
    return {
        "billion laughs": packet(pdfa("1", "&l9;"), prolog=laughs()),
        "external file": packet(
            pdfa("1", "&e;"),
            prolog=f"<!DOCTYPE x:xmpmeta [<!ENTITY e SYSTEM 'file://{secret}'>]>",
        ),
        "external url": packet(
            pdfa("1", "B"), prolog="<!DOCTYPE x:xmpmeta SYSTEM 'http://127.0.0.1:9/x.dtd'>"
        ),
    }


@pytest.mark.parametrize("name", ["billion laughs", "external file", "external url"])
def test_hostile_packets_are_refused(make_pdf, tmp_path, name):
    path = document(make_pdf, hostile_packets(tmp_path)[name])
    with pytest.raises(vorn.ProfileError) as excinfo:
        vorn.validate_pdf(path)
    assert excinfo.value.args == (INVALID + "XMP metadata could not be parsed: " + REFUSED,)

    report = vorn.validate_pdf(path, profile="2b")
    xmp = [f for f in report.failures if f.rule_id == "PDFA2B-XMP-001"]
    assert [f.message for f in xmp] == ["XMP metadata cannot be parsed: " + REFUSED]
    assert "SECRET" not in report.to_json()


def test_deep_nesting_is_refused(make_pdf):
    deep = packet("<pdfaid:part>" + "<a>" * 129 + "</a>" * 129 + "</pdfaid:part>")
    report = vorn.validate_pdf(document(make_pdf, deep), profile="1b")
    assert [f.message for f in report.failures if f.rule_id == "PDFA1B-XMP-001"] == [
        "XMP metadata cannot be parsed: XML nesting depth exceeds 128"
    ]
