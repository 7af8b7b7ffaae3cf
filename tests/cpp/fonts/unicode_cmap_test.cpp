/*
 * Checks the ToUnicode CMap parser and the check of UTF-16BE values. Each test wraps its bfchar
 * and bfrange sections in a fixed CMap head and tail through to_unicode, parses them with
 * UnicodeCmap::parse under chosen SafetyLimits, then reads values, sizes and flags from the map.
 * The tests show two outcomes apart from success: going past max_unicode_cmap_mappings gives an
 * error result whose numbers hold the count reached and the limit, while a malformed map parses
 * without error but holds no map, as has_value() false shows.
 */
#include "vorn/fonts/unicode_cmap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vorn {
namespace {

std::string to_unicode(std::string_view sections) {
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
           "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
           "1 begincodespacerange <00> <FF> endcodespacerange\n" +
           std::string(sections) +
           "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// Returns the inner optional of the parse result. A limit error is recorded through ADD_FAILURE
// and gives nullopt. A malformed map also gives nullopt but records nothing, so callers must
// ASSERT_TRUE before using the map.
std::optional<UnicodeCmap> parse_ok(std::string_view sections, const SafetyLimits& limits = {}) {
    auto parsed = UnicodeCmap::parse(to_unicode(sections), limits);
    if (!parsed) {
        ADD_FAILURE() << parsed.error().display();
        return std::nullopt;
    }
    return std::move(*parsed);
}

// The cases pin down what counts as a Unicode value: a non-empty, even number of bytes read as
// big-endian 16-bit units. A high surrogate (D800 to DBFF) must be followed by a low one (DC00 to
// DFFF), and a low one may not stand alone.
TEST(ValidUnicodeBytes, Cases) {
    struct Case {
        std::string_view name;
        ByteString bytes;
        bool valid;
    };
    const Case cases[] = {
        {"BMP", ByteString("\x00\x41", 2), true},
        {"surrogate pair", ByteString("\xd8\x3d\xde\x00", 4), true},
        {"lone high surrogate", ByteString("\xd8\x00", 2), false},
        {"lone low surrogate", ByteString("\xdc\x00", 2), false},
        {"high surrogate then BMP", ByteString("\xd8\x3d\x00\x41", 4), false},
        {"odd length", ByteString("\x00\x41\x00", 3), false},
        {"empty", ByteString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valid_unicode_bytes(c.bytes), c.valid);
    }
}

TEST(UnicodeCmapParse, Mappings) {
    const auto map = parse_ok(
        "2 beginbfchar <01> <0041> <01> <0042> endbfchar\n"  // later wins
        "1 beginbfrange <20> <22> <0041> endbfrange\n"
        "1 beginbfrange <01FF> <0200> <00FE> endbfrange\n"  // the code carries over
        "1 beginbfchar <03> <D83DDE00> endbfchar\n"
        "1 beginbfchar <0000000005> <00660066> endbfchar\n"  // long code, ligature value
        "1 beginbfchar <06>< 00 4 1> endbfchar\n");          // white space inside hex strings
    ASSERT_TRUE(map);
    EXPECT_EQ(map->value("\x01"), ByteString("\x00\x42", 2));
    EXPECT_EQ(map->value("\x20"), ByteString("\x00\x41", 2));
    EXPECT_EQ(map->value("\x22"), ByteString("\x00\x43", 2));
    // The range <01FF> <0200> starts at 00FE, so 01FF gets 00FE and 0200 gets 00FF. The code's
    // carry into its first byte does not stop the range.
    EXPECT_EQ(map->value(ByteView("\x02\x00", 2)), ByteString("\x00\xff", 2));
    // A five-byte code is its own key, and a bfchar value may hold two UTF-16 units.
    EXPECT_EQ(map->value(ByteView("\x00\x00\x00\x00\x05", 5)), ByteString("\x00\x66\x00\x66", 4));
    // 23 lies one past the <20> <22> range, so no value is stored for it.
    EXPECT_FALSE(map->value("\x23"));
    EXPECT_TRUE(map->maps_usable("\x03"));
    EXPECT_FALSE(map->maps_usable("\x04"));
    EXPECT_FALSE(map->has_reserved_values());
    EXPECT_EQ(map->value("\x06"), ByteString("\x00\x41", 2));
    // Nine distinct codes: 01 (its two entries collapse into one), 20 to 22, 01FF, 0200, 03, the
    // five-byte code and 06.
    EXPECT_EQ(map->size(), 9u);
}

TEST(UnicodeCmapParse, ShortCodesInAnyOrderAndRepeated) {
    // Only codes of up to four bytes, listed out of order, repeated, and of different lengths
    // with the same leading bytes: the later entry wins and every code is found.
    const auto map = parse_ok(
        "3 beginbfchar <30> <0061> <0000> <0062> <00> <0063> endbfchar\n"
        "1 beginbfrange <10> <12> <0041> endbfrange\n"
        "2 beginbfchar <11> <0078> <000000> <0064> endbfchar\n"
        "1 beginbfchar <30> <0079> endbfchar\n");
    ASSERT_TRUE(map);
    // Seven keys: 00, 0000 and 000000 stay apart despite their shared zero bytes, plus 10 to 12
    // and 30. The repeated 30 and the 11 given again by bfchar replace the earlier values.
    EXPECT_EQ(map->size(), 7u);
    EXPECT_EQ(map->value("\x30"), ByteString("\x00\x79", 2));
    EXPECT_EQ(map->value("\x11"), ByteString("\x00\x78", 2));
    EXPECT_EQ(map->value("\x10"), ByteString("\x00\x41", 2));
    EXPECT_EQ(map->value("\x12"), ByteString("\x00\x43", 2));
    EXPECT_EQ(map->value(ByteView("\x00", 1)), ByteString("\x00\x63", 2));
    EXPECT_EQ(map->value(ByteView("\x00\x00", 2)), ByteString("\x00\x62", 2));
    EXPECT_EQ(map->value(ByteView("\x00\x00\x00", 3)), ByteString("\x00\x64", 2));
    // No four-byte code of zeros was listed, so this lookup fails although shorter zero codes
    // exist.
    EXPECT_FALSE(map->value(ByteView("\x00\x00\x00\x00", 4)));
}

TEST(UnicodeCmapParse, RangesUpToTheirLimit) {
    // ISO 32000-1 9.10.3: the destination's last byte goes up to 255 and no further, so of
    // the codes 00 to FF only 00 to BE have values (U+0041 to U+00FF).
    const auto whole = parse_ok("1 beginbfrange <00> <FF> <0041> endbfrange");
    ASSERT_TRUE(whole);
    // The destination's last byte runs from 41 to FF, and 0xFF - 0x41 + 1 = 191. The last of those
    // values falls on code 0x00 + 190 = BE.
    EXPECT_EQ(whole->size(), 191u);
    EXPECT_EQ(whole->value("\xbe"), ByteString("\x00\xff", 2));
    EXPECT_FALSE(whole->value("\xbf"));
    const auto identity = parse_ok("1 beginbfrange <0000> <FFFF> <0000> endbfrange");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->value(ByteView("\x00\xff", 2)), ByteString("\x00\xff", 2));
    // Only the last destination byte advances, so code 00FF gets 00FF. Code 0100 would need a last
    // byte of 0x100, so it gets none.
    EXPECT_FALSE(identity->value(ByteView("\x01\x00", 2)));
    // 65,536 codes pass the span check and are counted (the limit then stops them); one more
    // is malformed before anything is counted.
    SafetyLimits limits;
    // This is one below the 65,536 codes of <0000> <FFFF>, so counting goes past the limit and the
    // parse fails with that count.
    limits.max_unicode_cmap_mappings = 65535;
    auto widest =
        UnicodeCmap::parse(to_unicode("1 beginbfrange <0000> <FFFF> <0041> endbfrange"), limits);
    ASSERT_FALSE(widest);
    EXPECT_EQ(widest.error().numbers[0], 65536u);
    auto too_wide = UnicodeCmap::parse(
        to_unicode("1 beginbfrange <00000000> <00010000> <0041> endbfrange"), limits);
    ASSERT_TRUE(too_wide);
    EXPECT_FALSE(too_wide->has_value());
    // E000 plus 0xFF gives E0FF for the range's last code, still inside the private use area that
    // ends at F8FF.
    const auto private_use = parse_ok("1 beginbfrange <0000> <00FF> <E000> endbfrange");
    ASSERT_TRUE(private_use);
    EXPECT_TRUE(private_use->maps_pua(ByteView("\x00\xff", 2)));
}

// Each malformed input parses without error but yields no map. An empty list of sections counts as
// malformed too.
TEST(UnicodeCmapParse, MalformedMaps) {
    struct Case {
        std::string_view name;
        std::string_view sections;
    };
    const Case cases[] = {
        {"name destination", "1 beginbfchar <01> /space endbfchar"},
        {"array without its end", "1 beginbfrange <01> <02> [<0041> <0042> endbfrange"},
        {"array holding a name", "1 beginbfrange <01> <02> [<0041> /B] endbfrange"},
        {"count past the last token", "3 beginbfchar <01> <0041> endbfchar"},
        {"code lengths differ", "1 beginbfrange <01> <0002> <0041> endbfrange"},
        {"low above high", "1 beginbfrange <05> <01> <0041> endbfrange"},
        {"odd digit count", "1 beginbfchar <001> <0041> endbfchar"},
        {"empty hex string", "1 beginbfchar <> <0041> endbfchar"},
        {"no mappings at all", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = UnicodeCmap::parse(to_unicode(c.sections), {});
        ASSERT_TRUE(parsed) << parsed.error().display();
        EXPECT_FALSE(parsed->has_value());
    }
}

// The first range is written with no spaces between tokens. It takes its values from the array in
// order: 0357 gets 003A, 0358 gets 002E, 0359 gets the two units 0066 0069, and 035A gets none
// because the array has only three entries.
TEST(UnicodeCmapParse, ArrayDestinations) {
    const auto map = parse_ok(
        "1 beginbfrange<0357><035A>[<003A><002E> <00660069>]endbfrange\n"
        "1 beginbfrange <01> <01> [<0041> <0042>] endbfrange");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->value(ByteView("\x03\x57", 2)), ByteString("\x00\x3a", 2));
    EXPECT_EQ(map->value(ByteView("\x03\x59", 2)), ByteString("\x00\x66\x00\x69", 4));
    EXPECT_FALSE(map->value(ByteView("\x03\x5a", 2)));         // past the last destination
    EXPECT_EQ(map->value("\x01"), ByteString("\x00\x41", 2));  // extra destinations unused
    SafetyLimits limits;
    // The range covers 0357 to 035A, four codes, while the array gives one value. The count is 4
    // against a limit of 3, so the range's width is counted, not the array's length.
    limits.max_unicode_cmap_mappings = 3;
    auto counted =
        UnicodeCmap::parse(to_unicode("1 beginbfrange <0357> <035A> [<003A>] endbfrange"), limits);
    ASSERT_FALSE(counted);  // every code of the range counts
    EXPECT_EQ(counted.error().numbers[0], 4u);
}

// 01 holds a lone high surrogate and 02 an odd three bytes, so neither is usable. The range gives
// 04 the value D7FF and 05 the value D800, a lone surrogate.
TEST(UnicodeCmapParse, ValuesThatAreNoTextLeaveTheirCodesUnusable) {
    const auto map = parse_ok(
        "3 beginbfchar <01> <D800> <02> <004100> <03> <0041> endbfchar\n"
        "1 beginbfrange <04> <05> <D7FF> endbfrange");
    ASSERT_TRUE(map);
    EXPECT_FALSE(map->maps_usable("\x01"));
    EXPECT_FALSE(map->maps_usable("\x02"));
    EXPECT_TRUE(map->maps_usable("\x03"));
    EXPECT_TRUE(map->maps_usable("\x04"));
    EXPECT_FALSE(map->maps_usable("\x05"));  // the range ran into a surrogate
}

// has_reserved_values flags U+0000, a leading FEFF and FFFE; in the range case FFFE is reached as
// 00 gets FFFD and 01 gets FFFE. maps_pua flags a private-use code point in the BMP or in plane 15
// through a surrogate pair, and also one that follows other text, not only one at the start.
TEST(UnicodeCmapParse, ReservedAndPrivateUseValues) {
    struct Case {
        std::string_view name;
        std::string_view sections;
        bool reserved;
        bool pua;
    };
    const Case cases[] = {
        {"plain", "1 beginbfchar <01> <0041> endbfchar", false, false},
        {"U+0000", "1 beginbfchar <01> <0000> endbfchar", true, false},
        {"byte-order mark ahead of text", "1 beginbfchar <01> <FEFF0041> endbfchar", true, false},
        {"U+FFFE reached by a range", "1 beginbfrange <00> <01> <FFFD> endbfrange", true, false},
        {"BMP private use", "1 beginbfchar <01> <E001> endbfchar", false, true},
        {"plane 15 private use", "1 beginbfchar <01> <DB80DC00> endbfchar", false, true},
        {"last BMP private use", "1 beginbfchar <01> <F8FF> endbfchar", false, true},
        {"after the private use area", "1 beginbfchar <01> <F900> endbfchar", false, false},
        {"private use after a long prefix",
         "1 beginbfchar <01> <00410042004300440045E000> endbfchar", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto map = parse_ok(c.sections);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->has_reserved_values(), c.reserved);
        EXPECT_EQ(map->maps_pua("\x01"), c.pua);
    }
}

// Ten bfchar entries for one and the same code pass with a limit of 10. The limit therefore counts
// entries as they are parsed, not distinct codes stored.
TEST(UnicodeCmapParse, MappingLimitCountsBeforeStoring) {
    SafetyLimits limits;
    limits.max_unicode_cmap_mappings = 10;
    std::string ten_chars = "10 beginbfchar";
    for (int i = 0; i < 10; ++i) ten_chars += " <01> <0041>";
    ten_chars += " endbfchar";
    EXPECT_TRUE(parse_ok(ten_chars, limits));
    EXPECT_TRUE(parse_ok("1 beginbfrange <00> <09> <0041> endbfrange", limits));

    struct Case {
        std::string_view name;
        std::string sections;
        std::uint64_t reached;
    };
    // In the last case the eleven codes of the first range pass the limit before the parser
    // reaches the name destination. The result is the limit error rather than a malformed map.
    const Case over[] = {
        {"eleventh bfchar for the same code",
         "11 beginbfchar" +
             [] {
                 std::string s;
                 for (int i = 0; i < 11; ++i) s += " <01> <0041>";
                 return s;
             }() +
             " endbfchar",
         11},
        {"a range of eleven codes", "1 beginbfrange <00> <0A> <0041> endbfrange", 11},
        {"limit reached before a later malformed entry",
         "2 beginbfrange <00> <0A> <0041> <01> /x endbfrange", 11},
    };
    for (const auto& c : over) {
        SCOPED_TRACE(c.name);
        auto parsed = UnicodeCmap::parse(to_unicode(c.sections), limits);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().kind, PdfErrorKind::UnicodeCmapMappingLimit);
        // numbers[0] holds the count reached and numbers[1] the configured limit.
        EXPECT_EQ(parsed.error().numbers[0], c.reached);
        EXPECT_EQ(parsed.error().numbers[1], 10u);
    }
}

TEST(UnicodeCmapParse, LongDestinationsAreNotMultiplied) {
    // A 64 KiB destination repeated over a range would need 16 MiB for its 256 codes if
    // expanded; its last byte 0x00 leaves all of them a value.
    const std::string destination = "<" + std::string(131070, '4') + "00>";
    const auto map = parse_ok("1 beginbfrange <0000> <00FF> " + destination + " endbfrange");
    ASSERT_TRUE(map);
    EXPECT_EQ(map->size(), 256u);
    EXPECT_TRUE(map->maps_usable(ByteView("\x00\xff", 2)));
    // Code 0001 gets a value as long as the whole destination, so the stored value keeps its full
    // length.
    EXPECT_EQ(map->value(ByteView("\x00\x01", 2))->size(), 65536u);
}

}  // namespace
}  // namespace vorn
