/*
 * Builds the raw bytes of small sfnt font programs for the TrueType tests. be16 and be32 write
 * big-endian integers, and the cmap_format helpers each write one cmap subtable. cmap_table wraps
 * subtables behind their encoding records, and sfnt lays named tables out behind a table
 * directory. truetype_program joins all of these: from a TrueTypeLayout it builds glyf and loca,
 * hmtx, head, hhea, maxp, name and post, adds the layout's cmap, and passes the set to sfnt. Every
 * helper returns a std::string of bytes, so pieces can be concatenated in any order the caller
 * needs.
 */
#pragma once
// Writing small sfnt programs for the TrueType tests: big-endian fields, cmap subtables of
// each format, and whole fonts with the tables a font-table reader needs to accept them.

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace vorn::testing {

// Only the low 16 bits survive: be16(0x1234) gives bytes 12 34, and be16(0x12345) gives 23 45.
inline std::string be16(std::uint32_t v) {
    return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}
inline std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// A table directory over the tables, in tag order, each 4-byte aligned.
inline std::string sfnt(const std::map<std::string, std::string>& tables,
                        std::uint32_t version = 0x00010000) {
    // Header of version, table count, then three 16-bit search fields left as zero.
    std::string out = be32(version) + be16(static_cast<std::uint32_t>(tables.size())) + be16(0) +
                      be16(0) + be16(0);
    // Table data begins after the 12-byte header and one 16-byte record per table; with two tables
    // the first data sits at offset 44.
    std::uint32_t offset = static_cast<std::uint32_t>(12 + 16 * tables.size());
    std::string body;
    // std::map iterates in ascending tag order, which is what makes the directory sorted; each
    // record's checksum is written as zero.
    for (const auto& [tag, data] : tables) {
        out += tag + be32(0) + be32(offset) + be32(static_cast<std::uint32_t>(data.size()));
        // Pads each table to a multiple of 4, so a 6-byte table gains 2 zero bytes and an 8-byte
        // table gains none, keeping every later offset aligned.
        std::string padded = data + std::string((4 - data.size() % 4) % 4, '\0');
        body += padded;
        offset += static_cast<std::uint32_t>(padded.size());
    }
    return out + body;
}

// Codes index the 256-byte array directly, so they must be below 256, and each glyph is cut to one
// byte; the header is format 0, length 262 (6 header bytes plus the array), language 0.
inline std::string cmap_format0(const std::map<std::uint32_t, std::uint16_t>& mapping) {
    std::string glyphs(256, '\0');
    for (const auto& [code, glyph] : mapping) glyphs[code] = static_cast<char>(glyph);
    return be16(0) + be16(262) + be16(0) + glyphs;
}

// One segment per code, then the closing 0xFFFF segment.
inline std::string cmap_format4(const std::map<std::uint32_t, std::uint16_t>& mapping) {
    // Each code gets a segment whose start and end are that code, with a delta of glyph minus code
    // modulo 65536; code 0x41 to glyph 1 gives a delta of 0xFFC0.
    std::string ends, starts, deltas, offsets;
    for (const auto& [code, glyph] : mapping) {
        ends += be16(code);
        starts += be16(code);
        deltas += be16((glyph - code) & 0xFFFF);
        offsets += be16(0);
    }
    ends += be16(0xFFFF);
    starts += be16(0xFFFF);
    // A delta of 1 sends code 0xFFFF to (0xFFFF + 1) mod 65536, which is glyph 0.
    deltas += be16(1);
    offsets += be16(0);
    const auto segments = static_cast<std::uint32_t>(mapping.size() + 1);
    // The zero word between the end codes and the start codes is the reserved pad of the format 4
    // layout.
    const std::string body = ends + be16(0) + starts + deltas + offsets;
    // The 14-byte header is format, length, language and twice the segment count, then three
    // search fields left as zero.
    return be16(4) + be16(static_cast<std::uint32_t>(14 + body.size())) + be16(0) +
           be16(2 * segments) + be16(0) + be16(0) + be16(0) + body;
}

// Each (first, last, start glyph) group takes 12 bytes behind a 16-byte header of format, reserved
// word, length, language and group count; `format` writes the same group layout under another
// format number.
inline std::string cmap_format12(
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>>& groups,
    std::uint16_t format = 12) {
    std::string body;
    for (const auto& [first, last, glyph] : groups) body += be32(first) + be32(last) + be32(glyph);
    return be16(format) + be16(0) + be32(static_cast<std::uint32_t>(16 + body.size())) + be32(0) +
           be32(static_cast<std::uint32_t>(groups.size())) + body;
}

// (platform, encoding, subtable) records in the order given.
inline std::string cmap_table(
    const std::vector<std::tuple<std::uint16_t, std::uint16_t, std::string>>& subtables) {
    std::string records, data;
    // Offsets count from the start of the cmap table, past the 4-byte header and 8 bytes per
    // record; subtables follow one another unpadded.
    std::uint32_t offset = static_cast<std::uint32_t>(4 + 8 * subtables.size());
    for (const auto& [platform, encoding, subtable] : subtables) {
        records += be16(platform) + be16(encoding) +
                   be32(offset + static_cast<std::uint32_t>(data.size()));
        data += subtable;
    }
    return be16(0) + be16(static_cast<std::uint32_t>(subtables.size())) + records + data;
}

// The defaults give three glyphs, a Microsoft Unicode (3,1) cmap sending A to glyph 1 and B to
// glyph 2, and 1000 units per em.
struct TrueTypeLayout {
    // Advance per glyph; glyph 0 is .notdef.
    std::vector<std::uint16_t> advances = {500, 600, 700};
    std::string cmap = cmap_table({{3, 1, cmap_format4({{0x41, 1}, {0x42, 2}})}});
    std::uint16_t units_per_em = 1000;
    // Defaults to one metric per glyph.
    int number_of_h_metrics = -1;
};

// A TrueType font with outline glyphs (a triangle each, glyph 0 empty).
inline std::string truetype_program(const TrueTypeLayout& layout) {
    const auto glyphs = static_cast<std::uint32_t>(layout.advances.size());
    const std::uint32_t metrics = layout.number_of_h_metrics < 0
                                      ? glyphs
                                      : static_cast<std::uint32_t>(layout.number_of_h_metrics);
    const std::string triangle = be16(1) + be16(0) + be16(0) + be16(100) + be16(100) + be16(2) +
                                 be16(0) + std::string("\x01\x01\x01", 3) + be16(0) + be16(100) +
                                 be16(0xFF9C) + be16(0) + be16(0) + be16(100) +
                                 std::string(1, '\0');  // short loca offsets count words
    // loca starts at 0, and each glyph then appends its end offset halved; glyph 0 stays empty, so
    // three glyphs give 0, 0, 15, 30.
    std::string glyf, loca = be16(0);
    for (std::uint32_t g = 0; g < glyphs; ++g) {
        if (g > 0) glyf += triangle;
        loca += be16(static_cast<std::uint32_t>(glyf.size() / 2));
    }
    std::string hmtx;
    for (std::uint32_t g = 0; g < glyphs; ++g) {
        // A full metric is the advance followed by a zero left side bearing.
        hmtx += g < metrics ? be16(layout.advances[g]) + be16(0) : be16(0);
    }
    // indexToLocFormat, the second-to-last field, is 0, which selects the halved loca offsets
    // built above; the bounds span -100 to 100.
    const std::string head = be32(0x00010000) + be32(0x00010000) + be32(0) + be32(0x5F0F3CF5) +
                             be16(0) + be16(layout.units_per_em) + std::string(16, '\0') +
                             be16(0xFF9C) + be16(0xFF9C) + be16(100) + be16(100) + be16(0) +
                             be16(8) + be16(2) + be16(0) + be16(0);
    // Ascender 800, descender -200 (0xFF38), line gap 0 and advance maximum 1000; the zeros then
    // run up to the metric count, which ends the table.
    std::string hhea = be32(0x00010000) + be16(800) + be16(0xFF38) + be16(0) + be16(1000);
    hhea += std::string(22, '\0') + be16(metrics);
    // Glyph count from the layout, at most 3 points and 1 contour, with the remaining fields zero.
    std::string maxp = be32(0x00010000) + be16(glyphs) + be16(3) + be16(1);
    maxp += std::string(22, '\0');
    // A version 3.0 post table carries no glyph names, only its 32-byte header.
    const std::string post = be32(0x00030000) + std::string(28, '\0');
    return sfnt({{"cmap", layout.cmap},
                 {"glyf", glyf},
                 {"head", head},
                 {"hhea", hhea},
                 {"hmtx", hmtx},
                 {"loca", loca},
                 {"maxp", maxp},
                 {"name", be16(0) + be16(0) + be16(6)},
                 {"post", post}});
}

}  // namespace vorn::testing
