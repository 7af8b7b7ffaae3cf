/*
 * Turns the schema findings that the XMP packet parse recorded in each packet's XmpMetadata into
 * validation failures. Each entry point gets the document's judged packets once. It then hands
 * them, with a selector, a rule identifier and a message, to the shared report helpers. The
 * predefined rules read two lists of texts. The extension rules read a third list, a combined
 * check for PDF/A-2 and 3, and the set of extension-schema container defect codes, which the
 * kContainerRules table maps to rules.
 */
#include "vorn/metadata/schema_rules.hpp"

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/metadata/packet_reports.hpp"

namespace vorn {

namespace {

// Pairs a rule identifier with the fixed message reported under it.
struct ContainerRule {
    std::string_view rule_id;
    std::string_view message;
};

// Indexed by defect code - 1.
constexpr ContainerRule kContainerRules[] = {
    {"PDFA1B-XMP-EXTENSION-FIELDS-001",
     "an XMP extension-schema object contains a field not defined by PDF/A-1"},
    {"PDFA1B-XMP-EXTENSION-CONTAINER-001",
     "pdfaExtension:schemas must use the pdfaExtension prefix and an rdf:Bag"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-NAME-001",
     "an extension schema definition has an invalid pdfaSchema:schema field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-NAMESPACE-001",
     "an extension schema definition has an invalid pdfaSchema:namespaceURI field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-PREFIX-001",
     "an extension schema definition has an invalid pdfaSchema:prefix field"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-PROPERTIES-001",
     "an extension schema definition has an invalid property sequence"},
    {"PDFA1B-XMP-EXTENSION-SCHEMA-VALUE-TYPES-001",
     "an extension schema definition has an invalid value-type sequence"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-NAME-001",
     "an extension-schema property has an invalid pdfaProperty:name field"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-TYPE-001",
     "an extension-schema property has an invalid or undefined value type"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-CATEGORY-001",
     "an extension-schema property has an invalid category"},
    {"PDFA1B-XMP-EXTENSION-PROPERTY-DESCRIPTION-001",
     "an extension-schema property has an invalid description"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAME-001",
     "an extension-schema value type has an invalid pdfaType:type field"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-NAMESPACE-001",
     "an extension-schema value type has an invalid namespace URI"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-PREFIX-001",
     "an extension-schema value type has an invalid prefix field"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-DESCRIPTION-001",
     "an extension-schema value type has an invalid description"},
    {"PDFA1B-XMP-EXTENSION-VALUE-TYPE-FIELDS-001",
     "an extension-schema value type has an invalid field sequence"},
    {"PDFA1B-XMP-EXTENSION-FIELD-NAME-001", "an extension-schema field has an invalid name"},
    {"PDFA1B-XMP-EXTENSION-FIELD-VALUE-TYPE-001",
     "an extension-schema field has an invalid or undefined value type"},
    {"PDFA1B-XMP-EXTENSION-FIELD-DESCRIPTION-001",
     "an extension-schema field has an invalid description"},
};

}  // namespace

// The two reports run in this order over the same packet list, so undefined properties come before
// wrongly shaped values. Each selector returns the address of the list in a packet's metadata that
// its rule draws on.
void validate_predefined_schemas(const PdfDocument& document, ValidationFailures& out) {
    const std::vector<JudgedPacket> packets = judged_packets(document);
    report_packet_texts(
        packets, [](const XmpMetadata& x) { return &x.invalid_predefined_xmp_properties; },
        "PDFA1B-XMP-PREDEFINED-PROPERTY-001", "XMP uses undefined predefined-schema properties: {}",
        out);
    report_packet_texts(
        packets, [](const XmpMetadata& x) { return &x.invalid_predefined_xmp_value_types; },
        "PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
        "XMP predefined-schema properties use incompatible value shapes: {}", out);
}

void validate_extension_schemas(ValidationProfile profile, const PdfDocument& document,
                                ValidationFailures& out) {
    const std::vector<JudgedPacket> packets = judged_packets(document);
    report_packet_texts(
        packets, [](const XmpMetadata& x) { return &x.undefined_extension_xmp_properties; },
        "PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
        "XMP extension properties are absent from the current extension schemas: {}", out);
    // Only for PDF/A-2 and 3. This adds one failure per packet that has any undeclared extension
    // property or any invalid predefined property, so such a packet is also reported under the
    // more specific rules for those lists.
    if (is_pdfa_2_or_3(profile)) {
        report_failing_packets(
            packets,
            [](const JudgedPacket& p) {
                // A packet without parsed metadata has no xmp and is never reported by this rule.
                return p.xmp && (!p.xmp->undefined_extension_xmp_properties.empty() ||
                                 !p.xmp->invalid_predefined_xmp_properties.empty());
            },
            "PDFA1B-XMP-PROPERTY-DEFINITION-001",
            "XMP contains a property not defined by a predefined or declared extension schema",
            out);
    }
    report_packet_texts(
        packets, [](const XmpMetadata& x) { return &x.invalid_extension_xmp_value_types; },
        "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
        "XMP extension properties use incompatible declared value shapes: {}", out);
    // Codes run from 1 to the table's 19 entries, and code n selects entry n - 1. A packet whose
    // extension_schema_failed_tests holds 2 is reported under the second entry, the container
    // rule. Reordering the table therefore changes what each code means.
    for (std::uint8_t code = 1; code <= std::size(kContainerRules); ++code) {
        const ContainerRule& rule = kContainerRules[code - 1];
        report_failing_packets(
            packets,
            [code](const JudgedPacket& p) {
                // The code is captured by value, so each predicate tests only its own code, and a
                // packet holding several codes gets one failure for each.
                return p.xmp && p.xmp->extension_schema_failed_tests.count(code) != 0;
            },
            rule.rule_id, std::string(rule.message), out);
    }
}

}  // namespace vorn
