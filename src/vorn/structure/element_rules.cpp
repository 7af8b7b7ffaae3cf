/*
 * Applies the per-element rules of a structure-tree walk, recording each failure in a named
 * StructureFindings list. apply_element_rules judges one element at a time from its standard type,
 * the type written in its dictionary, its parent's standard type and its direct kids. An
 * ElementRuleState shared across calls carries the last heading level, the Note IDs seen so far,
 * the held-back H elements and the table state. finish_element_rules must run after the last
 * element: only then is it known whether any H1–H6 appeared, and that decides whether the held H
 * elements become failures. Every resolution error ends the current element's checks and is
 * returned to the caller.
 */
#include "vorn/structure/element_rules.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>

#include "vorn/core/text_format.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

bool is_one_of(std::optional<std::string_view> type,
               std::initializer_list<std::string_view> names) {
    // An absent type never matches. In the negated uses below, an unresolved type therefore counts
    // as not one of the allowed names.
    return type && std::find(names.begin(), names.end(), *type) != names.end();
}

// Where an element of a type may stand; a missing parent type counts as wrong.
struct ParentRule {
    std::string_view type;
    // Four slots fit the largest parent set, TR's four table sections. An empty slot can never
    // match, because the check below requires a non-empty parent type.
    std::array<std::string_view, 4> parents;  // unused places stay empty
    const char* message;
    // A pointer to member picks the findings list, so a single loop can apply every table row.
    std::vector<RuleFailure> StructureFindings::*list;
};

// The types in this table are distinct, so an element matches at most one row and adds at most one
// entry from it.
const ParentRule kParentRules[] = {
    {"TR",
     {"Table", "THead", "TBody", "TFoot"},
     "a TR structure element is not contained in a Table, THead, TBody, or TFoot structure "
     "element",
     &StructureFindings::tr_elements_not_contained_in_table_section},
    {"LI",
     {"L"},
     "an LI structure element is not contained in an L structure element",
     &StructureFindings::li_elements_not_contained_in_list},
    {"LBody",
     {"LI"},
     "an LBody structure element is not contained in an LI structure element",
     &StructureFindings::lbody_elements_not_contained_in_li},
    {"THead",
     {"Table"},
     "a THead structure element is not contained in a Table structure element",
     &StructureFindings::thead_elements_not_contained_in_table},
    {"TBody",
     {"Table"},
     "a TBody structure element is not contained in a Table structure element",
     &StructureFindings::tbody_elements_not_contained_in_table},
    {"TFoot",
     {"Table"},
     "a TFoot structure element is not contained in a Table structure element",
     &StructureFindings::tfoot_elements_not_contained_in_table},
    {"TH",
     {"TR"},
     "a TH structure element is not contained in a TR structure element",
     &StructureFindings::th_elements_not_contained_in_tr},
    {"TD",
     {"TR"},
     "a TD structure element is not contained in a TR structure element",
     &StructureFindings::td_elements_not_contained_in_tr},
};

Result<bool> has_non_empty_text_attribute(const LoadedDocument& document, const PdfObject& element,
                                          const SafetyLimits& limits, ByteView key) {
    return has_non_empty_string_entry(document, element, key, limits.max_reference_depth);
}

Result<bool> has_text_attribute(const LoadedDocument& document, const PdfObject& element,
                                const SafetyLimits& limits, ByteView key) {
    auto value = resolved_entry(document, element, key, limits.max_reference_depth);
    if (!value) return std::move(value).error();
    // Any string value counts, even an empty one. A value of another kind, such as a name, does
    // not.
    return value->has_value() && (*value)->as_string().has_value();
}

Result<std::optional<ByteString>> non_empty_text_attribute_bytes(const LoadedDocument& document,
                                                                 const PdfObject& element,
                                                                 const SafetyLimits& limits,
                                                                 ByteView key) {
    using Out = std::optional<ByteString>;
    auto value = resolved_entry(document, element, key, limits.max_reference_depth);
    if (!value) return std::move(value).error();
    // An absent entry, a non-string value and an empty string all give an empty result, so callers
    // cannot tell them apart.
    if (!value->has_value()) return Out{};
    auto text = (*value)->as_string();
    if (!text || text->empty()) return Out{};
    return text;
}

// Figures and formulas: a non-empty /Alt, or an /ActualText (even an empty one).
Result<bool> has_alternative_text(const LoadedDocument& document, const PdfObject& element,
                                  const SafetyLimits& limits) {
    auto alt = has_non_empty_text_attribute(document, element, limits, "Alt");
    // An error or a non-empty /Alt returns at once; only a false result falls through. For
    // example, /Alt () with /ActualText () passes, while /Alt () alone fails.
    if (!alt || *alt) return alt;
    return has_text_attribute(document, element, limits, "ActualText");
}

Result<bool> attributes_contain_role(const LoadedDocument& document, const PdfObject& attributes,
                                     const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    auto resolved = resolve_optional(document, attributes, depth);
    if (!resolved) return std::move(resolved).error();
    // The /A value may be one attribute object or an array of them; an unresolvable value counts
    // as no role.
    if (!resolved->has_value()) return false;
    auto is_print_field_with_role = [&](const PdfObject& item) -> Result<bool> {
        auto attribute = resolve_optional(document, item, depth);
        if (!attribute) return std::move(attribute).error();
        if (!attribute->has_value() || !(*attribute)->is_dictionary()) return false;
        auto owner = resolved_name(document, **attribute, "O", depth);
        if (!owner) return std::move(owner).error();
        // Only attribute objects owned by PrintField are considered. An absent /O does not equal
        // the name, so it gives false.
        if (*owner != ByteString("PrintField")) return false;
        auto role = resolved_name(document, **attribute, "Role", depth);
        if (!role) return std::move(role).error();
        // Any /Role that resolved_name yields counts, whatever its value.
        return role->has_value();
    };
    const PdfObject& value = **resolved;
    if (!value.is_array()) return is_print_field_with_role(value);
    // Iteration is bounded by max_object_count as well as the array size, so entries past the
    // limit are never examined.
    for (std::uint64_t i = 0; i < value.size() && i < limits.max_object_count; ++i) {
        auto found = is_print_field_with_role(value.at(static_cast<std::size_t>(i)));
        // The loop stops at the first match or the first error and returns that result unchanged.
        if (!found || *found) return found;
    }
    return false;
}

// The class map of the document's structure tree root, as a dictionary.
Result<std::optional<PdfObject>> class_map(const LoadedDocument& document,
                                           const SafetyLimits& limits) {
    using Out = std::optional<PdfObject>;
    const std::uint64_t depth = limits.max_reference_depth;
    // The catalog and the tree root are resolved again on every call; nothing is cached between
    // elements.
    auto catalog = resolve_catalog(document, limits);
    if (!catalog) return std::move(catalog).error();
    if (!catalog->has_value()) return Out{};
    auto root = resolved_entry(document, (*catalog)->dictionary, "StructTreeRoot", depth);
    if (!root) return std::move(root).error();
    if (!root->has_value() || !(*root)->has_dictionary()) return Out{};
    auto map = resolved_entry(document, **root, "ClassMap", depth);
    if (!map) return std::move(map).error();
    // A root or class map that is not a dictionary is treated the same as an absent one.
    if (!map->has_value() || !(*map)->has_dictionary()) return Out{};
    return map;
}

void add(std::vector<RuleFailure>& list, std::string message, std::optional<PdfObjectId> id) {
    list.push_back(RuleFailure{std::move(message), id});
}

Status check_heading(std::string_view type, std::optional<PdfObjectId> id, ElementRuleState& state,
                     StructureFindings& findings) {
    if (const auto level = heading_level(type)) {
        // The first heading must be H1; after that each heading may go at most one level deeper
        // than the previous one, but any number shallower. For example, H1 then H3 fails (3 > 1 +
        // 1), while H3 then H2 passes.
        const bool in_order =
            state.last_heading_level ? *level <= *state.last_heading_level + 1 : *level == 1;
        if (!in_order) {
            add(findings.heading_elements_with_invalid_nesting,
                format_text("heading level H{} skips an intervening heading level",
                            static_cast<unsigned>(*level)),
                id);
        }
        // The level is updated even after a failure. So H1, H3, H4 reports only H3, because H4 is
        // judged against H3.
        state.last_heading_level = *level;
        // Any H1–H6 anywhere in the walk sets this flag, so H elements seen before the first Hn
        // are still reported at the end.
        state.uses_hn = true;
    }
    // H goes to the state rather than to the findings, because it fails only if some Hn appears
    // anywhere in the walk.
    if (type == "H") {
        add(state.h_heading_elements,
            "an H structure element is present together with H1-H6 structure elements", id);
    }
    return {};
}

Status check_note_id(const LoadedDocument& document, const StructureElement& element,
                     const SafetyLimits& limits, ElementRuleState& state,
                     StructureFindings& findings) {
    auto id = non_empty_text_attribute_bytes(document, element.dictionary, limits, "ID");
    if (!id) return std::move(id).error();
    if (!*id) {
        add(findings.note_elements_missing_id,
            "a Note structure element does not contain a non-empty /ID string", element.object_id);
        return {};
    }
    // emplace keeps the first owner of each ID; a later Note with the same ID leaves the map
    // unchanged and gets first == false.
    const auto [owner, first] = state.note_id_owners.emplace(**id, element.object_id);
    if (first) return {};
    const char* message = "a Note structure element has an ID shared with another Note";
    // The first owner is reported only when its ID repeats for the first time, and every later
    // duplicate reports itself. For example, three Notes sharing one ID give three entries, not
    // four.
    if (state.duplicate_note_ids.insert(**id).second) {
        add(findings.note_elements_with_duplicate_id, message, owner->second);
    }
    add(findings.note_elements_with_duplicate_id, message, element.object_id);
    return {};
}

}  // namespace

std::optional<std::uint8_t> heading_level(std::string_view structure_type) {
    // Only the exact strings H1 to H6 match; "H", "H0" and "H10" all give no level.
    if (structure_type.size() != 2 || structure_type[0] != 'H') return std::nullopt;
    const char digit = structure_type[1];
    if (digit < '1' || digit > '6') return std::nullopt;
    return static_cast<std::uint8_t>(digit - '0');
}

Result<bool> has_role_attribute(const LoadedDocument& document, const PdfObject& element,
                                const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    // The element's own /A attributes are checked first; a role found there skips the class map
    // entirely.
    if (const auto own = element.get("A")) {
        auto found = attributes_contain_role(document, *own, limits);
        if (!found || *found) return found;
    }
    const auto classes_entry = element.get("C");
    // Without /C the class map is never loaded.
    if (!classes_entry) return false;
    auto map = class_map(document, limits);
    if (!map) return std::move(map).error();
    if (!*map) return false;
    auto classes = resolve_optional(document, *classes_entry, depth);
    if (!classes) return std::move(classes).error();
    if (!classes->has_value()) return false;

    auto class_has_role = [&](const PdfObject& item) -> Result<bool> {
        auto name = resolve_optional(document, item, depth);
        if (!name) return std::move(name).error();
        if (!name->has_value()) return false;
        const auto class_name = (*name)->as_name();
        // Class entries that are not names are skipped rather than treated as errors.
        if (!class_name) return false;
        const auto attributes = (*map)->get(*class_name);
        if (!attributes) return false;
        return attributes_contain_role(document, *attributes, limits);
    };
    const PdfObject& value = **classes;
    if (!value.is_array()) return class_has_role(value);
    // As with the attributes, the loop is bounded by max_object_count and stops at the first match
    // or error.
    for (std::uint64_t i = 0; i < value.size() && i < limits.max_object_count; ++i) {
        auto found = class_has_role(value.at(static_cast<std::size_t>(i)));
        if (!found || *found) return found;
    }
    return false;
}

Result<bool> has_one_interactive_child(const LoadedDocument& document, const PdfObject& element,
                                       const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    auto kids = resolved_entry(document, element, "K", depth);
    if (!kids) return std::move(kids).error();
    if (!kids->has_value()) return false;
    // The kid is held by value so that the array case can replace it with its resolved single
    // entry.
    std::optional<PdfObject> kid = **kids;
    if (kid->is_array()) {
        // An array must hold exactly one entry: zero entries or two entries give false.
        if (kid->size() != 1) return false;
        auto only = resolve_optional(document, kid->at(0), depth);
        if (!only) return std::move(only).error();
        kid = std::move(*only);
        if (!kid) return false;
    }
    if (!kid->has_dictionary()) return false;
    auto type = resolved_name(document, *kid, "Type", depth);
    if (!type) return std::move(type).error();
    // Only an object reference qualifies as the child; a marked-content kid or a structure-element
    // kid gives false here.
    if (*type != ByteString("OBJR")) return false;
    const auto target = kid->get("Obj");
    // An annotation written directly in the reference is not the page's widget.
    if (!target || !target->is_reference()) return false;
    auto annotation = resolve_optional(document, *target, depth);
    if (!annotation) return std::move(annotation).error();
    if (!annotation->has_value() || !(*annotation)->has_dictionary()) return false;
    auto subtype = resolved_name(document, **annotation, "Subtype", depth);
    if (!subtype) return std::move(subtype).error();
    // Any annotation subtype other than Widget fails the rule.
    return *subtype == ByteString("Widget");
}

Status apply_element_rules(const StructureCheckContext& context, const StructureElement& element,
                           ElementRuleState& state, StructureFindings& findings) {
    const LoadedDocument& document = context.document;
    const SafetyLimits& limits = context.limits;
    const PdfObject& dictionary = element.dictionary;
    const std::optional<PdfObjectId> id = element.object_id;
    const std::optional<std::string_view> type = element.standard_type;
    const std::optional<std::string_view> parent = element.parent_standard_type;
    // any_kid applies the predicate to the element's direct kids under the context's type mapping,
    // and reports whether any kid satisfied it.
    auto any_kid = [&](const StructureTypePredicate& predicate) {
        return any_direct_structure_kid(document, dictionary, context.types, limits, predicate);
    };

    // Only the key's presence is checked, not what /P points to.
    if (!contains_key(dictionary, "P")) {
        add(findings.structure_elements_missing_parent,
            "a structure element dictionary does not contain the /P parent entry", id);
    }
    // Only the type as written: a custom type mapped to TOCI is not held to this.
    if (element.structure_type == "TOCI" && parent != std::string_view("TOC")) {
        add(findings.toci_elements_not_contained_in_toc,
            "a TOCI structure element is not contained in a TOC structure element", id);
    }
    if (type == std::string_view("Form")) {
        auto role = has_role_attribute(document, dictionary, limits);
        if (!role) return std::move(role).error();
        bool widget = false;
        // The child inspection runs only when no role was found, which avoids resolving /K for
        // elements that already pass.
        if (!*role) {
            auto child = has_one_interactive_child(document, dictionary, limits);
            if (!child) return std::move(child).error();
            widget = *child;
        }
        if (!*role && !widget) {
            add(findings.form_elements_without_role_with_invalid_children,
                "a Form structure element without a /Role attribute does not have exactly one "
                "OBJR child identifying a Widget annotation",
                id);
        }
    }
    for (const ParentRule& rule : kParentRules) {
        if (type != rule.type) continue;
        // The parent type must be present and non-empty. For example, a TR under TBody passes,
        // while a TR whose parent has no standard type fails.
        const bool allowed =
            parent && !parent->empty() &&
            std::find(rule.parents.begin(), rule.parents.end(), *parent) != rule.parents.end();
        if (!allowed) add(findings.*rule.list, rule.message, id);
    }
    // TR gets its table check here because it is not in the Table, THead, TBody and TFoot group
    // handled at the end.
    if (type == std::string_view("TR")) {
        auto status = check_table_element(context, dictionary, id, "TR", state.tables, findings);
        if (!status) return status;
    }
    // The heading check runs for every typed element; check_heading itself ignores types that are
    // neither Hn nor H.
    if (type) {
        auto status = check_heading(*type, id, state, findings);
        if (!status) return status;
    }

    // The lambda is invoked at once. It counts only kids of type H, not H1–H6, and the predicate
    // turns true on the second H, which ends the search.
    auto multiple_h = [&]() {
        std::uint64_t count = 0;
        return any_kid([&](std::optional<std::string_view> kid) {
            if (kid == std::string_view("H")) ++count;
            return count > 1;
        });
    }();
    if (!multiple_h) return std::move(multiple_h).error();
    if (*multiple_h) {
        add(findings.structure_elements_with_multiple_h_children,
            "a structure element contains more than one H child", id);
    }

    if (type == std::string_view("Figure")) {
        auto alternative = has_alternative_text(document, dictionary, limits);
        if (!alternative) return std::move(alternative).error();
        if (!*alternative) {
            add(findings.figure_elements_missing_alternative_text,
                "a Figure structure element has neither a non-empty /Alt nor an /ActualText "
                "string",
                id);
        }
    }
    // Made while checking the child, so a TOC is reported once per offending child.
    if (parent == std::string_view("TOC") && !is_one_of(type, {"TOC", "TOCI", "Caption"})) {
        add(findings.toc_elements_with_invalid_children,
            "a TOC structure element contains a child other than TOC, TOCI, or Caption", id);
    }
    if (type == std::string_view("Formula")) {
        auto alternative = has_alternative_text(document, dictionary, limits);
        if (!alternative) return std::move(alternative).error();
        if (!*alternative) {
            add(findings.formula_elements_missing_alternative_text,
                "a Formula structure element has neither a non-empty /Alt nor an /ActualText "
                "string",
                id);
        }
    }
    if (type == std::string_view("Note")) {
        auto status = check_note_id(document, element, limits, state, findings);
        if (!status) return status;
    }

    // Only kids with a name /S count as positions, whether their type resolves or not.
    auto caption_not_first = [&]() {
        std::uint64_t position = 0;
        return any_kid([&](std::optional<std::string_view> kid) {
            // The post-increment tests the old position, so only the first kid is allowed to be a
            // Caption.
            const bool late = position++ > 0;
            return late && kid == std::string_view("Caption");
        });
    };
    if (type == std::string_view("TOC")) {
        auto late = caption_not_first();
        if (!late) return std::move(late).error();
        if (*late) {
            add(findings.toc_elements_with_caption_not_first,
                "a TOC structure element contains a Caption child after its first child", id);
        }
    }
    if (type == std::string_view("L")) {
        auto late = caption_not_first();
        if (!late) return std::move(late).error();
        if (*late) {
            add(findings.list_elements_with_caption_not_first,
                "an L structure element contains a Caption child after its first child", id);
        }
        // A kid whose type does not resolve counts as invalid, because is_one_of is false for an
        // absent type.
        auto invalid = any_kid([](std::optional<std::string_view> kid) {
            return !is_one_of(kid, {"L", "LI", "Caption"});
        });
        if (!invalid) return std::move(invalid).error();
        if (*invalid) {
            add(findings.list_elements_with_invalid_children,
                "an L structure element contains a child other than L, LI, or Caption", id);
        }
    }
    if (type == std::string_view("LI")) {
        auto invalid = any_kid([](std::optional<std::string_view> kid) {
            return !is_one_of(kid, {"Lbl", "LBody"});
        });
        if (!invalid) return std::move(invalid).error();
        if (*invalid) {
            add(findings.list_items_with_invalid_children,
                "an LI structure element contains a child other than Lbl or LBody", id);
        }
    }
    if (is_one_of(type, {"Table", "THead", "TBody", "TFoot"})) {
        // Dereferencing is sound here, because is_one_of matched, so the type is present.
        auto status = check_table_element(context, dictionary, id, *type, state.tables, findings);
        if (!status) return status;
    }
    return {};
}

void finish_element_rules(ElementRuleState& state, StructureFindings& findings) {
    // If no H1–H6 appeared, the held H elements are never reported.
    if (!state.uses_hn) return;
    auto& held = state.h_heading_elements;
    findings.heading_elements_with_h_in_presence_of_hn.insert(
        findings.heading_elements_with_h_in_presence_of_hn.end(), held.begin(), held.end());
    // Clearing makes sure that a second call cannot append the same elements again.
    held.clear();
}

}  // namespace vorn
