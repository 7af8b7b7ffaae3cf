#include <gtest/gtest.h>

#include "../model/pdf_builder_fixture.hpp"
#include "vorn/fonts/font_embedding.hpp"

namespace vorn {
namespace {

TEST(FontDictionaryRules, GraphicsStateNestingCarriedOver) {
    testing::PdfBuilder b;
    b.minimal_document();
    const Loaded doc = load_ok(b.build());
    ContentExecutionSummary execution;
    execution.excessive_graphics_state_nesting = {
        RuleFailure{"page 1 reaches graphics-state nesting depth 29", PdfObjectId{4, 0}},
        RuleFailure{"page 1 reaches graphics-state nesting depth 30", PdfObjectId{4, 0}}};
    auto summary = inspect_font_embedding(doc.get(), execution, {});
    ASSERT_TRUE(summary) << summary.error().display();
    ValidationFailures out;
    validate_font_dictionaries(ValidationProfile::PdfA1b, *summary, out);
    ASSERT_EQ(out.entries.size(), 1u);
    EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-GRAPHICS-STATE-NESTING-001");
    EXPECT_EQ(out.entries[0].message, "page 1 reaches graphics-state nesting depth 29");
    EXPECT_EQ(out.entries[0].object_id, std::nullopt);  // the two findings differ
    EXPECT_EQ(out.failed_checks, 2u);

    ValidationFailures ua;
    validate_font_dictionaries(ValidationProfile::PdfUa1, *summary, ua);
    EXPECT_TRUE(ua.is_empty());
}

TEST(FontDictionaryRules, TableOrder) {
    FontEmbeddingSummary summary;
    summary.excessive_graphics_state_nesting = {
        RuleFailure{"page 1 reaches graphics-state nesting depth 29", PdfObjectId{4, 0}}};
    summary.oversized_cmap_cids = {RuleFailure{
        "embedded CMap stream 9 0 contains a CID greater than 65,535", PdfObjectId{9, 0}}};
    for (const ValidationProfile profile : {ValidationProfile::PdfA1b, ValidationProfile::PdfA3u}) {
        ValidationFailures out;
        validate_font_dictionaries(profile, summary, out);
        ASSERT_EQ(out.entries.size(), 2u);
        EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-CMAP-MAX-CID-001");
        EXPECT_EQ(out.entries[0].object_id, (PdfObjectId{9, 0}));
        EXPECT_EQ(out.entries[1].rule_id, "PDFA1B-GRAPHICS-STATE-NESTING-001");
    }
}

}  // namespace
}  // namespace vorn
