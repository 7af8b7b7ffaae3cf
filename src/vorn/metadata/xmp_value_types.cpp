/*
 * Checks whether an XMP property's form and text fit a declared value type. A type name is first
 * reduced by xmp_type_key to a lowercase key, then key_matches dispatches on it: array keys
 * recurse into each item, "lang alt" and "any" are handled directly, caller-supplied extension
 * types are tried before the built-in structured types of the static table, and the rest are
 * simple types checked by their text. Structured types recurse through structured_xmp_fields and
 * structured_xmp_value_matches back into value_type_matches for every field, so nesting depth
 * follows the tree. The table is built once and handed out by pointer.
 */
#include "vorn/metadata/xmp_value_types.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>

#include "vorn/metadata/xmp_dates.hpp"
#include "vorn/metadata/xmp_namespaces.hpp"

namespace vorn {

namespace {

using FieldTypes = std::map<std::string, std::string>;

// One built-in structured type: key is the lowercase key xmp_type_key yields, every field must be
// in namespace_uri, and fields maps each field's local name to its value type text, which is
// itself normalized when the field is checked.
struct StructuredEntry {
    std::string_view key;
    std::string_view namespace_uri;
    FieldTypes fields;
};

// A function-local static, built on first use and kept to program end, so the pointers
// structured_xmp_type hands out stay valid. "marker" declares its times as "any", so those fields
// accept any form.
const std::vector<StructuredEntry>& structured_entries() {
    static const std::vector<StructuredEntry> entries = {
        {"job", ns::stJob, {{"name", "text"}, {"url", "url"}, {"id", "text"}}},
        {"font",
         ns::stFnt,
         {{"fontName", "text"},
          {"fontFamily", "text"},
          {"fontFace", "text"},
          {"fontType", "text"},
          {"versionString", "text"},
          {"composite", "boolean"},
          {"fontFileName", "text"},
          {"childFontFiles", "seq text"}}},
        {"version",
         ns::stVer,
         {{"comments", "text"},
          {"modifyDate", "date"},
          {"event", "resourceevent"},
          {"version", "text"},
          {"modifier", "propername"}}},
        {"dimensions", ns::stDim, {{"h", "real"}, {"unit", "text"}, {"w", "real"}}},
        {"resourceref",
         ns::stRef,
         {{"managerVariant", "text"},
          {"manageUI", "uri"},
          {"versionID", "text"},
          {"instanceID", "uri"},
          {"manager", "agentname"},
          {"renditionParams", "text"},
          {"manageTo", "uri"},
          {"documentID", "uri"},
          {"renditionClass", "renditionclass"}}},
        {"resourceevent",
         ns::stEvt,
         {{"softwareAgent", "agentname"},
          {"action", "text"},
          {"instanceID", "uri"},
          {"parameters", "text"},
          {"when", "date"}}},
        {"colorant",
         ns::xmpG,
         {{"swatchName", "text"},
          {"mode", "text"},
          {"type", "text"},
          {"cyan", "real"},
          {"magenta", "real"},
          {"yellow", "real"},
          {"black", "real"},
          {"red", "integer"},
          {"green", "integer"},
          {"blue", "integer"},
          {"L", "real"},
          {"A", "integer"},
          {"B", "integer"}}},
        {"thumbnail",
         ns::xmpGImg,
         {{"width", "integer"}, {"format", "text"}, {"image", "text"}, {"height", "integer"}}},
        {"flash",
         ns::exif,
         {{"Function", "boolean"},
          {"Return", "text"},
          {"RedEyeMode", "boolean"},
          {"Fired", "boolean"},
          {"Mode", "text"}}},
        {"oecf/sfr",
         ns::exif,
         {{"Names", "seq text"},
          {"Values", "seq rational"},
          {"Columns", "integer"},
          {"Rows", "integer"}}},
        {"cfapattern",
         ns::exif,
         {{"Values", "seq integer"}, {"Columns", "integer"}, {"Rows", "integer"}}},
        {"devicesettings",
         ns::exif,
         {{"Columns", "integer"}, {"Settings", "seq text"}, {"Rows", "integer"}}},
        {"time", ns::xmpDM, {{"value", "integer"}, {"scale", "rational"}}},
        {"timecode", ns::xmpDM, {{"timeValue", "text"}, {"timeFormat", "text"}}},
        {"media",
         ns::xmpDM,
         {{"path", "uri"},
          {"track", "text"},
          {"startTime", "time"},
          {"duration", "time"},
          {"managed", "boolean"},
          {"webStatement", "uri"}}},
        {"marker",
         ns::xmpDM,
         {{"startTime", "any"},
          {"duration", "any"},
          {"comment", "text"},
          {"name", "text"},
          {"location", "uri"},
          {"target", "text"},
          {"type", "text"}}},
        {"projectlink", ns::xmpDM, {{"path", "uri"}, {"type", "text"}}},
        {"resamplestretch", ns::xmpDM, {{"quality", "text"}}},
        {"timescalestretch",
         ns::xmpDM,
         {{"frameSize", "real"}, {"frameOverlappingPercentage", "real"}, {"quality", "text"}}},
        {"beatsplicestretch",
         ns::xmpDM,
         {{"useFileBeatsMarker", "boolean"},
          {"riseInDecibel", "real"},
          {"riseInTimeDuration", "time"}}},
    };
    return entries;
}

// Lowercases with ICU's root locale, so the result does not depend on the process's default
// locale.
std::string lowercase(std::string_view text) {
    // Beyond what the Unicode library takes in one piece no type name can be meant.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return std::string(text);
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// An empty string passes, which lets signed_decimal accept a number with an empty integer part
// such as ".5".
bool all_ascii_digits(std::string_view s) {
    for (const char c : s) {
        if (!is_ascii_digit(c)) return false;
    }
    return true;
}

// The fixed nine-character form DD,DD,DDx or DD,DD.DDx, with x one of N, S, E, W: "12,34,56N" and
// "12,34.56W" match, while "123,45,00E" has ten characters and does not.
bool is_gps_coordinate(std::string_view v) {
    return v.size() == 9 && is_ascii_digit(v[0]) && is_ascii_digit(v[1]) && v[2] == ',' &&
           is_ascii_digit(v[3]) && is_ascii_digit(v[4]) && (v[5] == ',' || v[5] == '.') &&
           is_ascii_digit(v[6]) && is_ascii_digit(v[7]) &&
           (v[8] == 'N' || v[8] == 'S' || v[8] == 'E' || v[8] == 'W');
}

bool is_mime_token(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) ||
                        c == '+' || c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// Split at the first slash: "image/svg+xml" matches, "a/b/c" fails because '/' is not a token
// character, and parameters such as "; charset=…" fail too.
bool is_mime_type(std::string_view v) {
    const auto slash = v.find('/');
    if (slash == std::string_view::npos) return false;
    return is_mime_token(v.substr(0, slash)) && is_mime_token(v.substr(slash + 1));
}

// A non-simple property fails every simple key. The first group accepts any text; boolean is
// case-sensitive, so "true" fails; a key not listed anywhere, such as a misspelled or unknown
// structure name, fails.
bool simple_value_matches(const XmpProperty& property, std::string_view key) {
    if (!property.is_simple()) return false;
    const std::string value = property.value().value_or(std::string());
    if (key == "text" || key == "uri" || key == "url" || key == "rational" || key == "locale" ||
        key == "agentname" || key == "propername" || key == "renditionclass") {
        return true;
    }
    if (key == "boolean") return value == "True" || value == "False";
    if (key == "integer") return signed_decimal(value, false);
    if (key == "real") return signed_decimal(value, true);
    if (key == "date") return ParsedDate::from_xmp(value).has_value();
    if (key == "gpscoordinate") return is_gps_coordinate(value);
    if (key == "mimetype") return is_mime_type(value);
    if (key == "xpath") return is_xpath_expression(value);
    return false;
}

// Each prefix ends in a space, so a bare "seq" never matches here; xmp_type_key has already turned
// it into "seq text". On a match item_key receives the rest: "bag seq integer" gives Bag and "seq
// integer".
std::optional<ArrayKind> array_prefix(std::string_view key, std::string_view& item_key) {
    static constexpr std::pair<std::string_view, ArrayKind> kinds[] = {
        {"bag ", ArrayKind::Bag}, {"seq ", ArrayKind::Seq}, {"alt ", ArrayKind::Alt}};
    for (const auto& [prefix, kind] : kinds) {
        if (key.starts_with(prefix)) {
            item_key = key.substr(prefix.size());
            return kind;
        }
    }
    return std::nullopt;
}

// Array keys need that array kind and every item matching the rest of the key; an empty array
// always passes. "lang alt" needs an Alt with no items or at least one item carrying xml:lang. A
// caller-declared key shadows a built-in structure of the same name; built-in structures pass no
// extension types on, so their fields resolve only to built-in keys.
bool key_matches(const XmpProperty& property, std::string_view key,
                 const ExtensionTypes* extension_types) {
    std::string_view item_key;
    if (const auto kind = array_prefix(key, item_key)) {
        if (property.array_kind() != kind) return false;
        for (const XmpProperty& item : property.array_items()) {
            if (!key_matches(item, item_key, extension_types)) return false;
        }
        return true;
    }
    if (key == "lang alt") {
        if (property.array_kind() != ArrayKind::Alt) return false;
        const std::vector<XmpProperty> items = property.array_items();
        if (items.empty()) return true;
        for (const XmpProperty& item : items) {
            if (item.node().attribute(ns::xml, "lang")) return true;
        }
        return false;
    }
    if (key == "any") return true;
    if (extension_types) {
        const auto it = extension_types->find(std::string(key));
        if (it != extension_types->end()) {
            const ExtensionTypeDefinition& type = it->second;
            if (!type.structured) return property.is_simple();
            return structured_xmp_value_matches(property, type.namespace_uri, type.fields,
                                                extension_types);
        }
    }
    if (const auto structured = structured_xmp_type(key)) {
        return structured_xmp_value_matches(property, structured->namespace_uri,
                                            *structured->fields, nullptr);
    }
    return simple_value_matches(property, key);
}

}  // namespace

// Removes every "choice" phrase, with an optional "open " or "closed " before it and "of " after
// it, trims bytes up to 0x20, and defaults to text. "bag Open Choice of Text" becomes "bag text";
// "Closed Choice" empties and gives "text"; "Seq" becomes "seq text"; "Lang Alt" stays "lang alt",
// being tested before the bare "alt".
std::string xmp_type_key(std::string_view value_type) {
    std::string key = lowercase(value_type);

    std::size_t search = 0;
    while (true) {
        const std::size_t at = key.find("choice ", search);
        if (at == std::string::npos) break;
        std::size_t start = at;
        if (at >= 5 && key.compare(at - 5, 5, "open ") == 0) {
            start = at - 5;
        } else if (at >= 7 && key.compare(at - 7, 7, "closed ") == 0) {
            start = at - 7;
        }
        std::size_t end = at + 7;
        if (key.compare(end, 3, "of ") == 0) end += 3;
        key.erase(start, end - start);
        // Restarting at the erase point rather than past it keeps a phrase that the removal brings
        // forward from being skipped.
        search = start;
    }
    // A trailing "choice" has no following space, so the loop above cannot find it.
    if (key.ends_with("choice")) {
        std::size_t start = key.size() - 6;
        if (start >= 5 && key.compare(start - 5, 5, "open ") == 0) {
            start -= 5;
        } else if (start >= 7 && key.compare(start - 7, 7, "closed ") == 0) {
            start -= 7;
        }
        key.erase(start);
    }

    std::size_t first = 0;
    while (first < key.size() && static_cast<unsigned char>(key[first]) <= 0x20) ++first;
    std::size_t last = key.size();
    while (last > first && static_cast<unsigned char>(key[last - 1]) <= 0x20) --last;
    key = key.substr(first, last - first);

    if (key.empty()) return "text";
    if (key.ends_with("lang alt")) return key;
    if (key.ends_with("bag") || key.ends_with("seq") || key.ends_with("alt")) key += " text";
    return key;
}

// Exact match only, so a type name must pass through xmp_type_key before it is looked up here.
std::optional<StructuredXmpType> structured_xmp_type(std::string_view key) {
    for (const StructuredEntry& entry : structured_entries()) {
        if (entry.key == key) return StructuredXmpType{entry.namespace_uri, &entry.fields};
    }
    return std::nullopt;
}

// Attributes in the RDF and XML namespaces, such as rdf:about and xml:lang, are not fields;
// unnamespaced attributes stay and later fail the namespace test. Every element child is a field.
std::vector<XmpProperty> child_properties(const XmlNode& node) {
    std::vector<XmpProperty> out;
    for (const XmlAttribute& a : node.attributes()) {
        const auto uri = a.namespace_uri();
        if (uri == ns::rdf || uri == ns::xml) continue;
        out.push_back(XmpProperty::attribute(node, a));
    }
    for (const XmlNode child : node.children()) {
        if (child.is_element()) out.push_back(XmpProperty::element(child));
    }
    return out;
}

// Three forms are read: a qualified value is followed to its rdf:value; parseType="Resource" puts
// the fields on the property itself; otherwise exactly one element child, a node element and not
// an array, holds the fields. No element child (a plain text value) or two give none.
std::optional<std::vector<XmpProperty>> structured_xmp_fields(const XmpProperty& property) {
    if (property.is_attribute()) return std::nullopt;
    if (const auto value = property.qualified_value()) return structured_xmp_fields(*value);
    const XmlNode node = property.node();
    const auto parse_type = node.attribute(ns::rdf, "parseType");
    if (parse_type && parse_type->value() == "Resource") return child_properties(node);
    const std::vector<XmlNode> elements = node.element_children();
    if (elements.size() != 1) return std::nullopt;
    const XmlNode inner = elements.front();
    if (inner.is_element(ns::rdf, "Bag") || inner.is_element(ns::rdf, "Seq") ||
        inner.is_element(ns::rdf, "Alt")) {
        return std::nullopt;
    }
    return child_properties(inner);
}

// Each present field must be in the structure's namespace, be declared and match its declared
// type; no field is required, so a structure with none passes. A stDim structure with w="2.5" and
// unit="inch" passes; with w="wide" it fails the real check.
bool structured_xmp_value_matches(const XmpProperty& property, std::string_view namespace_uri,
                                  const std::map<std::string, std::string>& fields,
                                  const ExtensionTypes* extension_types) {
    const auto members = structured_xmp_fields(property);
    if (!members) return false;
    for (const XmpProperty& field : *members) {
        if (field.namespace_uri() != namespace_uri) return false;
        const auto declared = fields.find(std::string(field.name()));
        if (declared == fields.end()) return false;
        if (!value_type_matches(field, declared->second, extension_types)) return false;
    }
    return true;
}

// One optional sign, then digits, with one '.' when allowed and a non-empty fraction after it.
// "+12" and "-3.5" pass as real; "5.", "-", "1.2.3" and "1e5" fail; integer rejects any point.
bool signed_decimal(std::string_view value, bool allow_decimal_point) {
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) value.remove_prefix(1);
    if (value.empty()) return false;
    const auto point = value.find('.');
    if (point == std::string_view::npos) return all_ascii_digits(value);
    if (!allow_decimal_point) return false;
    const std::string_view before = value.substr(0, point);
    const std::string_view after = value.substr(point + 1);
    return !after.empty() && all_ascii_digits(after) && all_ascii_digits(before);
}

// The type text is normalized on every call, including once for each nested field of a structure.
bool value_type_matches(const XmpProperty& property, std::string_view value_type,
                        const ExtensionTypes* extension_types) {
    return key_matches(property, xmp_type_key(value_type), extension_types);
}

}  // namespace vorn
