#pragma once
// The rules over the logical structure and language: MarkInfo, the structure tree root and
// its role map, the PDF/UA element and table rules, headings, and the language rules. Each
// function reports in the order of its rule table; the rule frame calls them at their places.
// Rules that also read other inspectors' findings take just those lists.

#include <span>
#include <string_view>

#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/structure/document_features.hpp"

namespace vorn {

// Unless MarkInfo is a dictionary with /Marked true: one entry on MarkInfo, else the catalog.
void validate_mark_info(const DocumentFeatureSummary& features, ValidationFailures& failures,
                        std::string_view rule_id, std::string_view message);
void validate_tagged_document(const DocumentFeatureSummary& features, ValidationFailures& failures);
void validate_pdfua_tagged_document(const DocumentFeatureSummary& features,
                                    ValidationFailures& failures);
void validate_suspects(const DocumentFeatureSummary& features, ValidationFailures& failures);
void validate_struct_tree_root_presence(const DocumentFeatureSummary& features,
                                        ValidationFailures& failures, std::string_view rule_id,
                                        std::string_view message);
// PDF/UA-1: the catalog must have a StructTreeRoot.
void validate_pdfua_struct_tree_root(const DocumentFeatureSummary& features,
                                     ValidationFailures& failures);
// PDF/UA-1: the role map must have no cycle, resolve every type, remap no standard type.
void validate_role_map(const DocumentFeatureSummary& features, ValidationFailures& failures);
// The conformance-level-a PDF/A rules on the root and its role map.
void validate_structure_tree(const DocumentFeatureSummary& features, ValidationFailures& failures);
// PDF/UA-1: parent, kid, table, figure, formula and Note rules.
void validate_structure_elements(const DocumentFeatureSummary& features,
                                 ValidationFailures& failures);
// PDF/UA-1: heading nesting, several H kids, H among H1-H6.
void validate_headings(const DocumentFeatureSummary& features, ValidationFailures& failures);

// Conformance level a: malformed tags, the structure's and the content's as two entries.
void validate_pdfa_language(std::span<const RuleFailure> document_findings,
                            std::span<const RuleFailure> content_findings,
                            ValidationFailures& failures);
// PDF/UA-1: malformed tags of the structure and of the content as one entry.
void validate_language_tags(std::span<const RuleFailure> document_findings,
                            std::span<const RuleFailure> content_findings,
                            ValidationFailures& failures);
// PDF/UA-1: text whose language cannot be determined; a catalog /Lang decides for it.
void validate_missing_language(std::string_view rule_id, bool catalog_contains_lang,
                               std::span<const RuleFailure> findings, ValidationFailures& failures);
// PDF/UA-1: the language of the structure's ActualText, Alt and E entries, as above.
void validate_pdfua_description_languages(const DocumentFeatureSummary& features,
                                          ValidationFailures& failures);

}  // namespace vorn
