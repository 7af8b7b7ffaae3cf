/*
 * Collects, in one walk over the loaded document's indirect objects, which streams and signatures
 * break PDF/A stream and signature rules, and returns them as one StreamSafetySummary.
 * Dictionaries whose Type is Sig go to inspect_signature, which checks the ByteRange against the
 * raw file bytes and reads the Contents string with a small DER reader. Every stream goes to
 * inspect_stream, which pairs it with its raw location to measure Length and end-of-line markers,
 * and records external-data keys and filters. The `taken` set is shared by all streams of one
 * pass, so each raw location is paired at most once. Any resolution error aborts the whole pass
 * and no partial summary is returned.
 */
#include "vorn/syntax/stream_safety.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "vorn/core/aggregation.hpp"
#include "vorn/core/text_format.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

// The object identifier of PKCS#7 signed data, with its tag and length.
constexpr std::array<unsigned char, 11> kSignedDataOid = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86,
                                                          0xF7, 0x0D, 0x01, 0x07, 0x02};

// Exact names accepted as PDF/A-2/3 stream filters. Crypt is judged separately, and LZWDecode is
// not listed, so contains_invalid_pdfa2_filter reports it as invalid.
constexpr std::array<ByteView, 8> kPdfa2Filters = {
    "ASCIIHexDecode", "ASCII85Decode", "FlateDecode", "RunLengthDecode",
    "CCITTFaxDecode", "JBIG2Decode",   "DCTDecode",   "JPXDecode",
};

// Callers bound `position` below the view's size before calling. The cast yields a value from 0 to
// 255, so comparisons such as `first < 0x80` do not depend on the signedness of the view's
// characters.
std::uint8_t byte_at(ByteView bytes, std::uint64_t position) {
    return static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(position)]);
}

// A filter array may hold further arrays (or refer to itself); each level costs one step of
// the reference-depth budget.
Status check_depth(std::uint64_t depth, const SafetyLimits& limits) {
    // The public entries start at depth 0, so with a limit of 2 an array nested three levels deep
    // passes, and a fourth level returns the reference-depth error instead of a result.
    if (depth > limits.max_reference_depth) {
        return PdfError::reference_depth(limits.max_reference_depth);
    }
    return {};
}

// Resolves the filter value, then searches arrays element by element, one depth step per level.
// The first LZWDecode found ends the search, and an error from any element aborts it.
Result<bool> contains_lzw(const LoadedDocument& document, const PdfObject& filter,
                          const SafetyLimits& limits, std::uint64_t depth) {
    if (Status s = check_depth(depth, limits); !s) return std::move(s).error();
    auto value = resolve_optional(document, filter, limits.max_reference_depth);
    if (!value) return std::move(value).error();
    // A value that resolves to nothing counts as free of LZW here, whereas
    // contains_invalid_pdfa2_filter counts the same case as invalid.
    if (!value->has_value()) return false;
    const PdfObject& resolved = **value;
    if (resolved.is_array()) {
        for (std::size_t i = 0; i < resolved.size(); ++i) {
            auto found = contains_lzw(document, resolved.at(i), limits, depth + 1);
            if (!found) return found;
            if (*found) return true;
        }
        return false;
    }
    return resolved.is_name("LZWDecode");
}

// Reports whether decode parameters name the Identity crypt filter. Absent parameters, parameters
// that resolve to nothing, and parameters without a dictionary all give false, so a Crypt filter
// with such parameters is judged invalid.
Result<bool> crypt_is_identity(const LoadedDocument& document,
                               const std::optional<PdfObject>& decode_parms,
                               const SafetyLimits& limits) {
    if (!decode_parms) return false;
    auto parms = resolve_optional(document, *decode_parms, limits.max_reference_depth);
    if (!parms) return std::move(parms).error();
    if (!parms->has_value() || !(*parms)->has_dictionary()) return false;
    auto name = resolved_name(document, **parms, "Name", limits.max_reference_depth);
    if (!name) return std::move(name).error();
    return *name == ByteString("Identity");
}

Result<bool> contains_invalid_pdfa2_filter(const LoadedDocument& document, const PdfObject& filter,
                                           const std::optional<PdfObject>& decode_parms,
                                           const SafetyLimits& limits, std::uint64_t depth) {
    if (Status s = check_depth(depth, limits); !s) return std::move(s).error();
    auto value = resolve_optional(document, filter, limits.max_reference_depth);
    if (!value) return std::move(value).error();
    // A filter value that resolves to nothing names no filter, so it fails.
    if (!value->has_value()) return true;
    const PdfObject& resolved = **value;

    if (const auto name = resolved.as_name()) {
        if (std::find(kPdfa2Filters.begin(), kPdfa2Filters.end(), ByteView(*name)) !=
            kPdfa2Filters.end()) {
            return false;
        }
        // Any other name fails here, LZWDecode included.
        if (*name != "Crypt") return true;
        auto identity = crypt_is_identity(document, decode_parms, limits);
        if (!identity) return identity;
        return !*identity;
    }

    if (resolved.is_array()) {
        // The DecodeParms value is resolved once for the whole array. Its elements are passed
        // unresolved, and the recursive call resolves them when it needs them.
        std::optional<PdfObject> parms;
        if (decode_parms) {
            auto r = resolve_optional(document, *decode_parms, limits.max_reference_depth);
            if (!r) return std::move(r).error();
            parms = std::move(*r);
        }
        for (std::size_t i = 0; i < resolved.size(); ++i) {
            // Parameters pair with filters by position; a lone dictionary serves the first.
            std::optional<PdfObject> element_parms;
            if (parms && parms->is_array()) {
                // Example: Filter [/FlateDecode /Crypt] with DecodeParms [null <</Name
                // /Identity>>] gives Crypt the second dictionary, so it is accepted. A DecodeParms
                // array shorter than the filter array leaves the later filters without parameters.
                if (i < parms->size()) element_parms = parms->at(i);
            } else if (i == 0) {
                element_parms = parms;
            }
            auto invalid = contains_invalid_pdfa2_filter(document, resolved.at(i), element_parms,
                                                         limits, depth + 1);
            if (!invalid) return invalid;
            if (*invalid) return true;
        }
        return false;
    }
    // Numbers, strings, dictionaries and every other value that is neither a name nor an array
    // name no filter, so they fail.
    return true;
}

// True when `end` closes a revision of the file: right after an %%EOF marker or inside the
// end-of-line that follows it.
bool ends_a_revision(ByteView bytes, std::uint64_t end) {
    // An end past the file can close nothing. The lambda checks that the five bytes before `at`
    // spell %%EOF.
    if (end > bytes.size()) return false;
    const auto eof_ends_at = [&](std::uint64_t at) {
        return at >= 5 && bytes.substr(static_cast<std::size_t>(at - 5), 5) == "%%EOF";
    };
    if (eof_ends_at(end)) return true;
    // For a file ending in "%%EOF\r\n", an end just after F, just after \r, or just after \n is
    // accepted. This line covers a lone CR or LF, and the next check covers CRLF.
    if (end >= 1 && (byte_at(bytes, end - 1) == '\n' || byte_at(bytes, end - 1) == '\r') &&
        eof_ends_at(end - 1)) {
        return true;
    }
    return end >= 2 && byte_at(bytes, end - 2) == '\r' && byte_at(bytes, end - 1) == '\n' &&
           eof_ends_at(end - 2);
}

// Acceptable only as four non-negative integers [0 a b c] with b >= a whose end reaches the
// end of the file or, when a later revision follows, the end of an earlier revision: a
// signature covers the file as it was when it was signed, and later incremental updates
// (another signature, validation data) are valid. The last revision has no later one, so a
// range that stops inside its final end-of-line leaves bytes of the signed file uncovered.
Result<bool> byte_range_is_valid(const LoadedDocument& document, const PdfObject& signature,
                                 ByteView bytes, const SafetyLimits& limits) {
    auto range = resolved_entry(document, signature, "ByteRange", limits.max_reference_depth);
    if (!range) return std::move(range).error();
    // A missing entry, a value that is not an array, or an array without exactly four elements
    // makes the range invalid rather than raising an error.
    if (!range->has_value() || !(*range)->is_array() || (*range)->size() != 4) return false;
    std::array<std::uint64_t, 4> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        auto element = resolve_optional(document, (*range)->at(i), limits.max_reference_depth);
        if (!element) return std::move(element).error();
        if (!element->has_value()) return false;
        const auto number = (*element)->as_integer();
        if (!number || *number < 0) return false;
        numbers[i] = static_cast<std::uint64_t>(*number);
    }
    // The first range must start at offset 0, and the second must start no earlier than the first
    // one ends.
    if (numbers[0] != 0 || numbers[2] < numbers[1]) return false;
    // Saturating addition keeps huge values from wrapping around to a small end. For example, [0
    // 100 200 50] gives an end of 250.
    const std::uint64_t end = saturating_add(numbers[2], numbers[3]);
    // An end at or past the last byte of the file is accepted without looking for %%EOF.
    if (end >= bytes.size()) return true;
    // Otherwise the end must close a revision, and a %%EOF must also start at or after it. In a
    // file of size N ending in "%%EOF\r\n", an end of N-1 closes the last revision, but no %%EOF
    // lies after it, so the range is invalid.
    return ends_a_revision(bytes, end) &&
           bytes.find("%%EOF", static_cast<std::size_t>(end)) != ByteView::npos;
}

// The ByteRange is judged first and independently of Contents. A single signature id can land in
// all three signature lists.
Status inspect_signature(const LoadedDocument& document, const PdfObject& signature, PdfObjectId id,
                         ByteView file, const SafetyLimits& limits, StreamSafetySummary& summary) {
    auto valid = byte_range_is_valid(document, signature, file, limits);
    if (!valid) return std::move(valid).error();
    if (!*valid) summary.invalid_signature_byte_ranges.push_back(id);

    auto contents = resolved_entry(document, signature, "Contents", limits.max_reference_depth);
    if (!contents) return std::move(contents).error();
    if (!contents->has_value()) return {};
    const auto bytes = (*contents)->as_string();
    // A Contents value that is not a string skips the PKCS#7 checks without raising an error.
    if (!bytes) return {};
    // Data that does not parse as far as the signer set is not judged at all.
    const auto shape = pkcs7_shape(*bytes);
    if (!shape) return {};
    // A certificate counts as present when any SignedData field carries tag 0xA0. The certificates
    // themselves are not read.
    if (!shape->has_certificates) summary.invalid_signature_certificates.push_back(id);
    if (shape->signer_count != 1) summary.invalid_signature_signer_counts.push_back(id);
    return {};
}

// Where the stream's data lies in the file, as the walk over the cross-reference entries
// found it, or else by its undecoded content among the raw streams not yet paired.
const RawStreamLocation* raw_location(const LoadedDocument& document, const PdfObject& stream,
                                      PdfObjectId id, ByteView bytes, const SyntaxSummary& syntax,
                                      const RawScanIndex& raw_scan,
                                      const std::set<std::uint64_t>& taken) {
    // A location found while walking the cross-reference entries takes precedence. Only streams
    // without one are matched against the raw scan by their undecoded data, skipping data starts
    // already in `taken`.
    if (const auto it = syntax.raw_stream_locations.find(id);
        it != syntax.raw_stream_locations.end()) {
        return &it->second;
    }
    const auto content = document.raw_stream_data(stream);
    // Without raw data, no location is found, so the length and end-of-line checks are skipped for
    // this stream.
    if (!content) return nullptr;
    return raw_scan.streams.locate(bytes, *content, taken);
}

Status inspect_stream(const LoadedDocument& document, const PdfObject& stream, PdfObjectId id,
                      ByteView bytes, const SyntaxSummary& syntax, const RawScanIndex& raw_scan,
                      const SafetyLimits& limits, std::set<std::uint64_t>& taken,
                      StreamSafetySummary& summary) {
    // Each resolution in this function gets the full reference-depth budget.
    const std::uint64_t depth = limits.max_reference_depth;

    auto type = resolved_name(document, stream, "Type", depth);
    if (!type) return std::move(type).error();
    // A stream of Type XRef is recorded whatever the revisions show. validate_stream_safety
    // combines this list with has_xref_stream.
    if (*type == ByteString("XRef")) summary.xref_streams.push_back(id);

    if (const RawStreamLocation* location =
            raw_location(document, stream, id, bytes, syntax, raw_scan, taken)) {
        // A raw location serves one stream only.
        taken.insert(location->data_start);
        // A length recorded at the raw location is preferred. Otherwise the resolved Length is
        // used, and a negative or missing value leaves measure_raw_stream without a declared
        // length.
        std::optional<std::uint64_t> declared = location->declared_length;
        if (!declared) {
            auto length = resolved_integer(document, stream, "Length", depth);
            if (!length) return std::move(length).error();
            if (*length && **length >= 0) declared = static_cast<std::uint64_t>(**length);
        }
        const StreamMeasurement measured = measure_raw_stream(bytes, *location, declared);
        if (measured.invalid_length) summary.invalid_lengths.push_back(id);
        if (measured.invalid_eol) summary.invalid_eol_markers.push_back(id);
    }

    // Keys are tested in a fixed order. For example, a stream with F and FDecodeParms gives keys
    // {"F", "FDecodeParms"}, and a stream with none of the three adds no entry.
    StreamFailure external{{}, id};
    for (const char* key : {"F", "FFilter", "FDecodeParms"}) {
        auto present = has_non_null_entry(document, stream, key, depth);
        if (!present) return std::move(present).error();
        if (*present) external.keys.emplace_back(key);
    }
    if (!external.keys.empty()) summary.external_stream_entries.push_back(std::move(external));

    // A missing or null Filter skips both filter checks. Both results are recorded for every
    // profile, and validate_stream_safety chooses which list to report.
    const auto filter = stream.get("Filter");
    if (filter && !filter->is_null()) {
        auto lzw = filter_contains_lzw_decode(document, *filter, limits);
        if (!lzw) return std::move(lzw).error();
        if (*lzw) summary.lzw_filters.push_back(id);
        auto invalid = filter_contains_invalid_pdfa2_filter(document, *filter,
                                                            stream.get("DecodeParms"), limits);
        if (!invalid) return std::move(invalid).error();
        if (*invalid) summary.invalid_filters_pdfa2.push_back(id);
    }
    return {};
}

// A cross-reference stream section among the revisions: a section that is not a table, or a
// table whose trailer points at a stream section (hybrid files), which readers read as well.
bool revisions_hold_xref_stream(ByteView bytes, const RawScanIndex& raw_scan) {
    // Returns true at the first revision that is a stream section. A revision also counts when its
    // offset does not begin with "xref" and its trailer dictionary has Type XRef. An offset past
    // the file end is not treated as a table.
    for (const Revision& revision : raw_scan.revisions) {
        if (revision.xref_stream) return true;
        if (!revision.trailer) continue;
        const bool table =
            revision.offset <= bytes.size() &&
            bytes.substr(static_cast<std::size_t>(revision.offset)).starts_with("xref");
        const RawValue* type = revision.trailer->dictionary_value("Type");
        if (!table && type != nullptr && type->is_name("XRef")) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Filters

Result<bool> filter_contains_lzw_decode(const LoadedDocument& document, const PdfObject& filter,
                                        const SafetyLimits& limits) {
    // The recursion starts at depth 0, so the whole budget is available for nested arrays.
    return contains_lzw(document, filter, limits, 0);
}

Result<bool> filter_contains_invalid_pdfa2_filter(const LoadedDocument& document,
                                                  const PdfObject& filter,
                                                  const std::optional<PdfObject>& decode_parms,
                                                  const SafetyLimits& limits) {
    return contains_invalid_pdfa2_filter(document, filter, decode_parms, limits, 0);
}

// ---------------------------------------------------------------------------------------------
// DER

std::optional<DerElement> der_tlv(ByteView bytes, std::uint64_t position) {
    // Reads one tag, length and content. A first length byte below 0x80 is the length itself.
    // Otherwise its low seven bits count the length bytes that follow, from 1 to 4, so 0x80 (an
    // indefinite length) is rejected. For example, 30 82 01 00 at position p gives length 256,
    // content_start p+4 and end p+260.
    const std::uint64_t size = bytes.size();
    if (position >= size || size - position < 2) return std::nullopt;
    DerElement element;
    element.tag = byte_at(bytes, position);
    element.start = position;
    const std::uint8_t first = byte_at(bytes, position + 1);
    std::uint64_t length = 0;
    std::uint64_t header = 2;
    if (first < 0x80) {
        length = first;
    } else {
        const std::uint64_t count = first & 0x7Fu;
        if (count < 1 || count > 4) return std::nullopt;
        // The length bytes themselves must fit before the end of the view.
        if (size - position - 2 < count) return std::nullopt;
        for (std::uint64_t i = 0; i < count; ++i) {
            length = (length << 8) | byte_at(bytes, position + 2 + i);
        }
        header = count + 2;
    }
    element.content_start = position + header;
    // Lengths are at most 32 bits, so the sum cannot overflow.
    if (size - element.content_start < length) return std::nullopt;
    element.end = element.content_start + length;
    return element;
}

// An empty range yields an empty list. Otherwise the children are read back to back, and the last
// one must end exactly at `end`. For example, a range 0..10 with children ending at 4 and 10 gives
// two children, while a second child ending at 12 gives none.
std::optional<std::vector<DerElement>> der_children(ByteView bytes, std::uint64_t start,
                                                    std::uint64_t end) {
    std::vector<DerElement> children;
    if (start == end) return children;
    std::uint64_t position = start;
    while (position < end) {
        const auto element = der_tlv(bytes, position);
        if (!element || element->end > end) return std::nullopt;
        children.push_back(*element);
        if (element->end == end) return children;
        position = element->end;
    }
    return std::nullopt;
}

// Follows a fixed path: an outer element with tag 0x30, whose first child must equal
// kSignedDataOid byte for byte, tag and length included, and whose second child must carry tag
// 0xA0. Inside that, the first 0x30 child is read as SignedData, and its fields give the
// certificate flag and the signer set.
std::optional<Pkcs7Shape> pkcs7_shape(ByteView contents) {
    // Trailing bytes after the outer sequence (the zero padding of a reserved Contents
    // string) are ignored.
    const auto outer = der_tlv(contents, 0);
    if (!outer || outer->tag != 0x30) return std::nullopt;
    const auto content_info = der_children(contents, outer->content_start, outer->end);
    // Fewer than two children cannot hold both the type and its content, and any children beyond
    // the second are ignored.
    if (!content_info || content_info->size() < 2) return std::nullopt;
    const DerElement& oid = (*content_info)[0];
    const ByteView oid_bytes = contents.substr(static_cast<std::size_t>(oid.start),
                                               static_cast<std::size_t>(oid.end - oid.start));
    if (oid_bytes !=
        ByteView(reinterpret_cast<const char*>(kSignedDataOid.data()), kSignedDataOid.size())) {
        return std::nullopt;
    }
    const DerElement& explicit_content = (*content_info)[1];
    if (explicit_content.tag != 0xA0) return std::nullopt;

    const auto wrapped =
        der_children(contents, explicit_content.content_start, explicit_content.end);
    if (!wrapped) return std::nullopt;
    const auto signed_data = std::find_if(wrapped->begin(), wrapped->end(),
                                          [](const DerElement& e) { return e.tag == 0x30; });
    if (signed_data == wrapped->end()) return std::nullopt;

    const auto fields = der_children(contents, signed_data->content_start, signed_data->end);
    if (!fields) return std::nullopt;
    Pkcs7Shape shape;
    shape.has_certificates = std::any_of(fields->begin(), fields->end(),
                                         [](const DerElement& e) { return e.tag == 0xA0; });
    // The search runs from the back, so the last field with tag 0x31 is taken as the signer set.
    // The earlier digest-algorithm set carries the same tag in a PKCS#7 SignedData.
    const auto signer_set = std::find_if(fields->rbegin(), fields->rend(),
                                         [](const DerElement& e) { return e.tag == 0x31; });
    if (signer_set == fields->rend()) return std::nullopt;
    const auto signers = der_children(contents, signer_set->content_start, signer_set->end);
    if (!signers) return std::nullopt;
    // An empty signer set counts 0 signers, and inspect_signature then records the signature as
    // having an invalid signer count.
    shape.signer_count = signers->size();
    return shape;
}

// ---------------------------------------------------------------------------------------------
// Inspection

Result<StreamSafetySummary> inspect_stream_safety(const LoadedDocument& document,
                                                  const SafetyLimits& limits, ByteView bytes,
                                                  const SyntaxSummary& syntax,
                                                  const RawScanIndex& raw_scan) {
    StreamSafetySummary summary;
    // Data starts of raw locations already paired. The set is shared across all streams of this
    // walk.
    std::set<std::uint64_t> taken;
    for (const PdfObjectId& id : document.object_ids()) {
        const auto object = document.object(id);
        // An id whose object cannot be fetched is skipped rather than treated as an error.
        if (!object) continue;
        if (object->is_dictionary()) {
            auto type = resolved_name(document, *object, "Type", limits.max_reference_depth);
            if (!type) return std::move(type).error();
            if (*type == ByteString("Sig")) {
                Status s = inspect_signature(document, *object, id, bytes, limits, summary);
                if (!s) return std::move(s).error();
            }
        } else if (object->is_stream()) {
            Status s = inspect_stream(document, *object, id, bytes, syntax, raw_scan, limits, taken,
                                      summary);
            if (!s) return std::move(s).error();
        }
    }
    // The syntax flags are copied unchanged. Only has_xref_stream is computed here, from the
    // revisions.
    summary.has_odd_hex_string = syntax.has_odd_hex_string;
    summary.has_non_hex_character = syntax.has_non_hex_character;
    summary.has_invalid_xref_subsection_spacing = syntax.has_invalid_xref_subsection_spacing;
    summary.has_invalid_xref_eol = syntax.has_invalid_xref_eol;
    summary.has_invalid_indirect_object_syntax = syntax.has_invalid_indirect_object_syntax;
    summary.has_xref_stream = revisions_hold_xref_stream(bytes, raw_scan);
    return summary;
}

}  // namespace vorn
