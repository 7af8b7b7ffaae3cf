/*
 * Tests inspect_font_embedding against a hand-built ContentExecutionSummary. The embedded CMap
 * scan runs whether or not font inspection is requested. The total decoded-size limit counts a
 * font's ToUnicode stream on top of the content bytes already decoded.
 */
#include "vorn/fonts/font_embedding.hpp"

#include <gtest/gtest.h>

#include "../model/pdf_builder_fixture.hpp"
#include "vorn/content/executor.hpp"

namespace vorn {
namespace {

using testing::MinimalOptions;
using testing::PdfBuilder;

// A page showing text with an unembedded TrueType font, and an embedded CMap stream that no
// font uses and that names a CID above 65,535.
std::string document() {
    PdfBuilder b;
    MinimalOptions options;
    options.contents = {"BT /F1 12 Tf (A) Tj ET"};
    options.resources = "<< /Font << /F1 10 0 R >> >>";
    b.minimal_document(options);
    // The font dictionary has /Widths but no font program of its own.
    b.set(10,
          "<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 65 /LastChar 65 "
          "/Widths [1] >>");
    b.set_stream(11, "<< /Type /CMap /CMapName /Wide-H >>",
                 "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                 "1 begincidchar <0001> 70000 endcidchar\n");
    return b.build();
}

TEST(FontInspection, OnlyTheCmapScanRunsWhenNoFontIsUsed) {
    const Loaded doc = load_ok(document());
    ContentExecutionSummary execution;
    // The execution summary is filled in by hand as if the content had shown "A" with font object
    // 10, so no content executor runs.
    execution.fonts.push_back(FontUse{ResourceKey::indirect(PdfObjectId{10, 0}),
                                      PdfObject::reference(PdfObjectId{10, 0}),
                                      "font object 10 0",
                                      0,
                                      "A",
                                      {},
                                      std::nullopt});
    // With inspect_fonts false the font gives no failures, yet CMap stream 11 is still reported.
    for (const bool inspect_fonts : {false, true}) {
        SCOPED_TRACE(inspect_fonts ? "fonts inspected" : "fonts not applicable");
        auto summary = inspect_font_embedding(doc.get(), execution, {}, inspect_fonts);
        ASSERT_TRUE(summary) << summary.error().display();
        ASSERT_EQ(summary->oversized_cmap_cids.size(), 1u);
        EXPECT_EQ(summary->oversized_cmap_cids[0].description,
                  "embedded CMap stream 11 0 contains a CID greater than 65,535");
        EXPECT_EQ(summary->failures.size(), inspect_fonts ? 1u : 0u);
    }
}

TEST(FontInspection, TotalDecodedBytesIncludeTheContent) {
    PdfBuilder b;
    MinimalOptions options;
    options.contents = {"BT /F1 12 Tf (A) Tj ET"};
    options.resources = "<< /Font << /F1 10 0 R >> >>";
    b.minimal_document(options);
    b.set(10, "<< /Type /Font /Subtype /Type1 /BaseFont /F /ToUnicode 11 0 R >>");
    const std::string to_unicode = "1 beginbfchar <41> <0041> endbfchar";
    b.set_stream(11, "<< >>", to_unicode);
    const Loaded doc = load_ok(b.build());
    ContentExecutionSummary execution;
    execution.fonts.push_back(FontUse{ResourceKey::indirect(PdfObjectId{10, 0}),
                                      PdfObject::reference(PdfObjectId{10, 0}),
                                      "font object 10 0",
                                      0,
                                      "A",
                                      {},
                                      std::nullopt});
    // The budget covers the content bytes plus the ToUnicode stream. Content of 1000 minus the
    // stream's size fills it exactly and passes, and one more byte fails with
    // TotalDecodedStreamLimit.
    SafetyLimits limits;
    limits.max_total_decoded_content_size = 1000;
    execution.decoded_content_bytes = 1000 - to_unicode.size();
    EXPECT_TRUE(inspect_font_embedding(doc.get(), execution, limits, true));
    execution.decoded_content_bytes += 1;
    auto over = inspect_font_embedding(doc.get(), execution, limits, true);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, PdfErrorKind::TotalDecodedStreamLimit);
}

}  // namespace
}  // namespace vorn
