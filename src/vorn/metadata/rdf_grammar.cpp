/*
 * Checks that an XMP packet's RDF tree follows the XMP form of the RDF grammar and returns the
 * first violation as a message, or nullopt when there is none. validate_rdf_package first scans
 * for CDATA, then an RdfChecker walks the tree. Node elements hold property elements, and each
 * property element is classified as literal, resource, parseType Resource or empty, then checked
 * in that form. Each level records its fields and qualifiers in an RdfNodeState. The state's kind
 * decides where rdf:li and rdf:value may appear, and its sets turn repeats into errors.
 */
#include "vorn/metadata/rdf_grammar.hpp"

#include <string_view>
#include <vector>

#include "vorn/core/quoted.hpp"
#include "vorn/metadata/xmp_namespaces.hpp"
#include "vorn/metadata/xmp_property.hpp"

namespace vorn {

namespace {

using Error = std::optional<std::string>;

// Decodes one code point of valid UTF-8 (the XML reader only hands out valid text).
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    // The lead byte gives the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
    // otherwise four. For U+20AC (bytes E2 82 AC), len is 3 and cp starts at 0x2, becomes 0x82,
    // and ends at 0x20AC.
    const auto b0 = static_cast<unsigned char>(text[pos]);
    std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    // Clamps a sequence cut off by the end of the text, so the loop never reads past it and pos
    // ends at text.size().
    if (pos + len > text.size()) len = text.size() - pos;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
    }
    pos += len;
    return cp;
}

bool is_rdf_whitespace(char32_t c) {
    // The set covers 0x09 to 0x0D, 0x1C to 0x1F, the space and several Unicode spaces. It excludes
    // U+00A0, U+2007 and U+202F, so text made only of those counts as content.
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F) || c == 0x20 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x205F || c == 0x3000;
}

bool is_whitespace_text(const XmlNode& node) {
    const std::string_view text = node.text();
    std::size_t pos = 0;
    // Empty text counts as whitespace, since the loop never runs.
    while (pos < text.size()) {
        if (!is_rdf_whitespace(next_code_point(text, pos))) return false;
    }
    return true;
}

bool is_xml_lang(const XmlAttribute& a) { return a.is(ns::xml, "lang"); }

std::string expanded(std::string_view namespace_uri, std::string_view name) {
    std::string out = "{";
    out.append(namespace_uri);
    out.push_back('}');
    out.append(name);
    return out;
}

// Records a property or field; `is_value` tells the caller it was rdf:value.
Error add_child(RdfNodeState& state, std::optional<std::string_view> namespace_uri,
                std::string_view name, bool* is_value = nullptr) {
    // An element or attribute without a namespace is rejected before any placement check.
    if (!namespace_uri) return "property " + quote_text(name) + " has no XML namespace";
    std::string_view uri = *namespace_uri;
    // The legacy Dublin Core URI is folded into the current one before the duplicate check, so
    // dc:title given under both URIs at one level collides.
    if (uri == ns::dc_legacy) uri = ns::dc;
    if (uri == ns::rdf) {
        if (name == "li") {
            // Array items return without being recorded, so rdf:li siblings never collide with
            // each other.
            if (state.kind == RdfCompoundKind::Array) return std::nullopt;
            return std::string("misplaced rdf:li element");
        }
        if (name == "value") {
            // rdf:value is valid only as a struct field. It is flagged to the caller and then
            // recorded like any other field, so a second rdf:value in the same struct is a
            // duplicate.
            if (state.kind != RdfCompoundKind::Struct) {
                return std::string("misplaced rdf:value element");
            }
            if (is_value) *is_value = true;
        }
    }
    if (!state.children.emplace(std::string(uri), std::string(name)).second) {
        return "XMP property " + expanded(uri, name) + " is declared more than once";
    }
    return std::nullopt;
}

Error add_qualifier(RdfNodeState& state, std::string_view namespace_uri, std::string_view name) {
    // Qualifiers are kept apart from children, so a qualifier may share a name with a field until
    // fixup_qualified_value merges them.
    if (!state.qualifiers.emplace(std::string(namespace_uri), std::string(name)).second) {
        return "duplicate qualifier " + expanded(namespace_uri, name);
    }
    return std::nullopt;
}

// A struct with an rdf:value field stands for a qualified value, so the value's own qualifiers and
// the struct's other fields become qualifiers of the struct. The value's qualifiers are merged
// first. An xml:lang on both the property element and its rdf:value gives the first message, and a
// field {ns}q beside a value qualifier {ns}q gives the second.
Error fixup_qualified_value(RdfNodeState& state) {
    if (!state.value_child) return std::nullopt;
    for (const auto& q : state.value_child->qualifiers) {
        if (!state.qualifiers.insert(q).second) {
            return std::string("duplicate qualifier on rdf:value property");
        }
    }
    for (const auto& child : state.children) {
        // The rdf:value field is the value itself, not a qualifier.
        if (child.first == ns::rdf && child.second == "value") continue;
        if (!state.qualifiers.insert(child).second) {
            return std::string("duplicate field and qualifier on rdf:value property");
        }
    }
    return std::nullopt;
}

std::unique_ptr<RdfNodeState> new_state(std::optional<RdfCompoundKind> kind) {
    auto state = std::make_unique<RdfNodeState>();
    state->kind = kind;
    return state;
}

// Recursion follows element nesting, which the depth guard has bounded before this runs.
class RdfChecker {
public:
    // With node_element_list set, each child element is a top-level node element (a child of
    // rdf:RDF). Otherwise each child is a property element that is top-level when
    // properties_are_top_level is set. Comments and whitespace-only text are skipped, any other
    // non-element child is an error, and the walk stops at the first error.
    Error property_element_list(const XmlNode& parent, bool node_element_list,
                                bool properties_are_top_level, RdfNodeState& state) {
        for (const XmlNode child : parent.children()) {
            const XmlNodeKind kind = child.kind();
            if (kind == XmlNodeKind::Comment) continue;
            if (kind == XmlNodeKind::Text && is_whitespace_text(child)) continue;
            if (kind != XmlNodeKind::Element) return std::string("expected RDF element");
            Error e = node_element_list ? node_element(child, true, state)
                                        : property_element(child, properties_are_top_level, state);
            if (e) return e;
        }
        return std::nullopt;
    }

private:
    Error node_element(const XmlNode& node, bool top_level, RdfNodeState& state) {
        const RdfTerm term = rdf_term(node);
        // RdfTerm::Other here is a typed node: an element named by its type rather than
        // rdf:Description.
        if (term != RdfTerm::Other && term != RdfTerm::Description) {
            return std::string("node element must be rdf:Description or a typed node");
        }
        if (top_level && term == RdfTerm::Other) {
            return std::string("top-level typed RDF node is not allowed");
        }
        bool identified = false;
        for (const XmlAttribute& a : node.attributes()) {
            const RdfTerm t = rdf_term(node, a);
            // At most one of rdf:about, rdf:ID and rdf:nodeID may name a node.
            if (t == RdfTerm::Id || t == RdfTerm::About || t == RdfTerm::NodeId) {
                if (identified) {
                    return std::string(
                        "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID "
                        "attributes");
                }
                identified = true;
                if (top_level && t == RdfTerm::About) {
                    std::string about = a.value();
                    // An empty rdf:about is ignored, and the first non-empty one is kept for the
                    // whole walk. Top-level descriptions with "a" and "" therefore pass together,
                    // while "a" and "b" fail.
                    if (!about.empty()) {
                        if (!package_about_) {
                            package_about_ = std::move(about);
                        } else if (*package_about_ != about) {
                            return std::string("mismatched top-level rdf:about values");
                        }
                    }
                }
            } else if (t == RdfTerm::Other) {
                // Other attributes are properties in attribute form. They go into the same state
                // as the child elements, so one property given both as an attribute and as an
                // element is a duplicate.
                if (Error e = add_child(state, a.namespace_uri(), a.local_name())) return e;
            } else {
                return std::string("invalid RDF node-element attribute");
            }
        }
        // The node's children are its property elements, and they are top-level exactly when the
        // node is.
        return property_element_list(node, false, top_level, state);
    }

    Error property_element(const XmlNode& node, bool top_level, RdfNodeState& state) {
        // This exempts the same change-log properties that validate_cdata_usage skips, and only
        // directly under a top-level node.
        if (top_level && is_ignored_ix_changes_property(node)) return std::nullopt;
        const RdfTerm term = rdf_term(node);
        if (term != RdfTerm::Other && term != RdfTerm::Li) {
            return std::string("invalid RDF property-element name");
        }
        const std::vector<XmlAttribute> attributes = node.attributes();
        // Only the empty form takes property attributes, so an element with more than three
        // attributes goes there without further inspection.
        if (attributes.size() > 3) return empty_property(node, state);
        // Only the first attribute other than xml:lang decides the form. rdf:datatype picks the
        // literal form, rdf:parseType picks by its value, and any other attribute picks the empty
        // form.
        for (const XmlAttribute& a : attributes) {
            if (is_xml_lang(a)) continue;
            const RdfTerm t = rdf_term(node, a);
            if (t == RdfTerm::Datatype) return literal_property(node, state);
            if (t != RdfTerm::ParseType) return empty_property(node, state);
            const std::string parse_type = a.value();
            if (parse_type == "Literal") {
                return std::string("rdf:parseType Literal is not allowed in XMP");
            }
            if (parse_type == "Resource") return parse_type_resource(node, state);
            if (parse_type == "Collection") {
                return std::string("rdf:parseType Collection is not allowed in XMP");
            }
            return std::string("unsupported rdf:parseType value");
        }
        // With no deciding attribute, the children decide. Any child other than text or a comment
        // makes a resource property, text or comments alone make a literal, and no children make
        // an empty property.
        bool any_child = false;
        for (const XmlNode child : node.children()) {
            any_child = true;
            if (!child.is_text() && !child.is_comment()) return resource_property(node, state);
        }
        if (any_child) return literal_property(node, state);
        return empty_property(node, state);
    }

    Error literal_property(const XmlNode& node, RdfNodeState& state) {
        bool is_value = false;
        // The field is recorded before its attributes are checked, so a duplicate is reported
        // ahead of a bad attribute.
        if (Error e = add_child(state, node.namespace_uri(), node.local_name(), &is_value)) {
            return e;
        }
        // Kept only when this is rdf:value, so that fixup_qualified_value can lift its xml:lang
        // qualifier.
        auto value_state = new_state(std::nullopt);
        for (const XmlAttribute& a : node.attributes()) {
            if (is_xml_lang(a)) {
                if (Error e = add_qualifier(*value_state, ns::xml, "lang")) return e;
                continue;
            }
            const RdfTerm t = rdf_term(node, a);
            if (t != RdfTerm::Id && t != RdfTerm::Datatype) {
                return std::string("invalid literal-property attribute");
            }
        }
        for (const XmlNode child : node.children()) {
            if (!child.is_text() && !child.is_comment()) {
                return std::string("invalid child of literal RDF property");
            }
        }
        if (is_value) state.value_child = std::move(value_state);
        return std::nullopt;
    }

    Error resource_property(const XmlNode& node, RdfNodeState& state) {
        bool is_value = false;
        if (Error e = add_child(state, node.namespace_uri(), node.local_name(), &is_value)) {
            return e;
        }
        bool has_lang = false;
        for (const XmlAttribute& a : node.attributes()) {
            if (is_xml_lang(a)) {
                has_lang = true;
            } else if (rdf_term(node, a) != RdfTerm::Id) {
                return std::string("invalid resource-property attribute");
            }
        }
        // inner ends as the last counted child. The count != 1 test guards the dereference below,
        // since inner stays empty when count is 0.
        std::optional<XmlNode> inner;
        std::size_t count = 0;
        for (const XmlNode child : node.children()) {
            if (child.is_comment() || (child.is_text() && is_whitespace_text(child))) continue;
            ++count;
            inner = child;
        }
        if (count != 1 || !inner->is_element()) {
            return std::string("resource property must contain exactly one RDF node element");
        }
        // An rdf:Bag, rdf:Seq or rdf:Alt container makes an Array state, which allows rdf:li among
        // its items. Anything else makes a struct, and a typed node adds an rdf:type qualifier.
        const bool is_array = inner->is_element(ns::rdf, "Bag") ||
                              inner->is_element(ns::rdf, "Seq") ||
                              inner->is_element(ns::rdf, "Alt");
        auto resource = new_state(is_array ? RdfCompoundKind::Array : RdfCompoundKind::Struct);
        if (has_lang) {
            if (Error e = add_qualifier(*resource, ns::xml, "lang")) return e;
        }
        if (!is_array && rdf_term(*inner) != RdfTerm::Description) {
            if (Error e = add_qualifier(*resource, ns::rdf, "type")) return e;
        }
        // The inner node is checked as non-top-level, so it may be typed and its rdf:about is not
        // compared with the package's.
        if (Error e = node_element(*inner, false, *resource)) return e;
        if (Error e = fixup_qualified_value(*resource)) return e;
        if (is_value) state.value_child = std::move(resource);
        return std::nullopt;
    }

    Error parse_type_resource(const XmlNode& node, RdfNodeState& state) {
        bool is_value = false;
        if (Error e = add_child(state, node.namespace_uri(), node.local_name(), &is_value)) {
            return e;
        }
        // The element itself acts as the struct node, and its children become fields of the new
        // state.
        auto resource = new_state(RdfCompoundKind::Struct);
        for (const XmlAttribute& a : node.attributes()) {
            if (is_xml_lang(a)) {
                if (Error e = add_qualifier(*resource, ns::xml, "lang")) return e;
                continue;
            }
            const RdfTerm t = rdf_term(node, a);
            if (t != RdfTerm::Id && t != RdfTerm::ParseType) {
                return std::string("invalid rdf:parseType Resource attribute");
            }
        }
        if (Error e = property_element_list(node, false, false, *resource)) return e;
        if (Error e = fixup_qualified_value(*resource)) return e;
        if (is_value) state.value_child = std::move(resource);
        return std::nullopt;
    }

    Error empty_property(const XmlNode& node, RdfNodeState& state) {
        for (const XmlNode child : node.children()) {
            // Any child other than a comment is rejected, including whitespace text, which the
            // other forms skip.
            if (!child.is_comment()) {
                return std::string("nested content is not allowed on an empty RDF property");
            }
        }
        const std::vector<XmlAttribute> attributes = node.attributes();
        bool has_resource = false;
        bool has_node_id = false;
        bool has_value = false;
        std::vector<bool> is_property(attributes.size(), false);
        bool any_property = false;
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            const XmlAttribute& a = attributes[i];
            if (is_xml_lang(a)) continue;
            // rdf:value is caught before the term switch. Each conflict check fires on whichever
            // attribute of the pair comes second, so attribute order does not change the outcome.
            if (a.is(ns::rdf, "value")) {
                if (has_resource) return std::string("conflicting rdf:value and rdf:resource");
                has_value = true;
                continue;
            }
            switch (rdf_term(node, a)) {
                case RdfTerm::Id:
                    break;
                case RdfTerm::Resource:
                    if (has_value || has_node_id) {
                        return std::string("conflicting rdf:resource, rdf:nodeID, or rdf:value");
                    }
                    has_resource = true;
                    break;
                case RdfTerm::NodeId:
                    if (has_resource) return std::string("conflicting rdf:resource and rdf:nodeID");
                    has_node_id = true;
                    break;
                case RdfTerm::Other:
                    is_property[i] = true;
                    any_property = true;
                    break;
                default:
                    return std::string("unrecognized empty-property attribute");
            }
        }
        // The element is recorded only after every attribute has passed the conflict checks.
        if (Error e = add_child(state, node.namespace_uri(), node.local_name())) return e;
        // The property attributes form a struct when they stand alone; with rdf:value they become
        // qualifiers of that value. For ns:p with ns:a and ns:b, a and b become fields; for ns:p
        // with rdf:value and ns:q, q becomes a qualifier. This state only catches missing
        // namespaces and duplicates, and it is dropped on return.
        auto value_state = new_state(
            any_property && !has_value ? std::optional(RdfCompoundKind::Struct) : std::nullopt);
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            const XmlAttribute& a = attributes[i];
            if (is_xml_lang(a)) {
                if (Error e = add_qualifier(*value_state, ns::xml, "lang")) return e;
            } else if (is_property[i] && has_value) {
                const auto uri = a.namespace_uri();
                if (!uri) return std::string("qualifier has no XML namespace");
                if (Error e = add_qualifier(*value_state, *uri, a.local_name())) return e;
            } else if (is_property[i]) {
                if (Error e = add_child(*value_state, a.namespace_uri(), a.local_name())) return e;
            }
        }
        return std::nullopt;
    }

    // The first non-empty top-level rdf:about seen by this checker. Each validate_rdf_package call
    // builds a fresh checker, so packets never share this value.
    std::optional<std::string> package_about_;
};

}  // namespace

std::optional<std::string> validate_cdata_usage(const XmlNode& rdf) {
    // Iterative depth-first scan with an explicit stack that stops at the first CDATA node found.
    std::vector<XmlNode> stack{rdf};
    while (!stack.empty()) {
        const XmlNode node = stack.back();
        stack.pop_back();
        if (node.is_cdata()) {
            return std::string("CDATA nodes are not accepted by the XMP 2004 RDF parser");
        }
        // Only the change logs directly under a top-level description may hold CDATA.
        const bool top_level_description =
            node.is_element(ns::rdf, "Description") && node.parent() == rdf;
        for (const XmlNode child : node.children()) {
            if (top_level_description && is_ignored_ix_changes_property(child)) continue;
            stack.push_back(child);
        }
    }
    return std::nullopt;
}

std::optional<std::string> validate_rdf_package(const XmlNode& rdf) {
    // CDATA is checked before the grammar walk, so a packet with both problems reports the CDATA
    // message.
    if (auto e = validate_cdata_usage(rdf)) return e;
    RdfNodeState state;
    // The root state is a Schema, neither Array nor Struct, so rdf:li and rdf:value are misplaced
    // as top-level properties.
    state.kind = RdfCompoundKind::Schema;
    RdfChecker checker;
    // The children of rdf:RDF are node elements, and their properties are top-level.
    return checker.property_element_list(rdf, true, true, state);
}

}  // namespace vorn
