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
#include "vorn/metadata/xml_tree.hpp"

namespace vorn {

Result<XmpMetadata, std::string> parse_xmp(std::string_view bytes);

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

// Fills the values read from a packet whose RDF has passed the grammar check.
XmpMetadata read_xmp_metadata(const XmlNode& rdf);

}  // namespace vorn
