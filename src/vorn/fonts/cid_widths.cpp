/*
 * Reads a CIDFont's /DW default and /W array into CidWidths groups, then answers per-CID width
 * questions from them. parse_cid_widths resolves every /W element through the document and returns
 * only resolution errors. A malformed group stops the reading and sets truncated, and the groups
 * read before it are kept. width_for scans the groups in /W order, so the earlier group wins where
 * two overlap. It falls back to the default only when /W was read to its end.
 */
#include "vorn/fonts/cid_widths.hpp"

#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

// Widths kept per "first [...]" group: one per possible CID.
constexpr std::size_t kMaxSinglesWidths = 65536;

// Only an integer from 0 to 65535 counts. A missing value, a real number or 70000 gives none, and
// the /W reader then stops reading groups.
std::optional<std::uint16_t> as_cid(const std::optional<PdfObject>& value) {
    if (!value) return std::nullopt;
    const auto number = value->as_integer();
    if (!number || *number < 0 || *number > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(*number);
}

}  // namespace

std::optional<double> CidWidths::width_for(std::uint16_t cid) const {
    for (const auto& group : groups) {
        if (const auto* singles = std::get_if<Singles>(&group)) {
            // The cid >= first test comes before the subtraction, so the offset is never negative.
            // For example, first 10 with three widths covers CIDs 10 to 12; CID 13 gives offset 3,
            // which is not below the size, so the scan moves on. A covered slot that holds no
            // number returns none at once, without trying later groups or /DW.
            if (cid >= singles->first &&
                static_cast<std::size_t>(cid - singles->first) < singles->widths.size()) {
                return singles->widths[cid - singles->first];
            }
        } else {
            const auto& range = std::get<Range>(group);
            if (range.first <= cid && cid <= range.last) return range.width;
        }
    }
    if (truncated) return std::nullopt;
    return default_width;
}

Result<CidWidths> parse_cid_widths(const LoadedDocument& document, const PdfObject& cidfont,
                                   const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    CidWidths widths;
    auto dw = resolved_entry(document, cidfont, "DW", depth);
    if (!dw) return std::move(dw).error();
    // A /DW that as_number does not accept leaves no default, so uncovered CIDs get no width even
    // when /W is complete.
    if (dw->has_value()) widths.default_width = (*dw)->as_number();

    auto w = resolved_entry(document, cidfont, "W", depth);
    if (!w) return std::move(w).error();
    // A missing or non-array /W leaves only the default, with truncated still false.
    if (!w->has_value() || !(*w)->is_array()) return widths;
    const PdfObject& array = **w;
    auto element = [&](std::size_t i) { return resolve_optional(document, array.at(i), depth); };
    std::size_t i = 0;
    while (i < array.size()) {
        auto first_value = element(i);
        if (!first_value) return std::move(first_value).error();
        const auto first = as_cid(*first_value);
        // A first element that is not a CID, or a last element with nothing after it, ends the
        // parse.
        if (!first || i + 1 >= array.size()) {
            widths.truncated = true;
            break;
        }
        auto second = element(i + 1);
        if (!second) return std::move(second).error();
        if (second->has_value() && (*second)->is_array()) {
            const PdfObject& list = **second;
            // An over-long list is refused whole rather than stored in part.
            if (list.size() > kMaxSinglesWidths) {
                widths.truncated = true;
                break;
            }
            CidWidths::Singles group{*first, {}};
            group.widths.reserve(list.size());
            for (std::size_t k = 0; k < list.size(); ++k) {
                auto entry = resolve_optional(document, list.at(k), depth);
                if (!entry) return std::move(entry).error();
                // Entries that are not numbers keep an empty slot, so the entries after them keep
                // their CID offsets.
                group.widths.push_back(entry->has_value() ? (*entry)->as_number() : std::nullopt);
            }
            widths.groups.emplace_back(std::move(group));
            i += 2;
            continue;
        }
        const auto last = as_cid(*second);
        // A range whose last CID is below its first is still stored; width_for then matches no CID
        // with it.
        if (!last || i + 2 >= array.size()) {
            widths.truncated = true;
            break;
        }
        auto width = element(i + 2);
        if (!width) return std::move(width).error();
        const auto value = width->has_value() ? (*width)->as_number() : std::nullopt;
        if (!value) {
            widths.truncated = true;
            break;
        }
        widths.groups.emplace_back(CidWidths::Range{*first, *last, *value});
        i += 3;
    }
    return widths;
}

}  // namespace vorn
