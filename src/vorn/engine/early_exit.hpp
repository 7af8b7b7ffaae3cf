#pragma once
// The early-exit run: the same preparation, pipeline and rules as the exhaustive run, but it
// stops at the first stage whose rules fail and answers only yes or no.

#include "vorn/engine/driver.hpp"
#include "vorn/syntax/file_structure.hpp"

namespace vorn {

Validated<ComplianceResult> validate_bytes_lazy(ByteView bytes,
                                                std::optional<ValidationProfile> profile,
                                                const SafetyLimits& limits);
Validated<ComplianceResult> validate_pdf_lazy(ByteView path, const ValidationOptions& options);
Validated<bool> is_pdf_compliant(ByteView path, const ValidationOptions& options);
Validated<bool> is_pdf_compliant_bytes(ByteView bytes, const ValidationOptions& options);

// The cheap pre-check: true when a rule the frame evaluates before its first stage boundary,
// and that needs nothing but the document summary and the header, fails, so the run can
// answer "no" without running any inspector. It evaluates the frame's own rows.
bool has_preflight_failure(const PdfDocument& document, const HeaderSummary& header,
                           ValidationProfile profile);

}  // namespace vorn
