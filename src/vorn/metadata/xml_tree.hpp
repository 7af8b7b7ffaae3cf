#pragma once
// A parsed XML document behind a small read-only view, so that no other unit touches the XML
// library. Parsing is locked down for untrusted input: no network, no document type
// declarations (a DOCTYPE stops the parse), only the five predefined entities, the encoding
// declaration ignored (the text handed in is always UTF-8) and at most kXmlNodeLimit nodes.
// Namespaces are resolved; an undeclared prefix is a parse error.
//
// Views (XmlNode, XmlAttribute) are plain handles valid while their XmlDocument lives.
// CDATA sections are text nodes that remember their origin (`is_cdata`).

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/core/result.hpp"

struct _xmlDoc;
struct _xmlNode;
struct _xmlAttr;

namespace vorn {

enum class XmlNodeKind : std::uint8_t { Root, Element, ProcessingInstruction, Comment, Text };

class XmlAttribute {
public:
    explicit XmlAttribute(const _xmlAttr* attr) : attr_(attr) {}

    std::optional<std::string_view> namespace_uri() const;
    std::string_view local_name() const;
    // The prefix as written; none for an unprefixed attribute.
    std::optional<std::string_view> prefix() const;
    std::string value() const;
    bool is(std::string_view namespace_uri, std::string_view local_name) const;

    friend bool operator==(const XmlAttribute&, const XmlAttribute&) = default;

private:
    const _xmlAttr* attr_;
};

class XmlNode;

// The children of a node in document order.
class XmlChildren {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = XmlNode;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = XmlNode;

        iterator() = default;
        explicit iterator(const _xmlNode* node) : node_(node) {}
        XmlNode operator*() const;
        iterator& operator++();
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator&, const iterator&) = default;

    private:
        const _xmlNode* node_ = nullptr;
    };

    explicit XmlChildren(const _xmlNode* first) : first_(first) {}
    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(); }

private:
    const _xmlNode* first_;
};

class XmlNode {
public:
    static XmlNode document_root(const _xmlDoc* doc) { return XmlNode(nullptr, doc); }
    explicit XmlNode(const _xmlNode* node) : node_(node), doc_(nullptr) {}

    XmlNodeKind kind() const;
    bool is_root() const { return doc_ != nullptr; }
    bool is_element() const { return kind() == XmlNodeKind::Element; }
    bool is_text() const { return kind() == XmlNodeKind::Text; }
    bool is_comment() const { return kind() == XmlNodeKind::Comment; }
    bool is_cdata() const;
    // An element with this expanded name.
    bool is_element(std::string_view namespace_uri, std::string_view local_name) const;

    // Elements: namespace name, local name and prefix as written. Processing instructions:
    // `local_name` is the target.
    std::optional<std::string_view> namespace_uri() const;
    std::string_view local_name() const;
    std::optional<std::string_view> prefix() const;
    // Text and CDATA content, comment text, or a processing instruction's value.
    std::string_view text() const;

    std::optional<XmlNode> parent() const;
    XmlChildren children() const;
    std::vector<XmlNode> element_children() const;
    bool has_element_children() const;
    std::vector<XmlAttribute> attributes() const;
    std::optional<XmlAttribute> attribute(std::string_view namespace_uri,
                                          std::string_view local_name) const;

    friend bool operator==(const XmlNode&, const XmlNode&) = default;

private:
    XmlNode(const _xmlNode* node, const _xmlDoc* doc) : node_(node), doc_(doc) {}
    const _xmlNode* first_child() const;

    const _xmlNode* node_;  // null for the document root
    const _xmlDoc* doc_;    // set only for the document root
};

class XmlDocument {
public:
    // Parses UTF-8 text. The error is a displayable text with the line and column.
    static Result<XmlDocument, std::string> parse(std::string_view text);

    XmlDocument(XmlDocument&&) noexcept = default;
    XmlDocument& operator=(XmlDocument&&) noexcept = default;
    ~XmlDocument();

    XmlNode root() const { return XmlNode::document_root(doc_.get()); }

private:
    struct Free {
        void operator()(_xmlDoc* doc) const;
    };
    explicit XmlDocument(_xmlDoc* doc) : doc_(doc) {}

    std::unique_ptr<_xmlDoc, Free> doc_;
};

// The text compiles as an XPath 1.0 expression. It is never evaluated, so no document is
// involved and nothing is loaded.
bool is_xpath_expression(std::string_view text);

}  // namespace vorn
