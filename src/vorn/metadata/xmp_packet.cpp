/*
 * Turns the bytes of an XMP packet into the metadata facts that the rules check. with_checked_rdf
 * decodes the bytes and parses them under depth guards, retrying once after control-character
 * repair. It then finds and validates the rdf:RDF element before handing it to a reader. parse_xmp
 * reads a packet on its own, while parse_object_xmp reads one with the context that
 * xmp_document_context built from the catalog bytes: a PDF/A 2-or-3 flag and extension schema
 * definitions. read_xmp_metadata gathers the identification, schema and Dublin Core facts from the
 * RDF element.
 */
#include "vorn/metadata/xmp_packet.hpp"

#include "vorn/metadata/extension_schemas.hpp"
#include "vorn/metadata/identification.hpp"
#include "vorn/metadata/predefined_schemas.hpp"
#include "vorn/metadata/rdf_grammar.hpp"
#include "vorn/metadata/xml_safety.hpp"
#include "vorn/metadata/xmp_encoding.hpp"
#include "vorn/metadata/xmp_namespaces.hpp"
#include "vorn/metadata/xmp_property.hpp"

namespace vorn {

namespace {

bool is_packet_wrapper(const XmlNode& node) {
    return node.is_element(ns::x, "xmpmeta") || node.is_element(ns::x, "xapmeta");
}

// True when the search is over (found, or a packet wrapper was searched). Recursion follows
// element nesting, bounded by the depth guard.
bool find_xmp_root(const XmlNode& node, XmpRoot& root) {
    // Children are searched in document order, and each xpacket instruction seen before the search
    // ends overwrites the header. A closing instruction after the wrapper is therefore never
    // reached. The first wrapper ends the search even when it holds no rdf:RDF, so its later
    // siblings go unsearched.
    for (const XmlNode child : node.children()) {
        if (child.kind() == XmlNodeKind::ProcessingInstruction) {
            if (child.local_name() == "xpacket") root.packet_header = std::string(child.text());
            continue;
        }
        if (!child.is_element()) continue;
        if (child.is_element(ns::rdf, "RDF")) {
            root.rdf = child;
            return true;
        }
        if (is_packet_wrapper(child)) {
            find_xmp_root(child, root);
            return true;
        }
        if (find_xmp_root(child, root)) return true;
    }
    return false;
}

}  // namespace

XmpRoot select_xmp_root(const XmlDocument& tree) {
    XmpRoot root;
    find_xmp_root(tree.root(), root);
    return root;
}

namespace {

bool declares_pdfa_2_or_3(const std::vector<std::string>& pdfa_parts) {
    for (const std::string& part : pdfa_parts) {
        // Only exact strings count: " 2" or "2a" does not match.
        if (part == "2" || part == "3") return true;
    }
    return false;
}

}  // namespace

bool declares_pdfa_2_or_3(const XmlNode& rdf) {
    return declares_pdfa_2_or_3(property_values(rdf, ns::pdfaid, "part"));
}

XmpMetadata read_xmp_metadata(const XmlNode& rdf, const XmpDocumentContext* context) {
    XmpMetadata m;
    // Read once for the many lookups below.
    const std::vector<XmpProperty> top_level = top_level_properties(rdf);
    m.pdfa_parts = property_values(top_level, ns::pdfaid, "part");

    // Either source sets the flag, so a part declared in the catalog carries over to an object
    // packet that declares none of its own.
    const bool pdfa_2_or_3 =
        (context && context->pdfa_2_or_3) || declares_pdfa_2_or_3(m.pdfa_parts);
    const ExtensionSchemaDefinitions* inherited = context ? &context->definitions : nullptr;
    const std::vector<XmpProperty> properties = xmp_properties(top_level);
    m.extension_schema_failed_tests = inspect_extension_schemas(top_level, inherited);
    m.invalid_predefined_xmp_properties =
        inspect_predefined_xmp_properties(properties, pdfa_2_or_3);
    m.invalid_predefined_xmp_value_types =
        inspect_predefined_xmp_value_types(properties, pdfa_2_or_3);
    // Built from this packet's extension schemas together with the inherited ones, so properties
    // can be checked against schemas declared in the catalog.
    const ExtensionSchemaDefinitions definitions =
        extension_schema_property_definitions(top_level, inherited);
    m.undefined_extension_xmp_properties =
        inspect_undefined_extension_xmp_properties(properties, definitions, pdfa_2_or_3);
    m.invalid_extension_xmp_value_types =
        inspect_extension_xmp_value_types(properties, definitions, pdfa_2_or_3);

    m.identification_prefix_failed_tests = inspect_identification_prefixes(top_level);
    m.pdfua_identification_prefix_failed_tests = inspect_pdfua_identification_prefixes(top_level);
    // One property with a lang alt that lacks a specific language is enough, so the loop stops at
    // the first.
    for (const XmpProperty& p : properties) {
        if (lang_alt_without_specific_language(p)) {
            m.lang_alt_without_specific_language = true;
            break;
        }
    }

    m.pdfa_conformances = property_values(top_level, ns::pdfaid, "conformance");
    // Only the first declared part and conformance become the single values, while the lists keep
    // them all.
    if (!m.pdfa_parts.empty()) m.pdfa_part = m.pdfa_parts.front();
    if (!m.pdfa_conformances.empty()) m.pdfa_conformance = m.pdfa_conformances.front();
    m.pdfa_identification_present = contains_namespace_property(top_level, ns::pdfaid);
    m.pdfua_parts = property_values(top_level, ns::pdfuaid, "part");
    m.pdfua_identification_present = contains_namespace_property(top_level, ns::pdfuaid);

    // These Dublin Core lookups go through the rdf element itself rather than the top-level
    // property list.
    m.dc_title_present = !property_nodes(rdf, ns::dc, "title").empty();
    m.title_x_default = localized_text_values(rdf, ns::dc, "title");
    const std::vector<XmlNode> creators = property_nodes(rdf, ns::dc, "creator");
    // The count is of dc:creator properties, while the values of all their arrays are appended in
    // order. Two creator properties with one name each give a count of 2 and two names.
    m.creator_container_count = creators.size();
    for (const XmlNode& creator : creators) {
        for (std::string& v : ordered_array_values(creator)) m.creators.push_back(std::move(v));
    }
    m.description_x_default = localized_text_values(rdf, ns::dc, "description");
    m.keywords = property_values(top_level, ns::pdf, "Keywords");
    m.creator_tools = property_values(top_level, ns::xmp, "CreatorTool");
    m.producers = property_values(top_level, ns::pdf, "Producer");
    m.create_dates = property_values(top_level, ns::xmp, "CreateDate");
    m.modify_dates = property_values(top_level, ns::xmp, "ModifyDate");
    return m;
}

namespace {

// The packet's text parsed under the XML guards, with its RDF checked: `read` is called with
// the tree's rdf:RDF element (none for a packet without one) while the tree lives.
template <typename Read>
auto with_checked_rdf(std::string_view bytes, Read read)
    -> Result<decltype(read(std::optional<XmlNode>{}, XmpRoot{})), std::string> {
    std::string text = decode_xml(bytes);
    if (auto e = preflight_xml_depth(text)) return std::move(*e);
    auto tree = XmlDocument::parse(text);
    if (!tree) {
        // Producers leave control characters in metadata; a repaired text gets a second try.
        if (!repair_xml_controls(text)) return std::move(tree).error();
        // Reached only when the repair changed the text. The repaired text must pass the depth
        // preflight again before the second parse, and a second failure returns that parse's
        // error.
        if (auto e = preflight_xml_depth(text)) return std::move(*e);
        tree = XmlDocument::parse(text);
        if (!tree) return std::move(tree).error();
    }
    if (auto e = validate_xml_depth(*tree)) return std::move(*e);

    const XmpRoot root = select_xmp_root(*tree);
    if (root.rdf) {
        // A packet without rdf:RDF skips this validation and reaches the reader with no element.
        if (auto e = validate_rdf_package(*root.rdf)) return std::move(*e);
    }
    return read(root.rdf, root);
}

Result<XmpMetadata, std::string> parse_packet(std::string_view bytes,
                                              const XmpDocumentContext* context) {
    return with_checked_rdf(bytes, [&](const std::optional<XmlNode>& rdf, const XmpRoot& root) {
        // Without rdf:RDF the result is default metadata, so the header and encoding facts below
        // also stay at their defaults.
        if (!rdf) return XmpMetadata{};
        XmpMetadata m = read_xmp_metadata(*rdf, context);
        if (root.packet_header) {
            m.packet_header_has_bytes = has_quoted_assignment(*root.packet_header, "bytes");
            m.packet_header_has_encoding = has_quoted_assignment(*root.packet_header, "encoding");
        }
        // This is judged on the raw bytes, not the decoded text, so a UTF-16 packet that
        // decode_xml reads without trouble still reports false.
        m.actual_encoding_is_utf8 = actual_encoding_is_utf8(bytes);
        return m;
    });
}

}  // namespace

Result<XmpMetadata, std::string> parse_xmp(std::string_view bytes) {
    return parse_packet(bytes, nullptr);
}

XmpDocumentContext xmp_document_context(std::string_view catalog_bytes) {
    // Any parse or validation error is dropped here. The catalog then contributes a default
    // context, just as when it has no rdf:RDF.
    auto context = with_checked_rdf(
        catalog_bytes, [](const std::optional<XmlNode>& rdf, const XmpRoot&) {
            XmpDocumentContext c;
            if (!rdf) return c;
            c.pdfa_2_or_3 = declares_pdfa_2_or_3(*rdf);
            c.definitions = extension_schema_property_definitions(*rdf);
            return c;
        });
    return context ? std::move(*context) : XmpDocumentContext{};
}

Result<XmpMetadata, std::string> parse_object_xmp(std::string_view bytes,
                                                  const XmpDocumentContext& context) {
    return parse_packet(bytes, &context);
}

}  // namespace vorn
