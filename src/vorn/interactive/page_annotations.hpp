#pragma once
// The walk over every annotation of every page, shared by the annotation, form and action
// inspections, and the small lookups they all make on one annotation: its rectangle against
// the page's crop box, its size, and values inherited through /Parent links (the crop and
// media boxes of a page, the field type and description of a widget).
//
// An annotation listed by several pages, or twice by one, is visited once, at its first
// occurrence; its findings are labelled with that page and index.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

// "annotation {index} on page {page}", with the index in the page's /Annots counted from 0
// and the page counted from 1.
std::string annotation_label(std::size_t index, std::uint32_t page_number);

// The label and the phrase joined by a space, naming the annotation when /Annots refers to it
// indirectly.
RuleFailure annotation_failure(std::string_view label, std::optional<PdfObjectId> object_id,
                               std::string_view phrase);

// One annotation as the walk meets it.
struct PageAnnotation {
    std::uint32_t page_number = 0;
    const PageEntry* page = nullptr;
    const PdfObject* page_dictionary = nullptr;
    std::size_t index = 0;
    std::optional<PdfObjectId> object_id;
    const PdfObject* annotation = nullptr;  // resolved; any type
};

using AnnotationVisitor = std::function<Status(const PageAnnotation&)>;

// Calls the visitor for every element of every page's /Annots array that resolves to
// something, skipping indirect annotations already visited; an error of the visitor ends the
// walk.
Status for_each_page_annotation(const LoadedDocument& doc, const std::vector<PageEntry>& pages,
                                const SafetyLimits& limits, const AnnotationVisitor& visitor);

using Rectangle = std::array<double, 4>;

// Exactly four integers or reals, taken as written (elements are not resolved).
std::optional<Rectangle> rectangle(const PdfObject& value);
// Each axis in increasing order.
Rectangle normalized_rectangle(const Rectangle& r);

// The value of `key` in the dictionary or the nearest /Parent that has it, unresolved. At
// most max_reference_depth /Parent links are followed, and an indirect parent met twice is a
// cycle; both fail with the depth error.
Result<std::optional<PdfObject>> inherited_entry(const LoadedDocument& doc,
                                                 const PdfObject& dictionary, ByteView key,
                                                 const SafetyLimits& limits);

// True when the annotation's /Rect is not entirely inside the page's crop box (or media box,
// when the page has no crop box). Touching the edge is inside.
Result<bool> annotation_is_outside_crop_box(const LoadedDocument& doc, const PdfObject& page,
                                            const PdfObject& annotation,
                                            const SafetyLimits& limits);

// /Rect has no extent in either direction, within a single-precision tolerance.
Result<bool> zero_annotation_rect(const LoadedDocument& doc, const PdfObject& annotation,
                                  const SafetyLimits& limits);

// /FT of the annotation or the field it inherits from, when it is a name.
Result<std::optional<ByteString>> inherited_field_type(const LoadedDocument& doc,
                                                       const PdfObject& annotation,
                                                       const SafetyLimits& limits);

// The key is present and resolves to an array (an empty one counts).
Result<bool> contains_array(const LoadedDocument& doc, const PdfObject& dictionary, ByteView key,
                            const SafetyLimits& limits);
// Some value of the dictionary resolves to a stream.
Result<bool> contains_appearance_stream(const LoadedDocument& doc, const PdfObject& dictionary,
                                        const SafetyLimits& limits);

}  // namespace vorn
