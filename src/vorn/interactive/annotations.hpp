#pragma once
// The annotation inspection: every annotation of every page, once. PDF/A restricts the
// types, the flags, the opacity, the colours and the form of the appearance dictionary;
// PDF/UA-1 wants every visible annotation reachable from the structure tree under the right
// type, with a text alternative and a language, and a tab order on every page that has
// annotations. One finding list per requirement; the rules (interactive_rules) choose by
// profile.
//
// Widgets are checked for tagging and descriptions by the form inspection.

#include <vector>

#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

struct AnnotationSummary {
    std::vector<RuleFailure> pages_missing_tabs;
    std::vector<RuleFailure> invalid_subtypes;
    std::vector<RuleFailure> invalid_subtypes_pdfa2;
    std::vector<RuleFailure> invalid_opacities;
    std::vector<RuleFailure> invalid_flags;
    std::vector<RuleFailure> invalid_flags_pdfa2;
    std::vector<RuleFailure> missing_flags_pdfa2;
    std::vector<RuleFailure> missing_appearances_pdfa2;
    std::vector<RuleFailure> color_uses;
    std::vector<RuleFailure> invalid_appearance_entries;
    std::vector<RuleFailure> invalid_button_appearances;
    std::vector<RuleFailure> invalid_other_appearances;
    std::vector<RuleFailure> annotations_not_nested_in_annot;
    std::vector<RuleFailure> links_not_nested_in_link;
    std::vector<RuleFailure> links_missing_contents;
    std::vector<RuleFailure> annotations_missing_contents_or_alt;
    std::vector<RuleFailure> trapnet_annotations;
    std::vector<RuleFailure> printer_mark_annotations;
    std::vector<RuleFailure> contents_language_failures;
};

// `run` false (the content execution met no annotation) returns the empty summary without
// reading anything. `catalog_contains_lang`: the catalog has a non-null /Lang.
Result<AnnotationSummary> inspect_annotations(const LoadedDocument& doc,
                                              const std::vector<PageEntry>& pages,
                                              bool catalog_contains_lang,
                                              const SafetyLimits& limits, bool run);

}  // namespace vorn
