#include <gtest/gtest.h>

#include "vorn/fonts/font_embedding.hpp"

namespace vorn {
namespace {

TEST(FontDictionaryRules, GraphicsStateNestingCarriedOver) {
    ContentExecutionSummary execution;
    execution.excessive_graphics_state_nesting = {
        RuleFailure{"page 1 reaches graphics-state nesting depth 29", PdfObjectId{4, 0}},
        RuleFailure{"page 1 reaches graphics-state nesting depth 30", PdfObjectId{4, 0}}};
    const FontEmbeddingSummary summary = inspect_font_embedding(execution);
    ValidationFailures out;
    validate_font_dictionaries(ValidationProfile::PdfA1b, summary, out);
    ASSERT_EQ(out.entries.size(), 1u);
    EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-GRAPHICS-STATE-NESTING-001");
    EXPECT_EQ(out.entries[0].message, "page 1 reaches graphics-state nesting depth 29");
    EXPECT_EQ(out.entries[0].object_id, std::nullopt);  // the two findings differ
    EXPECT_EQ(out.failed_checks, 2u);

    ValidationFailures ua;
    validate_font_dictionaries(ValidationProfile::PdfUa1, summary, ua);
    EXPECT_TRUE(ua.is_empty());
}

}  // namespace
}  // namespace vorn
