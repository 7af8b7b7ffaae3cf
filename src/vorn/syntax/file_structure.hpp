#pragma once
// How the file is written: the header line and binary comment, data after the last %%EOF,
// the trailer identifiers (plain and linearized), cross-reference layout, indirect-object
// spacing, hexadecimal strings and the framing of stream data. The syntax inspection judges
// the bytes exactly as stored (never a repaired copy), using the raw scan for positions and
// the object reader only for which objects its cross-reference data locates.
//
// The header and trailer-identifier rules are syntax_rules.cpp's; the remaining flags and the
// raw stream locations are read by the stream-safety unit, whose rule reports them. The value
// limits of the same walk belong to the implementation-limit unit.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/document.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/syntax/object_limits.hpp"
#include "vorn/syntax/raw_scanner.hpp"

namespace vorn {

struct HeaderSummary {
    std::uint64_t offset = 0;              // of the first "%PDF-"; 0 when there is none
    bool has_valid_header = false;         // %PDF-n.m at the first byte
    bool has_valid_pdfa23_header = false;  // %PDF-1.0 to %PDF-1.7 at the first byte
    bool has_binary_comment = false;
    // Anything but one EOL marker after the last %%EOF, or no %%EOF at all.
    bool has_post_eof_data = false;
    bool is_linearized = false;
    std::optional<ByteString> first_linearized_trailer_id;  // linearized files only
    bool has_first_linearized_trailer_id = false;
    std::optional<ByteString> last_trailer_id;
};

struct SyntaxSummary {
    HeaderSummary header;
    ObjectLimitsSummary object_limits;
    // One entry per walked object that has stream data, keyed by its cross-reference id.
    std::map<PdfObjectId, RawStreamLocation> raw_stream_locations;
    bool has_odd_hex_string = false;
    bool has_non_hex_character = false;
    bool has_invalid_xref_subsection_spacing = false;
    bool has_invalid_xref_eol = false;
    bool has_invalid_indirect_object_syntax = false;
};

// ---------------------------------------------------------------------------------------------
// Inspection

HeaderSummary inspect_header(ByteView bytes, const RawScanIndex& raw_scan);

// The value of the first indirect object after the header line, when it lies within the
// first 1024 bytes; linearization is decided on it.
std::optional<RawValue> first_indirect_dictionary(ByteView bytes);

// The object syntax test: true when the header is not in the strict form, or `endobj` is
// missing or not framed by EOL bytes on both sides.
bool inspect_indirect_object(ByteView bytes, const RawObjectLocation& object);

// Header summary, the walk over the reader's cross-reference entries and the revisions.
Result<SyntaxSummary> inspect_file_structure(ByteView bytes, const RawScanIndex& raw_scan,
                                             const LoadedDocument& document,
                                             const SafetyLimits& limits);

// How stream data is framed against its declared Length.
struct StreamMeasurement {
    bool invalid_length = false;
    bool invalid_eol = false;
};
StreamMeasurement measure_raw_stream(ByteView bytes, const RawStreamLocation& location,
                                     std::optional<std::uint64_t> declared);

}  // namespace vorn
