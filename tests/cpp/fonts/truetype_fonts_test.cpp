/*
 * Tests the font-embedding inspection on TrueType and CIDFontType2 fonts, and some of its helpers
 * directly. Each case builds a one-page PDF with PdfBuilder, embeds a program made by the sfnt
 * fixture, and runs the loading, page and content pipeline in inspect_ok. It then compares the
 * description texts of chosen FontEmbeddingSummary lists against the texts the case expects. Cases
 * are arrays of structs walked under SCOPED_TRACE, so a mismatch names its case. parse_cid_widths,
 * CidToGidMap::glyph_for and format_width are checked on their own at the end.
 */
#include "vorn/fonts/truetype_fonts.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../model/pdf_builder_fixture.hpp"
#include "sfnt_fixture.hpp"
#include "vorn/fonts/cid_metrics.hpp"
#include "vorn/fonts/font_embedding.hpp"

namespace vorn {
namespace {

using testing::be16;
using testing::cmap_format0;
using testing::cmap_format4;
using testing::cmap_table;
using testing::MinimalOptions;
using testing::PdfBuilder;
using testing::TrueTypeLayout;
using Texts = std::vector<std::string>;

// Prefix of every expected finding, because the font under test is always object 10, generation 0.
const std::string kFont = "font object 10 0 ";

// Page content showing text with /F1 (object 10); object 11 is the font descriptor with
// `flags`, object 12 its /FontFile2 program.
std::string truetype_document(const std::string& content, const std::string& font_entries,
                              int flags, const std::string& program) {
    PdfBuilder b;
    MinimalOptions options;
    options.contents = {content};
    options.resources = "<< /Font << /F1 10 0 R >> >>";
    b.minimal_document(options);
    b.set(10, "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Tiny /FontDescriptor 11 0 R " +
                  font_entries + " >>");
    b.set(11, "<< /Type /FontDescriptor /FontName /ABCDEF+Tiny /Flags " + std::to_string(flags) +
                  " /FontBBox [0 0 100 100] /ItalicAngle 0 /Ascent 800 /Descent -200 "
                  "/CapHeight 700 /StemV 80 /FontFile2 12 0 R >>");
    b.set_stream(12, "<< >>", program);
    return b.build();
}

// Any inspection error is recorded as a test failure and an empty summary is returned, so the
// caller's list comparisons still run and report.
FontEmbeddingSummary inspect_ok(const std::string& bytes) {
    const SafetyLimits limits;
    const Loaded doc = load_ok(bytes);
    auto catalog = resolve_catalog(doc.get(), limits);
    EXPECT_TRUE(catalog && catalog->has_value());
    auto pages = collect_pages(doc.get(), **catalog, limits);
    EXPECT_TRUE(pages);
    DecodedStreamCache cache;
    auto execution = execute_content(doc.get(), *pages, limits, cache, {});
    EXPECT_TRUE(execution);
    auto summary = inspect_font_embedding(doc.get(), *execution, limits, true);
    if (!summary) {
        ADD_FAILURE() << summary.error().display();
        return {};
    }
    return std::move(*summary);
}

// Keeps only the descriptions, in their original order, so expected lists must match in order as
// well as content.
Texts texts(const std::vector<RuleFailure>& findings) {
    Texts out;
    for (const auto& f : findings) out.push_back(f.description);
    return out;
}

// Advance index 0 is the .notdef glyph; the default advances give A 600 and B 700 through the
// default cmap mapping.
std::string program(const std::string& cmap, std::vector<std::uint16_t> advances = {500, 600, 700},
                    std::uint16_t units_per_em = 1000) {
    TrueTypeLayout layout;
    layout.cmap = cmap;
    layout.advances = std::move(advances);
    layout.units_per_em = units_per_em;
    return testing::truetype_program(layout);
}

// Both subtables send A to glyph 1 and B to glyph 2, so under the default advances A is 600 and B
// is 700, matching kWidths.
const std::string kUnicodeAndMac = cmap_table(
    {{1, 0, cmap_format0({{0x41, 1}, {0x42, 2}})}, {3, 1, cmap_format4({{0x41, 1}, {0x42, 2}})}});
// Byte 65 ('A') has width 600 and byte 66 ('B') has width 700.
const std::string kWidths = "/FirstChar 65 /LastChar 66 /Widths [600 700]";
// Bit 6 (value 32) is the Nonsymbolic flag and bit 3 (value 4) is the Symbolic flag of a PDF font
// descriptor.
constexpr int kNonsymbolic = 32;
constexpr int kSymbolic = 4;

// An empty field means that list must have no findings. The positional initializers fill
// encodings, then the PDF/A-2 and PDF/UA-1 encoding lists, then nonsymbolic cmaps, symbolic
// encodings, symbolic cmaps and symbolic cmaps for PDF/A-2.
TEST(TrueTypeFont, EncodingAndCmapRules) {
    const std::string a1 = kFont +
                           "is non-symbolic but lacks an unmodified MacRomanEncoding or "
                           "WinAnsiEncoding";
    const std::string ua1 = kFont +
                            "is non-symbolic but does not define a correct MacRomanEncoding or "
                            "WinAnsiEncoding mapping to the Adobe Glyph List and Microsoft "
                            "Unicode cmap";
    struct Case {
        const char* name;
        std::string entries;
        int flags;
        std::string cmap;
        Texts encodings = {}, encodings_pdfa2 = {}, encodings_pdfua1 = {}, nonsymbolic_cmaps = {},
              symbolic_encodings = {}, symbolic_cmaps = {}, symbolic_cmaps_pdfa2 = {};
    };
    // /Differences [65 /B /A] uses standard glyph names, so only the first list flags it, while
    // /g12 is flagged in all three lists. A symbolic font with both (1,0) and (3,0) is flagged
    // only in the first symbolic cmap list. kUnicodeAndMac has no (3,0) subtable, so for a
    // symbolic font it is flagged in both symbolic cmap lists.
    const Case cases[] = {
        {"WinAnsi with Unicode and Mac cmaps", "/Encoding /WinAnsiEncoding", kNonsymbolic,
         kUnicodeAndMac},
        {"standard /Differences pass PDF/A-2 and PDF/UA-1",
         "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B /A] >>",
         kNonsymbolic,
         kUnicodeAndMac,
         {a1}},
        {"other /Differences names fail them all",
         "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /g12] >>",
         kNonsymbolic,
         kUnicodeAndMac,
         {a1},
         {a1},
         {ua1}},
        {"no /Encoding", "", kNonsymbolic, kUnicodeAndMac, {a1}, {a1}, {ua1}},
        {"no (3,1) cmap fails PDF/UA-1",
         "/Encoding /MacRomanEncoding",
         kNonsymbolic,
         cmap_table({{1, 0, cmap_format0({{0x41, 1}})}}),
         {},
         {},
         {ua1}},
        {"only a Microsoft Symbol cmap",
         "/Encoding /WinAnsiEncoding",
         kNonsymbolic,
         cmap_table({{3, 0, cmap_format4({{0xF041, 1}})}}),
         {},
         {},
         {ua1},
         {kFont + "is non-symbolic but its embedded TrueType program has 1 cmap subtables "
                  "including a Microsoft Symbol cmap"}},
        {"no cmap subtable",
         "/Encoding /WinAnsiEncoding",
         kNonsymbolic,
         cmap_table({}),
         {},
         {},
         {ua1},
         {kFont + "is non-symbolic but its embedded TrueType program has 0 cmap subtables and "
                  "no Microsoft Symbol cmap"}},
        {"symbolic with (1,0) and (3,0): PDF/A-1 only",
         "",
         kSymbolic,
         cmap_table({{1, 0, cmap_format0({{0x41, 1}})}, {3, 0, cmap_format4({{0xF041, 1}})}}),
         {},
         {},
         {},
         {},
         {},
         {kFont + "is symbolic but its embedded TrueType program contains 2 cmap subtables"}},
        {"symbolic without (3,0)",
         "",
         kSymbolic,
         kUnicodeAndMac,
         {},
         {},
         {},
         {},
         {},
         {kFont + "is symbolic but its embedded TrueType program contains 2 cmap subtables"},
         {kFont + "is symbolic but its embedded TrueType program contains 2 cmap subtables"}},
        {"symbolic with an /Encoding",
         "/Encoding /WinAnsiEncoding",
         kSymbolic,
         cmap_table({{3, 0, cmap_format4({{0xF041, 1}})}}),
         {},
         {},
         {},
         {},
         {kFont + "is symbolic but specifies an /Encoding"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case shows "AB" with kWidths placed before its own entries, so the widths
        // themselves never disagree and only the encoding and cmap rules vary.
        const auto s = inspect_ok(truetype_document(
            "BT /F1 12 Tf (AB) Tj ET", kWidths + " " + c.entries, c.flags, program(c.cmap)));
        // The general failures list must stay empty in every case; only the rule-specific lists
        // are expected to vary.
        EXPECT_TRUE(s.failures.empty());
        EXPECT_EQ(texts(s.invalid_nonsymbolic_truetype_encodings), c.encodings);
        EXPECT_EQ(texts(s.invalid_nonsymbolic_truetype_encodings_pdfa2), c.encodings_pdfa2);
        EXPECT_EQ(texts(s.invalid_nonsymbolic_truetype_encodings_pdfua1), c.encodings_pdfua1);
        EXPECT_EQ(texts(s.invalid_nonsymbolic_truetype_cmaps), c.nonsymbolic_cmaps);
        EXPECT_EQ(texts(s.invalid_symbolic_truetype_encodings), c.symbolic_encodings);
        EXPECT_EQ(texts(s.invalid_symbolic_truetype_cmaps), c.symbolic_cmaps);
        EXPECT_EQ(texts(s.invalid_symbolic_truetype_cmaps_pdfa2), c.symbolic_cmaps_pdfa2);
    }
}

TEST(TrueTypeFont, RenderedGlyphsAndWidths) {
    const std::string notdef = kFont + "references the .notdef glyph for a rendered byte";
    struct Case {
        const char* name;
        std::string content;
        std::string entries;
        int flags;
        std::string program;
        Texts notdef = {}, missing = {}, widths = {};
    };
    // 1000 units at 2048 per em scale to 1000 * 1000 / 2048 = 488.28125, printed as 488.281
    // against 500. Widths of 599 and 600 differ by 1 and pass, while 701.5 and 700 differ by 1.5
    // and are flagged. Byte 67 ('C') is in no cmap, so it draws glyph 0 with its 500 units. That
    // is flagged as .notdef, and also as a width where kWidths gives no entry for 67 and the width
    // reads as 0.
    const Case cases[] = {
        {"widths agree", "BT /F1 12 Tf (AB) Tj ET", "/Encoding /WinAnsiEncoding " + kWidths,
         kNonsymbolic, program(kUnicodeAndMac)},
        {"1000 of 2048 units against 500",
         "BT /F1 12 Tf (A) Tj ET",
         "/Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 65 /Widths [500]",
         kNonsymbolic,
         program(kUnicodeAndMac, {0, 1000, 1000}, 2048),
         {},
         {},
         {kFont + "has rendered byte 65 width 488.281 in its embedded TrueType program but "
                  "500.000 in /Widths"}},
        {"a difference of exactly 1 is accepted, more is not",
         "BT /F1 12 Tf (AB) Tj ET",
         "/Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 66 /Widths [599 701.5]",
         kNonsymbolic,
         program(kUnicodeAndMac),
         {},
         {},
         {kFont + "has rendered byte 66 width 700.000 in its embedded TrueType program but "
                  "701.500 in /Widths"}},
        {"a byte the cmap maps to nothing references .notdef",
         "BT /F1 12 Tf (AC) Tj ET",
         "/Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 67 /Widths [600 700 500]",
         kNonsymbolic,
         program(kUnicodeAndMac),
         {notdef}},
        // The .notdef glyph is drawn, so its width counts like any other.
        {".notdef against a width it does not have",
         "BT /F1 12 Tf (AC) Tj ET",
         "/Encoding /WinAnsiEncoding " + kWidths,
         kNonsymbolic,
         program(kUnicodeAndMac),
         {notdef},
         {},
         {kFont + "has rendered byte 67 width 500.000 in its embedded TrueType program but "
                  "0.000 in /Widths"}},
        {"a glyph id past the glyph count is missing",
         "BT /F1 12 Tf (B) Tj ET",
         "/Encoding /WinAnsiEncoding " + kWidths,
         kNonsymbolic,
         program(cmap_table({{3, 1, cmap_format4({{0x41, 1}, {0x42, 5}})}})),
         {},
         {kFont + "has no embedded TrueType glyph for rendered byte 66"}},
        {"symbolic bytes through 0xF000",
         "BT /F1 12 Tf (A) Tj ET",
         kWidths,
         kSymbolic,
         program(cmap_table({{3, 0, cmap_format4({{0xF041, 2}})}})),
         {},
         {},
         {kFont + "has rendered byte 65 width 700.000 in its embedded TrueType program but "
                  "600.000 in /Widths"}},
        // ISO 32000-1 9.6.6.4: a symbolic font's bytes are looked up through (3,0) or (1,0).
        {"symbolic with a Unicode cmap only draws .notdef",
         "BT /F1 12 Tf (A) Tj ET",
         "/FirstChar 65 /LastChar 65 /Widths [500]",
         kSymbolic,
         program(cmap_table({{3, 1, cmap_format4({{0x41, 2}})}})),
         {notdef}},
        {"symbolic through (1,0)",
         "BT /F1 12 Tf (A) Tj ET",
         "/FirstChar 65 /LastChar 65 /Widths [700]",
         kSymbolic,
         program(cmap_table({{1, 0, cmap_format0({{0x41, 2}})}}))},
        {"a Mac Roman cmap serves a font without a Unicode one", "BT /F1 12 Tf (AB) Tj ET",
         "/Encoding /MacRomanEncoding " + kWidths, kNonsymbolic,
         program(cmap_table({{1, 0, cmap_format0({{0x41, 1}, {0x42, 2}})}}))},
        {"/Differences name the character looked up",
         "BT /F1 12 Tf (A) Tj ET",
         "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >> " + kWidths,
         kNonsymbolic,
         program(kUnicodeAndMac),
         {},
         {},
         {kFont + "has rendered byte 65 width 700.000 in its embedded TrueType program but "
                  "600.000 in /Widths"}},
        {"invisible text: .notdef counts, widths do not",
         "BT 3 Tr /F1 12 Tf (AC) Tj ET",
         "/Encoding /WinAnsiEncoding /FirstChar 65 /LastChar 66 /Widths [1 1]",
         kNonsymbolic,
         program(kUnicodeAndMac),
         {notdef}},
    };
    // A symbolic (3,0) lookup adds 0xF000 to the byte, so 0x41 reaches 0xF041, which maps to glyph
    // 2 (700 against 600). /Differences [65 /B] makes byte 65 draw B's glyph. Glyph 5 of a
    // three-glyph font is missing. Under 3 Tr the mismatched [1 1] widths go unflagged, but
    // .notdef is still reported.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = inspect_ok(truetype_document(c.content, c.entries, c.flags, c.program));
        EXPECT_EQ(texts(s.notdef_glyphs), c.notdef);
        EXPECT_EQ(texts(s.missing_truetype_glyphs), c.missing);
        EXPECT_EQ(texts(s.inconsistent_truetype_widths), c.widths);
    }
}

// A Type 0 font /F1 (object 10) with an Identity-H CMap over a CIDFontType2 (object 13)
// whose program has glyphs 0 to 2 of 500, 600 and 700 units.
std::string cid_document(const std::string& content, const std::string& cid_entries) {
    PdfBuilder b;
    MinimalOptions options;
    options.contents = {content};
    options.resources = "<< /Font << /F1 10 0 R >> >>";
    b.minimal_document(options);
    b.set(10,
          "<< /Type /Font /Subtype /Type0 /BaseFont /Tiny /Encoding /Identity-H "
          "/DescendantFonts [13 0 R] >>");
    b.set(13,
          "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Tiny /FontDescriptor 11 0 R "
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> " +
              cid_entries + " >>");
    b.set(11,
          "<< /Type /FontDescriptor /FontName /Tiny /Flags 4 /FontBBox [0 0 100 100] "
          "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 "
          "/FontFile2 12 0 R >>");
    b.set_stream(12, "<< >>", program(kUnicodeAndMac));
    b.set_stream(14, "<< >>", be16(0) + be16(2) + be16(0) + be16(7));
    return b.build();
}

TEST(CidFontType2, RenderedCids) {
    const std::string notdef = kFont + "references the .notdef glyph for a rendered CID";
    struct Case {
        const char* name;
        std::string content;
        std::string entries;
        Texts notdef = {}, missing = {}, widths = {};
    };
    // Under Identity-H each two bytes form one CID, so <00010002> shows CIDs 1 and 2. /W gives CID
    // 1 600, matching glyph 1, and /DW gives CID 2 700, matching glyph 2. Through the map stream
    // CID 3 reaches glyph 7, past the three glyphs. CID 9 lies past the map's four entries and
    // draws no finding.
    const Case cases[] = {
        {"widths from /W and /DW agree", "BT /F1 1 Tf <00010002> Tj ET",
         "/CIDToGIDMap /Identity /DW 700 /W [1 [600]]"},
        {"CID 0 shown again and again is one finding",
         "BT /F1 1 Tf <000000000001> Tj <0000> Tj ET",
         "/CIDToGIDMap /Identity /W [1 [600]]",
         {notdef}},
        {"CID 0's width is judged too",
         "BT /F1 1 Tf <0000> Tj ET",
         "/CIDToGIDMap /Identity /DW 700",
         {notdef},
         {},
         {kFont + "has rendered CID 0 width 500.000 in its embedded CIDFontType2 program but "
                  "700.000 in /DW"}},
        {"a CID past the glyphs is missing",
         "BT /F1 1 Tf <0005> Tj ET",
         "/CIDToGIDMap /Identity",
         {},
         {kFont + "has no embedded CIDFontType2 glyph for rendered CID 5"}},
        {"width against /W",
         "BT /F1 1 Tf <0002> Tj ET",
         "/CIDToGIDMap /Identity /W [1 2 650]",
         {},
         {},
         {kFont + "has rendered CID 2 width 700.000 in its embedded CIDFontType2 program but "
                  "650.000 in /DW"}},
        {"a map stream: CID 1 to glyph 2, CID 3 to glyph 7",
         "BT /F1 1 Tf <00010003> Tj ET",
         "/CIDToGIDMap 14 0 R /DW 600",
         {},
         {kFont + "has no embedded CIDFontType2 glyph for rendered CID 3"},
         {kFont + "has rendered CID 1 width 700.000 in its embedded CIDFontType2 program but "
                  "600.000 in /DW"}},
        {"a CID past the map's end, or no usable map, is passed over", "BT /F1 1 Tf <0009> Tj ET",
         "/CIDToGIDMap 14 0 R"},
        {"without /CIDToGIDMap nothing but CID 0 is judged",
         "BT /F1 1 Tf <00000005> Tj ET",
         "",
         {notdef}},
        {"a CID mapped to glyph 0 references .notdef, its width is still judged",
         "BT /F1 1 Tf <0002> Tj ET",
         "/CIDToGIDMap 14 0 R /DW 600",
         {notdef},
         {},
         {kFont + "has rendered CID 2 width 500.000 in its embedded CIDFontType2 program but "
                  "600.000 in /DW"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = inspect_ok(cid_document(c.content, c.entries));
        EXPECT_EQ(texts(s.notdef_glyphs), c.notdef);
        EXPECT_EQ(texts(s.missing_truetype_glyphs), c.missing);
        EXPECT_EQ(texts(s.inconsistent_truetype_widths), c.widths);
    }
}

// In the first case CID 1 and 2 take the array group, CID 3 falls back to /DW, and the range 5 7
// 300 covers 5 through 7. A non-number entry yields no width rather than /DW. A CID above 65,535
// stops parsing with truncated set, so the later group 2 [200] is never read and CID 2 has no
// width despite /DW.
TEST(CidWidths, GroupsAndDefault) {
    struct Case {
        const char* name;
        std::string entries;
        std::vector<std::pair<std::uint16_t, std::optional<double>>> widths;
        bool truncated;
    };
    const Case cases[] = {
        {"singles, ranges, then /DW",
         "/DW 1000 /W [1 [100 200] 5 7 300]",
         {{0, 1000}, {1, 100}, {2, 200}, {3, 1000}, {5, 300}, {7, 300}, {8, 1000}},
         false},
        {"the first group covering a CID wins", "/W [1 5 300 3 [400]]", {{3, 300}}, false},
        {"a single that is no number has no width",
         "/DW 1000 /W [1 [(x) 200]]",
         {{1, std::nullopt}, {2, 200}},
         false},
        {"no /DW", "/W [1 [100]]", {{2, std::nullopt}}, false},
        {"a CID past 65,535 ends /W, and uncovered CIDs have no width",
         "/DW 1000 /W [1 [100] 70000 [5] 2 [200]]",
         {{1, 100}, {2, std::nullopt}},
         true},
        {"a group cut short", "/DW 1000 /W [1 2]", {{1, std::nullopt}}, true},
        {"a real /DW", "/DW 512.5", {{9, 512.5}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.minimal_document();
        b.set(10, "<< /Type /Font /Subtype /CIDFontType2 " + c.entries + " >>");
        const Loaded doc = load_ok(b.build());
        // The font dictionary is object 10, generation 0, and is passed dereferenced straight from
        // the loaded document.
        auto widths = parse_cid_widths(doc.get(), *doc.object({10, 0}), SafetyLimits{});
        ASSERT_TRUE(widths);
        EXPECT_EQ(widths->truncated, c.truncated);
        for (const auto& [cid, width] : c.widths) {
            EXPECT_EQ(widths->width_for(cid), width) << "CID " << cid;
        }
    }
}

// Default kind maps nothing, Identity returns the CID itself, and Table reads the big-endian word
// at byte offset 2 * CID: bytes 00 00 12 34 78 give CID 1 0x1234, while CID 2 finds only the lone
// 0x78 byte.
TEST(CidToGidMap, GlyphFor) {
    CidToGidMap map;
    EXPECT_EQ(map.glyph_for(3), std::nullopt);
    map.kind = CidToGidMap::Kind::Identity;
    EXPECT_EQ(map.glyph_for(3), std::uint16_t{3});
    map.kind = CidToGidMap::Kind::Table;
    map.table = std::make_shared<const ByteString>(be16(0) + be16(0x1234) + std::string(1, 'x'));
    EXPECT_EQ(map.glyph_for(1), std::uint16_t{0x1234});
    EXPECT_EQ(map.glyph_for(2), std::nullopt);  // one byte of its entry only
}

// /F1's /Differences names byte 65 .notdef, so its single A produces one finding in each list. /F2
// uses plain WinAnsi and produces none, so each list holds exactly one entry, for object 10.
TEST(NotdefGlyphs, SimpleFontsByNameAndPdfua1PerRun) {
    PdfBuilder b;
    MinimalOptions options;
    options.contents = {"BT /F1 12 Tf (AB) Tj (B) Tj /F2 12 Tf (AB) Tj ET"};
    options.resources = "<< /Font << /F1 10 0 R /F2 11 0 R >> >>";
    b.minimal_document(options);
    b.set(10,
          "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
          "/Encoding << /Differences [65 /.notdef] >> >>");
    b.set(11, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const auto s = inspect_ok(b.build());
    EXPECT_EQ(texts(s.notdef_glyphs),
              Texts{kFont + "references the .notdef glyph for a rendered byte"});
    EXPECT_EQ(texts(s.notdef_glyphs_pdfua1),
              Texts{kFont + "references the .notdef glyph from a PDF/UA-1 text showing operator"});
}

TEST(TrueTypeFont, WidthTextHasThreeDecimals) {
    EXPECT_EQ(format_width(488.28125), "488.281");
    EXPECT_EQ(format_width(500), "500.000");
    EXPECT_EQ(format_width(0.0625), "0.062");
}

}  // namespace
}  // namespace vorn
