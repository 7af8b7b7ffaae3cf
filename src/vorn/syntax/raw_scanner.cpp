/*
 * Scans a PDF file's raw bytes, apart from the object reader, into a RawScanIndex.
 * inspect_revisions follows the final startxref and each section's Prev and XRefStm to list
 * cross-reference tables and streams, with their trailers and counts of in-use entries.
 * index_raw_keyword_positions records every bounded endobj and endstream offset in ascending
 * order. The object walk then finds each indirect-object header at a line start, parses its raw
 * value and uses those positions to place its stream data and endobj. Streams pass through
 * RawStreamIndexBuilder, which derives a byte range from Length or endstream so that locate can
 * match content bytes back to the file; scan_raw_index runs the three steps in that order.
 */
#include "vorn/syntax/raw_scanner.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

namespace vorn {
namespace {

// Upper bound for the overflow guards: parse_u64 and the Length additions test against it before
// adding, so no sum wraps.
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

constexpr ByteView kEndobj = "endobj";
constexpr ByteView kEndstream = "endstream";
constexpr ByteView kStream = "stream";

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_eol_byte(char c) { return c == '\r' || c == '\n'; }

// The offset is tested against the size first, so the subtraction that follows cannot wrap; an
// offset past the end, or fewer bytes left than the text holds, gives false.
bool starts_with_at(ByteView bytes, std::size_t offset, ByteView text) {
    return offset <= bytes.size() && bytes.size() - offset >= text.size() &&
           bytes.compare(offset, text.size(), text) == 0;
}

std::size_t skip_digits(ByteView bytes, std::size_t pos) {
    while (pos < bytes.size() && is_digit(bytes[pos])) ++pos;
    return pos;
}

// Accepts digits only: empty input, any other byte or a value above 2^64-1 gives none. The guard
// keeps value*10+digit in range: with value 1844674407370955161, digit 5 passes and yields the
// maximum, while digit 6 fails.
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

// ---------------------------------------------------------------------------------------------
// Cross-reference sections

std::uint64_t consume_eols(ByteView bytes, std::size_t& pos) {
    // Counts EOL markers, with a CR followed by LF counting once: "\r\n\n" advances three bytes
    // and returns 2.
    std::uint64_t count = 0;
    while (pos < bytes.size()) {
        if (bytes[pos] == '\r') {
            ++pos;
            if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
        } else if (bytes[pos] == '\n') {
            ++pos;
        } else {
            break;
        }
        ++count;
    }
    return count;
}

// Skips NUL, tab, form feed and space but not CR or LF, and returns how many it skipped;
// read_xref_table uses the count to tell whether anything follows the single EOL after the
// keyword.
std::uint64_t skip_horizontal_space(ByteView bytes, std::size_t& pos) {
    std::uint64_t count = 0;
    while (pos < bytes.size() &&
           (bytes[pos] == '\0' || bytes[pos] == '\t' || bytes[pos] == '\f' || bytes[pos] == ' ')) {
        ++pos;
        ++count;
    }
    return count;
}

// An in-use entry: its third field is exactly `n`. NUL does not separate fields here.
// Every entry of every table passes here, so the separators are tested in place rather than
// looked up in a set with a call per byte.
bool xref_entry_is_normal(ByteView line) {
    // NUL is absent from this set, so a NUL byte stays inside a field, and a type field of n
    // followed by NUL is not in use.
    const auto separator = [](char c) {
        return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
    };
    std::size_t pos = 0;
    // Walks the three separated fields, and a line with fewer than three is not in use:
    // "0000000017 00000 n" gives true, "0000000000 65535 f" false.
    for (int field = 0; field < 3; ++field) {
        while (pos < line.size() && separator(line[pos])) ++pos;
        if (pos == line.size()) return false;
        std::size_t end = pos;
        while (end < line.size() && !separator(line[end])) ++end;
        if (field == 2) return line.substr(pos, end - pos) == "n";
        pos = end;
    }
    return false;
}

// Prev is copied for every section and XRefStm only for a table, each as usable_integer gives it;
// a revision without a trailer keeps neither, so nothing further is queued from it.
void take_trailer_links(Revision& revision, bool with_xref_stream) {
    if (!revision.trailer) return;
    if (const RawValue* prev = revision.trailer->dictionary_value("Prev")) {
        revision.previous = prev->usable_integer();
    }
    if (!with_xref_stream) return;
    if (const RawValue* stm = revision.trailer->dictionary_value("XRefStm")) {
        revision.xref_stream = stm->usable_integer();
    }
}

// None when a line is neither blank, a subsection header nor the trailer: such a table ends
// the whole walk.
std::optional<Revision> read_xref_table(ByteView bytes, std::uint64_t offset,
                                        const SafetyLimits& limits) {
    Revision revision;
    revision.offset = offset;
    // `offset` points at "xref", whose four bytes are skipped; eol_compliant holds only when
    // exactly one EOL follows the keyword and no blank comes after it.
    std::size_t pos = static_cast<std::size_t>(offset) + 4;
    const std::uint64_t eols = consume_eols(bytes, pos);
    const std::uint64_t skipped = skip_horizontal_space(bytes, pos);
    revision.eol_compliant = eols == 1 && skipped == 0;

    while (pos < bytes.size()) {
        const RawLine line = read_line(bytes, pos);
        // `pos` advances only past lines that are not the trailer, so the parser at `pos + 7`
        // starts right after the word "trailer" on its line.
        if (line.line.starts_with("trailer")) {
            RawParser parser = RawParser::for_limits(bytes, pos + 7, limits);
            parser.skip_space_and_comments();
            revision.trailer = parser.parse_value(0);
            break;
        }
        pos = static_cast<std::size_t>(line.next);
        if (line.line.empty()) continue;
        // Any non-blank line before the trailer must be a subsection header; the entry lines after
        // it are taken by count and never parsed as headers.
        const auto header = parse_subsection_header(line.line);
        if (!header) return std::nullopt;
        revision.spacing_compliant = revision.spacing_compliant && header->spacing;
        // Reads up to `count` entry lines, fewer if the file ends first; only in-use entries add
        // to object_count, which saturates. A table without a trailer still returns, with no
        // trailer and no links.
        for (std::uint64_t i = 0; i < header->count && pos < bytes.size(); ++i) {
            const RawLine entry = read_line(bytes, pos);
            if (xref_entry_is_normal(entry.line)) {
                revision.object_count = saturating_add(revision.object_count, 1);
            }
            pos = static_cast<std::size_t>(entry.next);
        }
    }
    take_trailer_links(revision, true);
    return revision;
}

// With an Index of at least two items, sums the counts of its (first, count) pairs, skipping pairs
// with an unusable number and any odd last item; one is taken off if a pair starts at 0. Index [0
// 5 10 3] gives 8 - 1 = 7.
std::uint64_t xref_stream_object_count(const RawValue& dictionary) {
    const RawValue* index = dictionary.dictionary_value("Index");
    const RawArray* array = index != nullptr ? index->array() : nullptr;
    if (array != nullptr && array->items.size() >= 2) {
        const std::vector<RawValue>& pairs = array->items;
        std::uint64_t total = 0;
        bool starts_at_zero = false;
        for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
            const auto first = pairs[i].usable_integer();
            const auto count = pairs[i + 1].usable_integer();
            if (!first || !count) continue;
            total = saturating_add(total, *count);
            starts_at_zero = starts_at_zero || *first == 0;
        }
        // Object 0 is always the free-list head, never an object in use.
        if (starts_at_zero && total > 0) --total;
        return total;
    }
    // Without such an Index, Size less one: Size 12 gives 11, while a missing, unusable or zero
    // Size gives 0.
    const RawValue* size = dictionary.dictionary_value("Size");
    const auto declared = size != nullptr ? size->usable_integer() : std::nullopt;
    return declared && *declared > 0 ? *declared - 1 : 0;
}

// Expects two digit runs, each followed by optional space or comments, and then the obj keyword;
// only the dictionary is read, not the stream data, and it must carry Type XRef. That dictionary
// becomes the revision's trailer.
std::optional<Revision> read_xref_stream(ByteView bytes, std::uint64_t offset,
                                         const SafetyLimits& limits) {
    RawParser parser = RawParser::for_limits(bytes, offset, limits);
    for (int number = 0; number < 2; ++number) {
        const std::size_t start = static_cast<std::size_t>(parser.position);
        const std::size_t end = skip_digits(bytes, start);
        if (end == start) return std::nullopt;
        parser.position = end;
        parser.skip_space_and_comments();
    }
    if (!parser.consume_keyword("obj")) return std::nullopt;
    auto value = parser.parse_value(0);
    if (!value || value->dictionary() == nullptr) return std::nullopt;
    const RawValue* type = value->dictionary_value("Type");
    if (type == nullptr || !type->is_name("XRef")) return std::nullopt;

    Revision revision;
    revision.offset = offset;
    revision.object_count = xref_stream_object_count(*value);
    revision.trailer = std::move(value);
    take_trailer_links(revision, false);
    return revision;
}

// ---------------------------------------------------------------------------------------------
// Objects and streams

struct StreamDataStart {
    std::uint64_t data_start = 0;
    bool after_eol = false;
};

// Producers put blanks between the keyword and its EOL; those are skipped here and judged
// by the stream rules, which look at the bytes before the data start.
StreamDataStart stream_data_start_after_keyword(ByteView bytes, std::size_t pos) {
    while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t')) ++pos;
    // After blanks, CRLF counts as one EOL and a lone CR or LF as one byte; without an EOL the
    // data starts at the first non-blank byte and after_eol is false.
    if (starts_with_at(bytes, pos, "\r\n")) return {pos + 2, true};
    if (pos < bytes.size() && is_eol_byte(bytes[pos])) return {pos + 1, true};
    return {pos, false};
}

// Drops one EOL marker before `endstream`, CRLF as a pair: endstream at 100 after "\r\n" gives 98,
// after a lone LF 99. The position is first clamped to the file size.
std::uint64_t stream_data_end_before_eol(ByteView bytes, std::uint64_t endstream) {
    const auto e = static_cast<std::size_t>(std::min<std::uint64_t>(endstream, bytes.size()));
    if (e >= 2 && bytes[e - 2] == '\r' && bytes[e - 1] == '\n') return e - 2;
    if (e >= 1 && is_eol_byte(bytes[e - 1])) return e - 1;
    return e;
}

RawStreamLocation complete_raw_stream_location(const RawKeywordPositions& keywords,
                                               std::uint64_t data_start,
                                               std::optional<std::uint64_t> declared_length) {
    RawStreamLocation location;
    location.data_start = data_start;
    location.declared_length = declared_length;
    // With a usable Length the keyword is searched from the declared end, so that an
    // `endstream` inside the data does not cut the stream short.
    std::uint64_t from = data_start;
    // The sum is formed only when it fits in 64 bits; otherwise the search starts at the data
    // itself. A declared end past the last endstream leaves endstream empty.
    if (declared_length && *declared_length <= kMaxU64 - data_start) {
        from = data_start + *declared_length;
    }
    location.endstream = keywords.next_endstream(from);
    return location;
}

// Indexes the object whose header starts at `offset`; returns where the scan continues.
std::uint64_t index_indirect_object(ByteView bytes, std::uint64_t offset,
                                    const RawObjectHeader& header, const SafetyLimits& limits,
                                    RawScanIndex& index, RawStreamIndexBuilder& streams) {
    const RawKeywordPositions& keywords = index.keyword_positions;
    RawObjectLocation object;
    // header_valid records the strict form only; the object is indexed whenever the looser
    // indirect_object_header matched.
    object.header_valid = object_header_is_strict(bytes, offset);
    object.id = PdfObjectId{header.object_number, header.generation};

    // The value starts on the line after the header, since indirect_object_header accepts nothing
    // on that line but the header and a comment.
    RawParser parser = RawParser::for_limits(bytes, header.next_line, limits);
    if (auto value = parser.parse_value(0)) {
        object.value = std::make_shared<const RawValue>(std::move(*value));
        object.value_regular = !parser.irregular;
    }
    // Where parsing stopped, whether or not a value came out; it seeds the endobj search and the
    // next scan position.
    const std::uint64_t value_end = parser.position;

    bool has_stream = false;
    // Only a dictionary value can own a stream. A usable Length sets where the endstream search
    // begins, and endobj is sought after that endstream, or from the data start when none is
    // found.
    if (object.value && object.value->dictionary() != nullptr) {
        parser.skip_space_and_comments();
        if (parser.consume_keyword(kStream)) {
            has_stream = true;
            const auto start =
                stream_data_start_after_keyword(bytes, static_cast<std::size_t>(parser.position));
            const RawValue* length = object.value->dictionary_value("Length");
            const auto declared = length != nullptr ? length->usable_integer() : std::nullopt;
            object.stream = complete_raw_stream_location(keywords, start.data_start, declared);
            streams.push(*object.stream, bytes);
            const auto& endstream = object.stream->endstream;
            object.endobj =
                keywords.next_endobj(endstream ? *endstream + kEndstream.size() : start.data_start);
        }
    }
    if (!has_stream) object.endobj = keywords.next_endobj(value_end);

    // The scan resumes after endobj, or at value_end when there is none; the max with offset + 1
    // makes each call move forward even when parsing consumed nothing.
    const std::uint64_t next = object.endobj ? *object.endobj + kEndobj.size() : value_end;
    index.objects.insert_or_assign(offset, std::move(object));
    return std::max(next, offset + 1);
}

// A forward byte walk: a line starting with a digit (at offset 0 or after CR or LF) is tried as an
// object header, and a bounded stream keyword followed by an EOL opens headerless stream data;
// other bytes are stepped over one at a time.
void index_raw_objects_and_streams(ByteView bytes, const SafetyLimits& limits,
                                   RawScanIndex& index) {
    RawStreamIndexBuilder streams;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const char c = bytes[pos];
        const bool line_start = pos == 0 || is_eol_byte(bytes[pos - 1]);
        if (line_start && is_digit(c)) {
            if (const auto header = indirect_object_header(bytes, pos)) {
                // The count is tested before it grows, so the walk indexes max_object_count + 1
                // headers and stops at the next: with a maximum of 3, four are indexed, leaving a
                // count of 4 that enforce_object_limit reports as over the limit.
                if (index.object_header_count > limits.max_object_count) break;
                index.object_header_count = saturating_add(index.object_header_count, 1);
                pos = static_cast<std::size_t>(
                    index_indirect_object(bytes, pos, *header, limits, index, streams));
                continue;
            }
        }
        // Stream data that no recognised header introduces (a header sharing its line with
        // other tokens, say) is still measured by the stream rules.
        if (c == 's' && bounded_keyword_at(bytes, pos, kStream)) {
            const auto start = stream_data_start_after_keyword(bytes, pos + kStream.size());
            // Without an EOL after the keyword nothing is recorded and the walk moves on by one
            // byte; with one, it jumps past the next endstream, or to the data start when none
            // follows.
            if (start.after_eol) {
                RawStreamLocation location;
                location.data_start = start.data_start;
                location.endstream = index.keyword_positions.next_endstream(start.data_start);
                streams.push(location, bytes);
                pos = static_cast<std::size_t>(location.endstream
                                                   ? *location.endstream + kEndstream.size()
                                                   : start.data_start);
                continue;
            }
        }
        ++pos;
    }
    index.streams = std::move(streams).finish();
}

// Needs `sorted` in ascending order, as index_raw_keyword_positions produces it; returns the first
// entry not below `from`.
std::optional<std::uint64_t> first_at_or_after(const std::vector<std::uint64_t>& sorted,
                                               std::uint64_t from) {
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), from);
    if (it == sorted.end()) return std::nullopt;
    return *it;
}

}  // namespace
// ---------------------------------------------------------------------------------------------
// Shared helpers

bool bounded_keyword_at(ByteView bytes, std::uint64_t offset, ByteView keyword) {
    // The keyword needs a boundary byte or the file start before it and a boundary byte or the
    // file end after it, so "xendobj" and "endobjx" are rejected.
    const auto pos = static_cast<std::size_t>(offset);
    if (!starts_with_at(bytes, pos, keyword)) return false;
    if (pos > 0 && !is_pdf_boundary(bytes[pos - 1])) return false;
    const std::size_t after = pos + keyword.size();
    return after == bytes.size() || is_pdf_boundary(bytes[after]);
}

// Searches only for a bounded endstream, from `start` up to `end` clamped to the file size; a
// match counts only when the whole keyword lies before that limit.
std::optional<std::uint64_t> find_bounded_keyword(ByteView bytes, std::uint64_t end,
                                                  std::uint64_t start) {
    const auto limit = static_cast<std::size_t>(std::min<std::uint64_t>(end, bytes.size()));
    auto pos = static_cast<std::size_t>(start);
    while (pos < limit) {
        pos = bytes.find(kEndstream, pos);
        if (pos == ByteView::npos || limit - pos < kEndstream.size()) return std::nullopt;
        if (bounded_keyword_at(bytes, pos, kEndstream)) return pos;
        ++pos;
    }
    return std::nullopt;
}

// Returns the line without its terminator and the offset past CR, LF or CRLF. A last line without
// EOL ends at the file size; a start at or past the end gives an empty line whose next equals
// start, so callers bound their loops by size.
RawLine read_line(ByteView bytes, std::uint64_t start) {
    if (start >= bytes.size()) return {ByteView{}, start};
    const auto from = static_cast<std::size_t>(start);
    // A plain loop: find_first_of looks each byte up in the set with a call of its own.
    std::size_t end = from;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    if (end == bytes.size()) return {bytes.substr(from), bytes.size()};
    std::size_t next = end + 1;
    if (bytes[end] == '\r' && next < bytes.size() && bytes[next] == '\n') ++next;
    return {bytes.substr(from, end - from), next};
}

// Takes the last "%%EOF" and the last "startxref" starting at least nine bytes before it, so that
// keyword ends before the marker; the digits after any whitespace must parse as a 64-bit value,
// and the result holds their span and value.
std::optional<StartxrefParts> final_startxref_parts(ByteView bytes) {
    if (bytes.size() < 5) return std::nullopt;
    const std::size_t eof = bytes.rfind("%%EOF");
    if (eof == ByteView::npos || eof < 9) return std::nullopt;
    const std::size_t keyword = bytes.rfind("startxref", eof - 9);
    if (keyword == ByteView::npos) return std::nullopt;
    std::size_t pos = keyword + 9;
    while (pos < bytes.size() && is_pdf_whitespace(bytes[pos])) ++pos;
    const std::size_t end = skip_digits(bytes, pos);
    const auto offset = parse_u64(bytes.substr(pos, end - pos));
    if (!offset) return std::nullopt;
    return StartxrefParts{pos, end, *offset};
}

// Whitespace at the named position is skipped, so a startxref pointing at a blank before "xref"
// still lands on the keyword; an offset past the file's end is returned unchanged.
std::optional<std::uint64_t> final_startxref(ByteView bytes) {
    const auto parts = final_startxref_parts(bytes);
    if (!parts) return std::nullopt;
    std::uint64_t offset = parts->offset;
    while (offset < bytes.size() && is_pdf_whitespace(bytes[static_cast<std::size_t>(offset)])) {
        ++offset;
    }
    return offset;
}

// Accepts a line holding exactly "N G obj", with N up to 2^32-1, G up to 65535, white space after
// each and only white space or a comment after obj. "12 0 obj % c" passes; "12 0 obj <<" and "12
// 0obj" fail.
std::optional<RawObjectHeader> indirect_object_header(ByteView bytes, std::uint64_t start) {
    const RawLine line = read_line(bytes, start);
    const ByteView text = line.line;
    std::size_t pos = 0;

    // Returns the number of white-space bytes skipped; a comment runs to the line's end.
    const auto skip_gap = [&]() {
        std::size_t spaces = 0;
        while (pos < text.size()) {
            if (is_pdf_whitespace(text[pos])) {
                ++pos;
                ++spaces;
            } else if (text[pos] == '%') {
                pos = text.size();
            } else {
                break;
            }
        }
        return spaces;
    };
    const auto take_number = [&](std::uint64_t maximum) -> std::optional<std::uint64_t> {
        const std::size_t end = skip_digits(text, pos);
        const auto value = parse_u64(text.substr(pos, end - pos));
        if (!value || *value > maximum) return std::nullopt;
        pos = end;
        return value;
    };

    const auto number = take_number(std::numeric_limits<std::uint32_t>::max());
    if (!number || skip_gap() == 0) return std::nullopt;
    const auto generation = take_number(std::numeric_limits<std::uint16_t>::max());
    if (!generation || skip_gap() == 0) return std::nullopt;
    if (!starts_with_at(text, pos, "obj")) return std::nullopt;
    pos += 3;
    if (pos < text.size() && !is_pdf_boundary(text[pos])) return std::nullopt;
    skip_gap();
    if (pos != text.size()) return std::nullopt;
    return RawObjectHeader{static_cast<std::uint32_t>(*number),
                           static_cast<std::uint16_t>(*generation), line.next};
}

// Checked on raw bytes: an EOL byte or the file start before it, exactly one white-space byte
// after each digit run, and an EOL byte right after obj. "1 0 obj\n" passes; "1  0 obj\n", "1 0
// obj \n" and "1 0 obj" at the file's end fail.
bool object_header_is_strict(ByteView bytes, std::uint64_t start) {
    auto pos = static_cast<std::size_t>(start);
    if (pos > bytes.size()) return false;
    if (pos > 0 && !is_eol_byte(bytes[pos - 1])) return false;
    const auto single_space = [&]() {
        if (pos >= bytes.size() || !is_pdf_whitespace(bytes[pos])) return false;
        ++pos;
        return pos >= bytes.size() || !is_pdf_whitespace(bytes[pos]);
    };
    for (int number = 0; number < 2; ++number) {
        const std::size_t end = skip_digits(bytes, pos);
        if (end == pos) return false;
        pos = end;
        if (!single_space()) return false;
    }
    if (!starts_with_at(bytes, pos, "obj")) return false;
    pos += 3;
    return pos < bytes.size() && is_eol_byte(bytes[pos]);
}

// A digit run, any non-digit run, then digits reaching the line's end; only the count is parsed.
// "0 6" gives 6 with spacing, "0  6" gives 6 without, while "0 6 " and "06" give none.
std::optional<SubsectionHeader> parse_subsection_header(ByteView line) {
    const std::size_t first_end = skip_digits(line, 0);
    if (first_end == 0) return std::nullopt;
    std::size_t second_start = first_end;
    while (second_start < line.size() && !is_digit(line[second_start])) ++second_start;
    if (second_start == first_end || second_start == line.size()) return std::nullopt;
    if (skip_digits(line, second_start) != line.size()) return std::nullopt;
    const auto count = parse_u64(line.substr(second_start));
    if (!count) return std::nullopt;
    const bool spacing = second_start - first_end == 1 && line[first_end] == ' ';
    return SubsectionHeader{*count, spacing};
}

// Joins the bytes of every string item in the ID array, skipping other items; no ID or a non-array
// gives none, an empty array an empty string.
std::optional<ByteString> trailer_id(const RawValue& trailer) {
    const RawValue* id = trailer.dictionary_value("ID");
    const RawArray* array = id != nullptr ? id->array() : nullptr;
    if (array == nullptr) return std::nullopt;
    ByteString joined;
    for (const RawValue& item : array->items) {
        if (const RawString* text = item.string()) joined += text->bytes;
    }
    return joined;
}

std::optional<ByteString> trailer_id(const std::optional<RawValue>& trailer) {
    if (!trailer) return std::nullopt;
    return trailer_id(*trailer);
}

// ---------------------------------------------------------------------------------------------
// Index records

std::optional<std::uint64_t> RawKeywordPositions::next_endobj(std::uint64_t from) const {
    // The first recorded position at or after `from`, or none; next_endstream does the same for
    // endstream.
    return first_at_or_after(endobj, from);
}

std::optional<std::uint64_t> RawKeywordPositions::next_endstream(std::uint64_t from) const {
    return first_at_or_after(endstream, from);
}

const RawStreamLocation* RawStreamIndex::location_at(std::uint64_t data_start) const {
    const auto it = by_start.find(data_start);
    return it == by_start.end() ? nullptr : &it->second;
}

// Candidates are streams whose byte range is exactly content.size() long, tried in push order, and
// the first not in used_starts whose file bytes equal content wins; adding each returned start to
// used_starts gives identical streams distinct locations.
const RawStreamLocation* RawStreamIndex::locate(ByteView file, ByteView content,
                                                const std::set<std::uint64_t>& used_starts) const {
    const auto candidates = by_length.find(content.size());
    if (candidates == by_length.end()) return nullptr;
    for (const std::size_t i : candidates->second) {
        if (i >= locations.size() || i >= ranges.size()) continue;
        const RawStreamLocation& location = locations[i];
        const auto& range = ranges[i];
        if (used_starts.contains(location.data_start)) continue;
        if (!range || range->start != location.data_start) continue;
        if (location.data_start > file.size() || file.size() - location.data_start < content.size())
            continue;
        const std::uint64_t end = location.data_start + content.size();
        if (end > range->end) continue;
        if (file.compare(static_cast<std::size_t>(location.data_start), content.size(), content) ==
            0) {
            return &location;
        }
    }
    return nullptr;
}

void RawStreamIndexBuilder::push(const RawStreamLocation& location, ByteView file) {
    // A start already indexed is ignored; the contains test is needed only off the ascending path,
    // where a start can repeat.
    auto& by_start = index_.by_start;
    // The scan moves forward, so starts nearly always arrive in ascending order; the hint
    // makes those insertions constant time.
    const bool ascending = by_start.empty() || by_start.rbegin()->first < location.data_start;
    if (!ascending && by_start.contains(location.data_start)) return;
    // The range ends at data_start + Length when Length is present and the sum fits, otherwise
    // before the EOL preceding endstream, and it is kept only within the file and not before its
    // start. With data_start 200, Length 50 and a 240-byte file, no range is kept, so locate never
    // returns that stream.
    std::optional<std::uint64_t> end;
    if (location.declared_length && *location.declared_length <= kMaxU64 - location.data_start) {
        end = location.data_start + *location.declared_length;
    } else if (location.endstream) {
        end = stream_data_end_before_eol(file, *location.endstream);
    }
    std::optional<RawByteRange> range;
    if (end && *end <= file.size() && *end >= location.data_start) {
        range = RawByteRange{location.data_start, *end};
    }
    const std::size_t position = index_.locations.size();
    index_.locations.push_back(location);
    index_.ranges.push_back(range);
    if (range) index_.by_length[range->end - range->start].push_back(position);
    if (ascending) {
        by_start.emplace_hint(by_start.end(), location.data_start, location);
    } else {
        by_start.emplace(location.data_start, location);
    }
}

const RawObjectLocation* RawScanIndex::object_at(std::uint64_t offset) const {
    const auto it = objects.find(offset);
    return it == objects.end() ? nullptr : &it->second;
}

// Takes the larger of the headers the walk counted and the in-use entries summed over revisions:
// 900 headers against 600 + 500 entries gives 1100, over a maximum of 1000.
Status RawScanIndex::enforce_object_limit(const SafetyLimits& limits) const {
    std::uint64_t declared = 0;
    for (const Revision& revision : revisions) {
        declared = saturating_add(declared, revision.object_count);
    }
    const std::uint64_t observed = std::max(object_header_count, declared);
    if (observed > limits.max_object_count) {
        return PdfError::too_many_objects(observed, limits.max_object_count);
    }
    return Status{};
}

// ---------------------------------------------------------------------------------------------
// Scan

Result<std::vector<Revision>> inspect_revisions(ByteView bytes, const SafetyLimits& limits) {
    // A stack of section offsets seeded from the final startxref; a file without one yields no
    // revisions and no error, and reaching max_xref_revisions with an offset still pending fails
    // the scan.
    std::vector<Revision> revisions;
    const auto first = final_startxref(bytes);
    if (!first) return revisions;
    std::vector<std::uint64_t> pending{*first};
    std::set<std::uint64_t> visited;
    while (!pending.empty()) {
        const std::uint64_t offset = pending.back();
        pending.pop_back();
        if (revisions.size() == limits.max_xref_revisions) {
            return PdfError::reference_depth(limits.max_xref_revisions);
        }
        // A Prev chain that loops back is common enough in damaged files to end quietly.
        if (!visited.insert(offset).second) break;

        // A table that cannot be read ends the walk; an unreadable stream section still counts as
        // a revision holding only its offset, with no links to follow.
        std::optional<Revision> revision;
        if (starts_with_at(bytes, static_cast<std::size_t>(offset), "xref")) {
            revision = read_xref_table(bytes, offset, limits);
            if (!revision) break;
        } else {
            revision = read_xref_stream(bytes, offset, limits);
            if (!revision) {
                revision.emplace();
                revision->offset = offset;
            }
        }
        if (revision->previous) pending.push_back(*revision->previous);
        // Pushed last so that a hybrid file's stream section is examined first.
        if (revision->xref_stream) pending.push_back(*revision->xref_stream);
        revisions.push_back(std::move(*revision));
    }
    return revisions;
}

// Positions come out ascending because each search resumes one byte after the last hit, which
// first_at_or_after relies on.
RawKeywordPositions index_raw_keyword_positions(ByteView bytes) {
    RawKeywordPositions positions;
    // Both keywords start with "end"; the library search finds candidates far faster than a
    // byte-by-byte comparison.
    for (std::size_t pos = bytes.find("end"); pos != ByteView::npos;
         pos = bytes.find("end", pos + 1)) {
        if (bounded_keyword_at(bytes, pos, kEndobj)) {
            positions.endobj.push_back(pos);
        } else if (bounded_keyword_at(bytes, pos, kEndstream)) {
            positions.endstream.push_back(pos);
        }
    }
    return positions;
}

// The object walk looks endobj and endstream up in the keyword positions, so they are stored
// before it runs; an error from the revision walk is returned in place of an index.
Result<RawScanIndex> scan_raw_index(ByteView bytes, const SafetyLimits& limits) {
    RawScanIndex index;
    auto revisions = inspect_revisions(bytes, limits);
    if (!revisions) return revisions.error();
    index.revisions = std::move(revisions.value());
    index.keyword_positions = index_raw_keyword_positions(bytes);
    index_raw_objects_and_streams(bytes, limits, index);
    return index;
}

}  // namespace vorn
