/*
 * Walks the logical structure depth-first from the StructTreeRoot's /K and collects findings into
 * a StructureTreeSummary. StructureTreeWalk holds the state shared by the whole walk: the ids on
 * the current path, a step counter, the role-map resolver and the summary it writes into. kids
 * resolves and unrolls each /K value, element reads /S and applies the element rules, and children
 * works out the language and page to hand down before recursing into /K. FeatureDemand bits decide
 * which of these steps run. inspect_structure_tree reads the RoleMap before the walk, because the
 * resolver must exist first; after the walk it adds the role-map name failures, checks that every
 * used type resolves, and finishes the element rules.
 */
#include "vorn/structure/structure_tree.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "vorn/core/quoted.hpp"
#include "vorn/model/resolution.hpp"
#include "vorn/structure/language.hpp"
#include "vorn/structure/role_map.hpp"

namespace vorn {
namespace {

// What an element hands to its kids.
struct TraversalContext {
    // The parent's type as resolved to a standard type through the role map. It is empty for the
    // root's kids, when the element rules are not demanded, or when the parent's type does not
    // resolve.
    std::optional<std::string_view> parent_standard_type;
    // The parent or one of its ancestors has a /Lang entry.
    bool parent_has_lang = false;
    // The page the parent or an ancestor names in /Pg.
    std::optional<PdfObjectId> parent_page_id;
};

// Built once per tree. It holds references to the document, limits, resolver and summary, and all
// of them must outlive it.
class StructureTreeWalk {
public:
    StructureTreeWalk(const LoadedDocument& document, const SafetyLimits& limits,
                      FeatureDemand demand, const StructureTypeResolver& types,
                      StructureTreeSummary& summary)
        : document_(document),
          limits_(limits),
          demand_(demand),
          types_(types),
          check_{document, types, limits},
          summary_(summary) {}

    // Lets the caller put the root's id on the path, so a kid that refers back to the root is
    // caught as a cycle.
    void enter(PdfObjectId id) { ancestors_.insert(id); }

    Status kids(const PdfObject& value, std::uint64_t depth, const TraversalContext& context);

private:
    bool wants(FeatureDemand bit) const { return (demand_ & bit) != 0; }
    Status element(const PdfObject& dictionary, std::optional<PdfObjectId> id, std::uint64_t depth,
                   const TraversalContext& context);
    Status children(const PdfObject& dictionary, std::optional<PdfObjectId> id, std::uint64_t depth,
                    const TraversalContext& context, std::optional<std::string_view> standard_type);
    Status record_marked_content_reference(const PdfObject& dictionary,
                                           const TraversalContext& context);
    void check_languages(const PdfObject& dictionary, std::optional<PdfObjectId> id);
    Status record_alternative_text_without_language(const PdfObject& dictionary,
                                                    std::optional<PdfObjectId> id);

    const LoadedDocument& document_;
    const SafetyLimits& limits_;
    FeatureDemand demand_;
    const StructureTypeResolver& types_;
    // Built from the document, resolver and limits, then handed to every apply_element_rules call.
    StructureCheckContext check_;
    StructureTreeSummary& summary_;
    // Holds only the ids on the current path. An id is inserted before its element is walked and
    // erased afterwards.
    std::set<PdfObjectId> ancestors_;
    // Counts every kids call over the whole walk, including array entries and kids that resolve to
    // nothing.
    std::uint64_t steps_ = 0;
};

Status StructureTreeWalk::kids(const PdfObject& value, std::uint64_t depth,
                               const TraversalContext& context) {
    // Depth grows both for array entries and for each element's /K. A root /K array is at depth 0,
    // its element at 1 and that element's /K at 2, so each nesting level through an array costs
    // two.
    if (depth > limits_.max_reference_depth) {
        return PdfError::reference_depth(limits_.max_reference_depth);
    }
    // Saturating, so the counter cannot wrap before the limit test catches it.
    steps_ = saturating_add(steps_, 1);
    if (steps_ > limits_.max_object_count) {
        return PdfError::too_many_objects(steps_, limits_.max_object_count);
    }
    auto resolved = resolve_optional(document_, value, limits_.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    // A kid that resolves to nothing, such as a null, is skipped without a finding.
    if (!resolved->has_value()) return {};
    const PdfObject& kid = **resolved;
    if (kid.is_array()) {
        for (std::size_t i = 0; i < kid.size(); ++i) {
            auto status = kids(kid.at(i), depth + 1, context);
            if (!status) return status;
        }
        return {};
    }
    // Integers (MCIDs) and other non-dictionaries end here; bare MCIDs are collected by children
    // from the parent's /K.
    if (!kid.is_dictionary()) return {};
    // This runs for every dictionary kid under an inherited language and happens before the cycle
    // test. The callee keeps only /Type /MCR dictionaries, and it does not test any demand bit.
    if (context.parent_has_lang) {
        auto recorded = record_marked_content_reference(kid, context);
        if (!recorded) return recorded;
    }
    // A direct dictionary has no id, so it is not added to the path; only the depth limit bounds
    // it.
    if (!value.is_reference()) return element(kid, std::nullopt, depth, context);
    const PdfObjectId id = value.reference_id();
    // A kid that is its own ancestor would be walked forever.
    if (!ancestors_.insert(id).second)
        return PdfError::reference_depth(limits_.max_reference_depth);
    auto status = element(kid, id, depth, context);
    // Erasing the id once the subtree is done lets another parent, or a later sibling, reach the
    // same element again.
    ancestors_.erase(id);
    return status;
}

Status StructureTreeWalk::record_marked_content_reference(const PdfObject& dictionary,
                                                          const TraversalContext& context) {
    const std::uint64_t depth = limits_.max_reference_depth;
    auto type = resolved_name(document_, dictionary, "Type", depth);
    if (!type) return std::move(type).error();
    // An optional compares unequal to a value when it is empty, so a missing /Type returns here as
    // well.
    if (*type != ByteString("MCR")) return {};
    std::optional<PdfObjectId> page = context.parent_page_id;
    // The MCR's own /Pg replaces the inherited page only when it is an indirect reference; a
    // direct /Pg is ignored.
    if (const auto pg = dictionary.get("Pg"); pg && pg->is_reference()) page = pg->reference_id();
    auto mcid = resolved_integer(document_, dictionary, "MCID", depth);
    if (!mcid) return std::move(mcid).error();
    // A pair is recorded only when both a page and an MCID are known, keyed as (page id, MCID).
    if (page && *mcid) summary_.findings.tagged_text_language.emplace(*page, **mcid);
    return {};
}

void StructureTreeWalk::check_languages(const PdfObject& dictionary,
                                        std::optional<PdfObjectId> id) {
    // The /Lang text is not read at all unless at least one language demand is set.
    if (!wants(kDemandPdfaLanguage) && !wants(kDemandPdfuaLanguage)) return;
    const auto text = dictionary_language_text(document_, dictionary, limits_.max_reference_depth);
    if (!text) return;
    StructureFindings& f = summary_.findings;
    const std::string_view context = "structure element";
    // Each grammar fills its own list, so one tag can fail under PDF/A-1 yet pass under PDF/A-2/3.
    auto check = [&](LanguageGrammar grammar, std::vector<RuleFailure>& list) {
        if (auto failure = language_tag_failure(*text, grammar, context, id)) {
            list.push_back(std::move(*failure));
        }
    };
    if (wants(kDemandPdfaLanguage)) {
        check(LanguageGrammar::PdfA1, f.language_failures);
        check(LanguageGrammar::PdfA23, f.language_failures_pdfa23);
    }
    if (wants(kDemandPdfuaLanguage)) check(LanguageGrammar::PdfUa1, f.language_failures_pdfua1);
}

Status StructureTreeWalk::element(const PdfObject& dictionary, std::optional<PdfObjectId> id,
                                  std::uint64_t depth, const TraversalContext& context) {
    // This runs before /S is read, so /Lang on an object reference or a marked-content reference
    // is checked too.
    check_languages(dictionary, id);
    // Object references and marked-content references have no /S and end here.
    auto type = resolved_name(document_, dictionary, "S", limits_.max_reference_depth);
    if (!type) return std::move(type).error();
    // Without /S the dictionary gets no element rules and its /K is never walked.
    if (!*type) return {};
    const ByteString& structure_type = **type;
    // Every /S is recorded whatever the demand, because the unmapped-type check after the walk
    // reads this set.
    summary_.structure_types.insert(structure_type);
    if (wants(kDemandStructureNames) && !is_valid_utf8(structure_type)) {
        summary_.findings.invalid_unicode_structure_types.push_back(
            RuleFailure{"a structure element /S name is not valid UTF-8", id});
    }
    std::optional<std::string_view> standard_type;
    if (wants(kDemandElementRules)) {
        // This may be empty for a type that does not resolve; the rules receive it together with
        // the parent's resolved type.
        standard_type = types_.resolved_standard_type(structure_type);
        const StructureElement checked{dictionary, id, structure_type, standard_type,
                                       context.parent_standard_type};
        auto status =
            apply_element_rules(check_, checked, summary_.element_state, summary_.findings);
        if (!status) return status;
    }
    return children(dictionary, id, depth, context, standard_type);
}

Status StructureTreeWalk::record_alternative_text_without_language(const PdfObject& dictionary,
                                                                   std::optional<PdfObjectId> id) {
    // The member pointer lets a single loop fill three different finding lists.
    struct Entry {
        const char* key;
        const char* message;
        std::vector<RuleFailure> StructureFindings::*list;
    };
    static constexpr Entry kEntries[] = {
        {"ActualText",
         "a structure element /ActualText string has no local, inherited, or catalog /Lang",
         &StructureFindings::actual_text_language_failures},
        {"Alt", "a structure element /Alt string has no local, inherited, or catalog /Lang",
         &StructureFindings::alt_text_language_failures},
        {"E", "a structure element /E string has no local, inherited, or catalog /Lang",
         &StructureFindings::expansion_text_language_failures},
    };
    for (const Entry& entry : kEntries) {
        auto value = resolved_entry(document_, dictionary, entry.key, limits_.max_reference_depth);
        if (!value) return std::move(value).error();
        // Only a string value counts; a missing entry or a non-string value adds nothing. The
        // caller invokes this only when no /Lang is in scope here or in any ancestor.
        if (value->has_value() && (*value)->as_string()) {
            (summary_.findings.*entry.list).push_back(RuleFailure{entry.message, id});
        }
    }
    return {};
}

Status StructureTreeWalk::children(const PdfObject& dictionary, std::optional<PdfObjectId> id,
                                   std::uint64_t depth, const TraversalContext& context,
                                   std::optional<std::string_view> standard_type) {
    // Only the presence of the key is tested, so a /Lang of any value, even a malformed one,
    // counts as a language for this element and everything below it.
    const bool has_lang = contains_key(dictionary, "Lang");
    std::optional<PdfObjectId> page = context.parent_page_id;
    if (const auto pg = dictionary.get("Pg"); pg && pg->is_reference()) page = pg->reference_id();
    const bool language = has_lang || context.parent_has_lang;

    // The catalog /Lang is not considered here; the rule layer drops these findings when the
    // catalog has one.
    if (wants(kDemandElementRules) && !language) {
        auto status = record_alternative_text_without_language(dictionary, id);
        if (!status) return status;
    }
    const auto kids_entry = dictionary.get("K");
    // A leaf still received the language, page and alternative-text handling above.
    if (!kids_entry) return {};
    // MCIDs given directly in /K are recorded only with the RoleMap demand, a known page and a
    // language in scope. MCIDs inside MCR dictionaries are recorded in kids instead.
    if (wants(kDemandRoleMap) && page && language) {
        // Marked content given by MCID directly in /K takes this element's language.
        auto value = resolve_optional(document_, *kids_entry, limits_.max_reference_depth);
        if (!value) return std::move(value).error();
        if (value->has_value()) {
            TaggedTextLanguage& tagged = summary_.findings.tagged_text_language;
            // The value is taken either as a single integer or as the integer entries of an array.
            // Dictionary entries in an array are left to kids.
            if (const auto mcid = (*value)->as_integer()) {
                tagged.emplace(*page, *mcid);
            } else if ((*value)->is_array()) {
                for (std::size_t i = 0; i < (*value)->size(); ++i) {
                    if (const auto item = (*value)->at(i).as_integer())
                        tagged.emplace(*page, *item);
                }
            }
        }
    }
    // Passes down this element's resolved type only when the element rules are demanded, together
    // with the combined language flag and the page.
    const TraversalContext inner{wants(kDemandElementRules) ? standard_type : std::nullopt,
                                 language, page};
    return kids(*kids_entry, depth + 1, inner);
}

}  // namespace

Result<StructureTreeSummary> inspect_structure_tree(const LoadedDocument& document,
                                                    const PdfObject& catalog,
                                                    const SafetyLimits& limits,
                                                    FeatureDemand demand) {
    StructureTreeSummary summary;
    // Profiles that ask for none of the structure checks read no structure at all.
    if ((demand & (kDemandRoleMap | kDemandElementRules | kDemandStructureNames)) == 0) {
        return summary;
    }
    const auto entry = catalog.get("StructTreeRoot");
    if (!entry) return summary;
    summary.present = true;
    // A direct root has no id, so findings placed on the root fall back to the catalog.
    if (entry->is_reference()) summary.root_object_id = entry->reference_id();
    auto resolved = resolve_optional(document, *entry, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    // Leaves present true and valid false, which the PDF/A root rule reports.
    if (!resolved->has_value() || !(*resolved)->is_dictionary()) return summary;
    summary.valid = true;
    const PdfObject& root = **resolved;

    RoleMapSummary role_map;
    // Role-map keys and values are structure type names too, so the name-encoding check
    // reads the map even where the role map itself is not judged.
    std::vector<RuleFailure> role_map_names;
    if (demand & (kDemandRoleMap | kDemandStructureNames)) {
        if (const auto value = root.get("RoleMap")) {
            auto inspected = inspect_role_map(document, *value, limits);
            if (!inspected) return std::move(inspected).error();
            if (demand & kDemandStructureNames) {
                std::optional<PdfObjectId> id = summary.root_object_id;
                // Name failures are placed on the RoleMap's own id when it is indirect, and
                // otherwise on the root's id.
                if (value->is_reference()) id = value->reference_id();
                for (const auto& [key, target] : inspected->mappings) {
                    // Each mapping with an invalid key or target yields one failure.
                    if (is_valid_utf8(key) && is_valid_utf8(target)) continue;
                    role_map_names.push_back(
                        RuleFailure{"a RoleMap structure type name is not valid UTF-8", id});
                }
            }
            // Without the RoleMap demand the map stays empty: the resolver maps nothing, and the
            // cycle and remap flags stay false.
            if (demand & kDemandRoleMap) role_map = std::move(*inspected);
        }
    }
    summary.role_map_has_cycle = role_map.has_cycle;
    summary.role_map_has_standard_remap = role_map.has_standard_remap;
    // The resolver's own work is bounded by max_object_count.
    const StructureTypeResolver types(role_map.mappings, limits.max_object_count);

    StructureTreeWalk walk(document, limits, demand, types, summary);
    if (summary.root_object_id) walk.enter(*summary.root_object_id);
    // The catalog's own /Lang is not part of what the root hands down.
    if (const auto kids = root.get("K")) {
        // The root's kids start with no parent type, no inherited language and no page.
        auto status = walk.kids(*kids, 0, TraversalContext{});
        if (!status) return std::move(status).error();
    }
    auto& names = summary.findings.invalid_unicode_structure_types;
    // Role-map name failures are placed after the /S name failures.
    names.insert(names.end(), role_map_names.begin(), role_map_names.end());
    if (demand & kDemandRoleMap) {
        // A std::set iterates in sorted order. The loop stops at the first type that runs into a
        // cycle, after has_unmapped_type is already set, so a used cycle always implies an
        // unmapped type.
        for (const ByteString& type : summary.structure_types) {
            if (types.resolves_to_standard_type(type)) continue;
            summary.has_unmapped_type = true;
            if (types.runs_into_cycle(type)) {
                summary.role_map_cycle_in_use = true;
                break;
            }
        }
    }
    // This must follow the walk, because the rules gather state across all elements first.
    if (demand & kDemandElementRules) finish_element_rules(summary.element_state, summary.findings);
    return summary;
}

Result<MarkInfoSummary> inspect_mark_info(const LoadedDocument& document, const PdfObject& catalog,
                                          const SafetyLimits& limits) {
    MarkInfoSummary summary;
    const auto entry = catalog.get("MarkInfo");
    if (!entry) return summary;
    // A direct MarkInfo has no id, so findings fall back to the catalog.
    if (entry->is_reference()) summary.object_id = entry->reference_id();
    auto resolved = resolve_optional(document, *entry, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    // A stream or any other object leaves is_dictionary false and both flags unset.
    if (!resolved->has_value() || !(*resolved)->is_dictionary()) return summary;
    summary.is_dictionary = true;
    // If reading /Marked or /Suspects fails, the whole inspection fails rather than returning a
    // partial summary.
    auto marked = resolved_bool(document, **resolved, "Marked", limits.max_reference_depth);
    if (!marked) return std::move(marked).error();
    summary.marked = *marked;
    auto suspects = resolved_bool(document, **resolved, "Suspects", limits.max_reference_depth);
    if (!suspects) return std::move(suspects).error();
    summary.suspects = *suspects;
    return summary;
}

}  // namespace vorn
