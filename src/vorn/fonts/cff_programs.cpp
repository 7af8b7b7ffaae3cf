/*
 * Reads Compact Font Format bytes only as far as glyph advance widths need. INDEX and DICT
 * structures are parsed into byte views and operand maps. The header, Name, Top DICT, String and
 * Global Subr INDEXes are walked in sequence to reach the Top DICT, and each glyph's charstring
 * runs only until its first width-deciding operator. CID-keyed programs add an FDSelect lookup
 * that picks a font DICT, whose Private DICT gives the default and nominal widths and local
 * subroutines, and whose FontMatrix gives a scale; name-keyed programs use the Top DICT's own
 * Private DICT and matrix. The free functions rebuild these tables on every call, while
 * CachedCffProgram builds each set once on first use, keeps the outcome even when it failed, and
 * reuses it for later glyphs.
 */
#include "vorn/fonts/cff_programs.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "vorn/fonts/font_programs.hpp"

namespace vorn {
namespace {

// The format's own nesting limit for subroutine calls.
constexpr int kMaxSubroutineDepth = 10;
// Operands and operators read while looking for a width; generous for real glyphs, small
// enough that subroutines calling each other in fan-out stay cheap.
constexpr std::uint32_t kMaxCharstringSteps = 100000;
// Longest real number text kept; longer ones are not numbers we could use.
constexpr std::size_t kMaxRealText = 64;

// Folds `size` bytes from `offset` into an unsigned value, most significant first; callers check
// the range beforehand. For bytes 01 02 with size 2 the result is 258.
std::uint32_t big_endian(ByteView bytes, std::size_t offset, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = (value << 8) | static_cast<std::uint8_t>(bytes[offset + i]);
    }
    return value;
}

// Decodes a DICT real: bytes[0] is the prefix byte and is skipped, each later byte gives two
// nibbles turned into number text, and a 0xF nibble ends it. The returned length counts the
// prefix, so 1E 1A 5F reads the text "1.5" and gives (1.5, 3). A 0xD nibble, empty text, over-long
// text, text from_chars does not consume whole, or bytes ending before 0xF all give nothing.
std::optional<std::pair<double, std::size_t>> cff_real(ByteView bytes) {
    std::string text;
    bool too_long = false;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        for (const int nibble : {byte >> 4, byte & 0x0F}) {
            if (nibble == 0x0F) {
                if (too_long || text.empty()) return std::nullopt;
                double value = 0;
                const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(),
                                                          value, std::chars_format::general);
                if (error != std::errc() || end != text.data() + text.size()) {
                    return std::nullopt;
                }
                return std::pair{value, i + 1};
            }
            if (nibble == 0x0D) return std::nullopt;
            // Once the text is full the remaining nibbles are still scanned so the terminator is
            // found, but the result is then refused.
            if (text.size() >= kMaxRealText) {
                too_long = true;
                continue;
            }
            if (nibble <= 9) {
                text.push_back(static_cast<char>('0' + nibble));
            } else if (nibble == 0x0A) {
                text.push_back('.');
            } else if (nibble == 0x0B) {
                text.push_back('e');
            } else if (nibble == 0x0C) {
                text.append("e-");
            } else {
                // Only the 0xE nibble reaches here and stands for the minus sign.
                text.push_back('-');
            }
        }
    }
    return std::nullopt;
}

// A Type 2 charstring operand: (value, length). Nothing at an operator or truncated data.
std::optional<std::pair<double, std::size_t>> charstring_number(ByteView bytes,
                                                                std::size_t offset) {
    // Precondition: offset < bytes.size(), not checked here. In the one-byte form, byte 139 reads
    // as 0, 32 as -107 and 246 as 107.
    const auto v = static_cast<std::uint8_t>(bytes[offset]);
    const std::size_t left = bytes.size() - offset;
    if (v >= 32 && v <= 246) return std::pair{static_cast<double>(v) - 139, std::size_t{1}};
    if (v >= 247 && v <= 254) {
        if (left < 2) return std::nullopt;
        const double w = static_cast<std::uint8_t>(bytes[offset + 1]);
        // Two-byte forms: 247 then 0 gives 108 and 250 then 255 gives 1131; 251 then 0 gives -108
        // and 254 then 255 gives -1131.
        return std::pair{v <= 250 ? (v - 247) * 256.0 + w + 108 : -(v - 251) * 256.0 - w - 108,
                         std::size_t{2}};
    }
    if (v == 28) {
        if (left < 3) return std::nullopt;
        // A 16-bit two's-complement integer in the next two bytes.
        const auto raw = static_cast<std::int16_t>(big_endian(bytes, offset + 1, 2));
        return std::pair{static_cast<double>(raw), std::size_t{3}};
    }
    if (v == 255) {
        if (left < 5) return std::nullopt;
        const auto raw = static_cast<std::int32_t>(big_endian(bytes, offset + 1, 4));
        // 16.16 fixed point: raw 0x00018000 reads as 1.5.
        return std::pair{raw / 65536.0, std::size_t{5}};
    }
    return std::nullopt;
}

// Every other byte below 32 is treated as an operator; 28 is the one low byte that starts an
// operand.
bool is_charstring_operand(std::uint8_t v) { return v == 28 || v >= 32; }

// Whether the first operator, seen with `count` operands, takes the first one as the width.
bool first_operand_is_width(std::uint8_t op, std::size_t count) {
    // For the first group only an odd operand count means a leading width, e.g. 3 operands before
    // operator 1; 21 needs exactly 3, 22 and 4 exactly 2, and 14 either 1 or 5. Any other operator
    // is taken to carry no width.
    switch (op) {
        case 1:
        case 3:
        case 18:
        case 23:
        case 19:
        case 20:
            return count % 2 == 1;
        case 21:
            return count == 3;
        case 22:
        case 4:
            return count == 2;
        case 14:
            return count == 1 || count == 5;
        default:
            return false;
    }
}

// Added to the popped subroutine number to form the index, chosen by the subroutine count: with 10
// subroutines the number -107 selects index 0, with 2000 subroutines the number -1131 does.
std::uint32_t subroutine_bias(std::size_t count) {
    if (count < 1240) return 107;
    if (count < 33900) return 1131;
    return 32768;
}

// Runs charstrings up to the first operator that is not a subroutine call.
class WidthEvaluator {
public:
    // Holds references to both subroutine lists, so they must outlive the evaluator.
    WidthEvaluator(const std::vector<ByteView>& local, const std::vector<ByteView>& global)
        : local_(local), global_(global) {}

    enum class Outcome : std::uint8_t { Decided, Returned, Failed };

    // On Decided, `has_width` and `width_operand` hold the answer.
    Outcome run(ByteView charstring, int depth) {
        std::size_t i = 0;
        while (i < charstring.size()) {
            // steps_ is a member, so the budget covers the whole evaluation including every nested
            // call, not each charstring separately.
            if (++steps_ > kMaxCharstringSteps) return Outcome::Failed;
            const auto v = static_cast<std::uint8_t>(charstring[i]);
            if (is_charstring_operand(v)) {
                const auto number = charstring_number(charstring, i);
                if (!number) return Outcome::Failed;
                // One operand stack is shared with called subroutines, so operands pushed inside a
                // subroutine remain after it returns.
                stack_.push_back(number->first);
                i += number->second;
                continue;
            }
            ++i;
            if (v == 10 || v == 29) {
                // 10 calls a local subroutine and 29 a global one; either pops its number from the
                // shared stack.
                const auto* subroutine = called(v == 10 ? local_ : global_, depth);
                // An unfollowable call decides with the call byte itself as the operator, which
                // never counts as carrying a width.
                if (subroutine == nullptr) return decide(v);
                const Outcome outcome = run(*subroutine, depth + 1);
                // Decided or Failed inside the subroutine ends the whole run; only a return
                // resumes the caller after its call.
                if (outcome != Outcome::Returned) return outcome;
                continue;
            }
            // 11 returns only inside a subroutine; at the top level it is handled as an ordinary
            // operator.
            if (v == 11 && depth > 0) return Outcome::Returned;
            return decide(v);
        }
        // A subroutine may end without its return; the charstring itself may not.
        return depth > 0 ? Outcome::Returned : Outcome::Failed;
    }

    bool has_width = false;
    double width_operand = 0;

private:
    // Pops the subroutine number; null when the call cannot be followed.
    const ByteView* called(const std::vector<ByteView>& subroutines, int depth) {
        // A call from depth 9 runs at depth 10 and one from depth 10 is refused, so at most ten
        // calls nest.
        if (stack_.empty() || depth + 1 > kMaxSubroutineDepth) return nullptr;
        const double number = stack_.back();
        stack_.pop_back();
        // The operand is popped even when the call is then refused; infinite or fractional numbers
        // cannot index.
        if (!std::isfinite(number) || number != std::trunc(number)) return nullptr;
        const double index = number + subroutine_bias(subroutines.size());
        // The bounds test on the double comes before the conversion, which keeps the cast defined.
        if (index < 0 || index >= static_cast<double>(subroutines.size())) return nullptr;
        return &subroutines[static_cast<std::size_t>(index)];
    }

    Outcome decide(std::uint8_t op) {
        // The width operand is the bottom of the stack, the first pushed; every count that passes
        // the test is at least one, so front() exists.
        has_width = first_operand_is_width(op, stack_.size());
        if (has_width) width_operand = stack_.front();
        return Outcome::Decided;
    }

    const std::vector<ByteView>& local_;
    const std::vector<ByteView>& global_;
    std::vector<double> stack_;
    std::uint32_t steps_ = 0;
};

std::optional<ByteView> slice(ByteView bytes, std::size_t offset, std::size_t size) {
    // Written as size > bytes.size() - offset so that offset + size is never computed and cannot
    // overflow.
    if (offset > bytes.size() || size > bytes.size() - offset) return std::nullopt;
    return bytes.substr(offset, size);
}

double first_operand_or(const CffDict& dict, std::uint16_t op, double fallback) {
    const auto it = dict.find(op);
    // A missing operator, an operator with no operands, or a non-finite first operand all give the
    // fallback.
    if (it == dict.end() || it->second.empty() || !std::isfinite(it->second.front())) {
        return fallback;
    }
    return it->second.front();
}

// The part of a FontMatrix that turns an advance (w, 0) into a horizontal text-space advance:
// w × (a, b) moves by a × w along x. `c` matters only when the matrix is concatenated.
struct FontMatrixColumn {
    double a = 0.001;
    double c = 0;
};

std::optional<FontMatrixColumn> font_matrix(const CffDict& dict) {
    const auto it = dict.find(cff_operator::kFontMatrix);
    // Nothing when the operator is absent or empty, or a or c is not finite; a missing third
    // operand counts as c = 0.
    if (it == dict.end() || it->second.empty()) return std::nullopt;
    const std::vector<double>& m = it->second;
    FontMatrixColumn column;
    column.a = m[0];
    column.c = m.size() > 2 ? m[2] : 0;
    if (!std::isfinite(column.a) || !std::isfinite(column.c)) return std::nullopt;
    return column;
}

// The x scale of a font DICT's glyphs: its own FontMatrix followed by the Top DICT's (the
// product's a = fd.a × top.a + fd.b × top.c), or whichever of the two is present, or the
// default 0.001.
double concatenated_scale(const CffDict& font_dict, const CffDict& top) {
    const auto top_matrix = font_matrix(top);
    const auto it = font_dict.find(cff_operator::kFontMatrix);
    // A font DICT without a usable a falls back to the Top DICT's a alone; a missing or non-finite
    // b counts as 0. For font DICT (0.002, 0) and Top DICT a = 0.5, the scale is 0.001.
    if (it == font_dict.end() || it->second.empty() || !std::isfinite(it->second[0])) {
        return top_matrix ? top_matrix->a : 0.001;
    }
    const double a = it->second[0];
    const double b = it->second.size() > 1 && std::isfinite(it->second[1]) ? it->second[1] : 0;
    if (!top_matrix) return a;
    return a * top_matrix->a + b * top_matrix->c;
}

// A font DICT's Private DICT and the local subroutines it names.
struct PrivateData {
    double default_width = 0;
    double nominal_width = 0;
    std::vector<ByteView> subroutines;
};

std::optional<PrivateData> private_data(ByteView bytes, const CffDict& font_dict) {
    const auto it = font_dict.find(cff_operator::kPrivate);
    // The Private operands are size then offset, measured from the start of the bytes; both are
    // range-checked as doubles before the casts truncate them. A zero size gives an empty DICT and
    // so zero widths.
    if (it == font_dict.end() || it->second.size() < 2) return std::nullopt;
    const auto size = it->second[0];
    const auto offset = it->second[1];
    if (!std::isfinite(size) || !std::isfinite(offset) || size < 0 || offset < 0 ||
        size > static_cast<double>(bytes.size()) || offset > static_cast<double>(bytes.size())) {
        return std::nullopt;
    }
    const auto start = static_cast<std::size_t>(offset);
    const auto data = slice(bytes, start, static_cast<std::size_t>(size));
    if (!data) return std::nullopt;
    const CffDict dict = cff_dict(*data);
    PrivateData result;
    result.default_width = first_operand_or(dict, cff_operator::kDefaultWidthX, 0);
    result.nominal_width = first_operand_or(dict, cff_operator::kNominalWidthX, 0);
    // Local subroutines are placed relative to the Private DICT.
    if (const auto subrs = cff_dict_offset(dict, cff_operator::kSubrs);
        subrs && *subrs <= bytes.size() - start) {
        if (auto index = cff_index(bytes, start + *subrs)) {
            result.subroutines = std::move(index->elements);
        }
    }
    return result;
}

// The parts of a font set every glyph lookup starts from.
struct FontSetLayout {
    CffDict top;
    std::vector<ByteView> global_subroutines;
};

std::optional<FontSetLayout> font_set_layout(ByteView bytes, std::size_t header_size) {
    // The INDEXes lie back to back after the header, each found at the previous one's end; only
    // the first Top DICT is used. A failing String or Global Subr INDEX leaves no global
    // subroutines, but the layout is still returned.
    const auto names = cff_index(bytes, header_size);
    if (!names) return std::nullopt;
    const auto tops = cff_index(bytes, names->end);
    if (!tops || tops->elements.empty()) return std::nullopt;
    FontSetLayout layout;
    layout.top = cff_dict(tops->elements.front());
    if (const auto strings = cff_index(bytes, tops->end)) {
        if (auto global = cff_index(bytes, strings->end)) {
            layout.global_subroutines = std::move(global->elements);
        }
    }
    return layout;
}

}  // namespace

const std::optional<ParsedCffProgram>& CachedCffProgram::parsed(FontTableReader& reader) const {
    // The first call's result is stored even when empty; later calls return it without consulting
    // their reader.
    if (!parsed_done_) {
        parsed_ = reader.cff_program(program_);
        parsed_done_ = true;
    }
    return parsed_;
}

std::optional<CffIndex> cff_index(ByteView bytes, std::size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 2) return std::nullopt;
    const std::uint32_t count = big_endian(bytes, offset, 2);
    // An empty INDEX is only its two-byte count, so it ends at offset + 2 with no offset-size
    // byte.
    if (count == 0) return CffIndex{{}, offset + 2};
    if (bytes.size() - offset < 3) return std::nullopt;
    const auto offset_size = static_cast<std::uint8_t>(bytes[offset + 2]);
    if (offset_size < 1 || offset_size > 4) return std::nullopt;
    const std::size_t offsets_start = offset + 3;
    // count is at most 65,535 and the size at most 4, so this product cannot overflow.
    const std::size_t offsets_size = (std::size_t{count} + 1) * offset_size;
    if (offsets_size > bytes.size() - offsets_start) return std::nullopt;
    // Offsets count from 1, relative to the byte before the data.
    const std::size_t base = offsets_start + offsets_size - 1;
    // With count 2, size 1 and offsets 1, 4, 6 starting at offset 0, base is 5, the elements are
    // bytes 6-8 and 9-10, and end is 11.
    CffIndex index;
    index.elements.reserve(count);
    std::size_t previous = big_endian(bytes, offsets_start, offset_size);
    if (previous < 1) return std::nullopt;
    for (std::uint32_t i = 1; i <= count; ++i) {
        const std::size_t next = big_endian(bytes, offsets_start + i * offset_size, offset_size);
        // Offsets must never decrease and base + next never passes bytes.size(), so every substr
        // lies within the bytes.
        if (next < previous || next > bytes.size() - base) return std::nullopt;
        index.elements.push_back(bytes.substr(base + previous, next - previous));
        previous = next;
    }
    index.end = base + previous;
    return index;
}

std::optional<std::pair<double, std::size_t>> cff_number(ByteView bytes) {
    if (bytes.empty()) return std::nullopt;
    const auto v = static_cast<std::uint8_t>(bytes[0]);
    // Reals are the only variable-length DICT operands; 29 is a 32-bit big-endian integer.
    if (v == 30) return cff_real(bytes);
    if (v == 29) {
        if (bytes.size() < 5) return std::nullopt;
        const auto raw = static_cast<std::int32_t>(big_endian(bytes, 1, 4));
        return std::pair{static_cast<double>(raw), std::size_t{5}};
    }
    if (v == 255) {
        if (bytes.size() < 5) return std::nullopt;
        const auto raw = static_cast<std::int32_t>(big_endian(bytes, 1, 4));
        return std::pair{raw / 65536.0, std::size_t{5}};
    }
    // The remaining forms, 28 and 32-254, share the charstring encoding.
    if (v == 28 || (v >= 32 && v <= 254)) return charstring_number(bytes, 0);
    return std::nullopt;
}

// Operands accumulate until an operator byte, which takes them all; operands with no following
// operator are dropped. An undecodable number or an escape byte as the last byte stops parsing,
// keeping the entries read so far.
CffDict cff_dict(ByteView bytes) {
    CffDict dict;
    std::vector<double> operands;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto v = static_cast<std::uint8_t>(bytes[i]);
        if (v == 28 || v == 29 || v == 30 || v >= 32) {
            const auto number = cff_number(bytes.substr(i));
            if (!number) break;
            operands.push_back(number->first);
            i += number->second;
            continue;
        }
        std::uint16_t op = v;
        if (v == 12) {
            if (i + 1 >= bytes.size()) break;
            // Bytes 12 7 give key 1207, the same value as kFontMatrix.
            op = static_cast<std::uint16_t>(1200 + static_cast<std::uint8_t>(bytes[i + 1]));
            ++i;
        }
        ++i;
        dict[op] = std::move(operands);
        operands.clear();
    }
    return dict;
}

std::optional<std::size_t> cff_dict_offset(const CffDict& dict, std::uint16_t op) {
    const auto it = dict.find(op);
    if (it == dict.end() || it->second.empty()) return std::nullopt;
    // Truncation comes first, so 17.9 reads as 17.
    const double value = std::trunc(it->second.front());
    // Beyond 2^53 no file is that large; the bound keeps the conversion defined.
    if (!std::isfinite(value) || value < 0 || value > 9007199254740992.0) return std::nullopt;
    return static_cast<std::size_t>(value);
}

std::optional<std::uint8_t> cff_fd_select(ByteView bytes, std::size_t offset,
                                          std::uint32_t glyph_id) {
    if (offset >= bytes.size()) return std::nullopt;
    const auto format = static_cast<std::uint8_t>(bytes[offset]);
    // Format 0 holds one font DICT byte per glyph right after the format byte; glyph ids at or
    // past that array's end give nothing.
    if (format == 0) {
        if (glyph_id >= bytes.size() - offset - 1) return std::nullopt;
        return static_cast<std::uint8_t>(bytes[offset + 1 + glyph_id]);
    }
    // Format 3 is a 16-bit range count, 3-byte records of first glyph and font DICT, then a 16-bit
    // sentinel; any other format gives nothing.
    if (format != 3 || bytes.size() - offset < 3) return std::nullopt;
    const std::uint32_t ranges = big_endian(bytes, offset + 1, 2);
    if (ranges == 0) return std::nullopt;
    const std::size_t start = offset + 3;
    // The range records and the sentinel.
    if (std::size_t{ranges} * 3 + 2 > bytes.size() - start) return std::nullopt;
    // Each range ends where the next record, or for the last one the sentinel, begins, read at
    // record + 3. With ranges 0 → 0 and 10 → 1 and sentinel 20, glyph 12 gives 1 and glyph 20
    // gives nothing.
    for (std::uint32_t k = 0; k < ranges; ++k) {
        const std::size_t record = start + std::size_t{k} * 3;
        const std::uint32_t first = big_endian(bytes, record, 2);
        const std::uint32_t next = big_endian(bytes, record + 3, 2);
        if (first <= glyph_id && glyph_id < next) {
            return static_cast<std::uint8_t>(bytes[record + 2]);
        }
    }
    return std::nullopt;
}

std::optional<double> cff_charstring_width(ByteView charstring, double nominal_width,
                                           double default_width) {
    // With no subroutine lists every call is unfollowable and decides the width as a width-less
    // operator.
    return cff_charstring_width_with_subroutines(charstring, nominal_width, default_width, {}, {});
}

std::optional<double> cff_charstring_width_with_subroutines(ByteView charstring,
                                                            double nominal_width,
                                                            double default_width,
                                                            const std::vector<ByteView>& local,
                                                            const std::vector<ByteView>& global) {
    WidthEvaluator evaluator(local, global);
    // Failed, from bad data, the step budget or a charstring that ends before any operator, gives
    // nothing.
    if (evaluator.run(charstring, 0) != WidthEvaluator::Outcome::Decided) return std::nullopt;
    // With nominal 600 and width operand -100 the advance is 500.
    return evaluator.has_width ? nominal_width + evaluator.width_operand : default_width;
}

// What the widths of a CID-keyed program's glyphs are read from: the same for every glyph,
// so a cached program reads it once.
struct CidWidthTables {
    std::vector<ByteView> charstrings;
    std::vector<ByteView> global_subroutines;
    std::size_t fd_select_offset = 0;
    // Per font DICT; none where its Private DICT cannot be read.
    std::vector<std::optional<PrivateData>> privates;
    // Per font DICT, the x scale of its glyphs.
    std::vector<double> scales;

    static std::optional<CidWidthTables> read(ByteView bytes) {
        // The standard header length; the header's own size byte is not consulted.
        auto layout = font_set_layout(bytes, 4);
        if (!layout) return std::nullopt;
        const auto charstrings_offset = cff_dict_offset(layout->top, cff_operator::kCharStrings);
        const auto fd_array_offset = cff_dict_offset(layout->top, cff_operator::kFdArray);
        const auto fd_select_offset = cff_dict_offset(layout->top, cff_operator::kFdSelect);
        if (!charstrings_offset || !fd_array_offset || !fd_select_offset) return std::nullopt;
        auto charstrings = cff_index(bytes, *charstrings_offset);
        const auto fd_array = cff_index(bytes, *fd_array_offset);
        if (!charstrings || !fd_array) return std::nullopt;
        CidWidthTables tables;
        tables.charstrings = std::move(charstrings->elements);
        tables.global_subroutines = std::move(layout->global_subroutines);
        tables.fd_select_offset = *fd_select_offset;
        // FDSelect indexes are 8-bit: later font DICTs are never chosen.
        const std::size_t fonts = std::min<std::size_t>(fd_array->elements.size(), 256);
        for (std::size_t fd = 0; fd < fonts; ++fd) {
            const CffDict font_dict = cff_dict(fd_array->elements[fd]);
            // privates and scales grow together, so any index valid for privates is valid for
            // scales.
            tables.privates.push_back(private_data(bytes, font_dict));
            tables.scales.push_back(concatenated_scale(font_dict, layout->top));
        }
        return tables;
    }

    std::optional<double> width(ByteView bytes, std::uint32_t glyph_id) const {
        // bytes must be the bytes read was given, since the tables hold views into them and
        // FDSelect is read from them here. A glyph whose font DICT is out of range or lacks a
        // Private DICT gives nothing.
        if (glyph_id >= charstrings.size()) return std::nullopt;
        const auto fd = cff_fd_select(bytes, fd_select_offset, glyph_id);
        if (!fd || *fd >= privates.size() || !privates[*fd]) return std::nullopt;
        const PrivateData& font_private = *privates[*fd];
        const auto width = cff_charstring_width_with_subroutines(
            charstrings[glyph_id], font_private.nominal_width, font_private.default_width,
            font_private.subroutines, global_subroutines);
        if (!width) return std::nullopt;
        // Font units to thousandths of text space: 500 units at scale 0.001 give 500.
        return *width * scales[*fd] * 1000;
    }
};

std::optional<double> cff_cid_glyph_width(ByteView bytes, std::uint32_t glyph_id) {
    // Rebuilds the tables on every call; CachedCffProgram::cid_glyph_width reads them once.
    const auto tables = CidWidthTables::read(bytes);
    if (!tables) return std::nullopt;
    return tables->width(bytes, glyph_id);
}

std::optional<double> CachedCffProgram::cid_glyph_width(std::uint32_t glyph_id) const {
    // The done flag is set even when reading fails, so a failed read is not retried.
    if (!cid_tables_done_) {
        if (auto tables = CidWidthTables::read(program_)) {
            cid_tables_ = std::make_shared<const CidWidthTables>(std::move(*tables));
        }
        cid_tables_done_ = true;
    }
    if (!cid_tables_) return std::nullopt;
    // program_ is passed again because the tables hold views into it and FDSelect is read from it
    // per glyph.
    return cid_tables_->width(program_, glyph_id);
}

// What the widths of a name-keyed program's glyphs are read from; like CidWidthTables, read
// once per cached program instead of once per rendered byte.
struct Type1WidthTables {
    // Both parts are optional so read succeeds even when CharStrings or the Private DICT cannot be
    // read; units then gives nothing.
    std::optional<std::vector<ByteView>> charstrings;
    std::optional<PrivateData> font_private;
    std::vector<ByteView> global_subroutines;
    // The Top DICT's FontMatrix xx.
    double scale = 0.001;

    static std::optional<Type1WidthTables> read(ByteView bytes) {
        if (bytes.size() < 4) return std::nullopt;
        // Here the header size comes from the header's third byte, unlike the CID path.
        auto layout = font_set_layout(bytes, static_cast<std::uint8_t>(bytes[2]));
        if (!layout) return std::nullopt;
        Type1WidthTables tables;
        if (const auto offset = cff_dict_offset(layout->top, cff_operator::kCharStrings)) {
            if (auto index = cff_index(bytes, *offset)) {
                tables.charstrings = std::move(index->elements);
            }
        }
        tables.font_private = private_data(bytes, layout->top);
        tables.global_subroutines = std::move(layout->global_subroutines);
        // An absent matrix, or one whose a or c is not finite, leaves 0.001.
        if (const auto matrix = font_matrix(layout->top)) tables.scale = matrix->a;
        return tables;
    }

    // In font units, as the charstring gives it.
    std::optional<double> units(std::uint32_t glyph_id) const {
        if (!charstrings || glyph_id >= charstrings->size() || !font_private) {
            return std::nullopt;
        }
        return cff_charstring_width_with_subroutines(
            (*charstrings)[glyph_id], font_private->nominal_width, font_private->default_width,
            font_private->subroutines, global_subroutines);
    }

    std::optional<std::uint16_t> width(std::uint32_t glyph_id) const {
        const auto width = units(glyph_id);
        if (!width) return std::nullopt;
        const double units = std::trunc(*width);
        // The negated range test also rejects NaN; 499.7 becomes 499, while -1 or 70,000 give
        // nothing.
        if (!(units >= 0 && units <= 65535)) return std::nullopt;
        return static_cast<std::uint16_t>(units);
    }
};

std::optional<std::uint16_t> cff_type1_glyph_width(ByteView bytes, std::uint32_t glyph_id) {
    // Parses the program on every call; CachedCffProgram::type1_glyph_width reads it once.
    const auto tables = Type1WidthTables::read(bytes);
    if (!tables) return std::nullopt;
    return tables->width(glyph_id);
}

std::optional<double> cff_name_keyed_glyph_width(ByteView bytes, std::uint32_t glyph_id) {
    const auto tables = Type1WidthTables::read(bytes);
    if (!tables) return std::nullopt;
    const auto units = tables->units(glyph_id);
    if (!units) return std::nullopt;
    // Not truncated: 500 units at scale 0.002 give 1000.
    return *units * tables->scale * 1000;
}

const Type1WidthTables* CachedCffProgram::type1_tables() const {
    // Serves both name-keyed width methods; null when read failed, an outcome kept like the CID
    // tables'.
    if (!type1_tables_done_) {
        if (auto tables = Type1WidthTables::read(program_)) {
            type1_tables_ = std::make_shared<const Type1WidthTables>(std::move(*tables));
        }
        type1_tables_done_ = true;
    }
    return type1_tables_.get();
}

std::optional<std::uint16_t> CachedCffProgram::type1_glyph_width(std::uint32_t glyph_id) const {
    const Type1WidthTables* tables = type1_tables();
    if (tables == nullptr) return std::nullopt;
    return tables->width(glyph_id);
}

std::optional<double> CachedCffProgram::name_keyed_glyph_width(std::uint32_t glyph_id) const {
    const Type1WidthTables* tables = type1_tables();
    if (tables == nullptr) return std::nullopt;
    const auto units = tables->units(glyph_id);
    if (!units) return std::nullopt;
    return *units * tables->scale * 1000;
}

double cff_font_matrix_scale(ByteView bytes) {
    if (bytes.size() < 4) return 0.001;
    const auto layout = font_set_layout(bytes, static_cast<std::uint8_t>(bytes[2]));
    if (!layout) return 0.001;
    // Unlike font_matrix, only the first operand is checked; a missing, non-finite or zero value
    // all give 0.001.
    const double scale = first_operand_or(layout->top, cff_operator::kFontMatrix, 0.001);
    return scale == 0 ? 0.001 : scale;
}

}  // namespace vorn
