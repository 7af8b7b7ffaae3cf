/*
 * Parses the raw bytes of a TrueType or OpenType program and answers glyph indices and advances
 * from them. RawTrueType::parse walks the table directory, keeps the first cmap, hmtx, CFF, hhea,
 * maxp and head tables, and turns the cmap into encoding records plus the header fields the
 * lookups need. Each glyph lookup picks records by platform and encoding, then hands the subtable
 * to cmap_glyph_index, which dispatches on its format to one reader per format. Every reader
 * answers nothing both for data running past the table and for glyph 0, so an unmapped code and
 * .notdef look the same to callers.
 */
#include "vorn/fonts/truetype_programs.hpp"

#include <algorithm>

namespace vorn {
namespace {

// Big-endian reads that answer nothing past the end of the data.
std::optional<std::uint16_t> read_u16(ByteView data, std::uint64_t offset) {
    // Testing the offset against the size first keeps size minus offset from wrapping; with 5
    // bytes, offset 4 leaves 1 byte and answers nothing.
    if (offset > data.size() || data.size() - offset < 2) return std::nullopt;
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(data[offset]) << 8) |
                                      static_cast<std::uint8_t>(data[offset + 1]));
}

std::optional<std::uint32_t> read_u32(ByteView data, std::uint64_t offset) {
    if (offset > data.size() || data.size() - offset < 4) return std::nullopt;
    std::uint32_t value = 0;
    for (std::uint64_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(data[offset + i]);
    }
    return value;
}

// Packs the four characters big-endian, first character in the high byte; the fifth array slot is
// the string terminator and is ignored.
constexpr std::uint32_t tag(const char (&text)[5]) {
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3]));
}

// Glyph 0 is .notdef and counts as unmapped, and anything above 16 bits cannot be a glyph index.
std::optional<std::uint16_t> nonzero(std::uint32_t glyph) {
    if (glyph == 0 || glyph > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(glyph);
}

std::optional<std::uint16_t> format0(ByteView table, std::uint32_t code) {
    // A 6-byte header is followed by 256 one-byte glyph ids, so code 0x41 reads byte 6 + 0x41.
    if (code > 0xFF || table.size() < 6 + 256) return std::nullopt;
    return nonzero(static_cast<std::uint8_t>(table[6 + code]));
}

// High-byte mapping: subHeaderKeys pick a subheader by the first byte; subheader 0 serves the
// single-byte codes.
std::optional<std::uint16_t> format2(ByteView table, std::uint32_t code) {
    if (code > 0xFFFF) return std::nullopt;
    const std::uint32_t high = code >> 8;
    std::uint32_t low = code & 0xFF;
    std::uint32_t header_index = 0;
    if (high == 0) {
        // For a one-byte code, its own key must be 0; a nonzero key marks it as the first byte of
        // a two-byte code.
        const auto key = read_u16(table, 6 + 2 * low);
        if (!key || *key != 0) return std::nullopt;  // a lead byte, not a code of its own
    } else {
        const auto key = read_u16(table, 6 + 2 * high);
        if (!key || *key == 0) return std::nullopt;
        // The keys hold the subheader index times 8, so key 16 picks subheader 2, read at 6 + 512
        // + 16.
        header_index = *key / 8;
    }
    const std::uint64_t header = 6 + 512 + 8 * std::uint64_t{header_index};
    const auto first = read_u16(table, header);
    const auto count = read_u16(table, header + 2);
    const auto delta = read_u16(table, header + 4);
    const auto range_offset = read_u16(table, header + 6);
    if (!first || !count || !delta || !range_offset) return std::nullopt;
    // The idRangeOffset is counted from its own field at header + 6, which is why the glyph read
    // adds it there; an offset of 0 is not accepted.
    if (low < *first || low - *first >= *count || *range_offset == 0) return std::nullopt;
    low -= *first;
    const auto glyph = read_u16(table, header + 6 + *range_offset + 2 * std::uint64_t{low});
    if (!glyph || *glyph == 0) return std::nullopt;
    // A nonzero glyph from the array gets the delta added modulo 65536.
    return nonzero((*glyph + *delta) & 0xFFFF);
}

std::optional<std::uint16_t> format4(ByteView table, std::uint32_t code) {
    if (code > 0xFFFF) return std::nullopt;
    const auto doubled = read_u16(table, 6);
    if (!doubled) return std::nullopt;
    // segCountX2 sits at 6, end codes at 14, and a 2-byte pad separates them from the start codes;
    // with 2 segments the arrays start at 14, 20, 24 and 28, and the table must hold 32 bytes.
    const std::uint64_t segments = *doubled / 2;
    const std::uint64_t ends = 14;
    const std::uint64_t starts = ends + 2 * segments + 2;
    const std::uint64_t deltas = starts + 2 * segments;
    const std::uint64_t range_offsets = deltas + 2 * segments;
    // Once this bound holds, every read inside the four arrays below is in range, so they are
    // dereferenced unchecked.
    if (range_offsets + 2 * segments > table.size()) return std::nullopt;
    // The end codes are sorted: the first segment ending at or after the code is its only
    // candidate.
    for (std::uint64_t i = 0; i < segments; ++i) {
        const std::uint16_t end = *read_u16(table, ends + 2 * i);
        if (end < code) continue;
        const std::uint16_t start = *read_u16(table, starts + 2 * i);
        if (start > code) return std::nullopt;
        const std::uint16_t delta = *read_u16(table, deltas + 2 * i);
        const std::uint64_t range_at = range_offsets + 2 * i;
        const std::uint16_t range_offset = *read_u16(table, range_at);
        // With no range offset the code itself is shifted: code 0x41 and delta 0xFFE3 give (0x41 +
        // 0xFFE3) & 0xFFFF = 0x24.
        if (range_offset == 0) return nonzero((code + delta) & 0xFFFF);
        const auto glyph =
            read_u16(table, range_at + range_offset + 2 * std::uint64_t{code - start});
        if (!glyph || *glyph == 0) return std::nullopt;
        return nonzero((*glyph + delta) & 0xFFFF);
    }
    return std::nullopt;
}

std::optional<std::uint16_t> format6(ByteView table, std::uint32_t code) {
    const auto first = read_u16(table, 6);
    const auto count = read_u16(table, 8);
    // The first code is at 6, the count at 8 and the glyph array at 10; first 0x1F and code 0x20
    // read the glyph at byte 12.
    if (!first || !count || code < *first || code - *first >= *count) return std::nullopt;
    const auto glyph = read_u16(table, 10 + 2 * std::uint64_t{code - *first});
    return glyph ? nonzero(*glyph) : std::nullopt;
}

// Same scheme as format 6 with 32-bit header fields: first code at 12, count at 16, glyph array at
// 20.
std::optional<std::uint16_t> format10(ByteView table, std::uint32_t code) {
    const auto first = read_u32(table, 12);
    const auto count = read_u32(table, 16);
    if (!first || !count || code < *first || code - *first >= *count) return std::nullopt;
    const auto glyph = read_u16(table, 20 + 2 * std::uint64_t{code - *first});
    return glyph ? nonzero(*glyph) : std::nullopt;
}

// Groups of (first code, last code, glyph): format 12 counts the glyph up along the range,
// format 13 maps the whole range to it.
std::optional<std::uint16_t> format12_13(ByteView table, std::uint32_t code, bool constant) {
    const auto groups = read_u32(table, 12);
    // A successful read at 12 means the table has at least 16 bytes, so the subtraction cannot
    // wrap; the group count bound keeps every 12-byte group read below in range.
    if (!groups || *groups > (table.size() - 16) / 12) return std::nullopt;
    for (std::uint64_t i = 0; i < *groups; ++i) {
        const std::uint64_t at = 16 + 12 * i;
        const std::uint32_t first = *read_u32(table, at);
        const std::uint32_t last = *read_u32(table, at + 4);
        if (code < first || code > last) continue;
        const std::uint32_t glyph = *read_u32(table, at + 8);
        if (constant) return nonzero(glyph);
        // Group first 0x100 with glyph 5 maps code 0x103 to glyph 8; a sum past 0xFFFF answers
        // nothing.
        const std::uint64_t counted = std::uint64_t{glyph} + (code - first);
        return counted > 0xFFFF ? std::nullopt : nonzero(static_cast<std::uint32_t>(counted));
    }
    return std::nullopt;
}

std::optional<SfntCmap> read_cmap(ByteView table) {
    // numTables sits at 2, and each 8-byte encoding record follows from byte 4.
    const auto count = read_u16(table, 2);
    if (!count) return std::nullopt;
    SfntCmap cmap;
    cmap.declared_count = *count;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const std::uint64_t at = 4 + 8 * i;
        const auto platform = read_u16(table, at);
        const auto encoding = read_u16(table, at + 2);
        const auto offset = read_u32(table, at + 4);
        // Stops at the first record running past the table; declared_count keeps the header's
        // count so a caller can compare it with the records kept.
        if (!platform || !encoding || !offset) break;
        CmapEncodingRecord record;
        record.platform = *platform;
        record.encoding = *encoding;
        // A subtable offset past the end still keeps the record, with an empty subtable whose
        // format then reads as nothing.
        if (*offset < table.size()) record.subtable = table.substr(*offset);
        cmap.records.push_back(record);
    }
    return cmap;
}

}  // namespace

std::optional<std::uint16_t> cmap_subtable_format(ByteView subtable) {
    return read_u16(subtable, 0);
}

std::optional<std::uint16_t> cmap_glyph_index(ByteView subtable, std::uint32_t code) {
    const auto format = cmap_subtable_format(subtable);
    if (!format) return std::nullopt;
    switch (*format) {
        case 0:
            return format0(subtable, code);
        case 2:
            return format2(subtable, code);
        case 4:
            return format4(subtable, code);
        case 6:
            return format6(subtable, code);
        case 10:
            return format10(subtable, code);
        case 12:
            return format12_13(subtable, code, false);
        case 13:
            return format12_13(subtable, code, true);
        default:
            return std::nullopt;
    }
}

std::optional<RawTrueType> RawTrueType::parse(ByteView bytes) {
    const auto version = read_u32(bytes, 0);
    // Accepts the 0x00010000, 'OTTO' and 'true' versions.
    if (bytes.size() < 12 || !version) return std::nullopt;
    if (*version != 0x00010000 && *version != tag("OTTO") && *version != tag("true")) {
        return std::nullopt;
    }
    // A size of at least 12 guarantees the numTables read at 4 succeeds.
    const std::uint16_t tables = *read_u16(bytes, 4);
    RawTrueType font;
    std::optional<ByteView> cmap, hhea, maxp, head;
    for (std::uint64_t i = 0; i < tables; ++i) {
        // Directory entries are 16 bytes from 12: tag, checksum, offset, length; the checksum is
        // not read.
        const std::uint64_t at = 12 + 16 * i;
        const auto name = read_u32(bytes, at);
        const auto offset = read_u32(bytes, at + 8);
        const auto length = read_u32(bytes, at + 12);
        if (!name || !offset || !length) break;
        // A table pointing outside the bytes is skipped while the rest of the directory is still
        // read.
        if (*offset > bytes.size() || bytes.size() - *offset < *length) continue;
        const ByteView data = bytes.substr(*offset, *length);
        // The first record of a tag counts, as a reader looking tags up in order finds it.
        auto take = [&](std::optional<ByteView>& slot) {
            if (!slot) slot = data;
        };
        if (*name == tag("cmap")) take(cmap);
        if (*name == tag("hmtx")) take(font.hmtx);
        if (*name == tag("CFF ")) take(font.cff);
        if (*name == tag("hhea")) take(hhea);
        if (*name == tag("maxp")) take(maxp);
        if (*name == tag("head")) take(head);
    }
    if (cmap) font.cmap = read_cmap(*cmap);
    // numberOfHMetrics is at 34 of hhea, numGlyphs at 4 of maxp and unitsPerEm at 18 of head; a
    // zero unitsPerEm leaves units_per_em unset.
    if (hhea) font.number_of_h_metrics = read_u16(*hhea, 34);
    if (maxp) font.glyph_count = read_u16(*maxp, 4);
    if (head) {
        const auto units = read_u16(*head, 18);
        if (units && *units != 0) font.units_per_em = units;
    }
    return font;
}

std::optional<std::uint16_t> RawTrueType::glyph_index(std::uint32_t code_point) const {
    if (!cmap) return std::nullopt;
    for (const CmapEncodingRecord& record : cmap->records) {
        // Unicode records are platform 0 of any encoding or (3,1); (3,10) counts only with a
        // format 12 or 13 subtable. Records are tried in cmap order and the first nonzero glyph
        // wins.
        bool unicode = record.platform == 0 || (record.platform == 3 && record.encoding == 1);
        if (record.platform == 3 && record.encoding == 10) {
            const auto format = cmap_subtable_format(record.subtable);
            unicode = format == std::uint16_t{12} || format == std::uint16_t{13};
        }
        if (!unicode) continue;
        if (const auto glyph = cmap_glyph_index(record.subtable, code_point)) return glyph;
    }
    return std::nullopt;
}

// Only (1,0) subtables are consulted, with the byte as the code.
std::optional<std::uint16_t> RawTrueType::glyph_index_for_mac_roman_code(std::uint8_t code) const {
    if (!cmap) return std::nullopt;
    for (const CmapEncodingRecord& record : cmap->records) {
        if (record.platform != 1 || record.encoding != 0) continue;
        if (const auto glyph = cmap_glyph_index(record.subtable, code)) return glyph;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> RawTrueType::glyph_index_for_symbolic_byte(std::uint8_t byte) const {
    if (!cmap) return std::nullopt;
    // ISO 32000-1 9.6.6.4: a (3,0) subtable maps the byte with the high byte of its code
    // range in front (0x00, 0xF0, 0xF1 or 0xF2); failing that, a (1,0) subtable maps the byte
    // itself. No other subtable serves a symbolic font.
    for (const CmapEncodingRecord& record : cmap->records) {
        if (record.platform != 3 || record.encoding != 0) continue;
        // 0xF000 is tried before 0x0000, so a subtable mapping both ranges answers from the 0xF0
        // range.
        for (const std::uint32_t high : {0xF000u, 0x0000u, 0xF100u, 0xF200u}) {
            if (const auto glyph = cmap_glyph_index(record.subtable, high + byte)) return glyph;
        }
    }
    for (const CmapEncodingRecord& record : cmap->records) {
        if (record.platform != 1 || record.encoding != 0) continue;
        if (const auto glyph = cmap_glyph_index(record.subtable, byte)) return glyph;
    }
    return std::nullopt;
}

// The glyph must lie below numGlyphs, and all three tables' values must have been found by parse.
std::optional<std::uint16_t> RawTrueType::glyph_hor_advance(std::uint32_t glyph) const {
    if (!glyph_count || glyph >= *glyph_count || !number_of_h_metrics ||
        *number_of_h_metrics == 0 || !hmtx) {
        return std::nullopt;
    }
    // Glyphs past numberOfHMetrics share the last entry's advance: with 3 metrics, glyph 7 reads
    // entry 2 at byte 8, as each entry is 4 bytes with the advance first.
    const std::uint64_t metric = std::min<std::uint32_t>(glyph, *number_of_h_metrics - 1u);
    return read_u16(*hmtx, 4 * metric);
}

}  // namespace vorn
