/*
 * Tests the CMap layer: tokenizing and number parsing, the raw scan for the largest CID a program
 * names, and parse_cmap with its section checks. It also covers usecmap inheritance through
 * predefined resources, CmapDecoder decoding of byte strings, and resolving a font's /Encoding
 * value into a decoder. Finally it tests the scan that reports embedded CMap streams naming CIDs
 * above 65,535, both directly and through full validation. Most programs are built as text by
 * wrapping mapping sections in cmap_program, and document-level tests go through PdfBuilder and
 * load_ok.
 */
#include "vorn/fonts/cmaps.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "../model/pdf_builder_fixture.hpp"
#include "vorn/engine/driver.hpp"
#include "vorn/model/generated/predefined_cmaps.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

PdfObjectId id_of(int number) { return PdfObjectId{static_cast<std::uint32_t>(number), 0}; }

// Wraps the given sections in a complete CMap program with one two-byte code space <0000>–<FFFF>,
// so each case only supplies its mappings.
std::string cmap_program(std::string_view mappings) {
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CMapName /Test-H def\n/CMapType 1 def\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
           std::string(mappings) + "\nendcmap\nend\nend\n";
}

TEST(CmapTokens, CodesAndIntegers) {
    struct CodeCase {
        std::string_view token;
        std::optional<std::pair<std::uint8_t, std::uint32_t>> expected;
    };
    // A code token yields its byte length and its value. Only an even count of 2 to 8 hex digits
    // inside a single pair of angle brackets is accepted, in either letter case.
    const CodeCase codes[] = {
        {"<00>", std::pair<std::uint8_t, std::uint32_t>{1, 0}},
        {"<FFfe>", std::pair<std::uint8_t, std::uint32_t>{2, 0xFFFE}},
        {"<12345678>", std::pair<std::uint8_t, std::uint32_t>{4, 0x12345678}},
        {"<>", std::nullopt},
        {"<0>", std::nullopt},
        {"<000>", std::nullopt},
        {"<0000000000>", std::nullopt},
        {"<0g>", std::nullopt},
        {"0000", std::nullopt},
        {"<0000><0001>", std::nullopt},
    };
    for (const auto& c : codes) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(parse_cmap_code(c.token), c.expected);
    }

    struct IntegerCase {
        std::string_view token;
        std::optional<std::uint32_t> expected;
    };
    // Plain integers are unsigned 32-bit. A leading plus is allowed, but a minus, a fraction, an
    // empty token or anything above 4294967295 gives no value.
    const IntegerCase integers[] = {
        {"0", 0u},
        {"+70000", 70000u},
        {"4294967295", 4294967295u},
        {"4294967296", {}},
        {"99999999999999999999", {}},
        {"+", {}},
        {"-1", {}},
        {"", {}},
        {"12.0", {}},
    };
    for (const auto& c : integers) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(parse_cmap_integer(c.token), c.expected);
    }

    struct PostScriptCase {
        std::string_view token;
        std::optional<std::int64_t> expected;
    };
    // PostScript integers also take the radix form base#digits with a base of 2 to 36, e.g. 36#1Z
    // = 36 + 35 = 71. A radix value may fill 32 bits and is read as signed, so 16#FFFFFFFF is -1,
    // but a sign before it or a wider value fails. Decimal values must fit the signed 32-bit
    // range.
    const PostScriptCase postscript[] = {
        {"65", 65},
        {"-1", -1},
        {"+7", 7},
        {"8#101", 65},
        {"16#ff", 255},
        {"16#FFFFFFFF", -1},
        {"2#1000001", 65},
        {"36#1Z", 71},
        {"8#9", {}},
        {"1#0", {}},
        {"37#1", {}},
        {"16#", {}},
        {"#10", {}},
        {"-8#10", {}},
        {"16#100000000", {}},
        {"2147483648", {}},
        {"-2147483648", -2147483648},
        {"65.0", {}},
        {"", {}},
    };
    for (const auto& c : postscript) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(parse_postscript_integer(c.token), c.expected);
    }
}

TEST(CmapMaximalCid, Cases) {
    struct Case {
        std::string_view name;
        std::string mappings;
        std::optional<std::uint32_t> expected;
    };
    // cmap_maximal_cid reads the program text without building a CMap. A range contributes its
    // first CID plus (high − low), e.g. 65500 + 0xff = 65755, while a notdef range contributes
    // only its CID and a reversed range only its start.
    const Case cases[] = {
        {"code spaces only", "", std::nullopt},
        {"cidchar above the limit, though the parser drops it",
         "2 begincidchar\n<0001> 70000\n<0002> 3\nendcidchar", 70000u},
        {"cidrange ending above the limit", "1 begincidrange\n<0000> <00ff> 65500\nendcidrange",
         65755u},
        {"cidrange ending at the limit", "1 begincidrange\n<0000> <00ff> 65280\nendcidrange",
         65535u},
        {"notdefchar", "1 beginnotdefchar\n<0003> 65536\nendnotdefchar", 65536u},
        {"notdefrange contributes its CID alone",
         "1 beginnotdefrange\n<0000> <ffff> 1\nendnotdefrange", 1u},
        {"reversed range counts no span", "1 begincidrange\n<00ff> <0000> 10\nendcidrange", 10u},
        {"last CID saturates", "1 begincidrange\n<00000000> <ffffffff> 4294967295\nendcidrange",
         4294967295u},
        {"forged count reads only the entries present",
         "99999999999999999999999 begincidchar\n<0001> 5", 5u},
        {"entries past the count are not read",
         "1 begincidchar\n<0001> 5\n<0002> 70000\nendcidchar", 5u},
        {"section without a count", "begincidchar\n<0001> 70000\nendcidchar", std::nullopt},
        {"non-integer CID", "1 begincidchar\n<0001> 70000.5\nendcidchar", std::nullopt},
        {"comments are not stripped", "% 1 begincidchar <0001> 70000", 70000u},
        {"largest of several sections",
         "1 begincidchar\n<0001> 7\nendcidchar\n1 begincidrange\n<0010> <0012> 20\nendcidrange",
         22u},
    };
    // The scan keeps CIDs that the parser would drop and stops at a section's declared count or at
    // the last complete entry. It ignores sections without a count and non-integer CIDs, does not
    // treat % as a comment, and saturates at 4294967295 instead of wrapping.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cmap_maximal_cid(cmap_program(c.mappings)), c.expected);
    }
}

TEST(CmapTokens, CommentsAndDelimiters) {
    // Tokens split at whitespace and delimiters, keep strings like (x) and << >> whole, and drop a
    // comment up to the next \r or \n.
    const std::vector<ByteView> expected = {"/A", "/B", "<00>", "<01>", "[",  "1", "2",
                                            "]",  "<<", "/R",   "(x)",  ">>", "c", "d"};
    EXPECT_EQ(cmap_tokens("/A/B <00><01>\t[1 2]<</R (x)>>% dropped <ff>\rc%x\n\fd"), expected);
    EXPECT_TRUE(cmap_tokens("% only a comment\n  \n").empty());
    // Producers write entries without spaces; the codes still parse.
    const auto parsed = parse_cmap(
        "1 begincodespacerange<0000><FFFF>endcodespacerange "
        "1 begincidrange<0000><00ff>7 endcidrange");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->ranges.size(), 1u);
    // The raw scan splits tokens the same way, so 70000 is found right after <0001>.
    EXPECT_EQ(cmap_maximal_cid("1 begincidchar<0001>70000 endcidchar"), 70000u);
}

// Builds the expected CID vector that decode returns.
std::vector<std::uint16_t> cids(std::initializer_list<std::uint16_t> values) { return values; }

TEST(ParseCmap, SectionsAndTheirChecks) {
    const auto parsed = parse_cmap(
        "2 begincodespacerange <8140> <9ffc> <00> <80> endcodespacerange\n"
        "1 begincodespacerange <20> <10> endcodespacerange\n"     // high below low: dropped
        "3 begincidchar <41> 10 <41> 11 <42> 65536 endcidchar\n"  // later wins; CID too big
        "2 begincidrange <8140> <817e> 633 <0000> <00ff> 65500 endcidrange\n"
        "1 beginnotdefchar <43> 1 endnotdefchar\n"
        "1 beginnotdefrange <00> <1f> 231 endnotdefrange\n");
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->code_spaces.size(), 2u);
    EXPECT_EQ(parsed->code_spaces[0].bytes, 1);  // ordered by code length
    EXPECT_EQ(parsed->code_spaces[1].bytes, 2);
    ASSERT_EQ(parsed->chars.size(), 1u);
    EXPECT_EQ(find_cmap_char(parsed->chars, CmapCode{1, 0x41}), 11);
    ASSERT_EQ(parsed->ranges.size(), 1u);  // 65500 + 255 does not fit
    EXPECT_EQ(parsed->ranges[0].first_cid, 633);
    EXPECT_EQ(find_cmap_char(parsed->notdef_chars, CmapCode{1, 0x43}), 1);
    EXPECT_EQ(parsed->notdef_ranges.size(), 1u);

    // A program where no section entry survives yields no CMap, even when its only entry was
    // dropped for an oversized CID.
    EXPECT_FALSE(parse_cmap("/CMapName /Empty def begincmap endcmap"));
    EXPECT_FALSE(parse_cmap("1 begincidchar <41> 70000 endcidchar"));
}

TEST(ParseCmap, ForgedCountsReadOnlyWhatIsThere) {
    // The count is far beyond any integer type, yet parsing still reads the two complete ranges
    // and ignores the cut-off <02 token.
    const auto parsed =
        parse_cmap("18446744073709551615999 begincidrange <00> <ff> 1 <0100> <01ff> 300 <02");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->ranges.size(), 2u);
}

TEST(CmapDecoder, Identity) {
    // The identity decoder reads two-byte big-endian codes. A lone trailing byte is decoded on its
    // own, so the fifth byte gives CID 7, and codes() returns the same split. The unavailable
    // decoder decodes nothing.
    const CmapDecoder identity = CmapDecoder::identity_bytes();
    EXPECT_EQ(identity.decode(ByteView("\x01\x02\x00\x41\x07", 5)), cids({0x0102, 0x41, 7}));
    const auto codes = identity.codes(ByteView("\x01\x02\x07", 3));
    ASSERT_TRUE(codes);
    EXPECT_EQ(*codes, (std::vector<ByteString>{ByteString("\x01\x02", 2), "\x07"}));
    EXPECT_FALSE(CmapDecoder::unavailable().decode("ab"));
}

TEST(CmapDecoder, MixedCodeLengthsAndTheDecidingCodeSpace) {
    // A code's length comes from the code space it falls into: one byte for <00>–<80>, two for
    // <8140>–<9ffc>. 'A' (0x41) maps through the first range to 231 + (0x41 − 0x20) = 264.
    auto parsed = parse_cmap(
        "2 begincodespacerange <00> <80> <8140> <9ffc> endcodespacerange\n"
        "1 begincidrange <20> <7d> 231 endcidrange\n"
        "1 begincidrange <8140> <817e> 633 endcidrange\n"
        "1 begincidchar <8141> 5 endcidchar\n"
        "1 beginnotdefrange <00> <1f> 1 endnotdefrange\n");
    ASSERT_TRUE(parsed);
    const CmapDecoder decoder = CmapDecoder::parsed(std::move(*parsed));
    // 'A' (1 byte), <8140> and <8141> (2 bytes; the cidchar beats the range), a control
    // byte through the notdef range.
    EXPECT_EQ(decoder.decode(ByteView("A\x81\x40\x81\x41\x05", 6)), cids({264, 633, 5, 1}));
    // codes() returns the byte codes without mapping them: 'A' and <8140>.
    const auto codes = decoder.codes(ByteView("A\x81\x40", 3));
    ASSERT_TRUE(codes);
    EXPECT_EQ(codes->size(), 2u);
    // <7e> is in a code space that maps it nowhere; <a0> is in none; <81> lacks its second
    // byte.
    EXPECT_FALSE(decoder.decode("\x7e"));
    EXPECT_FALSE(decoder.decode("\xa0"));
    EXPECT_FALSE(decoder.decode("A\x81"));
}

TEST(CmapDecoder, OwnRangesBeforeInheritedOnes) {
    std::set<ByteString> active;
    // The active set holds the bases being parsed so that cycles can be detected. It is empty
    // again once parsing returns.
    auto parsed = parse_cmap_with_bases(
        "/90ms-RKSJ-H usecmap\n1 begincidrange <41> <42> 9000 endcidrange\n", active, 0);
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(active.empty());
    const CmapDecoder decoder = CmapDecoder::parsed(std::move(*parsed));
    // 'A' and 'B' come from the program, 'C' and <8140> from the predefined base.
    EXPECT_EQ(decoder.decode(ByteView("ABC\x81\x40", 5)), cids({9000, 9001, 266, 633}));

    // An Identity-H base alone maps each two-byte code to its own value, e.g. <1234> to 0x1234.
    auto identity = parse_cmap_with_bases("/Identity-H usecmap", active, 0);
    ASSERT_TRUE(identity);
    EXPECT_EQ(CmapDecoder::parsed(std::move(*identity)).decode("\x12\x34"), cids({0x1234}));
}

TEST(CmapInheritance, CyclesDepthAndUnknownBases) {
    // A base already in the active set counts as a cycle and fails the whole parse. The parse also
    // fails when the starting depth already exceeds kMaximumCmapInheritanceDepth.
    const std::string program = "/90ms-RKSJ-H usecmap 1 begincidchar <41> 7 endcidchar";
    std::set<ByteString> active = {"90ms-RKSJ-H"};
    EXPECT_FALSE(parse_cmap_with_bases(program, active, 0));  // the base is being parsed
    active.clear();
    EXPECT_FALSE(parse_cmap_with_bases(program, active, kMaximumCmapInheritanceDepth + 1));
    // V names H as its base and has no code space of its own: past the depth limit the base,
    // and with it every code space, is cut off.
    const auto vertical = predefined_cmaps::get("V");
    ASSERT_TRUE(vertical);
    const auto whole = parse_cmap_with_bases(*vertical, active, kMaximumCmapInheritanceDepth - 1);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->code_spaces.empty());
    const auto cut = parse_cmap_with_bases(*vertical, active, kMaximumCmapInheritanceDepth);
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->code_spaces.empty());
    // A base that is no predefined resource is ignored.
    const auto own =
        parse_cmap_with_bases("/Foo usecmap 1 begincidchar <41> 7 endcidchar", active, 0);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->chars.size(), 1u);
    EXPECT_TRUE(own->code_spaces.empty());
}

TEST(PredefinedCmaps, TableAndResources) {
    // The generated resource table holds 118 CMaps. Lookups use the exact, case-sensitive name,
    // and each text carries its own /CMapName definition.
    EXPECT_EQ(predefined_cmaps::count(), 118u);
    for (const std::string_view name :
         {"H", "Identity-V", "UniGB-UTF32-V", "Adobe-GB1-6", "Adobe-KR-9", "UniAKR-UTF16-H"}) {
        SCOPED_TRACE(name);
        const auto text = predefined_cmaps::get(name);
        ASSERT_TRUE(text);
        EXPECT_NE(text->find("/CMapName /" + std::string(name) + " def"), ByteView::npos);
    }
    EXPECT_FALSE(predefined_cmaps::get("h"));
    EXPECT_FALSE(predefined_cmaps::get("UniJIS2004-UTF16-H"));

    struct Case {
        std::string_view name;
        bool in_table;
    };
    // is_pdfa_2_3_predefined_cmap is a separate list: a horizontal name may be in it while its
    // vertical twin is not.
    const Case table_118[] = {
        {"Identity-H", true},    {"90pv-RKSJ-H", true},     {"90pv-RKSJ-V", false},
        {"KSCpc-EUC-H", true},   {"KSCpc-EUC-V", false},    {"GBT-H", false},
        {"UniGB-UTF8-H", false}, {"Adobe-Japan1-6", false}, {"UniKS-UTF16-V", true},
    };
    for (const auto& c : table_118) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_pdfa_2_3_predefined_cmap(c.name), c.in_table);
    }

    // cmap_bytes_system_info reads Registry, Ordering and Supplement from raw CMap text, here a
    // predefined resource.
    const auto info = cmap_bytes_system_info(*predefined_cmaps::get("90ms-RKSJ-H"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->registry, "Adobe");
    EXPECT_EQ(info->ordering, "Japan1");
    EXPECT_EQ(info->supplement, 2);
}

TEST(CmapProgramFacts, UsecmapWModeAndSystemInfo) {
    // usecmap needs a name token before it, and a commented-out use does not count.
    EXPECT_EQ(cmap_usecmap_name("/Base-H usecmap"), ByteString("Base-H"));
    EXPECT_EQ(cmap_usecmap_name("% /X usecmap\nusecmap"), std::nullopt);
    EXPECT_EQ(cmap_usecmap_name("1 begincmap"), std::nullopt);
    struct WModeCase {
        std::string_view program;
        std::int64_t wmode;
    };
    // WMode comes from the last definition, in either the /WMode v def or the v /WMode exch def
    // form, and radix integers are accepted. A non-integer value, a missing def or no definition
    // at all gives 0.
    const WModeCase wmodes[] = {
        {"/WMode 1 def", 1},
        {"1 /WMode exch def", 1},
        {"/WMode 0 def\n1 /WMode exch def", 1},
        {"% /WMode 1 def\n", 0},
        // A comment ends at a form feed, so the definition after it counts.
        {"% note\f/WMode 1 def", 1},
        {"/WMode 16#1 def", 1},
        {"/WMode /x def", 0},
        {"/WMode 1", 0},
        {"/CMapName /A def", 0},
    };
    for (const auto& c : wmodes) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(cmap_content_wmode(c.program), c.wmode);
    }
    // A program made only of CMap definitions passes, including nested parentheses inside a string
    // and the word add inside a comment. Any arithmetic, a procedure or an unbalanced string
    // fails.
    EXPECT_TRUE(cmap_uses_only_cmap_operators(cmap_program("1 begincidchar <0001> 1 endcidchar") +
                                              "1 /WMode exch def /CMapVersion 10.003 def "
                                              "/Registry (Adobe Systems (x) add) def %add\n"
                                              "CMapName currentdict /CMap defineresource pop"));
    for (const std::string_view program : {"/WMode 1 0 div def", "/WMode 0 1 add def",
                                            "/X { 1 2 add } def", "(unclosed) ) add"}) {
        SCOPED_TRACE(program);
        EXPECT_FALSE(cmap_uses_only_cmap_operators(cmap_program(program)));
    }
    // No system info is returned without all three keys, and the second program, though it has all
    // three, is not accepted either.
    EXPECT_FALSE(cmap_bytes_system_info("/Registry (Adobe) /Ordering (Japan1)"));
    EXPECT_FALSE(cmap_bytes_system_info("/Registry (Adobe Systems) /Ordering (X) /Supplement 0"));
}

TEST(CmapDecoders, ResolvedFromEncodingValues) {
    PdfBuilder b;
    b.minimal_document();
    // Three CMap streams: one only naming Identity-H as its base, one adding a cidchar to it, and
    // one with no CMap content.
    const int identity = b.add_stream("<< /CMapName /Custom-H >>", "/Identity-H usecmap\n");
    const int mapped = b.add_stream("<< /CMapName /Custom2-H >>",
                                    "/Identity-H usecmap\n1 begincidchar <0041> 7 endcidchar\n");
    const int broken = b.add_stream("<< /CMapName /Broken-H >>", "nothing here");
    const Loaded doc = load_ok(b.build());
    struct Case {
        std::string_view name;
        std::optional<PdfObject> encoding;
        CmapDecoder::Kind kind;
    };
    // Identity names resolve to IdentityBytes, predefined names to a parsed decoder and other
    // names to Unavailable. A stream that only reuses Identity-H also becomes IdentityBytes. Every
    // unusable value gives Unavailable rather than an error.
    const Case cases[] = {
        {"Identity-V by name", PdfObject::name("Identity-V"), CmapDecoder::Kind::IdentityBytes},
        {"predefined name", PdfObject::name("UniJIS-UCS2-H"), CmapDecoder::Kind::Parsed},
        {"unknown name", PdfObject::name("MyCMap"), CmapDecoder::Kind::Unavailable},
        {"stream naming only Identity-H", PdfObject::reference(id_of(identity)),
         CmapDecoder::Kind::IdentityBytes},
        {"stream adding to Identity-H", PdfObject::reference(id_of(mapped)),
         CmapDecoder::Kind::Parsed},
        {"stream without entries", PdfObject::reference(id_of(broken)),
         CmapDecoder::Kind::Unavailable},
        {"dangling reference", PdfObject::reference(id_of(99)), CmapDecoder::Kind::Unavailable},
        {"absent", std::nullopt, CmapDecoder::Kind::Unavailable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = resolve_cmap_decoder(doc.get(), c.encoding, {});
        ASSERT_TRUE(decoder) << decoder.error().display();
        EXPECT_EQ(decoder->kind(), c.kind);
    }
    auto mapped_decoder = resolve_cmap_decoder(doc.get(), PdfObject::reference(id_of(mapped)), {});
    ASSERT_TRUE(mapped_decoder);
    // The added cidchar wins for <0041>, while <0042> falls back to the identity base.
    EXPECT_EQ(mapped_decoder->decode(ByteView("\x00\x41\x00\x42", 4)), cids({7, 0x42}));
}

// A document whose content uses no font, with CMap streams nobody references.
struct CmapFile {
    std::string bytes;
    // Object number of the Wide-H stream, used to build the expected message.
    int oversized = 0;
};

// Builds the CMap-only document. The Clean-H range ends exactly at 65280 + 255 = 65535, so only
// Wide-H can exceed the limit, and only when oversized is set.
CmapFile cmap_file(bool oversized) {
    PdfBuilder b;
    b.minimal_document();
    CmapFile file;
    b.add_stream(
        "<< /Type /CMap /CMapName /Clean-H /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> >>",
        cmap_program("1 begincidrange\n<0000> <00ff> 65280\nendcidrange"),
        {.filters = {"FlateDecode"}});
    file.oversized =
        b.add_stream("<< /Type /CMap /CMapName /Wide-H >>",
                     cmap_program(oversized ? "1 begincidchar\n<0001> 70000\nendcidchar"
                                            : "1 begincidchar\n<0001> 65535\nendcidchar"),
                     {.filters = {"FlateDecode"}});
    // Not a CMap stream: the same program without /CMapName is not looked at.
    b.add_stream("<< >>", cmap_program("1 begincidchar\n<0001> 70000\nendcidchar"));
    file.bytes = b.build();
    return file;
}

TEST(EmbeddedCmapScan, ReportsEveryCmapStreamAboveTheLimit) {
    for (const bool oversized : {true, false}) {
        SCOPED_TRACE(oversized ? "oversized" : "clean twin");
        const CmapFile file = cmap_file(oversized);
        const Loaded doc = load_ok(file.bytes);
        // Only the Wide-H stream is reported: Clean-H stays within the limit and the stream
        // without /CMapName is skipped.
        auto found = inspect_all_embedded_cmap_cids(doc.get(), {});
        ASSERT_TRUE(found) << found.error().display();
        if (!oversized) {
            EXPECT_TRUE(found->empty());
            continue;
        }
        const RuleFailure expected{"embedded CMap stream " + std::to_string(file.oversized) +
                                       " 0 contains a CID greater than 65,535",
                                   id_of(file.oversized)};
        EXPECT_EQ(*found, std::vector<RuleFailure>{expected});
    }
}

TEST(EmbeddedCmapScan, UndecodableProgramIsReadAsStored) {
    PdfBuilder b;
    b.minimal_document();
    // Claims a filter its data does not have.
    const int cmap = b.add_stream("<< /CMapName /Raw-H /Filter /FlateDecode >>",
                                  cmap_program("1 begincidchar\n<0001> 70000\nendcidchar"));
    const Loaded doc = load_ok(b.build());
    auto found = inspect_all_embedded_cmap_cids(doc.get(), {});
    ASSERT_TRUE(found) << found.error().display();
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ((*found)[0].object_id, id_of(cmap));
}

TEST(EmbeddedCmapScan, DecodedSizeLimit) {
    const std::string program = cmap_program("1 begincidchar\n<0001> 7\nendcidchar");
    for (const bool broken_filter : {false, true}) {
        SCOPED_TRACE(broken_filter ? "read as stored" : "decoded");
        PdfBuilder b;
        b.minimal_document();
        if (broken_filter) {
            b.add_stream("<< /CMapName /A-H /Filter /FlateDecode >>", program);
        } else {
            b.add_stream("<< /CMapName /A-H >>", program, {.filters = {"FlateDecode"}});
        }
        const Loaded doc = load_ok(b.build());
        // The limit is inclusive: a program exactly max_decoded_stream_size bytes long passes.
        // With a limit one byte smaller the scan fails with FontDecodeLimit carrying that limit,
        // whether the bytes were decoded or read as stored.
        SafetyLimits limits;
        limits.max_decoded_stream_size = program.size();
        EXPECT_TRUE(inspect_all_embedded_cmap_cids(doc.get(), limits));
        limits.max_decoded_stream_size = program.size() - 1;
        auto over = inspect_all_embedded_cmap_cids(doc.get(), limits);
        ASSERT_FALSE(over);
        EXPECT_EQ(over.error().kind, PdfErrorKind::FontDecodeLimit);
        EXPECT_EQ(over.error().numbers[0], program.size() - 1);
    }
}

TEST(EmbeddedCmapScan, RuleFiresWithoutAnyFontInUse) {
    for (const ValidationProfile profile : {ValidationProfile::PdfA1b, ValidationProfile::PdfA2b}) {
        for (const bool oversized : {true, false}) {
            SCOPED_TRACE(std::string(as_str(profile)) + (oversized ? " oversized" : " clean"));
            const CmapFile file = cmap_file(oversized);
            // Full validation in exhaustive mode raises the profile's CMap rule even though no
            // page uses a font, with the same message and object as the scan.
            auto report =
                validate_bytes_with_mode(file.bytes, profile, {}, ValidationMode::Exhaustive);
            ASSERT_TRUE(report) << report.error().display();
            const std::string rule_id = profile == ValidationProfile::PdfA1b
                                            ? "PDFA1B-CMAP-MAX-CID-001"
                                            : "PDFA2B-CMAP-MAX-CID-001";
            const auto hit =
                std::find_if(report->failures.begin(), report->failures.end(),
                             [&](const ValidationFailure& f) { return f.rule_id == rule_id; });
            if (!oversized) {
                EXPECT_EQ(hit, report->failures.end());
                continue;
            }
            ASSERT_NE(hit, report->failures.end());
            EXPECT_EQ(hit->message, "embedded CMap stream " + std::to_string(file.oversized) +
                                        " 0 contains a CID greater than 65,535");
            EXPECT_EQ(hit->object_id, id_of(file.oversized));
        }
    }
}

}  // namespace
}  // namespace vorn
