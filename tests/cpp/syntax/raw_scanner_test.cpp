/*
 * Tests the raw PDF scanning layer: byte classes, small line, keyword and header helpers, the
 * RawParser value reader with its depth and node limits, the revision walk from startxref through
 * Prev and XRefStm, and the object, keyword and stream indexes that scan_raw_index builds. The
 * helpers at the top assemble synthetic files piece by piece, and append returns each piece's
 * offset, so expectations can name exact positions. describe flattens a parsed value into one
 * string, so each table row compares a single result. Most tests are tables with SCOPED_TRACE
 * labels, and scan_ok and parse_ok record a failure but still return a default value so the test
 * keeps running.
 */
#include "vorn/syntax/raw_scanner.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace vorn {
namespace {

// ---------------------------------------------------------------------------------------------
// Helpers

std::string int128_text(RawInteger value) {
    // Builds the decimal text by hand, digit by digit, because values reach 39 digits. Zero is
    // handled first because the loop below would otherwise produce an empty string.
    if (value == 0) return "0";
    const bool negative = value < 0;
    std::string digits;
    while (value != 0) {
        // In C++ the remainder of a negative value is zero or negative, for example -5 % 10 == -5.
        // The digit is negated here instead of negating value, so the smallest RawInteger never
        // has to be negated.
        const int digit = static_cast<int>(value % 10);
        digits.insert(digits.begin(), static_cast<char>('0' + (negative ? -digit : digit)));
        value /= 10;
    }
    return negative ? "-" + digits : digits;
}

// Makes arbitrary bytes readable in test output. LF becomes \n, and every other control byte or
// byte from 0x7F up becomes \xHH in uppercase hex, so CR prints as \x0D.
std::string escaped(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

// A compact rendering, so that one table row shows a whole parse result.
std::string describe(const RawValue& value) {
    // The formats are as follows. Integers are "int:N" and reals use %g. Names get a leading
    // slash. Literal strings are wrapped in parentheses, and hex strings in angle brackets
    // followed by their digit count, plus "!" when a non-hex byte was seen. Containers separate
    // items with spaces, and references are "ref:object,generation".
    switch (value.kind()) {
        case RawValueKind::Null:
            return "null";
        case RawValueKind::Boolean:
            // Booleans do not show their value, so true and false render alike in the tables.
            return "bool";
        case RawValueKind::Integer:
            return "int:" + int128_text(*value.integer());
        case RawValueKind::Real: {
            char buf[32];
            // %g keeps six significant digits and drops a zero fraction, so 1.0 prints as "real:1"
            // and infinity as "real:inf".
            std::snprintf(buf, sizeof buf, "real:%g", *value.real());
            return buf;
        }
        case RawValueKind::Name:
            return "/" + escaped(value.name()->bytes);
        case RawValueKind::String: {
            const RawString& s = *value.string();
            if (!s.is_hex) return "(" + escaped(s.bytes) + ")";
            // In "<4G>" the G counts as zero, so the single byte is 0x40, the digit count is 2 and
            // the "!" marks the non-hex byte.
            return "<" + escaped(s.bytes) + ">" + std::to_string(s.hex_count) +
                   (s.contains_only_hex ? "" : "!");
        }
        case RawValueKind::Array: {
            std::string out = "[";
            for (const RawValue& item : value.array()->items) {
                // out.size() > 1 means an item was already added after "[", so the separator goes
                // only between items.
                out += (out.size() > 1 ? " " : "") + describe(item);
            }
            return out + "]";
        }
        case RawValueKind::Dictionary: {
            std::string out = "<<";
            for (const auto& [key, item] : value.dictionary()->entries) {
                // The same rule applies here with the two-byte "<<" opener. Keys are printed raw
                // with a slash, and duplicates appear in stored order.
                out += (out.size() > 2 ? " /" : "/") + key + " " + describe(item);
            }
            return out + ">>";
        }
        case RawValueKind::Reference:
            return "ref:" + std::to_string(value.reference()->object_number) + "," +
                   std::to_string(value.reference()->generation);
        case RawValueKind::Other:
            return "other";
    }
    // Reached only for a kind outside the listed enumerators, and it gives the function a return
    // on every path.
    return "?";
}

// Parses one value from offset 0 under the given depth and node limits, and returns "fail" when
// parse_value yields nothing. The defaults are generous, yet the stray-delimiter case still relies
// on the 1024-node limit to stop.
std::string parse_text(std::string_view text, std::uint64_t depth = 256,
                       std::uint64_t nodes = 1024) {
    RawParser parser(text, 0, depth, nodes);
    const auto value = parser.parse_value();
    return value ? describe(*value) : "fail";
}

// Returns a default RawValue when parsing fails, after the EXPECT has recorded the failure, so
// callers can still call accessors.
RawValue parse_ok(std::string_view text) {
    RawParser parser(text, 0, 256, 1024);
    auto value = parser.parse_value();
    EXPECT_TRUE(value.has_value()) << text;
    return value ? std::move(*value) : RawValue{};
}

// The returned offset is where text begins in file. Tests feed it to xref entries, /Prev values or
// startxref.
std::size_t append(std::string& file, std::string_view text) {
    const std::size_t offset = file.size();
    file += text;
    return offset;
}

// Writes the final startxref block. The offset is written in decimal on its own line, followed by
// the %%EOF marker.
void finish(std::string& file, std::uint64_t startxref) {
    file += "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
}

// A complete file with objects 1..n written in the strict form and one classic xref table.
std::string build_pdf(const std::vector<std::string>& bodies) {
    // The header line is followed by a comment line of bytes at or above 0x80.
    std::string file = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // Object i is numbered i + 1 with generation 0. Its header, body and endobj each sit on
        // their own LF-terminated line, which is the form the strict header checks accept.
        offsets.push_back(
            append(file, std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n"));
    }
    // One subsection covers objects 0 through n. Object 0 is written as the free entry with
    // generation 65535.
    const std::size_t xref =
        append(file, "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n");
    for (const std::size_t offset : offsets) {
        char entry[32];
        // Each entry is a 10-digit offset, a space, a 5-digit generation, a space, "n", a space
        // and LF, for 20 bytes per entry.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        file += entry;
    }
    // The two /ID hex strings decode to the bytes that RawRevisions.SimpleFile expects trailer_id
    // to join.
    file += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) +
            " /Root 1 0 R /ID [<AB01> <CD02>] >>\n";
    finish(file, xref);
    return file;
}

// Runs the full scan. On failure it records the error and returns an empty index, so the following
// ASSERTs report the actual mismatch.
RawScanIndex scan_ok(std::string_view file, const SafetyLimits& limits = SafetyLimits{}) {
    auto index = scan_raw_index(file, limits);
    EXPECT_TRUE(index.ok());
    return index.ok() ? std::move(index.value()) : RawScanIndex{};
}

// ---------------------------------------------------------------------------------------------
// Byte classes and small helpers

TEST(RawByteClasses, WhitespaceAndBoundaries) {
    // The explicit length 6 keeps the leading NUL. A string_view built from the literal alone
    // would stop at it and be empty.
    for (const char c : std::string_view("\0\t\n\f\r ", 6)) {
        EXPECT_TRUE(is_pdf_whitespace(c));
        EXPECT_TRUE(is_pdf_boundary(c));
    }
    // Delimiters and % end a token just as white-space does, but are not white-space themselves.
    for (const char c : std::string_view("%()/<>[]{}")) {
        EXPECT_FALSE(is_pdf_whitespace(c));
        EXPECT_TRUE(is_pdf_boundary(c));
    }
    // Vertical tab, regular characters, a high byte and the minus sign are all regular bytes, so
    // they neither separate tokens nor count as white-space.
    for (const char c : std::string_view("\va#.\x80-")) {
        EXPECT_FALSE(is_pdf_boundary(c)) << static_cast<int>(c);
    }
}

TEST(RawHelpers, BoundedKeywordAt) {
    struct Case {
        std::string_view bytes;
        std::uint64_t offset;
        bool found;
    };
    // A match needs a boundary or the start of the input before it and a boundary or the end after
    // it. "(endobj" matches at 1 because "(" is a delimiter, "xendobj" does not, a truncated
    // "endob" fails, and offset 7 lies past the end.
    constexpr Case cases[] = {
        {"endobj", 0, true},   {" endobj)", 1, true}, {"(endobj", 1, true}, {"xendobj", 1, false},
        {"endobjx", 0, false}, {"endob", 0, false},   {"endobj", 7, false}, {"1 endobj\n", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(bounded_keyword_at(c.bytes, c.offset, "endobj"), c.found);
    }
}

TEST(RawHelpers, FindBoundedEndstream) {
    constexpr std::string_view bytes = "xendstream endstream";
    // The search skips "xendstream" at 1 because "x" precedes it, and finds the bounded match at
    // 11.
    EXPECT_EQ(find_bounded_keyword(bytes, bytes.size(), 0), 11u);
    // The whole keyword must lie before `end`.
    EXPECT_EQ(find_bounded_keyword(bytes, bytes.size() - 1, 0), std::nullopt);
    // A start of 12 is past the keyword's first byte at 11, so nothing is found.
    EXPECT_EQ(find_bounded_keyword(bytes, bytes.size(), 12), std::nullopt);
    // An end beyond the input is accepted and the search still finds 11.
    EXPECT_EQ(find_bounded_keyword(bytes, 1000, 0), 11u);
}

TEST(RawHelpers, ReadLine) {
    struct Case {
        std::string_view bytes;
        std::uint64_t start;
        std::string_view line;
        std::uint64_t next;
    };
    // CR LF counts as one terminator, so next is 4 in the first row. A lone CR also ends a line.
    // Starting at the end of input gives an empty line and leaves next unchanged.
    constexpr Case cases[] = {
        {"ab\r\ncd", 0, "ab", 4}, {"ab\rcd", 0, "ab", 3}, {"ab\ncd", 3, "cd", 5},
        {"\n\n", 0, "", 1},       {"ab", 0, "ab", 2},     {"ab", 2, "", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(escaped(c.bytes));
        const RawLine line = read_line(c.bytes, c.start);
        EXPECT_EQ(line.line, c.line);
        EXPECT_EQ(line.next, c.next);
    }
}

TEST(RawHelpers, FinalStartxrefParts) {
    const std::string file = "%PDF\nstartxref\n  123\n%%EOF\n";
    const auto parts = final_startxref_parts(file);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->offset, 123u);
    // digits_start and digits_end mark the number's bytes in the file, separately from the parsed
    // offset.
    EXPECT_EQ(file.substr(parts->digits_start, parts->digits_end - parts->digits_start), "123");

    struct Case {
        std::string_view name;
        std::string_view bytes;
        std::optional<std::uint64_t> offset;
    };
    // The search is anchored at the last %%EOF, and a startxref after it is ignored. The keyword
    // needs only a boundary before %%EOF. Fewer than the 9 bytes of "startxref" before the marker
    // fails, and the offset must fit in 64 bits, so 2^64 fails while 2^64 - 1 is accepted.
    const Case cases[] = {
        {"last %%EOF wins", "startxref 1 %%EOF startxref 2 %%EOF", 2},
        {"startxref after the last %%EOF is ignored", "startxref\n5\n%%EOF\nstartxref\n7\n", 5},
        {"keyword must end before %%EOF", "startxref 5%%EOF", 5},
        {"fewer than 9 bytes before %%EOF", "12345678%%EOF", std::nullopt},
        {"no digits", "startxref\n%%EOF", std::nullopt},
        {"overflow", "startxref 18446744073709551616 %%EOF", std::nullopt},
        {"largest offset", "startxref 18446744073709551615 %%EOF", 18446744073709551615u},
        {"no %%EOF", "startxref 5\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = final_startxref_parts(c.bytes);
        EXPECT_EQ(got ? std::optional<std::uint64_t>(got->offset) : std::nullopt, c.offset);
    }
    // The revision walk starts past white-space at the target.
    EXPECT_EQ(final_startxref("  \r\nxref startxref 0 %%EOF"), 4u);
}

TEST(RawHelpers, SubsectionHeader) {
    struct Case {
        std::string_view line;
        bool valid;
        std::uint64_t count;
        bool spacing;
    };
    // A header is valid with exactly a first number, some separator and a count that ends the
    // line. spacing is true only for a single space, so a tab, two spaces or even " x " keep the
    // header valid but not compliant. Leading or trailing spaces, no separator or no count reject
    // the line, and the count must fit in 64 bits.
    constexpr Case cases[] = {
        {"0 6", true, 6, true},
        {"12 1", true, 1, true},
        {"0  6", true, 6, false},
        {"0\t6", true, 6, false},
        {"0 x 6", true, 6, false},
        {"0 6 ", false, 0, false},
        {" 0 6", false, 0, false},
        {"06", false, 0, false},
        {"0 ", false, 0, false},
        {"0 18446744073709551615", true, 18446744073709551615u, true},
        {"0 18446744073709551616", false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto header = parse_subsection_header(c.line);
        ASSERT_EQ(header.has_value(), c.valid);
        if (!header) continue;
        EXPECT_EQ(header->count, c.count);
        EXPECT_EQ(header->spacing, c.spacing);
    }
}

TEST(RawHelpers, ObjectHeader) {
    struct Case {
        std::string_view bytes;
        bool found;
        std::uint32_t number;
        std::uint16_t generation;
        bool strict;
    };
    // The object number must fit in 32 bits and the generation in 16 bits. "obj" must be bounded
    // and the value may not share its line. Strict form allows one separator between the two
    // numbers and one before obj, which may be a tab, with an EOL right after obj. Extra spaces, a
    // trailing comment or a missing EOL still find the header but make it non-strict.
    constexpr Case cases[] = {
        {"1 0 obj\n<<>>", true, 1, 0, true},
        {"12 3 obj\r\n", true, 12, 3, true},
        {"4294967295 65535 obj\r", true, 4294967295u, 65535, true},
        {"1  0 obj\n", true, 1, 0, false},
        {"1 0\tobj\n", true, 1, 0, true},
        {"1 0  obj\n", true, 1, 0, false},
        {"1 0 obj \n", true, 1, 0, false},
        {"1 0 obj % note\n", true, 1, 0, false},
        {"1 0 obj", true, 1, 0, false},
        {"1 0 obj<<>>\n", false, 0, 0, false},
        {"1 0obj\n", false, 0, 0, false},
        {"1 0 objx\n", false, 0, 0, false},
        {"1\n0 obj\n", false, 0, 0, false},
        {"4294967296 0 obj\n", false, 0, 0, false},
        {"1 65536 obj\n", false, 0, 0, false},
        {"a 0 obj\n", false, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(escaped(c.bytes));
        const auto header = indirect_object_header(c.bytes, 0);
        ASSERT_EQ(header.has_value(), c.found);
        if (!header) continue;
        EXPECT_EQ(header->object_number, c.number);
        EXPECT_EQ(header->generation, c.generation);
        // The header's next_line equals read_line's next, so the value is read from the following
        // line.
        EXPECT_EQ(header->next_line, read_line(c.bytes, 0).next);
        EXPECT_EQ(object_header_is_strict(c.bytes, 0), c.strict);
    }
    // Strict headers start a line.
    EXPECT_TRUE(object_header_is_strict("x\r1 0 obj\n", 2));
    EXPECT_FALSE(object_header_is_strict("x 1 0 obj\n", 2));
}

TEST(RawHelpers, TrailerId) {
    struct Case {
        std::string_view trailer;
        std::optional<std::string_view> id;
    };
    // The ID is the concatenation of the string items in the /ID array, with hex strings decoded
    // and other items skipped. The last of duplicate /ID keys is used. An empty array gives an
    // empty value, while a non-array /ID, no /ID or a non-dictionary gives nullopt.
    const Case cases[] = {
        {"<< /ID [<AB01> (cd)] >>", std::string_view("\xAB\x01"
                                                     "cd",
                                                     4)},
        {"<< /ID [1 <AB> /N] >>", std::string_view("\xAB")},
        {"<< /ID [] >>", std::string_view()},
        {"<< /ID [(a)] /ID [(b)] >>", std::string_view("b")},
        {"<< /ID (a) >>", std::nullopt},
        {"<< /Size 3 >>", std::nullopt},
        {"[/ID [(a)]]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trailer);
        const auto id = trailer_id(parse_ok(c.trailer));
        ASSERT_EQ(id.has_value(), c.id.has_value());
        if (id) {
            EXPECT_EQ(*id, *c.id);
        }
    }
    // An absent trailer value also gives nullopt.
    EXPECT_EQ(trailer_id(std::optional<RawValue>{}), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Parser

TEST(RawParserValues, Cases) {
    struct Case {
        std::string_view name;
        std::string_view input;
        std::string_view expected;
    };
    // A reference needs two integers followed by a bounded R. Otherwise the numbers stay integers
    // and the stray token becomes "other", and a real never starts a reference. A number ends at
    // any regular byte, and the rest is parsed as a separate token. Name escapes need two hex
    // digits, or the text is kept as written. Unknown string escapes drop the backslash. Octal
    // escapes take up to three digits, so "\0053" becomes byte 5 followed by "3", and they wrap:
    // octal 777 is 511, and 511 mod 256 is 255.
    constexpr Case cases[] = {
        {"reference in array", "[1 0 R]", "[ref:1,0]"},
        {"reference across comment", "[3 %c\n 7 R]", "[ref:3,7]"},
        {"obj is not a reference", "[1 0 obj]", "[int:1 int:0 other]"},
        {"R needs two numbers", "[1 R]", "[int:1 other]"},
        {"R must be bounded", "[1 0 Rx]", "[int:1 int:0 other]"},
        {"real is never an object number", "[1.0 0 R]", "[real:1 int:0 other]"},
        {"negative integer", "-5", "int:-5"},
        {"plus sign", "+17", "int:17"},
        {"lone minus fails the array", "[1 - 2]", "fail"},
        {"lone dot fails", ".", "fail"},
        {"trailing dot", "4.", "real:4"},
        {"leading dot", "-.5", "real:-0.5"},
        {"second dot starts another real", "[1.2.3]", "[real:1.2 real:0.3]"},
        {"largest integer", "170141183460469231731687303715884105727",
         "int:170141183460469231731687303715884105727"},
        {"smallest integer", "-170141183460469231731687303715884105728",
         "int:-170141183460469231731687303715884105728"},
        {"integer overflow", "170141183460469231731687303715884105728", "other"},
        {"number ends at regular byte", "[5abc]", "[int:5 other]"},
        {"name hex escape", "/A#42", "/AB"},
        {"name bad hex escape kept", "/A#4G", "/A#4G"},
        {"name short escape kept", "[/A#4]", "[/A#4]"},
        {"names end at delimiters", "[/A/B/]", "[/A /B /]"},
        {"escaped parenthesis", "(a\\)b)", "(a)b)"},
        {"nested parentheses kept", "(a(b)c)", "(a(b)c)"},
        {"octal escape", "(\\101)", "(A)"},
        {"octal takes at most three digits", "(\\0053)", "(\\x053)"},
        {"octal wraps modulo 256", "(\\777)", "(\\xFF)"},
        {"named escapes", "(\\n\\r\\t\\b\\f\\\\\\q)", "(\\n\\x0D\\x09\\x08\\x0C\\q)"},
        {"bare CR LF becomes LF", "(a\r\nb\rc)", "(a\\nb\\nc)"},
        {"line continuation", "(a\\\r\nb\\\nc)", "(abc)"},
        {"unterminated string", "(abc", "fail"},
        {"end after backslash", "(abc\\", "fail"},
        {"hex ignores white-space", "<4 1>", "<A>2"},
        {"odd hex digit padded", "<414>", "<A@>3"},
        {"non-hex character counts as zero", "<4G>", "<@>2!"},
        {"empty hex", "<>", "<>0"},
        {"unterminated hex", "<41", "fail"},
        {"duplicate keys all kept", "<</Length 5/Length 7>>", "<</Length int:5 /Length int:7>>"},
        {"nested containers", "<</K [1 <</X null>>]>>", "<</K [int:1 <</X null>>]>>"},
        {"value missing before >>", "<</A>>", "<</A other>>"},
        {"dictionary key must be a name", "<<(a) 1>>", "fail"},
        {"unterminated dictionary", "<</A 1", "fail"},
        {"unterminated array", "[1 2", "fail"},
        {"keywords", "[true false null]", "[bool bool null]"},
        {"unknown keywords", "[trueish endobj]", "[other other]"},
        {"stray brace", "{", "other"},
        {"stray delimiter loops to the node limit", "[)]", "fail"},
        {"comments skipped", "[1 % two ]\n3]", "[int:1 int:3]"},
        {"end of input", "  % only a comment", "fail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the hex cases an odd final digit is padded with zero, so "<414>" gives 0x41 and 0x40
        // with count 3. Duplicate dictionary keys are kept in order. A stray ")" inside an array
        // is never consumed, so only the node limit ends the loop.
        EXPECT_EQ(parse_text(c.input), c.expected);
    }
}

TEST(RawParserValues, OutOfRangeRealsDoNotFail) {
    // 400 nines exceed the double range, and the test expects infinity rather than a parse
    // failure.
    const std::string huge = std::string(400, '9') + ".0";
    EXPECT_EQ(parse_text(huge), "real:inf");
    EXPECT_EQ(parse_text("-" + huge), "real:-inf");
    // A value below the smallest subnormal rounds to zero, and the parse still succeeds.
    EXPECT_EQ(parse_text("0." + std::string(400, '0') + "1"), "real:0");
    // Subnormal magnitudes survive: the limit rules judge them as written.
    const auto tiny = parse_ok("0." + std::string(310, '0') + "1").real();
    ASSERT_TRUE(tiny);
    EXPECT_GT(*tiny, 0.0);
}

// Short reals take a quicker conversion than long ones; both must give the correctly rounded
// value, bit for bit, as the general conversion does.
TEST(RawParserValues, RealsReadAsTheGeneralConversionReadsThem) {
    // The fixed tokens cover signs, leading and trailing dots, signed zeros and 15 to 17
    // significant digits, where rounding is hardest.
    std::vector<std::string> tokens = {"0.1", ".5", "5.", "-.75", "+3.25", "0.0", "-0.0",
                                       "123456789.012345", "999999999999999.", ".000000000000001",
                                       "0.30000000000000004", "1234567890123456.7", "3.14159"};
    // The fixed seed makes the 20000 generated tokens identical on every run.
    std::uint64_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        // This is a linear congruential step. Unsigned overflow wraps modulo 2^64, which is
        // defined behaviour.
        state = state * 6364136223846793005u + 1442695040888963407u;
        // Lengths run from 1 to 17 digits, so both the short and the long conversion paths are
        // reached.
        const int digits = 1 + static_cast<int>((state >> 33) % 17);
        // When dot equals digits the loop never inserts the dot, and it is appended afterwards to
        // give a trailing-dot token such as "5.".
        const int dot = static_cast<int>((state >> 20) % (digits + 1));
        std::string token = (state >> 60) % 2 == 0 ? "" : "-";
        std::uint64_t bits = state;
        for (int d = 0; d < digits; ++d) {
            if (d == dot) token += '.';
            token += static_cast<char>('0' + bits % 10);
            // Mixing state back into bits keeps later digits from simply repeating the low digits
            // of the first value.
            bits = bits / 10 + (state >> 7);
        }
        if (dot == digits) token += '.';
        tokens.push_back(token);
    }
    for (const auto& token : tokens) {
        const auto value = parse_ok(token).real();
        ASSERT_TRUE(value) << token;
        // strtod is the reference conversion.
        const double expected = std::strtod(token.c_str(), nullptr);
        // memcmp compares bit patterns. This tells -0.0 from 0.0, which EXPECT_EQ on doubles would
        // treat as equal.
        EXPECT_EQ(std::memcmp(&*value, &expected, sizeof expected), 0)
            << token << ": " << *value << " vs " << expected;
    }
}

TEST(RawParserValues, ReferenceNumbersSaturate) {
    // An object number too large for 64 bits saturates at 2^64 - 1, and a generation of 70000 is
    // kept even though it exceeds 16 bits.
    EXPECT_EQ(parse_text("[99999999999999999999999 70000 R]"), "[ref:18446744073709551615,70000]");
    // A negative object number clamps to 0.
    EXPECT_EQ(parse_text("[-3 0 R]"), "[ref:0,0]");
}

TEST(RawParserValues, ParserStopsAfterValue) {
    // The parser is limited to depth 8 and 64 nodes.
    RawParser parser("1 0 R 2.5 /N", 0, 8, 64);
    ASSERT_TRUE(parser.parse_value());
    // parse_value stops right after the value and does not skip trailing white-space. "1 0 R" ends
    // at 5, and the next call reads " 2.5" and stops at 9.
    EXPECT_EQ(parser.position, 5u);
    ASSERT_TRUE(parser.parse_value());
    EXPECT_EQ(parser.position, 9u);
    // The name is consumed here as a keyword, so it never adds a node.
    parser.skip_space_and_comments();
    EXPECT_TRUE(parser.consume_keyword("/N"));
    EXPECT_TRUE(parser.at_end());
    // The reference counts as one node and the real as another, giving 2.
    EXPECT_EQ(parser.nodes, 2u);
}

TEST(RawValueAccess, LookupsAndUsableIntegers) {
    // The dictionary holds a duplicate key, a negative value, values at and past 2^64 - 1, a
    // reference and a name.
    const RawValue dict = parse_ok(
        "<</Length 5 /Length 7 /Neg -1 /Big 18446744073709551616 "
        "/Max 18446744073709551615 /Ref 3 0 R /Type /XRef>>");
    ASSERT_TRUE(dict.dictionary_value("Length"));
    // dictionary_value returns the last of duplicate keys, so Length reads 7.
    EXPECT_EQ(dict.dictionary_value("Length")->usable_integer(), 7u);
    EXPECT_EQ(dict.dictionary_value("Max")->usable_integer(), 18446744073709551615u);
    // usable_integer accepts only integers from 0 to 2^64 - 1. Negatives, 2^64 and references give
    // nullopt, although integer() still exposes -1.
    EXPECT_EQ(dict.dictionary_value("Neg")->usable_integer(), std::nullopt);
    EXPECT_EQ(dict.dictionary_value("Neg")->integer(), RawInteger{-1});
    EXPECT_EQ(dict.dictionary_value("Big")->usable_integer(), std::nullopt);
    EXPECT_EQ(dict.dictionary_value("Ref")->usable_integer(), std::nullopt);
    EXPECT_TRUE(dict.dictionary_value("Type")->is_name("XRef"));
    EXPECT_EQ(dict.dictionary_value("Missing"), nullptr);
    // A lookup on an array gives nullptr rather than treating it as key/value pairs.
    EXPECT_EQ(parse_ok("[/Length 5]").dictionary_value("Length"), nullptr);
}

TEST(RawParserLimits, DepthAndNodes) {
    struct Case {
        std::string_view name;
        std::string_view input;
        std::uint64_t depth;
        std::uint64_t nodes;
        bool ok;
    };
    // Depth counts container nesting: with limit 2, "[[1]]" parses and "[[[1]]]" fails. A
    // dictionary value nests one level deeper, and literal-string parentheses count toward depth
    // too. Every value is a node, so "[1 2 3]" needs 4, and dictionary keys count as well, so
    // "<</A 1>>" needs 3.
    constexpr Case cases[] = {
        {"depth at limit", "[[1]]", 2, 100, true},
        {"depth past limit", "[[[1]]]", 2, 100, false},
        {"empty container at the limit", "[[]]", 1, 100, true},
        {"dictionary values count as nested", "<</A <</B 1>>>>", 1, 100, false},
        {"nodes at limit", "[1 2 3]", 100, 4, true},
        {"nodes past limit", "[1 2 3]", 100, 3, false},
        {"dictionary keys count as nodes", "<</A 1>>", 100, 2, false},
        {"string nesting at limit", "(a(b)c)", 2, 100, true},
        {"string nesting past limit", "(a(b(c)))", 2, 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_text(c.input, c.depth, c.nodes) != "fail", c.ok);
    }
}

TEST(RawParserLimits, HostileInputStaysBoundedWithoutLimits) {
    // Per these assertions, for_limits still sets a finite maximum_nodes and a nesting ceiling
    // under unlimited().
    const SafetyLimits unlimited = SafetyLimits::unlimited();
    // A stray delimiter in an array must not spin until an unlimited node count runs out.
    RawParser stray = RawParser::for_limits("[)]", 0, unlimited);
    EXPECT_FALSE(stray.parse_value());
    // The stray delimiter is never consumed, so the loop runs until nodes reaches maximum_nodes
    // and then fails.
    EXPECT_EQ(stray.nodes, stray.maximum_nodes);

    // Deep nesting stops at a fixed ceiling instead of exhausting the stack.
    const auto nested = [&](std::size_t levels) {
        const std::string text = std::string(levels, '[') + std::string(levels, ']');
        RawParser parser = RawParser::for_limits(text, 0, unlimited);
        return parser.parse_value().has_value();
    };
    // 513 levels still parse and 514 fail, which fixes the ceiling regardless of the configured
    // limits.
    EXPECT_TRUE(nested(513));
    EXPECT_FALSE(nested(514));
    EXPECT_FALSE(nested(200000));
}

// ---------------------------------------------------------------------------------------------
// Revision walk

TEST(RawRevisions, SimpleFile) {
    // Three objects, one table and a trailer carrying /ID.
    const std::string file = build_pdf({"<< /Type /Catalog >>", "[1 2]", "(x)"});
    const RawScanIndex index = scan_ok(file);
    ASSERT_EQ(index.revisions.size(), 1u);
    const Revision& revision = index.revisions[0];
    // The revision offset points exactly at the "xref" keyword.
    EXPECT_EQ(file.substr(revision.offset, 4), "xref");
    EXPECT_EQ(revision.object_count, 3u);
    EXPECT_TRUE(revision.eol_compliant);
    EXPECT_TRUE(revision.spacing_compliant);
    EXPECT_EQ(revision.previous, std::nullopt);
    // The two ID strings decode and are joined into four bytes.
    EXPECT_EQ(trailer_id(revision.trailer), std::string("\xAB\x01\xCD\x02"));
    EXPECT_TRUE(index.enforce_object_limit(SafetyLimits{}).ok());
}

TEST(RawRevisions, TableCompliance) {
    struct Case {
        std::string_view name;
        std::string_view table;
        std::string_view trailer;
        bool eol;
        bool spacing;
        std::uint64_t count;
    };
    constexpr std::string_view trailer = "trailer\n<< /Size 6 >>\n";
    // eol_compliant needs exactly one EOL, CR LF or LF, right after "xref", and a subsection
    // header that is not indented. spacing_compliant is combined with AND over every subsection
    // header. object_count counts only "n" entries. A table that declares 100 entries but holds
    // one counts 1, and an empty trailer string means no trailer keyword, hence no trailer.
    constexpr Case cases[] = {
        {"CR LF after keyword", "xref\r\n0 1\r\n0000000000 65535 f\r\n", trailer, true, true, 0},
        {"two LF after keyword", "xref\n\n0 1\n0000000000 65535 f \n", trailer, false, true, 0},
        {"no EOL after keyword", "xref 0 1\n0000000000 65535 f \n", trailer, false, true, 0},
        {"indented header line", "xref\n 0 1\n0000000000 65535 f \n", trailer, false, true, 0},
        {"two spaces in header", "xref\n0  1\n0000000000 65535 f \n", trailer, true, false, 0},
        {"only in-use entries count",
         "xref\n0 3\n0000000000 65535 f\r\n0000000010 00000 n\r\n0000000020 00000 n\r\n", trailer,
         true, true, 2},
        {"AND over subsections", "xref\n0 1\n0000000000 65535 f \n\n4  1\n0000000010 00000 n \n",
         trailer, true, false, 1},
        {"entries past the file end", "xref\n0 100\n0000000010 00000 n \n", "", true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = "%PDF-1.4\n";
        // The xref offset recorded here becomes the startxref value.
        const std::size_t xref = append(file, c.table);
        file += c.trailer;
        finish(file, xref);
        const RawScanIndex index = scan_ok(file);
        ASSERT_EQ(index.revisions.size(), 1u);
        EXPECT_EQ(index.revisions[0].trailer.has_value(), !c.trailer.empty());
        EXPECT_EQ(index.revisions[0].eol_compliant, c.eol);
        EXPECT_EQ(index.revisions[0].spacing_compliant, c.spacing);
        EXPECT_EQ(index.revisions[0].object_count, c.count);
    }
}

TEST(RawRevisions, StartxrefTargetWhitespaceIsSkipped) {
    std::string file = "%PDF-1.4\n";
    // startxref points at this gap. The walk must skip its four white-space bytes to reach "xref"
    // at gap + 4.
    const std::size_t gap = append(file, "\r\n  ");
    append(file, "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\n");
    finish(file, gap);
    const RawScanIndex index = scan_ok(file);
    ASSERT_EQ(index.revisions.size(), 1u);
    EXPECT_EQ(index.revisions[0].offset, gap + 4);
    EXPECT_TRUE(index.revisions[0].trailer.has_value());
}

// Sections chained through Prev, the last written one named by startxref.
std::string chained_sections(std::size_t count) {
    std::string file = "%PDF-1.4\n";
    std::optional<std::size_t> previous;
    for (std::size_t i = 0; i < count; ++i) {
        std::string trailer = "<< /Size 1";
        if (previous) trailer += " /Prev " + std::to_string(*previous);
        previous = append(file, "xref\n0 1\n0000000000 65535 f \ntrailer\n" + trailer + " >>\n");
    }
    finish(file, *previous);
    return file;
}

TEST(RawRevisions, RevisionLimitAtAndPastValue) {
    const std::string file = chained_sections(4);
    SafetyLimits limits;
    limits.max_xref_revisions = 4;
    const auto at_limit = scan_raw_index(file, limits);
    ASSERT_TRUE(at_limit.ok());
    ASSERT_EQ(at_limit->revisions.size(), 4u);
    // Walk order follows Prev from the final section back to the first.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_LT(at_limit->revisions[i].offset, at_limit->revisions[i - 1].offset);
        EXPECT_EQ(at_limit->revisions[i - 1].previous, at_limit->revisions[i].offset);
    }

    // A limit below the chain length, including 0, fails with ReferenceDepth, and the limit is
    // reported as the error's first number.
    for (const std::uint64_t limit : {std::uint64_t{3}, std::uint64_t{0}}) {
        limits.max_xref_revisions = limit;
        const auto past = scan_raw_index(file, limits);
        ASSERT_FALSE(past.ok());
        EXPECT_EQ(past.error().kind, PdfErrorKind::ReferenceDepth);
        EXPECT_EQ(past.error().numbers[0], limit);
    }
    // Without a startxref there is nothing to walk, whatever the limit.
    EXPECT_TRUE(scan_raw_index("%PDF-1.4\n", limits).ok());
}

TEST(RawRevisions, PrevCycleEndsQuietly) {
    std::string file = "%PDF-1.4\n";
    const std::string section = "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 /Prev ";
    // Both sections have the same length, so the second's offset is known in advance.
    const std::size_t first = file.size();
    // The second section starts after the first, whose /Prev is the two-digit second offset
    // followed by " >>\n" (4 bytes). The ASSERT below checks this prediction.
    const std::size_t second = first + section.size() + 2 + 4;
    append(file, section + std::to_string(second) + " >>\n");
    ASSERT_EQ(append(file, section + std::to_string(first) + " >>\n"), second);
    finish(file, second);
    // The two sections name each other through /Prev. The walk stops on revisiting an offset, and
    // the scan still succeeds.
    const RawScanIndex index = scan_ok(file);
    ASSERT_EQ(index.revisions.size(), 2u);
    EXPECT_EQ(index.revisions[0].offset, second);
    EXPECT_EQ(index.revisions[1].offset, first);
}

TEST(RawRevisions, UnreadableTableEndsWalkAndUnknownTargetIsRecorded) {
    std::string file = "%PDF-1.4\n";
    const std::size_t bad =
        append(file, "xref\n0 1\n0000000000 65535 f \ngarbage\ntrailer\n<<>>\n");
    const std::size_t good = append(
        file, "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Prev " + std::to_string(bad) + " >>\n");
    finish(file, good);
    const RawScanIndex index = scan_ok(file);
    ASSERT_EQ(index.revisions.size(), 1u);
    EXPECT_EQ(index.revisions[0].offset, good);
    // The unreadable table ends the walk and is not a revision, but the good revision still
    // records its /Prev offset.
    EXPECT_EQ(index.revisions[0].previous, bad);

    std::string junk = "%PDF-1.4\nnothing here\n";
    // The target is offset 9, the start of the "nothing here" line.
    finish(junk, 9);
    const RawScanIndex target = scan_ok(junk);
    ASSERT_EQ(target.revisions.size(), 1u);
    // An unrecognised target is still recorded as a revision with no trailer, no objects and both
    // compliance flags left true.
    EXPECT_EQ(target.revisions[0].offset, 9u);
    EXPECT_FALSE(target.revisions[0].trailer.has_value());
    EXPECT_EQ(target.revisions[0].object_count, 0u);
    EXPECT_TRUE(target.revisions[0].eol_compliant);
    EXPECT_TRUE(target.revisions[0].spacing_compliant);
}

TEST(RawRevisions, XrefStreamObjectCount) {
    struct Case {
        std::string_view dictionary;
        bool is_xref_stream;
        std::uint64_t count;
    };
    // Without /Index the count is /Size minus one, so object 0 is left out. /Index pairs add their
    // counts, omitting object 0, so [0 3 10 2] gives 2 + 2 = 4 and [5 3 10 2] gives 5. A pair with
    // a negative count adds nothing, and an unpaired number is ignored. A lone [7] falls back to
    // /Size. A second /Type /Page overrides XRef.
    constexpr Case cases[] = {
        {"<< /Type /XRef /Size 6 >>", true, 5},
        {"<< /Type /XRef /Size 0 >>", true, 0},
        {"<< /Type /XRef >>", true, 0},
        {"<< /Type /XRef /Size 12 /Index [0 3 10 2] >>", true, 4},
        {"<< /Type /XRef /Index [5 3 10 2] >>", true, 5},
        {"<< /Type /XRef /Index [0 0] >>", true, 0},
        {"<< /Type /XRef /Index [4 2 9 -1 7] >>", true, 2},
        {"<< /Type /XRef /Size 4 /Index [7] >>", true, 3},
        {"<< /Type /XRef /Size 4 /Type /Page >>", false, 0},
        {"[/Type /XRef]", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dictionary);
        std::string file = "%PDF-1.5\n";
        const std::size_t offset = append(
            file, "7 0 obj\n" + std::string(c.dictionary) + "\nstream\nxx\nendstream\nendobj\n");
        finish(file, offset);
        const RawScanIndex index = scan_ok(file);
        ASSERT_EQ(index.revisions.size(), 1u);
        EXPECT_EQ(index.revisions[0].trailer.has_value(), c.is_xref_stream);
        EXPECT_EQ(index.revisions[0].object_count, c.count);
    }
}

TEST(RawRevisions, HybridFileVisitsXrefStreamBeforePrev) {
    std::string file = "%PDF-1.5\n";
    const std::size_t older =
        append(file, "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\n");
    const std::size_t stream =
        append(file, "9 0 obj\n<< /Type /XRef /Size 3 /Prev 1 >>\nstream\nxx\nendstream\nendobj\n");
    const std::size_t newest =
        append(file, "xref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 /Prev " +
                         std::to_string(older) + " /XRefStm " + std::to_string(stream) + " >>\n");
    finish(file, newest);
    const RawScanIndex index = scan_ok(file);
    // The order is the newest table, then its /XRefStm stream, then the stream's own /Prev (offset
    // 1, which holds no section), then the table's /Prev.
    ASSERT_EQ(index.revisions.size(), 4u);
    EXPECT_EQ(index.revisions[0].offset, newest);
    EXPECT_EQ(index.revisions[0].xref_stream, stream);
    EXPECT_EQ(index.revisions[1].offset, stream);
    // /Size 3 counts two objects once object 0 is left out.
    EXPECT_EQ(index.revisions[1].object_count, 2u);
    // A stream's own Prev is followed, and XRefStm is only read from tables.
    EXPECT_EQ(index.revisions[1].previous, 1u);
    EXPECT_EQ(index.revisions[2].offset, 1u);
    EXPECT_EQ(index.revisions[3].offset, older);
}

// ---------------------------------------------------------------------------------------------
// Keyword, object and stream index

TEST(RawKeywordIndex, PositionsAndLookups) {
    // Offsets: endobj at 0 and 26, endstream at 15 and 42. "xendobj" and "endobjx" are unbounded,
    // while "(endobj)" counts because parentheses are delimiters and the index ignores string
    // syntax.
    const std::string_view bytes = "endobj xendobj endstream (endobj) endobjx\nendstream";
    const RawKeywordPositions positions = index_raw_keyword_positions(bytes);
    EXPECT_EQ(positions.endobj, (std::vector<std::uint64_t>{0, 26}));
    EXPECT_EQ(positions.endstream, (std::vector<std::uint64_t>{15, 42}));
    // next_endobj returns the first position at or after its argument, or nullopt past the last
    // one.
    EXPECT_EQ(positions.next_endobj(0), 0u);
    EXPECT_EQ(positions.next_endobj(1), 26u);
    EXPECT_EQ(positions.next_endobj(27), std::nullopt);
    EXPECT_EQ(positions.next_endstream(16), 42u);
}

TEST(RawObjectIndex, HeadersValuesAndEndobj) {
    std::string file = "%PDF-1.4\n";
    // A strict header followed by a dictionary value holding a reference.
    const std::size_t first = append(file, "1 0 obj\n<< /A [1 0 R] >>\nendobj\n");
    // Two spaces make this header non-strict, but it is still indexed.
    const std::size_t loose = append(file, "2  0 obj\n42\nendobj\n");
    // The lone "-" makes the value fail to parse.
    const std::size_t broken = append(file, "3 0 obj\n[1 - 2]\nendobj\n");
    // A header that shares its line with the value is not an indexed object.
    append(file, "4 0 obj << >> endobj\n");
    const RawScanIndex index = scan_ok(file);
    // Only the three headers on their own line count. Object 4 shares its line with the value.
    EXPECT_EQ(index.object_header_count, 3u);
    ASSERT_EQ(index.objects.size(), 3u);

    const RawObjectLocation* object = index.object_at(first);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->header_valid);
    ASSERT_TRUE(object->value);
    EXPECT_EQ(describe(*object->value), "<</A [ref:1,0]>>");
    ASSERT_TRUE(object->endobj);
    EXPECT_EQ(file.substr(*object->endobj, 7), "endobj\n");
    EXPECT_FALSE(object->stream);

    const RawObjectLocation* spaced = index.object_at(loose);
    ASSERT_NE(spaced, nullptr);
    // header_valid mirrors strictness, yet the value is still parsed.
    EXPECT_FALSE(spaced->header_valid);
    EXPECT_EQ(describe(*spaced->value), "int:42");

    const RawObjectLocation* failed = index.object_at(broken);
    ASSERT_NE(failed, nullptr);
    EXPECT_FALSE(failed->value);
    // A failed value still gets an endobj, taken from the first "endobj" after the header.
    EXPECT_EQ(failed->endobj, file.find("endobj", broken));
    // object_at matches only the exact header offset.
    EXPECT_EQ(index.object_at(first + 1), nullptr);
}

TEST(RawObjectIndex, StreamFraming) {
    std::string file = "%PDF-1.4\n";
    // The declared length reaches past an `endstream` inside the data.
    const std::string data = "ab\nendstream\ncd";
    const std::size_t declared =
        append(file, "1 0 obj\n<< /Length " + std::to_string(data.size()) + " >>\nstream\r\n" +
                         data + "\r\nendstream\nendobj\n");
    // An indirect Length is unusable, so the first `endstream` closes the data.
    const std::size_t indirect =
        append(file, "2 0 obj\n<< /Length 9 0 R >>  stream  \n" + data + "\nendstream\nendobj\n");
    // The first object uses a CR LF after "stream", and the second puts spaces around "stream" on
    // the dictionary's line.
    const RawScanIndex index = scan_ok(file);

    const RawObjectLocation* first = index.object_at(declared);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->stream);
    const std::size_t first_data = file.find("ab\n", declared);
    EXPECT_EQ(first->stream->data_start, first_data);
    EXPECT_EQ(first->stream->declared_length, data.size());
    // The declared length is trusted, so endstream lies after the 15 data bytes plus CR LF, and
    // endobj 10 bytes later, past "endstream\n".
    EXPECT_EQ(first->stream->endstream, first_data + data.size() + 2);
    EXPECT_EQ(first->endobj, first_data + data.size() + 2 + 10);

    const RawObjectLocation* second = index.object_at(indirect);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->stream);
    const std::size_t second_data = file.find("ab\n", indirect);
    EXPECT_EQ(second->stream->data_start, second_data);
    EXPECT_EQ(second->stream->declared_length, std::nullopt);
    // With no usable length, the first "endstream" at data + 3 closes the data.
    EXPECT_EQ(second->stream->endstream, second_data + 3);
    // endobj is searched after the endstream that was chosen.
    EXPECT_EQ(second->endobj, file.find("endobj", second_data));

    ASSERT_EQ(index.streams.locations.size(), 2u);
    const auto* by_start = index.streams.location_at(first_data);
    ASSERT_NE(by_start, nullptr);
    EXPECT_EQ(*by_start, *first->stream);
    ASSERT_TRUE(index.streams.ranges[1]);
    // That stream's range ends at data + 2, before the LF that precedes the chosen endstream.
    EXPECT_EQ(index.streams.ranges[1]->end, second_data + 2);
}

TEST(RawObjectIndex, OrphanStreams) {
    std::string file = "%PDF-1.4\n";
    // These headers share their line with the value, so they are not indexed objects, yet "stream"
    // followed by CR LF still marks data.
    const std::size_t object =
        append(file, "1 0 obj << /Length 3 >> stream\r\nabc\r\nendstream endobj\n");
    // Without an EOL after the keyword it is not a stream start.
    append(file, "2 0 obj << >> stream xyz endstream endobj\n");
    const RawScanIndex index = scan_ok(file);
    EXPECT_EQ(index.object_header_count, 0u);
    ASSERT_EQ(index.streams.locations.size(), 1u);
    const RawStreamLocation& location = index.streams.locations[0];
    EXPECT_EQ(location.data_start, file.find("abc", object));
    // No object was parsed for this stream, so no declared length is known and the first endstream
    // frames it.
    EXPECT_EQ(location.declared_length, std::nullopt);
    EXPECT_EQ(location.endstream, file.find("endstream", object));
    // The location is found by content alone.
    EXPECT_EQ(index.streams.locate(file, "abc", {}), &location);
}

TEST(RawObjectIndex, ScanResumesWhereABrokenValueStopped) {
    // Reading the unterminated string runs to the end of the file; the headers it swallowed
    // are not read again, which keeps files full of broken values linear to scan.
    const std::string file = "1 0 obj\n(abc\nendobj\n2 0 obj\n(x\nendobj\n";
    const RawScanIndex index = scan_ok(file);
    EXPECT_EQ(index.object_header_count, 1u);
    const RawObjectLocation* object = index.object_at(0);
    ASSERT_NE(object, nullptr);
    EXPECT_FALSE(object->value);
    EXPECT_FALSE(object->endobj);
}

TEST(RawObjectIndex, HeadersInsideStreamDataAreSkipped) {
    // /Length 16 covers "9 0 obj\n" (8 bytes), "<<>>\n" (5) and "en\n" (3), so the header inside
    // the data is not counted.
    const std::string file =
        build_pdf({"<< /Length 16 >>\nstream\n9 0 obj\n<<>>\nen\nendstream", "(after)"});
    const RawScanIndex index = scan_ok(file);
    EXPECT_EQ(index.object_header_count, 2u);
    EXPECT_EQ(index.objects.size(), 2u);
}

TEST(RawObjectIndex, ObjectLimitAtAndPastValue) {
    // Five trivial objects, all declared in one xref table.
    const std::vector<std::string> five(5, "null");
    const std::string file = build_pdf(five);
    SafetyLimits limits;
    limits.max_object_count = 5;
    // A limit equal to the count passes.
    EXPECT_TRUE(scan_ok(file, limits).enforce_object_limit(limits).ok());

    limits.max_object_count = 2;
    const RawScanIndex index = scan_ok(file, limits);
    // Counting stops once the limit is exceeded, keeping memory bounded.
    EXPECT_EQ(index.object_header_count, 3u);
    EXPECT_EQ(index.objects.size(), 3u);
    const Status status = index.enforce_object_limit(limits);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, PdfErrorKind::TooManyObjects);
    // The xref table declares all five, which wins over the headers counted.
    EXPECT_EQ(status.error().numbers[0], 5u);
    EXPECT_EQ(status.error().numbers[1], 2u);
}

TEST(RawObjectIndex, DeclaredObjectsCountTowardsLimit) {
    std::string file = "%PDF-1.4\n1 0 obj\nnull\nendobj\n";
    // The table declares two in-use entries, both pointing at the one real object.
    const std::size_t xref = append(file,
                                    "xref\n0 3\n0000000000 65535 f \n0000000009 00000 n \n"
                                    "0000000009 00000 n \ntrailer\n<< /Size 3 >>\n");
    finish(file, xref);
    SafetyLimits limits;
    limits.max_object_count = 1;
    const RawScanIndex index = scan_ok(file, limits);
    EXPECT_EQ(index.object_header_count, 1u);
    const Status status = index.enforce_object_limit(limits);
    ASSERT_FALSE(status.ok());
    // The two declared entries outweigh the single header, and their count is what the error
    // reports.
    EXPECT_EQ(status.error().numbers[0], 2u);
}

TEST(RawStreamIndexTest, RangesAndHashing) {
    // CR LF sits at 10-11, "endstream" at 12 and 22, CR at 21, and the file is 31 bytes.
    const std::string file = "0123456789\r\nendstream\rendstream";
    struct Case {
        std::string_view name;
        RawStreamLocation location;
        std::optional<RawByteRange> range;
    };
    // The fields are {data_start, endstream, declared_length}. A declared length is used when
    // start + length stays within the file. A length that would overflow falls back to endstream,
    // minus a preceding CR LF or CR. An endstream with no EOL before it ends the data right at the
    // keyword. An end before the start, or no information at all, gives no range, and such
    // locations stay out of by_length.
    const Case cases[] = {
        {"declared length", {2, std::nullopt, 3}, RawByteRange{2, 5}},
        {"declared length reaching the end", {2, std::nullopt, 29}, RawByteRange{2, 31}},
        {"declared length past the end", {2, std::nullopt, 30}, std::nullopt},
        {"declared length overflows, endstream used",
         {4, 12, 18446744073709551615u},
         RawByteRange{4, 10}},
        {"endstream after CR LF", {3, 12, std::nullopt}, RawByteRange{3, 10}},
        {"endstream after CR", {5, 22, std::nullopt}, RawByteRange{5, 21}},
        {"endstream without EOL", {1, 3, std::nullopt}, RawByteRange{1, 3}},
        {"end before start", {11, 12, std::nullopt}, std::nullopt},
        {"nothing known", {6, std::nullopt, std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.location.data_start, file.size());
        RawStreamIndexBuilder builder;
        builder.push(c.location, file);
        const RawStreamIndex index = std::move(builder).finish();
        ASSERT_EQ(index.ranges.size(), 1u);
        ASSERT_EQ(index.ranges[0].has_value(), c.range.has_value());
        if (c.range) {
            EXPECT_EQ(index.ranges[0]->start, c.range->start);
            EXPECT_EQ(index.ranges[0]->end, c.range->end);
            ASSERT_EQ(index.by_length.size(), 1u);
            EXPECT_EQ(index.by_length.begin()->first, c.range->end - c.range->start);
        } else {
            EXPECT_TRUE(index.by_length.empty());
        }
    }
}

TEST(RawStreamIndexTest, LocateSkipsTakenAndMismatchedCandidates) {
    // The file holds three 3-byte candidates and one 2-byte candidate at 0, 4, 8 and 12.
    const std::string file = "abc|abc|abd|ab";
    RawStreamIndexBuilder builder;
    builder.push({0, std::nullopt, 3}, file);
    builder.push({4, std::nullopt, 3}, file);
    builder.push({4, std::nullopt, 2}, file);  // same start: ignored
    builder.push({8, std::nullopt, 3}, file);
    builder.push({12, std::nullopt, 2}, file);
    const RawStreamIndex index = std::move(builder).finish();
    ASSERT_EQ(index.locations.size(), 4u);
    // by_length groups location indices by range length, so "abd" shares the key 3 with both "abc"
    // ranges.
    EXPECT_EQ(index.by_length.at(3), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(index.location_at(4)->declared_length, 3u);
    EXPECT_EQ(index.location_at(5), nullptr);

    // locate tries the candidates of the matching length in order, skipping starts listed in the
    // taken set and those whose bytes differ.
    EXPECT_EQ(index.locate(file, "abc", {}), &index.locations[0]);
    EXPECT_EQ(index.locate(file, "abc", {0}), &index.locations[1]);
    EXPECT_EQ(index.locate(file, "abc", {0, 4}), nullptr);
    EXPECT_EQ(index.locate(file, "abd", {}), &index.locations[2]);
    EXPECT_EQ(index.locate(file, "ab", {}), &index.locations[3]);
    EXPECT_EQ(index.locate(file, "zzz", {}), nullptr);
    // The bytes are compared, not only the length.
    EXPECT_EQ(index.locate("abX|abX|abd|ab", "abc", {}), nullptr);
    // Against a two-byte file the ranges do not fit, so nothing matches.
    EXPECT_EQ(index.locate("ab", "abc", {}), nullptr);
}

TEST(RawScan, LargeFileScansEveryObject) {
    std::vector<std::string> bodies;
    for (int i = 0; i < 3000; ++i) {
        // Every stream declares 40 bytes and contains a reference, a literal string and a hex
        // string, so parsing, stream framing and keyword indexing all run 3000 times.
        bodies.push_back("<< /Length 40 /N [" + std::to_string(i) + " 0 R (s) <0A>] >>\nstream\n" +
                         std::string(40, 'x') + "\nendstream");
    }
    const std::string file = build_pdf(bodies);
    const RawScanIndex index = scan_ok(file);
    EXPECT_EQ(index.object_header_count, 3000u);
    EXPECT_EQ(index.objects.size(), 3000u);
    EXPECT_EQ(index.streams.locations.size(), 3000u);
    EXPECT_EQ(index.keyword_positions.endobj.size(), 3000u);
    // All streams have the same length, so one entry holds them all in file order.
    const auto& same = index.streams.by_length.at(40);
    EXPECT_EQ(same.size(), 3000u);
    // The xref table built by build_pdf declares all 3000 objects as in use.
    EXPECT_EQ(index.revisions.at(0).object_count, 3000u);
}

}  // namespace
}  // namespace vorn
