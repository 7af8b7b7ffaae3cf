/*
 * Inspects interactive forms: the catalog's AcroForm for appearance regeneration, dynamic XFA and
 * the language of field descriptions, then every Widget annotation on the pages for tagging under
 * Form, a description and an appearance. inspect_forms builds one Inspector, runs acro_form once
 * and then widget for each page annotation, and both append to the shared FormSummary. Any error
 * from resolution, decoding or the walks aborts the inspection, and the partial summary is
 * dropped. The field-tree walk, the XFA test and the inherited /TU test are exported so other
 * inspections can reuse them. XFA is judged by parsing its XML and looking for a dynamicRender
 * element whose content starts with the text required.
 */
#include "vorn/interactive/forms.hpp"

#include <cmath>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"
#include "vorn/interactive/annotation_structure.hpp"
#include "vorn/interactive/page_annotations.hpp"
#include "vorn/metadata/xml_safety.hpp"
#include "vorn/metadata/xml_tree.hpp"

namespace vorn {

namespace {

// Widget sizes are compared in double precision, unlike annotation sizes in general.
constexpr double kDoubleEpsilon = 2.220446049250313e-16;

// State of one walk over the field tree. visited collects the object ids of fields reached through
// references, so a field referenced from /Fields and again from some /Kids, or a /Kids cycle, is
// visited once. Fields stored as direct objects are not tracked.
struct FieldWalk {
    const LoadedDocument& doc;
    const SafetyLimits& limits;
    const FieldVisitor& visitor;
    std::set<PdfObjectId> visited;

    // Depth is checked before anything is resolved, so with max_reference_depth 32 a kid at depth
    // 33 ends the whole walk with the depth error even if it would have been skipped. Values that
    // do not resolve to a dictionary are skipped silently. The visitor sees a field before its
    // kids, and the first failing Status from the visitor or from a deeper level stops the walk
    // and is returned unchanged.
    Status visit(const PdfObject& value, const std::string& label, std::uint64_t depth,
                 bool top_level) {
        const std::uint64_t max_depth = limits.max_reference_depth;
        if (depth > max_depth) return PdfError::reference_depth(max_depth);
        auto resolved = resolve_optional(doc, value, max_depth);
        if (!resolved) return std::move(resolved).error();
        if (!resolved->has_value() || !(*resolved)->has_dictionary()) return {};
        const PdfObject& field = **resolved;
        // A kid without /T is skipped together with its own /Kids, while top-level entries of
        // /Fields are visited with or without /T.
        if (!top_level && !contains_key(field, "T")) return {};
        std::optional<PdfObjectId> id;
        if (value.is_reference()) {
            id = value.reference_id();
            // The id is recorded only after the /T test, so a skipped widget never enters the
            // visited set.
            if (!visited.insert(*id).second) return {};
        }
        if (Status s = visitor(FormField{&field, &label, id, depth}); !s) return s;
        auto kids = resolved_entry(doc, field, "Kids", max_depth);
        if (!kids) return std::move(kids).error();
        if (!kids->has_value() || !(*kids)->is_array()) return {};
        const PdfObject& array = **kids;
        for (std::size_t j = 0; j < array.size(); ++j) {
            // Labels nest; for example, the second kid of the first kid of /Fields entry 0 is
            // AcroForm field 0 child 0 child 1.
            const std::string kid_label = format_text("{} child {}", label, j);
            if (Status s = visit(array.at(j), kid_label, depth + 1, false); !s) return s;
        }
        return {};
    }
};

// Iterative depth-first search with an explicit stack, so deep XML causes no recursion here.
// Matching uses the local name only, so any namespace prefix is accepted. Only the first child
// counts, and it must be a text node exactly equal to required, so surrounding whitespace or a
// leading non-text node fails the test. Only element children are pushed, and text is never
// descended into.
bool has_required_dynamic_render(const XmlDocument& tree) {
    std::vector<XmlNode> pending{tree.root()};
    while (!pending.empty()) {
        const XmlNode node = pending.back();
        pending.pop_back();
        if (node.is_element() && node.local_name() == "dynamicRender") {
            const XmlChildren children = node.children();
            const auto first = children.begin();
            if (first != children.end() && (*first).is_text() && (*first).text() == "required") {
                return true;
            }
        }
        for (const XmlNode child : node.children()) {
            if (child.is_element()) pending.push_back(child);
        }
    }
    return false;
}

// Holds the FormSummary that acro_form and widget fill. depth_ caches the reference depth limit
// for every resolution, and structure_ gives the structure element and standard type that belong
// to an annotation or field dictionary.
class Inspector {
public:
    Inspector(const LoadedDocument& doc, const SafetyLimits& limits)
        : doc_(doc), limits_(limits), depth_(limits.max_reference_depth), structure_(doc, limits) {}

    Status acro_form();
    Status widget(const PageAnnotation& visit);

    FormSummary summary;

private:
    const LoadedDocument& doc_;
    const SafetyLimits& limits_;
    std::uint64_t depth_;
    StructureParents structure_;
};

// A missing catalog, a missing /AcroForm, or one that does not resolve to a dictionary yields no
// findings. id stays empty when /AcroForm is a direct dictionary, so the findings then carry no
// object id.
Status Inspector::acro_form() {
    auto catalog = resolve_catalog(doc_, limits_);
    if (!catalog) return std::move(catalog).error();
    if (!catalog->has_value()) return {};
    const PdfObject& dict = (*catalog)->dictionary;
    const auto entry = dict.get("AcroForm");
    if (!entry) return {};
    std::optional<PdfObjectId> id;
    if (entry->is_reference()) id = entry->reference_id();
    auto resolved = resolve_optional(doc_, *entry, depth_);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value() || !(*resolved)->has_dictionary()) return {};
    const PdfObject& form = **resolved;

    auto need = resolved_entry(doc_, form, "NeedAppearances", depth_);
    if (!need) return std::move(need).error();
    // Only an explicit false, null or an absent entry passes; true and any non-boolean value are
    // reported.
    if (need->has_value() && !(*need)->is_null() && (*need)->as_bool() != false) {
        summary.invalid_need_appearances.push_back(RuleFailure{
            "the catalog AcroForm has /NeedAppearances true or a non-boolean value", id});
    }

    // An XFA decode beyond the size limit is an error that aborts the inspection, while other
    // unreadable XFA counts as not dynamic.
    auto dynamic = xfa_is_dynamic(doc_, form.get("XFA"), limits_);
    if (!dynamic) return std::move(dynamic).error();
    if (*dynamic) {
        summary.dynamic_xfa_forms.push_back(
            RuleFailure{"the catalog AcroForm contains dynamic XFA", id});
    }

    // Only the presence of the key in the catalog dictionary is tested here.
    const bool catalog_language = contains_key(dict, "Lang");
    return for_each_form_field(doc_, form, limits_, [&](const FormField& field) -> Status {
        // The structure lookup runs for every field, so its error aborts the walk even for fields
        // without /TU. A field without a non-null /TU produces no finding.
        auto element = structure_.element_of(*field.dictionary);
        if (!element) return std::move(element).error();
        auto tu = has_non_null_entry(doc_, *field.dictionary, "TU", depth_);
        if (!tu) return std::move(tu).error();
        if (!*tu) return {};
        bool element_language = false;
        if (element->has_value()) {
            auto lang = has_non_null_entry(doc_, **element, "Lang", depth_);
            if (!lang) return std::move(lang).error();
            element_language = *lang;
        }
        // A field passes when either its own structure element or the catalog supplies /Lang.
        if (!element_language && !catalog_language) {
            summary.tu_language_failures.push_back(RuleFailure{
                format_text("{} has /TU without an associated structure or catalog /Lang",
                            *field.label),
                field.object_id});
        }
        return {};
    });
}

// Only dictionaries whose /Subtype resolves to Widget are examined; every other annotation from
// the page walk is ignored.
Status Inspector::widget(const PageAnnotation& visit) {
    const PdfObject& annot = *visit.annotation;
    if (!annot.is_dictionary()) return {};
    auto subtype = resolved_name(doc_, annot, "Subtype", depth_);
    if (!subtype) return std::move(subtype).error();
    if (*subtype != "Widget") return {};
    const std::size_t i = visit.index;
    const std::uint32_t n = visit.page_number;

    auto flags = resolved_integer(doc_, annot, "F", depth_);
    if (!flags) return std::move(flags).error();
    // Bit value 2 of /F is the Hidden flag, and a missing /F counts as not hidden.
    const bool hidden = flags->has_value() && (**flags & 2) != 0;
    // The crop-box test and the structure lookup run for every widget, hidden or not, so their
    // errors abort the inspection even when the tagging checks are skipped.
    auto outside = annotation_is_outside_crop_box(doc_, *visit.page_dictionary, annot, limits_);
    if (!outside) return std::move(outside).error();
    auto element = structure_.element_of(annot);
    if (!element) return std::move(element).error();
    // Hidden widgets, and widgets that annotation_is_outside_crop_box reports as outside, are
    // exempt from the tagging and description checks but not from the appearance check below.
    if (!hidden && !*outside) {
        auto type = structure_.standard_type(*element);
        if (!type) return std::move(type).error();
        if (*type != "Form") {
            summary.widgets_not_nested_in_form.push_back(RuleFailure{
                format_text(
                    "Widget annotation {} on page {} is not nested within a Form structure element",
                    i, n),
                visit.object_id});
        }
        // /Alt on the enclosing structure element stands in for /TU, and an empty string counts as
        // absent.
        bool alternative = false;
        if (element->has_value()) {
            auto alt = has_non_empty_string_entry(doc_, **element, "Alt", depth_);
            if (!alt) return std::move(alt).error();
            alternative = *alt;
        }
        auto tu = widget_has_non_empty_tu(doc_, annot, limits_);
        if (!tu) return std::move(tu).error();
        if (!*tu && !alternative) {
            summary.widgets_missing_tu_or_alt.push_back(RuleFailure{
                format_text("Widget annotation {} on page {} has neither a non-empty inherited "
                            "/TU entry nor a non-empty /Alt entry in its enclosing structure "
                            "element",
                            i, n),
                visit.object_id});
        }
    }

    // A widget counts as zero-size only when both its width and its height are within double
    // epsilon of zero. For example, /Rect [10 10 10 50] has zero width but a height of 40, so it
    // still needs /AP. A missing or unparsable /Rect leaves zero_size false, so an appearance is
    // required.
    bool zero_size = false;
    auto rect = resolved_entry(doc_, annot, "Rect", depth_);
    if (!rect) return std::move(rect).error();
    if (rect->has_value()) {
        if (const auto r = rectangle(**rect)) {
            zero_size = std::fabs((*r)[0] - (*r)[2]) <= kDoubleEpsilon &&
                        std::fabs((*r)[1] - (*r)[3]) <= kDoubleEpsilon;
        }
    }
    auto ap = resolved_entry(doc_, annot, "AP", depth_);
    if (!ap) return std::move(ap).error();
    // /AP must resolve to a dictionary; an /AP of another type is reported like a missing one.
    const bool has_appearance = ap->has_value() && (*ap)->is_dictionary();
    if (!zero_size && !has_appearance) {
        summary.widgets_without_appearances.push_back(RuleFailure{
            format_text("Widget annotation {} on page {} has no appearance dictionary", i, n),
            visit.object_id});
    }
    return {};
}

}  // namespace

// One FieldWalk serves all top-level entries, so its visited set spans the whole tree. A missing
// or non-array /Fields visits nothing. Entries start at depth 0 with top_level true.
Status for_each_form_field(const LoadedDocument& doc, const PdfObject& acro_form,
                           const SafetyLimits& limits, const FieldVisitor& visitor) {
    auto fields = resolved_entry(doc, acro_form, "Fields", limits.max_reference_depth);
    if (!fields) return std::move(fields).error();
    if (!fields->has_value() || !(*fields)->is_array()) return {};
    const PdfObject& array = **fields;
    FieldWalk walk{doc, limits, visitor, {}};
    for (std::size_t i = 0; i < array.size(); ++i) {
        const std::string label = format_text("AcroForm field {}", i);
        if (Status s = walk.visit(array.at(i), label, 0, true); !s) return s;
    }
    return {};
}

// Only a decode that hits max_decoded_stream_size is an error. Any other decode failure, invalid
// UTF-8, XML that either depth check rejects, or XML that fails to parse makes the stream count as
// not dynamic. The depth preflight runs on the raw text before parsing.
Result<bool> xfa_stream_is_dynamic(const LoadedDocument& doc, const PdfObject& stream,
                                   const SafetyLimits& limits) {
    auto decoded = doc.decode_stream(stream, limits.max_decoded_stream_size);
    if (!decoded) {
        if (decoded.error().ceiling_exceeded) {
            return PdfError::xfa_decode_limit(limits.max_decoded_stream_size);
        }
        return false;
    }
    const std::string_view text = *decoded;
    if (!is_valid_utf8(text)) return false;
    if (preflight_xml_depth(text)) return false;
    auto tree = XmlDocument::parse(text);
    if (!tree) return false;
    if (validate_xml_depth(*tree)) return false;
    return has_required_dynamic_render(*tree);
}

// A value that is absent, null, or neither a stream nor an array is not dynamic. A single stream
// is examined whole, and an array is read as name and stream pairs.
Result<bool> xfa_is_dynamic(const LoadedDocument& doc, const std::optional<PdfObject>& value,
                            const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    if (!value) return false;
    auto resolved = resolve_optional(doc, *value, depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return false;
    const PdfObject& xfa = **resolved;
    if (xfa.is_stream()) return xfa_stream_is_dynamic(doc, xfa, limits);
    if (!xfa.is_array()) return false;

    // Packet names and streams alternate; the configuration packet, when there is one,
    // alone decides.
    std::optional<PdfObject> config;
    bool next_is_config = false;
    std::vector<PdfObject> streams;
    // Even indices hold packet names, and next_is_config is cleared at each one, so a config name
    // applies only to the element right after it. With several config names the last one wins. A
    // trailing name in an odd-length array is ignored.
    for (std::size_t k = 0; k < xfa.size(); ++k) {
        const PdfObject element = xfa.at(k);
        auto item = resolve_optional(doc, element, depth);
        if (!item) return std::move(item).error();
        if (k % 2 == 0) {
            next_is_config = false;
            if (!item->has_value()) continue;
            if ((*item)->as_string() == "config") next_is_config = true;
            continue;
        }
        // The unresolved element is kept and resolved again below.
        if (next_is_config) config = element;
        next_is_config = false;
        if (item->has_value() && (*item)->is_stream()) streams.push_back(**item);
    }
    // Example: in [(template) s1 (config) s2] only s2 decides, and if s2 is not a stream the
    // answer is false without looking at s1.
    if (config) {
        auto packet = resolve_optional(doc, *config, depth);
        if (!packet) return std::move(packet).error();
        if (!packet->has_value() || !(*packet)->is_stream()) return false;
        return xfa_stream_is_dynamic(doc, **packet, limits);
    }
    // Without a config packet every stream is examined in order, and the first error or the first
    // dynamic stream ends the search.
    for (const PdfObject& stream : streams) {
        auto dynamic = xfa_stream_is_dynamic(doc, stream, limits);
        if (!dynamic || *dynamic) return dynamic;
    }
    return false;
}

// When the widget's /Parent is a dictionary with /FT, the inherited lookup starts at that parent.
// Otherwise it starts at the widget itself. A /TU that resolves to null, a non-string or an empty
// string gives false.
Result<bool> widget_has_non_empty_tu(const LoadedDocument& doc, const PdfObject& widget,
                                     const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    PdfObject start = widget;
    auto parent = resolved_entry(doc, widget, "Parent", depth);
    if (!parent) return std::move(parent).error();
    if (parent->has_value() && (*parent)->has_dictionary() && contains_key(**parent, "FT")) {
        start = **parent;
    }
    auto found = inherited_entry(doc, start, "TU", limits);
    if (!found) return std::move(found).error();
    if (!found->has_value()) return false;
    auto value = resolve_optional(doc, **found, depth);
    if (!value) return std::move(value).error();
    if (!value->has_value()) return false;
    const auto text = (*value)->as_string();
    return text && !text->empty();
}

// The AcroForm checks run before the page walk, and an error from either discards the summary
// built so far. The page callback is called for every annotation, and widget picks out the
// widgets.
Result<FormSummary> inspect_forms(const LoadedDocument& doc, const std::vector<PageEntry>& pages,
                                  const SafetyLimits& limits, bool run) {
    if (!run) return FormSummary{};
    Inspector inspector(doc, limits);
    if (Status s = inspector.acro_form(); !s) return std::move(s).error();
    Status walk = for_each_page_annotation(
        doc, pages, limits, [&](const PageAnnotation& visit) { return inspector.widget(visit); });
    if (!walk) return std::move(walk).error();
    return std::move(inspector.summary);
}

}  // namespace vorn
