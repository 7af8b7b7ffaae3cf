/*
 * Turns the structure fields of a DocumentFeatureSummary, and lists of findings gathered
 * elsewhere, into conformance failures, each under its own rule id. The flag rules for MarkInfo,
 * Suspects, StructTreeRoot and RoleMap push at most one failure per check. That failure is placed
 * on the most specific object known: MarkInfo's own id, the StructTreeRoot id, or the catalog. The
 * element and heading rules pass tables of finding lists and rule ids to
 * aggregate_rows_with_location, and the language rules pass RuleFailure spans to
 * aggregate_failures_with_location. The functions hold no state and only append, so the order of
 * calls fixes only the order of the failures.
 */
#include "vorn/structure/structure_rules.hpp"

#include <string>
#include <vector>

#include "vorn/core/aggregation.hpp"

namespace vorn {
namespace {

// Prefers the StructTreeRoot id and falls back to the catalog id. For example, a root at 12 0
// gives 12 0, and a missing or direct root gives the catalog. When both are empty the failure
// carries no object.
std::optional<PdfObjectId> root_or_catalog(const DocumentFeatureSummary& features) {
    return features.struct_tree_root_object_id ? features.struct_tree_root_object_id
                                               : features.catalog_id;
}

// Every failure pushed in this file is in the Conformance category. The views are copied into
// owned strings because failure takes std::string.
void push(ValidationFailures& failures, std::string_view rule_id, std::string_view message,
          std::optional<PdfObjectId> object_id) {
    failures.push(failure(std::string(rule_id), std::string(message), object_id,
                          FailureCategory::Conformance));
}

// These messages are shared by the PDF/UA and the PDF/A role-map rules, so both report the same
// wording.
constexpr const char* kRoleMapCycle =
    "the StructTreeRoot RoleMap must not contain a circular mapping";
constexpr const char* kUnmappedType =
    "every non-standard structure type must resolve through RoleMap to a standard structure type";
constexpr const char* kStandardRemap = "a standard structure type must not be remapped";

}  // namespace

// The check passes only when MarkInfo is a dictionary and /Marked compares equal to true. A
// MarkInfo that is missing, a stream or another object fails, and so does a /Marked that is false
// or not set. Each failure is one entry.
void validate_mark_info(const DocumentFeatureSummary& features, ValidationFailures& failures,
                        std::string_view rule_id, std::string_view message) {
    if (features.mark_info_is_dictionary && features.marked == true) return;
    // A MarkInfo given directly in the catalog has no id of its own, so such failures point at the
    // catalog instead.
    push(failures, rule_id, message,
         features.mark_info_object_id ? features.mark_info_object_id : features.catalog_id);
}

// This is the same MarkInfo check as the PDF/UA one below, under the PDF/A-1a rule id.
void validate_tagged_document(const DocumentFeatureSummary& features,
                              ValidationFailures& failures) {
    validate_mark_info(
        features, failures, "PDFA1A-TAGGED-DOCUMENT-001",
        "the document catalog MarkInfo dictionary must contain boolean /Marked true");
}

void validate_pdfua_tagged_document(const DocumentFeatureSummary& features,
                                    ValidationFailures& failures) {
    validate_mark_info(
        features, failures, "PDFUA1-TAGGED-DOCUMENT-001",
        "the document catalog MarkInfo dictionary must contain boolean /Marked true");
}

void validate_suspects(const DocumentFeatureSummary& features, ValidationFailures& failures) {
    // Only an explicit true fails; a /Suspects that is false or not set passes.
    if (features.suspects != true) return;
    push(failures, "PDFUA1-SUSPECTS-001",
         "the document catalog MarkInfo dictionary must not contain boolean /Suspects true",
         features.mark_info_object_id ? features.mark_info_object_id : features.catalog_id);
}

// Only the presence of the entry is tested, not whether it resolves to a dictionary. When it is
// missing the root id is empty, so the failure points at the catalog.
void validate_struct_tree_root_presence(const DocumentFeatureSummary& features,
                                        ValidationFailures& failures, std::string_view rule_id,
                                        std::string_view message) {
    if (features.struct_tree_root_present) return;
    push(failures, rule_id, message, root_or_catalog(features));
}

void validate_pdfua_struct_tree_root(const DocumentFeatureSummary& features,
                                     ValidationFailures& failures) {
    validate_struct_tree_root_presence(
        features, failures, "PDFUA1-STRUCT-TREE-ROOT-001",
        "the document catalog must contain a StructTreeRoot entry describing the logical "
        "structure hierarchy");
}

// The three checks are independent, so one document can get all three failures, each on the root
// or the catalog.
void validate_role_map(const DocumentFeatureSummary& features, ValidationFailures& failures) {
    const auto object = root_or_catalog(features);
    if (features.struct_tree_role_map_has_cycle) {
        push(failures, "PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", kRoleMapCycle, object);
    }
    if (features.struct_tree_has_unmapped_type) {
        push(failures, "PDFUA1-STRUCT-TREE-ROLE-MAP-001", kUnmappedType, object);
    }
    if (features.struct_tree_role_map_has_standard_remap) {
        push(failures, "PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001", kStandardRemap, object);
    }
}

// Unlike the PDF/UA presence rule, this also fails when the root exists but does not resolve to a
// dictionary.
void validate_structure_tree(const DocumentFeatureSummary& features, ValidationFailures& failures) {
    const auto object = root_or_catalog(features);
    if (!(features.struct_tree_root_present && features.struct_tree_root_valid)) {
        push(failures, "PDFA1A-STRUCT-TREE-ROOT-001",
             "the document catalog must contain a StructTreeRoot entry describing the logical "
             "structure hierarchy",
             object);
    }
    // ISO 19005-1 6.8.3.4 and 19005-2 6.7.3.4 ask only that every type in use ends at a
    // standard type; a cycle among names nobody uses, or a standard type remapped (forbidden
    // by ISO 14289-1 7.1 alone), leaves every element's type as it was.
    if (features.struct_tree_role_map_cycle_in_use) {
        push(failures, "PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", kRoleMapCycle, object);
    }
    // A type that runs into a cycle does not resolve either, so a used cycle normally brings this
    // failure along with the one above.
    if (features.struct_tree_has_unmapped_type) {
        push(failures, "PDFA1A-STRUCT-TREE-ROLE-MAP-001", kUnmappedType, object);
    }
}

// Binds the StructureFindings part of the summary, so the table below can read its lists directly.
void validate_structure_elements(const DocumentFeatureSummary& features,
                                 ValidationFailures& failures) {
    const StructureFindings& s = features;
    // Each row pairs one finding list with its rule id, and the failures follow the row order. New
    // rules belong at the place in this table where they should be reported.
    const FindingsRow rows[] = {
        {s.structure_elements_missing_parent, "PDFUA1-STRUCT-ELEMENT-PARENT-001"},
        {s.form_elements_without_role_with_invalid_children, "PDFUA1-FORM-CHILDREN-001"},
        {s.toci_elements_not_contained_in_toc, "PDFUA1-TOCI-PARENT-001"},
        {s.tr_elements_not_contained_in_table_section, "PDFUA1-TR-PARENT-001"},
        {s.li_elements_not_contained_in_list, "PDFUA1-LI-PARENT-001"},
        {s.lbody_elements_not_contained_in_li, "PDFUA1-LBODY-PARENT-001"},
        {s.thead_elements_not_contained_in_table, "PDFUA1-THEAD-PARENT-001"},
        {s.tbody_elements_not_contained_in_table, "PDFUA1-TBODY-PARENT-001"},
        {s.tfoot_elements_not_contained_in_table, "PDFUA1-TFOOT-PARENT-001"},
        {s.th_elements_not_contained_in_tr, "PDFUA1-TH-PARENT-001"},
        {s.td_elements_not_contained_in_tr, "PDFUA1-TD-PARENT-001"},
        {s.tr_elements_with_invalid_children, "PDFUA1-TR-KIDS-001"},
        {s.toc_elements_with_invalid_children, "PDFUA1-TOC-KIDS-001"},
        {s.toc_elements_with_caption_not_first, "PDFUA1-TOC-CAPTION-001"},
        {s.list_elements_with_caption_not_first, "PDFUA1-L-CAPTION-001"},
        {s.list_elements_with_invalid_children, "PDFUA1-L-KIDS-001"},
        {s.list_items_with_invalid_children, "PDFUA1-LI-KIDS-001"},
        {s.table_elements_with_invalid_children, "PDFUA1-TABLE-KIDS-001"},
        {s.thead_elements_with_invalid_children, "PDFUA1-THEAD-KIDS-001"},
        {s.tbody_elements_with_invalid_children, "PDFUA1-TBODY-KIDS-001"},
        {s.tfoot_elements_with_invalid_children, "PDFUA1-TFOOT-KIDS-001"},
        {s.table_elements_with_multiple_captions, "PDFUA1-TABLE-CAPTION-COUNT-001"},
        {s.table_elements_with_caption_not_first_or_last, "PDFUA1-TABLE-CAPTION-POSITION-001"},
        {s.table_elements_with_multiple_theads, "PDFUA1-TABLE-THEAD-COUNT-001"},
        {s.table_elements_with_multiple_tfoots, "PDFUA1-TABLE-TFOOT-COUNT-001"},
        {s.table_elements_with_tfoot_without_tbody, "PDFUA1-TABLE-TFOOT-TBODY-001"},
        {s.table_elements_with_thead_without_tbody, "PDFUA1-TABLE-THEAD-TBODY-001"},
        {s.table_elements_with_unequal_column_row_spans, "PDFUA1-TABLE-COLUMN-ROWSPAN-001"},
        {s.table_elements_with_unequal_row_column_spans, "PDFUA1-TABLE-ROW-COLUMNSPAN-001"},
        {s.table_cells_with_intersections, "PDFUA1-TABLE-CELL-INTERSECTION-001"},
        {s.table_cells_with_undetermined_headers, "PDFUA1-TABLE-HEADERS-SCOPE-001"},
        {s.table_cells_with_undefined_headers, "PDFUA1-TABLE-HEADERS-UNDEFINED-001"},
        {s.figure_elements_missing_alternative_text, "PDFUA1-FIGURE-ALTERNATIVE-TEXT-001"},
        {s.formula_elements_missing_alternative_text, "PDFUA1-FORMULA-ALTERNATIVE-TEXT-001"},
        {s.note_elements_missing_id, "PDFUA1-NOTE-ID-001"},
        {s.note_elements_with_duplicate_id, "PDFUA1-NOTE-ID-UNIQUE-001"},
    };
    // How many entries each row yields, and where they are placed, is decided by
    // aggregate_rows_with_location.
    aggregate_rows_with_location(rows, failures);
}

void validate_headings(const DocumentFeatureSummary& features, ValidationFailures& failures) {
    const StructureFindings& s = features;
    // Rows are in rule order: nesting, then the count of H kids, then H mixed with H1 to H6.
    const FindingsRow rows[] = {
        {s.heading_elements_with_invalid_nesting, "PDFUA1-HEADING-NESTING-001"},
        {s.structure_elements_with_multiple_h_children, "PDFUA1-HEADING-CHILD-COUNT-001"},
        {s.heading_elements_with_h_in_presence_of_hn, "PDFUA1-HEADING-STRUCTURE-001"},
    };
    aggregate_rows_with_location(rows, failures);
}

void validate_pdfa_language(std::span<const RuleFailure> document_findings,
                            std::span<const RuleFailure> content_findings,
                            ValidationFailures& failures) {
    // Two calls under one rule id keep the structure's and the content's findings as separate
    // entries. No fallback object is given.
    aggregate_failures_with_location(document_findings, "PDFA1A-LANG-001", std::nullopt, failures);
    aggregate_failures_with_location(content_findings, "PDFA1A-LANG-001", std::nullopt, failures);
}

void validate_language_tags(std::span<const RuleFailure> document_findings,
                            std::span<const RuleFailure> content_findings,
                            ValidationFailures& failures) {
    // The two lists are joined first, so the structure and content findings yield a single entry.
    aggregate_failures_with_location(joined_findings(document_findings, content_findings),
                                     "PDFUA1-LANGUAGE-TAG-001", std::nullopt, failures);
}

void validate_missing_language(std::string_view rule_id, bool catalog_contains_lang,
                               std::span<const RuleFailure> findings,
                               ValidationFailures& failures) {
    // A catalog /Lang supplies a language for every such string, so in that case the findings are
    // dropped entirely.
    if (catalog_contains_lang) return;
    aggregate_failures_with_location(findings, rule_id, std::nullopt, failures);
}

void validate_pdfua_description_languages(const DocumentFeatureSummary& features,
                                          ValidationFailures& failures) {
    // All three lists share the same catalog flag, but each is reported under its own rule id.
    const bool lang = features.catalog_contains_lang;
    validate_missing_language("PDFUA1-ACTUAL-TEXT-LANGUAGE-001", lang,
                              features.actual_text_language_failures, failures);
    validate_missing_language("PDFUA1-ALT-TEXT-LANGUAGE-001", lang,
                              features.alt_text_language_failures, failures);
    validate_missing_language("PDFUA1-E-TEXT-LANGUAGE-001", lang,
                              features.expansion_text_language_failures, failures);
}

}  // namespace vorn
