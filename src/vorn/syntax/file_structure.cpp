#include "vorn/syntax/file_structure.hpp"

#include <algorithm>
#include <map>

namespace vorn {
namespace {

constexpr ByteView kHeader = "%PDF-";
constexpr ByteView kEof = "%%EOF";
constexpr ByteView kEndobj = "endobj";
constexpr ByteView kEndstream = "endstream";

// The linearization dictionary must lie within the first kilobyte; its probe gets limits of
// its own so that an oversized first object simply reads as "not linearized".
constexpr std::uint64_t kLinearizationWindow = 1024;
constexpr std::uint64_t kProbeDepth = 128;
constexpr std::uint64_t kProbeNodes = 32768;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_eol_byte(char c) { return c == '\r' || c == '\n'; }

bool starts_with_at(ByteView bytes, std::uint64_t offset, ByteView text) {
    return offset <= bytes.size() && bytes.size() - offset >= text.size() &&
           bytes.compare(static_cast<std::size_t>(offset), text.size(), text) == 0;
}

// Digits, then white-space/comments; false when there is no digit.
bool skip_number(RawParser& parser) {
    const ByteView b = parser.bytes;
    const std::uint64_t start = parser.position;
    while (parser.position < b.size() && is_digit(b[static_cast<std::size_t>(parser.position)])) {
        ++parser.position;
    }
    if (parser.position == start) return false;
    parser.skip_space_and_comments();
    return true;
}

// "N G obj" at the parser's position, leading white-space and comments allowed.
bool skip_object_header(RawParser& parser) {
    parser.skip_space_and_comments();
    return skip_number(parser) && skip_number(parser) && parser.consume_keyword("obj");
}

// The line after the header line: where the first object may start.
std::optional<std::uint64_t> after_header_line(ByteView bytes) {
    const std::size_t header = bytes.find(kHeader);
    if (header == ByteView::npos) return std::nullopt;
    return read_line(bytes, header).next;
}

// Revisions by offset: the last is the largest (on ties the later in walk order), the first
// the smallest (on ties the earlier).
const Revision* last_revision(const std::vector<Revision>& revisions) {
    const Revision* last = nullptr;
    for (const Revision& r : revisions) {
        if (last == nullptr || r.offset >= last->offset) last = &r;
    }
    return last;
}

const Revision* first_revision(const std::vector<Revision>& revisions) {
    const Revision* first = nullptr;
    for (const Revision& r : revisions) {
        if (first == nullptr || r.offset < first->offset) first = &r;
    }
    return first;
}

void collect_hex_flags(const RawValue& value, SyntaxSummary& summary) {
    switch (value.kind()) {
        case RawValueKind::String: {
            const RawString& text = *value.string();
            if (!text.is_hex) return;
            if (text.hex_count % 2 != 0) summary.has_odd_hex_string = true;
            if (!text.contains_only_hex) summary.has_non_hex_character = true;
            return;
        }
        case RawValueKind::Array:
            for (const RawValue& item : value.array()->items) collect_hex_flags(item, summary);
            return;
        case RawValueKind::Dictionary: {
            // A key written twice counts once, with its last value, as a reader would read it.
            for_each_kept_entry(*value.dictionary(),
                                [&](const RawValue& item) { collect_hex_flags(item, summary); });
            return;
        }
        default:
            return;
    }
}

// The object at a cross-reference position that the raw index does not know (its header
// shares a line with other tokens, say): read in place, judged by the same test.
RawObjectLocation read_object_at(ByteView bytes, std::uint64_t position,
                                 const RawScanIndex& raw_scan, const SafetyLimits& limits) {
    RawObjectLocation object;
    RawParser parser = RawParser::for_limits(bytes, position, limits);
    parser.skip_space_and_comments();
    const std::uint64_t header_start = parser.position;
    if (!skip_object_header(parser)) return object;
    object.header_valid = object_header_is_strict(bytes, header_start);
    if (auto value = parser.parse_value(0)) {
        object.value = std::make_shared<const RawValue>(std::move(*value));
    }
    object.endobj = raw_scan.keyword_positions.next_endobj(parser.position);
    return object;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Header

std::optional<RawValue> first_indirect_dictionary(ByteView bytes) {
    const auto start = after_header_line(bytes);
    if (!start) return std::nullopt;
    const ByteView window = bytes.substr(
        0, static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), kLinearizationWindow)));
    if (*start >= window.size()) return std::nullopt;
    RawParser parser(window, *start, kProbeDepth, kProbeNodes);
    if (!skip_object_header(parser)) return std::nullopt;
    return parser.parse_value(0);
}

HeaderSummary inspect_header(ByteView bytes, const RawScanIndex& raw_scan) {
    HeaderSummary header;
    const std::size_t found = bytes.find(kHeader);
    if (found != ByteView::npos) {
        header.offset = found;
        const RawLine line = read_line(bytes, found);
        const ByteView text = line.line;
        const bool form = found == 0 && text.size() == 8 && is_digit(text[5]) && text[6] == '.' &&
                          is_digit(text[7]);
        header.has_valid_header = form;
        header.has_valid_pdfa23_header = form && text[5] == '1' && text[7] >= '0' && text[7] <= '7';

        // The comment must follow the header line's own EOL marker, which must exist.
        const std::uint64_t next = line.next;
        const bool has_eol = found + text.size() < bytes.size();
        if (has_eol && bytes.size() >= 5 && next <= bytes.size() - 5 && bytes[next] == '%') {
            header.has_binary_comment = true;
            for (std::uint64_t i = next + 1; i < next + 5; ++i) {
                if (static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]) < 128) {
                    header.has_binary_comment = false;
                }
            }
        }

        if (const auto first = first_indirect_dictionary(bytes)) {
            const RawValue* linearized = first->dictionary_value("Linearized");
            header.is_linearized = linearized != nullptr && !linearized->is(RawValueKind::Null);
        }
    }

    const std::size_t eof = bytes.rfind(kEof);
    if (eof == ByteView::npos) {
        header.has_post_eof_data = true;
    } else {
        const ByteView after = bytes.substr(eof + kEof.size());
        header.has_post_eof_data =
            !(after.empty() || after == "\r" || after == "\n" || after == "\r\n");
    }

    if (const Revision* last = last_revision(raw_scan.revisions)) {
        header.last_trailer_id = trailer_id(last->trailer);
    }
    if (header.is_linearized) {
        if (const Revision* first = first_revision(raw_scan.revisions)) {
            header.first_linearized_trailer_id = trailer_id(first->trailer);
        }
    }
    header.has_first_linearized_trailer_id = header.first_linearized_trailer_id.has_value();
    return header;
}

// ---------------------------------------------------------------------------------------------
// Objects and streams

bool inspect_indirect_object(ByteView bytes, const RawObjectLocation& object) {
    if (!object.header_valid || !object.endobj) return true;
    const std::uint64_t at = *object.endobj;
    if (at == 0 || at > bytes.size() || !is_eol_byte(bytes[static_cast<std::size_t>(at - 1)])) {
        return true;
    }
    const std::uint64_t after = at + kEndobj.size();
    return after >= bytes.size() || !is_eol_byte(bytes[static_cast<std::size_t>(after)]);
}

StreamMeasurement measure_raw_stream(ByteView bytes, const RawStreamLocation& location,
                                     std::optional<std::uint64_t> declared) {
    const std::uint64_t start = location.data_start;
    const auto at = [&](std::uint64_t i) { return bytes[static_cast<std::size_t>(i)]; };

    // A lone CR after the keyword is not an EOL marker here: readers would take the LF that
    // may follow as data.
    bool keyword_eol = false;
    if (start <= bytes.size()) {
        if (start >= 2 && at(start - 2) == '\r' && at(start - 1) == '\n') {
            keyword_eol = start >= 8 && starts_with_at(bytes, start - 8, "stream");
        } else if (start >= 1 && at(start - 1) == '\n') {
            keyword_eol = start >= 7 && starts_with_at(bytes, start - 7, "stream");
        }
    }

    std::optional<std::uint64_t> measured;
    bool eol_byte_end = false;
    if (location.endstream && *location.endstream <= bytes.size() &&
        starts_with_at(bytes, *location.endstream, kEndstream)) {
        const std::uint64_t end = *location.endstream;
        std::optional<std::uint64_t> marker;
        if (end >= 2 && at(end - 2) == '\r' && at(end - 1) == '\n') {
            marker = end - 2;
        } else if (end >= 1 && is_eol_byte(at(end - 1))) {
            marker = end - 1;
        }
        if (marker) measured = *marker >= start ? *marker - start : 0;
        // Data may itself end in CR (binary data, Type 1 programs with CR line ends, UTF-16LE
        // text ending in NUL CR): a Length that stops on the single-byte marker right before
        // `endstream` is as correct as one that stops on a CR LF.
        eol_byte_end = declared && end >= 1 && is_eol_byte(at(end - 1)) && start <= end - 1 &&
                       *declared == end - 1 - start;
    }

    StreamMeasurement out;
    if (!measured) {
        out.invalid_eol = true;
        out.invalid_length = declared.has_value();
        return out;
    }
    const bool length_matches = (declared && *declared == *measured) || eol_byte_end;
    out.invalid_eol = !keyword_eol;
    out.invalid_length = !length_matches;
    return out;
}

Result<SyntaxSummary> inspect_file_structure(ByteView bytes, const RawScanIndex& raw_scan,
                                             const LoadedDocument& document,
                                             const SafetyLimits& limits) {
    SyntaxSummary summary;
    summary.header = inspect_header(bytes, raw_scan);

    // Only objects the reader's cross-reference data places at a byte offset are judged;
    // superseded versions and unlisted objects are not what a reader would see.
    // Positions the raw index does not know are read once, however many entries name them.
    std::map<std::uint64_t, RawObjectLocation> read_directly;
    for (const XrefEntry& entry : document.xref_entries()) {
        if (entry.in_object_stream) continue;
        const std::uint64_t position = saturating_add(entry.offset, summary.header.offset);
        if (position >= bytes.size()) continue;
        const RawObjectLocation* object = raw_scan.object_at(position);
        if (object == nullptr) {
            auto found = read_directly.find(position);
            if (found == read_directly.end()) {
                found = read_directly
                            .emplace(position, read_object_at(bytes, position, raw_scan, limits))
                            .first;
            }
            object = &found->second;
        }
        if (inspect_indirect_object(bytes, *object)) {
            summary.has_invalid_indirect_object_syntax = true;
        }
        // The implementation-limit unit judges the same values, under the same ids, in a
        // walk of its own.
        if (object->value) collect_hex_flags(*object->value, summary);
        if (object->stream) summary.raw_stream_locations.emplace(entry.id, *object->stream);
    }

    // Objects only the reader reaches (inside object streams) have no raw form: they get the
    // implementation-limit findings only, which that unit collects.

    for (const Revision& revision : raw_scan.revisions) {
        if (!revision.spacing_compliant) summary.has_invalid_xref_subsection_spacing = true;
        if (!revision.eol_compliant) summary.has_invalid_xref_eol = true;
        if (revision.trailer) collect_hex_flags(*revision.trailer, summary);
    }
    return summary;
}

}  // namespace vorn
