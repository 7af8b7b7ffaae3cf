/*
 * Tests inspect_unicode_names, which reports font /BaseFont names and Separation or DeviceN
 * colourant names whose bytes are not valid UTF-8, and the validation rule that uses it. Each test
 * builds a small PDF with PdfBuilder, prepares it for validation and compares the failure list,
 * where each entry pairs a description with the id of the object holding the name. Further tests
 * cover sharing, direct objects, ordering and merging, a resource cycle, the nesting-depth limit
 * and which validation profiles report the rule.
 */
#include "vorn/syntax/unicode_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pdf_builder.hpp"
#include "vorn/engine/driver.hpp"
#include "vorn/engine/loading.hpp"
#include "vorn/engine/pipeline.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

// Every expected object id uses generation 0, which matches how PdfBuilder writes plain objects.
PdfObjectId id_of(int number) { return PdfObjectId{static_cast<std::uint32_t>(number), 0}; }

// Limits feed both preparation and inspection. A failed preparation fails the current test and its
// error is returned, so a caller such as the depth test can still read the error kind.
Result<UnicodeNameSummary> inspect_bytes(const std::string& bytes,
                                         const SafetyLimits& limits = {}) {
    auto prepared = prepare_for_validation(bytes, limits);
    EXPECT_TRUE(prepared) << prepared.error().display();
    if (!prepared) return prepared.error();
    return inspect_unicode_names(*prepared->document, *prepared->pages, limits);
}

// A failed inspection is recorded as a test failure and yields an empty list, so the comparison
// that follows cannot mistake an error for "no findings".
std::vector<RuleFailure> failures_of(const std::string& bytes) {
    auto summary = inspect_bytes(bytes);
    EXPECT_TRUE(summary) << summary.error().display();
    return summary ? summary->failures : std::vector<RuleFailure>{};
}

// One page whose resources are `resources`; further objects start at 5.
std::string one_page(const std::string& resources, const std::vector<std::string>& objects) {
    PdfBuilder b;
    // minimal_document makes 1 the catalog and 2 the page tree, then reserves each page and its
    // content stream from 3 on, so a single page is object 3.
    b.minimal_document({.resources = resources});
    for (const std::string& object : objects) b.add(object);
    return b.build();
}

const char* const kFontFinding = "a font /BaseFont name is not valid UTF-8";

TEST(UnicodeNames, BaseFontBytes) {
    struct Case {
        const char* name;
        const char* base_font;
        bool finding;
    };
    // Every name lands in object 5. A lone #E9 or #C3 lead with no continuation byte is rejected,
    // as is a three-byte sequence encoding a surrogate. #C3#A9 is a complete two-byte sequence,
    // and plain ASCII always passes.
    const Case cases[] = {
        {"lone E9 after ASCII", "/Caf#E9", true},   {"C3 A9", "/Caf#C3#A9", false},
        {"plain ASCII", "/Helvetica", false},       {"truncated sequence", "/Caf#C3", true},
        {"encoded surrogate", "/X#ED#A0#80", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto failures = failures_of(one_page(
            "<< /Font << /F1 5 0 R >> >>",
            {std::string("<< /Type /Font /Subtype /Type1 /BaseFont ") + c.base_font + " >>"}));
        if (c.finding) {
            EXPECT_EQ(failures, std::vector<RuleFailure>({{kFontFinding, id_of(5)}}));
        } else {
            EXPECT_TRUE(failures.empty());
        }
    }
}

// With ten pages, minimal_document uses 3 to 22 for page and content pairs, so add returns 23.
// Every page references that one font, yet the finding appears once rather than once per page.
TEST(UnicodeNames, SharedFontIsReportedOnce) {
    PdfBuilder b;
    b.minimal_document({.pages = 10, .resources = "<< /Font << /F1 23 0 R >> >>"});
    EXPECT_EQ(b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Caf#E9 >>"), 23);
    EXPECT_EQ(failures_of(b.build()), std::vector<RuleFailure>({{kFontFinding, id_of(23)}}));
}

// The font dictionary is written directly inside the page's resources and has no number of its
// own, so the finding carries the containing page object 3.
TEST(UnicodeNames, DirectFontCarriesThePageId) {
    const auto failures =
        failures_of(one_page("<< /Font << /F1 << /Type /Font /BaseFont /Caf#E9 >> >> >>", {}));
    EXPECT_EQ(failures, std::vector<RuleFailure>({{kFontFinding, id_of(3)}}));
}

// CS0 has a bad Separation name and CS2 has a bad DeviceN name in array object 6. CS1 is a bare
// [/Separation] and must not yield a finding or an error, and CS3's /Gut is valid. Both findings
// carry page id 3, and "DeviceN" sorts before "Separation".
TEST(UnicodeNames, Colourants) {
    const auto failures = failures_of(one_page(
        "<< /ColorSpace << /CS0 [/Separation /Spot#FF /DeviceCMYK 5 0 R] /CS1 [/Separation] "
        "/CS2 [/DeviceN 6 0 R /DeviceCMYK 5 0 R] /CS3 [/Separation /Gut /DeviceGray 5 0 R] >> "
        ">>",
        {"<< /FunctionType 2 /Domain [0 1] /N 1 >>", "[/Cyan /Magenta#80]"}));
    EXPECT_EQ(failures, std::vector<RuleFailure>({
                            {"a DeviceN colourant name is not valid UTF-8", id_of(3)},
                            {"a Separation colourant name is not valid UTF-8", id_of(3)},
                        }));
}

TEST(UnicodeNames, FindingsAreSortedAndMerged) {
    // Two bad fonts in one dictionary object: one merged entry; a second object stays apart.
    const auto failures = failures_of(one_page(
        "<< /Font << /F1 5 0 R /F2 6 0 R >> /XObject << /X1 7 0 R >> >>",
        {"<< /Type /Font /BaseFont /A#FF /DescendantFonts [<< /Type /Font /BaseFont /B#FE >>] >>",
         "<< /Type /Font /BaseFont /C#FD >>",
         "<< /Type /XObject /Subtype /Form /Resources << /ColorSpace << /S [/Separation /D#FC "
         "/DeviceGray 5 0 R] >> >> >>"}));
    // Byte order of the descriptions: upper case sorts before lower case.
    EXPECT_EQ(failures, std::vector<RuleFailure>({
                            {"a Separation colourant name is not valid UTF-8", id_of(7)},
                            {kFontFinding, id_of(5)},
                            {kFontFinding, id_of(6)},
                        }));
}

// Form 5 lists itself as X1 in its own resources. Inspection has to stop at the repeat visit and
// still report the font inside the form exactly once, with id 5.
TEST(UnicodeNames, ResourceCycleEnds) {
    const auto failures = failures_of(
        one_page("<< /XObject << /X1 5 0 R >> >>",
                 {"<< /Type /XObject /Subtype /Form /Resources << /XObject << /X1 5 0 R >> "
                  "/Font << /F << /Type /Font /BaseFont /Z#FF >> >> >> >>"}));
    EXPECT_EQ(failures, std::vector<RuleFailure>({{kFontFinding, id_of(5)}}));
}

// Ten nested arrays sit under /Deep. A limit of 8 makes inspection fail with ReferenceDepth while
// 11 accepts the chain, and preparation has to succeed under both limits because inspect_bytes
// expects it.
TEST(UnicodeNames, NestingBeyondTheDepthLimitFails) {
    std::string chain;
    for (int i = 0; i < 10; ++i) chain = "[" + chain + "]";
    const std::string bytes = one_page("<< /Deep " + chain + " >>", {});
    SafetyLimits limits;
    limits.max_reference_depth = 8;
    const auto shallow = inspect_bytes(bytes, limits);
    ASSERT_FALSE(shallow);
    EXPECT_EQ(shallow.error().kind, PdfErrorKind::ReferenceDepth);
    limits.max_reference_depth = 11;
    EXPECT_TRUE(inspect_bytes(bytes, limits));
}

// Runs full validation in exhaustive mode and keeps only rules whose id ends in -UNICODE-NAME-001,
// so other findings on the minimal document do not disturb these counts.
std::vector<ValidationFailure> name_rule(const std::string& bytes, ValidationProfile profile) {
    const auto report = validate_bytes_with_mode(bytes, profile, {}, ValidationMode::Exhaustive);
    EXPECT_TRUE(report) << report.error().display();
    std::vector<ValidationFailure> out;
    if (!report) return out;
    for (const auto& f : report->failures) {
        if (f.rule_id.ends_with("-UNICODE-NAME-001")) out.push_back(f);
    }
    return out;
}

// The same bad font is checked under four profiles. PDF/A-1b and PDF/UA-1 report nothing, while
// PDF/A-2b and PDF/A-3u each report one failure. For PDF/A-2b the rule id, message and object id
// are checked exactly, and a valid name gives no failure.
TEST(UnicodeNames, RuleForPdfA2AndPdfA3Only) {
    const std::string bytes = one_page("<< /Font << /F1 5 0 R >> >>",
                                       {"<< /Type /Font /Subtype /Type1 /BaseFont /Caf#E9 >>"});
    EXPECT_TRUE(name_rule(bytes, ValidationProfile::PdfA1b).empty());
    const auto a2 = name_rule(bytes, ValidationProfile::PdfA2b);
    ASSERT_EQ(a2.size(), 1u);
    EXPECT_EQ(a2[0].rule_id, "PDFA2B-UNICODE-NAME-001");
    EXPECT_EQ(a2[0].message, kFontFinding);
    EXPECT_EQ(a2[0].object_id, id_of(5));
    EXPECT_EQ(name_rule(bytes, ValidationProfile::PdfA3u).size(), 1u);
    EXPECT_TRUE(name_rule(bytes, ValidationProfile::PdfUa1).empty());

    const std::string clean = one_page("<< /Font << /F1 5 0 R >> >>",
                                       {"<< /Type /Font /Subtype /Type1 /BaseFont /Caf#C3#A9 >>"});
    EXPECT_TRUE(name_rule(clean, ValidationProfile::PdfA2b).empty());
}

}  // namespace
}  // namespace vorn
