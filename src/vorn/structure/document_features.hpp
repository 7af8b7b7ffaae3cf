#pragma once
// Document-level features read from the catalog: viewer preferences, language, the presence
// of forms and actions, the permissions dictionary with the signature references it governs,
// and (as their units land) structure, optional content, embedded files and page boxes.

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

namespace vorn {

// Which feature groups a profile asks the document-feature inspection for.
using FeatureDemand = std::uint16_t;

struct DocumentFeatureSummary {
    std::optional<PdfObjectId> catalog_id;
    bool catalog_contains_lang = false;
    bool catalog_has_acro_form = false;
    bool catalog_has_action_candidates = false;
    std::optional<PdfObjectId> viewer_preferences_object_id;
    bool viewer_preferences_is_dictionary = false;
    std::optional<bool> display_doc_title;
    // ((page object id), MCID) pairs whose structure element supplies a language.
    std::set<std::pair<PdfObjectId, std::int64_t>> tagged_text_language;
    std::vector<RuleFailure> file_specs_with_embedded_files;
    std::vector<RuleFailure> permissions_with_invalid_keys;
    std::vector<RuleFailure> signature_refs_with_digest_keys;
};

Result<DocumentFeatureSummary> inspect_document_features(const LoadedDocument& doc,
                                                         const std::vector<PageEntry>& pages,
                                                         const SafetyLimits& limits,
                                                         FeatureDemand demand);

}  // namespace vorn
