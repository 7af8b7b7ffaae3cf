/*
 * Exercises form inspection and the form rules. Each test builds a small PDF with the fixture
 * builders, loads it into a document and page list, runs inspect_forms over them, and checks which
 * RuleFailure lists the returned FormSummary fills. Table-driven cases cover /NeedAppearances
 * values, XFA packet choice and dynamicRender detection, widget appearance and structure checks,
 * and /TU inheritance and language. The decode-size and reference-depth limits turn into errors
 * rather than findings. The last test feeds a hand-filled summary straight to validate_forms to
 * see which lists become PDF/A rule entries.
 */
#include "vorn/interactive/forms.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "interactive_fixture.hpp"
#include "vorn/interactive/interactive_rules.hpp"

namespace vorn {
namespace {

using testing::interactive_document;
using testing::LoadedPages;
using testing::PdfBuilder;

// Lets each test pass raw bytes to inspect_forms. The local LoadedPages holds the document that
// its page list views, so both stay alive for the whole call.
Result<FormSummary> inspect(const std::string& bytes, const SafetyLimits& limits = {}) {
    const LoadedPages loaded(bytes);
    return inspect_forms(loaded.doc.get(), loaded.pages, limits, true);
}

// On an inspection error this records a test failure carrying the error text and returns an empty
// summary. The caller's expectations then still run, and report against empty lists.
FormSummary inspect_ok(const std::string& bytes) {
    auto s = inspect(bytes);
    if (!s) {
        ADD_FAILURE() << s.error().display();
        return {};
    }
    return std::move(*s);
}

TEST(Forms, NeedAppearances) {
    struct Case {
        std::string_view value;
        bool finding;
    };
    // An absent key, false and null give no finding, while true and any non-boolean value (a
    // number or a name) do. The empty value means the key is left out altogether, not written as
    // empty.
    const Case cases[] = {
        {"", false}, {"false", false}, {"null", false}, {"true", true}, {"1", true}, {"/Yes", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::string form = "<< /Fields []";
        if (!c.value.empty()) form += " /NeedAppearances " + std::string(c.value);
        const FormSummary s =
            inspect_ok(interactive_document({{10, form + " >>"}}, "", "/AcroForm 10 0 R"));
        if (!c.finding) {
            EXPECT_TRUE(s.invalid_need_appearances.empty());
            continue;
        }
        EXPECT_EQ(s.invalid_need_appearances,
                  (std::vector<RuleFailure>{
                      {"the catalog AcroForm has /NeedAppearances true or a non-boolean value",
                       PdfObjectId{10, 0}}}));
    }
}

// Places the body inside the config/acrobat/acrobat7 nesting, so the dynamicRender element the
// cases vary sits at the same path each time.
std::string xfa_config(std::string_view body) {
    return "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"><config><acrobat><acrobat7>" +
           std::string(body) + "</acrobat7></acrobat></config></xdp:xdp>";
}

TEST(Forms, DynamicXfa) {
    // required marks a dynamic form. The padded value is not trimmed before comparison, so its
    // leading space makes it non-dynamic. plain uses another value and is never dynamic.
    const std::string required = xfa_config("<dynamicRender>required</dynamicRender>");
    const std::string padded = xfa_config("<dynamicRender> required</dynamicRender>");
    const std::string plain = xfa_config("<dynamicRender>interactive</dynamicRender>");
    struct Case {
        std::string_view name;
        std::string xfa;  // the XFA value; streams 20 and 21 hold the packets below
        std::string first;
        std::string second;
        bool dynamic;
    };
    // When a config packet exists, only that packet is read, so required in template is ignored.
    // Without a config packet, any packet counts. A lone stream is read directly, and a
    // dynamicRender element under another namespace still counts. Malformed XML and an /XFA string
    // that is neither stream nor array give no finding.
    const Case cases[] = {
        {"config packet", "[(config) 20 0 R (template) 21 0 R]", required, plain, true},
        {"template ignored beside a config packet", "[(template) 21 0 R (config) 20 0 R]", plain,
         required, false},
        {"any packet without a config packet", "[(template) 20 0 R (datasets) 21 0 R]", plain,
         required, true},
        {"a single stream", "20 0 R", required, "", true},
        {"leading space", "20 0 R", padded, "", false},
        {"other namespace", "20 0 R",
         "<a xmlns:x=\"urn:x\"><x:dynamicRender>required</x:dynamicRender></a>", "", true},
        {"not well-formed", "20 0 R", "<config><dynamicRender>required</config>", "", false},
        {"not a stream or array", "(config)", required, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.minimal_document({.catalog_extra = "/AcroForm << /Fields [] /XFA " + c.xfa + " >>"});
        // Stream 20 is stored Flate-compressed, so detection works on decoded content. Stream 21
        // is stored unfiltered.
        b.set_stream(20, "<< >>", c.first, {.filters = {"FlateDecode"}});
        b.set_stream(21, "<< >>", c.second);
        const FormSummary s = inspect_ok(b.build());
        EXPECT_EQ(s.dynamic_xfa_forms.size(), c.dynamic ? 1u : 0u);
    }
}

TEST(Forms, XfaPastTheDecodeLimit) {
    PdfBuilder b;
    b.minimal_document({.catalog_extra = "/AcroForm << /Fields [] /XFA 20 0 R >>"});
    // The stream decodes to exactly 4096 bytes. A limit of 4096 passes, and 4095 is one byte short
    // and must fail with XfaDecodeLimit rather than return a summary, so the limit is inclusive.
    b.set_stream(20, "<< >>", std::string(4096, ' '), {.filters = {"FlateDecode"}});
    const std::string bytes = b.build();
    for (const std::uint64_t limit : {4096u, 4095u}) {
        SCOPED_TRACE(limit);
        SafetyLimits limits;
        limits.max_decoded_stream_size = limit;
        auto s = inspect(bytes, limits);
        if (limit == 4096u) {
            EXPECT_TRUE(s) << s.error().display();
        } else {
            ASSERT_FALSE(s);
            EXPECT_EQ(s.error().kind, PdfErrorKind::XfaDecodeLimit);
        }
    }
}

TEST(Forms, Widgets) {
    struct Case {
        std::string_view name;
        std::string widget;
        std::size_t without_appearance;
        std::size_t untagged;
    };
    // A zero-area rect is exempt from the appearance check. An /AP that is a stream rather than a
    // dictionary counts as missing, and a hidden widget (/F 2) still needs one. untagged is the
    // expected count for both structure lists, where the hidden widget and the non-widget
    // annotation are not counted.
    const Case cases[] = {
        {"zero size without AP", "<< /Subtype /Widget /Rect [0 0 0 0] >>", 0, 1},
        {"AP that is a stream", "<< /Subtype /Widget /Rect [0 0 10 10] /AP 30 0 R >>", 1, 1},
        {"AP dictionary", "<< /Subtype /Widget /Rect [0 0 10 10] /AP << /N 30 0 R >> >>", 0, 1},
        {"hidden and without AP", "<< /Subtype /Widget /F 2 /Rect [0 0 10 10] >>", 1, 0},
        {"not a widget", "<< /Subtype /Text /Rect [0 0 10 10] >>", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.minimal_document({.page_extra = "/Annots [10 0 R]"});
        b.set(10, c.widget);
        // Object 30 is the form XObject that the /AP cases point to.
        b.set_stream(30, "<< /Subtype /Form /BBox [0 0 1 1] >>", "");
        const FormSummary s = inspect_ok(b.build());
        EXPECT_EQ(s.widgets_without_appearances.size(), c.without_appearance);
        EXPECT_EQ(s.widgets_not_nested_in_form.size(), c.untagged);
        EXPECT_EQ(s.widgets_missing_tu_or_alt.size(), c.untagged);
    }
    // A second document checks the exact messages. Annotation index 0 and page 1 come from the
    // single /Annots entry on the only page.
    const FormSummary s = inspect_ok(
        interactive_document({{10, "<< /Subtype /Widget /Rect [0 0 10 10] >>"}}, "[10 0 R]"));
    EXPECT_EQ(
        s.widgets_without_appearances,
        (std::vector<RuleFailure>{
            {"Widget annotation 0 on page 1 has no appearance dictionary", PdfObjectId{10, 0}}}));
    EXPECT_EQ(s.widgets_not_nested_in_form[0].description,
              "Widget annotation 0 on page 1 is not nested within a Form structure element");
    EXPECT_EQ(s.widgets_missing_tu_or_alt[0].description,
              "Widget annotation 0 on page 1 has neither a non-empty inherited /TU entry nor a "
              "non-empty /Alt entry in its enclosing structure element");
}

TEST(Forms, WidgetDescriptionFromItsField) {
    // Radio-button kids carry no /FT; the field that has it supplies /TU.
    struct Case {
        std::string_view name;
        std::string field;
        bool described;
    };
    const Case cases[] = {
        {"field with FT and TU", "<< /FT /Btn /T (choice) /TU (Pick one) /Kids [10 0 R] >>", true},
        {"empty TU", "<< /FT /Btn /T (choice) /TU () /Kids [10 0 R] >>", false},
        {"TU inherited from above the field",
         "<< /FT /Btn /T (choice) /Parent 12 0 R /Kids [10 0 R] >>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Widget 10 names field 11 as its parent. In the third case, field 11 in turn names 12,
        // whose /TU is inherited. In the first two cases 11 has no /Parent, so an empty /TU there
        // has nothing above it to fall back on.
        const FormSummary s = inspect_ok(
            interactive_document({{10, "<< /Subtype /Widget /Parent 11 0 R /Rect [0 0 0 0] >>"},
                                  {11, c.field},
                                  {12, "<< /T (group) /TU (Group) /Kids [11 0 R] >>"}},
                                 "[10 0 R]", "/AcroForm << /Fields [11 0 R] >>"));
        EXPECT_EQ(s.widgets_missing_tu_or_alt.empty(), c.described);
    }
}

TEST(Forms, FieldDescriptionLanguage) {
    const std::string fields = "/AcroForm << /Fields [10 0 R << /T (inline) /TU (Inline) >>] >>";
    // Field 12 lists field 10 as a kid, forming a cycle back to 10. Each field is reported once,
    // so the walk does not revisit 10. Child index 1 for object 12 counts the widget kid 11 at
    // index 0.
    const std::map<int, std::string> objects = {
        // The kid without /T is a widget, not a field: its /TU is not examined.
        {10, "<< /T (a) /TU (Name) /Kids [11 0 R 12 0 R] >>"},
        {11, "<< /Subtype /Widget /TU (Widget) >>"},
        {12, "<< /T (b) /TU (Sub) /Kids [10 0 R] >>"},
    };
    const FormSummary s = inspect_ok(interactive_document(objects, "", fields));
    const std::string tail = " has /TU without an associated structure or catalog /Lang";
    // The inline field dictionary in /Fields has no object number, so its failure carries nullopt.
    EXPECT_EQ(s.tu_language_failures,
              (std::vector<RuleFailure>{{"AcroForm field 0" + tail, PdfObjectId{10, 0}},
                                        {"AcroForm field 0 child 1" + tail, PdfObjectId{12, 0}},
                                        {"AcroForm field 1" + tail, std::nullopt}}));
    const FormSummary with_lang =
        inspect_ok(interactive_document(objects, "", fields + " /Lang (en)"));
    EXPECT_TRUE(with_lang.tu_language_failures.empty());
}

TEST(Forms, FieldTreeDeeperThanTheLimit) {
    std::map<int, std::string> objects;
    // Builds a chain in which objects 10 through 20 each hold the next as their only kid, which is
    // 10 kid links. A depth limit of 10 suffices, and 9 fails with ReferenceDepth.
    for (int n = 10; n < 20; ++n) {
        objects[n] = "<< /T (f) /Kids [" + std::to_string(n + 1) + " 0 R] >>";
    }
    objects[20] = "<< /T (leaf) >>";
    const std::string bytes = interactive_document(objects, "", "/AcroForm << /Fields [10 0 R] >>");
    for (const std::uint64_t depth : {10u, 9u}) {
        SCOPED_TRACE(depth);
        SafetyLimits limits;
        limits.max_reference_depth = depth;
        auto s = inspect(bytes, limits);
        if (depth == 10u) {
            EXPECT_TRUE(s) << s.error().display();
        } else {
            ASSERT_FALSE(s);
            EXPECT_EQ(s.error().kind, PdfErrorKind::ReferenceDepth);
        }
    }
}

TEST(FormRules, PdfaLists) {
    FormSummary s;
    s.invalid_need_appearances = {
        {"the catalog AcroForm has /NeedAppearances true or a non-boolean value", std::nullopt}};
    s.widgets_without_appearances = {
        {"Widget annotation 0 on page 1 has no appearance dictionary", PdfObjectId{10, 0}}};
    s.dynamic_xfa_forms = {{"the catalog AcroForm contains dynamic XFA", std::nullopt}};
    ValidationFailures out;
    // Three lists are filled, but only two entries come out, in list order. The dynamic XFA list
    // adds no PDF/A-1b entry here, and object ids carry over from each RuleFailure.
    validate_forms(s, out);
    ASSERT_EQ(out.entries.size(), 2u);
    EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-ACROFORM-NEED-APPEARANCES-001");
    EXPECT_EQ(out.entries[1].rule_id, "PDFA1B-WIDGET-APPEARANCE-001");
    EXPECT_EQ(out.entries[1].object_id, (PdfObjectId{10, 0}));
}

}  // namespace
}  // namespace vorn
