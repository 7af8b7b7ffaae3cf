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
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/raw_value.hpp"

namespace vorn {

// ---------------------------------------------------------------------------------------------
// Shared helpers

// `keyword` stands at `offset`, with a boundary (or the file's edge) on both sides.
bool bounded_keyword_at(ByteView bytes, std::uint64_t offset, ByteView keyword);
// The first bounded `endstream` starting in [start, end) with its 9 bytes before `end`.
std::optional<std::uint64_t> find_bounded_keyword(ByteView bytes, std::uint64_t end,
                                                  std::uint64_t start);

struct RawLine {
    ByteView line;           // up to, not including, the next CR or LF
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
    // Shared, so that the loaded document can keep the values it reads in place of the
    // reader's parse after the scan lets go of the rest.
    std::shared_ptr<const RawValue> value;
    std::optional<RawStreamLocation> stream;
    bool header_valid = false;
    // The number and generation of the header.
    PdfObjectId id;
    // The value was read without anything the object reader may read otherwise (see
    // RawParser::irregular).
    bool value_regular = false;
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
    std::vector<RawStreamLocation> locations;         // insertion order
    std::vector<std::optional<RawByteRange>> ranges;  // parallel to locations
    // Positions in `locations` by the length of their recorded range, in insertion order; a
    // location without a range is in none. Keyed by length rather than by a digest of the
    // bytes, so that building the index never reads the stream data.
    std::map<std::uint64_t, std::vector<std::size_t>> by_length;
    std::map<std::uint64_t, RawStreamLocation> by_start;

    const RawStreamLocation* location_at(std::uint64_t data_start) const;
    // Pairs a stream known only by its undecoded content with its raw position: the first
    // location, not yet in `used_starts`, whose recorded range starts at its data start and
    // holds exactly `content` in `file`.
    const RawStreamLocation* locate(ByteView file, ByteView content,
                                    const std::set<std::uint64_t>& used_starts) const;
};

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
