/*
 * Tests the CFF reader. It covers INDEX and DICT decoding and FDSelect lookup, Type 2 charstring
 * width recovery (including through local subroutines), CID glyph widths that combine FDSelect,
 * each font DICT's nominal and default width and the FontMatrix scale, and the FontTableReader and
 * CachedCffProgram views. The helpers encode CFF structures by hand: index, integer, real and
 * operand produce byte strings, and cid_font_set puts them together into a complete CID-keyed font
 * set. Offsets in that font set are computed from sizes measured first, which works because every
 * DICT integer uses the fixed five-byte form.
 */
#include "vorn/fonts/cff_programs.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/font_programs.hpp"
#include "vorn/fonts/font_programs.hpp"

namespace vorn {
namespace {

// Writes the low `size` bytes of value, most significant first; for example, (100, 2) gives 0x00
// 0x64.
std::string big_endian(std::uint32_t value, int size) {
    std::string out;
    for (int i = size - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// Always uses four-byte offsets starting at 1, one more offset than there are elements, then the
// data. For {"ab", "", "cde"} the offsets are 1, 3, 3, 6 and the whole INDEX is 2 + 1 + 16 + 5 =
// 24 bytes. An empty INDEX is only its two-byte zero count.
std::string index(const std::vector<std::string>& elements) {
    if (elements.empty()) return big_endian(0, 2);
    std::string out = big_endian(static_cast<std::uint32_t>(elements.size()), 2) + "\x04";
    std::uint32_t offset = 1;
    out += big_endian(offset, 4);
    for (const auto& e : elements) {
        offset += static_cast<std::uint32_t>(e.size());
        out += big_endian(offset, 4);
    }
    for (const auto& e : elements) out += e;
    return out;
}

// DICT operands in their five-byte form, so that sizes do not depend on values.
std::string integer(std::int32_t v) {
    // Negative values go through the unsigned cast, so -5 becomes its 32-bit two's complement
    // after the 0x1d prefix.
    return "\x1d" + big_endian(static_cast<std::uint32_t>(v), 4);
}

// A real number in packed nibbles ("." a, "E-" c, "-" e, end f).
std::string real(std::string_view text) {
    std::string nibbles;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') nibbles.push_back(static_cast<char>(c - '0'));
        if (c == '.') nibbles.push_back(0xa);
        if (c == '-') nibbles.push_back(0xe);
        // "E-" takes one nibble, so both characters are consumed.
        if (c == 'E' && i + 1 < text.size() && text[i + 1] == '-') {
            nibbles.push_back(0xc);
            ++i;
        }
    }
    nibbles.push_back(0xf);
    // The end nibble f is always added, then one more f pads to whole bytes. For example,
    // "-2.5E-3" gives nibbles e 2 a 5 c 3 f f and bytes 1e e2 a5 c3 ff.
    if (nibbles.size() % 2 == 1) nibbles.push_back(0xf);
    std::string out = "\x1e";
    for (std::size_t i = 0; i < nibbles.size(); i += 2) {
        out.push_back(static_cast<char>((nibbles[i] << 4) | nibbles[i + 1]));
    }
    return out;
}

// Type 2 charstring operands.
std::string operand(int v) {
    // Values from -107 to 107 take one byte, v + 139; for example, -107 gives 0x20. Others take 28
    // followed by two bytes, so 1000 gives 1c 03 e8.
    if (v >= -107 && v <= 107) return std::string(1, static_cast<char>(v + 139));
    return "\x1c" + big_endian(static_cast<std::uint32_t>(v), 2);
}

std::string charstring(const std::vector<int>& numbers, std::string_view op) {
    std::string out;
    for (const int v : numbers) out += operand(v);
    return out + std::string(op);
}

const std::string kHmoveto = "\x16";
const std::string kEndchar = "\x0e";
const std::string kCallsubr = "\x0a";
const std::string kReturn = "\x0b";

// A CID-keyed font set: FDSelect format 3 with ranges (0, FD 0), (100, FD 1) and sentinel
// 200; FD 0 has nominal 100 and default 400, FD 1 nominal 0 and default 900; glyph g's
// charstring comes from `glyph`. The Top DICT carries `font_matrix` when given.
std::string cid_font_set(const std::function<std::string(int)>& glyph,
                         const std::string& font_matrix) {
    std::vector<std::string> charstrings;
    // Glyphs 0 to 199, matching the FDSelect sentinel 200.
    for (int g = 0; g < 200; ++g) charstrings.push_back(glyph(g));
    // The single local subroutine pushes 1000 and returns, so a caller's stack gains that value.
    const std::vector<std::string> local = {charstring({1000}, kReturn)};
    // Operator 20 is defaultWidthX, 21 nominalWidthX and 19 Subrs. The Subrs offset is a
    // placeholder, replaced below once the size is known.
    const std::string private0 =
        integer(400) + "\x14" + integer(100) + "\x15" + integer(0) + "\x13";  // Subrs follow
    const std::string private1 = integer(900) + "\x14" + integer(0) + "\x15";
    // Format 3, two ranges: glyphs 0-99 use FD 0, glyphs 100-199 use FD 1, and 200 is the
    // sentinel.
    const std::string fd_select = "\x03" + big_endian(2, 2) + big_endian(0, 2) +
                                  std::string(1, '\0') + big_endian(100, 2) + "\x01" +
                                  big_endian(200, 2);
    auto top = [&](std::uint32_t charstrings_at, std::uint32_t fd_array_at,
                   std::uint32_t fd_select_at) {
        // ROS names string ids 391 and 392, the first two custom strings, here "Adobe" and
        // "Identity". The optional FontMatrix comes next, then the CharStrings, FDArray (12 36)
        // and FDSelect (12 37) offsets.
        return integer(391) + integer(392) + integer(0) + "\x0c\x1e" + font_matrix +
               integer(static_cast<std::int32_t>(charstrings_at)) + "\x11" +
               integer(static_cast<std::int32_t>(fd_array_at)) + "\x0c\x24" +
               integer(static_cast<std::int32_t>(fd_select_at)) + "\x0c\x25";
    };
    const std::string header = std::string("\x01\x00\x04\x04", 4) + index({"Test"});
    // Every operand is five bytes, so the Top DICT has the same size with zero offsets as with the
    // real ones.
    const std::size_t top_size = index({top(0, 0, 0)}).size();
    const std::string strings = index({"Adobe", "Identity"});
    const std::string global = index({});
    const std::size_t charstrings_at = header.size() + top_size + strings.size() + global.size();
    const std::string charstrings_index = index(charstrings);
    const std::size_t fd_select_at = charstrings_at + charstrings_index.size();
    const std::size_t fd_array_at = fd_select_at + fd_select.size();
    // Each font DICT is two five-byte integers plus the Private operator, 11 bytes, so
    // placeholders of that length give the final INDEX size.
    const std::size_t fd_array_size = index({std::string(11, 'x'), std::string(11, 'x')}).size();
    const std::size_t private0_at = fd_array_at + fd_array_size;
    const std::size_t private0_size = private0.size();
    // FD 0's local Subrs INDEX sits between the two Private DICTs.
    const std::size_t private1_at = private0_at + private0_size + index(local).size();
    // Drops the trailing placeholder integer and Subrs operator (6 bytes) and puts back the offset
    // private0_size. Subrs offsets count from the Private DICT's start, so the local INDEX lies
    // directly after it, and the size is unchanged.
    const std::string private0_full = private0.substr(0, private0.size() - 6) +
                                      integer(static_cast<std::int32_t>(private0_size)) + "\x13";
    // Private takes its size first, then its offset.
    auto fd = [](std::size_t size, std::size_t at) {
        return integer(static_cast<std::int32_t>(size)) + integer(static_cast<std::int32_t>(at)) +
               "\x12";
    };
    const std::string fd_array =
        index({fd(private0_size, private0_at), fd(private1.size(), private1_at)});
    // Guards the measured size that private0_at and private1_at were derived from.
    EXPECT_EQ(fd_array.size(), fd_array_size);
    std::string out = header +
                      index({top(static_cast<std::uint32_t>(charstrings_at),
                                 static_cast<std::uint32_t>(fd_array_at),
                                 static_cast<std::uint32_t>(fd_select_at))}) +
                      strings + global + charstrings_index + fd_select + fd_array + private0_full +
                      index(local) + private1;
    return out;
}

TEST(CffStructures, Index) {
    const std::string data = "xx" + index({"ab", "", "cde"});
    // Reading starts at offset 2, past the two filler bytes, and end is an absolute position.
    const auto read = cff_index(data, 2);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->elements, (std::vector<ByteView>{"ab", "", "cde"}));
    EXPECT_EQ(read->end, data.size());
    const auto empty = cff_index(std::string("\0\0", 2), 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->elements.empty());
    EXPECT_EQ(empty->end, 2u);

    std::string bad_size = index({"ab"});
    // An offset size of 5 is outside the allowed 1 to 4.
    bad_size[2] = 5;
    std::string past_end = index({"ab"});
    past_end[10] = 9;  // last offset beyond the data
    std::string backwards = index({"ab", "c"});
    backwards[10] = 0;  // second offset before the first
    for (const std::string& broken :
         {bad_size, past_end, backwards, index({"ab"}).substr(0, 8), std::string("\x00", 1)}) {
        EXPECT_FALSE(cff_index(broken, 0));
    }
    // A start position past the data fails instead of reading.
    EXPECT_FALSE(cff_index(index({"ab"}), 100));
}

TEST(CffStructures, DictNumbersAndOperators) {
    const std::string dict =
        std::string("\x8b\x8c\x11", 3) +                      // 0 1 CharStrings
        std::string("\xf7\x00\xfb\x00\x1c\x80\x00\x12", 8) +  // 108 -108 -32768 Private
        real("-2.5E-3") + "\x0c\x07" +                        // FontMatrix
        integer(-5) + "\x14" + std::string("\xff\x00\x01\x80\x00\x15\x8b", 7);
    const CffDict read = cff_dict(dict);
    EXPECT_EQ(read.at(17), (std::vector<double>{0, 1}));
    EXPECT_EQ(read.at(18), (std::vector<double>{108, -108, -32768}));
    // Escaped operators are keyed as 1200 plus the second byte, so 12 7 becomes 1207.
    EXPECT_DOUBLE_EQ(read.at(1207).at(0), -0.0025);
    EXPECT_EQ(read.at(20), (std::vector<double>{-5}));
    // 0xff starts a 16.16 fixed value: 00 01 80 00 is 1 + 0x8000/65536 = 1.5.
    EXPECT_EQ(read.at(21), (std::vector<double>{1.5}));
    // The final 0x8b operand has no operator after it, so it adds no entry.
    EXPECT_EQ(read.size(), 5u);
    // Key 17, with operands 0 and 1, gives offset 0. A negative operand such as -5 and a missing
    // key both give nothing.
    EXPECT_EQ(cff_dict_offset(read, 17), 0u);
    EXPECT_EQ(cff_dict_offset(read, 20), std::nullopt);
    EXPECT_EQ(cff_dict_offset(read, 99), std::nullopt);
    // Truncated operands end the DICT; a reserved nibble is no number.
    EXPECT_TRUE(cff_dict(std::string("\x1d\x00\x01", 3)).empty());
    EXPECT_FALSE(cff_number("\x1e\x1d\xff"));
    // A real that runs out before its f nibble also fails.
    EXPECT_FALSE(cff_number("\x1e\x12"));
    // The value is the pair's first member. 1/2048 is exact in binary, so plain equality holds.
    EXPECT_EQ(cff_number(real("0.00048828125"))->first, 0.00048828125);
}

TEST(CffStructures, FdSelect) {
    const std::string format3 = "..\x03" + big_endian(2, 2) + big_endian(0, 2) +
                                std::string(1, '\0') + big_endian(100, 2) + "\x01" +
                                big_endian(200, 2);
    // The table starts at offset 2. Glyph 50 falls in the first range, glyph 150 in the second,
    // and 200 reaches the sentinel, so it has no FD.
    EXPECT_EQ(cff_fd_select(format3, 2, 50), 0);
    EXPECT_EQ(cff_fd_select(format3, 2, 150), 1);
    EXPECT_EQ(cff_fd_select(format3, 2, 200), std::nullopt);
    // Without the sentinel's last byte, even glyph 50 gets no answer.
    EXPECT_EQ(cff_fd_select(format3.substr(0, format3.size() - 1), 2, 50), std::nullopt);
    const std::string format0("\x00\x02\x01", 3);
    // Format 0 holds one FD byte per glyph: glyph 0 uses FD 2 and glyph 1 uses FD 1. Glyph 2 lies
    // past the data.
    EXPECT_EQ(cff_fd_select(format0, 0, 1), 1);
    EXPECT_EQ(cff_fd_select(format0, 0, 2), std::nullopt);
    // Unknown format 2, and format 3 with zero ranges, give nothing.
    EXPECT_EQ(cff_fd_select(std::string("\x02\x00", 2), 0, 0), std::nullopt);
    EXPECT_EQ(cff_fd_select(std::string("\x03\x00\x00\x00\x00", 5), 0, 0), std::nullopt);
}

TEST(CffCharstrings, Widths) {
    struct Case {
        const char* name;
        std::string charstring;
        std::optional<double> width;
    };
    // With nominal 100 and default 400, a width appears only when the first stack-clearing
    // operator has one extra operand; that operand plus 100 is the width. hmoveto takes 1, endchar
    // 0 or 4, rmoveto 2, and stem hints an even count. So {50, 5} hmoveto gives 150, while {5}
    // hmoveto gives 400.
    const Case cases[] = {
        {"one operand and hmoveto", charstring({5}, kHmoveto), 400},
        {"two operands and hmoveto", charstring({50, 5}, kHmoveto), 150},
        {"endchar with one operand", charstring({-20}, kEndchar), 80},
        {"endchar with five operands", charstring({7, 1, 2, 3, 4}, kEndchar), 107},
        {"endchar alone", kEndchar, 400},
        {"odd stems", charstring({30, 1, 2}, "\x01"), 130},
        {"even stems", charstring({1, 2}, "\x01"), 400},
        {"rmoveto with three", charstring({10, 1, 2}, "\x15"), 110},
        {"16.16 operand", std::string("\xff\x00\x0a\x80\x00", 5) + kEndchar, 110.5},
        {"ends after an operand", charstring({5}, ""), std::nullopt},
        {"ends inside an operand", std::string("\x1c\x00", 2), std::nullopt},
        {"empty", "", std::nullopt},
        {"a call it cannot follow", charstring({5, 0}, kCallsubr), 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cff_charstring_width(c.charstring, 100, 400), c.width);
    }
    // The width operand pushed inside a subroutine (numbers are biased by 107).
    const std::vector<ByteView> local = {"\x8b\x0b", "\x20\x0a\x0b"};  // push 0; call 0
    // The call leaves only 0 on the stack, so hmoveto has no extra operand and the width is the
    // default. The later {5} hmoveto is never consulted.
    EXPECT_EQ(cff_charstring_width_with_subroutines(
                  charstring({-107}, kCallsubr) + kHmoveto + charstring({5}, "") + kHmoveto, 100,
                  400, local, {}),
              400);
    // After the call the stack is {60, 0}, so 60 is the extra operand: 100 + 60 = 160.
    EXPECT_EQ(cff_charstring_width_with_subroutines(charstring({60, -107}, kCallsubr) + kHmoveto,
                                                    100, 400, local, {}),
              160);
    // A subroutine that calls itself stops at the depth limit and counts as no width.
    const std::vector<ByteView> recursive = {"\x20\x0a"};
    // Subroutine 0 pushes -107 and calls itself.
    EXPECT_EQ(cff_charstring_width_with_subroutines(charstring({-107}, kCallsubr), 100, 400,
                                                    recursive, {}),
              400);
}

TEST(CffCharstrings, CidGlyphWidthsFollowFdSelectAndFontMatrix) {
    // Glyph 50 (FD 0) has a width operand; glyph 150 (FD 1) takes the default; glyph 60 calls
    // local subroutine 0 of FD 0, which pushes 1000 and returns before hmoveto.
    auto glyph = [](int g) {
        if (g == 60) return charstring({-107}, kCallsubr) + charstring({0}, kHmoveto);
        if (g == 150) return charstring({0}, kHmoveto);
        // 1024 - 100 is stored, so adding FD 0's nominal 100 gives back 1024.
        return charstring({1024 - 100, 0}, kHmoveto);
    };
    const std::string plain = cid_font_set(glyph, "");
    EXPECT_EQ(cff_cid_glyph_width(plain, 50), 1024);
    EXPECT_EQ(cff_cid_glyph_width(plain, 150), 900);
    // The subroutine pushes 1000 before the 0 operand, so hmoveto sees {1000, 0}: 100 + 1000 =
    // 1100.
    EXPECT_EQ(cff_cid_glyph_width(plain, 60), 1100);
    EXPECT_EQ(cff_cid_glyph_width(plain, 200), std::nullopt);
    const CachedCffProgram cached(std::make_shared<const ByteString>(plain));
    // Glyph 50 is asked twice, so a repeated lookup must give the same answer as the first.
    for (const std::uint32_t glyph : {50, 150, 60, 200, 50}) {
        EXPECT_EQ(cached.cid_glyph_width(glyph), cff_cid_glyph_width(plain, glyph));
    }
    const std::string scaled =
        cid_font_set(glyph, real("0.00048828125") + integer(0) + integer(0) +
                                real("0.00048828125") + integer(0) + integer(0) + "\x0c\x07");
    // Widths are scaled by the FontMatrix to 1000 units: 1024 × (1/2048) × 1000 = 500.
    EXPECT_DOUBLE_EQ(*cff_cid_glyph_width(scaled, 50), 500);
    // A truncated font set gives no answer or, when what the glyph needs is all there, the
    // same one; never a read past its end.
    for (std::size_t size = 0; size < plain.size(); ++size) {
        const auto width = cff_cid_glyph_width(ByteView(plain).substr(0, size), 50);
        if (width) {
            EXPECT_EQ(*width, 1024);
        }
    }
}

TEST(CffProgram, ReaderView) {
    FontTableReader reader;
    const auto name_keyed = reader.cff_program(testing::tiny_type1c());
    ASSERT_TRUE(name_keyed);
    EXPECT_EQ(name_keyed->glyph_names,
              (std::vector<std::optional<std::string>>{".notdef", "A", "B"}));
    EXPECT_EQ(name_keyed->glyph_by_name.at("B"), 2);
    // No encoding of its own: the standard encoding's names find the glyphs.
    EXPECT_EQ(name_keyed->glyph_by_byte[65], 1);
    EXPECT_EQ(name_keyed->glyph_by_byte[66], 2);
    EXPECT_EQ(name_keyed->glyph_by_byte[67], std::nullopt);
    EXPECT_TRUE(name_keyed->glyph_by_cid.empty());
    EXPECT_EQ(cff_type1_glyph_width(testing::tiny_type1c(), 1), 500);
    EXPECT_DOUBLE_EQ(cff_font_matrix_scale(testing::tiny_type1c()), 0.001);

    const auto cid_keyed = reader.cff_program(testing::tiny_cid_cff());
    ASSERT_TRUE(cid_keyed);
    // CIDs 0, 1 and 3 map to glyphs 0, 1 and 2; CID 2 has no glyph.
    EXPECT_EQ(cid_keyed->glyph_by_cid,
              (std::map<std::uint16_t, std::uint16_t>{{0, 0}, {1, 1}, {3, 2}}));
    EXPECT_EQ(cff_cid_glyph_width(testing::tiny_cid_cff(), 2), 500);

    EXPECT_FALSE(reader.cff_program("not a font"));
    const CachedCffProgram cached(std::make_shared<const ByteString>("\x01\x00\x04"));
    // Three bytes are not a font, and asking a second time gives the same failure.
    EXPECT_FALSE(cached.parsed(reader));
    EXPECT_FALSE(cached.parsed(reader));
}

}  // namespace
}  // namespace vorn
