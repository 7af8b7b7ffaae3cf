#pragma once
// The action inspection: everything the document can do by itself. Actions are reached from
// the catalog (/OpenAction, /AA), the outline tree, each page's /AA, each annotation's /A and
// /AA, each form field's /AA, and the /Next chains of all of these. PDF/A allows a few action
// types and page-turning named actions and forbids additional actions in most places; PDF/UA-1
// wants media clips described, outline entries in a known language and file specifications
// with both file names.
//
// Each indirect action, annotation, outline item and media clip is inspected once, at its
// first occurrence, which also ends cycles (an action whose /Next comes back to it). Outline
// siblings and /Next chains count as nesting, so a chain longer than the depth limit ends the
// inspection with the depth error.

#include <vector>

#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

struct ActionSummary {
    std::vector<RuleFailure> invalid_action_types;
    std::vector<RuleFailure> invalid_action_types_pdfa2;
    std::vector<RuleFailure> invalid_named_actions;
    std::vector<RuleFailure> widgets_with_actions;
    std::vector<RuleFailure> widgets_with_additional_actions;
    std::vector<RuleFailure> fields_with_additional_actions;
    std::vector<RuleFailure> catalog_with_additional_actions;
    std::vector<RuleFailure> pages_with_additional_actions;
    std::vector<RuleFailure> outline_entries;
    std::vector<RuleFailure> file_specs_with_embedded_files;
    std::vector<RuleFailure> file_specs_missing_f_or_uf;
    std::vector<RuleFailure> file_specs_missing_or_empty_f_or_uf;
    std::vector<RuleFailure> media_clips_missing_ct;
    std::vector<RuleFailure> media_clips_missing_alt;
};

// `run` false (no action candidates in the catalog, none on pages or annotations) returns the
// empty summary at once.
Result<ActionSummary> inspect_actions(const LoadedDocument& doc,
                                      const std::vector<PageEntry>& pages,
                                      const SafetyLimits& limits, bool run);

}  // namespace vorn
