#include "vorn/metadata/schema_rules.hpp"

#include <set>
#include <string>
#include <string_view>

#include "vorn/core/text_format.hpp"

namespace vorn {

namespace {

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

void report(const PdfDocument& document, std::string_view rule_id, std::string message,
            ValidationFailures& out) {
    out.push(failure(std::string(rule_id), std::move(message), document.xmp_object,
                     FailureCategory::Metadata));
}

std::string joined(const std::set<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) {
        if (!out.empty()) out += ", ";
        out += t;
    }
    return out;
}

}  // namespace

void validate_predefined_schemas(const PdfDocument& document, ValidationFailures& out) {
    if (!document.xmp) return;
    const XmpMetadata& xmp = *document.xmp;
    if (!xmp.invalid_predefined_xmp_properties.empty()) {
        report(document, "PDFA1B-XMP-PREDEFINED-PROPERTY-001",
               format_text("XMP uses undefined predefined-schema properties: {}",
                           joined(xmp.invalid_predefined_xmp_properties)),
               out);
    }
    if (!xmp.invalid_predefined_xmp_value_types.empty()) {
        report(document, "PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
               format_text("XMP predefined-schema properties use incompatible value shapes: {}",
                           joined(xmp.invalid_predefined_xmp_value_types)),
               out);
    }
}

void validate_extension_schemas(ValidationProfile profile, const PdfDocument& document,
                                ValidationFailures& out) {
    if (!document.xmp) return;
    const XmpMetadata& xmp = *document.xmp;
    if (!xmp.undefined_extension_xmp_properties.empty()) {
        report(document, "PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
               format_text("XMP extension properties are absent from the current extension "
                           "schemas: {}",
                           joined(xmp.undefined_extension_xmp_properties)),
               out);
    }
    if (is_pdfa_2_or_3(profile) && (!xmp.undefined_extension_xmp_properties.empty() ||
                                    !xmp.invalid_predefined_xmp_properties.empty())) {
        report(document, "PDFA1B-XMP-PROPERTY-DEFINITION-001",
               "XMP contains a property not defined by a predefined or declared extension "
               "schema",
               out);
    }
    if (!xmp.invalid_extension_xmp_value_types.empty()) {
        report(document, "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
               format_text("XMP extension properties use incompatible declared value shapes: {}",
                           joined(xmp.invalid_extension_xmp_value_types)),
               out);
    }
    for (const std::uint8_t code : xmp.extension_schema_failed_tests) {
        if (code < 1 || code > std::size(kContainerRules)) continue;
        const ContainerRule& rule = kContainerRules[code - 1];
        report(document, rule.rule_id, std::string(rule.message), out);
    }
}

}  // namespace vorn
