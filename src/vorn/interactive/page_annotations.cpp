/*
 * Walks the /Annots array of each page, resolving every element and handing it to a visitor, and
 * supplies the geometric and inherited-value lookups that the inspections run on one annotation.
 * The walk keeps one set of visited indirect object ids across all pages, so an annotation that is
 * reached again is skipped, while direct annotations carry no id and are always visited.
 * inherited_entry climbs /Parent links, guarded by a cycle set and a link counter, and both the
 * crop-box test and the field-type lookup are built on it. The resolving lookups pass a resolver
 * error up unchanged and otherwise answer false or empty when a value is missing or malformed.
 */
#include "vorn/interactive/page_annotations.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "vorn/core/text_format.hpp"
#include "vorn/syntax/object_limits.hpp"

namespace vorn {

namespace {

// The tolerance of single-precision arithmetic, in which annotation sizes are compared.
constexpr float kFloatEpsilon = 1.1920929e-7F;

}  // namespace

std::string annotation_label(std::size_t index, std::uint32_t page_number) {
    return format_text("annotation {} on page {}", index, page_number);
}

RuleFailure annotation_failure(std::string_view label, std::optional<PdfObjectId> object_id,
                               std::string_view phrase) {
    std::string description(label);
    description.push_back(' ');
    description.append(phrase);
    return RuleFailure{std::move(description), object_id};
}

Status for_each_page_annotation(const LoadedDocument& doc, const std::vector<PageEntry>& pages,
                                const SafetyLimits& limits, const AnnotationVisitor& visitor) {
    const std::uint64_t depth = limits.max_reference_depth;
    std::set<PdfObjectId> seen;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // Pages are numbered from 1 (p = 0 gives page 1), and the number is clamped so that any
        // page beyond UINT32_MAX shares the last number.
        const std::uint32_t page_number =
            static_cast<std::uint32_t>(std::min<std::size_t>(p + 1, UINT32_MAX));
        const auto page = pages[p].resolve(doc);
        // A page that does not resolve is skipped without ending the walk, unlike an error while
        // reading /Annots.
        if (!page) continue;
        auto annots = resolved_entry(doc, *page, "Annots", depth);
        if (!annots) return std::move(annots).error();
        // A missing /Annots, or one that is not an array, means the page has no annotations to
        // visit.
        if (!annots->has_value() || !(*annots)->is_array()) continue;
        const PdfObject& array = **annots;
        for (std::size_t i = 0; i < array.size(); ++i) {
            const PdfObject element = array.at(i);
            std::optional<PdfObjectId> id;
            if (element.is_reference()) {
                id = element.reference_id();
                // The id is recorded before resolving, so a reference that resolves to nothing is
                // still marked as seen.
                if (!seen.insert(*id).second) continue;
            }
            auto annotation = resolve_optional(doc, element, depth);
            if (!annotation) return std::move(annotation).error();
            if (!annotation->has_value()) continue;
            // The pointers refer to `pages` and to the locals `page` and `annotation` of this
            // iteration, so they are valid only during the visitor call and must not be kept.
            const PageAnnotation visit{page_number, &pages[p], &*page, i, id, &**annotation};
            // The first failing visitor stops the walk, and its status is returned as is.
            if (Status s = visitor(visit); !s) return s;
        }
    }
    return {};
}

std::optional<Rectangle> rectangle(const PdfObject& value) {
    // If any element is rejected by object_number, the whole rectangle is absent rather than
    // partly filled.
    if (!value.is_array() || value.size() != 4) return std::nullopt;
    Rectangle r{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto number = object_number(value.at(i));
        if (!number) return std::nullopt;
        r[i] = *number;
    }
    return r;
}

Rectangle normalized_rectangle(const Rectangle& r) {
    // Example: [10 20 0 5] becomes [0 5 10 20].
    return Rectangle{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]),
                     std::max(r[1], r[3])};
}

Result<std::optional<PdfObject>> inherited_entry(const LoadedDocument& doc,
                                                 const PdfObject& dictionary, ByteView key,
                                                 const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    Visited parents;
    PdfObject current = dictionary;
    std::uint64_t links = 0;
    while (true) {
        if (auto value = current.get(key)) return std::optional<PdfObject>(std::move(*value));
        const auto parent = current.get("Parent");
        if (!parent) return std::optional<PdfObject>();
        // A repeated indirect parent is reported with the same depth error as an overlong chain.
        if (parent->is_reference() && !parents.insert(parent->reference_id())) {
            return PdfError::reference_depth(depth);
        }
        // With a depth of 3, the fourth /Parent link fails.
        if (++links > depth) return PdfError::reference_depth(depth);
        auto resolved = resolve_optional(doc, *parent, depth);
        if (!resolved) return std::move(resolved).error();
        // A parent that is null or not a dictionary ends the search without a value rather than
        // with an error.
        if (!resolved->has_value() || !(*resolved)->has_dictionary()) {
            return std::optional<PdfObject>();
        }
        current = std::move(**resolved);
    }
}

Result<bool> annotation_is_outside_crop_box(const LoadedDocument& doc, const PdfObject& page,
                                            const PdfObject& annotation,
                                            const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    auto rect_value = resolved_entry(doc, annotation, "Rect", depth);
    if (!rect_value) return std::move(rect_value).error();
    // A missing or malformed /Rect counts as inside, so it produces no finding.
    if (!rect_value->has_value()) return false;
    const auto rect = rectangle(**rect_value);
    if (!rect) return false;

    // Both lookups run, so a broken page tree fails the same way whichever box decides.
    auto crop = inherited_entry(doc, page, "CropBox", limits);
    if (!crop) return std::move(crop).error();
    auto media = inherited_entry(doc, page, "MediaBox", limits);
    if (!media) return std::move(media).error();
    std::optional<PdfObject> crop_box;
    if (crop->has_value()) {
        auto resolved = resolve_optional(doc, **crop, depth);
        if (!resolved) return std::move(resolved).error();
        crop_box = std::move(*resolved);
    }
    std::optional<PdfObject> media_box;
    if (media->has_value()) {
        auto resolved = resolve_optional(doc, **media, depth);
        if (!resolved) return std::move(resolved).error();
        media_box = std::move(*resolved);
    }
    // An inherited /CropBox decides even when it does not resolve or is not a rectangle, and the
    // answer is then false; the media box is used only when no /CropBox entry is found at all.
    const std::optional<PdfObject>& box_value = crop->has_value() ? crop_box : media_box;
    if (!box_value) return false;
    const auto box = rectangle(*box_value);
    if (!box) return false;

    const Rectangle a = normalized_rectangle(*rect);
    const Rectangle b = normalized_rectangle(*box);
    // The comparisons are strict, so touching the edge is inside. Example: a rect of [0 0 612 792]
    // in a box of [0 0 612 792] gives false, while a right edge of 612.5 gives true.
    return a[0] < b[0] || a[2] > b[2] || a[1] < b[1] || a[3] > b[3];
}

Result<bool> zero_annotation_rect(const LoadedDocument& doc, const PdfObject& annotation,
                                  const SafetyLimits& limits) {
    auto value = resolved_entry(doc, annotation, "Rect", limits.max_reference_depth);
    if (!value) return std::move(value).error();
    if (!value->has_value()) return false;
    const auto r = rectangle(**value);
    if (!r) return false;
    // Both sides are rounded to single precision before subtracting, with an absolute tolerance.
    // Example: [100 100 100.000001 100] rounds 100.000001 to 100, so the width is 0 and the rect
    // counts as zero.
    const auto f = [&](std::size_t i) { return to_float32((*r)[i]); };
    return std::fabs(f(0) - f(2)) <= kFloatEpsilon && std::fabs(f(1) - f(3)) <= kFloatEpsilon;
}

Result<std::optional<ByteString>> inherited_field_type(const LoadedDocument& doc,
                                                       const PdfObject& annotation,
                                                       const SafetyLimits& limits) {
    auto found = inherited_entry(doc, annotation, "FT", limits);
    if (!found) return std::move(found).error();
    if (!found->has_value()) return std::optional<ByteString>();
    auto resolved = resolve_optional(doc, **found, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return std::optional<ByteString>();
    return (*resolved)->as_name();
}

Result<bool> contains_array(const LoadedDocument& doc, const PdfObject& dictionary, ByteView key,
                            const SafetyLimits& limits) {
    auto value = resolved_entry(doc, dictionary, key, limits.max_reference_depth);
    if (!value) return std::move(value).error();
    // An empty array still counts as present.
    return value->has_value() && (*value)->is_array();
}

Result<bool> contains_appearance_stream(const LoadedDocument& doc, const PdfObject& dictionary,
                                        const SafetyLimits& limits) {
    // Each value is resolved in key order; the first stream found returns true, and a resolver
    // error on an earlier key aborts the scan even if a later value is a stream.
    for (const ByteString& key : dictionary.keys()) {
        auto value = resolved_entry(doc, dictionary, key, limits.max_reference_depth);
        if (!value) return std::move(value).error();
        if (value->has_value() && (*value)->is_stream()) return true;
    }
    return false;
}

}  // namespace vorn
