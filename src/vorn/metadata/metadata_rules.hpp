#pragma once
// The rules on the catalog's metadata entry, the XMP packet and the identification schemas,
// one function per step of the rule order so the frame can place its checkpoints between
// them. Every entry has category Metadata and names the metadata stream.

#include <cstdint>

#include "vorn/core/document.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"

namespace vorn {

// PDF/A.
void validate_pdfa_metadata_structure(const PdfDocument& document, ValidationFailures& out);
void validate_pdfa_metadata_filter(const PdfDocument& document, ValidationFailures& out);
void validate_xmp_parse_error(const PdfDocument& document, ValidationFailures& out);
// Packet header bytes and encoding attributes, and (PDF/A-2 and 3) the UTF-8 encoding.
void validate_xmp_packet(ValidationProfile profile, const PdfDocument& document,
                         ValidationFailures& out);
void validate_pdfa_identification_prefixes(ValidationProfile profile, const PdfDocument& document,
                                           ValidationFailures& out);
void validate_pdfa_identification_schema(const PdfDocument& document, ValidationFailures& out);
// The part rule and the conformance rule of the profile's level.
void validate_pdfa_identification_values(ValidationProfile profile, const PdfDocument& document,
                                         ValidationFailures& out);

// PDF/UA.
void validate_pdfua_identification_schema(const PdfDocument& document, ValidationFailures& out);
void validate_pdfua_identification_part(const PdfDocument& document, ValidationFailures& out);
// One prefix test: part, amd or corr (the PDF/UA schema has no conformance property).
void validate_pdfua_identification_prefix(const PdfDocument& document,
                                          IdentificationProperty property, ValidationFailures& out);
void validate_pdfua_metadata_structure(const PdfDocument& document, ValidationFailures& out);
void validate_pdfua_metadata_title(const PdfDocument& document, ValidationFailures& out);
void validate_pdfua_metadata_language(const PdfDocument& document, bool catalog_contains_lang,
                                      ValidationFailures& out);

}  // namespace vorn
