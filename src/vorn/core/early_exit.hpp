#pragma once
// The early-exit run: the same preparation, pipeline and rules as the exhaustive run, but it
// stops at the first stage whose rules fail and answers only yes or no.

#include "vorn/core/driver.hpp"

namespace vorn {

Validated<ComplianceResult> validate_bytes_lazy(ByteView bytes,
                                                std::optional<ValidationProfile> profile,
                                                const SafetyLimits& limits);
Validated<ComplianceResult> validate_pdf_lazy(ByteView path, const ValidationOptions& options);
Validated<bool> is_pdf_compliant(ByteView path, const ValidationOptions& options);
Validated<bool> is_pdf_compliant_bytes(ByteView bytes, const ValidationOptions& options);

}  // namespace vorn
