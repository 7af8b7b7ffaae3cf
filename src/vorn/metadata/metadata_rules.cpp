/*
 * Implements the PDF/A and PDF/UA rules over the catalog's metadata entry, the XMP packets and the
 * identification schemas. Each rule reads state gathered before it runs: catalog_metadata flags,
 * the parsed XmpMetadata and the per-object packets. Most rules report through report, which
 * attaches xmp_object. The packet rules go through judged_packets and report_failing_packets, so
 * one entry covers every failing packet. Identification values are judged by
 * require_single_declared_value with small predicates; part numbers use xmp_integer_value, so "+1"
 * and "01" both count as 1.
 */
#include "vorn/metadata/metadata_rules.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "vorn/core/text_format.hpp"
#include "vorn/metadata/identification.hpp"
#include "vorn/metadata/packet_reports.hpp"

namespace vorn {

namespace {

void report(const PdfDocument& document, std::string_view rule_id, std::string message,
            ValidationFailures& out) {
    out.push(failure(std::string(rule_id), std::move(message), document.xmp_object,
                     FailureCategory::Metadata));
}

// A text that does not parse gives nullopt, which never equals the expected part.
bool is_part(std::string_view value, std::int32_t expected) {
    return xmp_integer_value(value) == expected;
}
bool is_part_1(std::string_view v) { return is_part(v, 1); }
bool is_part_2(std::string_view v) { return is_part(v, 2); }
bool is_part_3(std::string_view v) { return is_part(v, 3); }
bool is_a(std::string_view v) { return v == "A"; }
bool is_b(std::string_view v) { return v == "B"; }
bool is_u(std::string_view v) { return v == "U"; }
// PDF/A-1b is met by a file that declares level a as well.
bool is_a_or_b(std::string_view v) { return v == "A" || v == "B"; }

}  // namespace

void validate_pdfa_metadata_structure(const PdfDocument& document, ValidationFailures& out) {
    // Every invalid state of the catalog's metadata entry yields the same single entry.
    if (document.catalog_metadata.is_valid()) return;
    report(document, "PDFA1B-METADATA-STRUCTURE-001",
           "catalog Metadata must resolve to a stream with /Type /Metadata and /Subtype /XML", out);
}

void validate_pdfa_metadata_filter(const PdfDocument& document, ValidationFailures& out) {
    // The Filter test applies only when the entry resolved to a stream; anything else is left to
    // the structure rule.
    if (!document.catalog_metadata.is_stream || !document.catalog_metadata.has_filter) return;
    report(document, "PDFA1B-METADATA-FILTER-001",
           "the catalog metadata stream dictionary contains a Filter key", out);
}

void validate_xmp_parse_error(const PdfDocument& document, ValidationFailures& out) {
    // judged_packets lists the catalog's packet first, so the loop below finds the catalog's error
    // before any object's.
    const std::vector<JudgedPacket> packets = judged_packets(document);
    // The message shows the first error, the catalog's when it has one.
    const std::string* first = nullptr;
    for (const JudgedPacket& packet : packets) {
        if (packet.parse_error) {
            first = packet.parse_error;
            break;
        }
    }
    // The message carries only the first error text, while the count covers every packet that
    // failed to parse.
    if (!first) return;
    report_failing_packets(
        packets, [](const JudgedPacket& p) { return p.parse_error != nullptr; }, "PDFA1B-XMP-001",
        format_text("XMP metadata cannot be parsed: {}", *first), out);
}

void validate_xmp_packet(ValidationProfile profile, const PdfDocument& document,
                         ValidationFailures& out) {
    const std::vector<JudgedPacket> packets = judged_packets(document);
    // The bytes and encoding attribute tests apply to every profile; packets that failed to parse
    // have no xmp and are skipped.
    report_failing_packets(
        packets, [](const JudgedPacket& p) { return p.xmp && p.xmp->packet_header_has_bytes; },
        "PDFA1B-XMP-PACKET-BYTES-001",
        "the XMP packet header contains the forbidden bytes attribute", out);
    report_failing_packets(
        packets, [](const JudgedPacket& p) { return p.xmp && p.xmp->packet_header_has_encoding; },
        "PDFA1B-XMP-PACKET-ENCODING-001",
        "the XMP packet header contains the forbidden encoding attribute", out);
    // The actual UTF-8 encoding is required only under PDF/A-2 and 3.
    if (is_pdfa_2_or_3(profile)) {
        report_failing_packets(
            packets, [](const JudgedPacket& p) { return p.xmp && !p.xmp->actual_encoding_is_utf8; },
            "PDFA1B-XMP-ENCODING-001", "the XMP package must be encoded as UTF-8", out);
    }
}

void validate_pdfa_identification_prefixes(ValidationProfile profile, const PdfDocument& document,
                                           ValidationFailures& out) {
    if (!document.xmp) return;
    // Codes come out in set order, one entry per recorded code, each with its own rule id.
    for (const IdentificationProperty failed : document.xmp->identification_prefix_failed_tests) {
        const char* rule_id = nullptr;
        const char* property = nullptr;
        switch (failed) {
            case IdentificationProperty::Part:
                rule_id = "PDFA1B-ID-PART-PREFIX-001";
                property = "part";
                break;
            case IdentificationProperty::Conformance:
                rule_id = "PDFA1B-ID-CONFORMANCE-PREFIX-001";
                property = "conformance";
                break;
            case IdentificationProperty::Amd:
                rule_id = "PDFA1B-ID-AMD-PREFIX-001";
                property = "amd";
                break;
            case IdentificationProperty::Corr:
                // The corrigendum property exists from PDF/A-2 on.
                if (!is_pdfa_2_or_3(profile)) continue;
                rule_id = "PDFA1B-ID-CORR-PREFIX-001";
                property = "corr";
                break;
        }
        report(document, rule_id,
               format_text("the PDF/A identification {} property uses a lexical prefix other "
                           "than pdfaid",
                           property),
               out);
    }
}

void validate_pdfa_identification_schema(const PdfDocument& document, ValidationFailures& out) {
    // A document without a parsed packet is reported here as lacking the schema.
    if (document.xmp && document.xmp->pdfa_identification_present) return;
    report(document, "PDFA1B-ID-SCHEMA-001", "XMP does not contain the PDF/A Identification schema",
           out);
}

void validate_pdfa_identification_values(ValidationProfile profile, const PdfDocument& document,
                                         ValidationFailures& out) {
    // Without a packet or the schema there is nothing to judge; that absence is
    // validate_pdfa_identification_schema's finding.
    if (!document.xmp || !document.xmp->pdfa_identification_present) return;
    const XmpMetadata& xmp = *document.xmp;
    const auto part = pdfa_part(profile);
    // A profile with no PDF/A part ends here with no report.
    if (!part) return;
    // Any part other than 1 or 2 is checked against 3.
    bool (*part_accepts)(std::string_view) = *part == 1   ? is_part_1
                                             : *part == 2 ? is_part_2
                                                          : is_part_3;
    const std::string expected_part = format_text("one value {}", *part);
    if (auto message = require_single_declared_value(xmp.pdfa_parts, "PDF/A part", part_accepts,
                                                     expected_part)) {
        report(document, "PDFA1B-ID-PART-001", std::move(*message), out);
    }

    // Defaults are exactly one B under the PDFA1B rule id. The A levels switch to the PDFA1A rule
    // id and want A. The U levels keep the PDFA1B rule id but want U. PDF/A-1b accepts A or B. Any
    // other profile keeps the defaults.
    const char* rule_id = "PDFA1B-ID-CONFORMANCE-001";
    bool (*accepts)(std::string_view) = is_b;
    const char* expectation = "one B";
    switch (profile) {
        case ValidationProfile::PdfA1a:
        case ValidationProfile::PdfA2a:
        case ValidationProfile::PdfA3a:
            rule_id = "PDFA1A-ID-CONFORMANCE-001";
            accepts = is_a;
            expectation = "one A";
            break;
        case ValidationProfile::PdfA2u:
        case ValidationProfile::PdfA3u:
            accepts = is_u;
            expectation = "one U";
            break;
        case ValidationProfile::PdfA1b:
            accepts = is_a_or_b;
            break;
        default:
            break;
    }
    if (auto message = require_single_declared_value(xmp.pdfa_conformances, "PDF/A conformance",
                                                     accepts, expectation)) {
        report(document, rule_id, std::move(*message), out);
    }
}

void validate_pdfua_identification_schema(const PdfDocument& document, ValidationFailures& out) {
    if (document.xmp && document.xmp->pdfua_identification_present) return;
    report(document, "PDFUA1-ID-SCHEMA-001",
           "XMP does not contain the PDF/UA Identification schema", out);
}

void validate_pdfua_identification_part(const PdfDocument& document, ValidationFailures& out) {
    // With no parsed packet the message says no declaration exists, instead of quoting a value
    // list.
    if (!document.xmp) {
        report(document, "PDFUA1-ID-PART-001",
               format_text("XMP has no {} declaration", "pdfuaid:part"), out);
        return;
    }
    // Part 1 is the only accepted value.
    if (auto message = require_single_declared_value(document.xmp->pdfua_parts, "PDF/UA part",
                                                     is_part_1, "one value 1")) {
        report(document, "PDFUA1-ID-PART-001", std::move(*message), out);
    }
}

void validate_pdfua_identification_prefix(const PdfDocument& document,
                                          IdentificationProperty failed, ValidationFailures& out) {
    // Called once per property; nothing is reported unless the packet parse recorded a prefix
    // failure for it.
    if (!document.xmp || !document.xmp->pdfua_identification_prefix_failed_tests.contains(failed)) {
        return;
    }
    const char* rule_id = nullptr;
    const char* property = nullptr;
    switch (failed) {
        case IdentificationProperty::Part:
            rule_id = "PDFUA1-ID-PART-PREFIX-001";
            property = "part";
            break;
        case IdentificationProperty::Amd:
            rule_id = "PDFUA1-ID-AMD-PREFIX-001";
            property = "amd";
            break;
        case IdentificationProperty::Corr:
            rule_id = "PDFUA1-ID-CORR-PREFIX-001";
            property = "corr";
            break;
        // The PDF/UA prefix inspection never records Conformance; returning here also keeps
        // rule_id from staying null.
        case IdentificationProperty::Conformance:
            return;
    }
    report(document, rule_id,
           format_text("the PDF/UA identification {} property uses a lexical prefix other than "
                       "pdfuaid",
                       property),
           out);
}

void validate_pdfua_metadata_structure(const PdfDocument& document, ValidationFailures& out) {
    if (document.catalog_metadata.is_valid()) return;
    report(document, "PDFUA1-METADATA-STRUCTURE-001",
           "the document catalog Metadata entry must resolve to a stream with /Type /Metadata "
           "and /Subtype /XML",
           out);
}

void validate_pdfua_metadata_title(const PdfDocument& document, ValidationFailures& out) {
    if (document.xmp && document.xmp->dc_title_present) return;
    report(document, "PDFUA1-METADATA-TITLE-001",
           "the catalog Metadata stream must contain a dc:title entry", out);
}

// Metadata text has a known language when its language alternative names one (an item such
// as en-US); an x-default item takes the catalog's /Lang, so only a catalog without /Lang
// leaves such text without a language.
void validate_pdfua_metadata_language(const PdfDocument& document, bool catalog_contains_lang,
                                      ValidationFailures& out) {
    // Nothing is reported without a packet, when the catalog has /Lang, or when every language
    // alternative names a specific language.
    if (!document.xmp || catalog_contains_lang ||
        !document.xmp->lang_alt_without_specific_language) {
        return;
    }
    report(document, "PDFUA1-METADATA-LANGUAGE-001",
           "natural language for document metadata must be determinable from an x-default "
           "language alternative or the catalog /Lang",
           out);
}

}  // namespace vorn
