#pragma once
// What the structure-tree walk leaves for the rules: one list of findings per element,
// table and language rule, the marked content whose structure element supplies a language,
// and the /S names that are not UTF-8. A plain record: the walk fills it, the document-feature
// inspection hands it on unchanged, and the rule functions read it.

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "vorn/core/findings.hpp"

namespace vorn {

// ((page object id), MCID) pairs whose structure element supplies a language.
using TaggedTextLanguage = std::set<std::pair<PdfObjectId, std::int64_t>>;

struct StructureFindings {
    TaggedTextLanguage tagged_text_language;

    // Element rules, in the order the rules report them.
    std::vector<RuleFailure> structure_elements_missing_parent;
    std::vector<RuleFailure> form_elements_without_role_with_invalid_children;
    std::vector<RuleFailure> toci_elements_not_contained_in_toc;
    std::vector<RuleFailure> tr_elements_not_contained_in_table_section;
    std::vector<RuleFailure> li_elements_not_contained_in_list;
    std::vector<RuleFailure> lbody_elements_not_contained_in_li;
    std::vector<RuleFailure> thead_elements_not_contained_in_table;
    std::vector<RuleFailure> tbody_elements_not_contained_in_table;
    std::vector<RuleFailure> tfoot_elements_not_contained_in_table;
    std::vector<RuleFailure> th_elements_not_contained_in_tr;
    std::vector<RuleFailure> td_elements_not_contained_in_tr;
    std::vector<RuleFailure> tr_elements_with_invalid_children;
    std::vector<RuleFailure> toc_elements_with_invalid_children;
    std::vector<RuleFailure> toc_elements_with_caption_not_first;
    std::vector<RuleFailure> list_elements_with_caption_not_first;
    std::vector<RuleFailure> list_elements_with_invalid_children;
    std::vector<RuleFailure> list_items_with_invalid_children;
    std::vector<RuleFailure> figure_elements_missing_alternative_text;
    std::vector<RuleFailure> formula_elements_missing_alternative_text;
    std::vector<RuleFailure> note_elements_missing_id;
    std::vector<RuleFailure> note_elements_with_duplicate_id;
    std::vector<RuleFailure> heading_elements_with_invalid_nesting;
    std::vector<RuleFailure> structure_elements_with_multiple_h_children;
    std::vector<RuleFailure> heading_elements_with_h_in_presence_of_hn;

    // Tables.
    std::vector<RuleFailure> table_elements_with_invalid_children;
    std::vector<RuleFailure> thead_elements_with_invalid_children;
    std::vector<RuleFailure> tbody_elements_with_invalid_children;
    std::vector<RuleFailure> tfoot_elements_with_invalid_children;
    std::vector<RuleFailure> table_elements_with_multiple_captions;
    std::vector<RuleFailure> table_elements_with_caption_not_first_or_last;
    std::vector<RuleFailure> table_elements_with_multiple_theads;
    std::vector<RuleFailure> table_elements_with_multiple_tfoots;
    std::vector<RuleFailure> table_elements_with_tfoot_without_tbody;
    std::vector<RuleFailure> table_elements_with_thead_without_tbody;
    std::vector<RuleFailure> table_elements_with_unequal_column_row_spans;
    std::vector<RuleFailure> table_elements_with_unequal_row_column_spans;
    std::vector<RuleFailure> table_cells_with_intersections;
    std::vector<RuleFailure> table_cells_with_undetermined_headers;
    std::vector<RuleFailure> table_cells_with_undefined_headers;

    // Language: alternative texts without a language, and /Lang tags each grammar rejects
    // (the catalog's come after the structure elements').
    std::vector<RuleFailure> actual_text_language_failures;
    std::vector<RuleFailure> alt_text_language_failures;
    std::vector<RuleFailure> expansion_text_language_failures;
    std::vector<RuleFailure> language_failures;
    std::vector<RuleFailure> language_failures_pdfa23;
    std::vector<RuleFailure> language_failures_pdfua1;

    // Reported by the name-encoding rule.
    std::vector<RuleFailure> invalid_unicode_structure_types;
};

}  // namespace vorn
