/*
 * Turns bytes of the file's object syntax into RawValue trees. RawParser::parse_value skips
 * white-space and comments, then dispatches on the first byte to the string, name,
 * number-or-reference, array and dictionary readers here. Each reader moves the shared cursor past
 * what it read, or leaves it where reading stopped. Arrays and dictionaries recurse into
 * parse_value one level deeper, borrow the parser's per-level buffers, and share the node counter
 * that bounds total work. Readers set the irregular flag for input they accept but the object
 * reader may read otherwise, and return RawOther for tokens they cannot classify.
 */
#include "vorn/model/raw_value.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace vorn {
namespace {

// Unsigned 128 bits hold the magnitude of the most negative RawInteger, 2^127, which the signed
// type cannot.
__extension__ typedef unsigned __int128 RawUnsigned;

// Nested values are parsed, destroyed and later walked recursively, so the stack must stay
// bounded even when a caller lifts the depth limit. Real documents nest a few dozen levels;
// at this ceiling a sanitizer build still fits in a 2 MiB stack.
constexpr std::uint64_t kNestingCeiling = 512;

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// kind() reads the variant index as the kind, so the two orders must agree.
template <RawValueKind K, class T>
constexpr bool kPayloadIs =
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(K), RawValue::Payload>, T>;
static_assert(kPayloadIs<RawValueKind::Null, RawNull> &&
              kPayloadIs<RawValueKind::Boolean, RawBoolean> &&
              kPayloadIs<RawValueKind::Integer, RawInteger> &&
              kPayloadIs<RawValueKind::Real, double> && kPayloadIs<RawValueKind::Name, RawName> &&
              kPayloadIs<RawValueKind::String, RawString> &&
              kPayloadIs<RawValueKind::Array, RawArray> &&
              kPayloadIs<RawValueKind::Dictionary, RawDictionary> &&
              kPayloadIs<RawValueKind::Reference, RawReference> &&
              kPayloadIs<RawValueKind::Other, RawOther> &&
              std::variant_size_v<RawValue::Payload> == 10);

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_eol_byte(char c) { return c == '\r' || c == '\n'; }

// Value of one hexadecimal digit in either case, or -1 for any other byte; callers use the -1 to
// tell a bad digit or a '#' that is no escape.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The offset test must come first, because compare() throws std::out_of_range for an offset past
// the end. An offset equal to the size is allowed, so a check at end of file simply fails.
bool starts_with_at(ByteView bytes, std::size_t offset, ByteView text) {
    return offset <= bytes.size() && bytes.size() - offset >= text.size() &&
           bytes.compare(offset, text.size(), text) == 0;
}

std::size_t skip_digits(ByteView bytes, std::size_t pos) {
    while (pos < bytes.size() && is_digit(bytes[pos])) ++pos;
    return pos;
}

// Accepts decimal digits only, with no sign. Empty input, a non-digit, or a value past 2^64-1
// gives none. The check before each step asks whether value*10+digit would pass the maximum: the
// 20 digits of 2^64-1 pass, and one more digit fails.
std::optional<std::uint64_t> parse_u64(ByteView digits) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (!is_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (kMaxU64 - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Empty or overflowing digits saturate to 2^64-1, so an oversized object number still compares
// above INT32_MAX and the reference check flags it.
std::uint64_t saturating_u64(ByteView digits) {
    const auto value = parse_u64(digits);
    return value ? *value : kMaxU64;
}

// Builds the value in the optional the parse returns: a value is moved once, into place,
// rather than through a payload and a value on its way out.
template <class T>
std::optional<RawValue> make_value(T&& item) {
    std::optional<RawValue> out(std::in_place);
    out->payload.template emplace<std::decay_t<T>>(std::forward<T>(item));
    return out;
}

// A failed value leaves the cursor where reading stopped. The object scan resumes from there,
// so bytes that one broken value swallowed are not read again for the next header, which
// keeps hostile files (thousands of unterminated strings, say) linear.
std::optional<RawValue> fail_at(RawParser& p, std::size_t pos) {
    p.position = pos;
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// Value parsing

[[gnu::noinline]] std::optional<RawValue> parse_literal_string(RawParser& p) {
    const ByteView b = p.bytes;
    // Starts past the opening '(' that parse_value saw; level counts open parentheses, 1 for that
    // one.
    std::size_t pos = static_cast<std::size_t>(p.position) + 1;
    std::uint64_t level = 1;
    RawString out;
    for (;;) {
        // Runs of plain bytes are copied whole.
        std::size_t run = pos;
        // The run stops at the four bytes that need handling. A bare LF needs none and is copied
        // within the run.
        while (run < b.size() && b[run] != '\\' && b[run] != '(' && b[run] != ')' &&
               b[run] != '\r') {
            ++run;
        }
        out.bytes.append(b.data() + pos, run - pos);
        pos = run;
        // Running off the end means no closing ')' was found. The value fails with the cursor at
        // the end, so an unterminated string consumes the rest of the bytes.
        if (pos >= b.size()) return fail_at(p, pos);
        const char c = b[pos++];
        if (c == '\\') {
            if (pos >= b.size()) return fail_at(p, pos);
            const char e = b[pos++];
            switch (e) {
                case 'n':
                    out.bytes.push_back('\n');
                    break;
                case 'r':
                    out.bytes.push_back('\r');
                    break;
                case 't':
                    out.bytes.push_back('\t');
                    break;
                case 'b':
                    out.bytes.push_back('\b');
                    break;
                case 'f':
                    out.bytes.push_back('\f');
                    break;
                // A backslash before CR, LF or CRLF continues the string and adds nothing.
                case '\r':
                    if (pos < b.size() && b[pos] == '\n') ++pos;
                    break;
                case '\n':
                    break;
                default:
                    // Takes up to three octal digits and drops the high bits: \101 gives 65, \777
                    // gives 511 & 0xFF = 255, and \0a gives NUL followed by a.
                    if (e >= '0' && e <= '7') {
                        unsigned value = static_cast<unsigned>(e - '0');
                        for (int extra = 0;
                             extra < 2 && pos < b.size() && b[pos] >= '0' && b[pos] <= '7';
                             ++extra) {
                            value = value * 8 + static_cast<unsigned>(b[pos++] - '0');
                        }
                        out.bytes.push_back(static_cast<char>(value & 0xFFu));
                    } else {
                        out.bytes.push_back(e);
                    }
                    break;
            }
        } else if (c == '(') {
            // Balanced inner parentheses are kept as bytes, so (a(b)c) reads as a(b)c. Each inner
            // level counts against maximum_depth, so with a limit of 1 any inner '(' fails the
            // string.
            if (level >= p.maximum_depth) return fail_at(p, pos);
            ++level;
            out.bytes.push_back(c);
        } else if (c == ')') {
            if (--level == 0) break;
            out.bytes.push_back(c);
        } else if (c == '\r') {
            if (pos < b.size() && b[pos] == '\n') ++pos;
            out.bytes.push_back('\n');
        } else {
            out.bytes.push_back(c);
        }
    }
    p.position = pos;
    return make_value(std::move(out));
}

[[gnu::noinline]] std::optional<RawValue> parse_hex_string(RawParser& p) {
    const ByteView b = p.bytes;
    std::size_t pos = static_cast<std::size_t>(p.position) + 1;
    RawString out;
    out.is_hex = true;
    int pending = -1;
    for (;;) {
        if (pos >= b.size()) return fail_at(p, pos);
        const char c = b[pos++];
        if (c == '>') break;
        if (is_pdf_whitespace(c)) continue;
        // hex_count counts every non-white-space character before '>', bad ones included.
        ++out.hex_count;
        int digit = hex_value(c);
        // A non-hex character still fills its nibble as 0, so <4G> decodes to 0x40 and flags the
        // parser.
        if (digit < 0) {
            p.irregular = true;
            out.contains_only_hex = false;
            digit = 0;
        }
        if (pending < 0) {
            pending = digit;
        } else {
            out.bytes.push_back(static_cast<char>(pending * 16 + digit));
            pending = -1;
        }
    }
    // An odd digit count pads the last nibble with 0: <4F6> gives 0x4F 0x60 with hex_count 3.
    if (pending >= 0) out.bytes.push_back(static_cast<char>(pending * 16));
    p.position = pos;
    return make_value(std::move(out));
}

[[gnu::noinline]] std::optional<RawValue> parse_name(RawParser& p) {
    const ByteView b = p.bytes;
    std::size_t pos = static_cast<std::size_t>(p.position) + 1;
    RawName out;
    // Most names hold no escape: taken whole.
    std::size_t end = pos;
    while (end < b.size() && !is_pdf_boundary(b[end]) && b[end] != '#') ++end;
    // The fast path ends here when the name reaches a boundary or the end without any '#'.
    // Otherwise the loop below rereads the name from its start.
    if (end >= b.size() || b[end] != '#') {
        out.bytes.assign(b.data() + pos, end - pos);
        p.position = end;
        return make_value(std::move(out));
    }
    while (pos < b.size() && !is_pdf_boundary(b[pos])) {
        const char c = b[pos];
        // An escape needs '#' followed by two hex digits inside the bytes. Anything else keeps the
        // '#' and flags the value: /A#4 reads as A#4, and /A#41 reads as AA.
        const int high = c == '#' && pos + 2 < b.size() ? hex_value(b[pos + 1]) : -1;
        const int low = high >= 0 ? hex_value(b[pos + 2]) : -1;
        if (low >= 0) {
            if (high == 0 && low == 0) p.irregular = true;
            out.bytes.push_back(static_cast<char>(high * 16 + low));
            pos += 3;
        } else {
            if (c == '#') p.irregular = true;
            out.bytes.push_back(c);
            ++pos;
        }
    }
    p.position = pos;
    return make_value(std::move(out));
}

// The token is an optional sign followed by decimal digits, as parse_number_or_reference hands it
// over. A bare sign, or a magnitude beyond 128 bits, gives none.
std::optional<RawInteger> parse_integer_token(ByteView token) {
    bool negative = false;
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
    if (token.empty()) return std::nullopt;
    // Up to 18 digits fit 64 bits without a check; only longer tokens need the wide, slow
    // arithmetic.
    if (token.size() <= 18) {
        std::uint64_t small = 0;
        for (const char c : token) small = small * 10 + static_cast<std::uint64_t>(c - '0');
        const auto value = static_cast<RawInteger>(small);
        return negative ? -value : value;
    }
    // The magnitude of the most negative value is one more than the largest positive one.
    const RawUnsigned limit = (RawUnsigned{1} << 127) - (negative ? 0 : 1);
    RawUnsigned magnitude = 0;
    for (const char c : token) {
        const auto digit = static_cast<RawUnsigned>(c - '0');
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<RawInteger>(magnitude);
    if (magnitude == (RawUnsigned{1} << 127)) return std::numeric_limits<RawInteger>::min();
    return -static_cast<RawInteger>(magnitude);
}

// `in_range` turns false when the value is beyond what a double holds (it then reads as
// infinity or zero).
std::optional<double> parse_real_token(ByteView token, bool& in_range) {
    bool negative = false;
    if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
        negative = token.front() == '-';
        token.remove_prefix(1);
    }
    // Up to 15 digits make an exact integer, and a power of ten up to 1e22 is exact, so their
    // quotient is the correctly rounded value, as the general conversion gives it.
    if (token.size() <= 16) {
        std::uint64_t digits = 0;
        std::size_t count = 0;
        std::size_t fraction = 0;
        bool seen_dot = false;
        bool plain = true;
        for (const char c : token) {
            if (c == '.' && !seen_dot) {
                seen_dot = true;
            } else if (c >= '0' && c <= '9') {
                digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
                ++count;
                if (seen_dot) ++fraction;
            } else {
                plain = false;
                break;
            }
        }
        if (plain && count > 0 && count <= 15) {
            static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4,  1e5,  1e6,  1e7,
                                                 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
            const double value = static_cast<double>(digits) / kPowers[fraction];
            return negative ? -value : value;
        }
    }
    double value = 0.0;
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec == std::errc::result_out_of_range) {
        in_range = false;
        // No exponent is ever written, so only a huge integer part overflows; a magnitude
        // below the smallest subnormal rounds to zero.
        const auto dot = token.find('.');
        const ByteView whole = token.substr(0, dot);
        const bool huge = whole.find_first_not_of('0') != ByteView::npos;
        value = huge ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc{} || end != token.data() + token.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

[[gnu::noinline]] std::optional<RawValue> parse_number_or_reference(RawParser& p) {
    const ByteView b = p.bytes;
    const std::size_t start = static_cast<std::size_t>(p.position);
    std::size_t pos = start;
    // parse_value has already seen a byte here, so reading b[pos] is in bounds. The scan takes one
    // optional sign, then digits and at most one dot.
    if (b[pos] == '+' || b[pos] == '-') ++pos;
    bool dot = false;
    std::uint64_t digits = 0;
    while (pos < b.size()) {
        if (is_digit(b[pos])) {
            ++digits;
        } else if (b[pos] == '.' && !dot) {
            dot = true;
        } else {
            break;
        }
        ++pos;
    }
    // A sign or dot with no digit fails, leaving the cursor after what was scanned.
    if (digits == 0) return fail_at(p, pos);
    const ByteView token = b.substr(start, pos - start);
    p.position = pos;
    // A number followed directly by a regular byte, as in 12abc, keeps 12 but flags the parser;
    // abc is left for the next read.
    if (pos < b.size() && !is_pdf_boundary(b[pos])) p.irregular = true;

    // Any dot makes the token a real, and no reference is tried. A real that cannot be parsed
    // becomes Other.
    if (dot) {
        bool in_range = true;
        const auto real = parse_real_token(token, in_range);
        if (!real || !in_range) p.irregular = true;
        if (!real) return make_value(RawOther{});
        return make_value(*real);
    }

    // `N G R` is only recognisable by looking past the first number.
    p.skip_space_and_comments();
    const std::size_t generation_start = static_cast<std::size_t>(p.position);
    const std::size_t generation_end = skip_digits(b, generation_start);
    if (generation_end > generation_start) {
        p.position = generation_end;
        p.skip_space_and_comments();
        if (p.consume_keyword("R")) {
            RawReference reference;
            // A negative object number stays 0 and a leading '+' is dropped, so -5 0 R gives
            // object 0 and +5 0 R gives object 5.
            if (token.front() != '-') {
                const ByteView number = token.front() == '+' ? token.substr(1) : token;
                reference.object_number = saturating_u64(number);
            }
            reference.generation =
                saturating_u64(b.substr(generation_start, generation_end - generation_start));
            // The generation must be followed by a boundary. In 12 0R the keyword matches right
            // after the 0, so the result is reference 12 0, flagged.
            const bool generation_bounded =
                generation_end < b.size() && is_pdf_boundary(b[generation_end]);
            if (!generation_bounded || reference.object_number == 0 ||
                reference.object_number > INT32_MAX || reference.generation > UINT16_MAX) {
                p.irregular = true;
            }
            return make_value(reference);
        }
    }
    // Without an R, the cursor goes back to just after the first number. The skipped white-space
    // and the second number are then read again as the next value.
    p.position = pos;

    const auto integer = parse_integer_token(token);
    // An integer outside 64 bits is kept at full width but flagged; one beyond 128 bits becomes
    // Other.
    if (!integer || *integer > INT64_MAX || *integer < INT64_MIN) p.irregular = true;
    if (!integer) return make_value(RawOther{});
    return make_value(*integer);
}

// The level's buffer, emptied; reached by index, since a nested container may grow the list.
template <class Buffers>
std::size_t claim_buffer(Buffers& buffers, std::uint64_t depth) {
    const auto level = static_cast<std::size_t>(depth);
    if (buffers.size() <= level) buffers.resize(level + 1);
    buffers[level].clear();
    return level;
}

template <class Item>
std::vector<Item> take_exact(std::vector<Item>& buffer) {
    std::vector<Item> out(std::make_move_iterator(buffer.begin()),
                          std::make_move_iterator(buffer.end()));
    buffer.clear();
    return out;
}

std::optional<RawValue> parse_array(RawParser& p, std::uint64_t depth) {
    // Skips the '['. If the bytes end before a ']', parse_value returns none and the array fails.
    ++p.position;
    const std::size_t level = claim_buffer(p.array_buffers, depth);
    for (;;) {
        p.skip_space_and_comments();
        if (!p.at_end() && p.bytes[static_cast<std::size_t>(p.position)] == ']') {
            ++p.position;
            return make_value(RawArray(take_exact(p.array_buffers[level])));
        }
        const std::uint64_t before = p.position;
        // Any failed element fails the whole array, and the cursor stays where that element
        // stopped.
        auto item = p.parse_value(depth + 1);
        if (!item) return std::nullopt;
        if (p.position == before) {
            // A stray delimiter yields an empty Other without moving, so the element would
            // repeat until the node limit ends the array; end it now the same way.
            p.nodes = std::max(p.nodes, p.maximum_nodes);
            // Raising nodes to the limit also fails every enclosing container, since their next
            // parse_value call sees the limit reached.
            return std::nullopt;
        }
        p.array_buffers[level].push_back(std::move(*item));
    }
}

std::optional<RawValue> parse_dictionary(RawParser& p, std::uint64_t depth) {
    p.position += 2;
    const std::size_t level = claim_buffer(p.dictionary_buffers, depth);
    for (;;) {
        p.skip_space_and_comments();
        if (starts_with_at(p.bytes, static_cast<std::size_t>(p.position), ">>")) {
            p.position += 2;
            return make_value(RawDictionary(take_exact(p.dictionary_buffers[level])));
        }
        auto key = p.parse_value(depth + 1);
        if (!key) return std::nullopt;
        auto* name = std::get_if<RawName>(&key->payload);
        // A key that is not a name fails the dictionary.
        if (name == nullptr) return std::nullopt;
        // A key with no value before '>>' still gets one. The '>' stops parse_value without moving
        // and yields a flagged Other, so << /A >> maps A to Other.
        auto value = p.parse_value(depth + 1);
        if (!value) return std::nullopt;
        p.dictionary_buffers[level].emplace_back(std::move(name->bytes), std::move(*value));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// RawValue

RawArray::RawArray() = default;
RawArray::RawArray(std::vector<RawValue> values) : items(std::move(values)) {}
RawArray::RawArray(const RawArray&) = default;
RawArray::RawArray(RawArray&&) noexcept = default;
RawArray& RawArray::operator=(const RawArray&) = default;
RawArray& RawArray::operator=(RawArray&&) noexcept = default;
RawArray::~RawArray() = default;

RawDictionary::RawDictionary() = default;
RawDictionary::RawDictionary(std::vector<std::pair<ByteString, RawValue>> pairs)
    : entries(std::move(pairs)) {}
RawDictionary::RawDictionary(const RawDictionary&) = default;
RawDictionary::RawDictionary(RawDictionary&&) noexcept = default;
RawDictionary& RawDictionary::operator=(const RawDictionary&) = default;
RawDictionary& RawDictionary::operator=(RawDictionary&&) noexcept = default;
RawDictionary::~RawDictionary() = default;

std::optional<RawInteger> RawValue::integer() const {
    if (const auto* value = std::get_if<RawInteger>(&payload)) return *value;
    return std::nullopt;
}

std::optional<std::uint64_t> RawValue::usable_integer() const {
    const auto* value = std::get_if<RawInteger>(&payload);
    // For example, -1 and 2^64 give none, while 2^64-1 is kept.
    if (value == nullptr || *value < 0 || *value > static_cast<RawInteger>(kMaxU64)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(*value);
}

std::optional<double> RawValue::real() const {
    if (const auto* value = std::get_if<double>(&payload)) return *value;
    return std::nullopt;
}

const RawValue* RawValue::dictionary_value(ByteView key) const {
    const auto* dict = dictionary();
    if (dict == nullptr) return nullptr;
    // The walk goes from the end and returns the first match, so its cost depends on how far the
    // last pair with that key sits from the end.
    for (auto it = dict->entries.rbegin(); it != dict->entries.rend(); ++it) {
        if (it->first == key) return &it->second;
    }
    return nullptr;
}

bool RawValue::is_name(ByteView text) const {
    const auto* value = name();
    return value != nullptr && value->bytes == text;
}

// ---------------------------------------------------------------------------------------------
// RawParser

RawParser RawParser::for_limits(ByteView file, std::uint64_t start, const SafetyLimits& limits) {
    return RawParser(file, start, limits.max_reference_depth,
                     std::max<std::uint64_t>(limits.max_object_count, 1024));
}

void RawParser::skip_space_and_comments() {
    while (position < bytes.size()) {
        const char c = bytes[static_cast<std::size_t>(position)];
        if (is_pdf_whitespace(c)) {
            ++position;
        } else if (c == '%') {
            while (position < bytes.size() &&
                   !is_eol_byte(bytes[static_cast<std::size_t>(position)])) {
                ++position;
            }
        } else {
            break;
        }
    }
}

bool RawParser::consume_keyword(ByteView keyword) {
    if (position > bytes.size()) return false;
    const auto pos = static_cast<std::size_t>(position);
    if (!starts_with_at(bytes, pos, keyword)) return false;
    const std::size_t after = pos + keyword.size();
    // A keyword glued to a regular byte, as in trueX, does not match, even though the prefix test
    // above accepts it.
    if (after < bytes.size() && !is_pdf_boundary(bytes[after])) return false;
    position = after;
    return true;
}

std::optional<RawValue> RawParser::parse_value(std::uint64_t depth) {
    // The limits are checked before counting, so once nodes reaches maximum_nodes, every later
    // call at any depth returns none.
    if (depth > maximum_depth || depth > kNestingCeiling || nodes >= maximum_nodes) {
        return std::nullopt;
    }
    ++nodes;
    skip_space_and_comments();
    // The node is already counted, but the end of the bytes gives none without flagging the
    // parser.
    if (at_end()) return std::nullopt;
    const auto pos = static_cast<std::size_t>(position);
    switch (bytes[pos]) {
        case '(':
            return parse_literal_string(*this);
        case '+':
        case '-':
        // A leading dot also starts a number, so .5 reads as the real 0.5.
        case '.':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return parse_number_or_reference(*this);
        case '/':
            return parse_name(*this);
        case '<':
            if (starts_with_at(bytes, pos, "<<")) return parse_dictionary(*this, depth);
            return parse_hex_string(*this);
        case '[':
            return parse_array(*this, depth);
        case 't':
            // A keyword that fails to match here, such as trueX or nul, falls through to the scan
            // below.
            if (consume_keyword("true")) return make_value(RawBoolean{true});
            break;
        case 'f':
            if (consume_keyword("false")) return make_value(RawBoolean{false});
            break;
        case 'n':
            if (consume_keyword("null")) return make_value(RawNull{});
            break;
        default:
            break;
    }
    // An unknown token runs to the next boundary and reads as a flagged Other. A stray delimiter
    // such as ')' or '{' is not consumed, which parse_array detects by the unmoved cursor.
    while (position < bytes.size() && !is_pdf_boundary(bytes[static_cast<std::size_t>(position)])) {
        ++position;
    }
    irregular = true;
    return make_value(RawOther{});
}

}  // namespace vorn
