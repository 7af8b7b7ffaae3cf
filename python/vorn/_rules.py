"""The catalogue of the rules: for every rule id a report can carry, the profiles that check it,
its category, what it requires and the clause of the standard it enforces.

The rules are written once, with the PDF/A-1 or PDF/UA-1 id the validator's sources use; a
PDF/A-2 or PDF/A-3 report carries the same rule under its own prefix (PDFA1B-HEADER-001 becomes
PDFA2B-HEADER-001, PDFA2A-HEADER-001, ...), and so the catalogue lists it under each of those ids,
with the clause of that part of ISO 19005. ISO 19005-3 keeps the clause numbers of ISO 19005-2.
An empty clause means the clause could not be settled with certainty.
"""

from __future__ import annotations

from dataclasses import dataclass
from functools import lru_cache
from typing import Dict, List, NamedTuple, Optional, Tuple, Union

from vorn._enums import FailureCategory, ValidationProfile
from vorn.batch import profile_argument

__all__ = ["RuleInfo", "rules"]


@dataclass(frozen=True)
class RuleInfo:
    """One rule id as reports show it."""

    rule_id: str
    profiles: Tuple[ValidationProfile, ...]
    category: FailureCategory
    description: str
    clause: str


def rules(profile: Union[str, ValidationProfile, None] = None) -> List[RuleInfo]:
    """The rules `profile` checks, one entry per rule id its reports can carry, sorted by id;
    every rule of every profile when `profile` is None. Accepts the profile spellings of
    `validate_pdf`; an unknown one raises ValueError."""
    chosen = profile_argument(profile)
    return [info for info in _catalogue() if chosen is None or chosen in info.profiles]


# ---------------------------------------------------------------------------------------------
# The data

_P = ValidationProfile
ALL_PDFA = (_P.PDF_A_1B, _P.PDF_A_1A, _P.PDF_A_2B, _P.PDF_A_2A, _P.PDF_A_2U, _P.PDF_A_3B,
            _P.PDF_A_3A, _P.PDF_A_3U)
PDFA1 = (_P.PDF_A_1B, _P.PDF_A_1A)
PDFA2 = (_P.PDF_A_2B, _P.PDF_A_2A, _P.PDF_A_2U)
PDFA3 = (_P.PDF_A_3B, _P.PDF_A_3A, _P.PDF_A_3U)
PDFA23 = PDFA2 + PDFA3
LEVEL_A = (_P.PDF_A_1A, _P.PDF_A_2A, _P.PDF_A_3A)
LEVEL_B_OR_U = (_P.PDF_A_1B, _P.PDF_A_2B, _P.PDF_A_2U, _P.PDF_A_3B, _P.PDF_A_3U)
UNICODE_LEVELS = (_P.PDF_A_1A, _P.PDF_A_2A, _P.PDF_A_2U, _P.PDF_A_3A, _P.PDF_A_3U)
UNICODE_LEVELS_23 = (_P.PDF_A_2A, _P.PDF_A_2U, _P.PDF_A_3A, _P.PDF_A_3U)
LEVEL_A_23 = (_P.PDF_A_2A, _P.PDF_A_3A)

M = FailureCategory.METADATA
C = FailureCategory.CONFORMANCE


class PdfaRule(NamedTuple):
    """A PDF/A rule under its source id. `clause_1` is the clause of ISO 19005-1, `clause_2`
    that of ISO 19005-2 and ISO 19005-3; `description_23`, where given, replaces the
    description for PDF/A-2 and PDF/A-3, whose requirement differs."""

    rule_id: str
    profiles: Tuple[ValidationProfile, ...]
    clause_1: str
    clause_2: str
    description: str
    category: FailureCategory = C
    description_23: Optional[str] = None


class UaRule(NamedTuple):
    """A PDF/UA-1 rule; `clause` is the clause of ISO 14289-1."""

    rule_id: str
    clause: str
    description: str
    category: FailureCategory = C


# The form shared by the rules on the text fields of extension schema descriptions.
_EXTENSION_FIELD = ("{} must have a {} text; add the entry to the extension schema "
                    "description or correct it.")

PDFA_RULES: Tuple[PdfaRule, ...] = (
    # File structure
    PdfaRule("PDFA1B-HEADER-001", ALL_PDFA, "6.1.2", "6.1.2",
             "The file must start at its first byte with a header line of the form %PDF-n.m; "
             "save the file again with a standard header line.",
             description_23="The file must start at its first byte with a header line %PDF-1.n "
             "where n is 0 to 7; save the file again with such a header line."),
    PdfaRule("PDFA1B-HEADER-BINARY-COMMENT-001", ALL_PDFA, "6.1.2", "6.1.2",
             "The header line must be followed at once by a comment line with at least four "
             "bytes above 127, which marks the file as binary; save the file again with such a "
             "comment."),
    PdfaRule("PDFA1B-POST-EOF-DATA-001", ALL_PDFA, "6.1.3", "6.1.3",
             "No data may follow the last %%EOF marker except one end-of-line marker; remove the "
             "bytes after it."),
    PdfaRule("PDFA1B-TRAILER-ID-001", ALL_PDFA, "6.1.3", "6.1.3",
             "The trailer that applies (the last one, or the first-page trailer of a linearized "
             "file) must contain an ID entry; save the file with a writer that adds the document "
             "ID."),
    PdfaRule("PDFA1B-LINEARIZED-TRAILER-ID-001", PDFA1, "6.1.3", "",
             "In a linearized file the ID of the first-page trailer must equal the ID of the "
             "last trailer; save the file again, linearized with matching IDs or not linearized."),
    PdfaRule("PDFA1B-ENCRYPTION-001", ALL_PDFA, "6.1.3", "6.1.3",
             "The file must not be encrypted (no Encrypt entry in the trailer); save an "
             "unencrypted copy without passwords or permission restrictions."),
    PdfaRule("PDFA1B-CATALOG-001", ALL_PDFA, "", "",
             "The trailer's Root entry must lead to the document catalog dictionary; repair the "
             "file by saving it again with a PDF writer that rebuilds its structure."),
    PdfaRule("PDFA1B-XREF-STREAM-001", PDFA1, "6.1.4", "",
             "A PDF/A-1 file must use cross-reference tables, not cross-reference streams or "
             "object streams; save the file as PDF 1.4 without compressed object structure."),
    PdfaRule("PDFA1B-XREF-SUBSECTION-SPACING-001", PDFA1, "6.1.4", "",
             "In the header of a cross-reference subsection the first object number and the "
             "count must be separated by a single space; save the file again with a conforming "
             "cross-reference table."),
    PdfaRule("PDFA1B-XREF-EOL-001", ALL_PDFA, "6.1.4", "6.1.4",
             "The xref keyword must be followed by exactly one end-of-line marker; save the file "
             "again with a conforming cross-reference table."),
    PdfaRule("PDFA1B-HEX-STRING-LENGTH-001", ALL_PDFA, "6.1.6", "6.1.6",
             "A hexadecimal string must contain an even number of hexadecimal digits; write the "
             "string with complete byte pairs."),
    PdfaRule("PDFA1B-HEX-STRING-CHARACTERS-001", ALL_PDFA, "6.1.6", "6.1.6",
             "A hexadecimal string may contain only hexadecimal digits and white space; correct "
             "the string."),
    PdfaRule("PDFA1B-STREAM-LENGTH-001", ALL_PDFA, "6.1.7", "6.1.7.1",
             "The Length of a stream must equal the number of bytes between the stream and "
             "endstream keywords; save the file again so that the lengths are right."),
    PdfaRule("PDFA1B-STREAM-EOL-001", ALL_PDFA, "6.1.7", "6.1.7.1",
             "The stream keyword must be followed by CR LF or LF and the stream data by an "
             "end-of-line marker before endstream; save the file again with conforming stream "
             "delimiters."),
    PdfaRule("PDFA1B-STREAM-EXTERNAL-DATA-001", ALL_PDFA, "6.1.7", "6.1.7.1",
             "A stream must hold its data inside the file, so its dictionary must not contain F, "
             "FFilter or FDecodeParms; embed the external data and remove those entries."),
    PdfaRule("PDFA1B-STREAM-LZW-001", PDFA1, "6.1.10", "",
             "Streams must not use the LZWDecode filter; re-encode them with FlateDecode or "
             "another permitted filter."),
    PdfaRule("PDFA1B-STREAM-FILTER-001", PDFA23, "", "6.1.7.2",
             "Streams may use only the standard filters of ISO 32000-1 other than LZWDecode "
             "(and no Crypt filter other than Identity); re-encode the stream with a permitted "
             "filter such as FlateDecode."),
    PdfaRule("PDFA1B-INLINE-IMAGE-LZW-001", ALL_PDFA, "6.1.10", "6.1.10",
             "Inline images must not use the LZW filter; re-encode them with a permitted filter "
             "such as Flate."),
    PdfaRule("PDFA1B-INLINE-IMAGE-FILTER-001", PDFA23, "", "6.1.10",
             "Inline images may use only the standard inline-image filters other than LZW (and "
             "no Crypt filter); re-encode the image with a permitted filter."),
    PdfaRule("PDFA1B-UNICODE-NAME-001", PDFA23, "", "6.1.8",
             "Names, structure types included, must be valid UTF-8 once their #-escapes are "
             "decoded; rename them with UTF-8 byte sequences."),
    PdfaRule("PDFA1B-INDIRECT-OBJECT-SYNTAX-001", ALL_PDFA, "6.1.8", "6.1.9",
             "The object number, generation number and obj keyword of an indirect object must be "
             "separated by single spaces, and obj and endobj must be set off by end-of-line "
             "markers; save the file again with a conforming writer."),
    # Implementation limits
    PdfaRule("PDFA1B-INTEGER-RANGE-001", ALL_PDFA, "6.1.12", "6.1.13",
             "Integers in the file and its content streams must lie between -2,147,483,648 and "
             "2,147,483,647; write the offending values inside that range."),
    PdfaRule("PDFA1B-REAL-RANGE-001", ALL_PDFA, "6.1.12", "6.1.13",
             "Real numbers must be finite and not larger in magnitude than 32,767; write the "
             "offending values inside that range.",
             description_23="Real numbers must be finite and not larger in magnitude than "
             "3.403e+38; write the offending values inside that range."),
    PdfaRule("PDFA1B-REAL-MINIMUM-001", PDFA23, "", "6.1.13",
             "A real number other than 0 must not be closer to zero than 1.175e-38; write such "
             "values as 0 or as a larger number."),
    PdfaRule("PDFA1B-STRING-LENGTH-001", ALL_PDFA, "6.1.12", "6.1.13",
             "Strings must not be longer than 65,535 bytes; shorten the string or move its data "
             "into a stream.",
             description_23="Strings must not be longer than 32,767 bytes; shorten the string or "
             "move its data into a stream."),
    PdfaRule("PDFA1B-NAME-LENGTH-001", ALL_PDFA, "6.1.12", "6.1.13",
             "Names must not be longer than 127 bytes; replace the offending names with shorter "
             "ones."),
    PdfaRule("PDFA1B-ARRAY-LENGTH-001", PDFA1, "6.1.12", "",
             "An array must not have more than 8,191 elements; split the data or move it into a "
             "stream."),
    PdfaRule("PDFA1B-DICTIONARY-LENGTH-001", PDFA1, "6.1.12", "",
             "A dictionary must not have more than 4,095 entries; restructure the data so that "
             "no dictionary is that large."),
    PdfaRule("PDFA1B-INDIRECT-OBJECT-COUNT-001", ALL_PDFA, "6.1.12", "6.1.13",
             "The file must not contain more than 8,388,607 indirect objects; split the document "
             "or merge objects so that it stays below that number."),
    PdfaRule("PDFA1B-GRAPHICS-STATE-NESTING-001", ALL_PDFA, "6.1.12", "6.1.13",
             "Saved graphics states (the q operator) must not be nested more than 28 levels "
             "deep; simplify the content so that no more than 28 are open at once."),
    PdfaRule("PDFA1B-CMAP-CID-RANGE-001", ALL_PDFA, "6.1.12", "6.1.13",
             "An embedded CMap used by rendered text must not use CIDs above 65,535; use a font "
             "and CMap whose CIDs stay within that limit."),
    PdfaRule("PDFA1B-CMAP-MAX-CID-001", ALL_PDFA, "6.1.12", "6.1.13",
             "No embedded CMap may use CIDs above 65,535; replace the CMap with one whose CIDs "
             "stay within that limit."),
    PdfaRule("PDFA1B-DEVICEN-COMPONENTS-001", ALL_PDFA, "6.1.12", "6.1.13",
             "A DeviceN colour space must not have more than 8 colorants; reduce the colorants "
             "or convert the colours to another colour space.",
             description_23="A DeviceN colour space must not have more than 32 colorants; reduce "
             "the colorants or convert the colours to another colour space."),
    # Permissions, signatures and other document-level features
    PdfaRule("PDFA1B-PERMS-ENTRIES-001", PDFA23, "", "6.1.12",
             "The permissions dictionary (Perms) may contain only UR3 and DocMDP; remove the "
             "other entries."),
    PdfaRule("PDFA1B-SIGNATURE-REFERENCE-001", PDFA23, "", "6.1.12",
             "When the document carries a DocMDP permission, its signature references must not "
             "contain DigestLocation, DigestMethod or DigestValue; sign the document again "
             "without those entries."),
    PdfaRule("PDFA1B-SIGNATURE-BYTERANGE-001", PDFA23, "", "6.4.3",
             "The ByteRange of a signature must cover the whole file except the signature value; "
             "sign the document again after its last change."),
    PdfaRule("PDFA1B-SIGNATURE-CERTIFICATE-001", PDFA23, "", "6.4.3",
             "A PKCS#7 signature must contain the signer's certificate; sign the document again "
             "with software that embeds the signing certificate."),
    PdfaRule("PDFA1B-SIGNATURE-SIGNER-COUNT-001", PDFA23, "", "6.4.3",
             "A PKCS#7 signature must contain exactly one signer; sign the document again with "
             "one signer per signature."),
    PdfaRule("PDFA1B-PAGE-BOUNDARY-001", PDFA23, "", "6.1.13",
             "Every page boundary (MediaBox, CropBox, BleedBox, TrimBox and ArtBox) must be at "
             "least 3 and at most 14,400 units in each direction; resize the box."),
    PdfaRule("PDFA1B-OPTIONAL-CONTENT-001", PDFA1, "6.1.13", "",
             "The catalog must not contain OCProperties, since PDF/A-1 does not permit optional "
             "content; flatten or remove the layers."),
    PdfaRule("PDFA1B-OPTIONAL-CONTENT-NAME-001", PDFA23, "", "6.9",
             "Every optional content configuration dictionary must have a Name; add names to "
             "the configurations."),
    PdfaRule("PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001", PDFA23, "", "6.9",
             "The names of the optional content configurations must be unique; rename the "
             "duplicates."),
    PdfaRule("PDFA1B-OPTIONAL-CONTENT-ORDER-001", PDFA23, "", "6.9",
             "The Order array of an optional content configuration must list every optional "
             "content group; add the missing groups to it."),
    PdfaRule("PDFA1B-OPTIONAL-CONTENT-AS-001", PDFA23, "", "6.9",
             "Optional content configurations must not contain an AS entry; remove the "
             "automatic state settings."),
    PdfaRule("PDFA1B-NAMES-EMBEDDED-FILES-001", PDFA1, "6.1.11", "",
             "The name dictionary must not contain EmbeddedFiles, since PDF/A-1 does not permit "
             "embedded files; remove the attachments."),
    PdfaRule("PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", PDFA1, "6.1.11", "",
             "Filespec dictionaries must not contain an EF entry, since PDF/A-1 does not permit "
             "embedded files; remove the embedded file streams."),
    PdfaRule("PDFA1B-FILE-SPEC-F-AND-UF-001", PDFA23, "", "6.8",
             "The /Filespec dictionary of an embedded file must contain both F and UF; add the "
             "missing file name entry."),
    PdfaRule("PDFA1B-EMBEDDED-FILE-PDFA-001", PDFA2, "", "6.8",
             "Embedded files must themselves be PDF/A-1 or PDF/A-2 documents; convert or remove "
             "the other attachments."),
    PdfaRule("PDFA1B-EMBEDDED-FILE-MIME-001", PDFA3, "", "6.8",
             "Every embedded file stream must state its MIME type in a Subtype entry; add the "
             "Subtype."),
    PdfaRule("PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001", PDFA3, "", "6.8",
             "Every /Filespec dictionary of an embedded file must have an AFRelationship entry; "
             "add it with the file's relation to the document."),
    PdfaRule("PDFA1B-FILE-SPEC-ASSOCIATION-001", PDFA3, "", "6.8",
             "Every embedded file must be associated with the document or a part of it through "
             "an AF array, or an /AF marked-content sequence of a content stream; add its "
             "/Filespec dictionary to the AF array of the object it belongs to."),
    PdfaRule("PDFA1B-PRES-STEPS-001", PDFA23, "", "6.10",
             "Pages must not contain PresSteps; remove the presentation steps."),
    PdfaRule("PDFA1B-ALTERNATE-PRESENTATIONS-001", PDFA23, "", "6.10",
             "The name dictionary must not contain AlternatePresentations; remove the "
             "alternate presentations."),
    PdfaRule("PDFA1B-CATALOG-REQUIREMENTS-001", PDFA23, "", "6.11",
             "The catalog must not contain a Requirements entry; remove it."),
    PdfaRule("PDFA1B-CATALOG-NEEDS-RENDERING-001", PDFA23, "", "6.4.2",
             "The catalog must not contain NeedsRendering; remove it together with the XFA form "
             "it belongs to."),
    PdfaRule("PDFA1B-ACROFORM-XFA-001", PDFA23, "", "6.4.2",
             "The interactive form dictionary must not contain XFA; remove the XFA form data and "
             "keep the AcroForm fields."),
    # Graphics: output intents and colour spaces
    PdfaRule("PDFA1B-OUTPUTINTENT-001", ALL_PDFA, "6.2.2", "6.2.3",
             "The destination profile of a PDF/A output intent must be a readable ICC output or "
             "monitor profile for RGB, CMYK or gray of version 2 or earlier; embed a conforming "
             "profile.",
             description_23="The destination profile of a PDF/A output intent must be a "
             "readable ICC output or monitor profile for RGB, CMYK or gray of version 4 or "
             "earlier; embed a conforming profile."),
    PdfaRule("PDFA1B-OUTPUTINTENT-IDENTITY-001", ALL_PDFA, "6.2.2", "6.2.3",
             "All output intents that carry a destination profile must use the same profile "
             "object; make them share one DestOutputProfile."),
    PdfaRule("PDFA1B-OUTPUTINTENT-PROFILE-REF-001", PDFA23, "", "6.2.3",
             "A PDF/X output intent must not contain DestOutputProfileRef; embed the profile as "
             "DestOutputProfile instead."),
    PdfaRule("PDFA1B-ICCBASED-001", ALL_PDFA, "6.2.3.2", "6.2.4.2",
             "An ICCBased colour space must embed a readable ICC profile of a class and version "
             "PDF/A-1 accepts (version 2 or earlier); replace the profile with a conforming one.",
             description_23="An ICCBased colour space must embed a readable ICC profile of a "
             "class and version PDF/A-2 and PDF/A-3 accept (version 4 or earlier); replace the "
             "profile with a conforming one."),
    PdfaRule("PDFA1B-ICCBASED-COMPONENTS-001", ALL_PDFA, "6.2.3.2", "6.2.4.2",
             "The N entry of an ICCBased colour space must match the number of colour components "
             "of its profile; correct N or use the matching profile."),
    PdfaRule("PDFA1B-ICCBased-CMYK-OVERPRINT-001", PDFA23, "", "6.2.4.2",
             "An ICCBased CMYK colour painted with overprinting on must use overprint mode 0; "
             "set OPM to 0 or turn overprinting off."),
    PdfaRule("PDFA1B-DEVICE-RGB-001", ALL_PDFA, "6.2.3.3", "6.2.4.3",
             "DeviceRGB may be used only with an RGB output intent or a DefaultRGB colour space; "
             "add such an output intent or convert the colours to an ICC-based colour space."),
    PdfaRule("PDFA1B-DEVICE-CMYK-001", ALL_PDFA, "6.2.3.3", "6.2.4.3",
             "DeviceCMYK may be used only with a CMYK output intent or a DefaultCMYK colour "
             "space; add such an output intent or convert the colours to an ICC-based colour "
             "space."),
    PdfaRule("PDFA1B-DEVICE-GRAY-001", ALL_PDFA, "6.2.3.3", "6.2.4.3",
             "DeviceGray may be used only with a PDF/A output intent or a DefaultGray colour "
             "space; add an output intent or convert the colours to an ICC-based colour space."),
    PdfaRule("PDFA1B-DEVICEN-COLORANTS-001", PDFA23, "", "6.2.4.4",
             "A DeviceN colour space with spot colorants must describe each of them in the "
             "Colorants dictionary of its attributes; add the missing colorants."),
    PdfaRule("PDFA1B-SEPARATION-CONSISTENCY-001", PDFA23, "", "6.2.4.4",
             "All Separation colour spaces with the same colorant name must have the same "
             "alternate space and tint transform; make them identical."),
    # Graphics: content, graphics state, transparency
    PdfaRule("PDFA1B-CONTENT-OPERATOR-001", ALL_PDFA, "6.2.10", "6.2.2",
             "Content streams may use only operators that PDF defines, even between BX and EX; "
             "remove the unknown operators."),
    PdfaRule("PDFA1B-CONTENT-RESOURCES-001", PDFA23, "", "6.2.2",
             "Every content stream must find the resources it uses in its own Resources "
             "dictionary, not in those of its page or of the page tree above it; give the page, "
             "form, pattern, glyph or appearance its own Resources dictionary."),
    PdfaRule("PDFA1B-EXTGSTATE-TR-001", ALL_PDFA, "6.2.8", "6.2.5",
             "Graphics state dictionaries must not contain TR; remove the transfer functions."),
    PdfaRule("PDFA1B-EXTGSTATE-TR2-001", ALL_PDFA, "6.2.8", "6.2.5",
             "Graphics state dictionaries may contain TR2 only with the value Default; remove "
             "the entry or set it to Default."),
    PdfaRule("PDFA1B-EXTGSTATE-HTP-001", PDFA23, "", "6.2.5",
             "Graphics state dictionaries must not contain HTP; remove the entry."),
    PdfaRule("PDFA1B-HALFTONE-TYPE-001", PDFA23, "", "6.2.5",
             "Halftones must be of type 1 or 5; replace the other halftones or remove them."),
    PdfaRule("PDFA1B-HALFTONE-NAME-001", PDFA23, "", "6.2.5",
             "Halftone dictionaries must not contain HalftoneName; remove the entry."),
    PdfaRule("PDFA1B-HALFTONE-TRANSFER-FUNCTION-001", PDFA23, "", "6.2.5",
             "A halftone must not have a TransferFunction, except in a type 5 halftone, whose "
             "components for colorants other than the four process colours must have one; "
             "correct the transfer functions."),
    PdfaRule("PDFA1B-RENDERING-INTENT-001", ALL_PDFA, "6.2.9", "6.2.6",
             "Rendering intents must be one of RelativeColorimetric, AbsoluteColorimetric, "
             "Perceptual or Saturation; replace the other intents."),
    PdfaRule("PDFA1B-EXTGSTATE-SMASK-001", PDFA1, "6.4", "",
             "Graphics state dictionaries must not set a soft mask other than None, since "
             "PDF/A-1 does not permit transparency; flatten the transparency."),
    PdfaRule("PDFA1B-XOBJECT-SMASK-001", PDFA1, "6.4", "",
             "Images and other XObjects must not have an SMask, since PDF/A-1 does not permit "
             "transparency; flatten the transparency."),
    PdfaRule("PDFA1B-TRANSPARENCY-GROUP-001", PDFA1, "6.4", "",
             "Pages and form XObjects must not be transparency groups, since PDF/A-1 does not "
             "permit transparency; flatten the transparency."),
    PdfaRule("PDFA1B-EXTGSTATE-BLEND-MODE-001", ALL_PDFA, "6.4", "6.2.10",
             "The blend mode of a graphics state must be Normal or Compatible; flatten the "
             "transparency or use the Normal blend mode.",
             description_23="The blend mode of a graphics state must be one that ISO 32000-1 "
             "defines; replace the other blend modes."),
    PdfaRule("PDFA1B-EXTGSTATE-STROKE-ALPHA-001", PDFA1, "6.4", "",
             "The stroking alpha (CA) of a graphics state must be 1.0, since PDF/A-1 does not "
             "permit transparency; set it to 1.0 or flatten the transparency."),
    PdfaRule("PDFA1B-EXTGSTATE-FILL-ALPHA-001", PDFA1, "6.4", "",
             "The non-stroking alpha (ca) of a graphics state must be 1.0, since PDF/A-1 does "
             "not permit transparency; set it to 1.0 or flatten the transparency."),
    PdfaRule("PDFA1B-TRANSPARENCY-GROUP-CS-001", PDFA23, "", "6.2.10",
             "Without a PDF/A output intent, a page that uses transparency must have a group "
             "with a blending colour space (CS); add the page group colour space or an output "
             "intent."),
    # Graphics: images and XObjects
    PdfaRule("PDFA1B-IMAGE-ALTERNATES-001", ALL_PDFA, "6.2.4", "6.2.8",
             "Images must not have an Alternates entry; remove the alternate images."),
    PdfaRule("PDFA1B-XOBJECT-OPI-001", ALL_PDFA, "", "6.2.8",
             "Images and form XObjects must not contain an OPI entry; remove the OPI "
             "dictionaries.",
             description_23="Images must not contain an OPI entry; remove the OPI dictionary."),
    PdfaRule("PDFA1B-IMAGE-INTERPOLATE-001", ALL_PDFA, "6.2.4", "6.2.8",
             "Images, inline images included, must not set Interpolate to true; remove the entry "
             "or set it to false."),
    PdfaRule("PDFA1B-IMAGE-BPC-001", ALL_PDFA, "6.2.4", "6.2.8",
             "The BitsPerComponent of an image must be 1, 2, 4 or 8; convert the image to one of "
             "those bit depths.",
             description_23="The BitsPerComponent of an image must be 1, 2, 4, 8 or 16; convert "
             "the image to one of those bit depths."),
    PdfaRule("PDFA1B-IMAGE-MASK-BPC-001", ALL_PDFA, "6.2.4", "6.2.8",
             "An image mask that states its BitsPerComponent must state 1; correct the entry or "
             "remove it."),
    PdfaRule("PDFA1B-JPEG2000-CHANNELS-001", PDFA23, "", "6.2.8.3",
             "A JPEG 2000 image must have 1, 3 or 4 colour channels; re-encode the image."),
    PdfaRule("PDFA1B-JPEG2000-COLOR-SPECS-001", PDFA23, "", "6.2.8.3",
             "A JPEG 2000 image with several colr boxes must mark exactly one of them with "
             "APPROX 1; re-encode the image with one preferred colr box."),
    PdfaRule("PDFA1B-JPEG2000-COLOR-METHOD-001", PDFA23, "", "6.2.8.3",
             "The colr box of a JPEG 2000 image must use method 1, 2 or 3; re-encode the image "
             "with an enumerated or ICC colour space in its colr box."),
    PdfaRule("PDFA1B-JPEG2000-COLOR-SPACE-001", PDFA23, "", "6.2.8.3",
             "A JPEG 2000 image must not use the enumerated colour space 19 (CIEJab); re-encode "
             "the image in another colour space."),
    PdfaRule("PDFA1B-JPEG2000-BIT-DEPTH-001", PDFA23, "", "6.2.8.3",
             "A JPEG 2000 image must have a bit depth from 1 to 38 that is the same for all "
             "colour channels; re-encode the image."),
    PdfaRule("PDFA1B-FORM-POSTSCRIPT-001", ALL_PDFA, "6.2.5", "6.2.9",
             "Form XObjects must not contain PostScript (a PS entry or Subtype2 PS); remove the "
             "PostScript fragments.",
             description_23="Form XObjects must not contain PostScript (a PS entry or Subtype2 "
             "PS) or an OPI entry; remove those entries."),
    PdfaRule("PDFA1B-FORM-REFERENCE-001", ALL_PDFA, "6.2.6", "6.2.9",
             "Form XObjects must not be reference XObjects (with a Ref entry); import the "
             "referenced content into the document instead."),
    PdfaRule("PDFA1B-XOBJECT-POSTSCRIPT-001", ALL_PDFA, "6.2.7", "6.2.9",
             "The document must not contain PostScript XObjects; remove them or replace them "
             "with PDF content."),
    # Fonts
    PdfaRule("PDFA1B-FONT-TYPE-001", ALL_PDFA, "6.3.2", "6.2.11.2",
             "A font dictionary must have Type Font; correct the entry."),
    PdfaRule("PDFA1B-FONT-SUBTYPE-001", ALL_PDFA, "6.3.2", "6.2.11.2",
             "A font dictionary must have a Subtype naming a font type PDF defines; correct the "
             "entry."),
    PdfaRule("PDFA1B-FONT-BASEFONT-001", ALL_PDFA, "6.3.2", "6.2.11.2",
             "Every font except a Type 3 font must have a BaseFont name; add it."),
    PdfaRule("PDFA1B-FONT-FIRSTCHAR-001", ALL_PDFA, "6.3.2", "6.2.11.2",
             "A simple font must have an integer FirstChar; add the entry."),
    PdfaRule("PDFA1B-FONT-LASTCHAR-001", ALL_PDFA, "6.3.2", "6.2.11.2",
             "A simple font must have an integer LastChar; add the entry."),
    PdfaRule("PDFA1B-FONT-WIDTHS-001", ALL_PDFA, "6.3.2", "6.2.11.2",
             "A simple font must have a Widths array with one entry for each code from FirstChar "
             "to LastChar; add or complete the widths."),
    PdfaRule("PDFA1B-FONT-FILE-SUBTYPE-001", ALL_PDFA, "6.3.2", "6.2.11.2",
             "An embedded FontFile3 program must have Subtype Type1C or CIDFontType0C; embed the "
             "font in one of those formats.",
             description_23="An embedded FontFile3 program must have Subtype Type1C, "
             "CIDFontType0C or OpenType; embed the font in one of those formats."),
    PdfaRule("PDFA1B-TYPE0-CID-SYSTEM-INFO-001", ALL_PDFA, "6.3.3.1", "6.2.11.3.1",
             "The CIDSystemInfo of a Type 0 font's CMap and of its CIDFont must be compatible "
             "(same Registry and Ordering); embed the font with a CMap of its own character "
             "collection or with Identity-H or Identity-V."),
    PdfaRule("PDFA1B-CIDTOGIDMAP-001", ALL_PDFA, "6.3.3.2", "6.2.11.3.2",
             "An embedded Type 2 CIDFont must have a CIDToGIDMap that is Identity or a stream; "
             "add the map."),
    PdfaRule("PDFA1B-CMAP-EMBEDDING-001", ALL_PDFA, "6.3.3.3", "6.2.11.3.3",
             "Every CMap other than Identity-H and Identity-V must be embedded; embed the CMap.",
             description_23="Every CMap that is not one of the predefined CMaps of ISO 32000-1 "
             "must be embedded; embed the CMap."),
    PdfaRule("PDFA1B-CMAP-WMODE-001", ALL_PDFA, "6.3.3.3", "6.2.11.3.3",
             "The WMode in an embedded CMap's stream dictionary must agree with the WMode in the "
             "CMap data; correct the dictionary entry."),
    PdfaRule("PDFA1B-CMAP-REFERENCE-001", PDFA23, "", "6.2.11.3.3",
             "An embedded CMap may refer (through UseCMap) only to a predefined CMap; embed a "
             "CMap that does not depend on another non-predefined one."),
    PdfaRule("PDFA1B-FONT-EMBEDDING-001", ALL_PDFA, "6.3.4", "6.2.11.4.1",
             "The program of every font used to render text must be embedded (text in rendering "
             "mode 3 is exempt); embed the font."),
    PdfaRule("PDFA1B-TRUETYPE-GLYPH-PRESENCE-001", ALL_PDFA, "6.3.4", "6.2.11.4.1",
             "Every glyph that rendered text takes from an embedded TrueType or CFF program must "
             "be present in it; embed the font again with all glyphs used."),
    PdfaRule("PDFA1B-TYPE1-GLYPH-PRESENCE-001", ALL_PDFA, "6.3.4", "6.2.11.4.1",
             "Every glyph that rendered text takes from an embedded Type 1 program must be "
             "present in it; embed the font again with all glyphs used."),
    PdfaRule("PDFA1B-TYPE1-SUBSET-CHARSET-001", ALL_PDFA, "6.3.5", "6.2.11.4.2",
             "An embedded Type 1 font subset must have a CharSet in its font descriptor that "
             "names every glyph used; embed the subset again with a complete CharSet.",
             description_23="If an embedded Type 1 font subset has a CharSet, it must name "
             "every glyph used; complete the CharSet or remove it."),
    PdfaRule("PDFA1B-CID-SUBSET-CIDSET-001", ALL_PDFA, "6.3.5", "6.2.11.4.2",
             "An embedded CIDFont subset must have a CIDSet stream in its font descriptor that "
             "includes every CID used; embed the subset again with a complete CIDSet.",
             description_23="If an embedded CIDFont subset has a CIDSet, it must include every "
             "CID used; complete the CIDSet or remove it."),
    PdfaRule("PDFA1B-TRUETYPE-GLYPH-WIDTH-001", ALL_PDFA, "6.3.6", "6.2.11.5",
             "The widths in a font dictionary (Widths or W) must agree with the advance widths "
             "of the embedded program for every glyph used; correct the widths or embed the "
             "matching font program."),
    PdfaRule("PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", ALL_PDFA, "6.3.7", "6.2.11.6",
             "A non-symbolic TrueType font must use MacRomanEncoding or WinAnsiEncoding without "
             "Differences, and its program must have the cmap subtable that encoding needs; "
             "embed the font with such an encoding.",
             description_23="A non-symbolic TrueType font must use MacRomanEncoding or "
             "WinAnsiEncoding, with Differences, if any, naming only standard glyph names; "
             "correct the encoding."),
    PdfaRule("PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", PDFA23, "", "6.2.11.6",
             "The program of a non-symbolic TrueType font must contain a cmap subtable besides a "
             "Microsoft Symbol one; embed the font with a Unicode or Macintosh Roman cmap."),
    PdfaRule("PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001", ALL_PDFA, "6.3.7", "6.2.11.6",
             "A symbolic TrueType font must not have an Encoding entry; remove it."),
    PdfaRule("PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", ALL_PDFA, "6.3.7", "6.2.11.6",
             "The program of a symbolic TrueType font must contain exactly one cmap subtable; "
             "embed the font with a single cmap.",
             description_23="The program of a symbolic TrueType font must contain exactly one "
             "cmap subtable or a Microsoft Symbol one; embed the font with such a cmap."),
    PdfaRule("PDFA1A-UNICODE-MAPPING-001", UNICODE_LEVELS, "6.3.8", "6.2.11.7.2",
             "Every font used for rendered text must map each character code it shows to "
             "Unicode, through a ToUnicode CMap or standard glyph names; add a complete "
             "ToUnicode CMap."),
    PdfaRule("PDFA1B-UNICODE-VALUE-001", UNICODE_LEVELS_23, "", "6.2.11.7.2",
             "A ToUnicode CMap must not map a code to U+0000, U+FEFF or U+FFFE; map the codes to "
             "the characters they show."),
    PdfaRule("PDFA1A-UNICODE-PUA-ACTUALTEXT-001", LEVEL_A_23, "", "6.2.11.7.3",
             "Text mapped to the Unicode Private Use Area must be enclosed in marked content or a "
             "structure element with ActualText; add ActualText with the text's meaning."),
    PdfaRule("PDFA1B-NOTDEF-GLYPH-001", PDFA23, "", "6.2.11.8",
             "Rendered text must not show the .notdef glyph; use a font that contains the "
             "characters or correct the character codes."),
    # Annotations
    PdfaRule("PDFA1B-ANNOTATION-SUBTYPE-001", ALL_PDFA, "6.5.2", "6.3.1",
             "Annotations must have a Subtype that PDF 1.4 defines, other than FileAttachment, "
             "Sound and Movie; remove the other annotations.",
             description_23="Annotations must have a Subtype that ISO 32000-1 defines other "
             "than 3D, Sound, Screen and Movie; remove the other annotations."),
    PdfaRule("PDFA1B-ANNOTATION-OPACITY-001", PDFA1, "6.5.3", "",
             "The opacity (CA) of an annotation must be 1.0; remove the entry or set it to 1.0."),
    PdfaRule("PDFA1B-ANNOTATION-FLAGS-001", ALL_PDFA, "6.5.3", "6.3.2",
             "Annotations must have the Print flag set and the Hidden, Invisible and NoView "
             "flags clear (for PDF/A-2 and PDF/A-3 ToggleNoView too); correct the annotation "
             "flags."),
    PdfaRule("PDFA1B-ANNOTATION-FLAGS-PRESENT-001", PDFA23, "", "6.3.2",
             "Every annotation except a Popup must have an F entry; add the flags with Print "
             "set."),
    PdfaRule("PDFA1B-ANNOTATION-COLOR-001", PDFA1, "6.5.3", "",
             "An annotation with a C or IC colour needs an RGB PDF/A output intent; add an RGB "
             "output intent or remove the colour entries."),
    PdfaRule("PDFA1B-ANNOTATION-AP-REQUIRED-001", PDFA23, "", "6.3.3",
             "Every annotation except Popup and Link annotations and those with a zero-size "
             "rectangle must have an appearance dictionary; generate the annotation "
             "appearances."),
    PdfaRule("PDFA1B-ANNOTATION-AP-ENTRIES-001", ALL_PDFA, "6.5.3", "6.3.3",
             "The appearance dictionary of an annotation must contain only the normal "
             "appearance N; remove the rollover and down appearances."),
    PdfaRule("PDFA1B-WIDGET-BUTTON-APPEARANCE-001", ALL_PDFA, "6.5.3", "6.3.3",
             "The normal appearance of a button widget must be a dictionary of appearance "
             "streams, one per state; generate the widget's appearances again."),
    PdfaRule("PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001", ALL_PDFA, "6.5.3", "6.3.3",
             "The normal appearance of an annotation other than a button widget must be one "
             "appearance stream; generate the annotation's appearance again."),
    # Actions and forms
    PdfaRule("PDFA1B-ACTION-TYPE-001", ALL_PDFA, "6.6.1", "6.5.1",
             "Actions must be of type GoTo, GoToR, Thread, URI, Named or SubmitForm; remove or "
             "replace the others, such as Launch, JavaScript or ResetForm.",
             description_23="Actions must be of type GoTo, GoToR, GoToE, Thread, URI, Named or "
             "SubmitForm; remove or replace the others, such as Launch, JavaScript or "
             "ResetForm."),
    PdfaRule("PDFA1B-NAMED-ACTION-001", ALL_PDFA, "6.6.1", "6.5.1",
             "Named actions may only be NextPage, PrevPage, FirstPage or LastPage; replace the "
             "others."),
    PdfaRule("PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001", ALL_PDFA, "6.6.2", "6.5.2",
             "The catalog must not have an AA entry; remove the document's additional actions."),
    PdfaRule("PDFA1B-PAGE-ADDITIONAL-ACTIONS-001", PDFA23, "", "6.5.2",
             "Pages must not have an AA entry; remove the page's additional actions."),
    PdfaRule("PDFA1B-WIDGET-ACTION-001", ALL_PDFA, "", "6.4.1",
             "Widget annotations must not have an A entry; remove the action.",
             description_23="Widget annotations must have neither an A nor an AA entry; remove "
             "the actions."),
    PdfaRule("PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001", PDFA1, "6.6.2", "",
             "Widget annotations must not have an AA entry; remove the additional actions."),
    PdfaRule("PDFA1B-FIELD-ADDITIONAL-ACTIONS-001", ALL_PDFA, "6.6.2", "6.4.1",
             "Form fields must not have an AA entry; remove the additional actions."),
    PdfaRule("PDFA1B-ACROFORM-NEED-APPEARANCES-001", ALL_PDFA, "6.9", "6.4.1",
             "The interactive form dictionary must not set NeedAppearances to true; generate the "
             "field appearances and remove the flag."),
    PdfaRule("PDFA1B-WIDGET-APPEARANCE-001", ALL_PDFA, "6.9", "6.3.3",
             "Every widget annotation must have an appearance dictionary; generate the field "
             "appearances."),
    # Metadata
    PdfaRule("PDFA1B-METADATA-STRUCTURE-001", ALL_PDFA, "6.7.2", "6.6.2.1",
             "The catalog must have a Metadata entry that is a stream with Type Metadata and "
             "Subtype XML; add an XMP metadata stream to the catalog.", M),
    PdfaRule("PDFA1B-METADATA-FILTER-001", ALL_PDFA, "", "6.6.2.1",
             "The catalog's metadata stream must not have a Filter entry; store the XMP packet "
             "uncompressed.", M),
    PdfaRule("PDFA1B-XMP-001", ALL_PDFA, "6.7.9", "",
             "Every XMP metadata stream, the catalog's and those of other objects, must be "
             "well-formed XML and valid RDF; write the metadata packet again so that it can be "
             "read.", M),
    PdfaRule("PDFA1B-XMP-PACKET-BYTES-001", ALL_PDFA, "", "6.6.2.1",
             "The xpacket header of the XMP metadata must not have a bytes attribute; remove the "
             "attribute.", M),
    PdfaRule("PDFA1B-XMP-PACKET-ENCODING-001", ALL_PDFA, "", "6.6.2.1",
             "The xpacket header of the XMP metadata must not have an encoding attribute; remove "
             "the attribute.", M),
    PdfaRule("PDFA1B-XMP-ENCODING-001", PDFA23, "", "6.6.2.1",
             "The XMP metadata must be encoded as UTF-8; write the metadata stream again in "
             "UTF-8.", M),
    PdfaRule("PDFA1B-XMP-PREDEFINED-PROPERTY-001", ALL_PDFA, "6.7.2", "6.6.2.3.1",
             "A property in the namespace of a predefined XMP schema must be one that schema "
             "defines; remove it or use the defined property (such as dc:title for a title).", M),
    PdfaRule("PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001", ALL_PDFA, "6.7.2", "6.6.2.3.1",
             "A property of a predefined XMP schema must have the value type that schema defines "
             "(text, date, ordered array, language alternative and so on); correct the form of "
             "the value.", M),
    PdfaRule("PDFA1B-XMP-PROPERTY-DEFINITION-001", PDFA23, "", "6.6.2.3.1",
             "Every XMP property must belong to a predefined schema or to an extension schema "
             "described in the metadata; describe the schema or remove the property.", M),
    PdfaRule("PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001", ALL_PDFA, "6.7.9", "6.6.2.3.2",
             "Every property outside the predefined schemas must be described by a PDF/A "
             "extension schema in the same metadata packet or, for the metadata of a page, "
             "image, font or other object, in the catalog's; add the schema description or "
             "remove the property.", M),
    PdfaRule("PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001", ALL_PDFA, "6.7.9", "6.6.2.3.3",
             "A property of an extension schema must have the value type its description "
             "declares; correct the value or the declaration.", M),
    PdfaRule("PDFA1B-XMP-EXTENSION-CONTAINER-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             "Extension schema descriptions must be listed in pdfaExtension:schemas as an "
             "rdf:Bag with the pdfaExtension prefix; write the container in that form.", M),
    PdfaRule("PDFA1B-XMP-EXTENSION-FIELDS-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             "The parts of an extension schema description may contain only the fields PDF/A "
             "defines for them; remove the other fields.", M),
    PdfaRule("PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             _EXTENSION_FIELD.format("Each extension schema description", "pdfaSchema:schema"), M),
    PdfaRule("PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             _EXTENSION_FIELD.format("Each extension schema description",
                                     "pdfaSchema:namespaceURI"), M),
    PdfaRule("PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             _EXTENSION_FIELD.format("Each extension schema description", "pdfaSchema:prefix"), M),
    PdfaRule("PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             "The pdfaSchema:property entry of an extension schema description must be an "
             "rdf:Seq of property descriptions; write it in that form.", M),
    PdfaRule("PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             "The pdfaSchema:valueType entry of an extension schema description must be an "
             "rdf:Seq of value type descriptions; write it in that form.", M),
    PdfaRule("PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             _EXTENSION_FIELD.format("Each property description", "pdfaProperty:name"), M),
    PdfaRule("PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             "Each property description must have a pdfaProperty:valueType naming a predefined "
             "value type or one described in the same schema; correct the value type or describe "
             "it.", M),
    PdfaRule("PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             "Each property description must have a pdfaProperty:category of internal or "
             "external; correct the category.", M),
    PdfaRule("PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             _EXTENSION_FIELD.format("Each property description", "pdfaProperty:description"), M),
    PdfaRule("PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             _EXTENSION_FIELD.format("Each value type description", "pdfaType:type"), M),
    PdfaRule("PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             _EXTENSION_FIELD.format("Each value type description", "pdfaType:namespaceURI"), M),
    PdfaRule("PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             _EXTENSION_FIELD.format("Each value type description", "pdfaType:prefix"), M),
    PdfaRule("PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             _EXTENSION_FIELD.format("Each value type description", "pdfaType:description"), M),
    PdfaRule("PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             "The pdfaType:field entry of a value type description must be an rdf:Seq of field "
             "descriptions; write it in that form.", M),
    PdfaRule("PDFA1B-XMP-EXTENSION-FIELD-NAME-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             _EXTENSION_FIELD.format("Each field description", "pdfaField:name"), M),
    PdfaRule("PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             "Each field description must have a pdfaField:valueType naming a predefined value "
             "type or one described in the same schema; correct the value type or describe it.",
             M),
    PdfaRule("PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001", ALL_PDFA, "6.7.8", "6.6.2.3.3",
             _EXTENSION_FIELD.format("Each field description", "pdfaField:description"), M),
    PdfaRule("PDFA1B-ID-SCHEMA-001", ALL_PDFA, "6.7.11", "6.6.4",
             "The XMP metadata must contain the PDF/A identification schema; add pdfaid:part and "
             "pdfaid:conformance for the part and level the document meets.", M),
    PdfaRule("PDFA1B-ID-PART-001", ALL_PDFA, "6.7.11", "6.6.4",
             "The XMP metadata must declare exactly one pdfaid:part, equal to the part of "
             "ISO 19005 the document is validated against; correct the declaration or validate "
             "against the declared part.", M),
    PdfaRule("PDFA1B-ID-CONFORMANCE-001", LEVEL_B_OR_U, "6.7.11", "6.6.4",
             "The XMP metadata must declare exactly one pdfaid:conformance, B for level b (A is "
             "accepted too); correct the declaration or validate against the declared level.", M,
             description_23="The XMP metadata must declare exactly one pdfaid:conformance, B "
             "for level b and U for level u; correct the declaration or validate against the "
             "declared level."),
    PdfaRule("PDFA1A-ID-CONFORMANCE-001", LEVEL_A, "6.7.11", "6.6.4",
             "The XMP metadata must declare exactly one pdfaid:conformance A for level a; correct "
             "the declaration or validate against the declared level.", M),
    PdfaRule("PDFA1B-ID-PART-PREFIX-001", ALL_PDFA, "6.7.11", "6.6.4",
             "The PDF/A identification part must be written with the pdfaid prefix; write it as "
             "pdfaid:part.", M),
    PdfaRule("PDFA1B-ID-CONFORMANCE-PREFIX-001", ALL_PDFA, "6.7.11", "6.6.4",
             "The PDF/A identification conformance level must be written with the pdfaid prefix; "
             "write it as pdfaid:conformance.", M),
    PdfaRule("PDFA1B-ID-AMD-PREFIX-001", ALL_PDFA, "6.7.11", "6.6.4",
             "The PDF/A identification amendment must be written with the pdfaid prefix; write "
             "it as pdfaid:amd.", M),
    PdfaRule("PDFA1B-ID-CORR-PREFIX-001", PDFA23, "", "6.6.4",
             "The PDF/A identification corrigendum must be written with the pdfaid prefix; write "
             "it as pdfaid:corr.", M),
    PdfaRule("PDFA1B-INFO-TITLE-001", PDFA1, "6.7.3", "",
             "The Title of the document information dictionary must equal the x-default dc:title "
             "of the XMP metadata; make the two agree.", M),
    PdfaRule("PDFA1B-INFO-AUTHOR-001", PDFA1, "6.7.3", "",
             "The Author of the document information dictionary must equal the single dc:creator "
             "entry of the XMP metadata; make the two agree.", M),
    PdfaRule("PDFA1B-INFO-SUBJECT-001", PDFA1, "6.7.3", "",
             "The Subject of the document information dictionary must equal the x-default "
             "dc:description of the XMP metadata; make the two agree.", M),
    PdfaRule("PDFA1B-INFO-KEYWORDS-001", PDFA1, "6.7.3", "",
             "The Keywords of the document information dictionary must equal pdf:Keywords of the "
             "XMP metadata; make the two agree.", M),
    PdfaRule("PDFA1B-INFO-CREATOR-001", PDFA1, "6.7.3", "",
             "The Creator of the document information dictionary must equal xmp:CreatorTool of "
             "the XMP metadata; make the two agree.", M),
    PdfaRule("PDFA1B-INFO-PRODUCER-001", PDFA1, "6.7.3", "",
             "The Producer of the document information dictionary must equal pdf:Producer of the "
             "XMP metadata; make the two agree.", M),
    PdfaRule("PDFA1B-INFO-CREATIONDATE-001", PDFA1, "6.7.3", "",
             "The CreationDate of the document information dictionary must name the same moment "
             "as xmp:CreateDate of the XMP metadata; make the two agree.", M),
    PdfaRule("PDFA1B-INFO-MODDATE-001", PDFA1, "6.7.3", "",
             "The ModDate of the document information dictionary must name the same moment as "
             "xmp:ModifyDate of the XMP metadata; make the two agree.", M),
    # Logical structure (level a)
    PdfaRule("PDFA1A-TAGGED-DOCUMENT-001", LEVEL_A, "6.8.2.2", "6.7.2.2",
             "The catalog must have a MarkInfo dictionary whose Marked entry is true; tag the "
             "document and set Marked to true."),
    PdfaRule("PDFA1A-STRUCT-TREE-ROOT-001", LEVEL_A, "", "",
             "The catalog must have a valid StructTreeRoot describing the logical structure of "
             "the document; save the document as tagged PDF."),
    PdfaRule("PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", LEVEL_A, "6.8.3.4", "6.7.3.4",
             "The RoleMap must not lead a structure type in use into a cycle; correct the "
             "mapping so that every type ends at a standard structure type."),
    PdfaRule("PDFA1A-STRUCT-TREE-ROLE-MAP-001", LEVEL_A, "6.8.3.4", "6.7.3.4",
             "Every non-standard structure type in use must be mapped through the RoleMap to a "
             "standard structure type; add the missing mappings."),
    PdfaRule("PDFA1A-LANG-001", LEVEL_A, "6.8.4", "6.7.4",
             "Every Lang entry and language attribute must be a valid language identifier such "
             "as en-US; correct the language tags."),
)

UA_RULES: Tuple[UaRule, ...] = (
    # Identification and file
    UaRule("PDFUA1-ID-SCHEMA-001", "5",
           "The XMP metadata must contain the PDF/UA identification schema; add pdfuaid:part "
           "with the value 1.", M),
    UaRule("PDFUA1-ID-PART-001", "5",
           "The XMP metadata must declare exactly one pdfuaid:part with the value 1; correct the "
           "declaration.", M),
    UaRule("PDFUA1-ID-PART-PREFIX-001", "5",
           "The PDF/UA identification part must be written with the pdfuaid prefix; write it as "
           "pdfuaid:part.", M),
    UaRule("PDFUA1-ID-AMD-PREFIX-001", "5",
           "The PDF/UA identification amendment must be written with the pdfuaid prefix; write "
           "it as pdfuaid:amd.", M),
    UaRule("PDFUA1-ID-CORR-PREFIX-001", "5",
           "The PDF/UA identification corrigendum must be written with the pdfuaid prefix; write "
           "it as pdfuaid:corr.", M),
    UaRule("PDFUA1-HEADER-001", "",
           "The file must start with a header line %PDF-1.n where n is 0 to 7; save the file "
           "again with such a header line."),
    UaRule("PDFUA1-ENCRYPTION-P-001", "7.16",
           "An encrypted document must set bit 10 of the P entry of its encryption dictionary, "
           "so that assistive technology may read its content; allow content extraction for "
           "accessibility or remove the encryption."),
    UaRule("PDFUA1-METADATA-STRUCTURE-001", "7.1",
           "The catalog must have a Metadata entry that is a stream with Type Metadata and "
           "Subtype XML; add an XMP metadata stream to the catalog.", M),
    UaRule("PDFUA1-METADATA-TITLE-001", "7.1",
           "The XMP metadata must contain a dc:title with the document's title; add it.", M),
    UaRule("PDFUA1-METADATA-LANGUAGE-001", "7.2",
           "The language of metadata text must be known, from a language-specific alternative "
           "or from the catalog's Lang for an x-default one; add Lang to the catalog.", M),
    UaRule("PDFUA1-VIEWER-PREFERENCES-001", "7.1",
           "The catalog's ViewerPreferences must set DisplayDocTitle to true; add the entry so "
           "that viewers show the title instead of the file name."),
    # Tagging and structure
    UaRule("PDFUA1-TAGGED-DOCUMENT-001", "7.1",
           "The catalog must have a MarkInfo dictionary whose Marked entry is true; tag the "
           "document and set Marked to true."),
    UaRule("PDFUA1-SUSPECTS-001", "7.1",
           "The catalog's MarkInfo must not set Suspects to true; check and correct the tagging, "
           "then remove the entry."),
    UaRule("PDFUA1-STRUCT-TREE-ROOT-001", "7.1",
           "The catalog must have a StructTreeRoot describing the logical structure of the "
           "document; save the document as tagged PDF."),
    UaRule("PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", "7.1",
           "The RoleMap must not contain a circular mapping; correct the mapping so that every "
           "type ends at a standard structure type."),
    UaRule("PDFUA1-STRUCT-TREE-ROLE-MAP-001", "7.1",
           "Every non-standard structure type must be mapped through the RoleMap to a standard "
           "structure type; add the missing mappings."),
    UaRule("PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", "7.1",
           "The RoleMap must not remap a standard structure type; remove those mappings and use "
           "a custom type name where a different meaning is wanted."),
    UaRule("PDFUA1-STRUCT-ELEMENT-PARENT-001", "",
           "Every structure element must have a P entry referring to its parent; repair the "
           "structure tree."),
    UaRule("PDFUA1-CONTENT-TAGGING-001", "7.1",
           "All real content must be tagged in the structure tree and everything else marked as "
           "an artifact; tag the untagged content or mark it as an artifact."),
    UaRule("PDFUA1-ARTIFACT-NESTED-001", "7.1",
           "Artifacts must not be placed inside tagged content; move the artifact out of the "
           "tagged sequence or tag the content instead."),
    UaRule("PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", "7.1",
           "Tagged content must not be placed inside an artifact; untag the content or end the "
           "artifact before it."),
    UaRule("PDFUA1-FORM-CHILDREN-001", "",
           "A Form structure element without a Role attribute must have exactly one OBJR child "
           "referring to a widget annotation; tag each form field in its own Form element."),
    UaRule("PDFUA1-TOCI-PARENT-001", "7.2",
           "A TOCI structure element must be a child of a TOC element; correct the tagging of "
           "the table of contents."),
    UaRule("PDFUA1-TOC-KIDS-001", "7.2",
           "A TOC structure element may contain only TOC, TOCI and Caption children; correct the "
           "tagging of the table of contents."),
    UaRule("PDFUA1-TOC-CAPTION-001", "7.2",
           "A Caption in a TOC structure element must be its first child; move the caption "
           "first."),
    UaRule("PDFUA1-LI-PARENT-001", "7.2",
           "An LI structure element must be a child of an L element; correct the tagging of the "
           "list."),
    UaRule("PDFUA1-LBODY-PARENT-001", "7.2",
           "An LBody structure element must be a child of an LI element; correct the tagging of "
           "the list."),
    UaRule("PDFUA1-L-KIDS-001", "7.2",
           "An L structure element may contain only L, LI and Caption children; correct the "
           "tagging of the list."),
    UaRule("PDFUA1-LI-KIDS-001", "7.2",
           "An LI structure element may contain only Lbl and LBody children; correct the tagging "
           "of the list item."),
    UaRule("PDFUA1-L-CAPTION-001", "7.2",
           "A Caption in an L structure element must be its first child; move the caption "
           "first."),
    UaRule("PDFUA1-TR-PARENT-001", "7.2",
           "A TR structure element must be a child of a Table, THead, TBody or TFoot element; "
           "correct the tagging of the table."),
    UaRule("PDFUA1-THEAD-PARENT-001", "7.2",
           "A THead structure element must be a child of a Table element; correct the tagging "
           "of the table."),
    UaRule("PDFUA1-TBODY-PARENT-001", "7.2",
           "A TBody structure element must be a child of a Table element; correct the tagging "
           "of the table."),
    UaRule("PDFUA1-TFOOT-PARENT-001", "7.2",
           "A TFoot structure element must be a child of a Table element; correct the tagging "
           "of the table."),
    UaRule("PDFUA1-TH-PARENT-001", "7.2",
           "A TH structure element must be a child of a TR element; correct the tagging of the "
           "table."),
    UaRule("PDFUA1-TD-PARENT-001", "7.2",
           "A TD structure element must be a child of a TR element; correct the tagging of the "
           "table."),
    UaRule("PDFUA1-TR-KIDS-001", "7.2",
           "A TR structure element may contain only TH and TD children; correct the tagging of "
           "the table row."),
    UaRule("PDFUA1-TABLE-KIDS-001", "7.2",
           "A Table structure element may contain only TR, THead, TBody, TFoot and Caption "
           "children; correct the tagging of the table."),
    UaRule("PDFUA1-THEAD-KIDS-001", "7.2",
           "A THead structure element may contain only TR children; correct the tagging of the "
           "table."),
    UaRule("PDFUA1-TBODY-KIDS-001", "7.2",
           "A TBody structure element may contain only TR children; correct the tagging of the "
           "table."),
    UaRule("PDFUA1-TFOOT-KIDS-001", "7.2",
           "A TFoot structure element may contain only TR children; correct the tagging of the "
           "table."),
    UaRule("PDFUA1-TABLE-CAPTION-COUNT-001", "7.2",
           "A Table structure element may contain at most one Caption; merge the captions."),
    UaRule("PDFUA1-TABLE-CAPTION-POSITION-001", "7.2",
           "A Caption in a Table structure element must be its first or last child; move the "
           "caption."),
    UaRule("PDFUA1-TABLE-THEAD-COUNT-001", "7.2",
           "A Table structure element may contain at most one THead; merge the header rows into "
           "one THead."),
    UaRule("PDFUA1-TABLE-TFOOT-COUNT-001", "7.2",
           "A Table structure element may contain at most one TFoot; merge the footer rows into "
           "one TFoot."),
    UaRule("PDFUA1-TABLE-TFOOT-TBODY-001", "7.2",
           "A Table structure element with a TFoot must also contain a TBody; tag the body rows "
           "as TBody."),
    UaRule("PDFUA1-TABLE-THEAD-TBODY-001", "7.2",
           "A Table structure element with a THead must also contain a TBody; tag the body rows "
           "as TBody."),
    UaRule("PDFUA1-TABLE-COLUMN-ROWSPAN-001", "7.2",
           "All columns of a table must span the same number of rows; correct the RowSpan "
           "attributes or the table's cells."),
    UaRule("PDFUA1-TABLE-ROW-COLUMNSPAN-001", "7.2",
           "All rows of a table must span the same number of columns; correct the ColSpan "
           "attributes or the table's cells."),
    UaRule("PDFUA1-TABLE-CELL-INTERSECTION-001", "7.2",
           "Table cells must not overlap one another; correct the RowSpan and ColSpan "
           "attributes."),
    UaRule("PDFUA1-TABLE-HEADERS-SCOPE-001", "7.5",
           "The header cells of every data cell must be determinable, through a Headers "
           "attribute or header cells with a Scope; add Scope to the TH cells or Headers to the "
           "TD cells."),
    UaRule("PDFUA1-TABLE-HEADERS-UNDEFINED-001", "7.5",
           "The Headers attribute of a table cell must refer to the IDs of existing header "
           "cells; correct the references."),
    UaRule("PDFUA1-FIGURE-ALTERNATIVE-TEXT-001", "7.3",
           "A Figure structure element must have alternative text (Alt) or ActualText; add a "
           "description of the figure."),
    UaRule("PDFUA1-FORMULA-ALTERNATIVE-TEXT-001", "7.7",
           "A Formula structure element must have alternative text (Alt) or ActualText; add a "
           "description of the formula."),
    UaRule("PDFUA1-NOTE-ID-001", "7.9",
           "A Note structure element must have a non-empty ID; add one."),
    UaRule("PDFUA1-NOTE-ID-UNIQUE-001", "7.9",
           "The ID of a Note structure element must be unique among the notes; give each note "
           "its own ID."),
    UaRule("PDFUA1-HEADING-NESTING-001", "7.4.2",
           "Numbered headings must not skip a level (H1 before H2, H2 before H3 and so on); "
           "correct the heading levels."),
    UaRule("PDFUA1-HEADING-CHILD-COUNT-001", "7.4.4",
           "A structure element may contain at most one unnumbered heading H; use numbered "
           "headings or split the section."),
    UaRule("PDFUA1-HEADING-STRUCTURE-001", "7.4.4",
           "A document must not mix unnumbered H headings with numbered H1 to H6 headings; use "
           "one kind of heading throughout."),
    UaRule("PDFUA1-OPTIONAL-CONTENT-NAME-001", "7.10",
           "Every optional content configuration dictionary must have a Name; add names to the "
           "configurations."),
    UaRule("PDFUA1-OPTIONAL-CONTENT-AS-001", "7.10",
           "Optional content configurations must not contain an AS entry; remove the automatic "
           "state settings."),
    UaRule("PDFUA1-FILE-SPEC-F-AND-UF-001", "7.11",
           "The /Filespec dictionary of an embedded file must contain non-empty F and UF "
           "entries; add the file names."),
    UaRule("PDFUA1-FORM-STRUCTURE-001", "7.20",
           "A form XObject whose content carries marked-content identifiers must not be drawn "
           "more than once, since its content can have only one place in the structure; use a "
           "separate copy for each use or mark the repeated content as an artifact."),
    UaRule("PDFUA1-FORM-REFERENCE-001", "7.20",
           "Form XObjects must not be reference XObjects (with a Ref entry); import the "
           "referenced content into the document instead."),
    UaRule("PDFUA1-DYNAMIC-XFA-001", "7.15",
           "The interactive form must not be a dynamic XFA form; convert it to an AcroForm with "
           "tagged fields."),
    # Natural language
    UaRule("PDFUA1-LANGUAGE-TAG-001", "7.2",
           "Every Lang entry and language attribute must be a valid language tag such as en-US; "
           "correct the language tags."),
    UaRule("PDFUA1-TEXT-LANGUAGE-001", "7.2",
           "The language of page text must be known, from a Lang of its structure element or "
           "marked content or from the catalog; add Lang to the catalog."),
    UaRule("PDFUA1-OUTLINE-LANGUAGE-001", "7.2",
           "The language of the outline (bookmark) titles must be known, which takes a Lang in "
           "the catalog; add Lang to the catalog."),
    UaRule("PDFUA1-ACTUAL-TEXT-LANGUAGE-001", "7.2",
           "The language of a structure element's ActualText must be known, from a Lang of the "
           "element, an ancestor or the catalog; add Lang to the catalog."),
    UaRule("PDFUA1-ALT-TEXT-LANGUAGE-001", "7.2",
           "The language of a structure element's Alt text must be known, from a Lang of the "
           "element, an ancestor or the catalog; add Lang to the catalog."),
    UaRule("PDFUA1-E-TEXT-LANGUAGE-001", "7.2",
           "The language of a structure element's expansion text (E) must be known, from a Lang "
           "of the element, an ancestor or the catalog; add Lang to the catalog."),
    UaRule("PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001", "7.2",
           "The language of ActualText in marked content must be known, from a Lang of the "
           "marked content, its structure element or the catalog; add Lang to the catalog."),
    UaRule("PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001", "7.2",
           "The language of Alt text in marked content must be known, from a Lang of the marked "
           "content, its structure element or the catalog; add Lang to the catalog."),
    UaRule("PDFUA1-SPAN-E-TEXT-LANGUAGE-001", "7.2",
           "The language of expansion text (E) in marked content must be known, from a Lang of "
           "the marked content, its structure element or the catalog; add Lang to the catalog."),
    UaRule("PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001", "7.2",
           "The language of an annotation's Contents must be known, from a Lang of its structure "
           "element or the catalog; add Lang to the catalog."),
    UaRule("PDFUA1-FORM-FIELD-TU-LANGUAGE-001", "7.2",
           "The language of a form field's TU description must be known, from a Lang of its "
           "structure element or the catalog; add Lang to the catalog."),
    # Annotations, forms and media
    UaRule("PDFUA1-ANNOTATION-ANNOT-TAG-001", "7.18.1",
           "Every visible annotation other than a link, widget or printer mark must be nested "
           "in an Annot structure element; tag the annotation."),
    UaRule("PDFUA1-ANNOTATION-CONTENTS-ALT-001", "7.18.1",
           "Every visible annotation other than a link, widget or printer mark must have a "
           "non-empty Contents or an Alt on its structure element; add a description of the "
           "annotation."),
    UaRule("PDFUA1-LINK-LINK-TAG-001", "7.18.5",
           "Every link annotation must be nested in a Link structure element; tag the link."),
    UaRule("PDFUA1-LINK-CONTENTS-001", "7.18.5",
           "Every link annotation must have a non-empty Contents describing its target; add the "
           "description."),
    UaRule("PDFUA1-TRAPNET-ANNOTATION-001", "7.18.2",
           "The document must not contain visible TrapNet annotations; remove them."),
    UaRule("PDFUA1-PRINTER-MARK-ARTIFACT-001", "7.18.8",
           "PrinterMark annotations must not be part of the logical structure; remove them from "
           "the structure tree."),
    UaRule("PDFUA1-PAGE-TABS-001", "7.18.3",
           "Every page with annotations must have Tabs set to S, so that the tab order follows "
           "the structure; add the entry to the page."),
    UaRule("PDFUA1-FORM-FIELD-TU-ALT-001", "7.18.1",
           "Every form field must have a non-empty TU entry or an Alt on its structure element; "
           "add a description of the field."),
    UaRule("PDFUA1-WIDGET-FORM-TAG-001", "7.18.4",
           "Every widget annotation must be nested in a Form structure element; tag the form "
           "field."),
    UaRule("PDFUA1-MEDIA-CLIP-CT-001", "7.18.6.2",
           "A media clip data dictionary must have a CT entry with the content type; add it."),
    UaRule("PDFUA1-MEDIA-CLIP-ALT-001", "7.18.6.2",
           "A media clip data dictionary must have an Alt entry with an alternate description; "
           "add it."),
    # Fonts
    UaRule("PDFUA1-TYPE0-CID-SYSTEM-INFO-001", "7.21.3.1",
           "The CIDSystemInfo of a Type 0 font's CMap and of its CIDFont must be compatible; "
           "embed the font with a CMap of its own character collection or with Identity-H or "
           "Identity-V."),
    UaRule("PDFUA1-CIDTOGIDMAP-001", "7.21.3.2",
           "An embedded Type 2 CIDFont must have a CIDToGIDMap that is Identity or a stream; "
           "add the map."),
    UaRule("PDFUA1-CMAP-EMBEDDING-001", "7.21.3.3",
           "Every CMap that is not one of the predefined CMaps of ISO 32000-1 must be embedded; "
           "embed the CMap."),
    UaRule("PDFUA1-CMAP-WMODE-001", "7.21.3.3",
           "The WMode in an embedded CMap's stream dictionary must agree with the WMode in the "
           "CMap data; correct the dictionary entry."),
    UaRule("PDFUA1-CMAP-REFERENCE-001", "7.21.3.3",
           "An embedded CMap may refer (through UseCMap) only to a predefined CMap; embed a CMap "
           "that does not depend on another non-predefined one."),
    UaRule("PDFUA1-FONT-EMBEDDING-001", "7.21.4.1",
           "The program of every font used to render text must be embedded (text in rendering "
           "mode 3 is exempt); embed the font."),
    UaRule("PDFUA1-FONT-GLYPH-PRESENCE-001", "7.21.4.1",
           "Every glyph that rendered text takes from an embedded font program must be present "
           "in it; embed the font again with all glyphs used."),
    UaRule("PDFUA1-FONT-TYPE1-CHARSET-001", "7.21.4.2",
           "The CharSet of an embedded Type 1 font subset must list exactly the glyphs of the "
           "embedded program; correct the CharSet or remove it."),
    UaRule("PDFUA1-CID-SUBSET-CIDSET-001", "7.21.4.2",
           "The CIDSet of an embedded CIDFont subset must include every CID of the embedded "
           "program; correct the CIDSet or remove it."),
    UaRule("PDFUA1-FONT-GLYPH-WIDTH-001", "7.21.5",
           "The widths in a font dictionary (Widths or W) must agree with the advance widths of "
           "the embedded program for every glyph used; correct the widths or embed the matching "
           "font program."),
    UaRule("PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001", "7.21.6",
           "A non-symbolic TrueType font must use MacRomanEncoding or WinAnsiEncoding, with "
           "Differences, if any, naming only standard glyph names, and its embedded program "
           "must have a Microsoft Unicode cmap; correct the encoding or embed such a program."),
    UaRule("PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001", "7.21.6",
           "The program of a non-symbolic TrueType font must contain a cmap subtable besides a "
           "Microsoft Symbol one; embed the font with a Unicode or Macintosh Roman cmap."),
    UaRule("PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001", "7.21.6",
           "A symbolic TrueType font must not have an Encoding entry; remove it."),
    UaRule("PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001", "7.21.6",
           "The program of a symbolic TrueType font must contain exactly one cmap subtable or a "
           "Microsoft Symbol one; embed the font with such a cmap."),
    UaRule("PDFUA1-FONT-UNICODE-MAPPING-001", "7.21.7",
           "Every font used for rendered text must map each character code it shows to Unicode, "
           "through a ToUnicode CMap or standard glyph names; add a complete ToUnicode CMap."),
    UaRule("PDFUA1-FONT-UNICODE-VALUE-001", "7.21.7",
           "A ToUnicode CMap must not map a code to U+0000, U+FEFF or U+FFFE; map the codes to "
           "the characters they show."),
    UaRule("PDFUA1-NOTDEF-GLYPH-001", "7.21.8",
           "Rendered text must not show the .notdef glyph; use a font that contains the "
           "characters or correct the character codes."),
)


# ---------------------------------------------------------------------------------------------
# From the rules to the ids reports carry

# The prefix a PDF/A-2 or PDF/A-3 report writes instead of PDFA1B- and PDFA1A-.
REPORT_PREFIX: Dict[ValidationProfile, str] = {
    _P.PDF_A_2B: "PDFA2B", _P.PDF_A_2A: "PDFA2A", _P.PDF_A_2U: "PDFA2U",
    _P.PDF_A_3B: "PDFA3B", _P.PDF_A_3A: "PDFA3A", _P.PDF_A_3U: "PDFA3U",
}

STANDARD = {"1": "ISO 19005-1", "2": "ISO 19005-2", "3": "ISO 19005-3", "ua": "ISO 14289-1"}


def reported_id(rule_id: str, profile: ValidationProfile) -> str:
    """The id a report of `profile` carries for the source id `rule_id`."""
    prefix = REPORT_PREFIX.get(profile)
    if prefix and rule_id.startswith(("PDFA1A-", "PDFA1B-")):
        return f"{prefix}-{rule_id[7:]}"
    return rule_id


def _clause(standard: str, number: str) -> str:
    return f"{STANDARD[standard]} {number}" if number else ""


@lru_cache(maxsize=None)
def _catalogue() -> Tuple[RuleInfo, ...]:
    order = list(ValidationProfile)
    entries: Dict[str, RuleInfo] = {}

    def add(info: RuleInfo) -> None:
        # A report id stands for one requirement: two rules never share one.
        if info.rule_id in entries:
            raise ValueError(f"{info.rule_id} is catalogued twice")
        entries[info.rule_id] = info

    for rule in PDFA_RULES:
        by_id: Dict[str, List[ValidationProfile]] = {}
        for profile in sorted(rule.profiles, key=order.index):
            by_id.setdefault(reported_id(rule.rule_id, profile), []).append(profile)
        for rule_id, profiles in by_id.items():
            part = "1" if rule_id.startswith("PDFA1") else rule_id[4]
            later = part != "1"
            description = rule.description_23 if later and rule.description_23 else \
                rule.description
            add(RuleInfo(rule_id, tuple(profiles), rule.category, description,
                         _clause(part, rule.clause_2 if later else rule.clause_1)))
    for ua in UA_RULES:
        add(RuleInfo(ua.rule_id, (_P.PDF_UA_1,), ua.category, ua.description,
                     _clause("ua", ua.clause)))
    return tuple(entries[rule_id] for rule_id in sorted(entries))
