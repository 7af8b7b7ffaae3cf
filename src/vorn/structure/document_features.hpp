#pragma once
// Document-level features read from the catalog: viewer preferences, language, the presence
// of forms and actions, the permissions dictionary with the signature references it governs,
// the MarkInfo dictionary, and the logical structure (walked by the structure-tree unit, whose
// findings this summary carries under their own names).

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"
#include "vorn/structure/structure_findings.hpp"
#include "vorn/structure/structure_tree.hpp"

namespace vorn {

struct DocumentFeatureSummary : StructureFindings {
    std::optional<PdfObjectId> catalog_id;
    bool catalog_contains_lang = false;
    bool catalog_has_acro_form = false;
    bool catalog_has_action_candidates = false;
    std::optional<PdfObjectId> viewer_preferences_object_id;
    bool viewer_preferences_is_dictionary = false;
    std::optional<bool> display_doc_title;
    std::optional<PdfObjectId> mark_info_object_id;
    bool mark_info_is_dictionary = false;
    std::optional<bool> marked;
    std::optional<bool> suspects;
    std::optional<PdfObjectId> struct_tree_root_object_id;
    bool struct_tree_root_present = false;
    bool struct_tree_root_valid = false;
    bool struct_tree_role_map_has_cycle = false;
    bool struct_tree_has_unmapped_type = false;
    bool struct_tree_role_map_has_standard_remap = false;
    std::vector<RuleFailure> file_specs_with_embedded_files;
    std::vector<RuleFailure> permissions_with_invalid_keys;
    std::vector<RuleFailure> signature_refs_with_digest_keys;
};

Result<DocumentFeatureSummary> inspect_document_features(const LoadedDocument& doc,
                                                         const std::vector<PageEntry>& pages,
                                                         const SafetyLimits& limits,
                                                         FeatureDemand demand);

}  // namespace vorn
