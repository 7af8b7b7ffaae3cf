/*
 * Checks every page for /PresSteps and for the size of its five boundary boxes. page_boundary_size
 * finds a box on the page or on an ancestor reached through /Parent, resolves it, and turns its
 * four numbers into a width and height in single precision. PageBoundary::is_invalid then judges
 * that size. Pages that do not resolve are skipped, and a resolution error ends the whole
 * inspection.
 */
#include "vorn/structure/page_boxes.hpp"

#include <algorithm>
#include <cmath>

#include "vorn/core/text_format.hpp"
#include "vorn/syntax/object_limits.hpp"

namespace vorn {

namespace {

constexpr float kMinimumBoxSize = 3.0F;
constexpr float kMaximumBoxSize = 14400.0F;

// The value of `key` on the page or the nearest ancestor that has it. A parent met twice ends
// the search without a value, as does a parent that is missing or not a dictionary.
Result<std::optional<PdfObject>> inherited_box(const LoadedDocument& doc, const PdfObject& page,
                                               std::string_view key, const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    Visited parents;
    PdfObject node = page;
    while (true) {
        // The page's own entry wins over any ancestor's. The value comes back unresolved.
        if (auto value = node.get(key)) return std::optional<PdfObject>(std::move(*value));
        const auto parent = node.get("Parent");
        if (!parent) return std::optional<PdfObject>();
        // Only parents written by reference can be tracked. The insert fails for an id already
        // met, which ends a /Parent cycle.
        if (parent->is_reference() && !parents.insert(parent->reference_id())) {
            return std::optional<PdfObject>();
        }
        auto resolved = resolve_optional(doc, *parent, depth);
        if (!resolved) return std::move(resolved).error();
        if (!resolved->has_value() || !(*resolved)->is_dictionary()) {
            return std::optional<PdfObject>();
        }
        node = std::move(**resolved);
    }
}

}  // namespace

// Both bounds are inclusive, so 3 and 14,400 pass and 2.9 fails. A NaN width or height fails every
// comparison and so counts as invalid.
bool PageBoundary::is_invalid() const {
    if (kind == Kind::Malformed) return true;
    if (kind == Kind::Absent) return false;
    return !(width >= kMinimumBoxSize && width <= kMaximumBoxSize && height >= kMinimumBoxSize &&
             height <= kMaximumBoxSize);
}

Result<PageBoundary> page_boundary_size(const LoadedDocument& doc, const PdfObject& page,
                                        std::string_view key, const SafetyLimits& limits) {
    auto found = inherited_box(doc, page, key, limits);
    if (!found) return std::move(found).error();
    if (!found->has_value()) return PageBoundary{};
    auto value = resolve_optional(doc, **found, limits.max_reference_depth);
    if (!value) return std::move(value).error();
    if (!value->has_value()) return PageBoundary{};
    const PdfObject& box = **value;
    // A value that is not an array, or has a length other than 4, is Malformed and so always
    // reported.
    if (!box.is_array() || box.size() != 4) return PageBoundary{PageBoundary::Kind::Malformed};
    float v[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const auto number = box.at(i).as_number();
        // A non-numeric element makes the box Absent, which is never reported.
        if (!number) return PageBoundary{};
        v[i] = to_float32(*number);
    }
    // Absolute differences make the corner order irrelevant: [0 0 612 792] and [612 792 0 0] both
    // give 612 by 792.
    return PageBoundary{PageBoundary::Kind::Sized, std::fabs(v[2] - v[0]), std::fabs(v[3] - v[1])};
}

Status inspect_page_boxes(const LoadedDocument& doc, const std::vector<PageEntry>& pages,
                          const SafetyLimits& limits, PageBoxFindings& out) {
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // Page numbers in messages start at 1 and are capped to fit 32 bits.
        const std::size_t n = std::min<std::size_t>(p + 1, UINT32_MAX);
        const auto page = pages[p].resolve(doc);
        if (!page) continue;
        const std::optional<PdfObjectId> id = pages[p].object_id();
        if (contains_key(*page, "PresSteps")) {
            out.pages_with_pres_steps.push_back(
                RuleFailure{format_text("page {} contains /PresSteps", n), id});
        }
        for (const std::string_view key :
             {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"}) {
            auto boundary = page_boundary_size(doc, *page, key, limits);
            if (!boundary) return std::move(boundary).error();
            if (boundary->is_invalid()) {
                out.invalid_page_boundaries.push_back(
                    RuleFailure{format_text("page {} has an invalid /{} size", n, key), id});
            }
        }
    }
    return {};
}

}  // namespace vorn
