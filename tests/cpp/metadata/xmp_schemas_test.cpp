/*
 * Tests the schema checks behind XMP validation. They cover how declared type names are reduced
 * and how values are matched against them, the predefined property tables for PDF/A-1 and for
 * PDF/A-2/3, extension-schema containers and the numbered codes their defects raise, declarations
 * lent by the catalog packet to other objects' packets, and the rule functions that turn
 * XmpMetadata findings into ValidationFailures entries. Shape tests use matches, which parses a
 * packet and checks only its first property. Record tests use parsed or parse_xmp and compare the
 * "{namespace}name" sets the parser gathers. Extension tests start from the valid kExtensionPacket
 * and edit it by string replacement.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "vorn/engine/rule_frame.hpp"
#include "vorn/metadata/extension_schemas.hpp"
#include "vorn/metadata/metadata_rules.hpp"
#include "vorn/metadata/predefined_schemas.hpp"
#include "vorn/metadata/schema_rules.hpp"
#include "vorn/metadata/xmp_packet.hpp"
#include "vorn/metadata/xmp_value_types.hpp"
#include "xmp_fixture.hpp"

namespace vorn {
namespace {

using testing::xmp_description;
using testing::xmp_packet;

// These declarations are added as attributes of the description, so test bodies can use these
// prefixes. The fixture's rdf:RDF declares only its own namespaces.
constexpr std::string_view kOtherNamespaces =
    " xmlns:exif='http://ns.adobe.com/exif/1.0/'"
    " xmlns:stDim='http://ns.adobe.com/xap/1.0/sType/Dimensions#'"
    " xmlns:xmpTPg='http://ns.adobe.com/xap/1.0/t/pg/'"
    " xmlns:ex='http://example.com/ns/'"
    " xmlns:ext='http://example.com/extent#'";

// Whether the first top-level property of a description with `body` (and `attributes`) has
// the shape of `type`.
bool matches(std::string_view body, std::string_view type,
             const ExtensionTypes* extension_types = nullptr, std::string_view attributes = "") {
    // Caller attributes follow the namespace declarations. The xmlns attributes are not
    // properties, so with an empty body the caller's attribute is the first property.
    const std::string text =
        xmp_packet(xmp_description(body, std::string(kOtherNamespaces) + std::string(attributes)));
    auto tree = XmlDocument::parse(text);
    if (!tree) {
        ADD_FAILURE() << tree.error();
        return false;
    }
    const auto rdf = select_xmp_root(*tree).rdf;
    if (!rdf) {
        ADD_FAILURE() << "no rdf:RDF";
        return false;
    }
    // Only the front property is checked, so each body holds a single property or puts the one
    // under test first.
    const auto properties = xmp_properties(*rdf);
    if (properties.empty()) {
        ADD_FAILURE() << "no property";
        return false;
    }
    // With no extension types, only built-in type names can match.
    return value_type_matches(properties.front(), type, extension_types);
}

// The key is lower-cased and trimmed, and an "Open Choice of" or "Closed Choice of" prefix is
// dropped. A bare Seq, Alt, Choice or empty name falls back to text. Trace: "Bag Closed Choice of
// Text" becomes "bag" plus "text", giving "bag text". "Lang Alt" stays a type of its own.
TEST(XmpTypeKey, ReducesDeclaredTypes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Text", "text"},
        {"Closed Choice of Text", "text"},
        {"Open Choice", "text"},
        {"open choice of Integer", "integer"},
        {"Bag ProperName", "bag propername"},
        {"Bag Closed Choice of Text", "bag text"},
        {"Seq", "seq text"},
        {"  Alt ", "alt text"},
        {"Lang Alt", "lang alt"},
        {"", "text"},
        {"Choice", "text"},
        {"\xC3\x89tendue", "\xC3\xA9tendue"},  // full Unicode lower-casing
    };
    for (const auto& [declared, key] : cases) {
        SCOPED_TRACE(declared);
        EXPECT_EQ(xmp_type_key(declared), key);
    }
    // The base set holds 28 keys. Array prefixes are accepted even when stacked, as in "Seq Bag
    // Lang Alt", and so are choice wrappers. Extent and Struct are not in the base set.
    const auto& base = base_known_type_keys();
    EXPECT_EQ(base.size(), 28u);
    EXPECT_TRUE(xmp_type_is_known("Seq Bag Lang Alt", base));
    EXPECT_TRUE(xmp_type_is_known("Bag", base));
    EXPECT_TRUE(xmp_type_is_known("Open Choice of ProperName", base));
    EXPECT_FALSE(xmp_type_is_known("Bag Extent", base));
    EXPECT_FALSE(xmp_type_is_known("Struct", base));
}

// The second argument allows a fractional part. The sign is optional. In real mode a point must be
// followed by at least one digit, while digits before it may be absent, so ".5" passes and "5."
// fails. Exponents, whitespace and non-ASCII bytes are refused.
TEST(SignedDecimal, IntegersAndReals) {
    const struct {
        std::string_view value;
        bool integer;
        bool real;
    } cases[] = {
        {"5", true, true},     {"-5", true, true},         {"+5", true, true},
        {"5.25", false, true}, {".5", false, true},        {"+.5", false, true},
        {"5.", false, false},  {".", false, false},        {"1.2.3", false, false},
        {"+", false, false},   {"", false, false},         {"5e3", false, false},
        {" 5", false, false},  {"\xD9\xA5", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(signed_decimal(c.value, false), c.integer);
        EXPECT_EQ(signed_decimal(c.value, true), c.real);
    }
}

// An array type needs the same container kind, and every item must match the element type. Empty
// containers match. Lang alt needs an Alt whose items carry xml:lang. Boolean takes only True and
// False in that case. GPS needs two-digit degrees and a valid direction letter. MIME needs a
// subtype and no spaces. XPath must be non-empty and well formed. any accepts an array. A
// qualified value is judged by its rdf:value.
TEST(ValueTypeMatches, SimpleAndArrayShapes) {
    const struct {
        std::string_view name;
        std::string_view body;
        std::string_view type;
        bool matches;
    } cases[] = {
        {"text", "<dc:source>x</dc:source>", "Text", true},
        {"text given as array", "<dc:source><rdf:Bag><rdf:li>x</rdf:li></rdf:Bag></dc:source>",
         "Text", false},
        {"empty bag", "<dc:subject><rdf:Bag/></dc:subject>", "bag text", true},
        {"bag for seq", "<dc:subject><rdf:Bag><rdf:li>a</rdf:li></rdf:Bag></dc:subject>",
         "seq text", false},
        {"seq item of wrong type",
         "<exif:ISOSpeedRatings><rdf:Seq><rdf:li>100</rdf:li><rdf:li>x</rdf:li></rdf:Seq>"
         "</exif:ISOSpeedRatings>",
         "seq integer", false},
        {"lang alt plain text", "<dc:title>Report</dc:title>", "lang alt", false},
        {"lang alt",
         "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>R</rdf:li></rdf:Alt></dc:title>",
         "lang alt", true},
        {"lang alt without languages", "<dc:title><rdf:Alt><rdf:li>R</rdf:li></rdf:Alt></dc:title>",
         "lang alt", false},
        {"empty lang alt", "<dc:title><rdf:Alt/></dc:title>", "lang alt", true},
        {"boolean", "<ex:b>True</ex:b>", "boolean", true},
        {"boolean lower case", "<ex:b>true</ex:b>", "boolean", false},
        {"integer", "<ex:i>-12</ex:i>", "integer", true},
        {"integer with point", "<ex:i>12.0</ex:i>", "integer", false},
        {"real", "<ex:r>.5</ex:r>", "real", true},
        {"real trailing point", "<ex:r>5.</ex:r>", "real", false},
        {"date", "<ex:d>2020-05-01T10:00:00+02:00</ex:d>", "date", true},
        {"bad date", "<ex:d>01.05.2020</ex:d>", "date", false},
        {"gps minutes", "<ex:g>52,31.40N</ex:g>", "GPSCoordinate", true},
        {"gps seconds", "<ex:g>52,31,24N</ex:g>", "GPSCoordinate", true},
        {"gps one-digit degrees", "<ex:g>5,31.40N</ex:g>", "GPSCoordinate", false},
        {"gps direction", "<ex:g>52,31.40X</ex:g>", "GPSCoordinate", false},
        {"mime", "<dc:format>application/pdf</dc:format>", "MIMEType", true},
        {"mime without subtype", "<dc:format>application/</dc:format>", "MIMEType", false},
        {"mime with space", "<dc:format>text/ plain</dc:format>", "MIMEType", false},
        {"xpath", "<ex:x>/a/b[@c='d']</ex:x>", "XPath", true},
        {"bad xpath", "<ex:x>/a/[</ex:x>", "XPath", false},
        {"empty xpath", "<ex:x></ex:x>", "XPath", false},
        {"any", "<ex:a><rdf:Bag/></ex:a>", "any", true},
        {"unknown type", "<ex:u>x</ex:u>", "Extent", false},
        {"qualified simple value",
         "<ex:q rdf:parseType='Resource'><rdf:value>7</rdf:value><ex:unit>cm</ex:unit></ex:q>",
         "integer", true},
    };
    // The name is traced so that a failing row can be told apart among the many shapes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matches(c.body, c.type), c.matches);
    }
    // An attribute is a simple value: text, but never an array.
    EXPECT_TRUE(matches("", "Integer", nullptr, " ex:a='1'"));
    EXPECT_FALSE(matches("", "Bag Text", nullptr, " ex:a='1'"));
}

// Dimensions fields must be in the stDim namespace and be known field names. Each field value must
// also fit that field's type.
TEST(ValueTypeMatches, Structures) {
    // Both structure forms, fields in the wrong namespace, with a bad value, or unknown.
    EXPECT_TRUE(
        matches("<xmpTPg:MaxPageSize rdf:parseType='Resource'><stDim:w>8.5</stDim:w>"
                "<stDim:unit>inch</stDim:unit></xmpTPg:MaxPageSize>",
                "Dimensions"));
    // A nested rdf:Description carrying the field as an attribute is the second structure form and
    // matches as well.
    EXPECT_TRUE(
        matches("<xmpTPg:MaxPageSize><rdf:Description stDim:h='11'/>"
                "</xmpTPg:MaxPageSize>",
                "Dimensions"));
    // A structure with no fields matches.
    EXPECT_TRUE(matches("<xmpTPg:MaxPageSize rdf:parseType='Resource'/>", "Dimensions"));
    // The field w is in the ex namespace, so it is not a Dimensions field.
    EXPECT_FALSE(
        matches("<xmpTPg:MaxPageSize rdf:parseType='Resource'><ex:w>8</ex:w>"
                "</xmpTPg:MaxPageSize>",
                "Dimensions"));
    EXPECT_FALSE(
        matches("<xmpTPg:MaxPageSize rdf:parseType='Resource'><stDim:w>wide</stDim:w>"
                "</xmpTPg:MaxPageSize>",
                "Dimensions"));
    // depth is in the right namespace but is not a known field, so the structure fails.
    EXPECT_FALSE(
        matches("<xmpTPg:MaxPageSize rdf:parseType='Resource'><stDim:depth>1"
                "</stDim:depth></xmpTPg:MaxPageSize>",
                "Dimensions"));
    // Plain text where a structure is expected never matches.
    EXPECT_FALSE(matches("<xmpTPg:MaxPageSize>8.5 x 11</xmpTPg:MaxPageSize>", "Dimensions"));

    // Extension value types: simple ones take any simple value; structured ones check their
    // declared fields with the same extension types.
    const ExtensionTypes types = {
        {"code", ExtensionTypeDefinition::simple()},
        {"extent", ExtensionTypeDefinition::structure("http://example.com/extent#",
                                                      {{"width", "Integer"}, {"part", "Code"}})},
    };
    // Lookup uses the lower-cased key, so the declared "Code" finds the entry "code". A simple
    // extension type accepts any simple value but no array.
    EXPECT_TRUE(matches("<ex:c>A-1</ex:c>", "Code", &types));
    EXPECT_FALSE(matches("<ex:c><rdf:Bag/></ex:c>", "Code", &types));
    // Extent's field part is typed Code, which is resolved through the same extension map.
    EXPECT_TRUE(
        matches("<ex:s rdf:parseType='Resource'><ext:width>4</ext:width>"
                "<ext:part>x</ext:part></ex:s>",
                "Extent", &types));
    // width must be an Integer, so "four" makes the whole structure fail.
    EXPECT_FALSE(matches("<ex:s rdf:parseType='Resource'><ext:width>four</ext:width></ex:s>",
                         "Extent", &types));
    // For Seq Extent each item is checked as an Extent structure, here given in parseType Resource
    // form.
    EXPECT_TRUE(
        matches("<ex:s><rdf:Seq><rdf:li rdf:parseType='Resource'><ext:width>4"
                "</ext:width></rdf:li></rdf:Seq></ex:s>",
                "Seq Extent", &types));
}

// The flag picks the PDF/A-2/3 table (true) or the base table (false). Flash reduces to its own
// structure key. The camera-raw namespace is known only to the PDF/A-2/3 table, and the xap/1.0/g/
// namespace to neither.
TEST(PredefinedSchemas, Tables) {
    EXPECT_EQ(predefined_base_table_size(), 172u);
    EXPECT_EQ(predefined_pdfa23_table_size(), 111u);
    const std::string_view exif = "http://ns.adobe.com/exif/1.0/";
    const std::string_view photoshop = "http://ns.adobe.com/photoshop/1.0/";
    const std::string_view crs = "http://ns.adobe.com/camera-raw-settings/1.0/";
    // The PDF/A-2/3 table wins where both define a property.
    EXPECT_EQ(predefined_xmp2004_type(exif, "GPSMeasureMode", false), "integer");
    EXPECT_EQ(predefined_xmp2004_type(exif, "GPSMeasureMode", true), "text");
    EXPECT_EQ(predefined_xmp2004_type(photoshop, "SupplementalCategories", false), "text");
    EXPECT_EQ(predefined_xmp2004_type(photoshop, "SupplementalCategories", true), "bag text");
    EXPECT_EQ(predefined_xmp2004_type(exif, "Flash", true), "flash");
    EXPECT_FALSE(predefined_xmp2004_namespace(crs, false));
    EXPECT_TRUE(predefined_xmp2004_namespace(crs, true));
    EXPECT_FALSE(predefined_xmp2004_namespace("http://ns.adobe.com/xap/1.0/g/", true));
}

// This works like parse_ok but declares the extra namespaces, and it returns a default record
// after recording a parse failure.
XmpMetadata parsed(std::string_view body, std::string_view attributes = "") {
    auto m = parse_xmp(
        xmp_packet(xmp_description(body, std::string(kOtherNamespaces) + std::string(attributes))));
    if (!m) {
        ADD_FAILURE() << m.error();
        return {};
    }
    return *m;
}

// A value-type finding reads "{namespace}name (key)", or "(undefined)" when the property has no
// declaration. The table used is chosen from the packet's own pdfaid:part.
TEST(PredefinedSchemas, UndefinedPropertiesAndValueShapes) {
    using Set = std::set<std::string>;
    const std::string xmp = "{http://ns.adobe.com/xap/1.0/}";
    const std::string dc = "{http://purl.org/dc/elements/1.1/}";
    const std::string pdf = "{http://ns.adobe.com/pdf/1.3/}";

    // dc:title is a defined property, so it is absent from the first set, but plain text fails
    // lang alt.
    const XmpMetadata title = parsed("<dc:title>Report</dc:title>");
    EXPECT_TRUE(title.invalid_predefined_xmp_properties.empty());
    EXPECT_EQ(title.invalid_predefined_xmp_value_types, Set{dc + "title (lang alt)"});

    // Rating exists only for PDF/A-2 and 3.
    const XmpMetadata rating1 = parsed("<xmp:Rating>3</xmp:Rating><pdfaid:part>1</pdfaid:part>");
    // Under part 1, Rating is reported both as an undefined property and with an undefined value
    // type.
    EXPECT_EQ(rating1.invalid_predefined_xmp_properties, Set{xmp + "Rating"});
    EXPECT_EQ(rating1.invalid_predefined_xmp_value_types, Set{xmp + "Rating (undefined)"});
    const XmpMetadata rating2 = parsed("<xmp:Rating>3</xmp:Rating><pdfaid:part>2</pdfaid:part>");
    EXPECT_TRUE(rating2.invalid_predefined_xmp_properties.empty());
    EXPECT_TRUE(rating2.invalid_predefined_xmp_value_types.empty());

    const XmpMetadata mixed = parsed(
        "<pdf:Trapped>False</pdf:Trapped>"
        "<xmp:CreateDate>yesterday</xmp:CreateDate>",
        " pdf:Producer='p'");
    // The attribute pdf:Producer passes. Trapped is undefined in the part-1 table, and "yesterday"
    // is not a date.
    EXPECT_EQ(mixed.invalid_predefined_xmp_properties, Set{pdf + "Trapped"});
    EXPECT_EQ(mixed.invalid_predefined_xmp_value_types,
              (Set{xmp + "CreateDate (date)", pdf + "Trapped (undefined)"}));
    // Predefined namespaces are not extension properties.
    EXPECT_TRUE(mixed.undefined_extension_xmp_properties.empty());

    // PDF/A-2 and 3 know pdf:Trapped as a closed choice of three texts.
    for (const std::string_view value : {"True", "False", "Unknown"}) {
        const XmpMetadata trapped = parsed("<pdf:Trapped>" + std::string(value) +
                                           "</pdf:Trapped><pdfaid:part>2</pdfaid:part>");
        EXPECT_TRUE(trapped.invalid_predefined_xmp_properties.empty()) << value;
        EXPECT_TRUE(trapped.invalid_predefined_xmp_value_types.empty()) << value;
    }
    const XmpMetadata maybe =
        parsed("<pdf:Trapped>Maybe</pdf:Trapped><pdfaid:part>3</pdfaid:part>");
    EXPECT_TRUE(maybe.invalid_predefined_xmp_properties.empty());
    // The value is refused although the reported key is the reduced "text", so the closed choice
    // is enforced beyond the key.
    EXPECT_EQ(maybe.invalid_predefined_xmp_value_types, Set{pdf + "Trapped (text)"});
    const XmpMetadata structured = parsed(
        "<pdf:Trapped><rdf:Bag><rdf:li>True</rdf:li></rdf:Bag></pdf:Trapped>"
        "<pdfaid:part>2</pdfaid:part>");
    // A Bag where Trapped expects simple text fails with the same "(text)" entry.
    EXPECT_EQ(structured.invalid_predefined_xmp_value_types, Set{pdf + "Trapped (text)"});
}

// A valid extension-schema container declaring a structured and a simple property of
// http://example.com/ns/, and a description using both. Tests mutate it by replacement.
constexpr std::string_view kExtensionPacket = R"(<rdf:Description rdf:about=''
  xmlns:pdfaExtension='http://www.aiim.org/pdfa/ns/extension/'
  xmlns:pdfaSchema='http://www.aiim.org/pdfa/ns/schema#'
  xmlns:pdfaProperty='http://www.aiim.org/pdfa/ns/property#'
  xmlns:pdfaType='http://www.aiim.org/pdfa/ns/type#'
  xmlns:pdfaField='http://www.aiim.org/pdfa/ns/field#'
  xmlns:alias='http://www.aiim.org/pdfa/ns/field#'>
 <pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType='Resource'>
  <pdfaSchema:schema>Example</pdfaSchema:schema>
  <pdfaSchema:namespaceURI>http://example.com/ns/</pdfaSchema:namespaceURI>
  <pdfaSchema:prefix>ex</pdfaSchema:prefix>
  <pdfaSchema:property><rdf:Seq>
   <rdf:li rdf:parseType='Resource'>
    <pdfaProperty:name>size</pdfaProperty:name>
    <pdfaProperty:valueType>Extent</pdfaProperty:valueType>
    <pdfaProperty:category>internal</pdfaProperty:category>
    <pdfaProperty:description>d</pdfaProperty:description>
   </rdf:li>
   <rdf:li rdf:parseType='Resource'>
    <pdfaProperty:name>label</pdfaProperty:name>
    <pdfaProperty:valueType>Closed Choice of Text</pdfaProperty:valueType>
    <pdfaProperty:category>external</pdfaProperty:category>
    <pdfaProperty:description>d</pdfaProperty:description>
   </rdf:li>
  </rdf:Seq></pdfaSchema:property>
  <pdfaSchema:valueType><rdf:Seq><rdf:li rdf:parseType='Resource'>
   <pdfaType:type>Extent</pdfaType:type>
   <pdfaType:namespaceURI>http://example.com/extent#</pdfaType:namespaceURI>
   <pdfaType:prefix>ext</pdfaType:prefix>
   <pdfaType:description>d</pdfaType:description>
   <pdfaType:field><rdf:Seq><rdf:li rdf:parseType='Resource'>
    <pdfaField:name>width</pdfaField:name>
    <pdfaField:valueType>Integer</pdfaField:valueType>
    <pdfaField:description>d</pdfaField:description>
   </rdf:li></rdf:Seq></pdfaType:field>
  </rdf:li></rdf:Seq></pdfaSchema:valueType>
 </rdf:li></rdf:Bag></pdfaExtension:schemas>
</rdf:Description>
<rdf:Description rdf:about='' xmlns:ex='http://example.com/ns/'
  xmlns:ext='http://example.com/extent#'>
 <ex:size rdf:parseType='Resource'><ext:width>5</ext:width></ex:size>
 <ex:label>x</ex:label>
</rdf:Description>)";

// Only the first occurrence is replaced. When the text is missing, the failure is recorded and the
// text is returned unchanged, so the case still runs on the unedited packet.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "fixture lacks " << from;
        return text;
    }
    return text.replace(at, from.size(), to);
}

// Each case applies its edits to the valid packet and compares three whole sets: the numbered
// defect codes, the undefined extension properties and the failed value shapes. The whole-set
// comparison means an extra code also fails the case. "Bag Extent" is a usable declared type, but
// ex:size holds a single structure, so only its shape fails. alias is bound to the pdfaField
// namespace, and it still raises code 17, so the prefix itself is checked and not just the
// namespace.
TEST(ExtensionSchemas, ContainerDefects) {
    using Codes = std::set<std::uint8_t>;
    const std::string ex = "{http://example.com/ns/}";
    const struct {
        std::string_view name;
        std::vector<std::pair<std::string_view, std::string_view>> edits;
        Codes codes;
        std::set<std::string> undefined;
        std::set<std::string> shapes;
    } cases[] = {
        {"valid", {}, {}, {}, {}},
        // The declarations of a Seq container are still read.
        {"seq container",
         {{"<pdfaExtension:schemas><rdf:Bag>", "<pdfaExtension:schemas><rdf:Seq>"},
          {"</rdf:Bag></pdfaExtension:schemas>", "</rdf:Seq></pdfaExtension:schemas>"}},
         {2},
         {},
         {}},
        {"category with a capital", {{">internal<", ">Internal<"}}, {10}, {}, {}},
        {"unknown property field",
         {{"<pdfaProperty:name>size",
           "<pdfaProperty:note>n</pdfaProperty:note>"
           "<pdfaProperty:name>size"}},
         {1, 6},
         {},
         {}},
        {"schema prefix missing", {{"<pdfaSchema:prefix>ex</pdfaSchema:prefix>", ""}}, {5}, {}, {}},
        // An undeclared value type leaves the property undeclared.
        {"unknown property type",
         {{"<pdfaProperty:valueType>Extent<", "<pdfaProperty:valueType>Area<"}},
         {9},
         {ex + "size"},
         {ex + "size (undefined)"}},
        {"bag of the schema's own type",
         {{"<pdfaProperty:valueType>Extent<", "<pdfaProperty:valueType>Bag Extent<"}},
         {},
         {},
         {ex + "size (Bag Extent)"}},
        // Without a namespace the value type is not recorded: the value cannot match it.
        {"value type without namespace",
         {{"<pdfaType:namespaceURI>http://example.com/extent#</pdfaType:namespaceURI>", ""}},
         {7, 13},
         {},
         {ex + "size (Extent)"}},
        {"field list as a bag",
         {{"<pdfaType:field><rdf:Seq>", "<pdfaType:field><rdf:Bag>"},
          {"</rdf:Seq></pdfaType:field>", "</rdf:Bag></pdfaType:field>"}},
         {16},
         {},
         {}},
        // The field is still recorded, and no value has an unknown type's shape.
        {"field of unknown type",
         {{"<pdfaField:valueType>Integer<", "<pdfaField:valueType>Length<"}},
         {18},
         {},
         {ex + "size (Extent)"}},
        {"field name with another prefix",
         {{"<pdfaField:name>width</pdfaField:name>", "<alias:name>width</alias:name>"}},
         {17},
         {},
         {}},
        {"value of the wrong shape",
         {{"<ext:width>5</ext:width>", "<ext:width>five</ext:width>"}},
         {},
         {},
         {ex + "size (Extent)"}},
        {"undeclared property",
         {{"<ex:label>x</ex:label>", "<ex:label>x</ex:label><ex:other>y</ex:other>"}},
         {},
         {ex + "other"},
         {ex + "other (undefined)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string packet(kExtensionPacket);
        // Edits apply in order, each to the text left by the one before it.
        for (const auto& [from, to] : c.edits) packet = replaced(packet, from, to);
        auto m = parse_xmp(xmp_packet(packet));
        ASSERT_TRUE(m) << m.error();
        EXPECT_EQ(m->extension_schema_failed_tests, c.codes);
        EXPECT_EQ(m->undefined_extension_xmp_properties, c.undefined);
        EXPECT_EQ(m->invalid_extension_xmp_value_types, c.shapes);
    }
}

// The second schema is spliced in by replacing the first schema's closing </rdf:li></rdf:Bag>.
// second_schema ends with its own </rdf:Bag>, which keeps the container closed.
TEST(ExtensionSchemas, Declarations) {
    // A second schema for the same namespace: its declaration of size does not replace the
    // first, and it cannot use the first schema's value type.
    const std::string second_schema = R"(<rdf:li rdf:parseType='Resource'>
  <pdfaSchema:schema>Again</pdfaSchema:schema>
  <pdfaSchema:namespaceURI>http://example.com/ns/</pdfaSchema:namespaceURI>
  <pdfaSchema:prefix>ex</pdfaSchema:prefix>
  <pdfaSchema:property><rdf:Seq><rdf:li rdf:parseType='Resource'>
    <pdfaProperty:name>size</pdfaProperty:name>
    <pdfaProperty:valueType>Integer</pdfaProperty:valueType>
    <pdfaProperty:category>internal</pdfaProperty:category>
    <pdfaProperty:description>d</pdfaProperty:description>
  </rdf:li><rdf:li rdf:parseType='Resource'>
    <pdfaProperty:name>area</pdfaProperty:name>
    <pdfaProperty:valueType>Extent</pdfaProperty:valueType>
    <pdfaProperty:category>internal</pdfaProperty:category>
    <pdfaProperty:description>d</pdfaProperty:description>
  </rdf:li></rdf:Seq></pdfaSchema:property>
 </rdf:li></rdf:Bag>)";
    const std::string packet =
        replaced(std::string(kExtensionPacket), "</rdf:li></rdf:Bag>", "</rdf:li>" + second_schema);
    auto tree = XmlDocument::parse(xmp_packet(packet));
    ASSERT_TRUE(tree);
    const XmlNode rdf = *select_xmp_root(*tree).rdf;
    // The declarations are read here, while inspect_extension_schemas below reports the defect
    // codes for the same node separately.
    const ExtensionSchemaDefinitions d = extension_schema_property_definitions(rdf);
    using Key = std::pair<std::string, std::string>;
    // size keeps the first schema's Extent, not Integer. The second schema's area is missing
    // because Extent is not available to it, and that raises code 9 alone.
    EXPECT_EQ(d.properties, (std::map<Key, std::string>{
                                {{"http://example.com/ns/", "label"}, "Closed Choice of Text"},
                                {{"http://example.com/ns/", "size"}, "Extent"}}));
    EXPECT_EQ(inspect_extension_schemas(rdf), std::set<std::uint8_t>{9});
    // Types are keyed by namespace URI, then by the lower-cased type name. Fields are listed as
    // name and declared type pairs.
    EXPECT_EQ(
        d.types.at("http://example.com/ns/").at("extent"),
        ExtensionTypeDefinition::structure("http://example.com/extent#", {{"width", "Integer"}}));
}

// The packet of another object may use what the catalog's packet declares, and its own
// declarations take precedence; the catalog's PDF/A-2/3 declaration chooses the tables.
TEST(ExtensionSchemas, DeclarationsLentByTheCatalog) {
    const std::string catalog = xmp_packet(std::string(kExtensionPacket));
    const XmpDocumentContext context = xmp_document_context(catalog);
    // The catalog lends its two property declarations: size and label.
    EXPECT_EQ(context.definitions.properties.size(), 2u);
    // One schema of the page's own, for the same namespace, with a property of the catalog's
    // value type and a new declaration of label.
    const std::string own_schema = replaced(
        replaced(std::string(kExtensionPacket), "<pdfaProperty:name>size</pdfaProperty:name>",
                 "<pdfaProperty:name>area</pdfaProperty:name>"),
        "<pdfaProperty:valueType>Closed Choice of Text</pdfaProperty:valueType>",
        "<pdfaProperty:valueType>Integer</pdfaProperty:valueType>");
    // The page's schema keeps no valueType block, so its property area can only get Extent from
    // the catalog.
    const std::string own_schema_without_types =
        own_schema.substr(0, own_schema.find("<pdfaSchema:valueType>")) +
        own_schema.substr(own_schema.find("</pdfaSchema:valueType>") +
                          std::string("</pdfaSchema:valueType>").size());
    const std::string uses = xmp_description(
        "<ex:size rdf:parseType='Resource'><ext:width>5</ext:width></ex:size>"
        "<ex:area rdf:parseType='Resource'><ext:width>6</ext:width></ex:area>"
        "<ex:label>seven</ex:label>",
        " xmlns:ex='http://example.com/ns/' xmlns:ext='http://example.com/extent#'");
    // The text is cut before the fixture's second description, which used size and label, so uses
    // supplies the values instead.
    const std::string own = own_schema_without_types.substr(
        0, own_schema_without_types.find("<rdf:Description rdf:about='' xmlns:ex="));
    struct Case {
        const char* name;
        std::string packet;
        const XmpDocumentContext* context;
        std::set<std::uint8_t> codes;
        std::set<std::string> shapes;
    };
    const XmpDocumentContext none;
    // With the catalog, size and area resolve to Extent and label is retyped Integer by the page's
    // own declaration. Alone, Extent is unknown (code 9), and size has no declaration at all
    // because the page renamed it to area.
    const Case cases[] = {
        // label is an Integer by the page's declaration, so "seven" does not fit.
        {"lent and own declarations", xmp_packet(own + uses), &context, {},
         {"{http://example.com/ns/}label (Integer)"}},
        {"the same packet alone", xmp_packet(own + uses), &none, {9},
         {"{http://example.com/ns/}area (undefined)", "{http://example.com/ns/}size (undefined)",
          "{http://example.com/ns/}label (Integer)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The context pointer is dereferenced, so every case points at a context, the empty one
        // included.
        auto m = parse_object_xmp(c.packet, *c.context);
        ASSERT_TRUE(m) << m.error();
        EXPECT_EQ(m->extension_schema_failed_tests, c.codes);
        EXPECT_EQ(m->invalid_extension_xmp_value_types, c.shapes);
    }

    const std::string rating = xmp_packet(xmp_description("<xmp:Rating>3</xmp:Rating>"));
    // The context built from a part-2 identification sets pdfa_2_or_3, which selects the table
    // that defines Rating for the page packet.
    const XmpDocumentContext part_2 =
        xmp_document_context(xmp_packet(testing::pdfa_identification("2", "B")));
    EXPECT_TRUE(part_2.pdfa_2_or_3);
    EXPECT_TRUE(parse_object_xmp(rating, part_2)->invalid_predefined_xmp_properties.empty());
    EXPECT_EQ(parse_object_xmp(rating, none)->invalid_predefined_xmp_properties.size(), 1u);
    // A catalog packet that does not parse lends nothing.
    EXPECT_FALSE(xmp_document_context("<x:xmpmeta").pdfa_2_or_3);
}

// Messages list names in sorted set order, so {a}x comes before {b}y. Every entry carries the
// Metadata category and the catalog's xmp_object. The four codes produce only the last two entries
// here. Rule ids keep the PDFA1B prefix under every profile.
TEST(SchemaRules, MessagesAndProfiles) {
    PdfDocument d;
    d.xmp_object = PdfObjectId{9, 0};
    d.xmp.emplace();
    d.xmp->invalid_predefined_xmp_properties = {"{b}y", "{a}x"};
    d.xmp->invalid_predefined_xmp_value_types = {"{a}x (undefined)"};
    d.xmp->undefined_extension_xmp_properties = {"{e}z"};
    d.xmp->invalid_extension_xmp_value_types = {"{e}z (undefined)"};
    d.xmp->extension_schema_failed_tests = {19, 2, 0, 20};

    ValidationFailures pdfa1;
    validate_predefined_schemas(d, pdfa1);
    validate_extension_schemas(ValidationProfile::PdfA1b, d, pdfa1);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& f : pdfa1.entries) {
        got.emplace_back(f.rule_id, f.message);
        EXPECT_EQ(f.category, FailureCategory::Metadata);
        EXPECT_EQ(f.object_id, (PdfObjectId{9, 0}));
    }
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"PDFA1B-XMP-PREDEFINED-PROPERTY-001",
                        "XMP uses undefined predefined-schema properties: {a}x, {b}y"},
                       {"PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
                        "XMP predefined-schema properties use incompatible value shapes: "
                        "{a}x (undefined)"},
                       {"PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
                        "XMP extension properties are absent from the current extension "
                        "schemas: {e}z"},
                       {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
                        "XMP extension properties use incompatible declared value shapes: "
                        "{e}z (undefined)"},
                       {"PDFA1B-XMP-EXTENSION-CONTAINER-001",
                        "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"},
                       {"PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001",
                        "an extension-schema field has an invalid description"},
                   }));

    // PDF/A-2 and 3 add one entry for any undefined property, predefined ones included.
    d.xmp->undefined_extension_xmp_properties.clear();
    d.xmp->invalid_extension_xmp_value_types.clear();
    d.xmp->extension_schema_failed_tests.clear();
    ValidationFailures pdfa2;
    // With the extension findings cleared, the single entry comes from the predefined properties
    // still recorded.
    validate_extension_schemas(ValidationProfile::PdfA2b, d, pdfa2);
    ASSERT_EQ(pdfa2.entries.size(), 1u);
    EXPECT_EQ(pdfa2.entries[0].rule_id, "PDFA1B-XMP-PROPERTY-DEFINITION-001");
    EXPECT_EQ(pdfa2.entries[0].message,
              "XMP contains a property not defined by a predefined or declared extension schema");

    // A document with no XMP record gives no entries at all.
    PdfDocument no_xmp;
    ValidationFailures none;
    validate_predefined_schemas(no_xmp, none);
    validate_extension_schemas(ValidationProfile::PdfA2b, no_xmp, none);
    EXPECT_TRUE(none.is_empty());
}

// Other objects' packets are judged as the catalog's is; a rule makes one entry over every
// packet it fails on, naming the stream only when it is the sole one.
TEST(SchemaRules, PacketsOfOtherObjects) {
    PdfDocument d;
    d.xmp_object = PdfObjectId{9, 0};
    d.xmp.emplace();
    d.xmp->invalid_predefined_xmp_properties = {"{a}x"};
    // A packet entry holds the object id, the parsed record if any, and the parse error if any.
    // The page has a record and no error.
    ObjectXmpPacket page{PdfObjectId{20, 0}, XmpMetadata{}, std::nullopt};
    page.xmp->invalid_predefined_xmp_properties = {"{a}w", "{a}x"};
    page.xmp->undefined_extension_xmp_properties = {"{e}z"};
    page.xmp->extension_schema_failed_tests = {3};
    // This entry has an error and no record, so the rules that read records pass over it.
    ObjectXmpPacket broken{PdfObjectId{21, 0}, std::nullopt, "unterminated XML tag"};
    d.object_xmp_packets = {page, broken};

    ValidationFailures out;
    // The order of these calls sets the order of the entries compared below.
    validate_xmp_parse_error(d, out);
    validate_predefined_schemas(d, out);
    validate_extension_schemas(ValidationProfile::PdfA2b, d, out);
    struct Entry {
        std::string rule_id;
        std::string message;
        std::optional<PdfObjectId> object;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> got;
    for (const auto& f : out.entries) got.push_back({f.rule_id, f.message, f.object_id});
    // {a}x is reported by both the catalog and the page but appears once. Since two packets fail
    // the predefined and property-definition rules, those entries name no object. Only the page
    // fails the extension rules, so it is named.
    const std::vector<Entry> expected = {
        {"PDFA1B-XMP-001", "XMP metadata cannot be parsed: unterminated XML tag",
         PdfObjectId{21, 0}},
        {"PDFA1B-XMP-PREDEFINED-PROPERTY-001",
         "XMP uses undefined predefined-schema properties: {a}w, {a}x", std::nullopt},
        {"PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
         "XMP extension properties are absent from the current extension schemas: {e}z",
         PdfObjectId{20, 0}},
        {"PDFA1B-XMP-PROPERTY-DEFINITION-001",
         "XMP contains a property not defined by a predefined or declared extension schema",
         std::nullopt},
        {"PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001",
         "an extension schema definition has an invalid pdfaSchema:schema field",
         PdfObjectId{20, 0}},
    };
    EXPECT_EQ(got, expected);
    // Each packet that fails a rule is one failed check of it.
    EXPECT_EQ(out.failed_checks, 1u + 2u + 1u + 2u + 1u);

    // The catalog's own error comes first in the message.
    d.xmp.reset();
    d.xmp_parse_error = "Metadata is not a stream";
    ValidationFailures errors;
    validate_xmp_parse_error(d, errors);
    ASSERT_EQ(errors.entries.size(), 1u);
    // Only one entry results although the broken object packet is still listed, and it names no
    // object even though xmp_object is still set.
    EXPECT_EQ(errors.entries[0].message, "XMP metadata cannot be parsed: Metadata is not a stream");
    EXPECT_EQ(errors.entries[0].object_id, std::nullopt);
}

}  // namespace
}  // namespace vorn
