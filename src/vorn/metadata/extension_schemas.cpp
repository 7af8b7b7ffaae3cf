/*
 * Checks the pdfaExtension schema declarations in XMP metadata, and turns them into the table of
 * declared properties and value types that the property checks then consult.
 * inspect_extension_schemas walks every pdfaExtension:schemas container down through its schemas,
 * their properties, their value types and the value types' fields, and records numbered failures
 * in one set. extension_schema_property_definitions reads the same containers leniently into
 * per-namespace type definitions and (namespace, name) to value-type entries, then merges the
 * inherited declarations without overriding its own. The two inspect_…xmp… functions take that
 * table and report each property outside the predefined namespaces that is undeclared or whose
 * value does not match its declared type, so the table must be built first.
 */
#include "vorn/metadata/extension_schemas.hpp"

#include <optional>
#include <span>
#include <vector>

#include "vorn/metadata/predefined_schemas.hpp"
#include "vorn/metadata/xmp_namespaces.hpp"
#include "vorn/metadata/xmp_property.hpp"

namespace vorn {

namespace {

using KnownTypes = std::set<std::string, std::less<>>;
using Names = std::span<const std::string_view>;

// The names allowed on a pdfaSchema description; a child outside this list, or in another
// namespace, gives failure 1.
constexpr std::string_view kSchemaFields[] = {"schema", "namespaceURI", "prefix", "property",
                                              "valueType"};
// Used both as the allowed names and as the required names of a property description, so all four
// fields must be present.
constexpr std::string_view kPropertyFields[] = {"name", "valueType", "category", "description"};
// The allowed names of a value-type description; unlike the others, "field" may be absent.
constexpr std::string_view kTypeFields[] = {"type", "namespaceURI", "prefix", "description",
                                            "field"};
// Every value-type field but the optional field list.
constexpr std::string_view kRequiredTypeFields[] = {"type", "namespaceURI", "prefix",
                                                    "description"};
// Both allowed and required for each field of a value type.
constexpr std::string_view kFieldFields[] = {"name", "valueType", "description"};

// Every child with this namespace and name, in document order; duplicates are kept, and callers
// choose the first or the last.
std::vector<XmpProperty> fields(const XmlNode& node, std::string_view namespace_uri,
                                std::string_view name) {
    std::vector<XmpProperty> out;
    for (const XmpProperty& p : child_properties(node)) {
        if (p.is(namespace_uri, name)) out.push_back(p);
    }
    return out;
}

bool contains(Names names, std::string_view name) {
    for (const std::string_view n : names) {
        if (n == name) return true;
    }
    return false;
}

// A description with no children has no undefined fields.
bool has_undefined_fields(const XmlNode& node, std::string_view namespace_uri, Names valid) {
    for (const XmpProperty& p : child_properties(node)) {
        if (p.namespace_uri() != namespace_uri || !contains(valid, p.name())) return true;
    }
    return false;
}

// The first such field exists and has a simple value.
std::optional<XmpProperty> simple_field(const XmlNode& node, std::string_view namespace_uri,
                                        std::string_view name) {
    const std::vector<XmpProperty> found = fields(node, namespace_uri, name);
    if (found.empty() || !found.front().is_simple()) return std::nullopt;
    return found.front();
}

// A simple field written with the prefix its namespace requires.
std::optional<XmpProperty> valid_field(const XmlNode& node, std::string_view namespace_uri,
                                       std::string_view name, std::string_view prefix) {
    auto field = simple_field(node, namespace_uri, name);
    if (!field || field->prefix() != prefix) return std::nullopt;
    return field;
}

std::optional<std::string> first_field_value(const XmlNode& node, std::string_view namespace_uri,
                                             std::string_view name) {
    const std::vector<XmpProperty> found = fields(node, namespace_uri, name);
    if (found.empty()) return std::nullopt;
    return found.front().value();
}

// A container of descriptions is written without a prefix or with the schema's own.
bool prefix_absent_or(const XmpProperty& p, std::string_view prefix) {
    const auto written = p.prefix();
    return !written || *written == prefix;
}

// The schema's value types, and those the inherited declarations give its namespace, add
// their keys to what its properties and fields may use.
KnownTypes schema_known_types(const XmlNode& schema,
                              const ExtensionSchemaDefinitions* inherited) {
    // The set is rebuilt from the base keys for each schema, so the types one schema declares do
    // not become known to another schema.
    KnownTypes known = base_known_type_keys();
    if (inherited) {
        // Inherited types are matched only by the schema's first namespaceURI; without one, only
        // the base types and the schema's own types are known.
        const auto namespace_uri = first_field_value(schema, ns::pdfaSchema, "namespaceURI");
        const auto types = namespace_uri ? inherited->types.find(*namespace_uri)
                                         : inherited->types.end();
        if (types != inherited->types.end()) {
            for (const auto& entry : types->second) known.insert(entry.first);
        }
    }
    // Own types are added from every valueType list, whether or not it is a well-formed Seq, and
    // the keys pass through xmp_type_key as in read_value_types.
    for (const XmpProperty& value_types : fields(schema, ns::pdfaSchema, "valueType")) {
        for (const XmpProperty& item : value_types.array_items()) {
            if (const auto type = first_field_value(item.node(), ns::pdfaType, "type")) {
                known.insert(xmp_type_key(*type));
            }
        }
    }
    return known;
}

// A sequence of descriptions, each limited to the names of its namespace and carrying the
// listed fields as simple values.
bool is_description_sequence(const XmpProperty& container, std::string_view container_prefix,
                             std::string_view item_namespace, Names item_names, Names required) {
    // A Bag or Alt container, or one written with a different prefix, fails even when every item
    // is fine; an empty Seq passes.
    bool ok =
        container.array_kind() == ArrayKind::Seq && prefix_absent_or(container, container_prefix);
    for (const XmpProperty& item : container.array_items()) {
        if (has_undefined_fields(item.node(), item_namespace, item_names)) ok = false;
        for (const std::string_view name : required) {
            if (!simple_field(item.node(), item_namespace, name)) ok = false;
        }
    }
    return ok;
}

bool only_namespace_children(const XmlNode& node, std::string_view namespace_uri) {
    for (const XmpProperty& p : child_properties(node)) {
        if (p.namespace_uri() != namespace_uri) return false;
    }
    return true;
}

// Failure numbers for one value-type field: 1 is an undefined field, 17 the name, 18 a missing or
// unknown valueType, 19 the description.
void inspect_schema_field(const XmlNode& field, const KnownTypes& known,
                          std::set<std::uint8_t>& failed) {
    if (has_undefined_fields(field, ns::pdfaField, kFieldFields)) failed.insert(1);
    if (!valid_field(field, ns::pdfaField, "name", "pdfaField")) failed.insert(17);
    const auto value_type = valid_field(field, ns::pdfaField, "valueType", "pdfaField");
    const auto type_text = value_type ? value_type->value() : std::nullopt;
    if (!type_text || !xmp_type_is_known(*type_text, known)) failed.insert(18);
    if (!valid_field(field, ns::pdfaField, "description", "pdfaField")) failed.insert(19);
}

void inspect_schema_value_type(const XmlNode& value_type, const KnownTypes& known,
                               std::set<std::uint8_t>& failed) {
    if (has_undefined_fields(value_type, ns::pdfaType, kTypeFields)) failed.insert(1);
    if (!valid_field(value_type, ns::pdfaType, "type", "pdfaType")) failed.insert(12);
    if (!valid_field(value_type, ns::pdfaType, "namespaceURI", "pdfaType")) failed.insert(13);
    if (!valid_field(value_type, ns::pdfaType, "prefix", "pdfaType")) failed.insert(14);
    if (!valid_field(value_type, ns::pdfaType, "description", "pdfaType")) failed.insert(15);

    // Only the first field list is checked for structure (failure 16) and has its items inspected;
    // a value type without any field list is allowed.
    const std::vector<XmpProperty> field_lists = fields(value_type, ns::pdfaType, "field");
    if (field_lists.empty()) return;
    const XmpProperty& list = field_lists.front();
    bool ok = list.array_kind() == ArrayKind::Seq && prefix_absent_or(list, "pdfaType");
    for (const XmpProperty& item : list.array_items()) {
        // Here only the namespace of the children is tested; unexpected names are caught per field
        // as failure 1 by inspect_schema_field.
        if (!only_namespace_children(item.node(), ns::pdfaField)) ok = false;
        for (const std::string_view name : kFieldFields) {
            if (!simple_field(item.node(), ns::pdfaField, name)) ok = false;
        }
    }
    if (!ok) failed.insert(16);
    for (const XmpProperty& item : list.array_items()) {
        inspect_schema_field(item.node(), known, failed);
    }
}

void inspect_schema_property(const XmlNode& property, const KnownTypes& known,
                             std::set<std::uint8_t>& failed) {
    if (has_undefined_fields(property, ns::pdfaProperty, kPropertyFields)) failed.insert(1);
    if (!valid_field(property, ns::pdfaProperty, "name", "pdfaProperty")) failed.insert(8);
    const auto value_type = valid_field(property, ns::pdfaProperty, "valueType", "pdfaProperty");
    const auto type_text = value_type ? value_type->value() : std::nullopt;
    if (!type_text || !xmp_type_is_known(*type_text, known)) failed.insert(9);
    const auto category = valid_field(property, ns::pdfaProperty, "category", "pdfaProperty");
    const auto category_text = category ? category->value() : std::nullopt;
    // The comparison is made on the optional, so a missing category, or one with the wrong prefix,
    // also fails 10.
    if (category_text != "external" && category_text != "internal") failed.insert(10);
    if (!valid_field(property, ns::pdfaProperty, "description", "pdfaProperty")) {
        failed.insert(11);
    }
}

// Schema failures are 1 and 3 to 7; properties add 8 to 11, and value types add 12 to 16 together
// with the field failures.
void inspect_schema_definition(const XmlNode& schema, const ExtensionSchemaDefinitions* inherited,
                               std::set<std::uint8_t>& failed) {
    if (has_undefined_fields(schema, ns::pdfaSchema, kSchemaFields)) failed.insert(1);
    if (!valid_field(schema, ns::pdfaSchema, "schema", "pdfaSchema")) failed.insert(3);
    if (!valid_field(schema, ns::pdfaSchema, "namespaceURI", "pdfaSchema")) failed.insert(4);
    if (!valid_field(schema, ns::pdfaSchema, "prefix", "pdfaSchema")) failed.insert(5);
    // Computed once per schema and shared by all of its properties, value types and fields.
    const KnownTypes known = schema_known_types(schema, inherited);

    const std::vector<XmpProperty> property_lists = fields(schema, ns::pdfaSchema, "property");
    // Only the first property list is checked as a sequence (failure 6), yet the items of every
    // list are inspected below.
    if (!property_lists.empty() &&
        !is_description_sequence(property_lists.front(), "pdfaSchema", ns::pdfaProperty,
                                 kPropertyFields, kPropertyFields)) {
        failed.insert(6);
    }
    const std::vector<XmpProperty> type_lists = fields(schema, ns::pdfaSchema, "valueType");
    if (!type_lists.empty() &&
        !is_description_sequence(type_lists.front(), "pdfaSchema", ns::pdfaType, kTypeFields,
                                 kRequiredTypeFields)) {
        failed.insert(7);
    }

    for (const XmpProperty& list : property_lists) {
        for (const XmpProperty& item : list.array_items()) {
            inspect_schema_property(item.node(), known, failed);
        }
    }
    for (const XmpProperty& list : type_lists) {
        for (const XmpProperty& item : list.array_items()) {
            inspect_schema_value_type(item.node(), known, failed);
        }
    }
}

// The last candidate with any array kind; non-array candidates are ignored, and with none the
// result is empty. The definitions are read from the last list, while validation checks the first.
std::optional<XmpProperty> last_array(const std::vector<XmpProperty>& candidates) {
    std::optional<XmpProperty> found;
    for (const XmpProperty& p : candidates) {
        if (p.array_kind()) found = p;
    }
    return found;
}

void read_value_types(const XmlNode& schema, ExtensionTypes& types) {
    // insert_or_assign lets a later item with the same type key replace an earlier one.
    const auto list = last_array(fields(schema, ns::pdfaSchema, "valueType"));
    if (!list) return;
    for (const XmpProperty& item : list->array_items()) {
        const XmlNode node = item.node();
        const auto type = first_field_value(node, ns::pdfaType, "type");
        if (!type) continue;
        std::optional<XmpProperty> field_list;
        // The first "field" that is an array is taken, unlike the last-array rule for the lists
        // above.
        for (const XmpProperty& f : fields(node, ns::pdfaType, "field")) {
            if (f.array_kind()) {
                field_list = f;
                break;
            }
        }
        if (!field_list) {
            // A type without a field list is recorded as a simple type, even when it has no
            // namespaceURI.
            types.insert_or_assign(xmp_type_key(*type), ExtensionTypeDefinition::simple());
            continue;
        }
        std::map<std::string, std::string> field_types;
        for (const XmpProperty& field : field_list->array_items()) {
            auto name = first_field_value(field.node(), ns::pdfaField, "name");
            auto value_type = first_field_value(field.node(), ns::pdfaField, "valueType");
            // emplace keeps the first field of a given name; fields that lack a name or a
            // valueType are dropped.
            if (name && value_type) field_types.emplace(std::move(*name), std::move(*value_type));
        }
        // Without a namespace the fields could not be matched, so the type stays unknown.
        auto namespace_uri = first_field_value(node, ns::pdfaType, "namespaceURI");
        if (!namespace_uri) continue;
        types.insert_or_assign(
            xmp_type_key(*type),
            ExtensionTypeDefinition::structure(std::move(*namespace_uri), std::move(field_types)));
    }
}

}  // namespace

const std::set<std::string, std::less<>>& base_known_type_keys() {
    // A function-local static, built once on first use; its keys are what xmp_type_is_known
    // finally matches after stripping array prefixes.
    static const KnownTypes keys = {
        "agentname",     "any",           "boolean",        "cfapattern",
        "colorant",      "date",          "devicesettings", "dimensions",
        "flash",         "gpscoordinate", "integer",        "job",
        "lang alt",      "locale",        "mimetype",       "oecf/sfr",
        "propername",    "rational",      "real",           "renditionclass",
        "resourceevent", "resourceref",   "text",           "thumbnail",
        "uri",           "url",           "version",        "xpath",
    };
    return keys;
}

bool xmp_type_is_known(std::string_view value_type, const KnownTypes& known_types) {
    const std::string key = xmp_type_key(value_type);
    std::string_view rest = key;
    // Array kinds nest ("bag seq text"); each level strips one prefix.
    while (!known_types.contains(rest)) {
        if (!rest.starts_with("bag ") && !rest.starts_with("seq ") && !rest.starts_with("alt ")) {
            return false;
        }
        rest.remove_prefix(4);
    }
    return true;
}

std::set<std::uint8_t> inspect_extension_schemas(const XmlNode& rdf,
                                                 const ExtensionSchemaDefinitions* inherited) {
    return inspect_extension_schemas(top_level_properties(rdf), inherited);
}

// Each schemas container contributes to the same set, so a failure number appears once however
// often it occurs.
std::set<std::uint8_t> inspect_extension_schemas(const std::vector<XmpProperty>& top_level,
                                                 const ExtensionSchemaDefinitions* inherited) {
    std::set<std::uint8_t> failed;
    for (const XmpProperty& container : top_level) {
        if (!container.is(ns::pdfaExtension, "schemas")) continue;
        // prefix() is compared as an optional, so a container written without a prefix fails 2,
        // unlike the lists that prefix_absent_or accepts; its schemas are still inspected.
        if (container.array_kind() != ArrayKind::Bag || container.prefix() != "pdfaExtension") {
            failed.insert(2);
        }
        for (const XmpProperty& schema : container.array_items()) {
            inspect_schema_definition(schema.node(), inherited, failed);
        }
    }
    return failed;
}

ExtensionSchemaDefinitions extension_schema_property_definitions(
    const XmlNode& rdf, const ExtensionSchemaDefinitions* inherited) {
    return extension_schema_property_definitions(top_level_properties(rdf), inherited);
}

ExtensionSchemaDefinitions extension_schema_property_definitions(
    const std::vector<XmpProperty>& top_level, const ExtensionSchemaDefinitions* inherited) {
    ExtensionSchemaDefinitions out;
    // Nothing is validated here; a schema without a namespaceURI contributes neither types nor
    // properties.
    for (const XmpProperty& container : top_level) {
        if (!container.is(ns::pdfaExtension, "schemas")) continue;
        for (const XmpProperty& schema : container.array_items()) {
            const XmlNode node = schema.node();
            const auto namespace_uri = first_field_value(node, ns::pdfaSchema, "namespaceURI");
            if (!namespace_uri) continue;
            // An entry for the namespace is created even when the schema declares no value types,
            // and schemas that share a namespace write into the same map.
            read_value_types(node, out.types[*namespace_uri]);

            const KnownTypes known = schema_known_types(node, inherited);
            const auto list = last_array(fields(node, ns::pdfaSchema, "property"));
            if (!list) continue;
            for (const XmpProperty& item : list->array_items()) {
                auto name = first_field_value(item.node(), ns::pdfaProperty, "name");
                auto value_type = first_field_value(item.node(), ns::pdfaProperty, "valueType");
                // A property whose value type is not known is left out, so it is later reported as
                // undefined.
                if (!name || !value_type || !xmp_type_is_known(*value_type, known)) continue;
                // emplace makes the first declaration of a (namespace, name) win over later ones
                // in this packet.
                out.properties.emplace(std::make_pair(*namespace_uri, std::move(*name)),
                                       std::move(*value_type));
            }
        }
    }
    // Inherited entries are merged afterwards with emplace, so the packet's own declarations take
    // precedence over inherited ones with the same key.
    if (inherited) {
        for (const auto& [key, value_type] : inherited->properties) {
            out.properties.emplace(key, value_type);
        }
        for (const auto& [namespace_uri, types] : inherited->types) {
            ExtensionTypes& own = out.types[namespace_uri];
            for (const auto& [type_key, definition] : types) own.emplace(type_key, definition);
        }
    }
    return out;
}

std::set<std::string> inspect_undefined_extension_xmp_properties(
    const XmlNode& rdf, const ExtensionSchemaDefinitions& definitions, bool pdfa_2_or_3) {
    return inspect_undefined_extension_xmp_properties(xmp_properties(rdf), definitions,
                                                      pdfa_2_or_3);
}

std::set<std::string> inspect_undefined_extension_xmp_properties(
    const std::vector<XmpProperty>& properties, const ExtensionSchemaDefinitions& definitions,
    bool pdfa_2_or_3) {
    std::set<std::string> out;
    for (const XmpProperty& property : properties) {
        const auto uri = property.namespace_uri();
        // Properties without a namespace, or in a namespace that predefined_xmp2004_namespace
        // accepts for this PDF/A part, are not checked.
        if (!uri || predefined_xmp2004_namespace(*uri, pdfa_2_or_3)) continue;
        const auto key = std::make_pair(std::string(*uri), std::string(property.name()));
        if (!definitions.properties.contains(key)) out.insert(braced_name(*uri, property.name()));
    }
    return out;
}

std::set<std::string> inspect_extension_xmp_value_types(
    const XmlNode& rdf, const ExtensionSchemaDefinitions& definitions, bool pdfa_2_or_3) {
    return inspect_extension_xmp_value_types(xmp_properties(rdf), definitions, pdfa_2_or_3);
}

std::set<std::string> inspect_extension_xmp_value_types(
    const std::vector<XmpProperty>& properties, const ExtensionSchemaDefinitions& definitions,
    bool pdfa_2_or_3) {
    std::set<std::string> out;
    for (const XmpProperty& property : properties) {
        const auto uri = property.namespace_uri();
        if (!uri || predefined_xmp2004_namespace(*uri, pdfa_2_or_3)) continue;
        const auto key = std::make_pair(std::string(*uri), std::string(property.name()));
        const auto declared = definitions.properties.find(key);
        if (declared == definitions.properties.end()) {
            // Undeclared properties are reported here too, with an "(undefined)" suffix, so this
            // check does not rely on the previous one.
            out.insert(braced_name(*uri, property.name()) + " (undefined)");
            continue;
        }
        const auto types = definitions.types.find(key.first);
        const ExtensionTypes* extension_types =
            types == definitions.types.end() ? nullptr : &types->second;
        if (!value_type_matches(property, declared->second, extension_types)) {
            // The suffix names the declared value type that the value failed to match.
            out.insert(braced_name(*uri, property.name()) + " (" + declared->second + ")");
        }
    }
    return out;
}

}  // namespace vorn
