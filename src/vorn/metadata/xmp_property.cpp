/*
 * Maps RDF-namespace names to grammar terms and implements the XmpProperty handle. A property is
 * either a property element or one attribute of its element, and each accessor first asks which.
 * Values, simple-ness and arrays are read from resolved(), which follows rdf:value qualifiers down
 * to the innermost value, so a qualified property answers like its plain value. The free functions
 * collect top-level properties from the rdf:Description children of rdf:RDF, and the name lookups
 * and the language-alternative and array readers build on that list. Item languages are read
 * through normalize_xmp_language before they are compared.
 */
#include "vorn/metadata/xmp_property.hpp"

#include "vorn/metadata/xmp_namespaces.hpp"

namespace vorn {

namespace {

// Expects a local name already known to be in the RDF namespace. The three retired names bagID,
// aboutEach and aboutEachPrefix share Old, and anything unlisted, rdf:value included, is Other.
RdfTerm term_of_rdf_name(std::string_view name) {
    if (name == "RDF") return RdfTerm::Rdf;
    if (name == "ID") return RdfTerm::Id;
    if (name == "about") return RdfTerm::About;
    if (name == "parseType") return RdfTerm::ParseType;
    if (name == "resource") return RdfTerm::Resource;
    if (name == "nodeID") return RdfTerm::NodeId;
    if (name == "datatype") return RdfTerm::Datatype;
    if (name == "Description") return RdfTerm::Description;
    if (name == "li") return RdfTerm::Li;
    if (name == "bagID" || name == "aboutEach" || name == "aboutEachPrefix") return RdfTerm::Old;
    return RdfTerm::Other;
}

// Only rdf:Bag, rdf:Seq and rdf:Alt count; a container of any other name or namespace yields none.
std::optional<ArrayKind> array_kind_of(const XmlNode& node) {
    if (node.is_element(ns::rdf, "Bag")) return ArrayKind::Bag;
    if (node.is_element(ns::rdf, "Seq")) return ArrayKind::Seq;
    if (node.is_element(ns::rdf, "Alt")) return ArrayKind::Alt;
    return std::nullopt;
}

std::optional<XmlNode> rdf_value_child(const XmlNode& node) {
    for (const XmlNode child : node.children()) {
        if (child.is_element(ns::rdf, "value")) return child;
    }
    return std::nullopt;
}

// Takes the first element child in any namespace; text, comments and instructions before it are
// passed over.
std::optional<XmlNode> first_element_child(const XmlNode& node) {
    for (const XmlNode child : node.children()) {
        if (child.is_element()) return child;
    }
    return std::nullopt;
}

// An absent xml:lang gives none, but an empty one gives an empty string after normalizing, so a
// present-but-empty tag still counts as tagged.
std::optional<std::string> language_of(const XmpProperty& item) {
    const auto lang = item.node().attribute(ns::xml, "lang");
    if (!lang) return std::nullopt;
    return normalize_xmp_language(lang->value());
}

// Only A–Z and a–z change; every other byte, including the bytes of multibyte UTF-8 characters,
// passes through unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

// A text node or an element outside the RDF namespace is Other, so callers may pass any child
// without checking its kind first.
RdfTerm rdf_term(const XmlNode& element) {
    if (!element.is_element() || element.namespace_uri() != ns::rdf) return RdfTerm::Other;
    return term_of_rdf_name(element.local_name());
}

// An attribute without a namespace is Other unless it is ID or about on an RDF-namespace owner:
// about="x" on rdf:Description gives About, but resource="x" there, or about="x" on dc:title,
// gives Other.
RdfTerm rdf_term(const XmlNode& owner, const XmlAttribute& attribute) {
    const std::string_view name = attribute.local_name();
    const auto uri = attribute.namespace_uri();
    if (!uri) {
        if ((name == "ID" || name == "about") && owner.namespace_uri() == ns::rdf) {
            return term_of_rdf_name(name);
        }
        return RdfTerm::Other;
    }
    if (*uri != ns::rdf) return RdfTerm::Other;
    return term_of_rdf_name(name);
}

std::optional<std::string_view> XmpProperty::namespace_uri() const {
    return attribute_ ? attribute_->namespace_uri() : node_.namespace_uri();
}

std::string_view XmpProperty::name() const {
    return attribute_ ? attribute_->local_name() : node_.local_name();
}

// A property with no namespace never matches, since an empty optional compares unequal to every
// string, the empty one included.
bool XmpProperty::is(std::string_view namespace_uri_, std::string_view name_) const {
    return namespace_uri() == namespace_uri_ && name() == name_;
}

std::optional<std::string_view> XmpProperty::prefix() const {
    return attribute_ ? attribute_->prefix() : node_.prefix();
}

// Attributes carry no qualifiers. The first check finds rdf:value written directly under the
// property (the parseType="Resource" form); the second finds it inside the first element child
// (the node-element form). Only that first element child is examined.
std::optional<XmpProperty> XmpProperty::qualified_value() const {
    if (attribute_) return std::nullopt;
    if (const auto value = rdf_value_child(node_)) return element(*value);
    if (const auto inner = first_element_child(node_)) {
        if (const auto value = rdf_value_child(*inner)) return element(*value);
    }
    return std::nullopt;
}

XmpProperty XmpProperty::resolved() const {
    // Each step goes at least one element deeper, so the chain ends within the tree's depth.
    XmpProperty current = *this;
    while (const auto inner = current.qualified_value()) current = *inner;
    return current;
}

// Attributes are always simple. Otherwise the innermost value decides: parseType="Resource" makes
// it a structure even when empty, and any element child (an array or node element) makes it
// non-simple; text alone, or nothing, is simple.
bool XmpProperty::is_simple() const {
    if (attribute_) return true;
    const XmlNode node = resolved().node_;
    const auto parse_type = node.attribute(ns::rdf, "parseType");
    if (parse_type && parse_type->value() == "Resource") return false;
    return !node.has_element_children();
}

// Tried in order: rdf:value attribute, rdf:resource attribute, leading text, then an empty string
// for an element with no element children, such as <x:p/> or one holding only a comment. None
// comes back only when there is no leading text and some element child exists.
std::optional<std::string> XmpProperty::value() const {
    if (attribute_) return attribute_->value();
    const XmlNode node = resolved().node_;
    if (const auto v = node.attribute(ns::rdf, "value")) return v->value();
    if (const auto r = node.attribute(ns::rdf, "resource")) return r->value();
    if (auto text = leading_text(node)) return text;
    if (!node.has_element_children()) return std::string();
    return std::nullopt;
}

// Searches the resolved value's children, so an array under an rdf:value qualifier is found;
// whitespace and non-array elements before it are skipped and the first array wins.
std::optional<XmlNode> XmpProperty::array_node() const {
    if (attribute_) return std::nullopt;
    for (const XmlNode child : resolved().node_.children()) {
        if (array_kind_of(child)) return child;
    }
    return std::nullopt;
}

std::optional<ArrayKind> XmpProperty::array_kind() const {
    const auto array = array_node();
    if (!array) return std::nullopt;
    return array_kind_of(*array);
}

// Non-li children of the array are dropped; a property that is not an array gives an empty list,
// indistinguishable from an empty array.
std::vector<XmpProperty> XmpProperty::array_items() const {
    std::vector<XmpProperty> items;
    const auto array = array_node();
    if (!array) return items;
    for (const XmlNode child : array->children()) {
        if (child.is_element(ns::rdf, "li")) items.push_back(element(child));
    }
    return items;
}

// No children, or a first child that is an element or comment, gives none rather than an empty
// string; text after the first non-text child is not read.
std::optional<std::string> leading_text(const XmlNode& node) {
    std::optional<std::string> text;
    for (const XmlNode child : node.children()) {
        if (!child.is_text()) break;
        if (!text) text.emplace();
        text->append(child.text());
    }
    return text;
}

// Matched by the prefix as written, not by namespace URI. Any attribute besides xml:lang
// disqualifies it, and it counts only when it holds an element, instruction or CDATA child; plain
// text content gives false.
bool is_ignored_ix_changes_property(const XmlNode& node) {
    if (!node.is_element() || node.prefix() != "iX" || node.local_name() != "changes") {
        return false;
    }
    for (const XmlAttribute& a : node.attributes()) {
        if (!a.is(ns::xml, "lang")) return false;
    }
    for (const XmlNode child : node.children()) {
        const XmlNodeKind kind = child.kind();
        if (kind == XmlNodeKind::Element || kind == XmlNodeKind::ProcessingInstruction ||
            child.is_cdata()) {
            return true;
        }
    }
    return false;
}

// Only direct rdf:Description children, in document order; other node elements under rdf:RDF are
// not collected.
std::vector<XmlNode> top_level_descriptions(const XmlNode& rdf) {
    std::vector<XmlNode> out;
    for (const XmlNode child : rdf.children()) {
        if (child.is_element(ns::rdf, "Description")) out.push_back(child);
    }
    return out;
}

// Within each description, attribute-form properties come before element children, so a lookup
// taking the first match prefers the attribute form there. rdf:ID, rdf:about and rdf:nodeID are
// identifiers and are dropped; other RDF attributes are kept as properties.
std::vector<XmpProperty> top_level_properties(const XmlNode& rdf) {
    std::vector<XmpProperty> out;
    for (const XmlNode description : top_level_descriptions(rdf)) {
        for (const XmlAttribute& a : description.attributes()) {
            const RdfTerm term = rdf_term(description, a);
            if (term == RdfTerm::Id || term == RdfTerm::About || term == RdfTerm::NodeId) continue;
            out.push_back(XmpProperty::attribute(description, a));
        }
        for (const XmlNode child : description.children()) {
            if (!child.is_element() || is_ignored_ix_changes_property(child)) continue;
            out.push_back(XmpProperty::element(child));
        }
    }
    return out;
}

std::vector<XmpProperty> xmp_properties(const XmlNode& rdf) {
    return xmp_properties(top_level_properties(rdf));
}

std::vector<XmpProperty> xmp_properties(const std::vector<XmpProperty>& top_level) {
    std::vector<XmpProperty> out;
    for (const XmpProperty& p : top_level) {
        if (!p.is(ns::pdfaExtension, "schemas")) out.push_back(p);
    }
    return out;
}

std::vector<std::string> property_values(const XmlNode& rdf, std::string_view namespace_uri,
                                         std::string_view name) {
    return property_values(top_level_properties(rdf), namespace_uri, name);
}

// The extension-schema container is never returned, even when asked for by name. Properties whose
// value() is none (structures, arrays) are dropped, so the result may be shorter than the number
// of matches; an empty element contributes an empty string.
std::vector<std::string> property_values(const std::vector<XmpProperty>& top_level,
                                         std::string_view namespace_uri, std::string_view name) {
    std::vector<std::string> out;
    for (const XmpProperty& p : top_level) {
        if (p.is(ns::pdfaExtension, "schemas") || !p.is(namespace_uri, name)) continue;
        if (auto v = p.value()) out.push_back(std::move(*v));
    }
    return out;
}

// Element-form properties only: attribute forms are not returned, and neither the extension-schema
// container nor iX:changes is excluded here.
std::vector<XmlNode> property_nodes(const XmlNode& rdf, std::string_view namespace_uri,
                                    std::string_view name) {
    std::vector<XmlNode> out;
    for (const XmlNode description : top_level_descriptions(rdf)) {
        for (const XmlNode child : description.children()) {
            if (child.is_element(namespace_uri, name)) out.push_back(child);
        }
    }
    return out;
}

bool contains_namespace_property(const XmlNode& rdf, std::string_view namespace_uri) {
    return contains_namespace_property(top_level_properties(rdf), namespace_uri);
}

// The container itself is passed over, so it alone does not make the pdfaExtension namespace
// present.
bool contains_namespace_property(const std::vector<XmpProperty>& top_level,
                                 std::string_view namespace_uri) {
    for (const XmpProperty& p : top_level) {
        if (p.is(ns::pdfaExtension, "schemas")) continue;
        if (p.namespace_uri() == namespace_uri) return true;
    }
    return false;
}

std::optional<XmpProperty> first_document_property(const XmlNode& rdf,
                                                   std::string_view namespace_uri,
                                                   std::string_view name) {
    return first_document_property(top_level_properties(rdf), namespace_uri, name);
}

// Unlike the other lookups this one does not skip the extension-schema container, so it can return
// the container itself.
std::optional<XmpProperty> first_document_property(const std::vector<XmpProperty>& top_level,
                                                   std::string_view namespace_uri,
                                                   std::string_view name) {
    for (const XmpProperty& p : top_level) {
        if (p.is(namespace_uri, name)) return p;
    }
    return std::nullopt;
}

// Every item must be simple and carry xml:lang, else none. Choice: the first x-default, then the
// first tag starting with "x", then the first item. Tags ["de-DE","x-default"] pick index 1; in
// ["X-Default","fr"] the first normalizes to "x-DEFAULT", misses the exact pass but wins the
// second; ["en-US","fr-FR"] pick index 0.
std::optional<std::string> localized_text_value(const XmlNode& node) {
    const XmpProperty property = XmpProperty::element(node);
    if (property.array_kind() != ArrayKind::Alt) return std::nullopt;
    const std::vector<XmpProperty> items = property.array_items();
    if (items.empty()) return std::nullopt;
    std::vector<std::string> languages;
    for (const XmpProperty& item : items) {
        auto lang = language_of(item);
        if (!item.is_simple() || !lang) return std::nullopt;
        languages.push_back(std::move(*lang));
    }
    std::size_t chosen = 0;
    bool found = false;
    for (std::size_t i = 0; i < items.size() && !found; ++i) {
        if (languages[i] == "x-default") {
            chosen = i;
            found = true;
        }
    }
    for (std::size_t i = 0; i < items.size() && !found; ++i) {
        if (languages[i].starts_with("x")) {
            chosen = i;
            found = true;
        }
    }
    return items[chosen].value();
}

// Alternatives that fail localized_text_value are skipped, so the result may have fewer entries
// than nodes.
std::vector<std::string> localized_text_values(const XmlNode& rdf, std::string_view namespace_uri,
                                               std::string_view name) {
    std::vector<std::string> out;
    for (const XmlNode node : property_nodes(rdf, namespace_uri, name)) {
        if (auto v = localized_text_value(node)) out.push_back(std::move(*v));
    }
    return out;
}

// Accepts any of Bag, Seq or Alt. All or nothing: one structured item empties the result, so an
// empty vector stands equally for a non-array, an empty array or a rejected one.
std::vector<std::string> ordered_array_values(const XmlNode& node) {
    const XmpProperty property = XmpProperty::element(node);
    if (!property.array_kind()) return {};
    std::vector<std::string> out;
    for (const XmpProperty& item : property.array_items()) {
        auto v = item.value();
        if (!item.is_simple() || !v) return {};
        out.push_back(std::move(*v));
    }
    return out;
}

// Untagged items are skipped. Any tagged item with another language gives false, and so does an
// array with no tagged item, including a non-array; ["x-default", ""] gives true. Lowercasing
// matters because normalizing keeps only the exact "x-default": "X-DEFAULT" becomes "x-DEFAULT"
// and matches only after it.
bool lang_alt_without_specific_language(const XmpProperty& property) {
    const std::vector<XmpProperty> items = property.array_items();
    bool any_language = false;
    for (const XmpProperty& item : items) {
        const auto lang = language_of(item);
        if (!lang) continue;
        any_language = true;
        // Language tags compare without regard to case.
        std::string lower = *lang;
        for (char& c : lower) c = ascii_lower(c);
        if (!lower.empty() && lower != "x-default") return false;
    }
    return any_language;
}

// Exact "x-default" is kept as is. Otherwise spaces are dropped, '_' becomes '-', and subtags are
// cased by position: the second upper, all others lower. "EN_us" gives "en-US", "zh-hant-tw" gives
// "zh-HANT-tw", and "en--us" stays "en--us" because the empty subtag takes the second place.
std::string normalize_xmp_language(std::string_view text) {
    if (text == "x-default") return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t subtag = 0;
    for (const char c : text) {
        if (c == ' ') continue;
        if (c == '-' || c == '_') {
            out.push_back('-');
            ++subtag;
            continue;
        }
        out.push_back(subtag == 1 ? ascii_upper(c) : ascii_lower(c));
    }
    return out;
}

}  // namespace vorn
