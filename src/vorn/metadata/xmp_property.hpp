#pragma once
// The XMP data model over a parsed packet: handles on single properties (written as elements
// or as attributes of an rdf:Description), their values, arrays and qualified values, and the
// queries every metadata inspection shares (top-level properties, values by name, language
// alternatives). Nothing here judges conformance; the RDF grammar, the identification schemas
// and the schema checks build on these handles.
//
// All handles borrow the XmlDocument they were taken from. The queries assume a tree that has
// passed the depth guard, so walks that follow nesting are bounded by it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/metadata/xml_tree.hpp"

namespace vorn {

enum class ArrayKind : std::uint8_t { Bag = 0, Seq = 1, Alt = 2 };

// A name in the RDF namespace, as the restricted XMP grammar sees it. "value" is not a term.
enum class RdfTerm : std::uint8_t {
    Other = 0,
    Rdf = 1,
    Id = 2,
    About = 3,
    ParseType = 4,
    Resource = 5,
    NodeId = 6,
    Datatype = 7,
    Description = 8,
    Li = 9,
    Old = 10,
};

RdfTerm rdf_term(const XmlNode& element);
// A bare "ID" or "about" on an element of the RDF namespace counts as the RDF attribute.
RdfTerm rdf_term(const XmlNode& owner, const XmlAttribute& attribute);

class XmpProperty {
public:
    static XmpProperty element(XmlNode node) { return XmpProperty(node, std::nullopt); }
    static XmpProperty attribute(XmlNode owner, XmlAttribute attribute) {
        return XmpProperty(owner, attribute);
    }

    bool is_element() const { return !attribute_.has_value(); }
    bool is_attribute() const { return attribute_.has_value(); }
    // The property element, or the element that carries the attribute.
    XmlNode node() const { return node_; }
    const std::optional<XmlAttribute>& xml_attribute() const { return attribute_; }

    std::optional<std::string_view> namespace_uri() const;
    std::string_view name() const;
    bool is(std::string_view namespace_uri, std::string_view name) const;
    // The prefix as written in the packet; none when the name is unprefixed.
    std::optional<std::string_view> prefix() const;

    // The rdf:value element of a qualified simple value (among the children of the property or
    // of its node-element child).
    std::optional<XmpProperty> qualified_value() const;
    bool is_simple() const;
    std::optional<std::string> value() const;
    std::optional<ArrayKind> array_kind() const;
    // The rdf:li elements of the array, in order.
    std::vector<XmpProperty> array_items() const;

    friend bool operator==(const XmpProperty&, const XmpProperty&) = default;

private:
    XmpProperty(XmlNode node, std::optional<XmlAttribute> attribute)
        : node_(node), attribute_(attribute) {}
    // This property, or the innermost rdf:value it stands for.
    XmpProperty resolved() const;
    std::optional<XmlNode> array_node() const;

    XmlNode node_;
    std::optional<XmlAttribute> attribute_;
};

// Text and CDATA children from the first child on, joined as one text; none when the first
// child is not text.
std::optional<std::string> leading_text(const XmlNode& node);

// A top-level iX:changes property (a change log some producers leave); it is skipped by the
// RDF check and its CDATA is allowed.
bool is_ignored_ix_changes_property(const XmlNode& node);

std::vector<XmlNode> top_level_descriptions(const XmlNode& rdf);
std::vector<XmpProperty> top_level_properties(const XmlNode& rdf);
// The top-level properties without the extension-schema container.
std::vector<XmpProperty> xmp_properties(const XmlNode& rdf);
std::vector<XmpProperty> xmp_properties(const std::vector<XmpProperty>& top_level);
std::vector<std::string> property_values(const XmlNode& rdf, std::string_view namespace_uri,
                                         std::string_view name);
std::vector<XmlNode> property_nodes(const XmlNode& rdf, std::string_view namespace_uri,
                                    std::string_view name);
bool contains_namespace_property(const XmlNode& rdf, std::string_view namespace_uri);
std::optional<XmpProperty> first_document_property(const XmlNode& rdf,
                                                   std::string_view namespace_uri,
                                                   std::string_view name);
// The same lookups over the top-level properties read once (top_level_properties), for a
// caller that asks many of them: each lookup over the element would read them all again.
std::vector<std::string> property_values(const std::vector<XmpProperty>& top_level,
                                         std::string_view namespace_uri, std::string_view name);
bool contains_namespace_property(const std::vector<XmpProperty>& top_level,
                                 std::string_view namespace_uri);
std::optional<XmpProperty> first_document_property(const std::vector<XmpProperty>& top_level,
                                                   std::string_view namespace_uri,
                                                   std::string_view name);

std::optional<std::string> localized_text_value(const XmlNode& node);
std::vector<std::string> localized_text_values(const XmlNode& rdf, std::string_view namespace_uri,
                                               std::string_view name);
std::vector<std::string> ordered_array_values(const XmlNode& node);
// A language alternative none of whose items is tagged with a specific language: an
// x-default item (or an empty xml:lang) does not say which language its text is in.
bool lang_alt_without_specific_language(const XmpProperty& property);
std::string normalize_xmp_language(std::string_view text);

}  // namespace vorn
