/*
 * Checks the glyph-name layer of simple fonts: the four predefined byte-to-name tables, the
 * membership tests for known glyph names, the conversion of a glyph name to Unicode text, and the
 * reading of a font's /Encoding entry. The encoding tests build small documents with PdfBuilder
 * and load them with load_ok. Each font dictionary then goes to simple_font_encoding,
 * has_interpretable_simple_font_encoding or type3_glyph_names together with the loaded document,
 * so references inside /Encoding can be followed. Results come back as values that test false on
 * failure, so each test checks success before reading the value.
 */
#include "vorn/model/font_encodings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pdf_builder_fixture.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

// Counts the codes 0 to 255 for which the table gives a name. A code with no glyph returns an
// empty result and is not counted, so the totals below fix how many slots each table fills.
int named_codes(PredefinedEncoding encoding) {
    int named = 0;
    for (int code = 0; code < 256; ++code) {
        if (glyph_name(encoding, static_cast<std::uint8_t>(code))) ++named;
    }
    return named;
}

TEST(StandardEncodings, TablesWithTheAnnexNotes) {
    EXPECT_EQ(named_codes(PredefinedEncoding::Standard), 149);
    EXPECT_EQ(named_codes(PredefinedEncoding::MacRoman), 208);
    EXPECT_EQ(named_codes(PredefinedEncoding::MacExpert), 165);
    EXPECT_EQ(named_codes(PredefinedEncoding::WinAnsi), 224);

    struct Case {
        PredefinedEncoding encoding;
        int code;
        std::optional<std::string_view> name;
    };
    // Codes are written in octal to match the code columns of the encoding tables, so 0240 is 160
    // and 0200 is 128. A std::nullopt entry expects the code to have no name; 0x1f (31) is one
    // WinAnsi leaves empty. Both 0177 and 0235 map to bullet, so one name may fill more than one
    // slot.
    const Case cases[] = {
        {PredefinedEncoding::WinAnsi, 0240, "space"},
        {PredefinedEncoding::WinAnsi, 0255, "hyphen"},
        {PredefinedEncoding::WinAnsi, 0177, "bullet"},
        {PredefinedEncoding::WinAnsi, 0235, "bullet"},
        {PredefinedEncoding::WinAnsi, 0200, "Euro"},
        {PredefinedEncoding::MacRoman, 0312, "space"},
        {PredefinedEncoding::MacRoman, 0333, "currency"},
        {PredefinedEncoding::Standard, 0047, "quoteright"},
        {PredefinedEncoding::Standard, 0200, std::nullopt},
        {PredefinedEncoding::MacExpert, 0041, "exclamsmall"},
        {PredefinedEncoding::WinAnsi, 0x1f, std::nullopt},
    };
    for (const auto& c : cases) {
        // The code is traced in decimal, so a failure at 0240 shows 160.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(glyph_name(c.encoding, static_cast<std::uint8_t>(c.code)), c.name);
    }
}

TEST(StandardEncodings, GlyphNameSets) {
    EXPECT_TRUE(is_symbol_glyph_name("alpha"));
    EXPECT_TRUE(is_symbol_glyph_name("Euro"));
    // Matching is exact and case-sensitive: ALPHA differs from alpha only in case and is rejected.
    EXPECT_FALSE(is_symbol_glyph_name("Alphasmall"));
    EXPECT_FALSE(is_symbol_glyph_name("ALPHA"));
    struct Case {
        std::string_view name;
        bool accepted;
    };
    // is_adobe_glyph_name accepts only listed names. A suffixed name such as a.sc and the uni and
    // u forms are rejected here even though glyph_name_unicode below decodes them, and the empty
    // name is rejected too.
    const Case cases[] = {
        {"space", true},    {"Euro", true},    {"Zcaronsmall", true},
        {"alpha", true},    {".notdef", true}, {"a.sc", false},
        {"uni0041", false}, {"u1F600", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_adobe_glyph_name(c.name), c.accepted);
    }
}

TEST(GlyphNames, UnicodeTextOfNames) {
    struct Case {
        std::string_view name;
        std::optional<std::u32string> text;
    };
    // A suffix from the first period on is dropped and the rest is split at underscores, each
    // component mapped to text and joined, so f_f_i gives ffi and a.sc gives a. A uni name holds
    // groups of four upper-case hex digits, so uni20AC0041 gives the euro sign then A; a u name
    // holds one code point. If any component fails, as g0 does in A_g0, the whole name yields
    // nothing.
    const Case cases[] = {
        {"A", U"A"},
        {"Euro", U"\u20AC"},
        {"f_f_i", U"ffi"},
        {"a.sc", U"a"},
        {"uni20AC0041",
         U"\u20AC"
         U"A"},
        {"u1F600", U"\U0001F600"},
        {"uniD800", std::nullopt},  // a surrogate is no character
        {"uni20ac", std::nullopt},  // digits are upper case
        {"u110000", std::nullopt},
        {"square", std::nullopt},
        {"g0", std::nullopt},
        {".notdef", std::nullopt},
        {"A_g0", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(glyph_name_unicode(c.name), c.text);
    }
}

TEST(SimpleFontEncoding, BaseNamesAndDifferences) {
    EXPECT_EQ(predefined_encoding_from_pdf_name("WinAnsiEncoding"), PredefinedEncoding::WinAnsi);
    EXPECT_EQ(predefined_encoding_from_pdf_name("MacExpertEncoding"),
              PredefinedEncoding::MacExpert);
    // StandardEncoding yields no predefined table here, and the name match is case-sensitive.
    EXPECT_EQ(predefined_encoding_from_pdf_name("StandardEncoding"), std::nullopt);
    EXPECT_EQ(predefined_encoding_from_pdf_name("winansiencoding"), std::nullopt);

    PdfBuilder b;
    b.minimal_document();
    const int named = b.add("<< /Encoding /MacRomanEncoding >>");
    const int standard = b.add("<< /Encoding /StandardEncoding >>");
    // Traced through the array: 65 /Alpha /Beta sets 65 and 66; 66 /Bravo /x overrides 66 and sets
    // 67; 300 /high is outside a byte and dropped; 255 /ydieresis.alt /overflow sets 255 and would
    // put /overflow on 256, which is dropped; the string (text) is skipped; 32 /space.wide sets
    // 32.
    const int differences = b.add(
        "<< /Encoding << /BaseEncoding /WinAnsiEncoding "
        "/Differences [ 65 /Alpha /Beta 66 /Bravo /x 300 /high 255 /ydieresis.alt /overflow "
        "(text) 32 /space.wide ] >> >>");
    // 9223372036854775807 is the largest signed 64-bit integer, so /a falls on that code and /b
    // one past it. Neither lands on a byte code, so only 1 /c survives.
    const int overflow =
        b.add("<< /Encoding << /Differences [ 9223372036854775807 /a /b 1 /c ] >> >>");
    // The encoding, its /Differences array and the code 7 inside that array are each reached
    // through an indirect reference, so all three must be resolved.
    const int indirect = b.add("<< /Encoding 20 0 R >>");
    b.set(20, "<< /Differences 21 0 R >>");
    b.set(21, "[ 22 0 R /fromref ]");
    b.set(22, "7");
    const Loaded doc = load_ok(b.build());
    // On failure the lambda records the error and returns an empty encoding, so the later checks
    // still run and fail on their own values.
    auto read = [&](int number) {
        auto encoding = simple_font_encoding(
            doc.get(), *doc.object(PdfObjectId{static_cast<std::uint32_t>(number), 0}), {});
        EXPECT_TRUE(encoding);
        return encoding ? std::move(*encoding) : SimpleFontEncoding{};
    };

    const SimpleFontEncoding mac = read(named);
    EXPECT_EQ(mac.base, PredefinedEncoding::MacRoman);
    EXPECT_EQ(mac.glyph_name(0312), "space");
    // base stays unset for /StandardEncoding, in line with predefined_encoding_from_pdf_name
    // above.
    EXPECT_FALSE(read(standard).base);

    const SimpleFontEncoding custom = read(differences);
    EXPECT_EQ(custom.base, PredefinedEncoding::WinAnsi);
    EXPECT_EQ(custom.glyph_name(65), "Alpha");
    EXPECT_EQ(custom.glyph_name(66), "Bravo");  // a later name for the same code wins
    EXPECT_EQ(custom.glyph_name(67), "x");
    EXPECT_EQ(custom.glyph_name(255), "ydieresis.alt");
    EXPECT_EQ(custom.glyph_name(32), "space.wide");  // after a string the code still counts
    EXPECT_EQ(custom.glyph_name(68), "D");           // from the base table
    // 0x81 (129) has no /Differences entry, so the WinAnsi base supplies bullet.
    EXPECT_EQ(custom.glyph_name(0x81), "bullet");
    EXPECT_FALSE(custom.differences.count(0));  // /overflow fell on 256

    const SimpleFontEncoding unset = read(overflow);
    EXPECT_EQ(unset.differences, (std::map<std::uint8_t, std::string>{{1, "c"}}));
    EXPECT_EQ(read(indirect).glyph_name(7), "fromref");
}

TEST(SimpleFontEncoding, InterpretableFormsAndType3GlyphNames) {
    PdfBuilder b;
    b.minimal_document();
    struct Case {
        std::string_view name;
        std::string font;
        bool interpretable;
    };
    // A name is interpretable only when it is a known encoding name. A dictionary is interpretable
    // with no /BaseEncoding or a known one, and a /Type, when present, must be /Encoding. A font
    // with no /Encoding reads as not interpretable rather than as an error.
    const Case cases[] = {
        {"standard name", "<< /Encoding /StandardEncoding >>", true},
        {"other name", "<< /Encoding /MyEncoding >>", false},
        {"dictionary", "<< /Encoding << /Differences [0 /g0] >> >>", true},
        {"typed dictionary", "<< /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding >> >>",
         true},
        {"wrong /Type", "<< /Encoding << /Type /Font >> >>", false},
        {"unknown base", "<< /Encoding << /BaseEncoding /Foo >> >>", false},
        {"absent", "<< >>", false},
    };
    std::vector<int> numbers;
    for (const auto& c : cases) numbers.push_back(b.add(c.font));
    const int type3 =
        b.add("<< /Encoding << /BaseEncoding /WinAnsiEncoding /Differences [ 97 /g97 ] >> >>");
    const Loaded doc = load_ok(b.build());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto font = doc.object(PdfObjectId{static_cast<std::uint32_t>(numbers[i]), 0});
        // The answer is itself fallible, so success is asserted before the flag is compared.
        auto readable = has_interpretable_simple_font_encoding(doc.get(), *font, {});
        ASSERT_TRUE(readable);
        EXPECT_EQ(*readable, cases[i].interpretable);
    }
    // The bytes are a, b, 1 and 0x61. 0x61 is a separate escape because \x01a would read as the
    // single hex escape 0x1a. Code 97 takes g97 from /Differences and 98 takes b from WinAnsi.
    // Code 1, unnamed in WinAnsi, adds no entry, giving three names for four bytes.
    auto names =
        type3_glyph_names(doc.get(), *doc.object(PdfObjectId{static_cast<std::uint32_t>(type3), 0}),
                          ByteView("ab\x01\x61", 4), {});
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, (std::vector<std::string>{"g97", "b", "g97"}));
}

}  // namespace
}  // namespace vorn
