#include <gtest/gtest.h>

#include "vorn/color/graphics.hpp"

namespace vorn {
namespace {

TEST(ContentRules, ReportedForPdfAOnlyInOrder) {
    ContentExecutionSummary content;
    content.undefined_operators = {{"abc", "page 2"}, {"xyz", "page 1/XObject /Fm0"}};
    content.inline_image_lzw_context = "page 1/inline image";
    content.inline_image_interpolate_context = "page 3/inline image";
    ValidationFailures out;
    validate_graphics(ValidationProfile::PdfA2b, {}, content, std::nullopt, out);
    ASSERT_EQ(out.entries.size(), 3u);
    EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-CONTENT-OPERATOR-001");
    EXPECT_EQ(out.entries[0].message,
              "content uses operators not defined by PDF 1.4: page 2: abc; page 1/XObject /Fm0: "
              "xyz");
    EXPECT_EQ(out.entries[1].message,
              "page 1/inline image declares the forbidden LZW inline-image filter");
    EXPECT_EQ(out.entries[2].rule_id, "PDFA1B-IMAGE-INTERPOLATE-001");
    EXPECT_EQ(out.entries[2].message,
              "page 3/inline image sets the forbidden true inline-image interpolation flag");
    EXPECT_EQ(out.failed_checks, 3u);

    content.inherited_resources = {
        RuleFailure{"page 1 refers to resources inherited from its page: F1", PdfObjectId{4, 0}}};
    content.icc_cmyk_overprint = {
        RuleFailure{"page 1 paints ICCBased CMYK with overprint mode 1 "
                    "and enabled overprinting",
                    PdfObjectId{4, 0}}};
    ValidationFailures pdfa1;
    validate_graphics(ValidationProfile::PdfA1b, {}, content, std::nullopt, pdfa1);
    EXPECT_EQ(pdfa1.entries.size(), 3u);  // the two content-summary rules are PDF/A-2/3 only
    ValidationFailures pdfa3;
    validate_graphics(ValidationProfile::PdfA3b, {}, content, std::nullopt, pdfa3);
    ASSERT_EQ(pdfa3.entries.size(), 5u);
    EXPECT_EQ(pdfa3.entries[0].rule_id, "PDFA1B-ICCBased-CMYK-OVERPRINT-001");
    EXPECT_EQ(pdfa3.entries[1].rule_id, "PDFA1B-CONTENT-RESOURCES-001");
    EXPECT_EQ(pdfa3.entries[1].object_id, (PdfObjectId{4, 0}));

    ValidationFailures ua;
    validate_graphics(ValidationProfile::PdfUa1, {}, content, std::nullopt, ua);
    EXPECT_TRUE(ua.is_empty());
}

}  // namespace
}  // namespace vorn
