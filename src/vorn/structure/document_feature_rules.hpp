#pragma once
// The PDF/A rules over the document-feature findings: catalog entries, page boxes,
// presentation steps, permissions, optional content and embedded files. PDF/A-1 reports two
// flags; PDF/A-2 and PDF/A-3 aggregate one list per rule in a fixed table order. The PDF/UA
// rules over the same lists are evaluated by the rule frame itself.

#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/structure/document_features.hpp"

namespace vorn {

void validate_document_features(ValidationProfile profile, const DocumentFeatureSummary& features,
                                ValidationFailures& failures);

}  // namespace vorn
