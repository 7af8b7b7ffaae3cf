/*
 * Turns a CIDFont's DW and W entries into a CidWidths lookup, and maps CIDs to glyph ids through a
 * CIDToGIDMap. parse_cid_widths resolves each W element through the document within the reference
 * depth limit, stores `c [w1 w2 ...]` forms as Singles and `c_first c_last w` forms as Range
 * groups in array order, and marks the result truncated when malformed input stops the walk.
 * width_for then searches those groups in that order and falls back to DW only when the whole
 * array was read.
 */
#include "vorn/fonts/cid_metrics.hpp"

#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

// CIDs are 16-bit here; larger values cannot be placed.
constexpr std::int64_t kMaximumCid = 0xFFFF;
// Cap on one group's width list, so an oversized array ends the walk instead of being copied.
constexpr std::size_t kMaximumGroupWidths = 65536;

std::optional<double> number_of(const std::optional<PdfObject>& value) {
    // Absent and non-numeric values both give nothing.
    if (!value) return std::nullopt;
    return value->as_number();
}

std::optional<std::uint16_t> cid_of(const std::optional<PdfObject>& value) {
    if (!value) return std::nullopt;
    const auto number = value->as_integer();
    // Only integers from 0 to 65,535 pass; 1.5 or -1 give nothing.
    if (!number || *number < 0 || *number > kMaximumCid) return std::nullopt;
    return static_cast<std::uint16_t>(*number);
}

}  // namespace

std::optional<std::uint16_t> CidToGidMap::glyph_for(std::uint16_t cid) const {
    switch (kind) {
        case Kind::Identity:
            return cid;
        case Kind::Table: {
            // Two big-endian bytes per CID: CID 3 reads bytes 6 and 7; a missing table or one too
            // short for the CID gives nothing.
            const std::size_t at = 2 * std::size_t{cid};
            if (!table || table->size() < at + 2) return std::nullopt;
            return static_cast<std::uint16_t>((static_cast<std::uint8_t>((*table)[at]) << 8) |
                                              static_cast<std::uint8_t>((*table)[at + 1]));
        }
        case Kind::Unavailable:
            break;
    }
    return std::nullopt;
}

std::optional<double> CidWidths::width_for(std::uint16_t cid) const {
    // Groups are tried in W order, so the first group covering a CID wins over later ones.
    for (const auto& group : groups) {
        if (const auto* singles = std::get_if<Singles>(&group)) {
            if (cid >= singles->first &&
                static_cast<std::size_t>(cid - singles->first) < singles->widths.size()) {
                // An entry that was not a number comes back empty, not replaced by the default.
                return singles->widths[cid - singles->first];
            }
        } else {
            const auto& range = std::get<Range>(group);
            // Inclusive at both ends; a range whose first exceeds its last matches nothing.
            if (range.first <= cid && cid <= range.last) return range.width;
        }
    }
    // After a cut-short W array a CID may belong to the unread part, so no default is claimed.
    if (truncated) return std::nullopt;
    // Nothing when DW was absent or not a number.
    return default_width;
}

Result<CidWidths> parse_cid_widths(const LoadedDocument& document, const PdfObject& cid_font,
                                   const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    CidWidths widths;
    // Resolution failures of DW, W or any element are returned as errors, unlike malformed values,
    // which only truncate.
    auto dw = resolved_entry(document, cid_font, "DW", depth);
    if (!dw) return std::move(dw).error();
    widths.default_width = number_of(*dw);

    auto list = resolved_entry(document, cid_font, "W", depth);
    if (!list) return std::move(list).error();
    // A missing or non-array W leaves only the default width.
    if (!list->has_value() || !(*list)->is_array()) return widths;
    const PdfObject& w = **list;
    auto item = [&](std::size_t i) { return resolve_optional(document, w.at(i), depth); };
    std::size_t i = 0;
    while (i < w.size()) {
        auto first = item(i);
        if (!first) return std::move(first).error();
        const auto first_cid = cid_of(*first);
        if (!first_cid || i + 1 >= w.size()) {
            // A CID beyond 65,535, or a group cut short: what follows cannot be placed.
            widths.truncated = true;
            break;
        }
        auto second = item(i + 1);
        if (!second) return std::move(second).error();
        // [10 [500 600] 20 30 250] gives Singles from 10 with 500 and 600, then Range 20-30 of
        // 250; CID 11 reads 600 and CID 25 reads 250.
        if (second->has_value() && (*second)->is_array()) {
            const PdfObject& values = **second;
            if (values.size() > kMaximumGroupWidths) {
                widths.truncated = true;
                break;
            }
            CidWidths::Singles singles;
            singles.first = *first_cid;
            singles.widths.reserve(values.size());
            for (std::size_t k = 0; k < values.size(); ++k) {
                auto value = resolve_optional(document, values.at(k), depth);
                if (!value) return std::move(value).error();
                // Non-numeric entries keep their slot as empty widths, so later entries keep their
                // CIDs.
                singles.widths.push_back(number_of(*value));
            }
            widths.groups.emplace_back(std::move(singles));
            i += 2;
            continue;
        }
        const auto last_cid = cid_of(*second);
        if (!last_cid || i + 2 >= w.size()) {
            widths.truncated = true;
            break;
        }
        auto third = item(i + 2);
        if (!third) return std::move(third).error();
        const auto width = number_of(*third);
        // A range whose width is not a number ends the walk, keeping earlier groups.
        if (!width) {
            widths.truncated = true;
            break;
        }
        widths.groups.emplace_back(CidWidths::Range{*first_cid, *last_cid, *width});
        i += 3;
    }
    return widths;
}

}  // namespace vorn
