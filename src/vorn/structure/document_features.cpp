#include "vorn/structure/document_features.hpp"

namespace vorn {

Result<DocumentFeatureSummary> inspect_document_features(const LoadedDocument& doc,
                                                         const std::vector<PageEntry>& pages,
                                                         const SafetyLimits& limits,
                                                         FeatureDemand demand) {
    (void)pages;
    (void)demand;
    DocumentFeatureSummary s;
    auto catalog = resolve_catalog(doc, limits);
    if (!catalog) return std::move(catalog).error();
    if (!catalog->has_value()) return s;
    const PdfObject& dict = (*catalog)->dictionary;
    s.catalog_id = (*catalog)->object_id;

    if (const auto prefs = dict.get("ViewerPreferences")) {
        if (prefs->is_reference()) s.viewer_preferences_object_id = prefs->reference_id();
        auto resolved = resolve_optional(doc, *prefs, limits.max_reference_depth);
        if (!resolved) return std::move(resolved).error();
        if (resolved->has_value() && (*resolved)->is_dictionary()) {
            s.viewer_preferences_is_dictionary = true;
            auto title = resolved_bool(doc, **resolved, "DisplayDocTitle",
                                       limits.max_reference_depth);
            if (!title) return std::move(title).error();
            s.display_doc_title = *title;
        }
    }
    s.catalog_contains_lang = contains_key(dict, "Lang");
    s.catalog_has_acro_form = contains_key(dict, "AcroForm");
    for (const char* key : {"AA", "OpenAction", "Outlines", "AcroForm"}) {
        if (contains_key(dict, key)) s.catalog_has_action_candidates = true;
    }
    return s;
}

}  // namespace vorn
