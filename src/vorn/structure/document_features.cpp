/*
 * Builds the document-level feature summary that the PDF/A and PDF/UA rule functions later judge.
 * inspect_document_features resolves the catalog and records the viewer preferences and the
 * catalog keys that steer later inspections. It then runs inspect_structure (MarkInfo, the
 * structure tree, the catalog's language) and inspect_document_level (name tree, optional content,
 * page boxes, catalog entries, permissions, XFA, the embedded-file scan) in that order, and both
 * fill the same heap-held summary. An error status from any sub-inspection is returned in place of
 * the summary. The demand bits decide which of the costlier walks run, while presence flags such
 * as contains_optional_content are set under every demand.
 */
#include "vorn/structure/document_features.hpp"

#include <memory>

#include "vorn/structure/language.hpp"
#include "vorn/structure/optional_content.hpp"
#include "vorn/structure/page_boxes.hpp"

namespace vorn {
namespace {

// Object-digest keys in signature references, forbidden once the document carries a DocMDP
// signature. Every dictionary of the file with a /Reference array counts, whatever its /Type.
Status inspect_signature_references(const LoadedDocument& doc, const SafetyLimits& limits,
                                    std::vector<RuleFailure>& out) {
    // One depth bound serves every resolution here: the /Reference entry of each object and each
    // item inside its array.
    const std::uint64_t depth = limits.max_reference_depth;
    for (const PdfObjectId& id : doc.object_ids()) {
        const auto object = doc.object(id);
        if (!object || !object->has_dictionary()) continue;
        auto references = resolved_entry(doc, *object, "Reference", depth);
        // An error while resolving /Reference skips that object. An error while resolving one of
        // the array's items, below, ends the whole inspection.
        if (!references || !references->has_value() || !(*references)->is_array()) continue;
        const PdfObject& array = **references;
        for (std::size_t i = 0; i < array.size(); ++i) {
            auto item = resolve_optional(doc, array.at(i), depth);
            if (!item) return std::move(item).error();
            if (!item->has_value() || !(*item)->is_dictionary()) continue;
            const PdfObject& reference = **item;
            // Any one of the three keys is enough. Each offending reference adds one failure
            // carrying the id of the object that holds the /Reference array, not the reference's
            // own id. So an object with two offending references gives two entries with the same
            // id.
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

// MarkInfo, the structure tree and the catalog's language. Kept out of the caller's frame:
// the document-level stages that follow validate embedded documents, which nest whole runs
// on this stack.
[[gnu::noinline]] Status inspect_structure(const LoadedDocument& doc, const PdfObject& dict,
                                           const SafetyLimits& limits, FeatureDemand demand,
                                           DocumentFeatureSummary& s) {
    auto mark_info = inspect_mark_info(doc, dict, limits);
    if (!mark_info) return std::move(mark_info).error();
    s.mark_info_object_id = mark_info->object_id;
    s.mark_info_is_dictionary = mark_info->is_dictionary;
    s.marked = mark_info->marked;
    s.suspects = mark_info->suspects;

    auto tree = inspect_structure_tree(doc, dict, limits, demand);
    if (!tree) return std::move(tree).error();
    // Assigning through the base-class reference replaces every StructureFindings member,
    // including the language-failure lists. The catalog tag checks below must therefore run after
    // this line, or their entries would be overwritten.
    static_cast<StructureFindings&>(s) = std::move(tree->findings);
    s.struct_tree_root_object_id = tree->root_object_id;
    s.struct_tree_root_present = tree->present;
    s.struct_tree_root_valid = tree->valid;
    s.struct_tree_role_map_has_cycle = tree->role_map_has_cycle;
    s.struct_tree_role_map_cycle_in_use = tree->role_map_cycle_in_use;
    s.struct_tree_has_unmapped_type = tree->has_unmapped_type;
    s.struct_tree_role_map_has_standard_remap = tree->role_map_has_standard_remap;

    // The catalog's tag is judged under every grammar, after the structure elements'.
    if (const auto lang = dictionary_language_text(doc, dict, limits.max_reference_depth)) {
        // Each grammar judges the tag on its own and writes to its own list, so a single catalog
        // tag can fail under one, two or all three grammars.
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
    return {};
}

// The document-level stages after the structure: embedded files, optional content, pages,
// catalog entries, permissions and XFA, in that order.
Status inspect_document_level(const LoadedDocument& doc, const PdfObject& dict,
                              const std::vector<PageEntry>& pages, const SafetyLimits& limits,
                              FeatureDemand demand, const EmbeddedDocumentCheck& check,
                              DocumentFeatureSummary& s) {
    // One depth bound serves every resolution in the stages below.
    const std::uint64_t depth = limits.max_reference_depth;
    EmbeddedFileFindings files;

    auto names = resolved_entry(doc, dict, "Names", depth);
    if (!names) return std::move(names).error();
    // This flag is reused by the /AlternatePresentations check below. A /Names value that is not a
    // dictionary turns off both that check and the name-tree walk.
    const bool names_is_dictionary = names->has_value() && (*names)->is_dictionary();
    // Either bit alone starts the name-tree walk; the two flags tell the walk which of its checks
    // to record.
    const NameTreeChecks tree_checks{(demand & kDemandEmbeddedFileSpecs) != 0,
                                     (demand & kDemandEmbeddedFileNames) != 0};
    // contains_embedded_files_name is set only when one of the two name-tree bits is demanded.
    // With neither bit it stays false even if the tree exists.
    if ((tree_checks.file_specs || tree_checks.file_names) && names_is_dictionary) {
        if (const auto tree = (*names)->get("EmbeddedFiles")) {
            s.contains_embedded_files_name = true;
            if (Status st = inspect_name_tree(doc, *tree, limits, tree_checks, files); !st) {
                return st;
            }
        }
    }

    // Presence is recorded under every demand. The configuration walk needs
    // kDemandOptionalContent, and the order bit only adds the duplicate-name and /Order checks to
    // that walk.
    s.contains_optional_content = contains_key(dict, "OCProperties");
    if (demand & kDemandOptionalContent) {
        auto oc = inspect_optional_content(doc, dict, limits,
                                           (demand & kDemandOptionalContentOrder) != 0);
        if (!oc) return std::move(oc).error();
        s.optional_content_missing_names = std::move(oc->missing_names);
        s.optional_content_duplicate_names = std::move(oc->duplicate_names);
        s.optional_content_invalid_orders = std::move(oc->invalid_orders);
        s.optional_content_as_entries = std::move(oc->as_entries);
    }

    PageBoxFindings boxes;
    // Page boundaries and presentation steps are inspected under every demand, unlike the
    // optional-content and embedded-file walks.
    if (Status st = inspect_page_boxes(doc, pages, limits, boxes); !st) return st;
    s.invalid_page_boundaries = std::move(boxes.invalid_page_boundaries);
    s.pages_with_pres_steps = std::move(boxes.pages_with_pres_steps);

    if (contains_key(dict, "Requirements")) {
        s.catalog_with_requirements.push_back(
            RuleFailure{"document catalog contains /Requirements", s.catalog_id});
    }
    if (names_is_dictionary && contains_key(**names, "AlternatePresentations")) {
        s.catalog_with_alternate_presentations.push_back(
            RuleFailure{"document name dictionary contains /AlternatePresentations", s.catalog_id});
    }
    // Not resolved: a reference counts as a value that asks for rendering.
    if (const auto needs = dict.get("NeedsRendering"); needs && needs->as_bool() != false) {
        s.catalog_with_needs_rendering.push_back(RuleFailure{
            "document catalog contains a non-false /NeedsRendering value", s.catalog_id});
    }

    auto perms = resolved_entry(doc, dict, "Perms", depth);
    if (!perms) return std::move(perms).error();
    if (perms->has_value() && (*perms)->is_dictionary()) {
        const PdfObject& permissions = **perms;
        // Signature references are scanned only when /Perms carries DocMDP, and that scan visits
        // every object of the file.
        if (permissions.has_key("DocMDP")) {
            Status refs =
                inspect_signature_references(doc, limits, s.signature_refs_with_digest_keys);
            if (!refs) return refs;
        }
        // The loop stops at the first foreign key, so at most one failure is recorded. For
        // example, keys UR3, P and X give a single entry.
        for (const ByteString& key : permissions.keys()) {
            if (key == "UR3" || key == "DocMDP") continue;
            s.permissions_with_invalid_keys.push_back(RuleFailure{
                "permissions dictionary contains a key other than /UR3 or /DocMDP", s.catalog_id});
            break;
        }
    }

    auto form = resolved_entry(doc, dict, "AcroForm", depth);
    if (!form) return std::move(form).error();
    if (form->has_value() && (*form)->is_dictionary() && contains_key(**form, "XFA")) {
        s.acro_forms_with_xfa.push_back(
            RuleFailure{"the catalog AcroForm contains /XFA", s.catalog_id});
    }

    std::set<PdfObjectId> associated;
    // This is a numeric comparison, not a bit test, so any demand value from 0x1000 up collects
    // the association set. Otherwise the set passed to the scan stays empty.
    if (demand >= kDemandAssociatedFiles) {
        auto ids = collect_associations(doc, dict, pages, limits);
        if (!ids) return std::move(ids).error();
        associated = std::move(*ids);
    }
    // The scan is skipped when the document has no objects. The streams bit fills two of the
    // scan's flags.
    if ((demand & kDemandEmbeddedFileScan) && doc.object_count() > 0) {
        const bool streams = (demand & kDemandEmbeddedFileStreams) != 0;
        const EmbeddedFileScan scan{streams, (demand & kDemandEmbeddedFileNames) != 0, streams,
                                    (demand & kDemandEmbeddedPdfa) != 0,
                                    demand >= kDemandAssociatedFiles};
        if (Status st =
                scan_embedded_file_specifications(doc, limits, scan, associated, check, files);
            !st) {
            return st;
        }
    }

    // Both the name-tree walk and the scan wrote into `files`, so these lists hold the findings of
    // both before they move into the summary.
    s.file_specs_with_embedded_files = std::move(files.file_specs_with_embedded_files);
    s.file_specs_missing_f_or_uf = std::move(files.file_specs_missing_f_or_uf);
    s.file_specs_missing_or_empty_f_or_uf = std::move(files.file_specs_missing_or_empty_f_or_uf);
    s.file_specs_missing_af_relationship = std::move(files.file_specs_missing_af_relationship);
    s.file_specs_not_associated = std::move(files.file_specs_not_associated);
    s.embedded_files_with_invalid_mime = std::move(files.embedded_files_with_invalid_mime);
    s.embedded_files_not_pdfa = std::move(files.embedded_files_not_pdfa);
    return {};
}

}  // namespace

Result<DocumentFeatureSummary> inspect_document_features(const LoadedDocument& doc,
                                                         const std::vector<PageEntry>& pages,
                                                         const SafetyLimits& limits,
                                                         FeatureDemand demand,
                                                         const EmbeddedDocumentCheck& check) {
    // On the heap: embedded documents are validated further down this call, nesting whole
    // runs on the stack.
    const auto summary = std::make_unique<DocumentFeatureSummary>();
    DocumentFeatureSummary& s = *summary;
    auto catalog = resolve_catalog(doc, limits);
    if (!catalog) return std::move(catalog).error();
    // Without a catalog the summary keeps its defaults: no catalog id, every flag false and every
    // list empty.
    if (!catalog->has_value()) return std::move(s);
    const PdfObject& dict = (*catalog)->dictionary;
    s.catalog_id = (*catalog)->object_id;

    if (const auto prefs = dict.get("ViewerPreferences")) {
        // The object id is recorded only when the entry is a reference. A direct dictionary leaves
        // it empty while still setting viewer_preferences_is_dictionary.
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
    // Any one of the four keys sets the flag. /AcroForm counts both here and in
    // catalog_has_acro_form.
    for (const char* key : {"AA", "OpenAction", "Outlines", "AcroForm"}) {
        if (contains_key(dict, key)) s.catalog_has_action_candidates = true;
    }

    // Structure runs before the document-level stages. Either one's error status is turned into
    // the Result's error.
    if (Status st = inspect_structure(doc, dict, limits, demand, s); !st) {
        return std::move(st).error();
    }
    if (Status st = inspect_document_level(doc, dict, pages, limits, demand, check, s); !st) {
        return std::move(st).error();
    }
    return std::move(s);
}

}  // namespace vorn
