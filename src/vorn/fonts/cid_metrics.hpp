#pragma once
// What a CIDFont dictionary says about its glyphs: the CID-to-glyph map of a Type 2 CIDFont
// and the widths of /W and /DW. Both are read leniently: a malformed entry gives fewer
// answers, never an error (resolution errors aside).

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

struct CidToGidMap {
    enum class Kind : std::uint8_t { Identity, Table, Unavailable };
    Kind kind = Kind::Unavailable;
    // Big-endian 16-bit glyph ids indexed by CID (Table only).
    std::shared_ptr<const ByteString> table;

    // None for an unavailable map and for CIDs past the end of the table.
    std::optional<std::uint16_t> glyph_for(std::uint16_t cid) const;
};

struct CidWidths {
    struct Singles {
        std::uint16_t first = 0;
        std::vector<std::optional<double>> widths;
    };
    struct Range {
        std::uint16_t first = 0;
        std::uint16_t last = 0;
        double width = 0;
    };

    std::optional<double> default_width;
    std::vector<std::variant<Singles, Range>> groups;
    // /W was not read to its end: CIDs no group covers have no known width.
    bool truncated = false;

    // The first group covering the CID, else /DW (unless /W was truncated).
    std::optional<double> width_for(std::uint16_t cid) const;
};

// /W and /DW of a CIDFont dictionary.
Result<CidWidths> parse_cid_widths(const LoadedDocument& document, const PdfObject& cid_font,
                                   const SafetyLimits& limits);

}  // namespace vorn
