/*
 * Tests validate_rdf_package against the XMP RDF grammar. Each case's content is wrapped by
 * xmp_packet, parsed into an XML tree, and its rdf:RDF element is found through select_xmp_root.
 * The checker's optional error message is then compared exactly. The accepted forms cover
 * attribute and element properties, arrays, structures, qualified values, about values, the legacy
 * Dublin Core URI and top-level iX:changes. The error cases pin the message for each rejected
 * construct, including duplicates detected across separate descriptions.
 */
#include "vorn/metadata/rdf_grammar.hpp"

#include <gtest/gtest.h>

#include "vorn/metadata/xmp_packet.hpp"
#include "xmp_fixture.hpp"

namespace vorn {
namespace {

using testing::xmp_description;
using testing::xmp_packet;

// A parse or root-selection failure returns its own prefixed text, so it can never equal nullopt
// or a grammar message and always fails the comparison visibly.
std::optional<std::string> check(std::string_view rdf_content) {
    auto tree = XmlDocument::parse(xmp_packet(rdf_content));
    if (!tree) return "XML: " + tree.error();
    const XmpRoot root = select_xmp_root(*tree);
    if (!root.rdf) return std::string("no root");
    return validate_rdf_package(*root.rdf);
}

// An error of nullopt means the grammar accepts the content.
struct GrammarCase {
    std::string_view name;
    std::string rdf;
    std::optional<std::string> error;
};

TEST(RdfGrammar, AcceptedForms) {
    // In "empty and nonempty about", an empty about mixes freely with uuid:1, and the unprefixed
    // about attribute is accepted alongside rdf:about; only two different nonempty values are
    // rejected. The old Dublin Core namespace is treated as dc, which the duplicate-property error
    // case relies on. A top-level iX:changes is skipped even when it holds CDATA.
    const GrammarCase cases[] = {
        {"empty description", xmp_description(""), std::nullopt},
        {"attribute and element properties",
         xmp_description("<dc:format>application/pdf</dc:format><!-- note -->",
                         " pdf:Producer='p'"),
         std::nullopt},
        {"arrays",
         xmp_description("<dc:creator><rdf:Seq><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Seq>"
                         "</dc:creator><dc:title><rdf:Alt><rdf:li xml:lang='x-default'>t"
                         "</rdf:li></rdf:Alt></dc:title>"),
         std::nullopt},
        {"structures",
         xmp_description("<xmp:A rdf:parseType='Resource'><xmp:f>1</xmp:f></xmp:A>"
                         "<xmp:B><rdf:Description><xmp:f>1</xmp:f></rdf:Description></xmp:B>"
                         "<xmp:C xmp:f='1' xmp:g='2'/><xmp:D><xmp:T><xmp:f>1</xmp:f></xmp:T>"
                         "</xmp:D>"),
         std::nullopt},
        {"qualified values",
         xmp_description("<xmp:A rdf:parseType='Resource'><rdf:value>v</rdf:value>"
                         "<xmp:q>1</xmp:q></xmp:A><xmp:B rdf:value='v' xmp:q='1'/>"),
         std::nullopt},
        {"empty and nonempty about",
         xmp_description("", "") + "<rdf:Description rdf:about='uuid:1'/>" +
             "<rdf:Description about='uuid:1'/>",
         std::nullopt},
        {"legacy dublin core uri counts as dc",
         xmp_description("<dc:title><rdf:Alt/></dc:title>") +
             "<rdf:Description xmlns:old='http://purl.org/dc/1.1/'><old:format>x</old:format>"
             "</rdf:Description>",
         std::nullopt},
        {"top-level iX:changes is skipped, CDATA and all",
         xmp_description("<iX:changes xmlns:iX='http://ns.adobe.com/iX/1.0/'>"
                         "<![CDATA[log]]></iX:changes>"),
         std::nullopt},
    };
    // SCOPED_TRACE labels each failure with the case name, because the loop reports every mismatch
    // without stopping.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check(c.rdf), c.error);
    }
}

TEST(RdfGrammar, Errors) {
    // The two resource/value cases show that the message depends on attribute order, since the
    // attribute met first decides which conflict is named. A nested iX:changes is not skipped, so
    // its CDATA is rejected like any other. The duplicate-qualifier case clashes xml:lang on the
    // property with xml:lang on rdf:value. A property repeated across two descriptions is reported
    // under the modern dc URI even when one copy used the old one.
    const GrammarCase cases[] = {
        {"text between descriptions", "text" + xmp_description(""), "expected RDF element"},
        {"typed top-level node", "<xmp:Thing/>", "top-level typed RDF node is not allowed"},
        {"rdf:li as node", "<rdf:li/>", "node element must be rdf:Description or a typed node"},
        {"two identifiers", "<rdf:Description rdf:about='' rdf:ID='i'/>",
         "mutually exclusive rdf:about, rdf:ID, or rdf:nodeID attributes"},
        {"mismatched about", "<rdf:Description rdf:about='a'/><rdf:Description rdf:about='b'/>",
         "mismatched top-level rdf:about values"},
        {"rdf attribute on node", "<rdf:Description rdf:resource='x'/>",
         "invalid RDF node-element attribute"},
        {"rdf:Description as property", xmp_description("<rdf:Description/>"),
         "invalid RDF property-element name"},
        {"parseType Literal", xmp_description("<xmp:A rdf:parseType='Literal'/>"),
         "rdf:parseType Literal is not allowed in XMP"},
        {"parseType Collection", xmp_description("<xmp:A rdf:parseType='Collection'/>"),
         "rdf:parseType Collection is not allowed in XMP"},
        {"parseType other", xmp_description("<xmp:A rdf:parseType='Other'/>"),
         "unsupported rdf:parseType value"},
        {"literal attribute", xmp_description("<xmp:A rdf:datatype='d' rdf:about='x'>v</xmp:A>"),
         "invalid literal-property attribute"},
        {"literal child", xmp_description("<xmp:A rdf:datatype='d'><xmp:B/></xmp:A>"),
         "invalid child of literal RDF property"},
        {"resource attribute", xmp_description("<xmp:A rdf:about='x'><rdf:Description/></xmp:A>"),
         "nested content is not allowed on an empty RDF property"},
        {"two node elements",
         xmp_description("<xmp:A><rdf:Description/><rdf:Description/></xmp:A>"),
         "resource property must contain exactly one RDF node element"},
        {"text beside node element", xmp_description("<xmp:A>t<rdf:Description/></xmp:A>"),
         "resource property must contain exactly one RDF node element"},
        {"parseType Resource attribute",
         xmp_description("<xmp:A rdf:parseType='Resource' xmp:x='1'/>"),
         "invalid rdf:parseType Resource attribute"},
        {"resource then value", xmp_description("<xmp:A rdf:resource='r' rdf:value='v'/>"),
         "conflicting rdf:value and rdf:resource"},
        {"value then resource", xmp_description("<xmp:A rdf:value='v' rdf:resource='r'/>"),
         "conflicting rdf:resource, rdf:nodeID, or rdf:value"},
        {"resource then nodeID", xmp_description("<xmp:A rdf:resource='r' rdf:nodeID='n'/>"),
         "conflicting rdf:resource and rdf:nodeID"},
        {"rdf term on empty property", xmp_description("<xmp:A rdf:about='x'/>"),
         "unrecognized empty-property attribute"},
        {"unqualified qualifier", xmp_description("<xmp:A rdf:value='v' q='1'/>"),
         "qualifier has no XML namespace"},
        {"unqualified field", xmp_description("<xmp:A f='1'/>"),
         "property \"f\" has no XML namespace"},
        {"unqualified property", "<rdf:Description p='1'/>", "property \"p\" has no XML namespace"},
        {"li outside array", xmp_description("<rdf:li>x</rdf:li>"), "misplaced rdf:li element"},
        {"value at top level", xmp_description("<rdf:value>x</rdf:value>"),
         "misplaced rdf:value element"},
        {"duplicate property in one description",
         xmp_description("<xmp:A>1</xmp:A><xmp:A>2</xmp:A>"),
         "XMP property {http://ns.adobe.com/xap/1.0/}A is declared more than once"},
        {"duplicate across descriptions, old and new dc uri",
         xmp_description("<dc:format>x</dc:format>") +
             "<rdf:Description xmlns:old='http://purl.org/dc/1.1/'><old:format>x</old:format>"
             "</rdf:Description>",
         "XMP property {http://purl.org/dc/elements/1.1/}format is declared more than once"},
        {"duplicate qualifier",
         xmp_description("<xmp:A xml:lang='en' rdf:parseType='Resource'><rdf:value xml:lang='de'>v"
                         "</rdf:value></xmp:A>"),
         "duplicate qualifier on rdf:value property"},
        {"field and qualifier",
         xmp_description("<xmp:A rdf:parseType='Resource'><rdf:value><xmp:T/></rdf:value>"
                         "<rdf:type>t</rdf:type></xmp:A>"),
         "duplicate field and qualifier on rdf:value property"},
        {"CDATA in a value", xmp_description("<xmp:A><![CDATA[x]]></xmp:A>"),
         "CDATA nodes are not accepted by the XMP 2004 RDF parser"},
        {"CDATA in a nested iX:changes",
         xmp_description("<xmp:A rdf:parseType='Resource'><iX:changes "
                         "xmlns:iX='http://ns.adobe.com/iX/1.0/'><![CDATA[x]]></iX:changes>"
                         "</xmp:A>"),
         "CDATA nodes are not accepted by the XMP 2004 RDF parser"},
    };
    // Every case runs even after one fails, and each mismatch is labelled by the trace.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check(c.rdf), c.error);
    }
}

}  // namespace
}  // namespace vorn
