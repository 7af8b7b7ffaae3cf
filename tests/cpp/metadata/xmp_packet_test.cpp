/*
 * Checks the XMP packet reader from raw bytes upward: decode_xml turns bytes in several Unicode
 * encodings into UTF-8, two probes read the packet's encoding and header, and parse_xmp builds an
 * XmpMetadata record. Packets come from the shared fixture helpers through the packet and
 * description wrappers. parse_ok turns a failed parse into a test failure and hands back an empty
 * record, so the expectations after it still run. Lower-level tests take the tree from
 * XmlDocument::parse and pass it to select_xmp_root and the property accessors, the same path
 * whose results parse_xmp collects.
 */
#include "vorn/metadata/xmp_packet.hpp"

#include <gtest/gtest.h>

#include "vorn/metadata/xmp_encoding.hpp"
#include "vorn/metadata/xmp_namespaces.hpp"
#include "vorn/metadata/xmp_property.hpp"
#include "xmp_fixture.hpp"

namespace vorn {
namespace {

// The default header matches the fixture's, so a caller passes one only to test header flags such
// as bytes or encoding.
std::string packet(std::string_view descriptions,
                   std::string_view header = "begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'") {
    return testing::xmp_packet(descriptions, header);
}

std::string description(std::string_view body, std::string_view attributes = "") {
    return testing::xmp_description(body, attributes);
}

// On failure the error text is recorded and a default-constructed record is returned, so the
// caller's comparisons fail against defaults rather than dereferencing an empty result.
XmpMetadata parse_ok(std::string_view bytes) {
    auto r = parse_xmp(bytes);
    if (!r) {
        ADD_FAILURE() << r.error();
        return {};
    }
    return std::move(*r);
}

// Each byte is taken as a code point below 256 and followed by a zero high byte, so 'a' becomes
// 'a','\0' and a byte such as \xE9 becomes its own UTF-16LE unit.
std::string utf16le(std::string_view ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

// Every case encodes the same <r> element holding one non-ASCII character, so all must decode to
// the same UTF-8 text. The length arguments are needed because the literals contain NUL bytes that
// would otherwise end them. The cases without a mark show that the encoding is also inferred from
// where the zero bytes sit.
TEST(DecodeXml, Encodings) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"UTF-16LE with mark", "\xFF\xFE" + utf16le("<r>\xE9</r>")},
        {"UTF-16LE without mark", utf16le("<r>\xE9</r>")},
        {"UTF-16BE with mark", std::string("\xFE\xFF\0<\0r\0>\0\xE9\0<\0/\0r\0>", 18)},
        {"UTF-32LE with mark",
         std::string("\xFF\xFE\0\0<\0\0\0r\0\0\0>\0\0\0\xE9\0\0\0<\0\0\0/\0\0\0r\0\0\0>\0\0\0",
                     36)},
        {"UTF-32BE without mark",
         std::string("\0\0\0<\0\0\0r\0\0\0>\0\0\0\xE9\0\0\0<\0\0\0/\0\0\0r\0\0\0>", 32)},
        {"UTF-8 with mark", "\xEF\xBB\xBF<r>\xC3\xA9</r>"},
        {"Latin-1 byte", "<r>\xE9</r>"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decode_xml(bytes), "<r>\xC3\xA9</r>");
    }
    // A lone Windows-1252 quote inside valid UTF-8 becomes U+201C; the UTF-8 stays.
    EXPECT_EQ(decode_xml("\xC3\xA9 \x93q\x94 \x81"), "\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D  ");
    // Invalid input also has its controls repaired.
    EXPECT_EQ(decode_xml("\x01\xE9"), " \xC3\xA9");
    // Odd trailing bytes, unpaired surrogates and out-of-range units become U+FFFD.
    EXPECT_EQ(decode_xml(std::string("\xFF\xFE"
                                     "a\0\x00\xD8"
                                     "b",
                                     7)),
              "a\xEF\xBF\xBD\xEF\xBF\xBD");
    // Two traces. In the first, the mark selects UTF-16LE: "a\0" gives a, the unit 0xD800 is an
    // unpaired surrogate, and the single trailing "b" is an odd byte, so two U+FFFD follow. In the
    // second, with no mark, the leading zeros select UTF-32BE over 10 bytes: "\0\0\0a" gives a,
    // 0x00110000 lies beyond U+10FFFF, and the last two bytes are too few for a unit.
    EXPECT_EQ(decode_xml(std::string("\0\0\0a\0\x11\0\0\0\0", 10)), "a\xEF\xBF\xBD\xEF\xBF\xBD");
}

// actual_encoding_is_utf8 looks only at the leading bytes. Empty input, '<', '<?' and a UTF-8 mark
// before '<' count as UTF-8. UTF-16 marks, or a zero byte beside '<', do not.
TEST(XmpEncoding, ActualEncodingAndHeaderAssignments) {
    const std::pair<std::string, bool> encodings[] = {
        {"", true},
        {"<", true},
        {"<?", true},
        {"\xEF\xBB\xBF<", true},
        {"\xFE\xFF", false},
        {"\xFF\xFE", false},
        {std::string("<\0", 2), false},
        {std::string("\0<", 2), false},
    };
    for (const auto& [bytes, utf8] : encodings) {
        EXPECT_EQ(actual_encoding_is_utf8(bytes), utf8) << bytes;
    }
    // has_quoted_assignment needs a quoted value with its closing quote. It allows either quote
    // style and spaces around '='. It matches the name as a substring, so mybytes counts.
    const std::pair<std::string_view, bool> headers[] = {
        {"begin='' bytes='1234'", true}, {"begin='' bytes = \"1234\"", true},
        {"begin='' bytes=1234", false},  {"begin='' bytes='1234", false},
        {"begin='' mybytes='x'", true},  // not necessarily a whole word
        {"begin='' bytes='x' ", true},   {"begin=''", false},
    };
    for (const auto& [header, expected] : headers) {
        EXPECT_EQ(has_quoted_assignment(header, "bytes"), expected) << header;
    }
}

// The same rdf:RDF is placed in different surroundings. Whether it was found shows through
// pdfa_identification_present and pdfa_parts, which are filled only from a selected rdf:RDF. An
// rdf:RDF that follows an empty x:xmpmeta, rather than sitting inside it, is not selected.
// x:xapmeta is accepted in place of x:xmpmeta.
TEST(ParseXmp, LocatesTheRdfRoot) {
    const std::string rdf = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
                            description(
                                "<pdfaid:part xmlns:pdfaid='http://www.aiim.org/pdfa/"
                                "ns/id/'>1</pdfaid:part>") +
                            "</rdf:RDF>";
    const struct {
        std::string_view name;
        std::string text;
        bool found;
    } cases[] = {
        {"bare rdf:RDF", rdf, true},
        {"inside another element", "<doc>" + rdf + "</doc>", true},
        {"after an empty xmpmeta", "<doc><x:xmpmeta xmlns:x='adobe:ns:meta/'/>" + rdf + "</doc>",
         false},
        {"inside xapmeta", "<x:xapmeta xmlns:x='adobe:ns:meta/'>" + rdf + "</x:xapmeta>", true},
        {"no rdf", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const XmpMetadata m = parse_ok(c.text);
        EXPECT_EQ(m.pdfa_identification_present, c.found);
        EXPECT_EQ(m.pdfa_parts,
                  c.found ? std::vector<std::string>{"1"} : std::vector<std::string>{});
    }
    // Without rdf:RDF the record is the default one, flags included.
    const XmpMetadata empty = parse_ok("<?xpacket bytes='1'?><r/>");
    // The header here names bytes and the input starts with '<', which the probes above would
    // accept. Both flags still stay false, so they are set only once an rdf:RDF has been found.
    EXPECT_FALSE(empty.packet_header_has_bytes);
    EXPECT_FALSE(empty.actual_encoding_is_utf8);
}

// The values are spread over two rdf:Description elements and over both element and attribute
// forms. parse_xmp merges them into one vector per property.
TEST(ParseXmp, ReadsValues) {
    const std::string body =
        "<dc:title><rdf:Alt><rdf:li xml:lang='de'>Titel</rdf:li>"
        "<rdf:li xml:lang='x-default'>Title</rdf:li></rdf:Alt></dc:title>"
        "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"
        "<dc:description><rdf:Alt><rdf:li xml:lang='en-us'>About</rdf:li></rdf:Alt>"
        "</dc:description>"
        "<pdfaid:part>2</pdfaid:part>";
    // Attributes on rdf:Description (pdfaid:conformance, pdf:Producer, xmp:CreatorTool) are read
    // as properties just like child elements. The header quotes bytes with double quotes to cover
    // that style.
    const std::string text =
        packet(description(body, " pdfaid:conformance='B' pdf:Producer='P' xmp:CreatorTool='T'") +
                   description("<xmp:CreateDate>2020-01-01</xmp:CreateDate>"
                               "<xmp:ModifyDate>2021-01-01</xmp:ModifyDate>"
                               "<pdf:Keywords>k</pdf:Keywords>"),
               "begin='' id='x' bytes=\"10\" encoding='UTF-8'");
    const XmpMetadata m = parse_ok(text);
    EXPECT_EQ(m.pdfa_parts, std::vector<std::string>{"2"});
    EXPECT_EQ(m.pdfa_part, "2");
    EXPECT_EQ(m.pdfa_conformances, std::vector<std::string>{"B"});
    EXPECT_EQ(m.pdfa_conformance, "B");
    EXPECT_TRUE(m.pdfa_identification_present);
    EXPECT_FALSE(m.pdfua_identification_present);
    EXPECT_TRUE(m.dc_title_present);
    // Only the x-default item is taken, even though the de item comes first.
    EXPECT_EQ(m.title_x_default, std::vector<std::string>{"Title"});
    EXPECT_EQ(m.creators, (std::vector<std::string>{"Ann", "Bob"}));
    // This counts dc:creator containers, not items: one Seq holds both names.
    EXPECT_EQ(m.creator_container_count, 1u);
    // dc:description has no x-default item, and its only item is still taken: without x-default
    // the first item is used.
    EXPECT_EQ(m.description_x_default, std::vector<std::string>{"About"});
    EXPECT_EQ(m.producers, std::vector<std::string>{"P"});
    EXPECT_EQ(m.creator_tools, std::vector<std::string>{"T"});
    EXPECT_EQ(m.create_dates, std::vector<std::string>{"2020-01-01"});
    EXPECT_EQ(m.modify_dates, std::vector<std::string>{"2021-01-01"});
    EXPECT_EQ(m.keywords, std::vector<std::string>{"k"});
    // Both language alternatives name a specific language (de, en-us).
    EXPECT_FALSE(m.lang_alt_without_specific_language);
    EXPECT_TRUE(m.packet_header_has_bytes);
    EXPECT_TRUE(m.packet_header_has_encoding);
    EXPECT_TRUE(m.actual_encoding_is_utf8);

    // The same packet in UTF-16 parses to the same values but is not UTF-8.
    const XmpMetadata wide =
        parse_ok("\xFF\xFE" + utf16le("<?xml version='1.0' encoding='UTF-16'?>" + text));
    // The UTF-16 copy adds a mark and an XML declaration. Decoding brings it back to the same
    // text, so the parsed values agree.
    EXPECT_EQ(wide.title_x_default, m.title_x_default);
    EXPECT_FALSE(wide.actual_encoding_is_utf8);
}

TEST(ParseXmp, RepairsControlCharacters) {
    // A raw control is repaired after the first parse fails; a reference to code 9 is kept.
    const XmpMetadata raw =
        parse_ok(packet(description("<pdf:Producer>a\x01"
                                    "b&#9;c</pdf:Producer>")));
    // The raw \x01 becomes a space and &#9; becomes a real tab. The literal is split after \x01
    // because otherwise \x01b would be read as a single hex escape.
    EXPECT_EQ(raw.producers, std::vector<std::string>{"a b\tc"});
    // A character reference to code 1 is also replaced by a space, not refused.
    const XmpMetadata reference =
        parse_ok(packet(description("<pdf:Producer>a&#1;b</pdf:Producer>")));
    EXPECT_EQ(reference.producers, std::vector<std::string>{"a b"});
}

// An empty expected error means only the failure itself is checked, because the XML parser's
// wording for "<r>" is not fixed here. The duplicate check works across descriptions and names the
// property in {namespace}local form. A lone byte-order mark is stripped and leaves an empty
// document.
TEST(ParseXmp, Errors) {
    const struct {
        std::string_view name;
        std::string text;
        std::string error;
    } cases[] = {
        {"duplicate across descriptions",
         packet(description("<dc:title><rdf:Alt/></dc:title>") +
                description("<dc:title><rdf:Alt/></dc:title>")),
         "XMP property {http://purl.org/dc/elements/1.1/}title is declared more than once"},
        {"not XML", "<r>", ""},
        {"empty stream", "", "Document is empty"},
        {"byte-order mark only", "\xEF\xBB\xBF", "Document is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parse_xmp(c.text);
        ASSERT_FALSE(r);
        if (!c.error.empty()) {
            EXPECT_EQ(r.error(), c.error);
        }
    }
    // 129 nested <a> elements exceed the limit of 128. The input is also unterminated, yet the
    // depth error is the one reported.
    std::string deep;
    for (int i = 0; i < 129; ++i) deep += "<a>";
    auto r = parse_xmp(deep);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "XML nesting depth exceeds 128");
}

// The description yields six top-level properties, and the attribute xmp:Label comes before the
// child elements. The other five are rdf:resource, an rdf:value with a qualifier, an rdf:value
// wrapping a Bag, a language alternative tagged EN_gb, and an empty element.
TEST(XmpProperty, ValuesArraysAndQualifiers) {
    const std::string text = packet(
        description("<dc:source rdf:resource='urn:r'/>"
                    "<dc:format><rdf:Description><rdf:value>pdf</rdf:value><xmp:q>1</xmp:q>"
                    "</rdf:Description></dc:format>"
                    "<dc:subject rdf:parseType='Resource'><rdf:value><rdf:Bag><rdf:li>s</rdf:li>"
                    "</rdf:Bag></rdf:value></dc:subject>"
                    "<dc:rights><rdf:Alt><rdf:li xml:lang='EN_gb'>r</rdf:li></rdf:Alt></dc:rights>"
                    "<dc:type/>",
                    " xmp:Label='L'"));
    auto tree = XmlDocument::parse(text);
    ASSERT_TRUE(tree) << tree.error();
    // Besides the rdf:RDF node, the root carries the header text from inside <?xpacket ...?>.
    const XmpRoot root = select_xmp_root(*tree);
    ASSERT_TRUE(root.rdf);
    EXPECT_EQ(root.packet_header, "begin='\xEF\xBB\xBF' id='W5M0MpCehiHzreSzNTczkc9d'");
    const auto props = top_level_properties(*root.rdf);
    ASSERT_EQ(props.size(), 6u);
    EXPECT_TRUE(props[0].is_attribute());
    EXPECT_TRUE(props[0].is(ns::xmp, "Label"));
    EXPECT_EQ(props[0].prefix(), "xmp");
    EXPECT_EQ(props[0].value(), "L");
    EXPECT_EQ(props[1].value(), "urn:r");
    EXPECT_TRUE(props[1].is_simple());
    // dc:format's rdf:value gives the value pdf, and the qualifier xmp:q does not stop it counting
    // as simple.
    EXPECT_TRUE(props[2].qualified_value());
    EXPECT_TRUE(props[2].is_simple());
    EXPECT_EQ(props[2].value(), "pdf");
    EXPECT_FALSE(props[3].is_simple());
    // The Bag inside dc:subject's rdf:value is found, so the property is an array even though a
    // parseType Resource wraps it.
    EXPECT_EQ(props[3].array_kind(), ArrayKind::Bag);
    ASSERT_EQ(props[3].array_items().size(), 1u);
    EXPECT_EQ(props[3].array_items()[0].value(), "s");
    EXPECT_EQ(props[4].array_kind(), ArrayKind::Alt);
    // EN_gb still names a specific language.
    EXPECT_FALSE(lang_alt_without_specific_language(props[4]));
    EXPECT_EQ(localized_text_value(props[4].node()), "r");
    EXPECT_EQ(props[5].value(), "");
    EXPECT_EQ(props[5].array_kind(), std::nullopt);
    EXPECT_EQ(first_document_property(*root.rdf, ns::dc, "rights"), props[4]);
    // An empty element yields one empty-string value, not no value.
    EXPECT_EQ(property_values(*root.rdf, ns::dc, "type"), std::vector<std::string>{""});
}

// In these cases underscores become hyphens, spaces are trimmed, the first subtag is lower-cased
// and a two-letter subtag after it is upper-cased. Case is not simply lowered: X-Default becomes
// x-DEFAULT.
TEST(XmpLanguage, NormalizationAndChoice) {
    const std::pair<std::string_view, std::string_view> languages[] = {
        {"x-default", "x-default"}, {"EN_us", "en-US"}, {"de-ch-1901", "de-CH-1901"},
        {"X-Default", "x-DEFAULT"}, {" fr ", "fr"},
    };
    for (const auto& [in, out] : languages) EXPECT_EQ(normalize_xmp_language(in), out);

    // The title choice in order: an x-default item wins, an x-other item is taken over de, and
    // otherwise the first item is used. A single item without xml:lang means no value is chosen.
    // An empty Alt gives no value while dc:title still counts as present.
    const struct {
        std::string_view items;
        std::optional<std::string> value;
    } cases[] = {
        {"<rdf:li xml:lang='de'>a</rdf:li><rdf:li xml:lang='x-default'>b</rdf:li>", "b"},
        {"<rdf:li xml:lang='de'>a</rdf:li><rdf:li xml:lang='x-other'>b</rdf:li>", "b"},
        {"<rdf:li xml:lang='de'>a</rdf:li><rdf:li xml:lang='fr'>b</rdf:li>", "a"},
        {"<rdf:li xml:lang='de'>a</rdf:li><rdf:li>b</rdf:li>", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        const XmpMetadata m = parse_ok(packet(
            description("<dc:title><rdf:Alt>" + std::string(c.items) + "</rdf:Alt></dc:title>")));
        EXPECT_TRUE(m.dc_title_present);
        EXPECT_EQ(m.title_x_default,
                  c.value ? std::vector<std::string>{*c.value} : std::vector<std::string>{});
    }
}

// Text in a language alternative has a known language when some item names a specific one;
// an x-default item leaves it to the catalog /Lang.
TEST(XmpLanguage, AlternativeWithoutSpecificLanguage) {
    // An x-default item in any case, or an empty xml:lang, counts as no specific language. One
    // specific item among them is enough to clear the flag. Items with no xml:lang at all do not
    // make a language alternative, so the flag stays false.
    const struct {
        std::string_view items;
        bool without_specific;
    } cases[] = {
        {"<rdf:li xml:lang='x-default'>a</rdf:li>", true},
        {"<rdf:li xml:lang='X-DEFAULT'>a</rdf:li>", true},
        {"<rdf:li xml:lang=''>a</rdf:li>", true},
        {"<rdf:li xml:lang='en-US'>a</rdf:li>", false},
        {"<rdf:li xml:lang='x-default'>a</rdf:li><rdf:li xml:lang='en-US'>a</rdf:li>", false},
        // Not a language alternative at all.
        {"<rdf:li>a</rdf:li>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        const XmpMetadata m = parse_ok(packet(
            description("<dc:rights><rdf:Alt>" + std::string(c.items) + "</rdf:Alt></dc:rights>")));
        EXPECT_EQ(m.lang_alt_without_specific_language, c.without_specific);
    }
}

}  // namespace
}  // namespace vorn
