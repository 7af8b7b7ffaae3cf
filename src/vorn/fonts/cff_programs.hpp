#pragma once
// Compact Font Format programs (the /FontFile3 forms Type1C and CIDFontType0C): the view the
// glyph checks share (glyph names, glyphs by code, by name and by CID, read through the
// font-table reader) and our own reading of the INDEX, DICT, FDSelect and charstring data
// that advance widths need. Every offset and count is checked against the bytes, every loop
// is bounded, and subroutine calls have a depth and a step budget.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/core/bytes.hpp"

namespace vorn {

class FontTableReader;
struct CidWidthTables;
struct Type1WidthTables;

struct ParsedCffProgram {
    // The Top DICT has ROS: glyphs are found by CID through the charset. A name-keyed program
    // under a CIDFont takes the CID as the glyph index instead (ISO 32000-1, 9.7.4.2).
    bool cid_keyed = false;
    // The CharStrings count.
    std::uint32_t glyph_count = 0;
    // Name-keyed fonts: the charset's name of each glyph id (none where it has no usable one).
    std::vector<std::optional<std::string>> glyph_names;
    // The highest glyph id wins when a name repeats.
    std::map<std::string, std::uint16_t> glyph_by_name;
    // The program's built-in encoding, code to glyph.
    std::array<std::optional<std::uint16_t>, 256> glyph_by_byte{};
    // CID-keyed fonts: the lowest glyph id wins when a CID repeats.
    std::map<std::uint16_t, std::uint16_t> glyph_by_cid;
};

// One /FontFile3 program shared by every check reading the same stream; the view is built
// on first use, success or not. The program is all of the stream's bytes, or the `CFF ` table
// of an OpenType font (held as a view into them).
class CachedCffProgram {
public:
    explicit CachedCffProgram(std::shared_ptr<const ByteString> bytes)
        : bytes_(std::move(bytes)), program_(*bytes_) {}
    CachedCffProgram(std::shared_ptr<const ByteString> bytes, ByteView program)
        : bytes_(std::move(bytes)), program_(program) {}

    ByteView bytes() const { return program_; }
    // None when the bytes are not a CFF font the reader opens.
    const std::optional<ParsedCffProgram>& parsed(FontTableReader& reader) const;
    // `cff_cid_glyph_width` of the program, with the structures it reads kept between calls.
    std::optional<double> cid_glyph_width(std::uint32_t glyph_id) const;
    // `cff_type1_glyph_width` of the program, likewise.
    std::optional<std::uint16_t> type1_glyph_width(std::uint32_t glyph_id) const;
    // `cff_name_keyed_glyph_width` of the program, likewise.
    std::optional<double> name_keyed_glyph_width(std::uint32_t glyph_id) const;

private:
    const Type1WidthTables* type1_tables() const;

    std::shared_ptr<const ByteString> bytes_;
    ByteView program_;
    mutable bool parsed_done_ = false;
    mutable std::optional<ParsedCffProgram> parsed_;
    mutable bool cid_tables_done_ = false;
    mutable std::shared_ptr<const CidWidthTables> cid_tables_;
    mutable bool type1_tables_done_ = false;
    mutable std::shared_ptr<const Type1WidthTables> type1_tables_;
};

// Operands of each operator of a DICT; one-byte operators are their own number, the escaped
// operator 12 b is 1200 + b. A later occurrence replaces an earlier one.
using CffDict = std::map<std::uint16_t, std::vector<double>>;

namespace cff_operator {
inline constexpr std::uint16_t kCharStrings = 17;
inline constexpr std::uint16_t kPrivate = 18;
inline constexpr std::uint16_t kSubrs = 19;
inline constexpr std::uint16_t kDefaultWidthX = 20;
inline constexpr std::uint16_t kNominalWidthX = 21;
inline constexpr std::uint16_t kFontMatrix = 1207;
inline constexpr std::uint16_t kFdArray = 1236;
inline constexpr std::uint16_t kFdSelect = 1237;
}  // namespace cff_operator

struct CffIndex {
    std::vector<ByteView> elements;
    // The offset just after the INDEX.
    std::size_t end = 0;
};

std::optional<CffIndex> cff_index(ByteView bytes, std::size_t offset);
// A DICT operand: (value, length in bytes). Nothing at an operator or truncated data.
std::optional<std::pair<double, std::size_t>> cff_number(ByteView bytes);
CffDict cff_dict(ByteView bytes);
// The first operand truncated toward zero, when it is a non-negative number.
std::optional<std::size_t> cff_dict_offset(const CffDict& dict, std::uint16_t op);
// The font DICT index of a glyph (formats 0 and 3).
std::optional<std::uint8_t> cff_fd_select(ByteView bytes, std::size_t offset,
                                          std::uint32_t glyph_id);

// The advance of a Type 2 charstring from its own leading operands: nominal + the width
// operand when the first operator carries one, else the default.
std::optional<double> cff_charstring_width(ByteView charstring, double nominal_width,
                                           double default_width);
// As above, following subroutine calls made before the first operator that decides the
// width. A call that cannot be followed counts as an operator without a width operand.
std::optional<double> cff_charstring_width_with_subroutines(ByteView charstring,
                                                            double nominal_width,
                                                            double default_width,
                                                            const std::vector<ByteView>& local,
                                                            const std::vector<ByteView>& global);

// The advance of a CID-keyed program's glyph in text-space thousandths: its font DICT's
// FontMatrix concatenated with the Top DICT's, as renderers do (either alone where the other is
// absent).
std::optional<double> cff_cid_glyph_width(ByteView bytes, std::uint32_t glyph_id);
// The advance of a name-keyed program's glyph in text-space thousandths (the Top DICT's
// FontMatrix applied, nothing truncated): how a CIDFont whose program has no ROS measures the
// glyph its CID indexes.
std::optional<double> cff_name_keyed_glyph_width(ByteView bytes, std::uint32_t glyph_id);
// The advance of a name-keyed program's glyph in font units, truncated to 0-65,535.
std::optional<std::uint16_t> cff_type1_glyph_width(ByteView bytes, std::uint32_t glyph_id);
// The Top DICT's FontMatrix xx, or 0.001 when there is none.
double cff_font_matrix_scale(ByteView bytes);

}  // namespace vorn
