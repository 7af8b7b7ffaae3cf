/*
 * Tests the content-stream byte scanner. It covers reading one token, bracket balance, cutting
 * inline images out, rewriting d0/d1 operators, raw limit scans for strings, names, reals and hex
 * strings, the PDF 1.4 operator set, byte classes, operation parsing and float text. Several tests
 * cross-check two routes to one answer: content_syntax_is_balanced against
 * inspect_balanced_content_syntax, the single balanced walk against inspect_content_syntax_limits,
 * and the limits scan with and without its token-walk shortcut.
 */
#include <gtest/gtest.h>

#include "vorn/content/tokenizer.hpp"
#include "vorn/core/text_format.hpp"

namespace vorn {
namespace {

// One expected token: the input bytes, the kind, the offset just past the token, and the decoded
// name (empty for other kinds).
struct TokenCase {
    std::string_view bytes;
    ContentTokenKind kind;
    std::uint64_t end;
    ByteString name;
};

TEST(ContentTokens, Kinds) {
    // Offsets are traced from index 0. In "  (a(b)c\)d)" the two spaces are skipped, the nested
    // pair and the escaped paren stay inside, and the closing paren at 11 gives end 12. In
    // "/A#42#4G/x", #42 decodes and #4G stays literal, and the name stops at the '/' at 8. "<<"
    // gives only one byte, and "% comment\n" is 10 bytes, so "12.5" ends at 14.
    const TokenCase cases[] = {
        {"  (a(b)c\\)d) x", ContentTokenKind::Other, 12, ""},
        {"/A#42#4G/x", ContentTokenKind::Name, 8, "AB#4G"},
        {"/A#+F", ContentTokenKind::Name, 5, "A\x0F"},
        {"<< /A 1 >>", ContentTokenKind::Other, 1, ""},
        {"<41 42> Tj", ContentTokenKind::Other, 7, ""},
        {"[1 2]", ContentTokenKind::OpenArray, 1, ""},
        {"% comment\n12.5 Tw", ContentTokenKind::Bare, 14, ""},
        {")", ContentTokenKind::Other, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto t = next_content_token(c.bytes, 0);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->kind, c.kind);
        EXPECT_EQ(t->end, c.end);
        EXPECT_EQ(t->name, c.name);
    }
    // A comment running to the end leaves no token, so the result is empty.
    EXPECT_FALSE(next_content_token("  % only a comment", 0));
}

TEST(ContentBalance, Cases) {
    // An empty input counts as balanced. Brackets and "<<" inside strings or comments are ignored,
    // and a lone '>' is ignored. An unclosed string or hex string, or any unmatched bracket or
    // ">>", makes the input unbalanced.
    const std::pair<std::string_view, bool> cases[] = {
        {"", true},
        {"q 1 0 0 1 0 0 cm Q", true},
        {"[(a) 1 (b)] TJ", true},
        {"[(a) 1 (b) TJ", false},  // an opening bracket never closed
        {"(a) Tj ]", false},       // a stray closing bracket
        {"(a\\)]) Tj", true},      // a bracket inside a string does not count
        {"(unclosed Tj", false},
        {"<< /A 1 >> BDC", true},
        {">> x", false},
        {"<414", false},
        {"x <", false},
        {"1 > 2", true},  // a lone '>' is ignored
        {"% [ in a comment\n", true},
    };
    for (const auto& [bytes, balanced] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(content_syntax_is_balanced(bytes), balanced);
        ContentSyntaxFindings f;
        // Both balance routes must give the same answer on every case.
        EXPECT_EQ(inspect_balanced_content_syntax(bytes, "x", f), balanced);
    }
    // Balanced content gets the same findings from the one walk as from the limits walk.
    const std::string content = "(" + std::string(32768, 'a') + ") Tj <4G1> Tj 1e-39 0 Td";
    ContentSyntaxFindings both;
    ContentSyntaxFindings limits;
    ASSERT_TRUE(inspect_balanced_content_syntax(content, "page 1", both));
    inspect_content_syntax_limits(content, "page 1", limits);
    EXPECT_EQ(both.overlong_strings_pdfa_2.size(), 1u);
    EXPECT_EQ(both.underflow_reals_pdfa_2.size(), 1u);
    EXPECT_EQ(both.overlong_strings_pdfa_2.size(), limits.overlong_strings_pdfa_2.size());
    EXPECT_EQ(both.underflow_reals_pdfa_2.size(), limits.underflow_reals_pdfa_2.size());
    EXPECT_EQ(both.has_non_hex_character, limits.has_non_hex_character);
    EXPECT_EQ(both.has_odd_hex_string, limits.has_odd_hex_string);
}

TEST(InlineImages, CutOutAndSummarised) {
    const std::string bytes =
        "q BI /W 1 /H 1 /F /LZW /CS /G /I true /Intent /Foo ID \x01 EI Q "
        "BI /Filter [/AHx /DCT] ID 4142EIx> EI\n"
        "BI /F [/JPXDecode] ID x EI";
    // The first image uses /F /LZW and /I true, short keys that are still recognised. The second
    // ends at the final "EI", because "EIx" in its data is followed by no boundary. The third,
    // JPXDecode, fails PDF/A-2.
    const auto t = tokenize_inline_images(bytes);
    ASSERT_EQ(t.images.size(), 3u);
    EXPECT_TRUE(t.images[0].has_lzw);
    EXPECT_TRUE(t.images[0].has_invalid_pdfa2_filter);
    EXPECT_TRUE(t.images[0].has_interpolate);
    EXPECT_EQ(t.images[0].color_space, "G");
    EXPECT_EQ(t.images[0].rendering_intent, "Foo");
    EXPECT_FALSE(t.images[1].has_invalid_pdfa2_filter);  // "EIx" inside the data is not the end
    EXPECT_TRUE(t.images[2].has_invalid_pdfa2_filter);
    // Each image, from BI through EI, is replaced by " BI ", so the operators around it stay
    // separated. Tracing "q BI...EI Q " gives "q  BI  Q ".
    EXPECT_EQ(t.ordinary_content, "q  BI  Q  BI \n BI ");

    // Nothing changes if the bytes run out before ID, or if BI is only an array element.
    EXPECT_FALSE(tokenize_inline_images("BI /W 1").changed);  // ran out before ID
    EXPECT_FALSE(tokenize_inline_images("[BI] TJ").changed);  // inside an array
}

TEST(DigitSuffixedOperators, Neutralised) {
    // Only the d0 and d1 operators become n. The "(d1)" inside a string and the longer token d10
    // stay as they are.
    const auto n = normalize_digit_suffixed_operators("0 0 d0 (d1) Tj 1 0 0 1 0 0 d1 d10");
    EXPECT_TRUE(n.changed);
    EXPECT_EQ(n.bytes, "0 0 n (d1) Tj 1 0 0 1 0 0 n d10");
    EXPECT_FALSE(normalize_digit_suffixed_operators("q Q").changed);
}

TEST(ContentLimits, RawFindings) {
    ContentSyntaxFindings f;
    const std::string long_string = "(" + std::string(32768, 'a') + ") Tj";
    const std::string long_name = "/" + std::string(128, 'N') + " Do";
    // The 32768-byte string goes only to the PDF/A-2 list and not to overlong_strings. 1e-39 is
    // reported but 0.0 is not. The 128-byte name exceeds 127, and <4G1> sets both hex flags.
    inspect_content_syntax_limits(long_string + " 1e-39 0.0 <4G1> " + long_name, "page 1", f);
    EXPECT_TRUE(f.overlong_strings.empty());
    ASSERT_EQ(f.overlong_strings_pdfa_2.size(), 1u);
    EXPECT_EQ(f.overlong_strings_pdfa_2[0].description,
              "page 1 contains a literal string longer than 32767 bytes");
    ASSERT_EQ(f.underflow_reals_pdfa_2.size(), 1u);
    EXPECT_EQ(f.underflow_reals_pdfa_2[0].description,
              "page 1 contains nonzero real value 0.000000000000000000000000000000000000001 "
              "below the PDF/A-2/3 minimum");
    ASSERT_EQ(f.overlong_names.size(), 1u);
    EXPECT_EQ(f.overlong_names[0].description,
              "page 1 contains a name of 128 bytes, exceeding the 127-byte limit");
    EXPECT_TRUE(f.has_non_hex_character);
    EXPECT_TRUE(f.has_odd_hex_string);

    ContentSyntaxFindings g;
    // A 65536-byte string goes to both lists. "<<>>" is not taken for a hex string, and "<41 42>"
    // with inner whitespace is a valid even-length hex string.
    inspect_content_syntax_limits("(" + std::string(65536, 'b') + ") <<>> <41 42>", "x", g);
    EXPECT_EQ(g.overlong_strings.size(), 1u);
    EXPECT_EQ(g.overlong_strings_pdfa_2.size(), 1u);
    EXPECT_FALSE(g.has_odd_hex_string);
    EXPECT_FALSE(g.has_non_hex_character);
}

// Reals below the minimum are found whether written with an exponent or as long decimals;
// short plain decimals and signed forms take the fast paths without changing the answer.
TEST(ContentLimits, UnderflowRealsInEveryWriting) {
    // The 38 zeros after the point make plain_tiny 1e-39, under the minimum. plain_small is 1e-37
    // and is accepted. padded_zero is exactly zero, so it is not reported.
    const std::string plain_tiny = "0." + std::string(38, '0') + "1";   // 1e-39, 41 bytes
    const std::string plain_small = "0." + std::string(36, '0') + "1";  // 1e-37, accepted
    const std::string padded_zero = "0." + std::string(60, '0');
    ContentSyntaxFindings f;
    inspect_content_syntax_limits(plain_tiny + " " + plain_small + " " + padded_zero +
                                      " -1E-40 +2e-39 1.5e-38 0.5 -12.25 +3 m",
                                  "page 2", f);
    // The three findings come from plain_tiny, -1E-40 and +2e-39. 1.5e-38 and the short values
    // yield nothing.
    ASSERT_EQ(f.underflow_reals_pdfa_2.size(), 3u);
    EXPECT_EQ(f.underflow_reals_pdfa_2[0].description,
              "page 2 contains nonzero real value 0.000000000000000000000000000000000000001 "
              "below the PDF/A-2/3 minimum");
    // The sign is kept and the value is shown in positional form.
    EXPECT_NE(f.underflow_reals_pdfa_2[1].description.find("-0.0000000000000000000000000000000"
                                                           "000000001 below"),
              std::string::npos);
    EXPECT_NE(f.underflow_reals_pdfa_2[2].description.find(" 0.000000000000000000000000000000"
                                                           "000000002 below"),
              std::string::npos);
}

// The token walk is skipped when nothing in the bytes could be an exponent real, a long real
// or a long name; what it finds must not depend on that shortcut, also where it reads a real
// out of a literal string after taking a dictionary's "<<" for a hex string.
TEST(ContentLimits, TokenWalkShortcutKeepsEveryFinding) {
    struct Case {
        std::string content;
        std::size_t underflows;
        std::size_t long_names;
    };
    // In the first case "<<" is taken for a hex string, so 1e-40 is read out of the literal
    // string, as the expected count records. A real inside a comment is not counted. 2e-40 inside
    // a string read normally is not counted either. A 127-byte name is at the limit, while 64+1+64
    // decoded bytes (129) exceed it.
    const std::vector<Case> cases = {
        {"<</A (x>1e-40) >> BDC EMC", 1, 0},
        {"5.e-40 0 m % 1e-41 in a comment\n", 1, 0},
        {"0 0 m 10 10 l S (2e-40 as text) Tj <0E1E> Tj", 0, 0},
        {"/" + std::string(127, 'n') + " Do", 0, 0},
        {"/" + std::string(64, 'n') + "#41" + std::string(64, 'n') + " Do", 0, 1},
    };
    for (const Case& c : cases) {
        ContentSyntaxFindings f;
        inspect_content_syntax_limits(c.content, "page 1", f);
        EXPECT_EQ(f.underflow_reals_pdfa_2.size(), c.underflows) << c.content.substr(0, 40);
        EXPECT_EQ(f.overlong_names.size(), c.long_names) << c.content.substr(0, 40);
    }
}

TEST(Operators, Pdf14Set) {
    const char* operators[] = {
        "b",  "B",  "b*", "B*", "BDC", "BI",  "BMC", "BT", "BX", "c",  "cm", "CS", "cs", "d",  "d0",
        "d1", "Do", "DP", "EI", "EMC", "ET",  "EX",  "f",  "F",  "f*", "G",  "g",  "gs", "h",  "i",
        "ID", "j",  "J",  "K",  "k",   "l",   "m",   "M",  "MP", "n",  "q",  "Q",  "re", "RG", "rg",
        "ri", "s",  "S",  "SC", "sc",  "SCN", "scn", "sh", "T*", "Tc", "Td", "TD", "Tf", "Tj", "TJ",
        "TL", "Tm", "Tr", "Ts", "Tw",  "Tz",  "v",   "w",  "W",  "W*", "y",  "'",  "\""};
    for (const char* op : operators) EXPECT_TRUE(is_pdf_1_4_operator(op)) << op;
    // Near misses are rejected: a longer or trailing-space spelling, the empty string, and letters
    // outside the set.
    for (const char* op : {"xyz", "sh2", "", "BDCX", "Tj ", "a", "z", "~", "BM", "TK"}) {
        EXPECT_FALSE(is_pdf_1_4_operator(op)) << op;
    }
    // The integer form keeps the length: a NUL byte is not a missing byte.
    for (const ByteView op : {ByteView("q\0", 2), ByteView("\0q", 2), ByteView("Tj\0", 3),
                              ByteView("BD"), ByteView("\0", 1)}) {
        EXPECT_FALSE(is_pdf_1_4_operator(op)) << op.size();
    }
    // The codes of "q\0" and "q" differ, and the four-byte "BDCX" gets code 0.
    EXPECT_NE(operator_code(ByteView("q\0", 2)), operator_code("q"));
    EXPECT_EQ(operator_code("BDCX"), 0u);
}

TEST(ByteClasses, WhitespaceAndDelimiters) {
    // All 256 byte values are checked: six bytes are whitespace, ten are delimiters, and a
    // boundary is either kind.
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        const bool white = c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
        const bool delimiter = std::string_view("%()/<>[]{}").find(byte) != std::string_view::npos;
        EXPECT_EQ(is_pdf_whitespace(byte), white) << c;
        EXPECT_EQ(is_pdf_delimiter(byte), delimiter) << c;
        EXPECT_EQ(is_pdf_boundary(byte), white || delimiter) << c;
    }
}

TEST(ContentOperations, OperandsAndOperators) {
    // The eight operations are traced from the text. "true null n" makes n an operation with two
    // operands. "1.2.3" splits into the operands 1.2 and .3 before T*.
    const auto ops = parse_content_operations(
        "q 1 0 0 1 10 20 cm /F1 12 Tf [(A) -120 (B)] TJ /Span << /MCID 3 >> BDC true null n "
        "f* 1.2.3 T*",
        256);
    ASSERT_EQ(ops.size(), 8u);
    EXPECT_EQ(ops[0].op, "q");
    EXPECT_EQ(ops[1].op, "cm");
    EXPECT_EQ(ops[1].operands.size(), 6u);
    EXPECT_EQ(ops[2].op, "Tf");
    EXPECT_EQ(ops[2].operands[0].name()->bytes, "F1");
    EXPECT_EQ(ops[3].op, "TJ");
    EXPECT_EQ(ops[3].operands[0].array()->items.size(), 3u);
    EXPECT_EQ(ops[4].op, "BDC");
    EXPECT_EQ(ops[4].operands[1].dictionary_value("MCID")->usable_integer(), 3u);
    EXPECT_EQ(ops[5].op, "n");
    EXPECT_EQ(ops[5].operands.size(), 2u);  // true and null are operands, n the operator
    EXPECT_EQ(ops[6].op, "f*");
    EXPECT_EQ(ops[7].op, "T*");
    EXPECT_EQ(ops[7].operands.size(), 2u);  // 1.2 and .3
}

// Floats are printed in shortest positional form, never with an exponent: 1e21 is written out in
// full, and 2.0 loses its ".0".
TEST(FloatText, PositionalShortest) {
    EXPECT_EQ(format_float(2.0), "2");
    EXPECT_EQ(format_float(0.25), "0.25");
    EXPECT_EQ(format_float(-1e-7), "-0.0000001");
    EXPECT_EQ(format_float(1e21), "1000000000000000000000");
    EXPECT_EQ(format_float(123.456), "123.456");
}

}  // namespace
}  // namespace vorn
