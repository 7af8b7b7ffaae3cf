#pragma once
// The document-level summary that a report keeps: what was loaded, how it is encrypted,
// its catalog, trailer, information dictionary, XMP packet, output intents and font counts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/xmp_metadata.hpp"

namespace vorn {

struct CatalogMetadataStream {
    bool present = false;
    bool is_stream = false;
    bool type_is_metadata = false;
    bool subtype_is_xml = false;
    bool has_filter = false;

    bool is_valid() const { return present && is_stream && type_is_metadata && subtype_is_xml; }
};

struct IccHeader {
    std::string device_class;
    std::string color_space;
    std::uint8_t version_major = 0;
    std::uint8_t version_minor = 0;

    // Fewer than 20 bytes give no header.
    static std::optional<IccHeader> parse(ByteView bytes);
    bool conforms_to_pdfa_1_input_profile() const;
    bool conforms_to_pdfa_2_input_profile() const;
};

struct OutputIntentSummary {
    std::optional<PdfObjectId> object_id;
    bool is_dictionary_based = false;
    bool subtype_present = false;
    std::optional<std::string> subtype;
    bool dest_output_profile_ref_present = false;
    bool dest_output_profile_present = false;
    std::optional<PdfObjectId> dest_output_profile_id;
    bool dest_output_profile_is_stream = false;
    std::optional<IccHeader> dest_output_profile_header;
    std::optional<std::string> dest_output_profile_decode_error;
};

struct OutputIntentsSummary {
    bool present = false;
    bool is_array = false;
    std::vector<OutputIntentSummary> entries;
};

struct FontSummary {
    std::uint64_t total = 0;
    std::uint64_t embedded = 0;
};

// The XMP packet of a metadata stream other than the catalog's (a page's, an image's, a
// font's, a structure element's ...): its parsed record or the text of why it cannot be parsed.
struct ObjectXmpPacket {
    PdfObjectId object;  // the metadata stream
    std::optional<XmpMetadata> xmp;
    std::optional<std::string> parse_error;
};

struct PdfDocument {
    std::string version;
    bool encrypted = false;
    std::optional<std::uint64_t> encryption_permissions;
    std::optional<PdfObjectId> encryption_dictionary_object;
    bool encrypted_content_unavailable = false;
    std::optional<PdfObjectId> catalog_reference;
    bool catalog_present = false;
    std::uint64_t page_count = 0;
    std::vector<std::string> trailer_keys;
    std::optional<std::vector<ByteString>> trailer_id;
    DocumentMetadata info;
    std::optional<PdfObjectId> info_object;
    std::optional<XmpMetadata> xmp;
    std::optional<PdfObjectId> xmp_object;
    std::optional<std::string> xmp_parse_error;
    // Filled for PDF/A runs only, in ascending stream id.
    std::vector<ObjectXmpPacket> object_xmp_packets;
    CatalogMetadataStream catalog_metadata;
    OutputIntentsSummary output_intents_summary;
    FontSummary fonts;
    std::uint64_t object_count = 0;
};

}  // namespace vorn
