#pragma once
// The document-level rules that belong to no inspector: encryption, the catalog, the viewer
// preferences, Form XObjects with more than one semantic parent, and embedded files in
// PDF/A-1 file specifications. They read the document summary and the summaries of several
// inspectors, which only the top floor may see together.

#include <span>

#include "vorn/content/executor.hpp"
#include "vorn/core/document.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/structure/document_features.hpp"

namespace vorn {

// PDF/A: no encryption at all.
void validate_encryption(const PdfDocument& document, ValidationFailures& failures);
// PDF/UA-1: an encrypted document must let assistive technology at its content (bit 10).
void validate_encryption_permissions(const PdfDocument& document, ValidationFailures& failures);
void validate_catalog_presence(const PdfDocument& document, ValidationFailures& failures);
void validate_viewer_preferences(const DocumentFeatureSummary& features,
                                 ValidationFailures& failures);
// PDF/A-1 file specifications must not embed files; the document walk's findings come first,
// then the action walk's, as one entry.
void validate_embedded_file_specifications(ValidationProfile profile,
                                           std::span<const RuleFailure> document_file_specs,
                                           std::span<const RuleFailure> action_file_specs,
                                           ValidationFailures& failures);
// One entry per Form XObject with MCIDs that is drawn more than once.
void validate_form_structure(const ContentExecutionSummary& content, ValidationFailures& failures);

}  // namespace vorn
