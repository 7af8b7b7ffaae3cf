/*
 * Checks every annotation on the given pages against PDF/A and PDF/UA annotation rules and
 * collects the failures in an AnnotationSummary. inspect_annotations first checks each page's
 * /Tabs. It then passes each annotation from for_each_page_annotation to Inspector::annotation.
 * That method checks subtype, flags, contents language, opacity and colours, then ends with the
 * appearance checks. It runs the structure checks only for annotations that are neither hidden nor
 * outside the crop box. One StructureParents serves all annotations, so the structure tree and
 * parent-tree index are read once per inspection. A failed lookup returns its error at once
 * instead of adding a failure.
 */
#include "vorn/interactive/annotations.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "vorn/core/text_format.hpp"
#include "vorn/interactive/annotation_structure.hpp"
#include "vorn/interactive/page_annotations.hpp"
#include "vorn/syntax/object_limits.hpp"

namespace vorn {

namespace {

// A missing /Subtype, or one absent from a list, fails that list's check, and comparison is by
// exact bytes.
constexpr std::array<std::string_view, 16> kPdfa1Subtypes = {
    "Text",     "Link",      "FreeText", "Line", "Square", "Circle", "Highlight",   "Underline",
    "Squiggly", "StrikeOut", "Stamp",    "Ink",  "Popup",  "Widget", "PrinterMark", "TrapNet",
};
constexpr std::array<std::string_view, 22> kPdfa2Subtypes = {
    "Text",        "Link",     "FreeText",  "Line",      "Square",         "Circle",
    "Polygon",     "PolyLine", "Highlight", "Underline", "Squiggly",       "StrikeOut",
    "Stamp",       "Caret",    "Ink",       "Popup",     "FileAttachment", "Widget",
    "PrinterMark", "TrapNet",  "Watermark", "Redact",
};

template <std::size_t N>
bool allowed(const std::optional<ByteString>& subtype, const std::array<std::string_view, N>& set) {
    return subtype && std::find(set.begin(), set.end(), *subtype) != set.end();
}

constexpr std::int64_t kInvisible = 1;
constexpr std::int64_t kHidden = 2;
constexpr std::int64_t kPrint = 4;
constexpr std::int64_t kNoView = 32;
constexpr std::int64_t kToggleNoView = 256;
// Flags pass only when (F & mask) equals kPrint: Print set, Invisible, Hidden and NoView clear,
// other bits ignored. F = 12 passes (12 & 39 = 4) and F = 6 fails. F = 260 passes kFlagMask but
// fails kFlagMaskPdfa2, since 260 & 295 = 260.
constexpr std::int64_t kFlagMask = kInvisible | kHidden | kPrint | kNoView;
// ISO 19005-2 6.3.2 adds ToggleNoView, which PDF 1.4 (the base of PDF/A-1) did not have.
constexpr std::int64_t kFlagMaskPdfa2 = kFlagMask | kToggleNoView;

// The single-precision machine epsilon: /CA fails only when, as a float, it differs from 1 by more
// than this.
constexpr float kFloatEpsilon = 1.1920929e-7F;

// Holds the state of one inspection: the summary it fills and the StructureParents cache shared by
// all annotations.
class Inspector {
public:
    Inspector(const LoadedDocument& doc, bool catalog_contains_lang, const SafetyLimits& limits)
        : doc_(doc),
          limits_(limits),
          depth_(limits.max_reference_depth),
          catalog_contains_lang_(catalog_contains_lang),
          structure_(doc, limits) {}

    Status tab_order(const std::vector<PageEntry>& pages);
    Status annotation(const PageAnnotation& visit);

    AnnotationSummary summary;

private:
    Status structure_checks(const std::optional<ByteString>& subtype, const PdfObject& annot,
                            const std::string& label, std::optional<PdfObjectId> id);
    Status appearance(const std::optional<ByteString>& subtype, const PdfObject& annot,
                      const std::string& label, std::optional<PdfObjectId> id);

    const LoadedDocument& doc_;
    const SafetyLimits& limits_;
    std::uint64_t depth_;
    bool catalog_contains_lang_;
    StructureParents structure_;
};

Status Inspector::tab_order(const std::vector<PageEntry>& pages) {
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const auto page = pages[p].resolve(doc_);
        if (!page) continue;
        auto annots = resolved_entry(doc_, *page, "Annots", depth_);
        if (!annots) return std::move(annots).error();
        // Only pages with a non-empty /Annots array need /Tabs, and a page that does not resolve
        // is skipped.
        if (!annots->has_value() || !(*annots)->is_array() || (*annots)->size() == 0) continue;
        auto tabs = resolved_name(doc_, *page, "Tabs", depth_);
        if (!tabs) return std::move(tabs).error();
        // A missing /Tabs gives no value, which is unequal to S and fails like any other name.
        if (*tabs == "S") continue;
        // The page number in the message is 1-based and capped at UINT32_MAX.
        summary.pages_missing_tabs.push_back(
            RuleFailure{format_text("page {} has annotations but no /Tabs /S entry",
                                    std::min<std::size_t>(p + 1, UINT32_MAX)),
                        pages[p].object_id()});
    }
    return {};
}

Status Inspector::structure_checks(const std::optional<ByteString>& subtype, const PdfObject& annot,
                                   const std::string& label, std::optional<PdfObjectId> id) {
    auto push = [&](std::vector<RuleFailure>& list, std::string_view phrase) {
        list.push_back(annotation_failure(label, id, phrase));
    };
    // A PrinterMark fails once its /StructParent leads to any structure element, and gets no other
    // structure check.
    if (subtype == "PrinterMark") {
        auto element = structure_.element_of(annot);
        if (!element) return std::move(element).error();
        if (element->has_value()) {
            push(summary.printer_mark_annotations,
                 "is a visible, in-crop-box PrinterMark annotation included in logical structure");
        }
        return {};
    }
    if (subtype == "Link") {
        auto element = structure_.element_of(annot);
        if (!element) return std::move(element).error();
        // With no element, standard_type gives no type, so an untagged link also fails the nesting
        // check.
        auto type = structure_.standard_type(*element);
        if (!type) return std::move(type).error();
        if (*type != "Link") {
            push(summary.links_not_nested_in_link, "is not nested within a Link structure element");
        }
        auto contents = has_non_empty_string_entry(doc_, annot, "Contents", depth_);
        if (!contents) return std::move(contents).error();
        if (!*contents) {
            push(summary.links_missing_contents,
                 "does not include a non-empty /Contents alternate description");
        }
        return {};
    }
    if (subtype == "Widget") return {};
    // A TrapNet is reported and still goes through the Annot checks below.
    if (subtype == "TrapNet") {
        push(summary.trapnet_annotations, "is a visible, in-crop-box TrapNet annotation");
    }
    auto element = structure_.element_of(annot);
    if (!element) return std::move(element).error();
    auto type = structure_.standard_type(*element);
    if (!type) return std::move(type).error();
    if (*type != "Annot") {
        push(summary.annotations_not_nested_in_annot,
             "is not nested within an Annot structure element");
    }
    // /Alt on the enclosing element is tried first. /Contents is read only when /Alt is missing or
    // empty, and the failure needs both to be absent.
    bool alternative = false;
    if (element->has_value()) {
        auto alt = has_non_empty_string_entry(doc_, **element, "Alt", depth_);
        if (!alt) return std::move(alt).error();
        alternative = *alt;
    }
    if (!alternative) {
        auto contents = has_non_empty_string_entry(doc_, annot, "Contents", depth_);
        if (!contents) return std::move(contents).error();
        if (!*contents) {
            push(summary.annotations_missing_contents_or_alt,
                 "has neither a non-empty /Contents entry nor a non-empty /Alt entry in its "
                 "enclosing structure element");
        }
    }
    return {};
}

Status Inspector::appearance(const std::optional<ByteString>& subtype, const PdfObject& annot,
                             const std::string& label, std::optional<PdfObjectId> id) {
    auto push = [&](std::vector<RuleFailure>& list, std::string_view phrase) {
        list.push_back(annotation_failure(label, id, phrase));
    };
    const auto ap = annot.get("AP");
    // Popup and Link need no appearance, nor does an annotation that zero_annotation_rect reports
    // as having a zero rectangle.
    if (!ap) {
        if (subtype == "Popup" || subtype == "Link") return {};
        auto zero = zero_annotation_rect(doc_, annot, limits_);
        if (!zero) return std::move(zero).error();
        if (!*zero)
            push(summary.missing_appearances_pdfa2, "has no required /AP appearance dictionary");
        return {};
    }
    auto resolved = resolve_optional(doc_, *ap, depth_);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value() || !(*resolved)->is_dictionary()) return {};
    const PdfObject& dictionary = **resolved;
    const auto keys = dictionary.keys();
    // Exactly one key, N, is allowed. An empty /AP, or /N together with /D or /R, fails here and
    // ends the appearance checks.
    if (keys.size() != 1 || keys.front() != "N") {
        push(summary.invalid_appearance_entries,
             "has an /AP dictionary with entries other than only /N");
        return {};
    }
    auto normal = resolved_entry(doc_, dictionary, "N", depth_);
    if (!normal) return std::move(normal).error();
    // The inherited field type is read for every annotation reaching this point, not only widgets,
    // so an error there aborts any of them.
    auto field_type = inherited_field_type(doc_, annot, limits_);
    if (!field_type) return std::move(field_type).error();
    // A button widget needs /N to be a dictionary that contains_appearance_stream accepts, so a
    // stream /N fails here.
    if (subtype == "Widget" && *field_type == "Btn") {
        bool states = false;
        if (normal->has_value() && (*normal)->is_dictionary()) {
            auto stream = contains_appearance_stream(doc_, **normal, limits_);
            if (!stream) return std::move(stream).error();
            states = *stream;
        }
        if (!states) {
            push(summary.invalid_button_appearances,
                 "is a button Widget whose normal appearance is not a nonempty subdictionary");
        }
        return {};
    }
    // Every other annotation, including widgets of other field types, needs /N to be a stream, and
    // a missing /N fails too.
    if (!normal->has_value() || !(*normal)->is_stream()) {
        push(summary.invalid_other_appearances, "has a normal appearance that is not a stream");
    }
    return {};
}

Status Inspector::annotation(const PageAnnotation& visit) {
    const PdfObject& annot = *visit.annotation;
    if (!annot.is_dictionary()) return {};
    const std::string label = annotation_label(visit.index, visit.page_number);
    const std::optional<PdfObjectId> id = visit.object_id;
    auto push = [&](std::vector<RuleFailure>& list, std::string_view phrase) {
        list.push_back(annotation_failure(label, id, phrase));
    };

    auto subtype_result = resolved_name(doc_, annot, "Subtype", depth_);
    if (!subtype_result) return std::move(subtype_result).error();
    const std::optional<ByteString> subtype = std::move(*subtype_result);
    // The two subtype lists are checked separately, so a Polygon fails PDF/A-1 and passes PDF/A-2.
    if (!allowed(subtype, kPdfa1Subtypes)) {
        push(summary.invalid_subtypes, "has a missing or forbidden /Subtype");
    }

    auto flags = resolved_integer(doc_, annot, "F", depth_);
    if (!flags) return std::move(flags).error();
    // Only the Hidden bit counts here, so an Invisible annotation inside the crop box still gets
    // structure checks.
    const bool hidden = flags->has_value() && (**flags & kHidden) != 0;
    auto outside = annotation_is_outside_crop_box(doc_, *visit.page_dictionary, annot, limits_);
    if (!outside) return std::move(outside).error();
    // Annotations nobody sees need no place in the logical structure.
    if (!hidden && !*outside) {
        if (Status s = structure_checks(subtype, annot, label, id); !s) return s;
    }

    if (!allowed(subtype, kPdfa2Subtypes)) {
        push(summary.invalid_subtypes_pdfa2, "has a missing or forbidden /Subtype");
    }

    // Any non-null /Contents needs a language. Either /Lang on the annotation's structure element
    // or the catalog /Lang satisfies it.
    auto contents = has_non_null_entry(doc_, annot, "Contents", depth_);
    if (!contents) return std::move(contents).error();
    if (*contents) {
        auto language = structure_.has_language(annot);
        if (!language) return std::move(language).error();
        if (!*language && !catalog_contains_lang_) {
            push(summary.contents_language_failures,
                 "has /Contents without a tagged-structure or catalog /Lang");
        }
    }

    if (const auto ca = annot.get("CA")) {
        auto value = resolve_optional(doc_, *ca, depth_);
        if (!value) return std::move(value).error();
        if (value->has_value()) {
            if (const auto x = object_number(**value)) {
                // CA 0.5 fails and CA 1 passes. A /CA that is null or that object_number does not
                // read as a number is not tested.
                if (std::fabs(to_float32(*x) - 1.0F) > kFloatEpsilon) {
                    push(summary.invalid_opacities, "has /CA other than 1");
                }
            }
        }
    }

    // Without /F the annotation counts as not printable, so it always fails the PDF/A-1 flag rule.
    // The PDF/A-2 missing-flags failure exempts Popup.
    if (!flags->has_value()) {
        if (subtype != "Popup")
            push(summary.missing_flags_pdfa2, "has no required /F annotation flags");
        push(summary.invalid_flags, "is not printable or is hidden, invisible, or not viewable");
    } else {
        if ((**flags & kFlagMask) != kPrint) {
            push(summary.invalid_flags,
                 "is not printable or is hidden, invisible, or not viewable");
        }
        if ((**flags & kFlagMaskPdfa2) != kPrint) {
            push(summary.invalid_flags_pdfa2, "has invalid PDF/A-2/3 annotation flags");
        }
    }

    // One failure covers both keys: /IC is read only when /C is not an array.
    auto colour = contains_array(doc_, annot, "C", limits_);
    if (!colour) return std::move(colour).error();
    bool colours = *colour;
    if (!colours) {
        auto interior = contains_array(doc_, annot, "IC", limits_);
        if (!interior) return std::move(interior).error();
        colours = *interior;
    }
    if (colours) push(summary.color_uses, "contains /C or /IC");

    return appearance(subtype, annot, label, id);
}

}  // namespace

Result<AnnotationSummary> inspect_annotations(const LoadedDocument& doc,
                                              const std::vector<PageEntry>& pages,
                                              bool catalog_contains_lang,
                                              const SafetyLimits& limits, bool run) {
    // With run false no page is read and the summary is empty.
    if (!run) return AnnotationSummary{};
    Inspector inspector(doc, catalog_contains_lang, limits);
    // Tab order is checked on all pages before any annotation is visited, and an error there
    // returns before the walk starts.
    if (Status s = inspector.tab_order(pages); !s) return std::move(s).error();
    Status walk = for_each_page_annotation(doc, pages, limits, [&](const PageAnnotation& visit) {
        return inspector.annotation(visit);
    });
    if (!walk) return std::move(walk).error();
    return std::move(inspector.summary);
}

}  // namespace vorn
