"""Whole-document verdicts of the colour and graphics-state rules where real files depend on the
text of ISO 19005 and ISO 32000-1: DeviceN colorants, Default colour spaces wherever a device
space is used, CalCMYK, stencil masks, malformed colour spaces, overprint, the numbers of
PostScript calculator functions and alpha values that are not numbers. Each case has a
conforming and a non-conforming twin.
"""

from __future__ import annotations

import pytest

import vorn
from pdf_builder import PdfBuilder

PACKET = (
    '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'
    '<x:xmpmeta xmlns:x="adobe:ns:meta/">'
    '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
    '<rdf:Description rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/">'
    "<pdfaid:part>{part}</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>"
)
IDS = {"ids": (b"0123456789abcdef", b"0123456789abcdef")}

# Objects every document below holds, numbered from 6 (after the catalog, the page tree, the
# page, its content and the metadata): a tint transform, ICC profiles of each kind, a stencil
# mask and a calculator function.
TINT = 6
ICC_GRAY, ICC_RGB, ICC_CMYK = 7, 8, 9
STENCIL = 10
CALCULATOR = 11


def icc_profile(device_class: bytes, space: bytes, size: int = 128) -> bytes:
    header = bytearray(size)
    header[0:4] = size.to_bytes(4, "big")
    header[8] = 2
    header[12:16] = device_class
    header[16:20] = space
    header[36:40] = b"acsp"
    return bytes(header)


def document(part: int, content: str, color_spaces: str = "", *,
             extgstate: str = "<< >>", calculator: str = "{ 1 }") -> bytes:
    b = PdfBuilder("1.4")
    b.minimal_document(
        content=content.encode("latin-1"), metadata=PACKET.format(part=part).encode("utf-8"),
        resources=(f"<< /ColorSpace << {color_spaces} >> /ExtGState << /GS0 {extgstate} >> "
                   f"/XObject << /Mask {STENCIL} 0 R >> >>"))
    b.set_trailer(**IDS)
    assert b.add("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0 0 1] /N 1 >>") == TINT
    assert b.add_stream("<< /N 1 >>", icc_profile(b"mntr", b"GRAY")) == ICC_GRAY
    assert b.add_stream("<< /N 3 >>", icc_profile(b"mntr", b"RGB ")) == ICC_RGB
    assert b.add_stream("<< /N 4 >>", icc_profile(b"prtr", b"CMYK")) == ICC_CMYK
    assert b.add_stream("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true >>",
                        b"\x00") == STENCIL
    assert b.add_stream("<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>",
                        calculator.encode("latin-1"), filter="FlateDecode") == CALCULATOR
    return b.build()


def failed_ids(data: bytes, profile: str) -> set[str]:
    report = vorn.validate_pdf_bytes(data, profile=profile)
    return {f.rule_id for f in report.failures}


@pytest.mark.parametrize("names, attributes, fails", [
    ("/None /None /Spot", f"<< /Colorants << /Spot [/Separation /Spot /DeviceCMYK {TINT} 0 R] >> >>",
     False),
    ("/None /Spot", "<< >>", True),
    ("/Foo", "<< /Subtype /NChannel /Process << /ColorSpace /DeviceGray /Components [/Foo] >> >>",
     False),
    ("/Foo", "<< /Subtype /NChannel /Process << /ColorSpace /DeviceGray /Components [/Bar] >> >>",
     True),
])
def test_devicen_colorants_only_for_spot_colours(names, attributes, fails):
    """ISO 19005-2 6.2.4.4: a Colorants entry is needed for each spot colorant only."""
    data = document(2, "/DN cs 1 1 1 sc 0 0 9 9 re f",
                    f"/DN [/DeviceN [{names}] /DeviceCMYK {TINT} 0 R {attributes}]")
    assert ("PDFA2B-DEVICEN-COLORANTS-001" in failed_ids(data, "2b")) is fails


@pytest.mark.parametrize("content, color_spaces, fails", [
    ("/Sep cs 1 sc 0 0 9 9 re f", f"/Sep [/Separation /Spot /DeviceRGB {TINT} 0 R]", True),
    ("/Sep cs 1 sc 0 0 9 9 re f",
     f"/Sep [/Separation /Spot /DeviceRGB {TINT} 0 R] /DefaultRGB [/ICCBased {ICC_RGB} 0 R]",
     False),
    ("/Ix cs 0 sc 0 0 9 9 re f", "/Ix [/Indexed /DeviceRGB 0 <000000>]", True),
    ("/Ix cs 0 sc 0 0 9 9 re f",
     f"/Ix [/Indexed /DeviceRGB 0 <000000>] /DefaultRGB [/ICCBased {ICC_RGB} 0 R]", False),
    # A Default with another number of components replaces nothing.
    ("/Ix cs 0 sc 0 0 9 9 re f",
     f"/Ix [/Indexed /DeviceRGB 0 <000000>] /DefaultRGB [/ICCBased {ICC_CMYK} 0 R]", True),
])
def test_default_spaces_replace_nested_device_spaces(content, color_spaces, fails):
    """ISO 32000-1 8.6.5.6: Default spaces apply wherever a device space is used."""
    ids = failed_ids(document(1, content, color_spaces), "1b")
    assert ("PDFA1B-DEVICE-RGB-001" in ids) is fails


@pytest.mark.parametrize("content, color_spaces, fails", [
    ("/Cal cs 0 0 0 1 sc 0 0 9 9 re f", "/Cal [/CalCMYK << >>]", True),
    ("/Cal cs 0 0 0 1 sc 0 0 9 9 re f",
     f"/Cal [/CalCMYK << >>] /DefaultCMYK [/ICCBased {ICC_CMYK} 0 R]", False),
    # A CalCMYK Default stands for DeviceCMYK and does not replace itself.
    ("0 0 0 1 k 0 0 9 9 re f", "/DefaultCMYK [/CalCMYK << >>]", True),
])
def test_calcmyk_is_devicecmyk(content, color_spaces, fails):
    """ISO 32000-1 8.6.5.1: CalCMYK is rendered as DeviceCMYK."""
    ids = failed_ids(document(2, content, color_spaces), "2b")
    assert ("PDFA2B-DEVICE-CMYK-001" in ids) is fails


@pytest.mark.parametrize("content, color_spaces, fails", [
    ("/Mask Do", "", True),
    ("BI /W 1 /H 1 /IM true ID \x00 EI", "", True),
    ("/Mask Do", f"/DefaultGray [/ICCBased {ICC_GRAY} 0 R]", False),
    ("/CS0 cs 1 0 0 sc /Mask Do", f"/CS0 [/ICCBased {ICC_RGB} 0 R]", False),
])
def test_stencil_masks_paint_with_the_fill_colour(content, color_spaces, fails):
    """ISO 32000-1 8.9.6.2: a stencil mask paints in the current fill colour, which starts as
    DeviceGray."""
    ids = failed_ids(document(1, content, color_spaces), "1b")
    assert ("PDFA1B-DEVICE-GRAY-001" in ids) is fails


@pytest.mark.parametrize("content, color_spaces, rule", [
    ("/a CS /b CS /c CS /Missing CS 0 0 9 9 re S", "/a [/INVALID] /b [] /c /DevicetRGB",
     "PDFA2B-DEVICE-GRAY-001"),
    ("/e CS 0 0 9 9 re S", f"/e [/ICCBased {ICC_RGB} 0 R]", None),
    # A misspelt Default leaves the device space in place, with its rule.
    ("/DeviceCMYK CS 0 0 9 9 re S", "/DefaultCMYK /DevicetCMYK", "PDFA2B-DEVICE-CMYK-001"),
    ("/DeviceCMYK CS 0 0 9 9 re S", f"/DefaultCMYK [/ICCBased {ICC_CMYK} 0 R]", None),
])
def test_malformed_colour_spaces_select_nothing(content, color_spaces, rule):
    ids = failed_ids(document(2, content, color_spaces), "2b")
    device_rules = {i for i in ids if i.startswith("PDFA2B-DEVICE-")}
    assert device_rules == ({rule} if rule else set())


@pytest.mark.parametrize("extgstate, fails", [
    ("<< /OP true /OPM 1 >>", True),
    ("<< /OP true /op false /OPM 1 >>", False),
])
def test_overprint_without_op(extgstate, fails):
    """ISO 32000-1 Table 58: without op, OP sets the non-stroking overprint as well."""
    data = document(2, "/GS0 gs /CS0 cs 0 0 0 1 sc 0 0 9 9 re f",
                    f"/CS0 [/ICCBased {ICC_CMYK} 0 R]", extgstate=extgstate)
    assert ("PDFA2B-ICCBased-CMYK-OVERPRINT-001" in failed_ids(data, "2b")) is fails


@pytest.mark.parametrize("program, profile, rule", [
    ("{ 9999999999 mul }", "1b", "PDFA1B-INTEGER-RANGE-001"),
    ("{ 9999999999 mul }", "2b", "PDFA2B-INTEGER-RANGE-001"),
    ("{ 40000.5 mul }", "1b", "PDFA1B-REAL-RANGE-001"),
    ("{ 40000.5 mul }", "2b", None),
    ("{ 99 mul }", "1b", None),
])
def test_calculator_function_numbers(program, profile, rule):
    """ISO 19005-1 6.1.12: the limits cover the numbers of PostScript calculator functions."""
    data = document(int(profile[0]), "0 0 9 9 re f",
                    f"/Sep [/Separation /Spot /DeviceCMYK {CALCULATOR} 0 R]", calculator=program)
    ids = failed_ids(data, profile)
    limit_rules = {i for i in ids if "-RANGE-" in i}
    assert limit_rules == ({rule} if rule else set())


@pytest.mark.parametrize("extgstate, rule", [
    ("<< /ca /1.0 >>", "PDFA1B-EXTGSTATE-FILL-ALPHA-001"),
    ("<< /CA (1) >>", "PDFA1B-EXTGSTATE-STROKE-ALPHA-001"),
    ("<< /ca 1.0 /CA 1 >>", None),
])
def test_alpha_that_is_not_a_number(extgstate, rule):
    """ISO 19005-1 6.4: CA and ca, when present, are the number 1.0."""
    ids = failed_ids(document(1, "/GS0 gs", extgstate=extgstate), "1b")
    alpha_rules = {i for i in ids if "-ALPHA-" in i}
    assert alpha_rules == ({rule} if rule else set())
