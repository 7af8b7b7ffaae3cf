#pragma once
// XMP value types: the key a declared type text reduces to, the structured types XMP itself
// defines, and the test of a property's value against a type. The predefined-schema checks and
// the extension-schema checks share this test; extension schemas add their own value types,
// handed in per namespace.
//
// The test follows the shape of the XML: arrays and structures are judged through their
// items and fields, which lie deeper in the tree, so every walk is bounded by the depth guard
// of the packet parse.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/metadata/xml_tree.hpp"
#include "vorn/metadata/xmp_property.hpp"

namespace vorn {

// A value type declared by an extension schema: simple, or a structure whose fields live in
// one namespace.
struct ExtensionTypeDefinition {
    bool structured = false;
    std::string namespace_uri;
    // Field name to its declared value type text.
    std::map<std::string, std::string> fields;

    static ExtensionTypeDefinition simple() { return {}; }
    static ExtensionTypeDefinition structure(std::string namespace_uri,
                                             std::map<std::string, std::string> fields) {
        return {true, std::move(namespace_uri), std::move(fields)};
    }
    friend bool operator==(const ExtensionTypeDefinition&,
                           const ExtensionTypeDefinition&) = default;
};

// The value types of one schema namespace, by type key.
using ExtensionTypes = std::map<std::string, ExtensionTypeDefinition>;

// The comparable form of a declared type: lower-cased, the choice wording removed
// ("Closed Choice of Text" is "text"), trimmed, and a bare array kind given text items
// ("Seq" is "seq text"); an empty type is "text".
std::string xmp_type_key(std::string_view value_type);

// A structured type that XMP defines, by type key: its field namespace and field types.
struct StructuredXmpType {
    std::string_view namespace_uri;
    const std::map<std::string, std::string>* fields = nullptr;
};
std::optional<StructuredXmpType> structured_xmp_type(std::string_view key);

// The node's attributes outside the rdf and xml namespaces, then its element children.
std::vector<XmpProperty> child_properties(const XmlNode& node);
// The fields of a structure-valued property; none when the value is not a structure (text
// values, arrays and attributes are not).
std::optional<std::vector<XmpProperty>> structured_xmp_fields(const XmpProperty& property);
bool structured_xmp_value_matches(const XmpProperty& property, std::string_view namespace_uri,
                                  const std::map<std::string, std::string>& fields,
                                  const ExtensionTypes* extension_types);

// An optional sign, then ASCII digits; with `allow_decimal_point` one point may split them
// provided a digit follows it (".5" and "+.5" are numbers, "5." is not).
bool signed_decimal(std::string_view value, bool allow_decimal_point);

// The value of `property` has the shape of `value_type`. `extension_types` are the value types
// declared for the property's schema namespace, when there are any.
bool value_type_matches(const XmpProperty& property, std::string_view value_type,
                        const ExtensionTypes* extension_types);

}  // namespace vorn
