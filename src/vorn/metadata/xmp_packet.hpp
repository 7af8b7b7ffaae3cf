#pragma once
// Parsing the catalog's XMP packet into the XmpMetadata summary that every metadata rule
// reads: byte decoding, the XML guards, locating rdf:RDF, the RDF grammar check, then the
// identification, Dublin Core and other values. The schema inspections run here too, on the
// same tree, because the tree does not outlive the parse.
//
// A failure is an error text, never a run error: the caller records it in the document summary
// and the rules report it.

#include <optional>
#include <string>
#include <string_view>

#include "vorn/core/result.hpp"
#include "vorn/core/xmp_metadata.hpp"
#include "vorn/metadata/extension_schemas.hpp"
#include "vorn/metadata/xml_tree.hpp"

namespace vorn {

Result<XmpMetadata, std::string> parse_xmp(std::string_view bytes);

// What the catalog's packet lends the packets of other objects' metadata streams: its PDF/A-2
// or PDF/A-3 declaration, which selects the schema variants for the whole document, and its
// extension schemas, whose properties and value types such a packet may use (its own
// declarations take precedence).
struct XmpDocumentContext {
    bool pdfa_2_or_3 = false;
    ExtensionSchemaDefinitions definitions;
};
// Read from the catalog packet's bytes; a packet that does not parse lends nothing.
XmpDocumentContext xmp_document_context(std::string_view catalog_bytes);
Result<XmpMetadata, std::string> parse_object_xmp(std::string_view bytes,
                                                  const XmpDocumentContext& context);

// Where the packet's RDF sits, and the value of the last xpacket instruction before it.
struct XmpRoot {
    std::optional<XmlNode> rdf;
    std::optional<std::string> packet_header;
};
// An x:xmpmeta (or x:xapmeta) element is searched alone: what it holds, or nothing, is final.
XmpRoot select_xmp_root(const XmlDocument& tree);

// Some pdfaid:part is exactly "2" or "3". This, not the validation profile, selects the
// PDF/A-2 and PDF/A-3 variants of the schema checks.
bool declares_pdfa_2_or_3(const XmlNode& rdf);

// Fills the values read from a packet whose RDF has passed the grammar check; `context` is
// given for the packet of an object other than the catalog.
XmpMetadata read_xmp_metadata(const XmlNode& rdf, const XmpDocumentContext* context = nullptr);

}  // namespace vorn
