/*
 * Tests the graphics inspector on small documents built with PdfBuilder and the graphics rules on
 * hand-filled summaries. Inspector tests build a page whose content selects a graphics state,
 * paints, or invokes XObjects. They execute it through the colour fixture and check which summary
 * list each finding lands in and under which object id. Rule tests fill each list with one tagged
 * finding and check which rule ids each profile emits and in what order.
 */
#include "vorn/color/graphics.hpp"

#include <gtest/gtest.h>

#include "color_fixture.hpp"
#include "vorn/color/color_rules.hpp"

namespace vorn {
namespace {

using testing::MinimalOptions;
using testing::PdfBuilder;

// Default limits. On error the failure is recorded and an empty summary is returned, so later
// expectations fail on their content instead of crashing.
GraphicsSummary inspect_ok(const ExecutedDocument& d) {
    auto summary = inspect_graphics(d.doc.get(), d.content, d.pages, {});
    EXPECT_TRUE(summary) << summary.error().display();
    return summary ? *summary : GraphicsSummary{};
}

// One page that selects the graphics state object 10, written as `extgstate`.
GraphicsSummary with_extgstate(const std::string& extgstate, const std::string& extra = "") {
    PdfBuilder b;
    MinimalOptions options;
    // The content fills a rectangle after `gs`, so the state in object 10 counts as used.
    options.contents = {"/GS0 gs 0 0 10 10 re f"};
    options.resources = "<< /ExtGState << /GS0 10 0 R >> >>";
    b.minimal_document(options);
    b.set(10, extgstate);
    // Object 11 is there for entries such as /G 11 0 R or /HT 11 0 R to resolve to.
    if (!extra.empty()) b.set(11, extra);
    return inspect_ok(execute_document(b.build()));
}

TEST(GraphicsInspector, ExtGStateEntries) {
    struct Case {
        const char* extgstate;
        // A pointer to member chooses which summary list a case checks, so one loop covers every
        // field.
        std::vector<RuleFailure> GraphicsSummary::*list;
        std::vector<std::string> expected;
    };
    using G = GraphicsSummary;
    // These cases pin down several boundaries. /Multiply is flagged only in the PDF/A-1 list, /Foo
    // in both lists, and an array /BM in neither here. /CA 1.0000005 passes as 1, while 0.999
    // fails. /RI is judged while /Intent is not.
    const Case cases[] = {
        {"<< /BM /Multiply >>",
         &G::blend_modes,
         {"used ExtGState dictionary has /BM /Multiply outside PDF/A-1's allowed set"}},
        {"<< /BM /Multiply >>", &G::blend_modes_pdfa2, {}},
        {"<< /BM /Foo >>",
         &G::blend_modes_pdfa2,
         {"used ExtGState dictionary has unsupported blend mode /Foo"}},
        {"<< /BM /Foo >>",
         &G::blend_modes,
         {"used ExtGState dictionary has /BM /Foo outside PDF/A-1's allowed set"}},
        {"<< /BM [/Multiply] >>", &G::blend_modes, {}},
        {"<< /BM /Compatible >>", &G::blend_modes, {}},
        {"<< /CA 1.0000005 /ca 1 >>", &G::stroke_alpha, {}},
        {"<< /CA 0.999 >>",
         &G::stroke_alpha,
         {"used ExtGState dictionary has stroke alpha 0.999 instead of 1"}},
        {"<< /ca 0 >>",
         &G::fill_alpha,
         {"used ExtGState dictionary has fill alpha 0 instead of 1"}},
        // Only the number 1.0 is full opacity (ISO 19005-1 6.4): a name that reads like it
        // is not.
        {"<< /ca /Half >>",
         &G::fill_alpha,
         {"used ExtGState dictionary has fill alpha /Half instead of 1"}},
        {"<< /CA /1.0 >>",
         &G::stroke_alpha,
         {"used ExtGState dictionary has stroke alpha /1.0 instead of 1"}},
        {"<< /ca true >>",
         &G::fill_alpha,
         {"used ExtGState dictionary has fill alpha true instead of 1"}},
        {"<< /RI /Foo /Intent /Perceptual >>",
         &G::rendering_intents,
         {"used ExtGState uses rendering intent /Foo"}},
        {"<< /RI /Saturation >>", &G::rendering_intents, {}},
        {"<< /TR /Identity >>", &G::transfer_functions, {"used ExtGState dictionary contains /TR"}},
        {"<< /TR2 /Default >>", &G::transfer_functions_2, {}},
        {"<< /TR2 /Identity >>",
         &G::transfer_functions_2,
         {"used ExtGState dictionary has /TR2 other than /Default"}},
        {"<< /SMask /None >>", &G::extgstate_soft_masks, {}},
        {"<< /SMask << /S /Luminosity /G 11 0 R >> >>",
         &G::extgstate_soft_masks,
         {"used ExtGState dictionary has /SMask other than /None"}},
        // Used and indirect: found both where it is used and by the scan of all objects.
        {"<< /HTP [1 1] >>",
         &G::extgstate_htp,
         {"a used ExtGState dictionary contains /HTP", "an ExtGState dictionary contains /HTP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extgstate);
        // Every case gets an empty dictionary as object 11, so the soft-mask case's /G reference
        // resolves.
        const GraphicsSummary s = with_extgstate(c.extgstate, "<< >>");
        EXPECT_EQ(descriptions(s.*c.list), c.expected);
        // Each finding names the graphics state in object 10, not the page that uses it.
        for (const RuleFailure& f : s.*c.list) EXPECT_EQ(f.object_id, (PdfObjectId{10, 0}));
    }
}

TEST(GraphicsInspector, Halftones) {
    // A type 5 halftone: the primary colorant may not have a transfer function, a spot
    // colorant must, Default may do either; the root is checked as a halftone of its own.
    const GraphicsSummary type5 =
        with_extgstate("<< /HT 11 0 R >>",
                       "<< /Type /Halftone /HalftoneType 5 /TransferFunction /Identity "
                       "/Cyan << /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round "
                       "/TransferFunction /Identity >> "
                       "/Spot1 << /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round >> "
                       "/Default << /HalftoneType 1 /Frequency 60 /Angle 0 /SpotFunction /Round "
                       "/TransferFunction /Identity >> >>");
    // Root, Cyan and Spot1 are flagged in that order. Default passes with a transfer function, and
    // Spot1 fails without one.
    EXPECT_EQ(
        descriptions(type5.halftone_transfer_functions),
        (std::vector<std::string>{"a root halftone has an invalid /TransferFunction entry",
                                  "a /Cyan halftone has an invalid /TransferFunction entry",
                                  "a /Spot1 halftone has an invalid /TransferFunction entry"}));
    // The findings name the graphics state that selected the halftone.
    EXPECT_EQ(type5.halftone_transfer_functions[1].object_id, (PdfObjectId{10, 0}));
    // A type 5 root whose components are type 1 gives no halftone-type finding.
    EXPECT_TRUE(type5.halftone_types.empty());

    // Type 6 is a stream, so only the use finds it; a dictionary with a name is also found by
    // the scan, used or not.
    PdfBuilder b;
    MinimalOptions options;
    // The state is a direct dictionary in the resources, so it has no object id of its own.
    options.contents = {"/GS0 gs"};
    options.resources = "<< /ExtGState << /GS0 << /HT 10 0 R >> >> >>";
    b.minimal_document(options);
    b.set_stream(10, "<< /Type /Halftone /HalftoneType 6 /Width 1 /Height 1 >>", "x");
    // Objects 11 and 12 are never used by the page. Object 11 is found for its /HalftoneName and
    // object 12 for type 16, both by the scan of all objects.
    b.set(11, "<< /Type /Halftone /HalftoneType 1 /HalftoneName (Round) >>");
    b.set(12, "<< /HalftoneType 16 >>");
    const GraphicsSummary s = inspect_ok(execute_document(b.build()));
    EXPECT_EQ(
        descriptions(s.halftone_types),
        (std::vector<std::string>{"a halftone dictionary has /HalftoneType 6 instead of 1 or 5",
                                  "a halftone dictionary has /HalftoneType 16 instead of 1 or 5"}));
    EXPECT_EQ(s.halftone_types[0].object_id, std::nullopt);  // a direct graphics state
    // The scanned dictionary is reported under its own id.
    EXPECT_EQ(s.halftone_types[1].object_id, (PdfObjectId{12, 0}));
    EXPECT_EQ(descriptions(s.halftone_names),
              std::vector<std::string>{"a halftone dictionary contains /HalftoneName"});
}

// Five pages select the same indirect state, and the shared visit yields one finding under id 20.
TEST(GraphicsInspector, SharedGraphicsStateInspectedOnce) {
    PdfBuilder b;
    MinimalOptions options;
    options.pages = 5;
    options.contents = {"/GS0 gs"};
    options.resources = "<< /ExtGState << /GS0 20 0 R >> >>";
    b.minimal_document(options);
    b.set(20, "<< /TR /Identity >>");
    const GraphicsSummary s = inspect_ok(execute_document(b.build()));
    ASSERT_EQ(s.transfer_functions.size(), 1u);
    EXPECT_EQ(s.transfer_functions[0].object_id, (PdfObjectId{20, 0}));
}

TEST(GraphicsInspector, TransparencyOfPagesFormsAndImages) {
    PdfBuilder b;
    MinimalOptions options;
    options.contents = {"/Fm0 Do /Im0 Do"};
    options.resources = "<< /XObject << /Fm0 10 0 R /Im0 11 0 R >> >>";
    // The page group has no /CS, while the form's group names /DeviceRGB.
    options.page_extra = "/Group << /S /Transparency >>";
    b.minimal_document(options);
    b.set_stream(10,
                 "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] "
                 "/Group << /S /Transparency /CS /DeviceRGB >> >>",
                 "");
    // The image carries both a soft mask (object 12) and an unknown /Intent, so it feeds two lists
    // at once.
    b.set_stream(11,
                 "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                 "/ColorSpace /DeviceGray /SMask 12 0 R /Intent /Foo >>",
                 std::string(1, '\0'));
    b.set_stream(12,
                 "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                 "/ColorSpace /DeviceGray >>",
                 std::string(1, '\0'));
    const GraphicsSummary s = inspect_ok(execute_document(b.build()));
    // Both groups are reported, the invoked form before the page.
    EXPECT_EQ(descriptions(s.transparency_groups),
              (std::vector<std::string>{"invoked Form contains a transparency group",
                                        "page contains a transparency group"}));
    EXPECT_EQ(descriptions(s.xobject_soft_masks),
              std::vector<std::string>{"invoked XObject dictionary contains /SMask"});
    EXPECT_EQ(s.xobject_soft_masks[0].object_id, (PdfObjectId{11, 0}));
    EXPECT_EQ(descriptions(s.rendering_intents),
              std::vector<std::string>{"invoked image uses rendering intent /Foo"});
    // The page group has no blending colour space and the page paints a soft-masked image.
    EXPECT_EQ(descriptions(s.pages_with_transparency_missing_cs),
              std::vector<std::string>{
                  "page contains transparency without a /Group /CS blending colour space"});
    EXPECT_EQ(s.pages_with_transparency_missing_cs[0].object_id, (PdfObjectId{3, 0}));
}

// Each list holds one finding whose text is a tag, so messages show which list fed which rule.
TEST(GraphicsRules, ProfilesAndOrder) {
    GraphicsSummary g;
    const auto one = [](const char* text) {
        return std::vector<RuleFailure>{{text, std::nullopt}};
    };
    g.transfer_functions = one("tr");
    g.transfer_functions_2 = one("tr2");
    g.rendering_intents = one("ri");
    g.extgstate_soft_masks = one("smask");
    g.xobject_soft_masks = one("xsmask");
    g.transparency_groups = one("group");
    g.pages_with_transparency_missing_cs = one("cs");
    g.blend_modes = one("bm1");
    g.blend_modes_pdfa2 = one("bm2");
    g.stroke_alpha = one("CA");
    g.fill_alpha = one("ca");
    g.extgstate_htp = one("htp");
    g.halftone_types = one("type");
    g.halftone_names = one("name");
    g.halftone_transfer_functions = one("tf");
    ContentExecutionSummary content;
    content.icc_cmyk_overprint = one("op");
    content.inherited_resources = one("inherited");

    ValidationFailures pdfa1;
    // PDF/A-1b emits nine rules in this order. The CS, HTP, halftone, overprint and
    // inherited-resource lists give nothing under this profile.
    validate_graphics(ValidationProfile::PdfA1b, g, content, std::nullopt, pdfa1);
    EXPECT_EQ(
        rule_ids(pdfa1),
        (std::vector<std::string>{
            "PDFA1B-EXTGSTATE-TR-001", "PDFA1B-EXTGSTATE-TR2-001", "PDFA1B-RENDERING-INTENT-001",
            "PDFA1B-EXTGSTATE-SMASK-001", "PDFA1B-XOBJECT-SMASK-001",
            "PDFA1B-TRANSPARENCY-GROUP-001", "PDFA1B-EXTGSTATE-BLEND-MODE-001",
            "PDFA1B-EXTGSTATE-STROKE-ALPHA-001", "PDFA1B-EXTGSTATE-FILL-ALPHA-001"}));
    // Entry 6, the blend-mode rule, carries the PDF/A-1 list.
    EXPECT_EQ(pdfa1.entries[6].message, "bm1");

    // PDF/A-2 drops the soft-mask, group and alpha rules, adds the CS, HTP, halftone, overprint
    // and resource rules, and keeps the PDF/A-1B ids.
    const std::vector<std::string> pdfa2_ids = {"PDFA1B-EXTGSTATE-TR-001",
                                                "PDFA1B-EXTGSTATE-TR2-001",
                                                "PDFA1B-RENDERING-INTENT-001",
                                                "PDFA1B-EXTGSTATE-BLEND-MODE-001",
                                                "PDFA1B-TRANSPARENCY-GROUP-CS-001",
                                                "PDFA1B-EXTGSTATE-HTP-001",
                                                "PDFA1B-HALFTONE-TYPE-001",
                                                "PDFA1B-HALFTONE-NAME-001",
                                                "PDFA1B-ICCBased-CMYK-OVERPRINT-001",
                                                "PDFA1B-CONTENT-RESOURCES-001",
                                                "PDFA1B-HALFTONE-TRANSFER-FUNCTION-001"};
    ValidationFailures pdfa2;
    validate_graphics(ValidationProfile::PdfA2b, g, content, std::nullopt, pdfa2);
    EXPECT_EQ(rule_ids(pdfa2), pdfa2_ids);
    // Under PDF/A-2 the same blend-mode rule carries the PDF/A-2 list instead.
    EXPECT_EQ(pdfa2.entries[3].message, "bm2");

    // An output intent supplies the blending colour space.
    ValidationFailures with_intent;
    // With an output intent colour space given, only the missing-CS rule disappears, and the order
    // of the rest is unchanged.
    validate_graphics(ValidationProfile::PdfA3b, g, content, std::string("RGB "), with_intent);
    std::vector<std::string> without_cs = pdfa2_ids;
    std::erase(without_cs, "PDFA1B-TRANSPARENCY-GROUP-CS-001");
    EXPECT_EQ(rule_ids(with_intent), without_cs);

    ValidationFailures ua;
    // PDF/UA-1 reports none of the graphics rules, even with every list filled.
    validate_graphics(ValidationProfile::PdfUa1, g, content, std::nullopt, ua);
    EXPECT_TRUE(ua.is_empty());
}

TEST(ContentRules, ReportedForPdfAOnlyInOrder) {
    ContentExecutionSummary content;
    content.undefined_operators = {{"abc", "page 2"}, {"xyz", "page 1/XObject /Fm0"}};
    content.inline_image_lzw_context = "page 1/inline image";
    content.inline_image_interpolate_context = "page 3/inline image";
    ValidationFailures out;
    validate_graphics(ValidationProfile::PdfA2b, {}, content, std::nullopt, out);
    ASSERT_EQ(out.entries.size(), 3u);
    EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-CONTENT-OPERATOR-001");
    // Contexts are joined in the order given, page 2 before page 1, each as context, colon and
    // operator, separated by semicolons.
    EXPECT_EQ(out.entries[0].message,
              "content uses operators not defined by PDF 1.4: page 2: abc; page 1/XObject /Fm0: "
              "xyz");
    EXPECT_EQ(out.entries[1].message,
              "page 1/inline image declares the forbidden LZW inline-image filter");
    EXPECT_EQ(out.entries[2].rule_id, "PDFA1B-IMAGE-INTERPOLATE-001");
    EXPECT_EQ(out.entries[2].message,
              "page 3/inline image sets the forbidden true inline-image interpolation flag");
    // Each of the three entries counts as one failed check.
    EXPECT_EQ(out.failed_checks, 3u);

    ValidationFailures ua;
    // The content rules are PDF/A-only as well.
    validate_graphics(ValidationProfile::PdfUa1, {}, content, std::nullopt, ua);
    EXPECT_TRUE(ua.is_empty());
}

}  // namespace
}  // namespace vorn
