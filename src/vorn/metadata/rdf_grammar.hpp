#pragma once
// The restricted RDF/XML grammar that the XMP 2004 parser accepts, checked over the rdf:RDF
// element of a packet: node and property elements, the property forms (literal, resource,
// parseType Resource, empty), arrays, qualifiers and rdf:value, and duplicate properties. The
// first violation is the error; its text is shown to users as the reason the packet cannot be
// parsed.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "vorn/metadata/xml_tree.hpp"

namespace vorn {

enum class RdfCompoundKind : std::uint8_t { Schema = 0, Struct = 1, Array = 2 };

// One level of the XMP data tree while the RDF is checked.
struct RdfNodeState {
    std::optional<RdfCompoundKind> kind;  // none for a simple value
    std::set<std::pair<std::string, std::string>> children;
    std::set<std::pair<std::string, std::string>> qualifiers;
    std::unique_ptr<RdfNodeState> value_child;
};

// CDATA is only accepted inside the ignored iX:changes properties.
std::optional<std::string> validate_cdata_usage(const XmlNode& rdf);
// validate_cdata_usage, then the grammar; returns the first error.
std::optional<std::string> validate_rdf_package(const XmlNode& rdf);

}  // namespace vorn
