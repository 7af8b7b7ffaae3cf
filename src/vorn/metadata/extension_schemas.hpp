#pragma once
// XMP extension schemas: a PDF/A packet may use properties outside the predefined schemas only
// when it declares them in its own extension-schema container (pdfaExtension:schemas), or,
// for the packet of an object other than the catalog, the catalog's packet declares them. This
// unit checks the container's grammar (numbered defects 1 to 19), reads the declared
// properties and value types, and finds the properties that are not declared or whose values
// do not have the declared shape.
//
// It runs inside the packet parse, on the tree; the rules that report the findings are in
// schema_rules. Reading the declarations is independent of the grammar check: a malformed
// container still declares what can be read from it.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "vorn/metadata/xml_tree.hpp"
#include "vorn/metadata/xmp_property.hpp"
#include "vorn/metadata/xmp_value_types.hpp"

namespace vorn {

struct ExtensionSchemaDefinitions {
    // (schema namespace, property name) to the declared value type text.
    std::map<std::pair<std::string, std::string>, std::string> properties;
    // Schema namespace to its value types.
    std::map<std::string, ExtensionTypes> types;
};

// The 28 value-type keys every schema knows.
const std::set<std::string, std::less<>>& base_known_type_keys();
// The key is known, or is an array kind over a known key.
bool xmp_type_is_known(std::string_view value_type,
                       const std::set<std::string, std::less<>>& known_types);

// Defect codes of the extension-schema containers of the packet. `inherited`: the declarations
// of the document's catalog packet, for the packet of another object; the value types it
// declares for a schema namespace are known to that namespace's schemas here too.
std::set<std::uint8_t> inspect_extension_schemas(
    const XmlNode& rdf, const ExtensionSchemaDefinitions* inherited = nullptr);
// The packet's declarations, then what `inherited` declares beyond them.
ExtensionSchemaDefinitions extension_schema_property_definitions(
    const XmlNode& rdf, const ExtensionSchemaDefinitions* inherited = nullptr);

// "{namespace}name" of every top-level property outside the predefined namespaces that no
// extension schema declares.
std::set<std::string> inspect_undefined_extension_xmp_properties(
    const XmlNode& rdf, const ExtensionSchemaDefinitions& definitions, bool pdfa_2_or_3);
// "{namespace}name (declared type)" of declared properties whose value does not fit, and
// "{namespace}name (undefined)" of undeclared ones.
std::set<std::string> inspect_extension_xmp_value_types(
    const XmlNode& rdf, const ExtensionSchemaDefinitions& definitions, bool pdfa_2_or_3);

// The same over the packet's properties read once: `top_level` as top_level_properties gives
// them, `properties` as xmp_properties gives them.
std::set<std::uint8_t> inspect_extension_schemas(const std::vector<XmpProperty>& top_level,
                                                 const ExtensionSchemaDefinitions* inherited);
ExtensionSchemaDefinitions extension_schema_property_definitions(
    const std::vector<XmpProperty>& top_level, const ExtensionSchemaDefinitions* inherited);
std::set<std::string> inspect_undefined_extension_xmp_properties(
    const std::vector<XmpProperty>& properties, const ExtensionSchemaDefinitions& definitions,
    bool pdfa_2_or_3);
std::set<std::string> inspect_extension_xmp_value_types(
    const std::vector<XmpProperty>& properties, const ExtensionSchemaDefinitions& definitions,
    bool pdfa_2_or_3);

}  // namespace vorn
