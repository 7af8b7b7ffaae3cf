/*
 * Walks every place a document can hold actions: the catalog's /OpenAction and /AA, outline items,
 * each page's /AA and annotations, and AcroForm fields. It records into an ActionSummary each
 * presence or action a profile rule restricts. inspect_actions builds one Inspector and calls run,
 * which visits the catalog, outlines, pages and then form fields, in that order. Every action goes
 * through action, which checks /S against two allowed lists, checks named actions, file
 * specifications and rendition media clips, and follows /Next chains. Shared sets of object ids
 * keep each indirect action, annotation, outline item and media clip from being reported twice,
 * and depth counters bound recursion.
 */
#include "vorn/interactive/actions.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "vorn/core/text_format.hpp"
#include "vorn/interactive/forms.hpp"
#include "vorn/structure/file_specs.hpp"

namespace vorn {

namespace {

// Allowed /S values under the first reading; kPdfa2Actions adds GoToE. Each action is checked
// against both lists, so it may be reported in either list, in both, or in neither.
constexpr std::array<std::string_view, 6> kPdfa1Actions = {"GoTo", "GoToR", "Thread",
                                                           "URI",  "Named", "SubmitForm"};
constexpr std::array<std::string_view, 7> kPdfa2Actions = {"GoTo",  "GoToR",      "Thread", "URI",
                                                           "Named", "SubmitForm", "GoToE"};
// The only /N values accepted for a Named action.
constexpr std::array<std::string_view, 4> kNamedActions = {"NextPage", "PrevPage", "FirstPage",
                                                           "LastPage"};

// Only the listed trigger keys of an /AA dictionary are followed as actions; other keys are
// ignored.
constexpr std::array<std::string_view, 5> kCatalogTriggers = {"WC", "WS", "DS", "WP", "DP"};
constexpr std::array<std::string_view, 2> kPageTriggers = {"O", "C"};
constexpr std::array<std::string_view, 10> kAnnotationTriggers = {"E",  "X",  "D",  "U",  "Fo",
                                                                  "Bl", "PO", "PC", "PV", "PI"};
constexpr std::array<std::string_view, 4> kFieldTriggers = {"K", "F", "V", "C"};

template <std::size_t N>
bool in(const std::optional<ByteString>& name, const std::array<std::string_view, N>& set) {
    // An absent name is never in a set, so a missing /S or /N counts as forbidden.
    return name && std::find(set.begin(), set.end(), *name) != set.end();
}

// Dictionary demands is_dictionary, while DictionaryOrStream relaxes the test to has_dictionary.
// Outline /A and field /AA use the relaxed shape; every trigger and /Next action uses the strict
// one.
enum class Shape : std::uint8_t { Dictionary, DictionaryOrStream };

bool has_shape(const PdfObject& object, Shape shape) {
    return shape == Shape::DictionaryOrStream ? object.has_dictionary() : object.is_dictionary();
}

class Inspector {
public:
    Inspector(const LoadedDocument& doc, const std::vector<PageEntry>& pages,
              const SafetyLimits& limits)
        : doc_(doc), pages_(pages), limits_(limits), depth_(limits.max_reference_depth) {}

    Status run();

    ActionSummary summary;

private:
    // Once depth passes the limit, a reference-depth error stops the whole walk instead of
    // skipping just the branch.
    Status ensure_depth(std::uint64_t depth) const {
        if (depth > depth_) return PdfError::reference_depth(depth_);
        return {};
    }
    Status pages();
    Status annotation(const PdfObject& annot, const std::string& label,
                      std::optional<PdfObjectId> id);
    Status acro_form(const PdfObject& catalog);
    Status outline(const PdfObject& item, const std::string& label, std::uint64_t depth);
    Status additional_actions(const std::optional<PdfObject>& value,
                              std::span<const std::string_view> keys, const std::string& label,
                              std::uint64_t depth, Shape shape);
    Status action(const PdfObject& value, const std::string& label, std::uint64_t depth,
                  Shape shape);
    Status file_specification(const PdfObject& action, const std::string& label,
                              std::optional<PdfObjectId> id);
    Status rendition_media_clip(const PdfObject& action, const std::string& label);
    Result<bool> has_correct_media_clip_alt(const PdfObject& clip);

    const LoadedDocument& doc_;
    const std::vector<PageEntry>& pages_;
    const SafetyLimits& limits_;
    std::uint64_t depth_;
    // Ids of indirect objects already visited; direct objects carry no id and are visited every
    // time they appear.
    std::set<PdfObjectId> seen_actions_;
    std::set<PdfObjectId> seen_annotations_;
    std::set<PdfObjectId> seen_outlines_;
    std::set<PdfObjectId> seen_media_clips_;
};

Status Inspector::run() {
    auto catalog = resolve_catalog(doc_, limits_);
    if (!catalog) return std::move(catalog).error();
    if (!catalog->has_value()) return {};
    const PdfObject& dict = (*catalog)->dictionary;
    // The catalog's /AA is reported once for being present, whatever trigger keys it holds.
    if (contains_key(dict, "AA")) {
        summary.catalog_with_additional_actions.push_back(
            RuleFailure{"document catalog contains /AA", (*catalog)->object_id});
    }
    if (const auto open = dict.get("OpenAction")) {
        if (Status s = action(*open, "catalog /OpenAction", 0, Shape::Dictionary); !s) return s;
    }
    if (Status s = additional_actions(dict.get("AA"), kCatalogTriggers, "catalog /AA", 0,
                                      Shape::Dictionary);
        !s) {
        return s;
    }

    auto outlines = resolved_entry(doc_, dict, "Outlines", depth_);
    if (!outlines) return std::move(outlines).error();
    // Only the first top-level item is started here; its siblings are reached through /Next inside
    // outline.
    if (outlines->has_value() && (*outlines)->has_dictionary()) {
        if (const auto first = (*outlines)->get("First")) {
            if (Status s = outline(*first, "outline item", 0); !s) return s;
        }
    }

    if (Status s = pages(); !s) return s;
    return acro_form(dict);
}

Status Inspector::pages() {
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        // Page numbers in labels are one-based and capped at UINT32_MAX.
        const std::uint32_t n =
            static_cast<std::uint32_t>(std::min<std::size_t>(p + 1, UINT32_MAX));
        const auto page = pages_[p].resolve(doc_);
        // A page that does not resolve is skipped rather than treated as an error.
        if (!page) continue;
        if (contains_key(*page, "AA")) {
            summary.pages_with_additional_actions.push_back(
                RuleFailure{format_text("page {} contains /AA", n), pages_[p].object_id()});
        }
        if (Status s = additional_actions(page->get("AA"), kPageTriggers,
                                          format_text("page {} /AA", n), 0, Shape::Dictionary);
            !s) {
            return s;
        }
        auto annots = resolved_entry(doc_, *page, "Annots", depth_);
        if (!annots) return std::move(annots).error();
        if (!annots->has_value() || !(*annots)->is_array()) continue;
        const PdfObject& array = **annots;
        for (std::size_t i = 0; i < array.size(); ++i) {
            const PdfObject element = array.at(i);
            auto resolved = resolve_optional(doc_, element, depth_);
            if (!resolved) return std::move(resolved).error();
            if (!resolved->has_value() || !(*resolved)->is_dictionary()) continue;
            std::optional<PdfObjectId> id;
            if (element.is_reference()) {
                id = element.reference_id();
                // Only referenced annotations are deduplicated; an annotation listed on two pages
                // is reported under the first page only.
                if (!seen_annotations_.insert(*id).second) continue;
            }
            if (Status s =
                    annotation(**resolved, format_text("annotation {} on page {}", i, n), id);
                !s) {
                return s;
            }
        }
    }
    return {};
}

Status Inspector::annotation(const PdfObject& annot, const std::string& label,
                             std::optional<PdfObjectId> id) {
    auto subtype = resolved_name(doc_, annot, "Subtype", depth_);
    if (!subtype) return std::move(subtype).error();
    // Widgets are reported for merely holding /A or /AA, and their actions are still checked below
    // like those of any annotation.
    if (*subtype == "Widget") {
        if (contains_key(annot, "A")) {
            summary.widgets_with_actions.push_back(
                RuleFailure{format_text("{} is a Widget containing /A", label), id});
        }
        if (contains_key(annot, "AA")) {
            summary.widgets_with_additional_actions.push_back(
                RuleFailure{format_text("{} is a Widget containing /AA", label), id});
        }
    }
    if (const auto a = annot.get("A")) {
        if (Status s = action(*a, label + " /A", 0, Shape::Dictionary); !s) return s;
    }
    return additional_actions(annot.get("AA"), kAnnotationTriggers, label + " /AA", 0,
                              Shape::Dictionary);
}

Status Inspector::acro_form(const PdfObject& catalog) {
    const auto entry = catalog.get("AcroForm");
    if (!entry) return {};
    auto form = resolve_optional(doc_, *entry, depth_);
    if (!form) return std::move(form).error();
    if (!form->has_value() || !(*form)->has_dictionary()) return {};
    // Each field's /AA starts at the field's own depth, so deeply nested fields leave less room
    // for /Next chains before the limit.
    return for_each_form_field(doc_, **form, limits_, [&](const FormField& field) -> Status {
        const PdfObject& dict = *field.dictionary;
        if (contains_key(dict, "AA")) {
            summary.fields_with_additional_actions.push_back(
                RuleFailure{format_text("{} contains /AA", *field.label), field.object_id});
        }
        return additional_actions(dict.get("AA"), kFieldTriggers, *field.label + " /AA",
                                  field.depth, Shape::DictionaryOrStream);
    });
}

Status Inspector::outline(const PdfObject& item, const std::string& label, std::uint64_t depth) {
    // Children and siblings both add one to depth, so a long sibling chain counts against the
    // limit like nesting, and exceeding it fails the run.
    if (Status s = ensure_depth(depth); !s) return s;
    auto resolved = resolve_optional(doc_, item, depth_);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value() || !(*resolved)->has_dictionary()) return {};
    std::optional<PdfObjectId> id;
    if (item.is_reference()) {
        id = item.reference_id();
        // A repeated reference, such as a cycle of /Next links, ends that branch quietly.
        if (!seen_outlines_.insert(*id).second) return {};
    }
    const PdfObject& entry = **resolved;
    // Every visited outline item is listed, whatever it contains.
    summary.outline_entries.push_back(
        RuleFailure{format_text("{} is an outline entry", label), id});
    if (const auto a = entry.get("A")) {
        if (Status s = action(*a, label + " /A", depth, Shape::DictionaryOrStream); !s) return s;
    }
    if (const auto first = entry.get("First")) {
        if (Status s = outline(*first, label + " child", depth + 1); !s) return s;
    }
    if (const auto next = entry.get("Next")) {
        if (Status s = outline(*next, label + " sibling", depth + 1); !s) return s;
    }
    return {};
}

Status Inspector::additional_actions(const std::optional<PdfObject>& value,
                                     std::span<const std::string_view> keys,
                                     const std::string& label, std::uint64_t depth, Shape shape) {
    // A missing /AA is not an error; neither is one that does not resolve or has the wrong shape.
    if (!value) return {};
    auto resolved = resolve_optional(doc_, *value, depth_);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value() || !has_shape(**resolved, shape)) return {};
    const PdfObject& dict = **resolved;
    for (const std::string_view key : keys) {
        const auto trigger = dict.get(key);
        if (!trigger) continue;
        // Trigger actions keep the caller's depth and are always read as strict dictionaries.
        if (Status s =
                action(*trigger, format_text("{} /{}", label, key), depth, Shape::Dictionary);
            !s) {
            return s;
        }
    }
    return {};
}

Status Inspector::action(const PdfObject& value, const std::string& label, std::uint64_t depth,
                         Shape shape) {
    // The depth check comes before resolving, so an over-deep chain fails even when its target was
    // already seen.
    if (Status s = ensure_depth(depth); !s) return s;
    auto resolved = resolve_optional(doc_, value, depth_);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value() || !has_shape(**resolved, shape)) return {};
    std::optional<PdfObjectId> id;
    if (value.is_reference()) {
        id = value.reference_id();
        // A previously seen indirect action returns with no new findings, which also ends cycles
        // through /Next.
        if (!seen_actions_.insert(*id).second) return {};
    }
    const PdfObject& act = **resolved;
    auto type = resolved_name(doc_, act, "S", depth_);
    if (!type) return std::move(type).error();

    // The media clip is checked before the type lists; Rendition is in neither list, so the action
    // is also reported as having a forbidden /S.
    if (*type == "Rendition") {
        if (Status s = rendition_media_clip(act, label); !s) return s;
    }
    if (!in(*type, kPdfa1Actions)) {
        summary.invalid_action_types.push_back(
            RuleFailure{format_text("{} has a missing or forbidden /S", label), id});
    }
    if (!in(*type, kPdfa2Actions)) {
        summary.invalid_action_types_pdfa2.push_back(
            RuleFailure{format_text("{} has a missing or forbidden /S", label), id});
    }
    if (*type == "Named") {
        auto named = resolved_name(doc_, act, "N", depth_);
        if (!named) return std::move(named).error();
        if (!in(*named, kNamedActions)) {
            summary.invalid_named_actions.push_back(RuleFailure{
                format_text("{} has a missing or forbidden named action /N", label), id});
        }
    }
    // Only GoToR and SubmitForm actions have their /F file specification inspected.
    if (*type == "GoToR" || *type == "SubmitForm") {
        if (Status s = file_specification(act, label, id); !s) return s;
    }

    const auto next = act.get("Next");
    if (!next) return {};
    auto chained = resolve_optional(doc_, *next, depth_);
    if (!chained) return std::move(chained).error();
    if (!chained->has_value()) return {};
    // /Next may be a single action or an array of them, and each step adds one to depth; any other
    // kind of /Next is ignored.
    if ((*chained)->is_dictionary()) {
        return action(*next, label + " /Next", depth + 1, Shape::Dictionary);
    }
    if ((*chained)->is_array()) {
        const PdfObject& array = **chained;
        for (std::size_t k = 0; k < array.size(); ++k) {
            if (Status s = action(array.at(k), format_text("{} /Next[{}]", label, k), depth + 1,
                                  Shape::Dictionary);
                !s) {
                return s;
            }
        }
    }
    return {};
}

Status Inspector::file_specification(const PdfObject& act, const std::string& label,
                                     std::optional<PdfObjectId> id) {
    const auto f = act.get("F");
    if (!f) return {};
    auto spec = resolve_optional(doc_, *f, depth_);
    if (!spec) return std::move(spec).error();
    // The /F and /UF checks apply only to specifications with /EF, but every /F still goes through
    // inspect_file_spec below.
    if (spec->has_value() && (*spec)->has_dictionary() && contains_key(**spec, "EF")) {
        const PdfObject& dict = **spec;
        // Presence and non-emptiness are reported separately, so one specification can land in
        // both lists.
        if (!contains_key(dict, "F") || !contains_key(dict, "UF")) {
            summary.file_specs_missing_f_or_uf.push_back(RuleFailure{
                format_text("{} /F embedded-file specification is missing /F or /UF", label), id});
        }
        auto file = has_non_empty_string_entry(doc_, dict, "F", depth_);
        if (!file) return std::move(file).error();
        bool both = *file;
        // /UF is read only when /F is a non-empty string; otherwise the pair already fails.
        if (both) {
            auto unicode = has_non_empty_string_entry(doc_, dict, "UF", depth_);
            if (!unicode) return std::move(unicode).error();
            both = *unicode;
        }
        if (!both) {
            summary.file_specs_missing_or_empty_f_or_uf.push_back(RuleFailure{
                format_text(
                    "{} /F embedded-file specification is missing or has an empty /F or /UF",
                    label),
                id});
        }
    }
    auto embedded = inspect_file_spec(doc_, *f, label + " /F", limits_);
    if (!embedded) return std::move(embedded).error();
    if (embedded->has_value())
        summary.file_specs_with_embedded_files.push_back(std::move(**embedded));
    return {};
}

Status Inspector::rendition_media_clip(const PdfObject& act, const std::string& label) {
    auto rendition = resolved_entry(doc_, act, "R", depth_);
    if (!rendition) return std::move(rendition).error();
    if (!rendition->has_value() || !(*rendition)->has_dictionary()) return {};
    auto kind = resolved_name(doc_, **rendition, "S", depth_);
    if (!kind) return std::move(kind).error();
    // Only renditions with /S MR are checked for a media clip; other kinds return without
    // findings.
    if (*kind != "MR") return {};
    const auto c = (*rendition)->get("C");
    if (!c) return {};
    std::optional<PdfObjectId> id;
    if (c->is_reference()) id = c->reference_id();
    auto clip = resolve_optional(doc_, *c, depth_);
    if (!clip) return std::move(clip).error();
    if (!clip->has_value() || !(*clip)->has_dictionary()) return {};
    auto content_type = has_non_null_entry(doc_, **clip, "CT", depth_);
    if (!content_type) return std::move(content_type).error();
    auto alternative = has_correct_media_clip_alt(**clip);
    if (!alternative) return std::move(alternative).error();
    // Deduplication comes after /CT and /Alt are read, so their errors surface even for a repeated
    // clip; a repeat adds no findings, and a direct clip has no id and is always reported.
    if (id && !seen_media_clips_.insert(*id).second) return {};
    if (!*content_type) {
        summary.media_clips_missing_ct.push_back(
            RuleFailure{format_text("{} media clip is missing /CT", label), id});
    }
    if (!*alternative) {
        summary.media_clips_missing_alt.push_back(RuleFailure{
            format_text("{} media clip is missing /Alt or /Alt has an incorrect value", label),
            id});
    }
    return {};
}

Result<bool> Inspector::has_correct_media_clip_alt(const PdfObject& clip) {
    auto alt = resolved_entry(doc_, clip, "Alt", depth_);
    if (!alt) return std::move(alt).error();
    if (!alt->has_value() || !(*alt)->is_array()) return false;
    const PdfObject& array = **alt;
    // An odd-length array cannot pair every language with a text and fails, e.g. [(en) (Movie)
    // (de)]. An empty array passes, having no texts to check.
    if (array.size() % 2 != 0) return false;
    // Language and text alternate; only the texts must be non-empty.
    for (std::size_t k = 1; k < array.size(); k += 2) {
        auto text = resolve_optional(doc_, array.at(k), depth_);
        if (!text) return std::move(text).error();
        if (!text->has_value()) return false;
        const auto bytes = (*text)->as_string();
        if (!bytes || bytes->empty()) return false;
    }
    return true;
}

}  // namespace

Result<ActionSummary> inspect_actions(const LoadedDocument& doc,
                                      const std::vector<PageEntry>& pages,
                                      const SafetyLimits& limits, bool run) {
    // With run false, the caller gets an empty summary and the document is not read.
    if (!run) return ActionSummary{};
    Inspector inspector(doc, pages, limits);
    // The first error ends the walk and discards the partial summary.
    if (Status s = inspector.run(); !s) return std::move(s).error();
    return std::move(inspector.summary);
}

}  // namespace vorn
