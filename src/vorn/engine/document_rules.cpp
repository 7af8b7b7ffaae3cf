/*
 * Holds the document-level rules, each reading only the document summary, the document-feature
 * summary or the content summary. Each adds at most one entry, except the Form XObject rule, which
 * adds one per offending form. None of them stops early, so callers decide which to run and in
 * what order.
 */
#include "vorn/engine/document_rules.hpp"

#include <vector>

#include "vorn/core/aggregation.hpp"
#include "vorn/core/text_format.hpp"

namespace vorn {

void validate_encryption(const PdfDocument& document, ValidationFailures& failures) {
    // An unencrypted document passes, and an encrypted one gets one entry with no object id.
    if (!document.encrypted) return;
    failures.push(failure("PDFA1B-ENCRYPTION-001", "PDF/A-1b does not permit encryption",
                          std::nullopt, FailureCategory::Conformance));
}

void validate_encryption_permissions(const PdfDocument& document, ValidationFailures& failures) {
    if (!document.encrypted) return;
    // 512 is 1<<9, which is bit 10 counting from 1. An absent permissions value counts as unset,
    // so the entry is added.
    const bool bit10 =
        document.encryption_permissions && (*document.encryption_permissions & 512) != 0;
    if (bit10) return;
    failures.push(failure("PDFUA1-ENCRYPTION-P-001",
                          "an encrypted document must contain an encryption-dictionary /P "
                          "entry with bit 10 set",
                          document.encryption_dictionary_object, FailureCategory::Conformance));
}

void validate_catalog_presence(const PdfDocument& document, ValidationFailures& failures) {
    if (document.catalog_present) return;
    failures.push(failure("PDFA1B-CATALOG-001",
                          "document trailer does not resolve to a Catalog dictionary",
                          document.catalog_reference, FailureCategory::Conformance));
}

void validate_viewer_preferences(const DocumentFeatureSummary& features,
                                 ValidationFailures& failures) {
    // Passes only for a ViewerPreferences dictionary whose display_doc_title compares equal to
    // true. The entry falls back to the catalog id when the preferences object has no id.
    if (features.viewer_preferences_is_dictionary && features.display_doc_title == true) return;
    failures.push(failure("PDFUA1-VIEWER-PREFERENCES-001",
                          "the document catalog ViewerPreferences dictionary must contain "
                          "boolean /DisplayDocTitle true",
                          features.viewer_preferences_object_id
                              ? features.viewer_preferences_object_id
                              : features.catalog_id,
                          FailureCategory::Conformance));
}

void validate_embedded_file_specifications(ValidationProfile profile,
                                           std::span<const RuleFailure> document_file_specs,
                                           std::span<const RuleFailure> action_file_specs,
                                           ValidationFailures& failures) {
    // Only PDF/A-1 profiles run this rule. Document-walk findings are joined ahead of action-walk
    // ones into a single entry, and when there are no findings nothing is added.
    if (!is_pdfa_1(profile)) return;
    aggregate_failures(joined_findings(document_file_specs, action_file_specs),
                       "PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", failures);
}

void validate_form_structure(const ContentExecutionSummary& content, ValidationFailures& failures) {
    for (const auto& [id, use] : content.form_xobjects) {
        // Forms without MCIDs, or with fewer than two references, are skipped. The object number
        // and generation appear in the message as well as the entry's id.
        if (!use.contains_mcid || use.references < 2) continue;
        failures.push(
            failure("PDFUA1-FORM-STRUCTURE-001",
                    format_text("Form XObject ({}, {}) contains marked content with MCIDs and is "
                                "referenced {} times; its semantic parent is not unique",
                                id.object_number, id.generation, use.references),
                    id, FailureCategory::Conformance));
    }
}

}  // namespace vorn
