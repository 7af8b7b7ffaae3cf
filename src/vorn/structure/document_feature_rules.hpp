#pragma once
// The rules over the document-feature findings: catalog entries, page boxes, presentation
// steps, permissions, optional content and embedded files. PDF/A-1 reports two flags; PDF/A-2
// and PDF/A-3 aggregate one list per rule in a fixed table order; PDF/UA-1 reports the
// optional-content and file-name lists. File specifications reached from actions are found by
// the action inspection; the rules that also cover them take just that list.

#include <set>
#include <span>

#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/structure/document_features.hpp"

namespace vorn {

// PDF/A. `action_file_specs_missing_f_or_uf`: action targets that embed a file without both
// file names, reported as an entry of their own after the document's.
// `marked_content_associations`: file specifications that /AF marked content in executed
// content associates, which the document-level association set cannot see.
void validate_document_features(ValidationProfile profile, const DocumentFeatureSummary& features,
                                std::span<const RuleFailure> action_file_specs_missing_f_or_uf,
                                const std::set<PdfObjectId>& marked_content_associations,
                                ValidationFailures& failures);

// PDF/UA-1: configuration names and /AS, then empty or missing file names, the document's and
// (as a separate entry) the actions'.
void validate_optional_content_and_file_names(
    const DocumentFeatureSummary& features,
    std::span<const RuleFailure> action_file_specs_missing_or_empty_f_or_uf,
    ValidationFailures& failures);

}  // namespace vorn
