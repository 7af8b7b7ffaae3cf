#pragma once
// The validator's own view of the file bytes exactly as stored. The object reader hides where
// keywords sit, which end-of-line markers were written and how stream data is framed; the
// file-structure, limit and stream rules are about exactly that, so this unit indexes it once
// per run: the chain of cross-reference sections, every object header found at a line start
// with its parsed value and stream framing, the positions of all endobj/endstream keywords,
// and the raw stream data by start offset and content hash.
//
// Malformed syntax never fails the scan: whatever cannot be read is simply not indexed. Only
// the revision and object-count limits end a run. Judging what was found is left to the
// syntax rules; loading objects is left to the object reader.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"

namespace vorn {

// Integers are kept as written up to 128 bits so that the limit rules can judge values the
// object reader would have clamped. __extension__ keeps -Wpedantic quiet about the type.
__extension__ typedef __int128 RawInteger;

// ---------------------------------------------------------------------------------------------
// Byte classes

// NUL, TAB, LF, FF, CR, SPACE.
bool is_pdf_whitespace(char byte);
// White-space or one of the delimiters % ( ) / < > [ ] { }.
bool is_pdf_boundary(char byte);
// One of the ten delimiters % ( ) / < > [ ] { }.
bool is_pdf_delimiter(char byte);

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
// Only the fact that true or false was written matters to the rules.
struct RawBoolean {};
// Any token the parser does not know: other keywords, stray delimiters, malformed numbers.
struct RawOther {};

struct RawName {
    ByteString bytes;  // decoded (#xx resolved), without the leading slash
};

struct RawString {
    ByteString bytes;  // decoded
    bool is_hex = false;
    // Non-white-space characters between the angle brackets; 0 for literal strings.
    std::uint64_t hex_count = 0;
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

// ---------------------------------------------------------------------------------------------
// Shared helpers

// `keyword` stands at `offset`, with a boundary (or the file's edge) on both sides.
bool bounded_keyword_at(ByteView bytes, std::uint64_t offset, ByteView keyword);
// The first bounded `endstream` starting in [start, end) with its 9 bytes before `end`.
std::optional<std::uint64_t> find_bounded_keyword(ByteView bytes, std::uint64_t end,
                                                  std::uint64_t start);

struct RawLine {
    ByteView line;          // up to, not including, the next CR or LF
    std::uint64_t next = 0;  // offset after the EOL marker (CR LF counts as one)
};
RawLine read_line(ByteView bytes, std::uint64_t start);

struct StartxrefParts {
    std::uint64_t digits_start = 0;
    std::uint64_t digits_end = 0;
    std::uint64_t offset = 0;
};
// The number after the last `startxref` that ends before the last `%%EOF`.
std::optional<StartxrefParts> final_startxref_parts(ByteView bytes);
// That number with white-space at its target skipped: the first revision's offset.
std::optional<std::uint64_t> final_startxref(ByteView bytes);

struct RawObjectHeader {
    std::uint32_t object_number = 0;
    std::uint16_t generation = 0;
    std::uint64_t next_line = 0;  // offset of the line after the header
};
// `N G obj` alone on the line starting at `start` (comments and white-space may follow).
std::optional<RawObjectHeader> indirect_object_header(ByteView bytes, std::uint64_t start);
// The strict header form: at the file start or after CR/LF, exactly one white-space byte
// after each number, and CR or LF right after `obj`.
bool object_header_is_strict(ByteView bytes, std::uint64_t start);

struct SubsectionHeader {
    std::uint64_t count = 0;
    bool spacing = false;  // the two numbers are separated by exactly one SPACE
};
// A cross-reference subsection header line, without its EOL.
std::optional<SubsectionHeader> parse_subsection_header(ByteView line);

// The bytes of every string in the trailer's last ID array, concatenated; none when ID is
// absent or not an array, or the trailer is not a dictionary.
std::optional<ByteString> trailer_id(const RawValue& trailer);
std::optional<ByteString> trailer_id(const std::optional<RawValue>& trailer);

// ---------------------------------------------------------------------------------------------
// Index records

// One cross-reference section reached from the final startxref.
struct Revision {
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> previous;
    std::optional<std::uint64_t> xref_stream;  // tables only
    // The trailer dictionary, or a cross-reference stream's dictionary.
    std::optional<RawValue> trailer;
    std::uint64_t object_count = 0;  // in-use objects the section declares
    bool spacing_compliant = true;
    bool eol_compliant = true;
};

struct RawStreamLocation {
    std::uint64_t data_start = 0;
    std::optional<std::uint64_t> endstream;
    std::optional<std::uint64_t> declared_length;

    friend bool operator==(const RawStreamLocation&, const RawStreamLocation&) = default;
};

struct RawObjectLocation {
    std::optional<std::uint64_t> endobj;
    std::optional<RawValue> value;
    std::optional<RawStreamLocation> stream;
    bool header_valid = false;
};

struct RawKeywordPositions {
    std::vector<std::uint64_t> endobj;     // ascending
    std::vector<std::uint64_t> endstream;  // ascending

    std::optional<std::uint64_t> next_endobj(std::uint64_t from) const;
    std::optional<std::uint64_t> next_endstream(std::uint64_t from) const;
};

struct RawByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive
};

struct RawStreamIndex {
    std::vector<RawStreamLocation> locations;  // insertion order
    std::vector<std::optional<RawByteRange>> ranges;  // parallel to locations
    std::map<std::uint64_t, std::vector<std::size_t>> by_content_hash;
    std::map<std::uint64_t, RawStreamLocation> by_start;

    const RawStreamLocation* location_at(std::uint64_t data_start) const;
    // Pairs a stream known only by its undecoded content with its raw position: the first
    // candidate of the content's hash, not yet in `used_starts`, whose recorded range starts
    // at its data start and whose bytes in `file` equal `content` inside that range.
    const RawStreamLocation* locate(ByteView file, ByteView content,
                                    const std::set<std::uint64_t>& used_starts) const;
};

// The 64-bit hash the stream index keys raw data by.
std::uint64_t raw_content_hash(ByteView content);

class RawStreamIndexBuilder {
public:
    // A second location with the same data start is ignored.
    void push(const RawStreamLocation& location, ByteView file);
    RawStreamIndex finish() && { return std::move(index_); }

private:
    RawStreamIndex index_;
};

struct RawScanIndex {
    std::vector<Revision> revisions;  // the section named by the final startxref first
    std::map<std::uint64_t, RawObjectLocation> objects;  // by header offset
    RawStreamIndex streams;
    std::uint64_t object_header_count = 0;
    RawKeywordPositions keyword_positions;

    const RawObjectLocation* object_at(std::uint64_t offset) const;
    // TooManyObjects when the headers found, or the in-use objects the revisions declare,
    // exceed max_object_count.
    Status enforce_object_limit(const SafetyLimits& limits) const;
};

// ---------------------------------------------------------------------------------------------
// Scan

// Fails with ReferenceDepth when the revision chain is longer than max_xref_revisions.
Result<std::vector<Revision>> inspect_revisions(ByteView bytes, const SafetyLimits& limits);
RawKeywordPositions index_raw_keyword_positions(ByteView bytes);

Result<RawScanIndex> scan_raw_index(ByteView bytes, const SafetyLimits& limits);

}  // namespace vorn
