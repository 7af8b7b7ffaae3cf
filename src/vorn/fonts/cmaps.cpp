/*
 * Reads CMap programs from their PostScript-style text into code spaces, CID mappings and notdef
 * mappings, and decodes byte strings of character codes into CIDs. A small tokenizer feeds the
 * section walker. parse_cmap collects the entries, and parse_cmap_with_bases follows usecmap
 * through Identity and predefined CMaps, merging each base beneath the program's own entries.
 * CmapDecoder::parsed turns the ranges into sorted, disjoint segments so each lookup is a binary
 * search, and resolve_cmap_decoder picks a decoder from a font's /Encoding. The other functions
 * scan CMap text or dictionaries for checks: WMode, operator vocabulary, largest CID,
 * CIDSystemInfo, and embedded streams with too large a CID.
 */
#include "vorn/fonts/cmaps.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <queue>
#include <string_view>

#include "vorn/core/text_format.hpp"
#include "vorn/model/generated/predefined_cmaps.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

// PostScript's white space (PLRM 3.2.2), NUL included.
bool is_cmap_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\0';
}

bool is_cmap_single_delimiter(char c) { return c == '[' || c == ']' || c == '{' || c == '}'; }

// Where a new token starts even without white space ahead of it. Literal strings are left
// alone: CMaps only use them for the registry and ordering texts.
bool is_cmap_token_start(char c) {
    // For example, "/CIDInit/ProcSet" splits into "/CIDInit" and "/ProcSet", and "1<00>" splits
    // into "1" and "<00>".
    return c == '<' || c == '>' || c == '/' || is_cmap_single_delimiter(c);
}

// Both letter cases are accepted. Any other character gives none, which makes parse_cmap_code
// reject the whole token.
std::optional<std::uint8_t> hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

// An empty token is not all digits, so it can never announce a section count or pass as an
// integer.
bool all_digits(ByteView token) {
    return !token.empty() &&
           std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An entry count as written; reading stops where the tokens do, so a count too large for 64
// bits simply means "all of them".
std::uint64_t entry_count(ByteView digits) {
    std::uint64_t n = 0;
    for (const char c : digits) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The test makes sure n*10+digit will not pass kUnlimited before it is computed. A
        // 30-digit count therefore returns kUnlimited, and the section reads entries until the
        // tokens run out.
        if (n > (kUnlimited - digit) / 10) return kUnlimited;
        n = n * 10 + digit;
    }
    return n;
}

// Both names give the same two-byte decoding here; horizontal and vertical mode are not told
// apart.
bool is_identity_name(ByteView name) { return name == "Identity-H" || name == "Identity-V"; }

enum class Section : std::uint8_t { CodeSpace, CidChar, CidRange, NotDefChar, NotDefRange };

// Only begin keywords are recognised. End keywords and bf sections are ordinary tokens, and the
// walker skips them because it consumes entries by count.
std::optional<Section> section_keyword(ByteView token) {
    if (token == "begincodespacerange") return Section::CodeSpace;
    if (token == "begincidchar") return Section::CidChar;
    if (token == "begincidrange") return Section::CidRange;
    if (token == "beginnotdefchar") return Section::NotDefChar;
    if (token == "beginnotdefrange") return Section::NotDefRange;
    return std::nullopt;
}

// Range entries are low code, high code and CID. Char entries are code and CID, and code space
// entries are low and high codes, so both take two tokens.
std::size_t entry_width(Section section) {
    return section == Section::CidRange || section == Section::NotDefRange ? 3 : 2;
}

// Walks the sections of a program: calls `entry(section, tokens)` for every complete entry a
// count announces, never past the last token.
template <class OnEntry>
void for_each_section_entry(ByteView bytes, bool comments, OnEntry&& entry) {
    CmapTokenizer tokens(bytes, comments);
    std::optional<ByteView> previous;
    while (const auto token = tokens.next()) {
        // A keyword opens a section only right after an all-digit token. "2 begincidrange"
        // announces two entries, while "/x begincidrange" is skipped as a plain token.
        const auto section =
            previous && all_digits(*previous) ? section_keyword(*token) : std::nullopt;
        if (!section) {
            previous = token;
            continue;
        }
        const std::size_t width = entry_width(*section);
        const std::uint64_t count = entry_count(*previous);
        // The count is cleared so that it cannot also serve as the count for a keyword later on.
        previous.reset();
        // A count larger than the entries written consumes the following tokens ("endcidrange" and
        // whatever comes after) as entry parts. For example, "2 begincidchar <01> 5 endcidchar"
        // gives the entries (<01>, 5) and (endcidchar, next token).
        for (std::uint64_t e = 0; e < count; ++e) {
            std::array<ByteView, 3> parts;
            std::size_t read = 0;
            while (read < width) {
                const auto part = tokens.next();
                // A partial entry at the end of the data is dropped, and the whole walk ends.
                if (!part) return;
                parts[read++] = *part;
            }
            // Parts are not checked here; each callback parses them and skips entries that do not
            // fit the form.
            entry(*section, parts);
        }
    }
}

// Keeps the last entry written for each code, sorted by code.
void finish_char_table(CmapCharTable& table) {
    // The stable sort keeps entries with equal codes in written order, so the last entry of each
    // run is the last one written. For example, <01> 5 followed later by <01> 7 keeps 7.
    std::stable_sort(table.begin(), table.end(),
                     [](const CmapChar& a, const CmapChar& b) { return a.code < b.code; });
    CmapCharTable unique;
    unique.reserve(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i + 1 < table.size() && table[i + 1].code == table[i].code) continue;
        unique.push_back(table[i]);
    }
    table = std::move(unique);
}

// The base's entries for codes `own` lacks join it.
void merge_char_tables(CmapCharTable& own, const CmapCharTable& base) {
    CmapCharTable merged;
    merged.reserve(own.size() + base.size());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < own.size() || j < base.size()) {
        // When j has reached the end, the loop condition guarantees i is still in range, so own[i]
        // is valid.
        if (j == base.size() || (i < own.size() && own[i].code <= base[j].code)) {
            if (j < base.size() && own[i].code == base[j].code) ++j;
            merged.push_back(own[i++]);
        } else {
            merged.push_back(base[j++]);
        }
    }
    own = std::move(merged);
}

// Returns the text between the outer parentheses as written, escapes included. The tokenizer
// splits a string that holds white space, so "(Adobe Japan)" arrives as two tokens and neither one
// matches.
std::optional<ByteString> parenthesised(ByteView token) {
    if (token.size() < 2 || token.front() != '(' || token.back() != ')') return std::nullopt;
    return ByteString(token.substr(1, token.size() - 2));
}

// Callers pass at most four bytes. For example, 0x81 0x40 gives 0x8140.
std::uint32_t read_big_endian(ByteView bytes) {
    std::uint32_t value = 0;
    for (const char c : bytes) value = (value << 8) | static_cast<std::uint8_t>(c);
    return value;
}

}  // namespace

// White space and (when enabled) comments are skipped first, so every token returned starts with a
// visible character and is never empty.
std::optional<ByteView> CmapTokenizer::next() {
    while (position_ < bytes_.size()) {
        const char c = bytes_[position_];
        if (is_cmap_whitespace(c)) {
            ++position_;
        } else if (comments_ && c == '%') {
            // A PostScript comment runs to the next newline or form feed (PLRM 3.2.2).
            while (position_ < bytes_.size() && bytes_[position_] != '\n' &&
                   bytes_[position_] != '\r' && bytes_[position_] != '\f') {
                ++position_;
            }
        } else {
            break;
        }
    }
    if (position_ >= bytes_.size()) return std::nullopt;
    const std::size_t start = position_;
    const auto at = [&](std::size_t i) { return i < bytes_.size() ? bytes_[i] : '\0'; };
    const char first = bytes_[position_];
    // "<<" and ">>" are tested before the single '<' case, so a dictionary opener is never read as
    // a hex string.
    if ((first == '<' && at(position_ + 1) == '<') || (first == '>' && at(position_ + 1) == '>')) {
        position_ += 2;
    } else if (is_cmap_single_delimiter(first)) {
        ++position_;
    } else if (first == '<') {
        // A hex string ends at its ">", so codes written back to back are separate tokens;
        // white space inside it belongs to it.
        ++position_;
        while (position_ < bytes_.size() && bytes_[position_] != '>') ++position_;
        // A hex string with no closing ">" runs to the end of the data as one token, which
        // parse_cmap_code then rejects.
        if (position_ < bytes_.size()) ++position_;
    } else {
        // Names, numbers, operators, a lone ">" and literal strings end up here. A literal string
        // stays one token only if it holds no white space and no token-start character.
        ++position_;
        while (position_ < bytes_.size() && !is_cmap_whitespace(bytes_[position_]) &&
               !is_cmap_token_start(bytes_[position_]) &&
               !(comments_ && bytes_[position_] == '%')) {
            ++position_;
        }
    }
    return bytes_.substr(start, position_ - start);
}

std::vector<ByteView> cmap_tokens(ByteView bytes) {
    std::vector<ByteView> tokens;
    CmapTokenizer tokenizer(bytes, true);
    while (const auto token = tokenizer.next()) tokens.push_back(*token);
    return tokens;
}

// Returns the byte length and the value. White space inside the brackets is ignored, so "<81 40>"
// gives {2, 0x8140}. An odd digit count such as "<123>", "<>", or more than 8 digits (which would
// not fit in 32 bits) gives none.
std::optional<std::pair<std::uint8_t, std::uint32_t>> parse_cmap_code(ByteView token) {
    if (token.size() < 2 || token.front() != '<' || token.back() != '>') return std::nullopt;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (const char c : token.substr(1, token.size() - 2)) {
        if (is_cmap_whitespace(c)) continue;
        const auto v = hex_value(c);
        if (!v || ++digits > 8) return std::nullopt;
        value = (value << 4) | *v;
    }
    if (digits == 0 || digits % 2 != 0) return std::nullopt;
    return std::pair{static_cast<std::uint8_t>(digits / 2), value};
}

// Accepts an optional '+' and decimal digits, with no sign for negatives. It stops as soon as the
// value passes the 32-bit maximum, so the 64-bit sum never overflows; "4294967296" gives none.
std::optional<std::uint32_t> parse_cmap_integer(ByteView token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (!all_digits(token)) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : token) {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// Reads radix form "base#digits" with a base from 2 to 36, and signed decimal from -2147483648 to
// 2147483647. The in-loop check allows one more than kLargest so that "-2147483648" parses; the
// positive case rejects it afterwards.
std::optional<std::int64_t> parse_postscript_integer(ByteView token) {
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    if (const std::size_t hash = token.find('#'); hash != ByteView::npos) {
        const ByteView base_digits = token.substr(0, hash);
        const ByteView digits = token.substr(hash + 1);
        // The base must be one or two digits and the digit part non-empty, so "#FF" and "100#1"
        // are rejected.
        if (!all_digits(base_digits) || base_digits.size() > 2 || digits.empty()) {
            return std::nullopt;
        }
        int base = 0;
        for (const char c : base_digits) base = base * 10 + (c - '0');
        if (base < 2 || base > 36) return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : digits) {
            // A character that is not alphanumeric keeps the value 36, which is never below a base
            // of at most 36, so it is rejected.
            int digit = 36;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'A' && c <= 'Z') digit = c - 'A' + 10;
            if (c >= 'a' && c <= 'z') digit = c - 'a' + 10;
            if (digit >= base) return std::nullopt;
            value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
            if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
        }
        // The 32 bits as a two's complement integer: 16#FFFFFFFF is -1.
        const auto bits = static_cast<std::uint32_t>(value);
        return static_cast<std::int64_t>(static_cast<std::int32_t>(bits));
    }
    bool negative = false;
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
    if (!all_digits(token)) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : token) {
        value = value * 10 + (c - '0');
        // Beyond 32 bits the token is a real number, not an integer.
        if (value > kLargest + 1) return std::nullopt;
    }
    if (!negative && value > kLargest) return std::nullopt;
    return negative ? -value : value;
}

// The table must be sorted by code, as finish_char_table and merge_char_tables leave it, for the
// binary search to be correct.
std::optional<std::uint16_t> find_cmap_char(const CmapCharTable& table, CmapCode code) {
    const auto it =
        std::lower_bound(table.begin(), table.end(), code,
                         [](const CmapChar& entry, CmapCode key) { return entry.code < key; });
    if (it == table.end() || it->code != code) return std::nullopt;
    return it->cid;
}

bool ParsedCmap::empty() const {
    return code_spaces.empty() && chars.empty() && ranges.empty() && notdef_chars.empty() &&
           notdef_ranges.empty();
}

// Code spaces from both programs are sorted and deduplicated, and the char tables are merged with
// own winning. Base ranges are appended after the program's own ranges, so own ranges keep the
// lower indexes, which priority_segments prefers where they overlap.
void ParsedCmap::inherit(const ParsedCmap& base) {
    code_spaces.insert(code_spaces.end(), base.code_spaces.begin(), base.code_spaces.end());
    std::sort(code_spaces.begin(), code_spaces.end(),
              [](const CmapCodeSpace& a, const CmapCodeSpace& b) {
                  return std::tie(a.bytes, a.start, a.end) < std::tie(b.bytes, b.start, b.end);
              });
    code_spaces.erase(std::unique(code_spaces.begin(), code_spaces.end()), code_spaces.end());
    merge_char_tables(chars, base.chars);
    merge_char_tables(notdef_chars, base.notdef_chars);
    ranges.insert(ranges.end(), base.ranges.begin(), base.ranges.end());
    notdef_ranges.insert(notdef_ranges.end(), base.notdef_ranges.begin(), base.notdef_ranges.end());
}

// Entries that do not parse, or whose CIDs pass kMaximumCid, are skipped one by one. The result is
// none only when no entry of any kind survives.
std::optional<ParsedCmap> parse_cmap(ByteView bytes) {
    ParsedCmap cmap;
    for_each_section_entry(bytes, true, [&](Section section, const std::array<ByteView, 3>& e) {
        const auto low = parse_cmap_code(e[0]);
        switch (section) {
            case Section::CodeSpace: {
                const auto high = parse_cmap_code(e[1]);
                // Both ends must have the same byte length and ascend; <00> <80FF> is dropped.
                if (low && high && low->first == high->first && high->second >= low->second) {
                    cmap.code_spaces.push_back({low->first, low->second, high->second});
                }
                return;
            }
            case Section::CidChar:
            case Section::NotDefChar: {
                const auto cid = parse_cmap_integer(e[1]);
                if (!low || !cid || *cid > kMaximumCid) return;
                auto& table = section == Section::CidChar ? cmap.chars : cmap.notdef_chars;
                table.push_back(
                    {CmapCode{low->first, low->second}, static_cast<std::uint16_t>(*cid)});
                return;
            }
            case Section::CidRange:
            case Section::NotDefRange: {
                const auto high = parse_cmap_code(e[1]);
                const auto cid = parse_cmap_integer(e[2]);
                if (!low || !high || !cid || low->first != high->first ||
                    high->second < low->second) {
                    return;
                }
                if (section == Section::CidRange) {
                    // The whole span must fit, not just its first CID; the 64-bit sum cannot
                    // overflow. For example, codes <10> to <1F> starting at CID 100 end at 115.
                    const std::uint64_t last = std::uint64_t{*cid} + (high->second - low->second);
                    if (last > kMaximumCid) return;
                    cmap.ranges.push_back(
                        {low->first, low->second, high->second, static_cast<std::uint16_t>(*cid)});
                } else {
                    // A notdef range maps every code to one CID, so only that CID is checked.
                    if (*cid > kMaximumCid) return;
                    cmap.notdef_ranges.push_back(
                        {low->first, low->second, high->second, static_cast<std::uint16_t>(*cid)});
                }
                return;
            }
        }
    });
    if (cmap.empty()) return std::nullopt;
    // Code spaces end up ordered by byte length, in written order within each length.
    std::stable_sort(
        cmap.code_spaces.begin(), cmap.code_spaces.end(),
        [](const CmapCodeSpace& a, const CmapCodeSpace& b) { return a.bytes < b.bytes; });
    // Sorted tables with no duplicates are required by find_cmap_char and merge_char_tables.
    finish_char_table(cmap.chars);
    finish_char_table(cmap.notdef_chars);
    return cmap;
}

// Every two-byte code maps to the CID of the same value; <1234> gives 0x1234.
ParsedCmap identity_parsed_cmap() {
    ParsedCmap cmap;
    cmap.code_spaces.push_back({2, 0x0000, 0xFFFF});
    cmap.ranges.push_back({2, 0x0000, 0xFFFF, 0});
    return cmap;
}

// Depth and active_names bound the usecmap chain. When a base cannot be found or expanded, the
// program's own entries are kept alone. When the program itself gives nothing, the base is
// returned alone.
std::optional<ParsedCmap> parse_cmap_with_bases(ByteView bytes, std::set<ByteString>& active_names,
                                                std::uint32_t depth) {
    if (depth > kMaximumCmapInheritanceDepth) return std::nullopt;
    auto own = parse_cmap(bytes);
    const auto base_name = cmap_usecmap_name(bytes);
    if (!base_name) return own;
    std::optional<ParsedCmap> base;
    if (is_identity_name(*base_name)) {
        base = identity_parsed_cmap();
    } else {
        // A name already being expanded further up the chain is a cycle. It gives none here, and
        // the caller then falls back to its own entries.
        if (active_names.count(*base_name)) return std::nullopt;
        const auto text = predefined_cmaps::get(*base_name);
        if (!text) return own;
        // The name is added only while its own base is being expanded and removed afterwards, so
        // only ancestors count as a cycle.
        active_names.insert(*base_name);
        base = parse_cmap_with_bases(*text, active_names, depth + 1);
        active_names.erase(*base_name);
    }
    if (!base) return own;
    if (!own) return base;
    own->inherit(*base);
    return own;
}

namespace {

// Disjoint segments of the code line, each naming the first (lowest-index) range that
// covers it: a sweep over range starts and ends with the active ranges in a min-heap.
template <class Range>
std::vector<CmapSegment> priority_segments(const std::vector<Range>& ranges, std::uint8_t bytes) {
    struct Active {
        std::uint32_t index;
        std::uint64_t end;
        // Ordering by index makes greater<Active> a min-heap on index, so the lowest-index
        // covering range is on top.
        bool operator>(const Active& other) const { return index > other.index; }
    };
    std::vector<std::uint32_t> order;
    std::vector<std::uint64_t> points;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (ranges[i].bytes != bytes) continue;
        order.push_back(static_cast<std::uint32_t>(i));
        points.push_back(ranges[i].start);
        // The end point is computed in 64 bits, so a range ending at 0xFFFFFFFF does not wrap to
        // 0.
        points.push_back(std::uint64_t{ranges[i].end} + 1);
    }
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return ranges[a].start < ranges[b].start; });
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    std::priority_queue<Active, std::vector<Active>, std::greater<Active>> active;
    std::vector<CmapSegment> segments;
    std::size_t next = 0;
    // Each pair of neighbouring points bounds an interval over which the set of covering ranges
    // does not change.
    for (std::size_t p = 0; p + 1 < points.size(); ++p) {
        const std::uint64_t point = points[p];
        while (next < order.size() && ranges[order[next]].start <= point) {
            active.push({order[next], std::uint64_t{ranges[order[next]].end}});
            ++next;
        }
        // Ranges that ended before this point leave lazily, when they reach the top.
        while (!active.empty() && active.top().end < point) active.pop();
        if (active.empty()) continue;
        const auto index = active.top().index;
        const auto start = static_cast<std::uint32_t>(point);
        const auto end = static_cast<std::uint32_t>(points[p + 1] - 1);
        // A point made by some other range's start or end can split a span that still has the same
        // winner; joining neighbours with equal index puts it back together as one segment.
        if (!segments.empty() && segments.back().index == index &&
            std::uint64_t{segments.back().end} + 1 == point) {
            segments.back().end = end;
        } else {
            segments.push_back({start, end, index});
        }
    }
    return segments;
}

// Picks the last segment starting at or before the code, then checks that the code falls within
// it.
const CmapSegment* find_segment(const std::vector<CmapSegment>& segments, std::uint32_t code) {
    auto it =
        std::upper_bound(segments.begin(), segments.end(), code,
                         [](std::uint32_t key, const CmapSegment& s) { return key < s.start; });
    if (it == segments.begin()) return nullptr;
    --it;
    return code <= it->end ? &*it : nullptr;
}

}  // namespace

CmapDecoder CmapDecoder::identity_bytes() {
    CmapDecoder decoder;
    decoder.kind_ = Kind::IdentityBytes;
    return decoder;
}

CmapDecoder CmapDecoder::unavailable() { return CmapDecoder{}; }

// Builds segments for each byte length from 1 to 4. The index and the CMap are held in shared
// pointers, so copies of the decoder share them.
CmapDecoder CmapDecoder::parsed(ParsedCmap cmap) {
    CmapDecoder decoder;
    decoder.kind_ = Kind::Parsed;
    auto index = std::make_shared<Index>();
    for (std::uint8_t n = 1; n <= 4; ++n) {
        // Code spaces only answer "is this code inside", so any covering one will do.
        std::vector<CmapCodeSpace> spaces;
        for (const auto& space : cmap.code_spaces) {
            if (space.bytes == n) spaces.push_back(space);
        }
        index->code_spaces[n] = priority_segments(spaces, n);
        index->ranges[n] = priority_segments(cmap.ranges, n);
        index->notdef_ranges[n] = priority_segments(cmap.notdef_ranges, n);
    }
    decoder.cmap_ = std::make_shared<const ParsedCmap>(std::move(cmap));
    decoder.index_ = std::move(index);
    return decoder;
}

// Code lengths are tried shortest first. With a one-byte space <00>-<80> and a two-byte space
// <8140>-<9FFC>, bytes 81 40 fail at length 1 and are looked up as 0x8140. Lookups go in this
// order: single chars, ranges, notdef chars, notdef ranges. index_ and cmap_ are set only by
// parsed(), so this is only called for that kind.
std::optional<std::pair<std::uint8_t, std::uint16_t>> CmapDecoder::decode_one(
    ByteView bytes) const {
    for (std::uint8_t n = 1; n <= 4 && n <= bytes.size(); ++n) {
        if (index_->code_spaces[n].empty()) continue;
        const std::uint32_t code = read_big_endian(bytes.substr(0, n));
        if (!find_segment(index_->code_spaces[n], code)) continue;
        // The first code space containing the code decides, mapped or not.
        if (const auto cid = find_cmap_char(cmap_->chars, CmapCode{n, code})) {
            return std::pair{n, *cid};
        }
        if (const auto* segment = find_segment(index_->ranges[n], code)) {
            const CmapCidRange& range = cmap_->ranges[segment->index];
            // parse_cmap already checked that the last CID of the range fits, so the sum stays
            // within 16 bits.
            return std::pair{n, static_cast<std::uint16_t>(range.first_cid + (code - range.start))};
        }
        if (const auto cid = find_cmap_char(cmap_->notdef_chars, CmapCode{n, code})) {
            return std::pair{n, *cid};
        }
        if (const auto* segment = find_segment(index_->notdef_ranges[n], code)) {
            return std::pair{n, cmap_->notdef_ranges[segment->index].cid};
        }
        // A code inside a code space that has no mapping gives none, and that fails the whole
        // string in decode.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint16_t>> CmapDecoder::decode(ByteView bytes) const {
    std::vector<std::uint16_t> cids;
    switch (kind_) {
        case Kind::Unavailable:
            return std::nullopt;
        case Kind::IdentityBytes:
            cids.reserve(bytes.size() / 2 + 1);
            // Bytes are read in pairs, and a trailing odd byte is read on its own; 01 02 03 gives
            // 0x0102 and 0x0003.
            for (std::size_t i = 0; i < bytes.size(); i += 2) {
                cids.push_back(static_cast<std::uint16_t>(
                    read_big_endian(bytes.substr(i, std::min<std::size_t>(2, bytes.size() - i)))));
            }
            return cids;
        case Kind::Parsed:
            // A byte sequence that fits no code space fails the whole decode. Empty input gives an
            // empty list.
            for (std::size_t i = 0; i < bytes.size();) {
                const auto one = decode_one(bytes.substr(i));
                if (!one) return std::nullopt;
                cids.push_back(one->second);
                i += one->first;
            }
            return cids;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> CmapDecoder::code_lengths(ByteView bytes) const {
    std::vector<std::uint8_t> lengths;
    switch (kind_) {
        case Kind::Unavailable:
            return std::nullopt;
        case Kind::IdentityBytes:
            // These lengths match the pairing in decode: two per full pair and one for a trailing
            // odd byte.
            lengths.assign(bytes.size() / 2, 2);
            if (bytes.size() % 2 != 0) lengths.push_back(1);
            return lengths;
        case Kind::Parsed:
            for (std::size_t i = 0; i < bytes.size();) {
                const auto one = decode_one(bytes.substr(i));
                if (!one) return std::nullopt;
                lengths.push_back(one->first);
                i += one->first;
            }
            return lengths;
    }
    return std::nullopt;
}

// The bytes are cut at the lengths code_lengths reports, so the codes always add up to the input.
std::optional<std::vector<ByteString>> CmapDecoder::codes(ByteView bytes) const {
    const auto lengths = code_lengths(bytes);
    if (!lengths) return std::nullopt;
    std::vector<ByteString> codes;
    codes.reserve(lengths->size());
    std::size_t position = 0;
    for (const std::uint8_t length : *lengths) {
        codes.emplace_back(bytes.substr(position, length));
        position += length;
    }
    return codes;
}

// A successful decode larger than the limit is an error. If decoding fails without reaching the
// ceiling, the stored bytes are used instead, or an empty string when those cannot be read.
// decoded_data, when given, reports which of the two was returned.
Result<ByteString> decode_cmap_stream(const LoadedDocument& document, const PdfObject& stream,
                                      const SafetyLimits& limits, bool* decoded_data) {
    const std::uint64_t limit = limits.max_decoded_stream_size;
    if (decoded_data != nullptr) *decoded_data = false;
    auto decoded = document.decode_stream(stream, limit);
    if (decoded) {
        if (decoded->size() > limit) return PdfError::font_decode_limit(limit);
        if (decoded_data != nullptr) *decoded_data = true;
        return std::move(*decoded);
    }
    // Stored data longer than the limit would exceed it as soon as it stood in for the
    // decoded bytes.
    if (decoded.error().ceiling_exceeded || stream.raw_stream_length() > limit) {
        return PdfError::font_decode_limit(limit);
    }
    return document.raw_stream_data(stream).value_or(ByteString{});
}

namespace {

CmapDecoder decoder_from_program(ByteView program) {
    std::set<ByteString> active_names;
    auto parsed = parse_cmap_with_bases(program, active_names, 0);
    if (!parsed) return CmapDecoder::unavailable();
    return CmapDecoder::parsed(std::move(*parsed));
}

// Any mapping keyword counts, whatever its count or entries. Code space sections alone do not
// count.
bool has_mapping_section(ByteView program) {
    CmapTokenizer tokens(program, true);
    while (const auto token = tokens.next()) {
        if (*token == "begincidchar" || *token == "begincidrange" || *token == "beginnotdefchar" ||
            *token == "beginnotdefrange") {
            return true;
        }
    }
    return false;
}

}  // namespace

// A missing /Encoding, a null, an unknown name or an object of another type gives an unavailable
// decoder, not an error. Only resolution and decode-limit errors are returned.
Result<CmapDecoder> resolve_cmap_decoder(const LoadedDocument& document,
                                         const std::optional<PdfObject>& encoding,
                                         const SafetyLimits& limits) {
    if (!encoding) return CmapDecoder::unavailable();
    auto value = resolve_optional(document, *encoding, limits.max_reference_depth);
    if (!value) return std::move(value).error();
    if (!value->has_value()) return CmapDecoder::unavailable();
    const PdfObject& resolved = **value;
    if (const auto name = resolved.as_name()) {
        if (is_identity_name(*name)) return CmapDecoder::identity_bytes();
        const auto text = predefined_cmaps::get(*name);
        if (!text) return CmapDecoder::unavailable();
        return decoder_from_program(*text);
    }
    if (!resolved.is_stream()) return CmapDecoder::unavailable();
    auto program = decode_cmap_stream(document, resolved, limits);
    if (!program) return std::move(program).error();
    // A program that only names an Identity base adds nothing to it.
    const auto base = cmap_usecmap_name(*program);
    if (base && is_identity_name(*base) && !has_mapping_section(*program)) {
        return CmapDecoder::identity_bytes();
    }
    return decoder_from_program(*program);
}

// Returns the token just before the first "usecmap", with one leading '/' removed. When "usecmap"
// is the first token, the result is none.
std::optional<ByteString> cmap_usecmap_name(ByteView bytes) {
    CmapTokenizer tokens(bytes, true);
    std::optional<ByteView> previous;
    while (const auto token = tokens.next()) {
        if (*token == "usecmap") {
            if (!previous) return std::nullopt;
            ByteView name = *previous;
            if (!name.empty() && name.front() == '/') name.remove_prefix(1);
            return ByteString(name);
        }
        previous = token;
    }
    return std::nullopt;
}

std::int64_t cmap_content_wmode(ByteView bytes) {
    // A program may write "/WMode 1 def" or "1 /WMode exch def"; as in PostScript, the last
    // definition holds.
    std::int64_t wmode = 0;
    CmapTokenizer tokens(bytes, true);
    std::array<std::optional<ByteView>, 4> last;
    while (const auto token = tokens.next()) {
        // The last four tokens slide along. For "/WMode 1 def" the window ends /WMode, 1, def and
        // the operand is "1"; for "1 /WMode exch def" it is 1, /WMode, exch, def, and the operand
        // is "1" from the first slot.
        last = {last[1], last[2], last[3], token};
        if (*token != "def" || last[1] != "/WMode") continue;
        const std::optional<ByteView> operand = last[2] == "exch" ? last[0] : last[2];
        // A missing or non-integer operand leaves the previous value in place.
        if (const auto value = parse_postscript_integer(operand.value_or(ByteView()))) {
            wmode = *value;
        }
    }
    return wmode;
}

namespace {

// The operators of a CMap file (Adobe Technical Note #5014) and the few PostScript operators
// its resource framing uses.
constexpr std::array<std::string_view, 45> kCmapVocabulary = {
    "begincmap", "endcmap", "usecmap", "usefont",
    "begincodespacerange", "endcodespacerange", "begincidchar", "endcidchar",
    "begincidrange", "endcidrange", "beginnotdefchar", "endnotdefchar",
    "beginnotdefrange", "endnotdefrange", "beginbfchar", "endbfchar",
    "beginbfrange", "endbfrange", "beginrearrangedfont", "endrearrangedfont",
    "beginusematrix", "endusematrix", "findresource", "defineresource",
    "resourcestatus", "begin", "end", "dict",
    "def", "currentdict", "dup", "exch",
    "pop", "readonly", "known", "where",
    "if", "ifelse", "not", "userdict",
    "true", "false", "null", "CMapName",
    "mark"};

// A point is required, so "1e5" and "15" are not reals, while ".5", "5." and "-1.5e-3" are. A lone
// "." is rejected.
bool is_postscript_real(ByteView token) {
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) token.remove_prefix(1);
    const std::size_t exponent = token.find_first_of("eE");
    ByteView mantissa = token.substr(0, exponent);
    const std::size_t point = mantissa.find('.');
    if (point == ByteView::npos) return false;
    const ByteView whole = mantissa.substr(0, point);
    const ByteView fraction = mantissa.substr(point + 1);
    if (whole.empty() && fraction.empty()) return false;
    if ((!whole.empty() && !all_digits(whole)) || (!fraction.empty() && !all_digits(fraction))) {
        return false;
    }
    if (exponent == ByteView::npos) return true;
    ByteView power = token.substr(exponent + 1);
    if (!power.empty() && (power.front() == '+' || power.front() == '-')) power.remove_prefix(1);
    return all_digits(power);
}

}  // namespace

// Names, hex strings, brackets, integers, reals and text inside literal strings all pass. Any
// other token must be one of the listed operators.
bool cmap_uses_only_cmap_operators(ByteView bytes) {
    CmapTokenizer tokens(bytes, true);
    // Literal strings may hold any text and need not be one token; their parentheses nest.
    std::uint64_t string_depth = 0;
    while (const auto token = tokens.next()) {
        // Depth is tracked across tokens: in "(Adobe Japan1)", "(Adobe" opens depth 1 and
        // "Japan1)" closes it. "\)" does not close.
        if (string_depth > 0 || token->front() == '(') {
            bool escaped = false;
            for (const char c : *token) {
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '(') {
                    ++string_depth;
                } else if (c == ')' && string_depth > 0) {
                    --string_depth;
                }
            }
            continue;
        }
        const char first = token->front();
        if (first == '/' || first == '<' || first == '>' || first == '[' || first == ']' ||
            first == '{' || first == '}') {
            continue;
        }
        if (parse_postscript_integer(*token) || is_postscript_real(*token)) continue;
        if (std::find(kCmapVocabulary.begin(), kCmapVocabulary.end(), *token) ==
            kCmapVocabulary.end()) {
            return false;
        }
    }
    return true;
}

// Code space entries are ignored. A range counts as its first CID plus its code span, capped at
// the 32-bit maximum, and a malformed code pair counts the first CID alone. CIDs beyond
// kMaximumCid are kept, but text too large for parse_cmap_integer is skipped.
std::optional<std::uint32_t> cmap_maximal_cid(ByteView bytes) {
    std::optional<std::uint32_t> maximum;
    for_each_section_entry(bytes, false, [&](Section section, const std::array<ByteView, 3>& e) {
        std::optional<std::uint32_t> cid;
        switch (section) {
            case Section::CodeSpace:
                return;
            case Section::CidChar:
            case Section::NotDefChar:
                cid = parse_cmap_integer(e[1]);
                break;
            case Section::NotDefRange:
                cid = parse_cmap_integer(e[2]);
                break;
            case Section::CidRange: {
                const auto first = parse_cmap_integer(e[2]);
                if (!first) return;
                const auto low = parse_cmap_code(e[0]);
                const auto high = parse_cmap_code(e[1]);
                std::uint64_t span = 0;
                if (low && high && high->second > low->second) span = high->second - low->second;
                cid = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                    std::uint64_t{*first} + span, std::numeric_limits<std::uint32_t>::max()));
                break;
            }
        }
        if (cid && (!maximum || *cid > *maximum)) maximum = cid;
    });
    return maximum;
}

// The first value of each key wins. Registry and ordering must each be a single parenthesised
// token, and all three keys must be found for a result.
std::optional<CidSystemInfo> cmap_bytes_system_info(ByteView bytes) {
    std::optional<ByteString> registry;
    std::optional<ByteString> ordering;
    std::optional<std::int64_t> supplement;
    CmapTokenizer tokens(bytes, true);
    std::optional<ByteView> previous;
    while (const auto token = tokens.next()) {
        if (previous == "/Registry" && !registry) registry = parenthesised(*token);
        if (previous == "/Ordering" && !ordering) ordering = parenthesised(*token);
        if (previous == "/Supplement" && !supplement) {
            if (const auto n = parse_cmap_integer(*token)) supplement = *n;
        }
        previous = token;
    }
    if (!registry || !ordering || !supplement) return std::nullopt;
    return CidSystemInfo{std::move(*registry), std::move(*ordering), supplement};
}

// When the flag says the dictionary is a CMap, a one-element array holding the dictionary is
// unwrapped. A missing dictionary, or a registry or ordering that is not a string, gives an empty
// optional rather than an error.
Result<std::optional<CidSystemInfo>> cid_system_info(const LoadedDocument& document,
                                                     const PdfObject& dictionary,
                                                     const SafetyLimits& limits, bool cmap) {
    const std::uint64_t depth = limits.max_reference_depth;
    auto info = resolved_entry(document, dictionary, "CIDSystemInfo", depth);
    if (!info) return std::move(info).error();
    // A CMap's entry may be an array holding the dictionary (ISO 32000-1 9.7.3).
    if (cmap && info->has_value() && (*info)->is_array() && (*info)->size() == 1) {
        info = resolve_optional(document, (*info)->at(0), depth);
        if (!info) return std::move(info).error();
    }
    if (!info->has_value() || !(*info)->is_dictionary()) return std::optional<CidSystemInfo>();
    auto registry = resolved_entry(document, **info, "Registry", depth);
    if (!registry) return std::move(registry).error();
    auto ordering = resolved_entry(document, **info, "Ordering", depth);
    if (!ordering) return std::move(ordering).error();
    auto supplement = resolved_integer(document, **info, "Supplement", depth);
    if (!supplement) return std::move(supplement).error();
    const auto registry_text = registry->has_value() ? (*registry)->as_string() : std::nullopt;
    const auto ordering_text = ordering->has_value() ? (*ordering)->as_string() : std::nullopt;
    if (!registry_text || !ordering_text) return std::optional<CidSystemInfo>();
    return std::optional<CidSystemInfo>(CidSystemInfo{*registry_text, *ordering_text, *supplement});
}

// A name is returned as it stands. A stream gives its own /CMapName, and anything else gives none.
Result<std::optional<ByteString>> resolved_cmap_reference_name(const LoadedDocument& document,
                                                               const PdfObject& stream,
                                                               const SafetyLimits& limits) {
    auto reference = resolved_entry(document, stream, "UseCMap", limits.max_reference_depth);
    if (!reference) return std::move(reference).error();
    if (!reference->has_value()) return std::optional<ByteString>();
    if (auto name = (*reference)->as_name()) return name;
    if (!(*reference)->is_stream()) return std::optional<ByteString>();
    return resolved_name(document, **reference, "CMapName", limits.max_reference_depth);
}

bool is_pdfa_2_3_predefined_cmap(ByteView name) { return predefined_cmaps::in_table_118(name); }

// Every stream with a /CMapName key is checked as an embedded CMap, and each gives at most one
// failure. A decode-limit or resolution error stops the whole scan.
Result<std::vector<RuleFailure>> inspect_all_embedded_cmap_cids(const LoadedDocument& document,
                                                                const SafetyLimits& limits) {
    std::vector<RuleFailure> failures;
    for (const PdfObjectId& id : document.object_ids()) {
        const auto object = document.object(id);
        if (!object || !object->is_stream() || !object->has_key("CMapName")) continue;
        auto program = decode_cmap_stream(document, *object, limits);
        if (!program) return std::move(program).error();
        const auto maximum = cmap_maximal_cid(*program);
        if (!maximum || *maximum <= kMaximumCid) continue;
        failures.push_back(
            RuleFailure{format_text("embedded CMap stream {} {} contains a CID greater than 65,535",
                                    id.object_number, id.generation),
                        id});
    }
    return failures;
}

}  // namespace vorn
