#pragma once
// One pass over the document's indirect objects for what PDF/A forbids or constrains in
// streams and signatures: stream data kept outside the file, forbidden filters,
// cross-reference streams, stream lengths and end-of-line markers that do not match the bytes
// as written, and signatures whose byte range or PKCS#7 structure is unsuitable.
//
// The stream measurement itself and the cross-reference, hexadecimal-string and object-syntax
// flags come from the file-structure unit; the inline-image filter finding comes from the
// content executor; one rule function of syntax_rules.cpp reports all of them. This unit
// judges PKCS#7 data only as far as its shape (a minimal DER reader of its own); no signature
// is verified.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/syntax/file_structure.hpp"
#include "vorn/syntax/raw_scanner.hpp"

namespace vorn {

struct ContentExecutionSummary;

// A stream whose dictionary names external data: a subset of "F", "FFilter", "FDecodeParms",
// in that order.
struct StreamFailure {
    std::vector<std::string> keys;
    PdfObjectId object_id;

    friend bool operator==(const StreamFailure&, const StreamFailure&) = default;
};

// All lists are in ascending object-id order.
struct StreamSafetySummary {
    std::vector<StreamFailure> external_stream_entries;
    std::vector<PdfObjectId> lzw_filters;
    std::vector<PdfObjectId> invalid_filters_pdfa2;
    std::vector<PdfObjectId> xref_streams;  // streams whose Type is XRef
    bool has_xref_stream = false;           // a cross-reference stream section was read
    std::vector<PdfObjectId> invalid_lengths;
    std::vector<PdfObjectId> invalid_eol_markers;
    // Copies of the syntax flags, so that one summary feeds the stream rules.
    bool has_odd_hex_string = false;
    bool has_non_hex_character = false;
    bool has_invalid_xref_subsection_spacing = false;
    bool has_invalid_xref_eol = false;
    bool has_invalid_indirect_object_syntax = false;
    std::vector<PdfObjectId> invalid_signature_byte_ranges;
    std::vector<PdfObjectId> invalid_signature_certificates;
    std::vector<PdfObjectId> invalid_signature_signer_counts;
};

Result<StreamSafetySummary> inspect_stream_safety(const LoadedDocument& document,
                                                  const SafetyLimits& limits, ByteView bytes,
                                                  const SyntaxSummary& syntax,
                                                  const RawScanIndex& raw_scan);

// `LZWDecode` among the filters (the abbreviation counts only for inline images).
Result<bool> filter_contains_lzw_decode(const LoadedDocument& document, const PdfObject& filter,
                                        const SafetyLimits& limits);
// True when a filter outside the PDF/A-2/3 list is named, or the value names no filter at
// all. `Crypt` is allowed only with the Identity crypt filter in its decode parameters.
Result<bool> filter_contains_invalid_pdfa2_filter(const LoadedDocument& document,
                                                  const PdfObject& filter,
                                                  const std::optional<PdfObject>& decode_parms,
                                                  const SafetyLimits& limits);

// ---------------------------------------------------------------------------------------------
// Minimal DER reading, definite lengths only

struct DerElement {
    std::uint8_t tag = 0;
    std::uint64_t start = 0;          // of the tag byte
    std::uint64_t content_start = 0;  // after the length bytes
    std::uint64_t end = 0;            // exclusive
};

// The element at `position`; none for an indefinite length, a length of more than four
// bytes, or an element that does not end inside `bytes`.
std::optional<DerElement> der_tlv(ByteView bytes, std::uint64_t position);
// The elements that exactly fill [start, end); none when one does not fit.
std::optional<std::vector<DerElement>> der_children(ByteView bytes, std::uint64_t start,
                                                    std::uint64_t end);

// The shape of a PKCS#7 signed-data structure, when it parses as far as the signer set.
struct Pkcs7Shape {
    bool has_certificates = false;
    std::uint64_t signer_count = 0;
};
std::optional<Pkcs7Shape> pkcs7_shape(ByteView contents);

// ---------------------------------------------------------------------------------------------
// Rules

// What the content executor saw that these rules judge too: hexadecimal strings in content
// and the first inline image with a filter PDF/A-2 and PDF/A-3 do not permit.
struct ContentStreamFindings {
    bool has_odd_hex_string = false;
    bool has_non_hex_character = false;
    std::optional<std::string> inline_image_invalid_filter_context;
};

}  // namespace vorn
