#pragma once
// Document-level features: the catalog entries that steer later inspections (viewer
// preferences, language, the presence of forms and actions), the MarkInfo dictionary and the
// logical structure (walked by the structure-tree unit, whose findings this summary carries
// under their own names), and everything else PDF/A and PDF/UA restrict at document level:
// embedded files, optional content, page boxes and presentation steps, /Requirements,
// /NeedsRendering, the permissions dictionary with the signature references it governs, and
// XFA. The units beside this one do the walks; this one runs them in order and keeps their
// findings.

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
#include "vorn/structure/embedded_files.hpp"
#include "vorn/structure/structure_findings.hpp"
#include "vorn/structure/structure_tree.hpp"

namespace vorn {

// Feature groups beyond the structure tree's (see structure_tree.hpp for the lower bits).
// Inspect optional-content configurations for names and /AS.
inline constexpr FeatureDemand kDemandOptionalContent = 0x0020;
// Also look for duplicate configuration names and /Order arrays that omit groups.
inline constexpr FeatureDemand kDemandOptionalContentOrder = 0x0040;
// Walk the EmbeddedFiles name tree for file specifications that embed a file.
inline constexpr FeatureDemand kDemandEmbeddedFileSpecs = 0x0080;
// Walk the name tree, and scan every specification, for non-empty /F and /UF.
inline constexpr FeatureDemand kDemandEmbeddedFileNames = 0x0100;
// Scan every indirect object for embedded-file specifications.
inline constexpr FeatureDemand kDemandEmbeddedFileScan = 0x0200;
// In that scan: /F and /UF present, and the embedded-file streams inspected.
inline constexpr FeatureDemand kDemandEmbeddedFileStreams = 0x0400;
// Embedded files must themselves be PDF/A-1 or PDF/A-2 documents.
inline constexpr FeatureDemand kDemandEmbeddedPdfa = 0x0800;
// Associated files: /AF, /AFRelationship and MIME types. Every demand from this value up
// includes it.
inline constexpr FeatureDemand kDemandAssociatedFiles = 0x1000;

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
    bool struct_tree_role_map_cycle_in_use = false;
    bool struct_tree_has_unmapped_type = false;
    bool struct_tree_role_map_has_standard_remap = false;
    bool contains_embedded_files_name = false;
    bool contains_optional_content = false;

    std::vector<RuleFailure> file_specs_with_embedded_files;
    std::vector<RuleFailure> invalid_page_boundaries;
    std::vector<RuleFailure> pages_with_pres_steps;
    std::vector<RuleFailure> catalog_with_requirements;
    std::vector<RuleFailure> catalog_with_alternate_presentations;
    std::vector<RuleFailure> catalog_with_needs_rendering;
    std::vector<RuleFailure> permissions_with_invalid_keys;
    std::vector<RuleFailure> signature_refs_with_digest_keys;
    std::vector<RuleFailure> acro_forms_with_xfa;
    std::vector<RuleFailure> embedded_files_with_invalid_mime;
    std::vector<RuleFailure> embedded_files_not_pdfa;
    std::vector<RuleFailure> file_specs_missing_f_or_uf;
    std::vector<RuleFailure> file_specs_missing_or_empty_f_or_uf;
    std::vector<RuleFailure> file_specs_missing_af_relationship;
    std::vector<RuleFailure> file_specs_not_associated;
    std::vector<RuleFailure> optional_content_missing_names;
    std::vector<RuleFailure> optional_content_duplicate_names;
    std::vector<RuleFailure> optional_content_invalid_orders;
    std::vector<RuleFailure> optional_content_as_entries;
};

// `check` judges embedded PDF files where the demand asks for it; without one, no embedded
// PDF conforms.
Result<DocumentFeatureSummary> inspect_document_features(const LoadedDocument& doc,
                                                         const std::vector<PageEntry>& pages,
                                                         const SafetyLimits& limits,
                                                         FeatureDemand demand,
                                                         const EmbeddedDocumentCheck& check = {});

}  // namespace vorn
