/*
 * Tests the cmap glyph lookup for each subtable format and the RawTrueType view of an sfnt font,
 * building every font in memory from the fixture helpers or hand-packed big-endian subtables.
 * cmap_glyph_index is driven directly with single subtables, with every prefix of them and with
 * headers whose counts overrun the data, where it must answer nullopt rather than a wrong glyph.
 * RawTrueType::parse is checked for accepted versions, out-of-range table records and cmap record
 * reading, and the parsed object's Unicode, symbolic and Mac Roman lookups and horizontal advances
 * are compared against expected glyphs.
 */
#include "vorn/fonts/truetype_programs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "sfnt_fixture.hpp"

namespace vorn {
namespace {

using testing::be16;
using testing::be32;
using testing::cmap_format0;
using testing::cmap_format12;
using testing::cmap_format4;
using testing::cmap_table;
using testing::sfnt;
using Glyph = std::optional<std::uint16_t>;

// Format 2: single bytes through subheader 0, two-byte codes with lead byte 0x81 through
// subheader 1 (second bytes 0x40 and 0x41).
std::string format2() {
    // Each of the 256 subHeaderKeys holds a subheader index times eight: only lead byte 0x81 gets
    // 8, selecting subheader 1, while key 0 makes every other byte a one-byte code.
    std::string keys;
    for (int high = 0; high < 256; ++high) keys += be16(high == 0x81 ? 8 : 0);
    // idRangeOffset counts from the field itself to the subheader's first glyph entry.
    const std::string headers = be16(0) + be16(256) + be16(0) + be16(10) +   // subheader 0
                                be16(0x40) + be16(2) + be16(0) + be16(514);  // subheader 1
    // Subheader 0's idRangeOffset field sits 6 bytes into the 16 header bytes, so 10 reaches this
    // array's start; subheader 1's field sits at 14 and its entries start at 16 + 512 = 528, so it
    // holds 528 - 14 = 514.
    std::string glyphs;
    // Entries 0 to 255 serve subheader 0, where only code 0x41 maps to a glyph (7).
    for (int low = 0; low < 256; ++low) glyphs += be16(low == 0x41 ? 7 : 0);
    // Subheader 1's entries for second bytes 0x40 and 0x41, so with idDelta 0 code 0x8140 gives 8
    // and 0x8141 gives 9.
    glyphs += be16(8) + be16(9);
    const std::string body = keys + headers + glyphs;
    // The length counts the 6-byte header of format, length and language plus the body of 512 + 16
    // + 516 bytes, 1050 in all.
    return be16(2) + be16(static_cast<std::uint32_t>(6 + body.size())) + be16(0) + body;
}

// Format 4 with a glyph array: codes 0x20 and 0x21 read it (idDelta 1 added to non-zero
// entries); 0x22 is outside every segment.
std::string format4_with_array() {
    // Two segments, 0x20 to 0x21 and the closing 0xFFFF segment that ends every format 4 table.
    const std::string ends = be16(0x21) + be16(0xFFFF);
    const std::string starts = be16(0x20) + be16(0xFFFF);
    const std::string deltas = be16(1) + be16(1);
    // Segment 0's idRangeOffset 4 counts from its own field past segment 1's 2-byte field to the
    // first glyph entry, so 0x20 reads 5 and 0x21 reads 0; idDelta 1 makes 5 into 6, while an
    // entry of 0 stays .notdef.
    const std::string offsets = be16(4) + be16(0);
    const std::string glyphs = be16(5) + be16(0);
    const std::string body = ends + be16(0) + starts + deltas + offsets + glyphs;
    // After format and length come language 0, segCountX2 4 for two segments, then searchRange 4,
    // entrySelector 1 and rangeShift 0.
    return be16(4) + be16(static_cast<std::uint32_t>(14 + body.size())) + be16(0) + be16(4) +
           be16(4) + be16(1) + be16(0) + body;
}

std::string format6() {
    // Length 16, language 0, firstCode 0x30 and entryCount 2, so 0x30 gives 3, 0x31 gives 4 and
    // 0x32 lies past the entries.
    return be16(6) + be16(16) + be16(0) + be16(0x30) + be16(2) + be16(3) + be16(4);
}

std::string format10() {
    // Format 10 has a 16-bit reserved field, then 32-bit length, language, startCharCode and
    // numChars: 24 bytes with the two glyphs, mapping 0x10000 to 11 and 0x10001 to 12.
    return be16(10) + be16(0) + be32(24) + be32(0) + be32(0x10000) + be32(2) + be16(11) + be16(12);
}

TEST(CmapGlyphIndex, EveryFormat) {
    struct Case {
        const char* name;
        std::string subtable;
        std::uint32_t code;
        Glyph glyph;
    };
    // Each case pairs a subtable and code with the expected glyph; format 12 adds the code's
    // distance into its group to the start glyph (0x1F605 - 0x1F600 + 20 = 25), format 13 gives
    // the group's glyph to every code in it.
    const Case cases[] = {
        {"format 0", cmap_format0({{0x41, 3}}), 0x41, 3},
        {"format 0 code past one byte", cmap_format0({{0x41, 3}}), 0x141, std::nullopt},
        {"format 0 maps to .notdef", cmap_format0({{0x41, 3}}), 0x42, std::nullopt},
        {"format 2 single byte", format2(), 0x41, 7},
        {"format 2 two bytes", format2(), 0x8141, 9},
        {"format 2 lead byte alone", format2(), 0x81, std::nullopt},
        {"format 2 second byte out of range", format2(), 0x8150, std::nullopt},
        {"format 4 delta", cmap_format4({{0x41, 2}, {0x263A, 9}}), 0x263A, 9},
        {"format 4 between segments", cmap_format4({{0x41, 2}, {0x263A, 9}}), 0x100, std::nullopt},
        {"format 4 glyph array and delta", format4_with_array(), 0x20, 6},
        {"format 4 glyph array entry 0", format4_with_array(), 0x21, std::nullopt},
        {"format 6", format6(), 0x31, 4},
        {"format 6 past the entries", format6(), 0x32, std::nullopt},
        {"format 10", format10(), 0x10001, 12},
        {"format 12 counts along the range", cmap_format12({{0x1F600, 0x1F610, 20}}), 0x1F605, 25},
        {"format 13 maps the range to one glyph", cmap_format12({{0x1F600, 0x1F610, 20}}, 13),
         0x1F605, 20},
        {"unknown format", be16(8) + std::string(20, '\x01'), 0x41, std::nullopt},
        {"no format at all", std::string(1, '\0'), 0x41, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cmap_glyph_index(c.subtable, c.code), c.glyph) << c.name;
    }
}

TEST(CmapGlyphIndex, TruncatedSubtablesNeverAnswerWrongly) {
    // Cut anywhere, a subtable answers as the whole one does or not at all (and the sanitizers
    // watch every read).
    const std::pair<std::string, std::uint32_t> tables[] = {
        {cmap_format0({{0xFF, 3}}), 0xFF},
        {format2(), 0x8141},
        {format4_with_array(), 0x20},
        {format6(), 0x31},
        {format10(), 0x10001},
        {cmap_format12({{0x41, 0x41, 3}}), 0x41}};
    // Each table is first checked whole, so the prefix check below has a real answer to compare
    // against.
    for (const auto& [full, code] : tables) {
        const Glyph answer = cmap_glyph_index(full, code);
        ASSERT_TRUE(answer);
        // Every strict prefix, from empty to one byte short, may only return nullopt or the full
        // table's glyph.
        for (std::size_t length = 0; length < full.size(); ++length) {
            const Glyph glyph = cmap_glyph_index(full.substr(0, length), code);
            // full[1] is the low byte of the big-endian format number, which names the table in
            // the failure message.
            EXPECT_TRUE(!glyph || glyph == answer)
                << "format " << int(full[1]) << " cut at " << length;
        }
    }
    // Dropping the last byte of a format 0 subtable removes the entry for 0xFF, the final code of
    // its 256-byte array.
    EXPECT_EQ(cmap_glyph_index(cmap_format0({{0xFF, 3}}).substr(0, 261), 0xFF), std::nullopt);
    // A group count far beyond the table.
    std::string lying = cmap_format12({{0x41, 0x41, 3}});
    // Bytes 12 to 15 of a format 12 subtable hold numGroups, after format, reserved, length and
    // language.
    lying.replace(12, 4, be32(0xFFFFFFFF));
    EXPECT_EQ(cmap_glyph_index(lying, 0x41), std::nullopt);
    // A segment count beyond the table.
    std::string segments = cmap_format4({{0x41, 2}});
    // Bytes 6 and 7 of format 4 hold segCountX2, after format, length and language; 0xFFFE claims
    // 32767 segments.
    segments.replace(6, 2, be16(0xFFFE));
    EXPECT_EQ(cmap_glyph_index(segments, 0x41), std::nullopt);
}

// The view borrows the bytes: callers keep them alive while they use it.
std::optional<RawTrueType> parse(const std::string& bytes) { return RawTrueType::parse(bytes); }

TEST(RawTrueType, ParseAcceptsSfntVersionsOnly) {
    const std::string cmap = cmap_table({{3, 1, cmap_format4({{0x41, 1}})}});
    // Without a version argument the fixture's default version is accepted, as are the OTTO and
    // true tags, while 0x00020000 is refused.
    EXPECT_TRUE(parse(sfnt({{"cmap", cmap}})));
    EXPECT_TRUE(parse(sfnt({{"cmap", cmap}}, 0x4F54544F)));  // OTTO
    EXPECT_TRUE(parse(sfnt({{"cmap", cmap}}, 0x74727565)));  // true
    EXPECT_FALSE(parse(sfnt({{"cmap", cmap}}, 0x00020000)));
    // Six bytes with version 0x00010000 and a zero table count still fail, as does empty input.
    EXPECT_FALSE(parse(std::string("\x00\x01\x00\x00\x00\x00", 6)));
    EXPECT_FALSE(parse(""));
}

TEST(RawTrueType, TablesOutsideTheDataAreAbsent) {
    std::string font = sfnt({{"cmap", cmap_table({{3, 1, cmap_format4({{0x41, 1}})}})},
                             {"maxp", be32(0x00005000) + be16(3)}});
    auto parsed = parse(font);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->cmap);
    EXPECT_EQ(parsed->glyph_count, std::uint16_t{3});
    // The cmap record (the first, tags sorted) now claims a length past the end.
    font.replace(12 + 12, 4, be32(0x7FFFFFFF));
    parsed = parse(font);
    ASSERT_TRUE(parsed);
    EXPECT_FALSE(parsed->cmap);
    // Only the bad record is dropped; maxp is still read, so one table out of range does not fail
    // the whole parse.
    EXPECT_EQ(parsed->glyph_count, std::uint16_t{3});
    // A table count the directory cannot hold reads the records that are there.
    font.replace(4, 2, be16(0xFFFF));
    parsed = parse(font);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->glyph_count, std::uint16_t{3});
}

TEST(RawTrueType, CmapRecordsKeepTableOrderAndDeclaredCount) {
    std::string cmap = cmap_table({{1, 0, cmap_format0({{0x41, 1}})}, {3, 0, cmap_format4({})}});
    std::string bytes = sfnt({{"cmap", cmap}});
    auto parsed = parse(bytes);
    ASSERT_TRUE(parsed && parsed->cmap);
    ASSERT_EQ(parsed->cmap->records.size(), 2u);
    EXPECT_EQ(parsed->cmap->declared_count, 2);
    EXPECT_EQ(parsed->cmap->records[0].platform, 1);
    EXPECT_EQ(parsed->cmap->records[1].encoding, 0);
    // Bytes 2 and 3 of the cmap header hold numTables.
    cmap.replace(2, 2, be16(0xFFFF));  // more records declared than the table holds
    bytes = sfnt({{"cmap", cmap}});
    parsed = parse(bytes);
    ASSERT_TRUE(parsed && parsed->cmap);
    EXPECT_EQ(parsed->cmap->declared_count, 0xFFFF);
    // Records are read as far as whole 8-byte records fit after the 4-byte header, so subtable
    // bytes past the two real records are read as records too, while declared_count keeps the
    // header's 0xFFFF.
    EXPECT_EQ(parsed->cmap->records.size(), (cmap.size() - 4) / 8);
}

TEST(RawTrueType, UnicodeLookupUsesUnicodeRecordsInTableOrder) {
    struct Case {
        const char* name;
        std::string cmap;
        Glyph glyph;
    };
    // (3,1) and (0,3) count as Unicode, (1,0) and (3,0) do not, and (3,10) counts with a format 12
    // subtable but not with format 4; a record giving .notdef passes to the next one.
    const Case cases[] = {
        {"(3,1)", cmap_table({{3, 1, cmap_format4({{0x41, 4}})}}), 4},
        {"(0,3)", cmap_table({{0, 3, cmap_format4({{0x41, 4}})}}), 4},
        {"(1,0) is not Unicode", cmap_table({{1, 0, cmap_format0({{0x41, 4}})}}), std::nullopt},
        {"(3,0) is not Unicode", cmap_table({{3, 0, cmap_format4({{0x41, 4}})}}), std::nullopt},
        {"(3,10) counts with format 12", cmap_table({{3, 10, cmap_format12({{0x41, 0x41, 4}})}}),
         4},
        {"(3,10) not with format 4", cmap_table({{3, 10, cmap_format4({{0x41, 4}})}}),
         std::nullopt},
        {"a record mapping to .notdef gives way to the next",
         cmap_table({{0, 3, cmap_format4({{0x42, 1}})}, {3, 1, cmap_format4({{0x41, 4}})}}), 4},
        {"the first answer wins",
         cmap_table({{3, 1, cmap_format4({{0x41, 4}})}, {0, 3, cmap_format4({{0x41, 5}})}}), 4},
    };
    for (const Case& c : cases) {
        const std::string bytes = sfnt({{"cmap", c.cmap}});
        const auto parsed = parse(bytes);
        ASSERT_TRUE(parsed) << c.name;
        // Every case looks up U+0041.
        EXPECT_EQ(parsed->glyph_index(0x41), c.glyph) << c.name;
    }
}

TEST(RawTrueType, SymbolicAndMacRomanLookups) {
    // ISO 32000-1 9.6.6.4: (3,0) first, whatever the table order, then (1,0).
    const std::string bytes = sfnt(
        {{"cmap", cmap_table({{1, 0, cmap_format0({{0x42, 6}, {0x41, 9}})},
                              {3, 0, cmap_format4({{0xF041, 5}, {0x43, 7}, {0xF144, 8}})}})}});
    const auto font = parse(bytes);
    ASSERT_TRUE(font);
    // (3,0) is consulted before (1,0) though it is the second record: (1,0) maps 0x41 to 9, yet
    // the answer is 5.
    EXPECT_EQ(font->glyph_index_for_symbolic_byte(0x41), Glyph(5));  // 0xF000 + byte
    EXPECT_EQ(font->glyph_index_for_symbolic_byte(0x43), Glyph(7));  // the byte itself
    EXPECT_EQ(font->glyph_index_for_symbolic_byte(0x44), Glyph(8));  // 0xF100 + byte
    EXPECT_EQ(font->glyph_index_for_symbolic_byte(0x42), Glyph(6));  // then (1,0)
    EXPECT_EQ(font->glyph_index_for_symbolic_byte(0x45), std::nullopt);
    // A (3,1) subtable is no lookup for a symbolic font.
    const std::string unicode_only =
        sfnt({{"cmap", cmap_table({{3, 1, cmap_format4({{0x41, 1}})}})}});
    EXPECT_EQ(parse(unicode_only)->glyph_index_for_symbolic_byte(0x41), std::nullopt);
    // Mac Roman codes read the (1,0) subtable; 0x43 is mapped only under (3,0) and so is not
    // found.
    EXPECT_EQ(font->glyph_index_for_mac_roman_code(0x42), Glyph(6));
    EXPECT_EQ(font->glyph_index_for_mac_roman_code(0x43), std::nullopt);  // (3,0) only
}

TEST(RawTrueType, HorizontalAdvances) {
    testing::TrueTypeLayout layout;
    layout.advances = {500, 600, 700, 800};
    layout.number_of_h_metrics = 2;
    layout.units_per_em = 2048;
    const std::string bytes = testing::truetype_program(layout);
    const auto font = parse(bytes);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->units_per_em, std::uint16_t{2048});
    EXPECT_EQ(font->glyph_count, std::uint16_t{4});
    EXPECT_EQ(font->glyph_hor_advance(1), std::uint16_t{600});
    // Glyphs past numberOfHMetrics repeat the last advance.
    EXPECT_EQ(font->glyph_hor_advance(3), std::uint16_t{600});
    // Glyph 4 is past the glyph count of 4.
    EXPECT_EQ(font->glyph_hor_advance(4), std::nullopt);

    RawTrueType broken = *font;
    // With zero metrics there is no advance to repeat.
    broken.number_of_h_metrics = 0;
    EXPECT_EQ(broken.glyph_hor_advance(1), std::nullopt);
    broken = *font;
    // Each metric is 4 bytes, an advance and a side bearing, so 5 bytes hold glyph 0's whole
    // metric and one byte of glyph 1's.
    broken.hmtx = font->hmtx->substr(0, 5);  // the second metric is cut in half
    EXPECT_EQ(broken.glyph_hor_advance(0), std::uint16_t{500});
    EXPECT_EQ(broken.glyph_hor_advance(1), std::nullopt);
    // Without a glyph count even glyph 0, whose metric is whole, gives nullopt.
    broken.glyph_count.reset();
    EXPECT_EQ(broken.glyph_hor_advance(0), std::nullopt);

    layout.units_per_em = 0;
    // A units_per_em of 0 is reported as absent.
    EXPECT_EQ(parse(testing::truetype_program(layout))->units_per_em, std::nullopt);
}

}  // namespace
}  // namespace vorn
