/*
 * Turns the document feature findings into conformance failures, according to the profile's PDF/A
 * or PDF/UA rules. validate_document_features raises two catalog flags for PDF/A part 1. For parts
 * 2 and 3 it aggregates the finding lists under their rule ids, then adds the associated-file
 * checks for part 3 or the embedded-file PDF/A check for part 2. Other profiles get no failures
 * from it. validate_optional_content_and_file_names reports the PDF/UA-1 optional content and file
 * name rules with no location.
 */
#include "vorn/structure/document_feature_rules.hpp"

#include <vector>

#include "vorn/core/aggregation.hpp"

namespace vorn {

namespace {

bool is_pdfa_3(ValidationProfile profile) { return pdfa_part(profile) == 3; }

// At most one failure is added per call, and only when raised is true. It is tied to the catalog
// id passed in.
void push_flag(bool raised, const char* rule_id, const char* message,
               std::optional<PdfObjectId> object_id, ValidationFailures& failures) {
    if (raised) failures.push(failure(rule_id, message, object_id, FailureCategory::Conformance));
}

}  // namespace

void validate_document_features(ValidationProfile profile, const DocumentFeatureSummary& features,
                                std::span<const RuleFailure> action_file_specs_missing_f_or_uf,
                                const std::set<PdfObjectId>& marked_content_associations,
                                ValidationFailures& failures) {
    // Part 1 returns after its two flags, so none of the list rules below apply to it.
    if (is_pdfa_1(profile)) {
        push_flag(features.contains_embedded_files_name, "PDFA1B-NAMES-EMBEDDED-FILES-001",
                  "the catalog Names dictionary contains an EmbeddedFiles entry",
                  features.catalog_id, failures);
        push_flag(features.contains_optional_content, "PDFA1B-OPTIONAL-CONTENT-001",
                  "the document catalog contains an OCProperties entry", features.catalog_id,
                  failures);
        return;
    }
    if (!is_pdfa_2_or_3(profile)) return;
    // Two rows share the F-and-UF rule id: file specs from the feature summary and those found in
    // actions, which the caller passes in separately. Both feed the same rule.
    const FindingsRow rows[] = {
        {features.invalid_page_boundaries, "PDFA1B-PAGE-BOUNDARY-001"},
        {features.pages_with_pres_steps, "PDFA1B-PRES-STEPS-001"},
        {features.catalog_with_requirements, "PDFA1B-CATALOG-REQUIREMENTS-001"},
        {features.catalog_with_alternate_presentations, "PDFA1B-ALTERNATE-PRESENTATIONS-001"},
        {features.catalog_with_needs_rendering, "PDFA1B-CATALOG-NEEDS-RENDERING-001"},
        {features.permissions_with_invalid_keys, "PDFA1B-PERMS-ENTRIES-001"},
        {features.acro_forms_with_xfa, "PDFA1B-ACROFORM-XFA-001"},
        {features.optional_content_missing_names, "PDFA1B-OPTIONAL-CONTENT-NAME-001"},
        {features.optional_content_duplicate_names, "PDFA1B-OPTIONAL-CONTENT-DUPLICATE-NAME-001"},
        {features.optional_content_invalid_orders, "PDFA1B-OPTIONAL-CONTENT-ORDER-001"},
        {features.optional_content_as_entries, "PDFA1B-OPTIONAL-CONTENT-AS-001"},
        {features.signature_refs_with_digest_keys, "PDFA1B-SIGNATURE-REFERENCE-001"},
        {features.file_specs_missing_f_or_uf, "PDFA1B-FILE-SPEC-F-AND-UF-001"},
        {action_file_specs_missing_f_or_uf, "PDFA1B-FILE-SPEC-F-AND-UF-001"},
    };
    aggregate_rows(rows, failures);
    if (is_pdfa_3(profile)) {
        std::vector<RuleFailure> not_associated;
        for (const RuleFailure& finding : features.file_specs_not_associated) {
            const auto& id = finding.object_id;
            // A finding is dropped only when it has an object id that marked content associates.
            // For example, a spec at 12 0 R in the set is dropped, and a finding without an id is
            // always kept.
            if (id && marked_content_associations.count(*id)) continue;
            not_associated.push_back(finding);
        }
        const FindingsRow associated[] = {
            {features.embedded_files_with_invalid_mime, "PDFA1B-EMBEDDED-FILE-MIME-001"},
            {features.file_specs_missing_af_relationship, "PDFA1B-FILE-SPEC-AF-RELATIONSHIP-001"},
            {not_associated, "PDFA1B-FILE-SPEC-ASSOCIATION-001"},
        };
        aggregate_rows(associated, failures);
    } else {
        // Reached only for part 2, since part 1 has already returned and part 3 takes the branch
        // above.
        aggregate_failures(features.embedded_files_not_pdfa, "PDFA1B-EMBEDDED-FILE-PDFA-001",
                           failures);
    }
}

void validate_optional_content_and_file_names(
    const DocumentFeatureSummary& features,
    std::span<const RuleFailure> action_file_specs_missing_or_empty_f_or_uf,
    ValidationFailures& failures) {
    // lists and rule_ids are parallel arrays paired by index, so an entry added to one needs its
    // partner at the same position in the other.
    const std::span<const RuleFailure> lists[] = {
        features.optional_content_missing_names,
        features.optional_content_as_entries,
        features.file_specs_missing_or_empty_f_or_uf,
        action_file_specs_missing_or_empty_f_or_uf,
    };
    const char* rule_ids[] = {
        "PDFUA1-OPTIONAL-CONTENT-NAME-001",
        "PDFUA1-OPTIONAL-CONTENT-AS-001",
        "PDFUA1-FILE-SPEC-F-AND-UF-001",
        "PDFUA1-FILE-SPEC-F-AND-UF-001",
    };
    for (std::size_t i = 0; i < std::size(lists); ++i) {
        aggregate_failures_with_location(lists[i], rule_ids[i], std::nullopt, failures);
    }
}

}  // namespace vorn
