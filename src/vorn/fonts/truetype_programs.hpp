#pragma once
// Our own minimal reading of sfnt (TrueType and OpenType) programs: the table directory, the
// cmap encoding records and subtable lookups, the horizontal metrics, the glyph count and the
// units per em. The bytes come from documents and are hostile: every offset and count is
// checked against the table it lies in, and every loop is bounded by the table's size, so a
// malformed program gives "no answer", never a read outside the data.

#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/core/bytes.hpp"

namespace vorn {

struct CmapEncodingRecord {
    std::uint16_t platform = 0;
    std::uint16_t encoding = 0;
    // The subtable from its offset to the end of the cmap table; empty when the offset lies
    // outside the table.
    ByteView subtable;
};

struct SfntCmap {
    // numTables as written; the records are those of them that lie inside the table.
    std::uint16_t declared_count = 0;
    std::vector<CmapEncodingRecord> records;
};

// The glyph a subtable maps `code` to (formats 0, 2, 4, 6, 10, 12 and 13); none for other
// formats, reads outside the subtable and glyph 0.
std::optional<std::uint16_t> cmap_glyph_index(ByteView subtable, std::uint32_t code);

// The subtable's format, when its first two bytes exist.
std::optional<std::uint16_t> cmap_subtable_format(ByteView subtable);

// A view over an sfnt program's bytes; it borrows them.
class RawTrueType {
public:
    static std::optional<RawTrueType> parse(ByteView bytes);

    // Non-symbolic lookup of a Unicode code point through the Unicode encoding records.
    std::optional<std::uint16_t> glyph_index(std::uint32_t code_point) const;
    // A code of the Mac OS Roman character set through the (1,0) records: how a non-symbolic
    // font without a Unicode cmap finds its glyphs.
    std::optional<std::uint16_t> glyph_index_for_mac_roman_code(std::uint8_t code) const;
    // Symbolic lookup of a shown byte: the (3,0) records (0xF000 + byte first), then (1,0).
    std::optional<std::uint16_t> glyph_index_for_symbolic_byte(std::uint8_t byte) const;
    std::optional<std::uint16_t> glyph_hor_advance(std::uint32_t glyph) const;

    std::optional<SfntCmap> cmap;
    std::optional<ByteView> hmtx;
    // The `CFF ` table of an OpenType font with CFF outlines.
    std::optional<ByteView> cff;
    std::optional<std::uint16_t> number_of_h_metrics;
    std::optional<std::uint16_t> glyph_count;
    // Absent when `head` is missing or says 0, which would scale every width to infinity.
    std::optional<std::uint16_t> units_per_em;
};

}  // namespace vorn
