#include "vorn/structure/document_features.hpp"

#include "vorn/structure/language.hpp"

namespace vorn {
namespace {

// Object-digest keys in signature references, forbidden once the document carries a DocMDP
// signature. Every dictionary of the file with a /Reference array counts, whatever its /Type.
Status inspect_signature_references(const LoadedDocument& doc, const SafetyLimits& limits,
                                    std::vector<RuleFailure>& out) {
    const std::uint64_t depth = limits.max_reference_depth;
    for (const PdfObjectId& id : doc.object_ids()) {
        const auto object = doc.object(id);
        if (!object || !object->has_dictionary()) continue;
        auto references = resolved_entry(doc, *object, "Reference", depth);
        if (!references || !references->has_value() || !(*references)->is_array()) continue;
        const PdfObject& array = **references;
        for (std::size_t i = 0; i < array.size(); ++i) {
            auto item = resolve_optional(doc, array.at(i), depth);
            if (!item) return std::move(item).error();
            if (!item->has_value() || !(*item)->is_dictionary()) continue;
            const PdfObject& reference = **item;
            if (reference.has_key("DigestLocation") || reference.has_key("DigestMethod") ||
                reference.has_key("DigestValue")) {
                out.push_back(RuleFailure{
                    "signature reference contains a forbidden digest key in the presence of "
                    "DocMDP",
                    id});
            }
        }
    }
    return {};
}

}  // namespace

Result<DocumentFeatureSummary> inspect_document_features(const LoadedDocument& doc,
                                                         const std::vector<PageEntry>& pages,
                                                         const SafetyLimits& limits,
                                                         FeatureDemand demand) {
    (void)pages;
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
            auto title =
                resolved_bool(doc, **resolved, "DisplayDocTitle", limits.max_reference_depth);
            if (!title) return std::move(title).error();
            s.display_doc_title = *title;
        }
    }
    s.catalog_contains_lang = contains_key(dict, "Lang");
    s.catalog_has_acro_form = contains_key(dict, "AcroForm");
    for (const char* key : {"AA", "OpenAction", "Outlines", "AcroForm"}) {
        if (contains_key(dict, key)) s.catalog_has_action_candidates = true;
    }

    auto perms = resolved_entry(doc, dict, "Perms", limits.max_reference_depth);
    if (!perms) return std::move(perms).error();
    if (perms->has_value() && (*perms)->is_dictionary()) {
        const PdfObject& permissions = **perms;
        if (permissions.has_key("DocMDP")) {
            Status refs =
                inspect_signature_references(doc, limits, s.signature_refs_with_digest_keys);
            if (!refs) return std::move(refs).error();
        }
        for (const ByteString& key : permissions.keys()) {
            if (key == "UR3" || key == "DocMDP") continue;
            s.permissions_with_invalid_keys.push_back(RuleFailure{
                "permissions dictionary contains a key other than /UR3 or /DocMDP", s.catalog_id});
            break;
        }
    }

    auto mark_info = inspect_mark_info(doc, dict, limits);
    if (!mark_info) return std::move(mark_info).error();
    s.mark_info_object_id = mark_info->object_id;
    s.mark_info_is_dictionary = mark_info->is_dictionary;
    s.marked = mark_info->marked;
    s.suspects = mark_info->suspects;

    auto tree = inspect_structure_tree(doc, dict, limits, demand);
    if (!tree) return std::move(tree).error();
    static_cast<StructureFindings&>(s) = std::move(tree->findings);
    s.struct_tree_root_object_id = tree->root_object_id;
    s.struct_tree_root_present = tree->present;
    s.struct_tree_root_valid = tree->valid;
    s.struct_tree_role_map_has_cycle = tree->role_map_has_cycle;
    s.struct_tree_has_unmapped_type = tree->has_unmapped_type;
    s.struct_tree_role_map_has_standard_remap = tree->role_map_has_standard_remap;

    // The catalog's tag is judged under every grammar, after the structure elements'.
    if (const auto lang = dictionary_language_text(doc, dict, limits.max_reference_depth)) {
        const std::pair<LanguageGrammar, std::vector<RuleFailure>*> checks[] = {
            {LanguageGrammar::PdfA1, &s.language_failures},
            {LanguageGrammar::PdfA23, &s.language_failures_pdfa23},
            {LanguageGrammar::PdfUa1, &s.language_failures_pdfua1},
        };
        for (const auto& [grammar, list] : checks) {
            if (auto failure =
                    language_tag_failure(*lang, grammar, "document catalog", s.catalog_id)) {
                list->push_back(std::move(*failure));
            }
        }
    }
    return s;
}

}  // namespace vorn
