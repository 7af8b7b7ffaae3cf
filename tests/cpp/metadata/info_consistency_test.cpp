/*
 * Tests validate_info_consistency, which compares each Info dictionary entry with its XMP
 * counterpart and appends rule-id and message failures to a ValidationFailures collector. Two
 * helpers build a PdfDocument that holds only an Info dictionary at object 3 0, and flatten
 * failures into ordered (rule id, message) pairs so a whole expected list compares at once. The
 * tests cover text entries, date comparison by instant, and a full run through
 * validate_bytes_with_mode, where the chosen profile decides whether the Info rules appear.
 */
#include "vorn/metadata/info_consistency.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/pdf_builder.hpp"
#include "vorn/engine/driver.hpp"
#include "vorn/engine/rule_frame.hpp"
#include "xmp_fixture.hpp"

namespace vorn {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Failure order is kept, so comparing the result with EXPECT_EQ also checks the order in which the
// rules fire.
Entries entries_of(const ValidationFailures& out) {
    Entries got;
    for (const auto& f : out.entries) got.emplace_back(f.rule_id, f.message);
    return got;
}

// The object id is fixed at 3 0 so each failure can be checked to point back at the Info
// dictionary.
PdfDocument with_info(DocumentMetadata info) {
    PdfDocument d;
    d.info = std::move(info);
    d.info_object = PdfObjectId{3, 0};
    return d;
}

TEST(InfoConsistency, TextEntries) {
    // Everything agrees: one value each, one creator container.
    PdfDocument d = with_info({{"Title", "T"},
                               {"Author", "A"},
                               {"Subject", "S"},
                               {"Keywords", "K"},
                               {"Creator", "C"},
                               {"Producer", "P"},
                               {"Trapped", "True"}});
    // Every packet field set below mirrors its Info entry exactly, so the first run must report
    // nothing. Trapped has no packet counterpart here and produces no failure in either run.
    d.xmp.emplace();
    d.xmp->title_x_default = {"T"};
    d.xmp->creators = {"A"};
    d.xmp->creator_container_count = 1;
    d.xmp->description_x_default = {"S"};
    d.xmp->keywords = {"K"};
    d.xmp->creator_tools = {"C"};
    d.xmp->producers = {"P"};
    ValidationFailures ok;
    validate_info_consistency(d, ok);
    EXPECT_TRUE(ok.is_empty());

    // Each change below breaks exactly one rule: an empty title list prints as [], two equal
    // x-default entries still fail, a case change and a trailing space both fail, so the
    // comparison neither folds case nor trims.
    d.xmp->title_x_default.clear();
    // A second creator container alone fails Author even though creators still holds "A"; the
    // message then prints the list as Some([...]).
    d.xmp->creator_container_count = 2;
    d.xmp->description_x_default = {"S", "S"};
    d.xmp->keywords = {"k"};
    d.xmp->creator_tools = {"C "};
    d.xmp->producers = {"P\xC3\xA9"};
    ValidationFailures out;
    validate_info_consistency(d, out);
    EXPECT_EQ(entries_of(out),
              (Entries{
                  {"PDFA1B-INFO-TITLE-001",
                   "Info Title \"T\" is not equivalent to dc:title['x-default'] []"},
                  {"PDFA1B-INFO-AUTHOR-001",
                   "Info Author \"A\" does not equal the sole dc:creator entry Some([\"A\"])"},
                  {"PDFA1B-INFO-SUBJECT-001",
                   "Info Subject \"S\" is not equivalent to dc:description['x-default'] "
                   "[\"S\", \"S\"]"},
                  {"PDFA1B-INFO-KEYWORDS-001",
                   "Info Keywords \"K\" is not equivalent to pdf:Keywords [\"k\"]"},
                  {"PDFA1B-INFO-CREATOR-001",
                   "Info Creator \"C\" is not equivalent to xmp:CreatorTool [\"C \"]"},
                  {"PDFA1B-INFO-PRODUCER-001",
                   "Info Producer \"P\" is not equivalent to pdf:Producer [\"P\xC3\xA9\"]"},
              }));
    // Every Info failure carries the Metadata category and the Info dictionary's object id.
    for (const auto& f : out.entries) {
        EXPECT_EQ(f.category, FailureCategory::Metadata);
        EXPECT_EQ(f.object_id, (PdfObjectId{3, 0}));
    }

    // Without a packet the text entries fail against nothing; dates are not compared.
    const PdfDocument bare =
        with_info({{"Author", "A"}, {"Producer", "P"}, {"CreationDate", "D:2020"}});
    // With no packet, Author reports None and Producer compares against an empty list, while
    // CreationDate yields no failure at all.
    ValidationFailures none;
    validate_info_consistency(bare, none);
    EXPECT_EQ(entries_of(none),
              (Entries{{"PDFA1B-INFO-AUTHOR-001",
                        "Info Author \"A\" does not equal the sole dc:creator entry None"},
                       {"PDFA1B-INFO-PRODUCER-001",
                        "Info Producer \"P\" is not equivalent to pdf:Producer []"}}));
}

// Each case sets both CreationDate and ModDate and both XMP date lists to the same values, so each
// case normally fails both rules or neither.
TEST(InfoConsistency, Dates) {
    const std::string create_shape = "{http://ns.adobe.com/xap/1.0/}CreateDate (date)";
    // Outcomes pinned by the table: 12:00 at +01'00' matches 11:00Z; an extra trailing apostrophe
    // fails; month 13 and a 25-hour offset give no failure; two XMP dates fail; an absent XMP date
    // passes.
    const struct {
        std::string_view name;
        std::string info_date;
        std::vector<std::string> xmp_dates;
        std::set<std::string> shapes;
        bool fails;
    } cases[] = {
        {"same instant", "D:20200101120000+01'00'", {"2020-01-01T11:00:00Z"}, {}, false},
        {"different instant", "D:20200101120000+01'00'", {"2020-01-01T12:00:00Z"}, {}, true},
        {"doubled apostrophe", "D:20200101120000+01'00''", {"2020-01-01T11:00:00Z"}, {}, true},
        {"month 13", "D:20201301000000Z", {"2021-01-01T00:00:00Z"}, {}, false},
        {"offset beyond a day", "D:20200101120000+25'00'", {"2020-01-01T12:00Z"}, {}, false},
        {"two XMP dates",
         "D:20200101120000Z",
         {"2020-01-01T12:00Z", "2020-01-01T12:00Z"},
         {},
         true},
        {"no XMP date", "D:20200101120000Z", {}, {}, false},
        {"malformed XMP date left to the value-shape rule",
         "D:20200101120000Z",
         {"noon"},
         {create_shape},
         false},
        {"unparsable XMP date without a shape finding", "D:20200101120000Z", {"noon"}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument d = with_info({{"CreationDate", c.info_date}, {"ModDate", c.info_date}});
        d.xmp.emplace();
        d.xmp->create_dates = c.xmp_dates;
        d.xmp->modify_dates = c.xmp_dates;
        d.xmp->invalid_predefined_xmp_value_types = c.shapes;
        ValidationFailures out;
        validate_info_consistency(d, out);
        std::vector<std::string> ids;
        for (const auto& f : out.entries) ids.push_back(f.rule_id);
        // The shape finding names CreateDate only, so ModDate is still compared.
        const bool modify_fails = c.fails || !c.shapes.empty();
        std::vector<std::string> expected;
        if (c.fails) expected.push_back("PDFA1B-INFO-CREATIONDATE-001");
        if (modify_fails) expected.push_back("PDFA1B-INFO-MODDATE-001");
        EXPECT_EQ(ids, expected);
    }

    // The message quotes the raw Info string, not a normalised date, followed by the XMP list.
    PdfDocument d = with_info({{"ModDate", "D:2020"}});
    d.xmp.emplace();
    d.xmp->modify_dates = {"2021"};
    ValidationFailures out;
    validate_info_consistency(d, out);
    ASSERT_EQ(out.entries.size(), 1u);
    EXPECT_EQ(out.entries[0].message,
              "Info ModDate \"D:2020\" is not equivalent to xmp:ModifyDate [\"2021\"]");
}

// Only Metadata failures are kept, so findings from other checks on the built PDF cannot disturb
// the expectation, and sorting removes any dependence on emission order.
std::vector<std::string> sorted_ids(const ValidationReport& report) {
    std::vector<std::string> ids;
    for (const auto& f : report.failures) {
        if (f.category == FailureCategory::Metadata) ids.push_back(f.rule_id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The whole path: packet parse, schema inspections, Info agreement and the frame's profile
// choices.
TEST(InfoConsistency, WholeDocument) {
    // Title "Report" differs from the Info "(Draft)", which gives TITLE-001. CreateDate 11:00Z
    // equals 12:00 at +01'00', so no date failure appears. xmp:Rating and the ex:note property
    // account for the XMP schema findings.
    const std::string packet = testing::xmp_packet(testing::xmp_description(
        "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Report</rdf:li></rdf:Alt></dc:title>"
        "<xmp:CreateDate>2020-01-01T11:00:00Z</xmp:CreateDate>"
        "<xmp:Rating>4</xmp:Rating>"
        "<ex:note>n</ex:note>",
        " xmlns:ex='http://example.com/ns/' pdfaid:part='1' pdfaid:conformance='B'"));
    testing::PdfBuilder builder;
    builder.minimal_document(
        {.metadata = packet,
         .info = std::vector<std::pair<std::string, std::string>>{
             {"Title", "(Draft)"}, {"CreationDate", "(D:20200101120000+01'00')"}}});
    const std::string pdf = builder.build();

    // Exhaustive mode is used so every metadata finding is reported in one run.
    auto a1 =
        validate_bytes_with_mode(pdf, ValidationProfile::PdfA1b, {}, ValidationMode::Exhaustive);
    ASSERT_TRUE(a1) << a1.error().display();
    EXPECT_EQ(sorted_ids(*a1), (std::vector<std::string>{
                                   "PDFA1B-INFO-TITLE-001",
                                   "PDFA1B-XMP-EXTENSION-PROPERTY-DEFINITION-001",
                                   "PDFA1B-XMP-EXTENSION-PROPERTY-VALUE-SHAPE-001",
                                   "PDFA1B-XMP-PREDEFINED-PROPERTY-001",
                                   "PDFA1B-XMP-PREDEFINED-VALUE-TYPE-001",
                               }));

    // The schema tables follow the packet's declared part, the Info rules the profile.
    auto a2 =
        validate_bytes_with_mode(pdf, ValidationProfile::PdfA2b, {}, ValidationMode::Exhaustive);
    // Under PdfA2b the ids take the A2B prefix and a property-definition finding remains, yet no
    // INFO rule fires although Title still disagrees.
    ASSERT_TRUE(a2) << a2.error().display();
    const auto ids = sorted_ids(*a2);
    EXPECT_TRUE(std::find(ids.begin(), ids.end(), "PDFA2B-XMP-PROPERTY-DEFINITION-001") !=
                ids.end());
    EXPECT_TRUE(std::none_of(ids.begin(), ids.end(), [](const std::string& id) {
        return id.find("-INFO-") != std::string::npos;
    }));
}

}  // namespace
}  // namespace vorn
