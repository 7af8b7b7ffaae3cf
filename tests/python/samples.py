"""Documents shared by the Python API tests, each built in code by the fixture builder.

The ones used for exact text comparisons are chosen so that their reports cannot change as
more rules are implemented: an encrypted PDF/A document reports the encryption rule and nothing
else, and the PDF/A-1b sample has everything a minimal conforming file needs (XMP
identification, trailer identifier, no pages and therefore no content, fonts or colour).
"""

from __future__ import annotations

import os
import sys
from pathlib import Path

from pdf_builder import PdfBuilder
from sources import profile_rule_totals

# The same total for every run of a profile, whatever the document.
RULE_TOTALS = profile_rule_totals()
PDFA_CODES = [code for code in RULE_TOTALS if code != "ua1"]

MISSING_PROFILE = (
    "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is "
    "required"
)
ENCRYPTION_MESSAGE = "PDF/A-1b does not permit encryption"
CATALOG_MESSAGE = "document trailer does not resolve to a Catalog dictionary"
VIEWER_PREFERENCES_MESSAGE = (
    "the document catalog ViewerPreferences dictionary must contain boolean /DisplayDocTitle true"
)

TRAILER_ID = (b"0123456789abcdef", b"0123456789abcdef")


def xmp_packet(description_attributes: str) -> bytes:
    return (
        '<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>\n'
        '<x:xmpmeta xmlns:x="adobe:ns:meta/">'
        '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">'
        f'<rdf:Description rdf:about="" {description_attributes}/>'
        "</rdf:RDF></x:xmpmeta>\n"
        '<?xpacket end="w"?>'
    ).encode("utf-8")


PDFA1B_XMP = xmp_packet(
    'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="1" pdfaid:conformance="B"'
)


def pdfa1b_document() -> bytes:
    """Catalog (1), empty page tree (2) and the XMP stream (3) declaring PDF/A-1b."""
    builder = PdfBuilder()
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>")
    builder.set(2, "<< /Type /Pages /Kids [] /Count 0 >>")
    builder.set_stream(3, "<< /Type /Metadata /Subtype /XML >>", PDFA1B_XMP)
    builder.set_trailer(ids=TRAILER_ID)
    return builder.build()


def out_of_range_integer_document() -> bytes:
    """The PDF/A-1b sample plus object 4 holding an integer beyond the PDF/A-1 range: a
    declared, non-compliant document whose failure carries an object id."""
    builder = PdfBuilder()
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>")
    builder.set(2, "<< /Type /Pages /Kids [] /Count 0 >>")
    builder.set_stream(3, "<< /Type /Metadata /Subtype /XML >>", PDFA1B_XMP)
    builder.set(4, "<< /Big 2147483648 >>")
    builder.set_trailer(ids=TRAILER_ID)
    return builder.build()


def minimal_document(**options: object) -> bytes:
    """One page, no metadata: no profile declaration at all."""
    builder = PdfBuilder()
    builder.minimal_document(**options)  # type: ignore[arg-type]
    return builder.build()


def encrypted_document() -> bytes:
    """A one-page document (objects 1 to 4) whose trailer names a standard security handler
    (object 5) that no password opens, so its content stays unavailable."""
    builder = PdfBuilder()
    builder.minimal_document()
    encrypt = builder.add(
        "<< /Filter /Standard /V 1 /R 2 /O <" + "00" * 32 + "> /U <" + "00" * 32 + "> /P -4 >>"
    )
    builder.set_trailer(encrypt=encrypt, ids=TRAILER_ID)
    return builder.build()


def catalog_without_type(number: int = 7, generation: int = 3) -> bytes:
    """The trailer's Root names a dictionary that is no catalog (it lacks /Type /Catalog)."""
    builder = PdfBuilder()
    builder.set(2, "<< /Type /Pages /Kids [] /Count 0 >>")
    builder.set(number, "<< /Pages 2 0 R >>", gen=generation)
    builder.set_trailer(root=None, extra=f"/Root {number} {generation} R")
    return builder.build()


def ua_document(viewer_preferences: str = "<< /DisplayDocTitle true >>") -> bytes:
    extra = f"/ViewerPreferences {viewer_preferences}" if viewer_preferences else ""
    return minimal_document(catalog_extra=extra)


def rule_ids(report) -> list[str]:
    return [failure.rule_id for failure in report.failures]


def child_environment() -> dict[str, str]:
    """Environment for a child interpreter that must import the same `vorn` as this one,
    whether it is installed or found through PYTHONPATH."""
    import vorn

    package_parent = str(Path(vorn.__file__).resolve().parent.parent)
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(
        part for part in (package_parent, env.get("PYTHONPATH", "")) if part
    )
    return env


PYTHON = sys.executable


def usable_tool(*names: str) -> str | None:
    """The first of the named programs that is installed and starts: a program whose
    libraries are missing (as where the wheel's test hides the system's copies of them)
    counts as absent."""
    import shutil
    import subprocess

    for name in names:
        path = shutil.which(name)
        if path is None:
            continue
        try:
            started = subprocess.run([path, "--version"], capture_output=True, timeout=60,
                                     check=False)
        except (OSError, subprocess.TimeoutExpired):
            continue
        if started.returncode == 0:
            return path
    return None

# scripts/sanitized_python.sh preloads the AddressSanitizer runtime. ASan reserves terabytes of
# address space for its shadow memory, so an address-space limit cannot hold under it.
UNDER_ASAN = "libasan" in os.environ.get("LD_PRELOAD", "")


def both_declared_document() -> bytes:
    """Declares PDF/A-1b and PDF/UA-1 in one XMP packet."""
    xmp = xmp_packet(
        'xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/" pdfaid:part="1" '
        'pdfaid:conformance="B" xmlns:pdfuaid="http://www.aiim.org/pdfua/ns/id/" '
        'pdfuaid:part="1"')
    builder = PdfBuilder()
    builder.set(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 3 0 R >>")
    builder.set(2, "<< /Type /Pages /Kids [] /Count 0 >>")
    builder.set_stream(3, "<< /Type /Metadata /Subtype /XML >>", xmp)
    builder.set_trailer(ids=TRAILER_ID)
    return builder.build()
