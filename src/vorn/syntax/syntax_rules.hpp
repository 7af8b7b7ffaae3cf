#pragma once
// The rules of the syntax family: the file header and trailer identifiers, the implementation
// limits, streams and signatures, and the UTF-8 of names. The inspections of this folder
// (file_structure, object_limits, stream_safety, unicode_names) fill their summaries; these
// functions turn the summaries into report entries, and the rule frame calls them in its order.

#include <span>

#include "vorn/core/document.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/syntax/file_structure.hpp"
#include "vorn/syntax/object_limits.hpp"
#include "vorn/syntax/stream_safety.hpp"

namespace vorn {

// The three PDF/A header rules: header line, binary comment, data after %%EOF.
void validate_header(ValidationProfile profile, const HeaderSummary& header,
                     ValidationFailures& failures);
// The two PDF/A trailer-identifier tests; `document` supplies the reader's own ID.
bool trailer_id_fails(ValidationProfile profile, const HeaderSummary& header,
                      const PdfDocument& document);
bool linearized_trailer_id_fails(ValidationProfile profile, const HeaderSummary& header);
void validate_trailer_id(ValidationProfile profile, const HeaderSummary& header,
                         const PdfDocument& document, ValidationFailures& failures);
void validate_linearized_trailer_id(ValidationProfile profile, const HeaderSummary& header,
                                    ValidationFailures& failures);
// PDF/UA-1: the header line must be %PDF-1.0 to %PDF-1.7.
void validate_pdfua_header(const HeaderSummary& header, ValidationFailures& failures);

// The limit rules of the PDF/A profiles.
void validate_object_limits(ValidationProfile profile, const ObjectLimitsSummary& limits,
                            const ContentLimitFindings& content, ValidationFailures& failures);

// External data, filters and signatures, the PDF/A-2/3 inline-image filter rule, then the
// cross-reference, hexadecimal-string, object-syntax and stream-framing rules.
void validate_stream_safety(ValidationProfile profile, const StreamSafetySummary& summary,
                            const ContentStreamFindings& content, ValidationFailures& failures);

// PDF/A-2 and PDF/A-3: names in the file (unicode_names) and structure types (the structure
// inspection's finding) that are not UTF-8, as one entry.
void validate_unicode_names(ValidationProfile profile, std::span<const RuleFailure> names,
                            std::span<const RuleFailure> structure_types,
                            ValidationFailures& failures);

}  // namespace vorn
