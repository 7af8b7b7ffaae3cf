/*
 * Tests how a CIDFont's /W array and /DW default become per-CID widths. Each case builds a minimal
 * document whose object 10 is the font dictionary, parses it with parse_cid_widths and queries
 * width_for. The cases check group precedence, the default, and how malformed groups cut the
 * reading short.
 */
#include "vorn/fonts/cid_metrics.hpp"

#include <gtest/gtest.h>

#include "../model/pdf_builder_fixture.hpp"

namespace vorn {
namespace {

using testing::MinimalOptions;
using testing::PdfBuilder;

// Object 11 holds a /W array and object 12 the number 333, so a font can reach either by
// reference. A failed parse is flagged and then returns an empty CidWidths.
CidWidths widths_of(const std::string& cidfont) {
    PdfBuilder b;
    b.minimal_document(MinimalOptions{});
    b.set(10, cidfont);
    b.set(11, "[7 [600]]");
    b.set(12, "333");
    const Loaded doc = load_ok(b.build());
    auto widths = parse_cid_widths(doc.get(), *doc.object(PdfObjectId{10, 0}), {});
    EXPECT_TRUE(widths);
    return widths ? *widths : CidWidths{};
}

TEST(CidWidths, GroupsInOrderThenTheDefault) {
    const CidWidths w =
        widths_of("<< /DW 12 0 R /W [1 [500 /x 700] 2 5 800 1 9 100 65535 [10 20]] >>");
    EXPECT_EQ(w.default_width, 333);
    EXPECT_FALSE(w.truncated);
    EXPECT_EQ(w.width_for(1), 500);
    // A Singles entry that is not a number gives no width, though a later group covers it.
    EXPECT_EQ(w.width_for(2), std::nullopt);
    EXPECT_EQ(w.width_for(3), 700);
    EXPECT_EQ(w.width_for(4), 800);
    EXPECT_EQ(w.width_for(6), 100);
    // CID 10 lies in no group, so the indirect /DW 12 0 R gives 333.
    EXPECT_EQ(w.width_for(10), 333);
    EXPECT_EQ(w.width_for(65535), 10);
    EXPECT_EQ(w.width_for(0), 333);
}

TEST(CidWidths, DamageStopsTheReadingAndTheDefault) {
    struct Case {
        const char* name;
        std::string font;
        std::optional<double> cid_1, cid_50;
        bool truncated;
    };
    // Once a group is damaged, groups read before it still answer (CID 1 gives 5), but the default
    // is dropped too, so CID 50 has no width.
    const Case cases[] = {
        {"CID above 65,535", "<< /DW 1 /W [1 [5] 70000 [6]] >>", 5, std::nullopt, true},
        {"CID that is not an integer", "<< /DW 1 /W [1 [5] /a [6]] >>", 5, std::nullopt, true},
        {"range without a width", "<< /DW 1 /W [1 [5] 40 60] >>", 5, std::nullopt, true},
        {"referenced group", "<< /W 11 0 R >>", std::nullopt, std::nullopt, false},
        {"no /W", "<< /DW 2.5 >>", 2.5, 2.5, false},
        {"/DW not a number", "<< /DW /x /W [] >>", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CidWidths w = widths_of(c.font);
        EXPECT_EQ(w.truncated, c.truncated);
        EXPECT_EQ(w.width_for(1), c.cid_1);
        EXPECT_EQ(w.width_for(50), c.cid_50);
    }
    EXPECT_EQ(widths_of("<< /W 11 0 R >>").width_for(7), 600);
}

}  // namespace
}  // namespace vorn
