/*
 * Tests the Type 1 font program readers on programs built in memory: charstrings are hand-encoded
 * and encrypted with the charstring key 4330, the private section with the eexec key 55665, and
 * the result is wrapped as binary eexec, hexadecimal eexec or PFB segments. CachedType1Program
 * must report the same glyph names, charstring widths and built-in encoding in every wrapping,
 * while is_valid_type1_program accepts only the binary form. The remaining tests drive the
 * lower-level helpers directly: charstring width decoding, the CharStrings entry scan, lenIV and
 * integer parsing, eexec ciphertext extraction and decryption, PFB segment walking and Encoding
 * parsing.
 */
#include "vorn/fonts/type1_programs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vorn {
namespace {

// Type 1 encryption: each plain byte is XORed with the key's high byte, and the cipher byte then
// advances the key as (c + r) * 52845 + 22719 modulo 2^16.
std::string encrypt(std::string_view plain, std::uint16_t r) {
    std::string out;
    for (const char p : plain) {
        const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(p) ^ (r >> 8));
        r = static_cast<std::uint16_t>((c + r) * 52845u + 22719u);
        out.push_back(static_cast<char>(c));
    }
    return out;
}

// The charstring number encoding.
std::string number(int v) {
    // One byte 32 to 246 holds -107 to 107 as v + 139.
    if (v >= -107 && v <= 107) return std::string(1, static_cast<char>(v + 139));
    // 108 to 1131 take lead byte 247 to 250 and one more byte: 500 gives w = 392, so bytes 248 and
    // 136.
    if (v >= 108 && v <= 1131) {
        const int w = v - 108;
        return {static_cast<char>(247 + w / 256), static_cast<char>(w % 256)};
    }
    // -1131 to -108 mirror this with lead bytes 251 to 254: -300 gives w = 192, so bytes 251 and
    // 192.
    if (v >= -1131 && v <= -108) {
        const int w = -v - 108;
        return {static_cast<char>(251 + w / 256), static_cast<char>(w % 256)};
    }
    // Anything else is byte 255 and the 32-bit two's-complement value, high byte first, as 1500 is
    // written in the sample glyphs.
    const auto u = static_cast<std::uint32_t>(v);
    return {static_cast<char>(255), static_cast<char>(u >> 24), static_cast<char>(u >> 16),
            static_cast<char>(u >> 8), static_cast<char>(u)};
}

// An encrypted charstring: four leading bytes, the numbers, then the operator bytes.
std::string charstring(const std::vector<int>& numbers, std::string_view op,
                       std::string_view lead = std::string_view("\0\0\0\0", 4)) {
    // lead holds the lenIV bytes that decryption drops; the default four match /lenIV 4 in the
    // private section.
    std::string plain(lead);
    for (const int v : numbers) plain += number(v);
    plain += op;
    plain += '\x0e';  // endchar
    return encrypt(plain, 4330);
}

// hsbw is operator 13, sbw the escape pair 12 7 and rmoveto 21.
const std::string kHsbw = "\x0d";
const std::string kSbw = "\x0c\x07";
const std::string kRmoveto = "\x15";

struct Glyph {
    std::string name;
    std::string encrypted;
};

// The decrypted section of a program, as written before encryption.
std::string private_section(const std::vector<Glyph>& glyphs, std::string_view token = "RD",
                            std::string_view private_dict = "/lenIV 4 def\n") {
    std::string text = "dup /Private 8 dict dup begin\n";
    text += private_dict;
    text += "/CharStrings " + std::to_string(glyphs.size()) + " dict dup begin\n";
    for (const Glyph& g : glyphs) {
        // Each entry's length is its encrypted byte count, followed by the token and one space
        // before the binary data.
        text += "/" + g.name + " " + std::to_string(g.encrypted.size()) + " " + std::string(token) +
                " " + g.encrypted + " ND\n";
    }
    text += "end\nend\nmark currentfile closefile\n";
    return text;
}

// The custom Encoding puts the signed code +66, hides /C inside a comment and uses code 300, which
// no byte can hold, so only 65 and 66 map.
const std::string kClearText =
    "%!PS-AdobeFont-1.0: Test 001\n/FontName /Test def\n"
    "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
    "dup 65 /A put\ndup +66 /B put % comment /C\ndup 300 /D put\nreadonly def\n"
    "currentfile eexec\r";

std::string binary_program(const std::string& section) {
    // Four leading bytes precede the section under the eexec key 55665.
    return kClearText + encrypt(std::string("\0\0\0\0", 4) + section, 55665);
}

std::string hex(std::string_view bytes, std::size_t line) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out.push_back(digits[static_cast<std::uint8_t>(c) >> 4]);
        out.push_back(digits[static_cast<std::uint8_t>(c) & 15]);
        if (out.size() % (line + 1) == line) out.push_back('\n');
    }
    return out;
}

// A PFB segment is the 0x80 marker, a type byte (1 ASCII, 2 binary, 3 end) and a 4-byte
// little-endian length before the data.
std::string pfb_segment(char type, std::string_view data) {
    std::string out = {static_cast<char>(0x80), type};
    const auto n = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return out + std::string(data);
}

// Expected widths: .notdef 250 and A 500 from hsbw, f_i 500 as sbw's third argument, B 1500 in the
// five-byte form; C starts with rmoveto, so it has a name but no width.
std::vector<Glyph> sample_glyphs() {
    return {{".notdef", charstring({0, 250}, kHsbw)},
            {"A", charstring({100, 500}, kHsbw)},
            {"f_i", charstring({100, 0, 500, 0}, kSbw)},
            {"B", charstring({1500, 1500}, kHsbw)},
            {"C", charstring({10, 20}, kRmoveto)}};
}

TEST(Type1Program, NamesAndWidthsAlikeInEveryWrapping) {
    const std::string section = private_section(sample_glyphs());
    const std::string binary = binary_program(section);
    const std::string ciphertext = encrypt(std::string("\0\0\0\0", 4) + section, 55665);
    // 64 digits per line, then the 512 zeros and cleartomark that close an eexec section.
    const std::string hex_program =
        kClearText + "\n" + hex(ciphertext, 64) + "\n" + std::string(512, '0') + "\ncleartomark\n";
    // Skipping eexec and the carriage return after it puts all the clear text in the first ASCII
    // segment and starts the binary segment at the ciphertext.
    const std::size_t eexec = binary.find("eexec") + 6;
    const std::string pfb = pfb_segment(1, binary.substr(0, eexec)) +
                            pfb_segment(2, binary.substr(eexec)) +
                            pfb_segment(1, "0000\ncleartomark\n") + pfb_segment(3, "");

    const std::set<std::string> names = {".notdef", "A", "B", "C", "f_i"};
    const std::map<std::string, double> widths = {
        {".notdef", 250}, {"A", 500}, {"B", 1500}, {"f_i", 500}};
    for (const auto& [label, program] :
         {std::pair{"binary", binary}, {"hexadecimal", hex_program}, {"pfb", pfb}}) {
        SCOPED_TRACE(label);
        const CachedType1Program cached(std::make_shared<const ByteString>(program));
        EXPECT_EQ(cached.char_names(), names);
        EXPECT_EQ(cached.charstring_widths(), widths);
        // Codes 65 and 66 come from the clear-text Encoding; 67 is only named in a comment.
        EXPECT_EQ(cached.encoding().glyph_name(65), "A");
        EXPECT_EQ(cached.encoding().glyph_name(66), "B");
        EXPECT_EQ(cached.encoding().glyph_name(67), std::nullopt);
    }
    // Read alike, but only the binary form is one PDF embeds (ISO 32000-1 9.9).
    EXPECT_TRUE(is_valid_type1_program(binary));
    EXPECT_FALSE(is_valid_type1_program(hex_program));
    EXPECT_FALSE(is_valid_type1_program(pfb));
    // The decrypted section alone, with no clear-text header, also fails.
    EXPECT_FALSE(is_valid_type1_program(section));
}

TEST(Type1Program, CharstringWidths) {
    struct Case {
        const char* name;
        std::string encrypted;
        std::uint64_t len_iv;
        std::optional<double> width;
    };
    // Four lenIV bytes, then 255, the four-byte number marker, with only two of its four bytes.
    const std::string truncated = encrypt(std::string("\0\0\0\0\xff\x00\x00", 7), 4330);
    // A number with no operator after it, not even endchar.
    const std::string no_operator = encrypt(std::string("\0\0\0\0", 4) + number(5), 4330);
    // The width is hsbw's second or sbw's third argument when that operator comes first; div
    // results feed it, as 2861 div 100 for a side bearing or 1105 / 2 = 552.5 for the width, while
    // a zero divisor, a different first operator or too few arguments give nullopt.
    const Case cases[] = {
        {"hsbw", charstring({100, 500}, kHsbw), 4, 500},
        {"sbw", charstring({100, 0, 500, 0}, kSbw), 4, 500},
        {"rmoveto first", charstring({1, 2}, kRmoveto), 4, std::nullopt},
        {"hsbw with one number", charstring({500}, kHsbw), 4, std::nullopt},
        {"four-byte number", charstring({0, 1500}, kHsbw), 4, 1500},
        {"two-byte forms", charstring({-300, 1000}, kHsbw), 4, 1000},
        {"negative width", charstring({0, -1131}, kHsbw), 4, -1131},
        {"lenIV 0", charstring({7, 600}, kHsbw, ""), 0, 600},
        {"quotient side bearing", charstring({2861, 100}, "\x0c\x0c" + number(553) + kHsbw), 4,
         553},
        {"quotient width", charstring({0, 1105, 2}, "\x0c\x0c" + kHsbw), 4, 552.5},
        {"division by zero", charstring({0, 5, 0}, "\x0c\x0c" + kHsbw), 4, std::nullopt},
        {"truncated number", truncated, 4, std::nullopt},
        {"ends before an operator", no_operator, 4, std::nullopt},
        {"shorter than lenIV", encrypt(std::string("\0\0", 2), 4330), 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(type1_charstring_width(c.encrypted, c.len_iv), c.width);
    }
}

TEST(Type1Program, EntryScanning) {
    // The separator after RD is followed by an encrypted 0x20 (plain 0x30 under key 4330), and
    // the charstring data itself holds a slash and a would-be definition.
    std::string lead = std::string("\x30\0\0\0", 4);
    // The data's first byte is a space right after the separator space, so the scan must take
    // exactly one separator byte.
    const std::string tricky = charstring({100, 600}, kHsbw, lead);
    ASSERT_EQ(tricky[0], ' ');
    // The trailing /Z 3 RD lies inside X's declared length, so Z must not appear among the names.
    std::string hidden = charstring({0, 700}, kHsbw) + "/Z 3 RD ";
    // Re-encrypting is not needed: the scan steps over the entry's data unread.
    std::vector<Glyph> glyphs = {
        {"space", tricky}, {"X", hidden}, {"Y", charstring({0, 800}, kHsbw)}};
    const std::string section = private_section(glyphs);
    EXPECT_EQ(type1_program_char_names(section), (std::set<std::string>{"X", "Y", "space"}));
    const auto widths = type1_program_charstring_widths(section);
    EXPECT_EQ(widths.at("space"), 600);
    EXPECT_EQ(widths.at("Y"), 800);

    // The RD alias, procedures and names that are not UTF-8.
    const std::string alias = private_section({{"A", charstring({0, 300}, kHsbw)}}, "-|");
    EXPECT_EQ(type1_program_char_names(alias), (std::set<std::string>{"A"}));
    EXPECT_EQ(type1_program_charstring_widths(alias).at("A"), 300);
    // A procedure definition such as /a { } def counts as an entry, while the name bytes 0xFF 0xFE
    // are not UTF-8 and are dropped.
    EXPECT_EQ(type1_program_char_names("/CharStrings 2 dict begin /a { } def /\xff\xfe 5 RD "),
              (std::set<std::string>{"a"}));

    // A length that runs past the end ends the scan; what came before stays.
    std::string cut = private_section({{"A", charstring({0, 300}, kHsbw)}});
    cut += "/B 500 RD xyz";
    // B's length 500 runs past the data: the width scan stops before it, yet B is still listed
    // among the names.
    EXPECT_EQ(type1_program_charstring_widths(cut).size(), 1u);
    EXPECT_EQ(type1_program_char_names(cut), (std::set<std::string>{"A", "B"}));

    // No CharStrings, no eexec.
    EXPECT_TRUE(type1_program_char_names("/A 5 RD abcde").empty());
    EXPECT_FALSE(type1_eexec_ciphertext("%!PS-AdobeFont no encrypted part").has_value());
}

TEST(Type1Program, LenIvAndIntegers) {
    // A negative or missing lenIV falls back to 4; 0 is kept.
    EXPECT_EQ(type1_len_iv("/lenIV -1 def"), 4u);
    EXPECT_EQ(type1_len_iv("/lenIV 0 def"), 0u);
    EXPECT_EQ(type1_len_iv("/lenIV def"), 4u);
    EXPECT_EQ(type1_len_iv("no entry"), 4u);
    // White space around the number is allowed and a token such as RD may follow, but a second
    // number, a sign inside the digits, overflow or empty input give nullopt.
    EXPECT_EQ(parse_ascii_integer(" 42 RD"), 42);
    EXPECT_EQ(parse_ascii_integer("\t-7\n"), -7);
    EXPECT_EQ(parse_ascii_integer("4-2"), std::nullopt);
    EXPECT_EQ(parse_ascii_integer("1 2"), std::nullopt);
    EXPECT_EQ(parse_ascii_integer("99999999999999999999"), std::nullopt);
    EXPECT_EQ(parse_ascii_integer(""), std::nullopt);
    // A definition is a number followed by RD or -|, or a procedure in braces; def or get after
    // the number does not count.
    EXPECT_TRUE(is_type1_charstring_definition(" 12 RD "));
    EXPECT_TRUE(is_type1_charstring_definition("{ pop }"));
    EXPECT_TRUE(is_type1_charstring_definition("-3 -| "));
    EXPECT_FALSE(is_type1_charstring_definition(" get"));
    EXPECT_FALSE(is_type1_charstring_definition(" 12 def"));
}

TEST(Type1Program, EexecForms) {
    // Hexadecimal: white space ignored, a final odd digit dropped, reading stops at other bytes.
    EXPECT_EQ(type1_eexec_ciphertext("eexec\r\n41 42\n4A4b5 zz 66"), std::string("AB\x4a\x4b"));
    // Four bytes that are not all digits: binary, from the first byte that is not white space.
    EXPECT_EQ(type1_eexec_ciphertext("currentfile eexec \n\x01\x02xyz"),
              std::string("\x01\x02xyz"));
    // eexec with nothing after it yields an empty ciphertext, not nullopt.
    EXPECT_EQ(type1_eexec_ciphertext("eexec"), std::string());
    // Decryption drops the leading bytes and inverts the cipher.
    EXPECT_EQ(type1_decrypt(encrypt("1234payload", 55665), 55665, 4), "payload");
    EXPECT_EQ(type1_decrypt("ab", 55665, 10), "");
}

TEST(Type1Program, PfbSegmentsStopAtDamage) {
    const std::string two = pfb_segment(1, "abc") + pfb_segment(2, "def");
    // The payloads of the ASCII and binary segments are joined in order.
    EXPECT_EQ(type1_pfb_payload(two), "abcdef");
    // A type 3 segment ends the walk, so the later x is not read.
    EXPECT_EQ(type1_pfb_payload(two + pfb_segment(3, "") + pfb_segment(1, "x")), "abcdef");
    // A segment longer than the data left is dropped; a missing marker ends the walk.
    EXPECT_EQ(type1_pfb_payload(two + pfb_segment(1, "ghi").substr(0, 8)), "abcdef");
    EXPECT_EQ(type1_pfb_payload(two + "zzzzzzzz"), "abcdef");
    // Input with no segment marker at the start is returned whole.
    EXPECT_EQ(type1_pfb_payload("plain text"), "plain text");
}

TEST(Type1Program, BuiltInEncoding) {
    const auto encoding = type1_program_encoding(
        "%!FontType1\n/Encoding StandardEncoding def\ndup 65 /Alpha put\ncurrentfile eexec");
    EXPECT_TRUE(encoding.standard_base);
    EXPECT_EQ(encoding.glyph_name(66), "B");
    const auto custom = type1_program_encoding(kClearText);
    // With a custom array standard_base stays false and names holds only the put entries that
    // parsed.
    EXPECT_FALSE(custom.standard_base);
    EXPECT_EQ(custom.names, (std::map<std::uint8_t, std::string>{{65, "A"}, {66, "B"}}));
    // Codes are PostScript integers, radix numbers included; a comment ends at a form feed.
    const auto radix = type1_program_encoding(
        "%!FontType1\n/Encoding 256 array\ndup 8#103 /C put % C\fdup 16#44 /D put\n"
        "dup 2#1000101 /E put dup 8#9 /X put dup 8#400 /Y put\nreadonly def\ncurrentfile eexec");
    // 8#103 = 67, 16#44 = 68 and 2#1000101 = 69; 8#9 has a digit outside base 8 and 8#400 = 256
    // does not fit a byte, so X and Y are missing.
    EXPECT_EQ(radix.names,
              (std::map<std::uint8_t, std::string>{{67, "C"}, {68, "D"}, {69, "E"}}));
}

}  // namespace
}  // namespace vorn
