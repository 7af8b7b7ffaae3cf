/*
 * Parses the bfchar and bfrange sections of a ToUnicode CMap into a sorted table and answers
 * lookups on it. Hex tokens are decoded into one shared byte pool. Each entry becomes a Source:
 * its code and its value are each stored as pool bytes ahead of a numeric tail of up to four
 * bytes. Each mapping is a Source index plus an offset added to both tails. After parsing,
 * mappings get a 64-bit key and are sorted and deduplicated, so find can binary-search them;
 * value_of and facts rebuild a value on demand, resuming from a UTF-16 state precomputed for the
 * value's prefix.
 */
#include "vorn/fonts/unicode_cmap.hpp"

#include <algorithm>
#include <cstring>

#include "vorn/fonts/cmaps.hpp"

namespace vorn {
namespace {

// Any character that is not a hex digit yields nothing, and the whole hex string is then rejected.
std::optional<std::uint8_t> hex_digit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

// PostScript white space, NUL included; it is skipped between the digits of a hex string.
bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\0';
}

// "<" + a non-zero even number of hex digits (white space between them ignored) + ">",
// appended to `out` as bytes.
bool append_hex_bytes(ByteView token, ByteString& out) {
    if (token.size() < 2 || token.front() != '<' || token.back() != '>') return false;
    // Bytes are appended in place; on any failure `out` is cut back to this size, so the pool is
    // left exactly as it was.
    const std::size_t start = out.size();
    int pending = -1;  // the high digit of a byte in progress
    for (const char c : token.substr(1, token.size() - 2)) {
        if (is_white_space(c)) continue;
        const auto digit = hex_digit(c);
        if (!digit) {
            out.resize(start);
            return false;
        }
        // Two digits make one byte, high digit first: "<4F>" appends 0x4F.
        if (pending >= 0) {
            out.push_back(static_cast<char>((pending << 4) | *digit));
            pending = -1;
        } else {
            pending = *digit;
        }
    }
    // An odd digit count or no digits at all rejects the token, so "<4>" and "<>" both leave `out`
    // unchanged.
    if (pending >= 0 || out.size() == start) {
        out.resize(start);
        return false;
    }
    return true;
}

// The numeric tail covers the last bytes of a code or value, at most four so it fits a uint32: a
// six-byte value has a two-byte prefix and a four-byte tail.
std::uint8_t tail_length(std::size_t length) {
    return static_cast<std::uint8_t>(std::min<std::size_t>(4, length));
}

// Big-endian, so bytes 01 02 read as 0x0102; an empty view reads as 0.
std::uint32_t read_tail(ByteView bytes) {
    std::uint32_t value = 0;
    for (const char c : bytes) value = (value << 8) | static_cast<std::uint8_t>(c);
    return value;
}

// Writes the low `length` bytes of `value` big-endian into out[0..length), dropping higher bits:
// 0x1234 with length 2 gives 12 34.
void write_tail(std::uint32_t value, std::uint8_t length, unsigned char out[4]) {
    for (int i = length - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

bool is_reserved_unit(std::uint16_t unit) {
    return unit == 0x0000 || unit == 0xFEFF || unit == 0xFFFE;
}

// The Private Use Area of the Basic Multilingual Plane and of planes 15 and 16.
bool is_private_use(std::uint32_t code_point) {
    return (code_point >= 0xE000 && code_point <= 0xF8FF) ||
           (code_point >= 0xF0000 && code_point <= 0xFFFFD) ||
           (code_point >= 0x100000 && code_point <= 0x10FFFD);
}

// A UTF-16 reader fed one unit at a time; it remembers only what the next unit needs.
struct Utf16Scan {
    // Once set, it stays set: later units are still checked for reserved values, but not for
    // pairing or the Private Use Area.
    bool invalid = false;
    bool pending = false;
    std::uint16_t high = 0;
    bool reserved = false;
    bool pua = false;

    void feed(std::uint16_t unit) {
        // Reserved units are noted before the invalid check, so they count even after the sequence
        // has gone bad.
        reserved = reserved || is_reserved_unit(unit);
        if (invalid) return;
        if (pending) {
            if (unit < 0xDC00 || unit > 0xDFFF) {
                invalid = true;
                return;
            }
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            const std::uint32_t code_point =
                0x10000 + ((std::uint32_t{high} - 0xD800) << 10) + (unit - 0xDC00);
            pua = pua || is_private_use(code_point);
            pending = false;
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            pending = true;
            high = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // A low surrogate with no high surrogate before it.
            invalid = true;
        } else {
            pua = pua || is_private_use(unit);
        }
    }
    void feed_bytes(const unsigned char* bytes, std::size_t length) {
        // Units are read big-endian in pairs, and a final odd byte is ignored, so callers must
        // check the parity of the length themselves.
        for (std::size_t i = 0; i + 1 < length; i += 2) {
            feed(static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1]));
        }
    }
    bool valid_end() const { return !invalid && !pending; }
};

// Orders two byte strings lexicographically, each given as a prefix view followed by a tail array;
// a string that is a prefix of the other sorts first. A tail may be null when its length is zero,
// because it is then never read.
int compare_parts(ByteView a_prefix, const unsigned char* a_tail, std::size_t a_tail_length,
                  ByteView b_prefix, const unsigned char* b_tail, std::size_t b_tail_length) {
    const std::size_t a_length = a_prefix.size() + a_tail_length;
    const std::size_t b_length = b_prefix.size() + b_tail_length;
    const std::size_t shared = std::min(a_length, b_length);
    for (std::size_t i = 0; i < shared; ++i) {
        const unsigned char a = i < a_prefix.size() ? static_cast<unsigned char>(a_prefix[i])
                                                    : a_tail[i - a_prefix.size()];
        const unsigned char b = i < b_prefix.size() ? static_cast<unsigned char>(b_prefix[i])
                                                    : b_tail[i - b_prefix.size()];
        if (a != b) return a < b ? -1 : 1;
    }
    if (a_length == b_length) return 0;
    return a_length < b_length ? -1 : 1;
}

}  // namespace

bool valid_unicode_bytes(ByteView bytes) {
    // The odd-length check has to happen here, because feed_bytes would silently drop a trailing
    // byte.
    if (bytes.empty() || bytes.size() % 2 != 0) return false;
    Utf16Scan scan;
    scan.feed_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return scan.valid_end();
}

void UnicodeCmap::code_tail_bytes(const Mapping& mapping, unsigned char out[4]) const {
    const Source& source = sources_[mapping.source];
    // The tail plus the mapping's offset; the Source's code_tail already includes any
    // per-destination step.
    write_tail(source.code_tail + mapping.offset, source.code_tail_bytes, out);
}

// For example, <01 02> gives head 0x01020000 and key 0x0102000000000002. The zero padding, with
// the length below it, makes keys of codes up to four bytes order exactly as their bytes do: <01>
// sorts before <01 00> because the heads tie and 1 < 2.
std::uint64_t UnicodeCmap::code_key(ByteView code) {
    std::uint32_t head = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        head = (head << 8) | (i < code.size() ? static_cast<std::uint8_t>(code[i]) : 0);
    }
    return (std::uint64_t{head} << 32) | std::min<std::uint64_t>(code.size(), 0xFFFFFFFF);
}

std::uint64_t UnicodeCmap::mapping_key(const Mapping& mapping) const {
    const Source& source = sources_[mapping.source];
    unsigned char tail[4];
    write_tail(source.code_tail + mapping.offset, source.code_tail_bytes, tail);
    unsigned char head[4] = {0, 0, 0, 0};
    const std::size_t length = source.code_prefix + source.code_tail_bytes;
    // Builds the same key that code_key would give for the mapping's code, taking bytes from the
    // pool prefix and the rebuilt tail without materialising the code.
    for (std::size_t i = 0; i < 4 && i < length; ++i) {
        head[i] = i < source.code_prefix ? static_cast<unsigned char>(pool_[source.code_offset + i])
                                         : tail[i - source.code_prefix];
    }
    const std::uint32_t value = (std::uint32_t{head[0]} << 24) | (std::uint32_t{head[1]} << 16) |
                                (std::uint32_t{head[2]} << 8) | head[3];
    return (std::uint64_t{value} << 32) | std::min<std::uint64_t>(length, 0xFFFFFFFF);
}

int UnicodeCmap::compare_codes(const Mapping& a, const Mapping& b) const {
    // Equal first four bytes decide nothing for longer codes; only then are the bytes read.
    if ((a.key >> 32) != (b.key >> 32) ||
        ((a.key & 0xFFFFFFFF) <= 4 && (b.key & 0xFFFFFFFF) <= 4)) {
        return a.key < b.key ? -1 : (a.key > b.key ? 1 : 0);
    }
    unsigned char a_tail[4];
    unsigned char b_tail[4];
    code_tail_bytes(a, a_tail);
    code_tail_bytes(b, b_tail);
    const Source& sa = sources_[a.source];
    const Source& sb = sources_[b.source];
    return compare_parts(ByteView(pool_).substr(sa.code_offset, sa.code_prefix), a_tail,
                         sa.code_tail_bytes, ByteView(pool_).substr(sb.code_offset, sb.code_prefix),
                         b_tail, sb.code_tail_bytes);
}

int UnicodeCmap::compare_code(const Mapping& mapping, ByteView code) const {
    const std::uint64_t key = code_key(code);
    // Works like compare_codes, but against a code given directly, which has no separate tail.
    if ((mapping.key >> 32) != (key >> 32) ||
        ((mapping.key & 0xFFFFFFFF) <= 4 && code.size() <= 4)) {
        return mapping.key < key ? -1 : (mapping.key > key ? 1 : 0);
    }
    unsigned char tail[4];
    code_tail_bytes(mapping, tail);
    const Source& source = sources_[mapping.source];
    return compare_parts(ByteView(pool_).substr(source.code_offset, source.code_prefix), tail,
                         source.code_tail_bytes, code, nullptr, 0);
}

const UnicodeCmap::Mapping* UnicodeCmap::find(ByteView code) const {
    // This requires mappings_ sorted in compare_codes order with one entry per code, as parse
    // leaves it; lower_bound then lands on the only possible match.
    const auto it = std::lower_bound(
        mappings_.begin(), mappings_.end(), code,
        [this](const Mapping& mapping, ByteView key) { return compare_code(mapping, key) < 0; });
    if (it == mappings_.end() || compare_code(*it, code) != 0) return nullptr;
    return &*it;
}

UnicodeCmap::ValueFacts UnicodeCmap::facts(const Mapping& mapping) const {
    const Source& source = sources_[mapping.source];
    ValueFacts facts;
    facts.reserved = source.prefix_reserved;
    facts.pua = source.prefix_pua;
    // With a tail of min(4, length) bytes, an even total length always leaves an even prefix, so
    // no UTF-16 unit straddles prefix and tail. An odd length can never be valid and keeps `valid`
    // false.
    if ((source.value_prefix + source.value_tail_bytes) % 2 != 0) return facts;
    Utf16Scan scan;
    // Resumes the reader where the prefix left it, so each query scans at most the four tail
    // bytes, which are the only bytes that differ between mappings of one Source.
    scan.invalid = source.prefix_state == Utf16State::Invalid;
    scan.pending = source.prefix_state == Utf16State::PendingHigh;
    scan.high = source.prefix_pending_unit;
    unsigned char tail[4];
    write_tail(source.value_tail + mapping.offset, source.value_tail_bytes, tail);
    scan.feed_bytes(tail, source.value_tail_bytes);
    facts.valid = scan.valid_end();
    facts.reserved = facts.reserved || scan.reserved;
    facts.pua = facts.pua || scan.pua;
    return facts;
}

ByteString UnicodeCmap::value_of(const Mapping& mapping) const {
    const Source& source = sources_[mapping.source];
    ByteString value(ByteView(pool_).substr(source.value_offset, source.value_prefix));
    unsigned char tail[4];
    write_tail(source.value_tail + mapping.offset, source.value_tail_bytes, tail);
    value.append(reinterpret_cast<const char*>(tail), source.value_tail_bytes);
    return value;
}

std::optional<ByteString> UnicodeCmap::value(ByteView code) const {
    const Mapping* mapping = find(code);
    if (!mapping) return std::nullopt;
    return value_of(*mapping);
}

bool UnicodeCmap::maps_usable(ByteView code) const {
    const Mapping* mapping = find(code);
    return mapping && facts(*mapping).valid;
}

bool UnicodeCmap::maps_pua(ByteView code) const {
    const Mapping* mapping = find(code);
    return mapping && facts(*mapping).pua;
}

Result<std::optional<UnicodeCmap>> UnicodeCmap::parse(ByteView bytes, const SafetyLimits& limits) {
    // Returned as a successful Result holding no map; errors are kept for the mapping limit alone.
    const std::optional<UnicodeCmap> malformed;
    UnicodeCmap map;
    std::uint64_t count = 0;
    // Adds `n` mappings to the count before they are stored.
    auto admit = [&](std::uint64_t n) -> Status {
        const std::uint64_t next = count + n;
        // `next < count` catches wraparound, and the error then reports kUnlimited instead of a
        // wrapped number.
        if (next < count || next > limits.max_unicode_cmap_mappings) {
            return PdfError::unicode_cmap_mapping_limit(next < count ? kUnlimited : next,
                                                        limits.max_unicode_cmap_mappings);
        }
        count = next;
        return {};
    };
    // One source over pool bytes: a code (its tail advanced by `code_step`) and a value.
    auto add_source = [&](std::size_t code_offset, std::size_t code_length, std::uint32_t code_step,
                          std::size_t value_offset, std::size_t value_length) {
        Source source;
        const ByteView pool(map.pool_);
        source.code_offset = code_offset;
        source.code_tail_bytes = tail_length(code_length);
        source.code_prefix = code_length - source.code_tail_bytes;
        // The step is folded into the tail here. Mapping k of an array range therefore gets its
        // own Source with step k and offset 0, while a plain range shares one Source with offsets
        // 0..k.
        source.code_tail =
            read_tail(pool.substr(code_offset + source.code_prefix, source.code_tail_bytes)) +
            code_step;
        source.value_offset = value_offset;
        source.value_tail_bytes = tail_length(value_length);
        source.value_prefix = value_length - source.value_tail_bytes;
        source.value_tail =
            read_tail(pool.substr(value_offset + source.value_prefix, source.value_tail_bytes));
        Utf16Scan scan;
        // Only the value prefix is scanned here, once per Source; facts later feeds the
        // per-mapping tail.
        scan.feed_bytes(reinterpret_cast<const unsigned char*>(pool.data() + value_offset),
                        source.value_prefix);
        source.prefix_state = scan.invalid   ? Utf16State::Invalid
                              : scan.pending ? Utf16State::PendingHigh
                                             : Utf16State::Ready;
        source.prefix_pending_unit = scan.high;
        source.prefix_reserved = scan.reserved;
        source.prefix_pua = scan.pua;
        map.sources_.push_back(source);
        // The index of the new Source, which Mapping::source refers to.
        return static_cast<std::uint32_t>(map.sources_.size() - 1);
    };
    // Appends a hex string token's bytes to the pool: (offset, length), or nothing.
    auto read_hex = [&](const std::optional<ByteView>& token)
        -> std::optional<std::pair<std::size_t, std::size_t>> {
        const std::size_t offset = map.pool_.size();
        // On failure append_hex_bytes has already restored the pool, so a rejected token leaves no
        // bytes behind.
        if (!token || !append_hex_bytes(*token, map.pool_)) return std::nullopt;
        return std::pair{offset, map.pool_.size() - offset};
    };

    CmapTokenizer tokens(bytes, true);
    std::optional<ByteView> previous;
    // A count is accepted only as the token right before "beginbfchar" or "beginbfrange"; every
    // other token is skipped.
    while (const auto token = tokens.next()) {
        const bool bfchar = *token == "beginbfchar";
        const bool bfrange = *token == "beginbfrange";
        const auto entries =
            previous && (bfchar || bfrange) ? parse_cmap_integer(*previous) : std::nullopt;
        previous = token;
        if (!entries) continue;
        // The entries consumed below will lie between this keyword and the next token, so the
        // keyword must not be treated as the previous token.
        previous.reset();
        // Exactly this many entries are read, whatever follows. If the stream holds fewer, the end
        // keyword is read as a hex string and the map is malformed.
        for (std::uint32_t e = 0; e < *entries; ++e) {
            const auto code = read_hex(tokens.next());
            if (!code) return malformed;
            if (bfchar) {
                const auto value = read_hex(tokens.next());
                if (!value) return malformed;
                if (auto admitted = admit(1); !admitted) return std::move(admitted).error();
                const auto source =
                    add_source(code->first, code->second, 0, value->first, value->second);
                map.mappings_.push_back({source, 0, 0});
                continue;
            }
            const auto high = read_hex(tokens.next());
            if (!high) return malformed;
            const ByteView low_bytes = ByteView(map.pool_).substr(code->first, code->second);
            const ByteView high_bytes = ByteView(map.pool_).substr(high->first, high->second);
            // ByteView comparison is byte-wise, so a low code above its high code, such as <0100>
            // <00FF>, is malformed.
            if (low_bytes.size() != high_bytes.size() || low_bytes > high_bytes) return malformed;
            const std::uint8_t tail = tail_length(low_bytes.size());
            // For example, <0000> <00FF> gives span 255, i.e. 256 codes; a range of more than
            // 65,536 codes is malformed.
            const std::uint32_t span = read_tail(high_bytes.substr(high_bytes.size() - tail)) -
                                       read_tail(low_bytes.substr(low_bytes.size() - tail));
            if (span > 0xFFFF) return malformed;
            // The high code has done its work; only the low code and destinations stay.
            map.pool_.resize(high->first);
            const auto destination = tokens.next();
            if (destination && *destination == "[") {
                // One destination per code, in order; codes past the last have none.
                std::vector<std::pair<std::size_t, std::size_t>> values;
                while (true) {
                    const auto element = tokens.next();
                    if (element && *element == "]") break;
                    const auto value = read_hex(element);
                    if (!value) return malformed;
                    // Only the first span + 1 destinations are kept; any extra one, just appended
                    // by read_hex, is cut off the pool's end at once. An array that never closes
                    // ends with read_hex of nothing and makes the map malformed.
                    if (values.size() <= span) {
                        values.push_back(*value);
                    } else {
                        map.pool_.resize(value->first);
                    }
                }
                // The whole range counts against the limit even when the array is shorter. For
                // example, <10> <12> [<0041> <0042>] admits 3 mappings, stores 0x10→0041 and
                // 0x11→0042, and leaves 0x12 unmapped.
                if (auto admitted = admit(std::uint64_t{span} + 1); !admitted) {
                    return std::move(admitted).error();
                }
                for (std::uint32_t k = 0; k < values.size(); ++k) {
                    const auto source =
                        add_source(code->first, code->second, k, values[k].first, values[k].second);
                    map.mappings_.push_back({source, 0, 0});
                }
                continue;
            }
            const auto value = read_hex(destination);
            if (!value) return malformed;
            if (auto admitted = admit(std::uint64_t{span} + 1); !admitted) {
                return std::move(admitted).error();
            }
            const auto source =
                add_source(code->first, code->second, 0, value->first, value->second);
            // ISO 32000-1 9.10.3: only the destination's last byte is incremented, and never
            // past 255; codes whose destination would go further have no mapping.
            const auto last =
                static_cast<std::uint8_t>(map.pool_[value->first + value->second - 1]);
            // For example, <20> <2F> <00FE> has last byte 0xFE, so mapped = min(15, 1) = 1 and
            // only 0x20→00FE and 0x21→00FF are stored. Keeping last + k within a byte means the
            // offset never carries into the bytes ahead of it.
            const std::uint32_t mapped = std::min<std::uint32_t>(span, 255u - last);
            for (std::uint32_t k = 0; k <= mapped; ++k) map.mappings_.push_back({source, k, 0});
        }
    }
    // A CMap without a single mapping counts as malformed.
    if (map.mappings_.empty()) return malformed;

    bool short_codes = true;
    // Keys are computed only now, once every pool byte is final.
    for (Mapping& mapping : map.mappings_) {
        mapping.key = map.mapping_key(mapping);
        short_codes = short_codes && (mapping.key & 0xFFFFFFFF) <= 4;
    }
    // Codes of up to four bytes order by their key alone, which the sort can compare inline;
    // and maps usually list their codes in order already (a full range of two-byte codes
    // holds 65,536 of them), which one pass finds without sorting.
    const auto sort_by = [&map](auto less) {
        // The order check is a single pass. stable_sort keeps equal codes in file order, which the
        // deduplication below depends on.
        if (!std::is_sorted(map.mappings_.begin(), map.mappings_.end(), less)) {
            std::stable_sort(map.mappings_.begin(), map.mappings_.end(), less);
        }
    };
    if (short_codes) {
        sort_by([](const Mapping& a, const Mapping& b) { return a.key < b.key; });
    } else {
        sort_by([&map](const Mapping& a, const Mapping& b) { return map.compare_codes(a, b) < 0; });
    }
    std::vector<Mapping> unique;
    unique.reserve(map.mappings_.size());
    // Of each run of equal codes only the last one is kept; together with the stable sort, this
    // makes the entry written last in the file win.
    for (std::size_t i = 0; i < map.mappings_.size(); ++i) {
        if (i + 1 < map.mappings_.size() &&
            (short_codes ? map.mappings_[i].key == map.mappings_[i + 1].key
                         : map.compare_codes(map.mappings_[i], map.mappings_[i + 1]) == 0)) {
            continue;
        }
        unique.push_back(map.mappings_[i]);
    }
    map.mappings_ = std::move(unique);
    // A value that is no valid UTF-16 leaves its code unusable; only the codes a font shows
    // matter for that, while reserved values count wherever they stand.
    for (const Mapping& mapping : map.mappings_) {
        // Every remaining mapping's value is scanned once, so the flag does not depend on which
        // codes are later asked about.
        map.has_reserved_values_ = map.has_reserved_values_ || map.facts(mapping).reserved;
    }
    return std::optional<UnicodeCmap>(std::move(map));
}

}  // namespace vorn
