#pragma once
// The document summary a report keeps: built from the loaded document after loading.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "vorn/core/document.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

// Turns the decoded XMP packet into its summary record, or the text of why it cannot. The
// parser belongs to the metadata inspector; the summary is handed it by the loading step.
using XmpParser = std::function<Result<XmpMetadata, std::string>(std::string_view)>;

struct XmpExtraction {
    std::optional<XmpMetadata> xmp;
    std::optional<PdfObjectId> object_id;
    std::optional<std::string> parse_error;
};

// An encrypted document is summarised from its trailer alone, unless the reader decrypted it
// (it opens with the empty user password) and `read_decrypted_content` asks for all of it.
Result<PdfDocument> normalize(const LoadedDocument& doc, const SafetyLimits& limits,
                              std::optional<std::uint64_t> page_count, bool with_font_summary,
                              const XmpParser& parse_xmp, bool read_decrypted_content = false);

// The /P entry of the encryption dictionary, as the bits of the signed 32-bit value; absent
// without a readable dictionary or an integer /P.
std::optional<std::uint64_t> encryption_permissions(const LoadedDocument& doc,
                                                    const SafetyLimits& limits);

// The trailer's Encrypt entry, when present and not null.
bool trailer_has_encrypt(const LoadedDocument& doc);

std::pair<DocumentMetadata, std::optional<PdfObjectId>> extract_info(const LoadedDocument& doc,
                                                                     const SafetyLimits& limits);
Result<CatalogMetadataStream> inspect_catalog_metadata(const LoadedDocument& doc,
                                                       const Catalog* catalog,
                                                       const SafetyLimits& limits);
Result<XmpExtraction> extract_xmp(const LoadedDocument& doc, const Catalog* catalog,
                                  const SafetyLimits& limits, const XmpParser& parse_xmp);
// The metadata streams that objects other than the catalog name in /Metadata, each parsed
// once, in ascending stream id; `catalog_metadata` (the catalog's own stream) is left out.
// A stream that decodes beyond the ceiling ends the run as the catalog's would.
Result<std::vector<ObjectXmpPacket>> extract_object_xmp_packets(
    const LoadedDocument& doc, std::optional<PdfObjectId> catalog_metadata,
    const SafetyLimits& limits, const XmpParser& parse_xmp);
Result<OutputIntentsSummary> extract_output_intents(const LoadedDocument& doc,
                                                    const Catalog* catalog,
                                                    const SafetyLimits& limits);
Result<OutputIntentSummary> inspect_output_intent(const LoadedDocument& doc,
                                                  const PdfObject& element,
                                                  const SafetyLimits& limits);
Result<FontSummary> summarize_fonts(const LoadedDocument& doc, const SafetyLimits& limits);
Result<bool> font_is_embedded(const LoadedDocument& doc, const PdfObject& font,
                              const SafetyLimits& limits);
std::optional<std::vector<ByteString>> extract_trailer_id(const LoadedDocument& doc);

}  // namespace vorn
