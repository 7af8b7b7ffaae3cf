/*
 * Tests XMP identification handling from parsing through rule output to profile selection.
 * xmp_integer_value and parse_xmp are called directly. The rule tests fill a PdfDocument by hand,
 * call individual validate_* functions in sequence, and compare rule ids, messages, categories and
 * object ids in the order emitted. The frame test runs collect_validation_failures to check the
 * order the engine applies. The last tests push whole PDFs through validate_bytes_with_mode,
 * checking either which profile the document declares or what finding an unparsable packet becomes
 * under a given profile.
 */
#include "vorn/metadata/identification.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/pdf_builder.hpp"
#include "vorn/engine/driver.hpp"
#include "vorn/engine/rule_frame.hpp"
#include "vorn/metadata/metadata_rules.hpp"
#include "vorn/metadata/xmp_packet.hpp"
#include "xmp_fixture.hpp"

namespace vorn {
namespace {

using testing::pdfa_identification;
using testing::xmp_description;
using testing::xmp_packet;

TEST(XmpIntegerValue, SignsDigitsAndRange) {
    // Only an optional sign followed by digits parses, and digits from other Unicode decimal sets
    // count as well, as the commented cases show. The range is int32, so 2147483648 is rejected
    // rather than wrapped. The minimum is written as -2147483647 - 1 because the literal
    // 2147483648 does not fit an int.
    const std::pair<std::string_view, std::optional<std::int32_t>> cases[] = {
        {"1", 1},
        {"+2", 2},
        {"-3", -3},
        {"\xD9\xA2", 2},                     // ARABIC-INDIC DIGIT TWO
        {"1\xEF\xBC\x92", 12},               // FULLWIDTH DIGIT TWO
        {"\xF0\x9D\x9F\x8F", std::nullopt},  // MATHEMATICAL BOLD DIGIT ONE: two UTF-16 units
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"1.0", std::nullopt},
        {"\xFF", std::nullopt},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(xmp_integer_value(text), value);
    }
}

// Parses a whole packet and keeps only the set of identification properties whose written prefix
// failed. value() assumes parsing succeeds.
std::set<IdentificationProperty> pdfa_prefix_codes(std::string_view rdf_content) {
    const XmpMetadata m = parse_xmp(xmp_packet(rdf_content)).value();
    return m.identification_prefix_failed_tests;
}

TEST(IdentificationPrefixes, WrittenPrefixDecides) {
    // other binds the PDF/A identification namespace to a prefix other than pdfaid. Properties
    // written with it fail even though the namespace matches, while the same namespace as an
    // unprefixed default passes. In the last case, the conformance attribute under the other
    // prefix fails too, but part under pdfaid does not.
    const std::string other = " xmlns:pdfa='http://www.aiim.org/pdfa/ns/id/'";
    EXPECT_EQ(pdfa_prefix_codes(pdfa_identification("1", "B")),
              (std::set<IdentificationProperty>{}));
    EXPECT_EQ(pdfa_prefix_codes(xmp_description("<pdfa:part>1</pdfa:part>", other)),
              (std::set<IdentificationProperty>{IdentificationProperty::Part}));
    EXPECT_EQ(pdfa_prefix_codes(
                  xmp_description("<part xmlns='http://www.aiim.org/pdfa/ns/id/'>1</part>", "")),
              (std::set<IdentificationProperty>{}));
    EXPECT_EQ(pdfa_prefix_codes(xmp_description("<pdfa:amd>x</pdfa:amd><pdfa:corr>y</pdfa:corr>",
                                                other + " pdfa:conformance='B' pdfaid:part='2'")),
              (std::set<IdentificationProperty>{IdentificationProperty::Conformance,
                                                IdentificationProperty::Amd,
                                                IdentificationProperty::Corr}));

    // A PDF/UA schema under prefix ua fills the separate pdfua failure set, and its part value is
    // still collected.
    const XmpMetadata ua =
        parse_xmp(xmp_packet(xmp_description(
                      "", " xmlns:ua='http://www.aiim.org/pdfua/ns/id/' ua:part='1'")))
            .value();
    EXPECT_EQ(ua.pdfua_identification_prefix_failed_tests,
              (std::set<IdentificationProperty>{IdentificationProperty::Part}));
    EXPECT_EQ(ua.pdfua_parts, std::vector<std::string>{"1"});
}

std::vector<std::string> rule_ids(const ValidationFailures& out) {
    std::vector<std::string> ids;
    for (const auto& f : out.entries) ids.push_back(f.rule_id);
    return ids;
}

// Produces a document whose XMP declares the PDF/A identification schema with the given values.
// Object 7 is the metadata object id that every value failure is expected to carry.
PdfDocument document_with(std::vector<std::string> parts, std::vector<std::string> conformances) {
    PdfDocument d;
    d.xmp_object = PdfObjectId{7, 0};
    d.xmp.emplace();
    d.xmp->pdfa_identification_present = true;
    d.xmp->pdfa_parts = std::move(parts);
    d.xmp->pdfa_conformances = std::move(conformances);
    return d;
}

TEST(IdentificationRules, PdfAValues) {
    const struct {
        std::string_view name;
        ValidationProfile profile;
        std::vector<std::string> parts;
        std::vector<std::string> conformances;
        // The part rule id always uses the PDFA1B prefix. The conformance id uses PDFA1A for level
        // A profiles. A signed part such as +3 matches 3, conformance is compared by case so u
        // fails against U, and 1b accepts A while 2b does not. Messages print the list of values
        // found, even when it is empty.
        std::vector<std::pair<std::string, std::string>> failures;
    } cases[] = {
        {"1b accepts A", ValidationProfile::PdfA1b, {"1"}, {"A"}, {}},
        {"2b refuses A",
         ValidationProfile::PdfA2b,
         {"2"},
         {"A"},
         {{"PDFA1B-ID-CONFORMANCE-001",
           "XMP declares PDF/A conformance values [\"A\"], expected exactly one B"}}},
        {"1a refuses B",
         ValidationProfile::PdfA1a,
         {"1"},
         {"B"},
         {{"PDFA1A-ID-CONFORMANCE-001",
           "XMP declares PDF/A conformance values [\"B\"], expected exactly one A"}}},
        {"3u", ValidationProfile::PdfA3u, {"+3"}, {"U"}, {}},
        {"wrong part, lower-case level",
         ValidationProfile::PdfA2u,
         {"1"},
         {"u"},
         {{"PDFA1B-ID-PART-001",
           "XMP declares PDF/A part values [\"1\"], expected exactly "
           "one value 2"},
          {"PDFA1B-ID-CONFORMANCE-001",
           "XMP declares PDF/A conformance values [\"u\"], expected exactly one U"}}},
        {"no values",
         ValidationProfile::PdfA3a,
         {},
         {},
         {{"PDFA1B-ID-PART-001",
           "XMP declares PDF/A part values [], expected exactly one "
           "value 3"},
          {"PDFA1A-ID-CONFORMANCE-001",
           "XMP declares PDF/A conformance values [], expected exactly one A"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PdfDocument d = document_with(c.parts, c.conformances);
        ValidationFailures out;
        // The schema rule runs first. With the schema present it adds nothing, so entries come
        // only from the value rule, part before conformance.
        validate_pdfa_identification_schema(d, out);
        validate_pdfa_identification_values(c.profile, d, out);
        ASSERT_EQ(out.entries.size(), c.failures.size());
        for (std::size_t i = 0; i < c.failures.size(); ++i) {
            EXPECT_EQ(out.entries[i].rule_id, c.failures[i].first);
            EXPECT_EQ(out.entries[i].message, c.failures[i].second);
            EXPECT_EQ(out.entries[i].category, FailureCategory::Metadata);
            EXPECT_EQ(out.entries[i].object_id, (PdfObjectId{7, 0}));
        }
    }
    // Without the schema only the schema rule fires.
    PdfDocument none;
    ValidationFailures out;
    validate_pdfa_identification_schema(none, out);
    validate_pdfa_identification_values(ValidationProfile::PdfA1b, none, out);
    EXPECT_EQ(rule_ids(out), std::vector<std::string>{"PDFA1B-ID-SCHEMA-001"});
    // With no XMP object, the schema failure carries no object id.
    EXPECT_EQ(out.entries[0].object_id, std::nullopt);
}

TEST(IdentificationRules, PdfAPacketAndPrefixes) {
    PdfDocument d = document_with({"1"}, {"B"});
    d.catalog_metadata = {true, true, true, false, true};
    d.xmp->packet_header_has_bytes = true;
    d.xmp->identification_prefix_failed_tests = {IdentificationProperty::Part,
                                                 IdentificationProperty::Corr};
    ValidationFailures pdfa1;
    validate_pdfa_metadata_structure(d, pdfa1);
    validate_pdfa_metadata_filter(d, pdfa1);
    validate_xmp_packet(ValidationProfile::PdfA1b, d, pdfa1);
    validate_pdfa_identification_prefixes(ValidationProfile::PdfA1b, d, pdfa1);
    // Under PDF/A-1b only the part prefix fails, even though Corr is also in the failed set, and
    // the packet-bytes rule fires alongside structure and filter.
    EXPECT_EQ(rule_ids(pdfa1), (std::vector<std::string>{
                                   "PDFA1B-METADATA-STRUCTURE-001", "PDFA1B-METADATA-FILTER-001",
                                   "PDFA1B-XMP-PACKET-BYTES-001", "PDFA1B-ID-PART-PREFIX-001"}));
    EXPECT_EQ(pdfa1.entries.back().message,
              "the PDF/A identification part property uses a lexical prefix other than pdfaid");
    // UTF-8 and the corrigendum prefix are PDF/A-2 and PDF/A-3 matters.
    ValidationFailures pdfa2;
    // Only the packet and prefix rules run here, so the structure and filter findings from the
    // first run are not repeated.
    validate_xmp_packet(ValidationProfile::PdfA2b, d, pdfa2);
    validate_pdfa_identification_prefixes(ValidationProfile::PdfA2b, d, pdfa2);
    EXPECT_EQ(rule_ids(pdfa2),
              (std::vector<std::string>{"PDFA1B-XMP-PACKET-BYTES-001", "PDFA1B-XMP-ENCODING-001",
                                        "PDFA1B-ID-PART-PREFIX-001", "PDFA1B-ID-CORR-PREFIX-001"}));

    PdfDocument broken;
    broken.xmp_parse_error = "bad";
    ValidationFailures out;
    validate_xmp_parse_error(broken, out);
    validate_xmp_packet(ValidationProfile::PdfA2b, broken, out);
    // The parse-error message appends the stored error text. validate_xmp_packet adds nothing when
    // there is no parsed XMP.
    ASSERT_EQ(rule_ids(out), std::vector<std::string>{"PDFA1B-XMP-001"});
    EXPECT_EQ(out.entries[0].message, "XMP metadata cannot be parsed: bad");
}

TEST(IdentificationRules, PdfUa) {
    PdfDocument none;
    ValidationFailures out;
    validate_pdfua_identification_schema(none, out);
    validate_pdfua_identification_part(none, out);
    validate_pdfua_metadata_structure(none, out);
    validate_pdfua_metadata_title(none, out);
    validate_pdfua_metadata_language(none, false, out);
    // With no XMP at all, the schema, part, structure and title rules fire, but the language rule
    // does not.
    EXPECT_EQ(rule_ids(out), (std::vector<std::string>{"PDFUA1-ID-SCHEMA-001", "PDFUA1-ID-PART-001",
                                                       "PDFUA1-METADATA-STRUCTURE-001",
                                                       "PDFUA1-METADATA-TITLE-001"}));
    EXPECT_EQ(out.entries[1].message, "XMP has no pdfuaid:part declaration");

    // This document has the pdfua schema with a wrong part, failed Part and Corr prefixes, a
    // title, and a lang-alt value lacking a specific language.
    PdfDocument d;
    d.xmp.emplace();
    d.xmp->pdfua_identification_present = true;
    d.xmp->pdfua_parts = {"2"};
    d.xmp->pdfua_identification_prefix_failed_tests = {IdentificationProperty::Part,
                                                       IdentificationProperty::Corr};
    d.xmp->dc_title_present = true;
    d.xmp->lang_alt_without_specific_language = true;
    d.catalog_metadata = {true, true, true, true, false};
    ValidationFailures ua;
    validate_pdfua_identification_schema(d, ua);
    validate_pdfua_identification_part(d, ua);
    // The prefix rule runs once per property. Amd is not in the failed set, so only Part and Corr
    // add entries.
    for (const auto property : {IdentificationProperty::Part, IdentificationProperty::Amd,
                                IdentificationProperty::Corr}) {
        validate_pdfua_identification_prefix(d, property, ua);
    }
    validate_pdfua_metadata_structure(d, ua);
    validate_pdfua_metadata_title(d, ua);
    validate_pdfua_metadata_language(d, false, ua);
    // Title passes because dc_title_present is set. Language fails when the third argument is
    // false, but passes when it is true below.
    EXPECT_EQ(rule_ids(ua), (std::vector<std::string>{
                                "PDFUA1-ID-PART-001", "PDFUA1-ID-PART-PREFIX-001",
                                "PDFUA1-ID-CORR-PREFIX-001", "PDFUA1-METADATA-LANGUAGE-001"}));
    EXPECT_EQ(ua.entries[0].message,
              "XMP declares PDF/UA part values [\"2\"], expected exactly one value 1");
    EXPECT_EQ(ua.entries[2].message,
              "the PDF/UA identification corr property uses a lexical prefix other than pdfuaid");
    ValidationFailures with_lang;
    validate_pdfua_metadata_language(d, true, with_lang);
    EXPECT_TRUE(with_lang.is_empty());
}

// The frame's order for the metadata rules; other units' rules are left out of the comparison.
TEST(IdentificationRules, FrameOrder) {
    const auto metadata_ids = [](const ValidationFailures& out) {
        std::vector<std::string> ids;
        for (const auto& f : out.entries) {
            if (f.category == FailureCategory::Metadata) ids.push_back(f.rule_id);
        }
        return ids;
    };
    // Conformance U is wrong for 1b, and the Conformance prefix is marked failed, so both the
    // prefix rule and the value rule fire. The frame emits the prefix rule before the value rule.
    PdfDocument d = document_with({"1"}, {"U"});
    d.catalog_present = true;
    d.catalog_metadata = {true, true, false, true, true};
    d.xmp->packet_header_has_encoding = true;
    d.xmp->identification_prefix_failed_tests = {IdentificationProperty::Conformance};
    // Exhaustive mode with no stage runs every metadata rule and fixes their order: structure,
    // filter, packet encoding, prefix, then value.
    const auto pdfa = collect_validation_failures(d, {}, ValidationProfile::PdfA1b,
                                                  ValidationMode::Exhaustive, std::nullopt);
    EXPECT_EQ(metadata_ids(pdfa),
              (std::vector<std::string>{
                  "PDFA1B-METADATA-STRUCTURE-001", "PDFA1B-METADATA-FILTER-001",
                  "PDFA1B-XMP-PACKET-ENCODING-001", "PDFA1B-ID-CONFORMANCE-PREFIX-001",
                  "PDFA1B-ID-CONFORMANCE-001"}));

    // The same document under PDF/UA-1 has no pdfua schema, so only the UA rules appear and no
    // PDF/A rule does.
    const auto ua = collect_validation_failures(d, {}, ValidationProfile::PdfUa1,
                                                ValidationMode::Exhaustive, std::nullopt);
    EXPECT_EQ(metadata_ids(ua), (std::vector<std::string>{
                                    "PDFUA1-ID-SCHEMA-001", "PDFUA1-ID-PART-001",
                                    "PDFUA1-METADATA-STRUCTURE-001", "PDFUA1-METADATA-TITLE-001"}));
    // The early-exit run stops right after the schema rule.
    const auto lazy = collect_validation_failures(d, {}, ValidationProfile::PdfUa1,
                                                  ValidationMode::Lazy, InspectionStage::Content);
    // rule_ids is not filtered by category here, so the lazy output holds that single rule and
    // nothing from any other unit.
    EXPECT_EQ(rule_ids(lazy), std::vector<std::string>{"PDFUA1-ID-SCHEMA-001"});
}

// Builds a minimal PDF with the packet as its metadata, or with no metadata when given nullopt.
std::string pdf_with_packet(std::optional<std::string> packet) {
    testing::PdfBuilder builder;
    builder.minimal_document({.metadata = std::move(packet)});
    return builder.build();
}

TEST(DeclaredProfile, ChosenFromTheDocument) {
    const std::string e = "document has an invalid validation profile declaration: ";
    const std::string missing =
        "document does not declare a PDF/A or PDF/UA validation profile; an explicit profile is "
        "required";
    // With no explicit profile, the profile is taken from the document, and both element and
    // attribute forms are read. A lower-case level, a spaced part, a missing part, a repeated part
    // property, both schemas present or a DTD each stop validation with an error whose display
    // text is checked exactly.
    const struct {
        std::string_view name;
        std::optional<std::string> packet;
        std::optional<ValidationProfile> profile;
        std::string error;
    } cases[] = {
        {"2b", xmp_packet(pdfa_identification("2", "B")), ValidationProfile::PdfA2b, ""},
        {"arabic-indic part", xmp_packet(pdfa_identification("\xD9\xA3", "A")),
         ValidationProfile::PdfA3a, ""},
        {"attribute form",
         xmp_packet(xmp_description("", " pdfaid:part='1' pdfaid:conformance='A'")),
         ValidationProfile::PdfA1a, ""},
        {"ua", xmp_packet(xmp_description("<pdfuaid:part>1</pdfuaid:part>")),
         ValidationProfile::PdfUa1, ""},
        {"no metadata", std::nullopt, std::nullopt, missing},
        {"no identification", xmp_packet(xmp_description("")), std::nullopt, missing},
        {"lower-case level", xmp_packet(pdfa_identification("2", "b")), std::nullopt,
         e + "pdfaid:part 2 and pdfaid:conformance Some(\"b\") do not identify a supported "
             "PDF/A profile"},
        {"leading space", xmp_packet(pdfa_identification(" 2", "B")), std::nullopt,
         e + "pdfaid:part value \" 2\" is not an integer"},
        {"conformance only",
         xmp_packet(xmp_description("<pdfaid:conformance>B</pdfaid:conformance>")), std::nullopt,
         e + "expected exactly one pdfaid:part value, found []"},
        {"two parts",
         xmp_packet(pdfa_identification("1", "B") +
                    "<rdf:Description rdf:about=''><pdfaid:part>2</pdfaid:part>"
                    "</rdf:Description>"),
         std::nullopt,
         e + "XMP metadata could not be parsed: XMP property "
             "{http://www.aiim.org/pdfa/ns/id/}part is declared more than once"},
        {"both schemas",
         xmp_packet(pdfa_identification("1", "B") +
                    "<rdf:Description><pdfuaid:part>1</pdfuaid:part></rdf:Description>"),
         std::nullopt, e + "both PDF/A and PDF/UA identification schemas are present"},
        {"doctype", "<!DOCTYPE x [<!ENTITY a 'b'>]>" + xmp_packet(pdfa_identification("1", "B")),
         std::nullopt,
         e + "XMP metadata could not be parsed: DTD and XML declarations other than comments "
             "or CDATA are disabled"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pdf = pdf_with_packet(c.packet);
        // nullopt asks the validator to pick the profile from the document. A bad declaration then
        // comes back as an error result, not as a finding.
        auto r = validate_bytes_with_mode(pdf, std::nullopt, {}, ValidationMode::Exhaustive);
        if (c.profile) {
            ASSERT_TRUE(r) << r.error().display();
            EXPECT_EQ(r->profile, *c.profile);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().display(), c.error);
        }
    }
}

TEST(DeclaredProfile, UnparsablePacketIsAFindingUnderAGivenProfile) {
    const std::string pdf = pdf_with_packet("<!DOCTYPE x SYSTEM 'http://127.0.0.1:9/x'><x/>");
    // With an explicit profile, the same DTD refusal becomes a finding instead of an error. Its
    // rule id carries the PDFA2B prefix of the given profile.
    auto r =
        validate_bytes_with_mode(pdf, ValidationProfile::PdfA2b, {}, ValidationMode::Exhaustive);
    ASSERT_TRUE(r) << r.error().display();
    const auto xmp = std::find_if(r->failures.begin(), r->failures.end(),
                                  [](const auto& f) { return f.rule_id == "PDFA2B-XMP-001"; });
    ASSERT_NE(xmp, r->failures.end());
    EXPECT_EQ(xmp->message,
              "XMP metadata cannot be parsed: DTD and XML declarations other than comments or "
              "CDATA are disabled");
    EXPECT_EQ(xmp->category, FailureCategory::Metadata);
    EXPECT_EQ(xmp->object_id, r->document.xmp_object);
    // Confirms the id exists, so the equality check above is not comparing two nullopts.
    EXPECT_TRUE(r->document.xmp_object.has_value());
    const bool schema = std::any_of(r->failures.begin(), r->failures.end(), [](const auto& f) {
        return f.rule_id == "PDFA2B-ID-SCHEMA-001";
    });
    // No identification could be read from the unparsable packet, so the schema rule still fires.
    EXPECT_TRUE(schema);
}

}  // namespace
}  // namespace vorn
