#pragma once
// The glyph widths a CIDFont declares: /W groups and the /DW default, read leniently. Both
// the TrueType-based and the CFF-based CIDFont width checks compare programs against them.

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

struct CidWidths {
    // "first [w1 w2 ...]": one width per CID from `first`; an entry that is not a number
    // gives no width.
    struct Singles {
        std::uint16_t first = 0;
        std::vector<std::optional<double>> widths;
    };
    // "first last w".
    struct Range {
        std::uint16_t first = 0;
        std::uint16_t last = 0;
        double width = 0;
    };

    std::optional<double> default_width;
    std::vector<std::variant<Singles, Range>> groups;
    // /W could not be read to its end; CIDs no group covers then have no known width.
    bool truncated = false;

    // The first group in /W order that covers the CID, else /DW unless /W was cut short.
    std::optional<double> width_for(std::uint16_t cid) const;
};

// Only resolution errors are returned.
Result<CidWidths> parse_cid_widths(const LoadedDocument& document, const PdfObject& cidfont,
                                   const SafetyLimits& limits);

}  // namespace vorn
