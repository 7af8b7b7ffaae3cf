/*
 * Tests the XML hardening layer. preflight_xml_depth scans raw text for nesting deeper than 128,
 * declarations and unterminated constructs before any parse, and validate_xml_depth applies the
 * same depth limit to a parsed tree. repair_xml_controls turns forbidden control characters and
 * their numeric references into spaces. XmlDocument::parse is checked for namespace resolution,
 * line-numbered errors and a node cap. A final test uses a loopback Listener and a temporary file
 * to show that DTDs and external entities are refused by both parse_xmp and XmlDocument::parse
 * without any network or file access.
 */
#include "vorn/metadata/xml_safety.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "vorn/metadata/xml_tree.hpp"
#include "vorn/metadata/xmp_packet.hpp"

namespace vorn {
namespace {

// Wraps inner in depth nested a elements; for example, nested(2, "x") gives "<a><a>x</a></a>", a
// depth of 2.
std::string nested(std::size_t depth, std::string_view inner = "") {
    std::string s;
    for (std::size_t i = 0; i < depth; ++i) s += "<a>";
    s += inner;
    for (std::size_t i = 0; i < depth; ++i) s += "</a>";
    return s;
}

struct PreflightCase {
    std::string_view name;
    std::string text;
    std::optional<std::string> error;
};

TEST(PreflightXmlDepth, Cases) {
    const std::string depth_error = "XML nesting depth exceeds 128";
    const std::string doctype =
        "DTD and XML declarations other than comments or CDATA are disabled";
    // Self-closing tags, including the spaced "<c  / >", add no level, so they fit at depth 128.
    // Two runs of 100 never exceed 100. Stray leading closers raise no error. The quoted '>' case
    // is one level plus 127, exactly 128. Text inside comments, CDATA and PIs is not scanned for
    // markup. Every declaration form, even a lone ENTITY, gets the same message.
    const PreflightCase cases[] = {
        {"128 nested", nested(128), std::nullopt},
        {"129 nested", nested(129), depth_error},
        {"self-closing tags keep the depth", nested(128, "<b/><c  / >"), std::nullopt},
        {"closing tags lower it", nested(100) + nested(100), std::nullopt},
        {"unbalanced closers stop at zero", "</a></a>" + nested(128), std::nullopt},
        {"markup inside comments, CDATA and PIs is skipped",
         "<!-- <!DOCTYPE x> --><?pi <a><a> ?><r><![CDATA[<!ENTITY <a>]]></r>", std::nullopt},
        {"quoted '>' does not end a tag", "<a b='>' c=\">/\">" + nested(127) + "</a>",
         std::nullopt},
        {"doctype", "<!DOCTYPE r [<!ENTITY e 'x'>]><r/>", doctype},
        {"entity declaration alone", "<r/><!ENTITY e 'x'>", doctype},
        {"unterminated comment", "<r/><!-- x", "unterminated XML construct"},
        {"unterminated CDATA", "<r><![CDATA[x", "unterminated XML construct"},
        {"unterminated PI", "<?xpacket begin=''", "unterminated XML construct"},
        {"unterminated tag", "<r a='>", "unterminated XML tag"},
        {"lone '<' at the end", "<r/><", "unterminated XML tag"},
        {"no markup", "plain text", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preflight_xml_depth(c.text), c.error);
    }
}

TEST(ValidateXmlDepth, CountsElementsOnTheTree) {
    // The text node inside the innermost element adds no level, since only elements are counted.
    auto at_limit = XmlDocument::parse(nested(128, "text"));
    ASSERT_TRUE(at_limit) << at_limit.error();
    EXPECT_EQ(validate_xml_depth(*at_limit), std::nullopt);
    auto past = XmlDocument::parse(nested(129));
    ASSERT_TRUE(past) << past.error();
    EXPECT_EQ(validate_xml_depth(*past), "XML nesting depth exceeds 128");
}

TEST(RepairXmlControls, Cases) {
    // Raw controls 0x01, 0x0B, 0x0C and 0x7F each become one space, while tab, LF and CR stay.
    // Each numeric reference to a control becomes one space, so six references give six spaces.
    // References to allowed characters, a six-digit decimal, a five-digit hex, an uppercase X, an
    // empty or unterminated reference, and multi-byte input are all left unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"a\x01"
         "b\x0B\x0C\x7F"
         "c",
         "a b   c"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
        {"&#1;&#x1;&#x0001;&#00031;&#127;&#x7F;", "      "},
        {"&#9;&#10;&#x41;&#000001;&#x00001;&#1", "&#9;&#10;&#x41;&#000001;&#x00001;&#1"},
        {"&#X1; &#;", "&#X1; &#;"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        std::string text = input;
        // The return value reports whether anything was replaced, which here means the output
        // differs from the input.
        EXPECT_EQ(repair_xml_controls(text), input != expected);
        EXPECT_EQ(text, expected);
    }
}

TEST(XmlDocument, ResolvesNamespacesAndReportsErrors) {
    // The processing instruction stays a top-level node whose local name is its target and whose
    // text is its content. The default namespace reaches element c but not the unprefixed
    // attribute b. Text "t" and the CDATA section are two separate children, and the second counts
    // as both text and CDATA.
    auto doc = XmlDocument::parse(
        "<?pi value?><p:r xmlns:p='urn:p' xmlns='urn:d' p:a='1' b='2'><c>t<![CDATA[u]]></c>"
        "<!--note--></p:r>");
    ASSERT_TRUE(doc) << doc.error();
    std::vector<XmlNode> top(doc->root().children().begin(), doc->root().children().end());
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].kind(), XmlNodeKind::ProcessingInstruction);
    EXPECT_EQ(top[0].local_name(), "pi");
    EXPECT_EQ(top[0].text(), "value");
    const XmlNode r = top[1];
    EXPECT_TRUE(r.is_element("urn:p", "r"));
    EXPECT_EQ(r.prefix(), "p");
    const auto attrs = r.attributes();
    ASSERT_EQ(attrs.size(), 2u);
    EXPECT_TRUE(attrs[0].is("urn:p", "a"));
    EXPECT_EQ(attrs[0].prefix(), "p");
    EXPECT_EQ(attrs[1].namespace_uri(), std::nullopt);  // a default namespace skips attributes
    EXPECT_EQ(attrs[1].value(), "2");
    const XmlNode c = r.element_children().at(0);
    EXPECT_TRUE(c.is_element("urn:d", "c"));
    EXPECT_EQ(c.prefix(), std::nullopt);
    EXPECT_EQ(c.parent(), r);
    EXPECT_EQ(r.parent(), doc->root());
    std::vector<XmlNode> texts(c.children().begin(), c.children().end());
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[1].is_text());
    EXPECT_TRUE(texts[1].is_cdata());

    auto undeclared = XmlDocument::parse("<p:r/>");
    ASSERT_FALSE(undeclared);
    EXPECT_NE(undeclared.error().find("line 1"), std::string::npos) << undeclared.error();
    auto broken = XmlDocument::parse("<r>\n<s></r>");
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().find("line 2"), std::string::npos) << broken.error();
}

TEST(XmlDocument, NodeLimit) {
    // siblings(n) yields n + 1 elements: the root plus n empty children.
    const auto siblings = [](std::size_t n) {
        std::string s = "<r>";
        for (std::size_t i = 0; i < n; ++i) s += "<a/>";
        return s + "</r>";
    };
    // The root element plus its children: at the limit, and one past it.
    EXPECT_TRUE(XmlDocument::parse(siblings(kXmlNodeLimit - 1)));
    auto past = XmlDocument::parse(siblings(kXmlNodeLimit));
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error(), "XML document has more than 100000 nodes");
    // Adjacent text and CDATA make one node; text between elements counts once each.
    EXPECT_TRUE(XmlDocument::parse("<r>a&amp;b<![CDATA[c]]>d</r>"));
}

// A local listener that fails the test if anything connects to it.
class Listener {
public:
    // Binding port 0 on loopback lets the kernel pick a free port, which getsockname then reads
    // back. The socket is non-blocking so contacted() can check without waiting.
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 4) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            ADD_FAILURE() << "no loopback listener";
            return;
        }
        port_ = ntohs(addr.sin_port);
    }
    ~Listener() {
        if (fd_ >= 0) ::close(fd_);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(path);
    }
    // A non-blocking accept returns at once with an error when no connection is queued, so false
    // means nothing connected.
    bool contacted() const {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return false;
        ::close(client);
        return true;
    }

private:
    int fd_ = -1;
    unsigned port_ = 0;
};

// Hostile packets must be refused at once, without reaching the network or the file system,
// both by the packet parser and by the XML reader on its own (no preflight in front of it).
TEST(XmlHardening, EntitiesAndExternalReferencesAreRefused) {
    // The process id in the file name keeps parallel test runs from sharing the file. The marker
    // text is later checked to be absent from every error message.
    const auto secret_path = std::filesystem::temp_directory_path() /
                             ("vorn_xxe_" + std::to_string(::getpid()) + ".txt");
    const std::string secret = "SECRET-CONTENT-7f3a";
    std::ofstream(secret_path) << secret;
    const Listener listener;

    // Ten entity levels are built, each referencing the previous one ten times, so &l9; would
    // expand to 10^9 copies of 'lol' if entities were expanded.
    std::string laughs = "<!DOCTYPE r [<!ENTITY l0 'lol'>";
    for (int i = 1; i < 10; ++i) {
        laughs += "<!ENTITY l" + std::to_string(i) + " '";
        for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
        laughs += "'>";
    }
    laughs += "]><r>&l9;</r>";
    // The RDF body uses &e;, which only the DOCTYPE in each packet defines.
    const std::string rdf =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
        "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
        "xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:format>&e;</dc:format>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>";
    const std::pair<std::string_view, std::string> packets[] = {
        {"billion laughs", laughs},
        {"external file entity",
         "<!DOCTYPE x:xmpmeta [<!ENTITY e SYSTEM 'file://" + secret_path.string() + "'>]>" + rdf},
        {"external http entity",
         "<!DOCTYPE x:xmpmeta [<!ENTITY e SYSTEM '" + listener.url("e") + "'>]>" + rdf},
        {"external DTD", "<!DOCTYPE x:xmpmeta SYSTEM '" + listener.url("x.dtd") + "'>" + rdf},
        {"parameter entity",
         "<!DOCTYPE r [<!ENTITY % p SYSTEM '" + listener.url("p") + "'> %p;]><r/>"},
    };
    // Each packet must be refused by both entry points, each with its own message: parse_xmp
    // through the preflight text, and XmlDocument::parse through its DTD rejection.
    for (const auto& [name, packet] : packets) {
        SCOPED_TRACE(name);
        auto parsed = parse_xmp(packet);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(),
                  "DTD and XML declarations other than comments or CDATA are disabled");
        auto tree = XmlDocument::parse(packet);
        ASSERT_FALSE(tree);
        EXPECT_EQ(tree.error(), "document type declarations are not allowed");
        EXPECT_EQ(tree.error().find(secret), std::string::npos);
    }
    // The check runs once after all packets, because any connection would stay queued in the
    // listen backlog until accepted.
    EXPECT_FALSE(listener.contacted());
    std::filesystem::remove(secret_path);

    // Without a declaration, an entity other than the five predefined ones is undefined.
    auto undefined = XmlDocument::parse("<r>&e;&amp;</r>");
    ASSERT_FALSE(undefined);
    EXPECT_NE(undefined.error().find("not defined"), std::string::npos) << undefined.error();
}

}  // namespace
}  // namespace vorn
