#pragma once
// The lexer half of the raw syntax: byte classes, the values of the file's object syntax as
// written (integers up to 128 bits, names and strings with their escapes resolved, and the
// position each value was read from), and a bounded parser over them. The raw scanner reads
// the file with it; the content tokenizer reads content streams with it. Parsing never fails
// loudly, and its work on hostile input is bounded by nesting depth and node count.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/limits.hpp"

namespace vorn {

// Integers are kept as written up to 128 bits so that the limit rules can judge values the
// object reader would have clamped. __extension__ keeps -Wpedantic quiet about the type.
__extension__ typedef __int128 RawInteger;

// ---------------------------------------------------------------------------------------------
// Byte classes

// The tests run for every byte the scanners and tokenizers look at, so they are inline lookups
// in one table built at compile time rather than calls.
namespace byte_class {
inline constexpr std::uint8_t whitespace = 1;
inline constexpr std::uint8_t delimiter = 2;

constexpr std::array<std::uint8_t, 256> make_table() {
    std::array<std::uint8_t, 256> table{};
    for (unsigned char c : {'\0', '\t', '\n', '\f', '\r', ' '}) table[c] = whitespace;
    for (unsigned char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'}) table[c] = delimiter;
    return table;
}
inline constexpr std::array<std::uint8_t, 256> table = make_table();
}  // namespace byte_class

// NUL, TAB, LF, FF, CR, SPACE.
inline bool is_pdf_whitespace(char byte) {
    return byte_class::table[static_cast<unsigned char>(byte)] == byte_class::whitespace;
}
// White-space or one of the delimiters % ( ) / < > [ ] { }.
inline bool is_pdf_boundary(char byte) {
    return byte_class::table[static_cast<unsigned char>(byte)] != 0;
}
// One of the ten delimiters % ( ) / < > [ ] { }.
inline bool is_pdf_delimiter(char byte) {
    return byte_class::table[static_cast<unsigned char>(byte)] == byte_class::delimiter;
}

// ---------------------------------------------------------------------------------------------
// Values

enum class RawValueKind : std::uint8_t {
    Null,
    Boolean,
    Integer,
    Real,
    Name,
    String,
    Array,
    Dictionary,
    Reference,
    Other,
};

struct RawNull {};
struct RawBoolean {
    bool value = false;
};
// Any token the parser does not know: other keywords, stray delimiters, malformed numbers.
struct RawOther {};

struct RawName {
    ByteString bytes;  // decoded (#xx resolved), without the leading slash
};

// The flags sit together so that a value, which holds a string in place, stays small.
struct RawString {
    ByteString bytes;  // decoded
    // Non-white-space characters between the angle brackets; 0 for literal strings.
    std::uint64_t hex_count = 0;
    bool is_hex = false;
    // Every such character was a hexadecimal digit; always true for literal strings.
    bool contains_only_hex = true;

    std::uint64_t decoded_length() const { return bytes.size(); }
};

// The numbers written before R, saturated into 64 bits (a negative object number reads as 0).
// The loader needs them to see objects whose whole value is a reference.
struct RawReference {
    std::uint64_t object_number = 0;
    std::uint64_t generation = 0;
};

struct RawValue;

// The containers wrap their vectors so that their special members can be defined where
// RawValue is complete; a recursive variant over bare vectors does not compile everywhere.
struct RawArray {
    std::vector<RawValue> items;

    RawArray();
    explicit RawArray(std::vector<RawValue> values);
    RawArray(const RawArray&);
    RawArray(RawArray&&) noexcept;
    RawArray& operator=(const RawArray&);
    RawArray& operator=(RawArray&&) noexcept;
    ~RawArray();
};

struct RawDictionary {
    // Pairs in file order; duplicate keys are all kept and lookups take the last one.
    std::vector<std::pair<ByteString, RawValue>> entries;

    RawDictionary();
    explicit RawDictionary(std::vector<std::pair<ByteString, RawValue>> pairs);
    RawDictionary(const RawDictionary&);
    RawDictionary(RawDictionary&&) noexcept;
    RawDictionary& operator=(const RawDictionary&);
    RawDictionary& operator=(RawDictionary&&) noexcept;
    ~RawDictionary();
};

struct RawValue {
    // Alternatives in the order of RawValueKind.
    using Payload = std::variant<RawNull, RawBoolean, RawInteger, double, RawName, RawString,
                                 RawArray, RawDictionary, RawReference, RawOther>;
    Payload payload;

    RawValueKind kind() const { return static_cast<RawValueKind>(payload.index()); }
    bool is(RawValueKind k) const { return kind() == k; }

    std::optional<RawInteger> integer() const;
    // The Integer payload when it can serve as an offset, count or length: non-negative and
    // within 64 bits.
    std::optional<std::uint64_t> usable_integer() const;
    std::optional<double> real() const;
    const RawName* name() const { return std::get_if<RawName>(&payload); }
    const RawString* string() const { return std::get_if<RawString>(&payload); }
    const RawArray* array() const { return std::get_if<RawArray>(&payload); }
    const RawDictionary* dictionary() const { return std::get_if<RawDictionary>(&payload); }
    const RawReference* reference() const { return std::get_if<RawReference>(&payload); }

    // The value of the last pair with this key; null for a missing key or a non-dictionary.
    const RawValue* dictionary_value(ByteView key) const;
    // True when the value is a name equal to `text`.
    bool is_name(ByteView text) const;
};

// ---------------------------------------------------------------------------------------------
// Parser

// A cursor over the file. Parsing never fails loudly: a value that cannot be read is none.
// Work on hostile input is bounded by the nesting depth and the number of values started.
struct RawParser {
    ByteView bytes;
    std::uint64_t position = 0;
    // A value nested inside `depth` arrays/dictionaries has depth `depth`; the top value 0.
    // Literal strings count their parenthesis levels against the same bound. Containers
    // nested deeper than 512 fail whatever this says, so that the recursive parse and the
    // recursive walks over its result cannot exhaust the stack.
    std::uint64_t maximum_depth = 0;
    std::uint64_t maximum_nodes = 0;
    std::uint64_t nodes = 0;
    // Set once a value was read that the object reader may read otherwise: any token this
    // parser does not know, a number run into the next token, a name with a "#" that is no
    // escape or that escapes NUL, a hexadecimal string with other characters, an integer
    // beyond 64 bits, a real beyond the range of a double, a reference the reader cannot
    // number. Values read without it can stand in for the reader's own parse.
    bool irregular = false;
    // The elements of the arrays and dictionaries being read, one buffer per nesting level:
    // a container is read into its level's buffer and copied out at its exact size, so no
    // container regrows element by element.
    std::vector<std::vector<RawValue>> array_buffers;
    std::vector<std::vector<std::pair<ByteString, RawValue>>> dictionary_buffers;

    RawParser(ByteView file, std::uint64_t start, std::uint64_t depth_limit,
              std::uint64_t node_limit)
        : bytes(file), position(start), maximum_depth(depth_limit), maximum_nodes(node_limit) {}

    // The parser limits the scan itself uses: depth max_reference_depth, nodes the larger of
    // max_object_count and 1024.
    static RawParser for_limits(ByteView file, std::uint64_t start, const SafetyLimits& limits);

    bool at_end() const { return position >= bytes.size(); }
    // Skips white-space and % comments (the comment's EOL is skipped as white-space).
    void skip_space_and_comments();
    // Succeeds when `keyword` stands at the position followed by a boundary or the end.
    bool consume_keyword(ByteView keyword);
    // None when the value cannot be read; the position is then left where reading stopped,
    // so that a scan resuming there never reads the same broken bytes twice.
    std::optional<RawValue> parse_value(std::uint64_t depth = 0);
};

// Calls `visit` with the value of every entry whose key is not written again later in the
// dictionary (the entries a reader keeps), in file order. Walks over every dictionary of a
// file use it, and nearly all dictionaries are small: those find their repeated keys pair by
// pair, and only larger ones build a set of keys.
template <class Visit>
void for_each_kept_entry(const RawDictionary& dictionary, Visit&& visit) {
    constexpr std::size_t kPairwise = 16;
    const auto& entries = dictionary.entries;
    if (entries.size() <= kPairwise) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            bool written_again = false;
            for (std::size_t j = i + 1; j < entries.size() && !written_again; ++j) {
                written_again = entries[j].first == entries[i].first;
            }
            if (!written_again) visit(entries[i].second);
        }
        return;
    }
    std::set<ByteView> later;
    std::vector<bool> kept(entries.size());
    for (std::size_t i = entries.size(); i-- > 0;) {
        kept[i] = later.insert(ByteView(entries[i].first)).second;
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (kept[i]) visit(entries[i].second);
    }
}

}  // namespace vorn
