/*
 * Wraps libxml2 behind read-only views and parses untrusted text with it. parse creates a memory
 * parser context, points its _private field at a ParseGuard, turns off loading and entity
 * substitution, and replaces the SAX callbacks. Each content callback first counts the node
 * against kXmlNodeLimit, then forwards to the library's SAX2 tree builder. A document type
 * declaration or the node limit stops the parse through refuse. Errors are collected by on_error,
 * while ErrorHandlersScope silences the per-thread handlers for the parse. The tree is then read
 * through XmlNode, XmlAttribute and XmlChildren, which hold raw libxml2 pointers.
 */
#include "vorn/metadata/xml_tree.hpp"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>

#include <climits>
#include <mutex>

#include "vorn/core/text_format.hpp"
#include "vorn/metadata/xml_safety.hpp"

namespace vorn {

namespace {

// libxml2 strings are NUL-terminated; a null pointer reads as an empty view.
std::string_view view(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// Bookkeeping of one parse, reached from the parser context's user field.
struct ParseGuard {
    std::uint32_t nodes = 0;
    bool in_text = false;  // adjacent text and CDATA make one text node
    // Only the first library error of level error or worse is kept, with its position.
    std::optional<std::string> first_error;
    // Set by refuse; parse reports it ahead of any library error.
    std::optional<std::string> refusal;
};

// Valid only while parse has set _private to its ParseGuard, and every callback below relies on
// it.
ParseGuard& guard_of(void* ctx) {
    return *static_cast<ParseGuard*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

// Keeps only the first refusal. Clearing wellFormed and stopping the parser means no further
// callbacks add to the tree.
void refuse(void* ctx, std::string message) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    ParseGuard& guard = guard_of(ctx);
    if (!guard.refusal) guard.refusal = std::move(message);
    ctxt->wellFormed = 0;
    xmlStopParser(ctxt);
}

// False when the node would exceed the limit; the parse is then stopped.
bool count_node(void* ctx, bool text) {
    ParseGuard& guard = guard_of(ctx);
    if (guard.refusal) return false;
    // A text callback directly after another text or CDATA callback is not counted again, so
    // "a<![CDATA[b]]>c" counts as one node. Any non-text node resets the run.
    if (text && guard.in_text) return true;
    guard.in_text = text;
    // The node that would be number 100001 refuses the parse and is never built.
    if (++guard.nodes > kXmlNodeLimit) {
        refuse(ctx, format_text("XML document has more than {} nodes", kXmlNodeLimit));
        return false;
    }
    return true;
}

void on_start_element(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                      const xmlChar* uri, int nb_namespaces, const xmlChar** namespaces,
                      int nb_attributes, int nb_defaulted, const xmlChar** attributes) {
    // When counting refuses, the builder is not called, so the node never enters the tree.
    if (!count_node(ctx, false)) return;
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes,
                          nb_defaulted, attributes);
}

void on_end_element(void* ctx, const xmlChar* localname, const xmlChar* prefix,
                    const xmlChar* uri) {
    // Closing an element ends the text run, so text after "</b>" counts as a new node.
    guard_of(ctx).in_text = false;
    xmlSAX2EndElementNs(ctx, localname, prefix, uri);
}

void on_characters(void* ctx, const xmlChar* ch, int len) {
    if (!count_node(ctx, true)) return;
    xmlSAX2Characters(ctx, ch, len);
}

void on_cdata(void* ctx, const xmlChar* value, int len) {
    if (!count_node(ctx, true)) return;
    xmlSAX2CDataBlock(ctx, value, len);
}

void on_comment(void* ctx, const xmlChar* value) {
    if (!count_node(ctx, false)) return;
    xmlSAX2Comment(ctx, value);
}

void on_processing_instruction(void* ctx, const xmlChar* target, const xmlChar* data) {
    if (!count_node(ctx, false)) return;
    xmlSAX2ProcessingInstruction(ctx, target, data);
}

// Document type declarations are where entity expansion and external loading start, so the
// parse ends at the first one.
void on_internal_subset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    refuse(ctx, "document type declarations are not allowed");
}

// External subsets and entity declarations are ignored, and install_handlers clears the other
// declaration handlers, so no declaration can define anything.
void on_external_subset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void on_entity_decl(void*, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {}

// Only the five predefined XML entities resolve. Parameter entities and external resources return
// null, so nothing is looked up or loaded.
xmlEntityPtr on_get_entity(void*, const xmlChar* name) { return xmlGetPredefinedEntity(name); }
xmlEntityPtr on_get_parameter_entity(void*, const xmlChar*) { return nullptr; }
xmlParserInputPtr on_resolve_entity(void*, const xmlChar*, const xmlChar*) { return nullptr; }

void on_error(void* ctx, xmlErrorPtr error) {
    if (!error || error->level < XML_ERR_ERROR) return;
    ParseGuard& guard = guard_of(ctx);
    if (guard.first_error) return;
    std::string message = error->message ? error->message : "XML parse error";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    guard.first_error = format_text("{} at line {}, column {}", message, error->line, error->int2);
}

void no_generic_error(void*, const char*, ...) {}

// The library keeps its error handlers per thread; a parse replaces them for its duration so
// that nothing reaches stderr, and puts the caller's back.
class ErrorHandlersScope {
public:
    // Saves the thread's current handlers, then clears the structured one and routes generic
    // messages to a function that drops them.
    ErrorHandlersScope()
        : structured_(xmlStructuredError),
          structured_context_(xmlStructuredErrorContext),
          generic_(xmlGenericError),
          generic_context_(xmlGenericErrorContext) {
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        xmlSetGenericErrorFunc(nullptr, no_generic_error);
    }
    // Puts back exactly the saved handlers and contexts on every exit from parse.
    ~ErrorHandlersScope() {
        xmlSetStructuredErrorFunc(structured_context_, structured_);
        xmlSetGenericErrorFunc(generic_context_, generic_);
    }
    ErrorHandlersScope(const ErrorHandlersScope&) = delete;
    ErrorHandlersScope& operator=(const ErrorHandlersScope&) = delete;

private:
    xmlStructuredErrorFunc structured_;
    void* structured_context_;
    xmlGenericErrorFunc generic_;
    void* generic_context_;
};

void install_handlers(xmlSAXHandler& sax) {
    sax.startElementNs = on_start_element;
    sax.endElementNs = on_end_element;
    sax.characters = on_characters;
    // Blank text goes through on_characters too, so it is counted and kept like other text.
    sax.ignorableWhitespace = on_characters;
    sax.cdataBlock = on_cdata;
    sax.comment = on_comment;
    sax.processingInstruction = on_processing_instruction;
    sax.internalSubset = on_internal_subset;
    sax.externalSubset = on_external_subset;
    sax.entityDecl = on_entity_decl;
    // Null declaration handlers make unparsed-entity, notation, attribute and element declarations
    // do nothing.
    sax.unparsedEntityDecl = nullptr;
    sax.notationDecl = nullptr;
    sax.attributeDecl = nullptr;
    sax.elementDecl = nullptr;
    sax.getEntity = on_get_entity;
    sax.getParameterEntity = on_get_parameter_entity;
    sax.resolveEntity = on_resolve_entity;
    sax.serror = on_error;
}

struct ContextFree {
    void operator()(xmlParserCtxtPtr ctxt) const { xmlFreeParserCtxt(ctxt); }
};

}  // namespace

// Defined in this unit because the header only forward-declares _xmlDoc; the destructor below is
// defaulted here for the same reason.
void XmlDocument::Free::operator()(_xmlDoc* doc) const { xmlFreeDoc(doc); }

XmlDocument::~XmlDocument() = default;

Result<XmlDocument, std::string> XmlDocument::parse(std::string_view text) {
    // No parser context is made for empty input; report it as the parser reports blank text.
    if (text.empty()) return std::string("Document is empty");
    // The library takes the length as an int, so longer text cannot be passed.
    if (text.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::string("XML text is too large to parse");
    }
    // Library initialisation runs once per process, on whichever thread parses first.
    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });

    // Declared before the context, so it is destroyed after the context is freed, and the caller's
    // handlers come back only once the parse is wholly done.
    const ErrorHandlersScope handlers;
    std::unique_ptr<xmlParserCtxt, ContextFree> ctxt(
        xmlCreateMemoryParserCtxt(text.data(), static_cast<int>(text.size())));
    if (!ctxt || !ctxt->sax) return std::string("XML parser could not be created");
    ParseGuard guard;
    // Must be set before any callback runs, because guard_of dereferences it.
    ctxt->_private = &guard;
    // The text is UTF-8 whatever its declaration says: the packet decoder produced it.
    xmlSwitchEncoding(ctxt.get(), XML_CHAR_ENCODING_UTF8);
    // NONET forbids network access, and IGNORE_ENC makes the parser skip the encoding declaration.
    xmlCtxtUseOptions(ctxt.get(), XML_PARSE_NONET | XML_PARSE_IGNORE_ENC);
    // Other code in the process may have changed the library's per-thread defaults; this
    // parse never loads or substitutes anything and keeps whitespace text.
    ctxt->loadsubset = 0;
    ctxt->replaceEntities = 0;
    ctxt->validate = 0;
    ctxt->keepBlanks = 1;
    // Replaces the callbacks in the context's own handler before parsing starts.
    install_handlers(*ctxt->sax);

    xmlParseDocument(ctxt.get());
    // The document is detached from the context so that freeing the context leaves it alone, and
    // owned frees it on every error return.
    xmlDocPtr doc = ctxt->myDoc;
    ctxt->myDoc = nullptr;
    std::unique_ptr<_xmlDoc, Free> owned(doc);
    // Checked first because refuse also clears wellFormed; otherwise a DOCTYPE or node-limit stop
    // would show a library error instead of its own reason.
    if (guard.refusal) return *guard.refusal;
    // nsWellFormed is false for an undeclared prefix, and a missing document is also a failure.
    if (!ctxt->wellFormed || !ctxt->nsWellFormed || !owned) {
        return guard.first_error ? *guard.first_error : std::string("XML parse error");
    }
    return XmlDocument(owned.release());
}

XmlNode XmlChildren::iterator::operator*() const { return XmlNode(node_); }

// The end iterator holds null, which the last child's next pointer reaches.
XmlChildren::iterator& XmlChildren::iterator::operator++() {
    node_ = node_->next;
    return *this;
}

// An unprefixed attribute has no namespace here, so is() never matches it against a namespace
// name.
std::optional<std::string_view> XmlAttribute::namespace_uri() const {
    const auto* a = attr_;
    if (!a->ns || !a->ns->href) return std::nullopt;
    return view(a->ns->href);
}

std::string_view XmlAttribute::local_name() const { return view(attr_->name); }

std::optional<std::string_view> XmlAttribute::prefix() const {
    const auto* a = attr_;
    if (!a->ns || !a->ns->prefix) return std::nullopt;
    return view(a->ns->prefix);
}

// Joins the text and CDATA children of the attribute value; other child kinds add nothing.
std::string XmlAttribute::value() const {
    std::string out;
    for (const xmlNode* c = attr_->children; c; c = c->next) {
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            out.append(view(c->content));
        }
    }
    return out;
}

bool XmlAttribute::is(std::string_view namespace_uri_, std::string_view local_name_) const {
    return namespace_uri() == namespace_uri_ && local_name() == local_name_;
}

XmlNodeKind XmlNode::kind() const {
    // The root view is recognised by doc_ before node_ is touched, since node_ is null for it.
    if (doc_) return XmlNodeKind::Root;
    switch (node_->type) {
        case XML_ELEMENT_NODE:
            return XmlNodeKind::Element;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            return XmlNodeKind::Text;
        case XML_PI_NODE:
            return XmlNodeKind::ProcessingInstruction;
        default:
            // Nothing else survives the locked-down parse; treating a stray node as a comment
            // makes every walk pass over it.
            return XmlNodeKind::Comment;
    }
}

bool XmlNode::is_cdata() const { return !doc_ && node_->type == XML_CDATA_SECTION_NODE; }

bool XmlNode::is_element(std::string_view namespace_uri_, std::string_view local_name_) const {
    return is_element() && namespace_uri() == namespace_uri_ && local_name() == local_name_;
}

// Only elements carry a namespace; other kinds and the root return none.
std::optional<std::string_view> XmlNode::namespace_uri() const {
    if (doc_) return std::nullopt;
    const xmlNode* n = node_;
    if (n->type != XML_ELEMENT_NODE || !n->ns || !n->ns->href) return std::nullopt;
    return view(n->ns->href);
}

std::string_view XmlNode::local_name() const {
    if (doc_) return {};
    const xmlNode* n = node_;
    if (n->type != XML_ELEMENT_NODE && n->type != XML_PI_NODE) return {};
    return view(n->name);
}

std::optional<std::string_view> XmlNode::prefix() const {
    if (doc_) return std::nullopt;
    const xmlNode* n = node_;
    if (n->type != XML_ELEMENT_NODE || !n->ns || !n->ns->prefix) return std::nullopt;
    return view(n->ns->prefix);
}

// An element's own text is empty; its content is read from its text children.
std::string_view XmlNode::text() const {
    if (doc_) return {};
    const xmlNode* n = node_;
    if (n->type == XML_ELEMENT_NODE) return {};
    return view(n->content);
}

std::optional<XmlNode> XmlNode::parent() const {
    if (doc_) return std::nullopt;
    const xmlNode* n = node_;
    if (!n->parent) return std::nullopt;
    // Top-level nodes have the document as their parent, so that address becomes the root view
    // rather than an element view.
    if (reinterpret_cast<const void*>(n->parent) == reinterpret_cast<const void*>(n->doc)) {
        return XmlNode::document_root(n->doc);
    }
    return XmlNode(n->parent);
}

// Non-element nodes report no children, so walks descend only into elements and the root.
const _xmlNode* XmlNode::first_child() const {
    if (doc_) return doc_->children;
    const xmlNode* n = node_;
    if (n->type != XML_ELEMENT_NODE) return nullptr;
    return n->children;
}

XmlChildren XmlNode::children() const { return XmlChildren(first_child()); }

std::vector<XmlNode> XmlNode::element_children() const {
    std::vector<XmlNode> out;
    for (const XmlNode child : children()) {
        if (child.is_element()) out.push_back(child);
    }
    return out;
}

bool XmlNode::has_element_children() const {
    for (const XmlNode child : children()) {
        if (child.is_element()) return true;
    }
    return false;
}

// Attributes come in the order of the element's property list.
std::vector<XmlAttribute> XmlNode::attributes() const {
    std::vector<XmlAttribute> out;
    if (doc_) return out;
    const xmlNode* n = node_;
    if (n->type != XML_ELEMENT_NODE) return out;
    for (const xmlAttr* a = n->properties; a; a = a->next) {
        out.emplace_back(a);
    }
    return out;
}

// Returns the first attribute with this expanded name.
std::optional<XmlAttribute> XmlNode::attribute(std::string_view namespace_uri_,
                                               std::string_view local_name_) const {
    for (const XmlAttribute& a : attributes()) {
        if (a.is(namespace_uri_, local_name_)) return a;
    }
    return std::nullopt;
}

namespace {

// Drops compile errors so that nothing is printed.
void ignore_xpath_error(void*, xmlErrorPtr) {}

struct XPathContextFree {
    void operator()(xmlXPathContextPtr ctxt) const { xmlXPathFreeContext(ctxt); }
};

}  // namespace

// Empty text and text longer than INT_MAX are rejected before the library is used. The function
// has its own once flag, so it works even if no document was parsed first.
bool is_xpath_expression(std::string_view text) {
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return false;
    static std::once_flag init;
    std::call_once(init, [] { xmlInitParser(); });
    // The compiler wants a terminated string; values may hold a NUL, which ends no expression.
    if (text.find('\0') != std::string_view::npos) return false;
    const std::string expression(text);
    // A context with no document, since compilation needs none.
    std::unique_ptr<xmlXPathContext, XPathContextFree> ctxt(xmlXPathNewContext(nullptr));
    if (!ctxt) return false;
    // Errors go to the context's handler, never to stderr or the per-thread handlers.
    ctxt->error = ignore_xpath_error;
    xmlXPathCompExprPtr compiled =
        xmlXPathCtxtCompile(ctxt.get(), reinterpret_cast<const xmlChar*>(expression.c_str()));
    // A failed compile means the text is not an expression. A successful one is freed at once, as
    // only the outcome matters.
    if (!compiled) return false;
    xmlXPathFreeCompExpr(compiled);
    return true;
}

}  // namespace vorn
