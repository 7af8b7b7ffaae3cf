#pragma once
// The XMP schemas PDF/A takes as given: which namespaces they cover, which properties they
// define and with what value type. Properties in these namespaces must be defined there and
// must have values of the defined shape; a packet that declares PDF/A-2 or PDF/A-3 may also use
// the later schemas (dynamic media, camera raw, auxiliary EXIF) and a few later properties.
//
// The inspections run inside the packet parse, on the tree; the rules that report their
// findings are in schema_rules.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "vorn/metadata/xml_tree.hpp"
#include "vorn/metadata/xmp_property.hpp"

namespace vorn {

// "{namespace}name", the form in which findings name a property.
std::string braced_name(std::string_view namespace_uri, std::string_view name);

// Some property of the tables in use belongs to the namespace.
bool predefined_xmp2004_namespace(std::string_view namespace_uri, bool pdfa_2_or_3);
// The type key of a predefined property; the PDF/A-2/3 table, when in use, takes precedence.
std::optional<std::string_view> predefined_xmp2004_type(std::string_view namespace_uri,
                                                        std::string_view name, bool pdfa_2_or_3);
// Entry counts of the two tables.
std::size_t predefined_base_table_size();
std::size_t predefined_pdfa23_table_size();

// "{namespace}name" of every top-level property in a predefined namespace that its schema
// does not define.
std::set<std::string> inspect_predefined_xmp_properties(const XmlNode& rdf, bool pdfa_2_or_3);
// "{namespace}name (type)" of every top-level predefined property whose value does not fit
// its type, and "{namespace}name (undefined)" for undefined ones.
std::set<std::string> inspect_predefined_xmp_value_types(const XmlNode& rdf, bool pdfa_2_or_3);
// Both over the packet's properties read once (xmp_properties).
std::set<std::string> inspect_predefined_xmp_properties(
    const std::vector<XmpProperty>& properties, bool pdfa_2_or_3);
std::set<std::string> inspect_predefined_xmp_value_types(
    const std::vector<XmpProperty>& properties, bool pdfa_2_or_3);
// The entry of one property for the set above, if any.
std::optional<std::string> inspect_predefined_xmp_value_type(const XmpProperty& property,
                                                             bool pdfa_2_or_3);

}  // namespace vorn
