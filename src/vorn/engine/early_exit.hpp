#pragma once
// The early-exit run: the same preparation, pipeline and rules as the exhaustive run, but it
// stops at the first stage whose rules fail and answers only yes or no.

#include "vorn/engine/driver.hpp"
#include "vorn/engine/pipeline.hpp"
#include "vorn/syntax/file_structure.hpp"

namespace vorn {

Validated<ComplianceResult> validate_bytes_lazy(ByteView bytes,
                                                std::optional<ValidationProfile> profile,
                                                const SafetyLimits& limits);
// The same, for an embedded document met while another run judges its embedded files; the
// count is that of the call that started the outermost run.
Validated<ComplianceResult> validate_bytes_lazy_nested(ByteView bytes,
                                                       std::optional<ValidationProfile> profile,
                                                       const SafetyLimits& limits,
                                                       NestedDocuments& nested);
// An embedded PDF passes when it conforms to PDF/A-1b or, failing that, to PDF/A-2b. Safety
// limits of those runs (and exceeding the count of embedded documents, with the depth error)
// end the judging run; every other error means the document does not conform.
Result<bool> embedded_document_conforms(ByteView bytes, const SafetyLimits& limits,
                                        NestedDocuments& nested);
Validated<ComplianceResult> validate_pdf_lazy(ByteView path, const ValidationOptions& options);
Validated<bool> is_pdf_compliant(ByteView path, const ValidationOptions& options);
Validated<bool> is_pdf_compliant_bytes(ByteView bytes, const ValidationOptions& options);

// The cheap pre-check: true when a rule the frame evaluates before its first stage boundary,
// and that needs nothing but the document summary and the header, fails, so the run can
// answer "no" without running any inspector. It evaluates the frame's own rows.
bool has_preflight_failure(const PdfDocument& document, const HeaderSummary& header,
                           ValidationProfile profile);

}  // namespace vorn
