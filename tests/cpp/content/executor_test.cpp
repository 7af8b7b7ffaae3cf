/*
 * Tests for execute_content, which runs every page's content and whatever it invokes (forms,
 * tiling patterns, Type 3 glyphs, annotation appearances and images) and gathers the findings that
 * validation rules read into one ContentExecutionSummary. The helpers load a built document,
 * resolve its catalog and pages, and run the executor with a fresh DecodedStreamCache, whose total
 * shows how many decoded bytes were counted. Each test builds a small document and checks one part
 * of the summary. The parts covered are nesting depth, colour-space selections and their contexts,
 * font runs, marked content and language, overprint, associated files, inherited resources, form
 * cycles and limits, and transparency.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../model/pdf_builder_fixture.hpp"
#include "vorn/content/executor.hpp"

namespace vorn {
namespace {

using testing::MinimalOptions;
using testing::PdfBuilder;

// Keeps the cache's decoded total beside the result so tests can see how often shared streams were
// counted.
struct Executed {
    Result<ContentExecutionSummary> summary;
    std::uint64_t decoded_total = 0;
};

// pdfua turns on the PDF/UA content checks, and keep_occurrences decides whether findings are kept
// per place or summarised. The setup uses EXPECT rather than ASSERT because GoogleTest's fatal
// assertions need a function returning void.
Executed execute(const std::string& bytes, const SafetyLimits& limits = {}, bool pdfua = false,
                 bool keep_occurrences = true) {
    const Loaded doc = load_ok(bytes);
    auto catalog = resolve_catalog(doc.get(), limits);
    EXPECT_TRUE(catalog && catalog->has_value());
    auto pages = collect_pages(doc.get(), **catalog, limits);
    EXPECT_TRUE(pages);
    DecodedStreamCache cache;
    ContentExecutionInputs inputs;
    inputs.inspect_pdfua_content = pdfua;
    inputs.keep_occurrences = keep_occurrences;
    auto summary = execute_content(doc.get(), *pages, limits, cache, inputs);
    return Executed{std::move(summary), cache.total};
}

// Records the error and returns an empty summary, so the calling test goes on and fails on its own
// expectations.
ContentExecutionSummary execute_ok(const std::string& bytes, bool pdfua = false) {
    auto e = execute(bytes, {}, pdfua);
    if (!e.summary) {
        ADD_FAILURE() << e.summary.error().display();
        return {};
    }
    return std::move(*e.summary);
}

// A one-page document with the given content and resource dictionary.
std::string page_with(std::string content, std::string resources = "<< >>") {
    PdfBuilder b;
    MinimalOptions options;
    options.contents = {std::move(content)};
    options.resources = std::move(resources);
    b.minimal_document(options);
    return b.build();
}

TEST(Executor, GraphicsStateNesting) {
    // Builds n q operators with no Q, so the nesting depth ends at n.
    auto nested = [](int n) {
        std::string q;
        for (int i = 0; i < n; ++i) q += "q ";
        return q;
    };
    // 29 levels give one finding and 30 give two, so a finding is recorded for each depth reached
    // from 29 upward.
    const auto s29 = execute_ok(page_with(nested(29)));
    ASSERT_EQ(s29.excessive_graphics_state_nesting.size(), 1u);
    EXPECT_EQ(s29.excessive_graphics_state_nesting[0].description,
              "page 1 reaches graphics-state nesting depth 29");
    EXPECT_EQ(execute_ok(page_with(nested(30))).excessive_graphics_state_nesting.size(), 2u);
    // 257 levels stop the run with a ReferenceDepth error instead of adding more findings.
    const auto e = execute(page_with(nested(257)));
    ASSERT_FALSE(e.summary);
    EXPECT_EQ(e.summary.error().kind, PdfErrorKind::ReferenceDepth);
}

TEST(Executor, DefaultGrayAndColourSpaces) {
    const std::string font =
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
        ">> >> >>";
    // Text shown before any colour operator paints in the initial gray, which sets
    // uses_default_gray.
    EXPECT_TRUE(execute_ok(page_with("BT /F1 12 Tf (Hi) Tj ET", font)).uses_default_gray);
    // After 0 g the text has its own colour. The DeviceGray selection is recorded under the page's
    // DefaultGray context, and the inline font dictionary is described as a direct font.
    const auto colored = execute_ok(page_with("0 g BT /F1 12 Tf (Hi) Tj ET", font));
    EXPECT_FALSE(colored.uses_default_gray);
    ASSERT_EQ(colored.selected_color_spaces.size(), 1u);
    EXPECT_TRUE(colored.selected_color_spaces[0].value.is_name("DeviceGray"));
    EXPECT_EQ(colored.selected_color_spaces[0].context, "page 1/DefaultGray");
    ASSERT_EQ(colored.fonts.size(), 1u);
    EXPECT_EQ(colored.fonts[0].shown_bytes, "Hi");
    EXPECT_EQ(colored.fonts[0].description, "direct font /F1 in page 1/Font");
}

// Shows through a font with single-byte codes keep each byte once, and shows alike in what
// the font rules read of them become one run; a Type 0 font keeps every show as it was, since
// its CMap splits the bytes into codes. Two pages, the second inside /ActualText.
TEST(Executor, TextShowsOfSingleByteFontsAreMerged) {
    struct Case {
        const char* subtype;
        const char* shown_bytes;
        std::size_t runs;
    };
    // Type1 and TrueType keep "abc": each byte once, although a and b are each shown three times.
    // They keep three runs: page 1's visible "ab", page 1's invisible "c", and page 2's two shows
    // merged into one. Type0 keeps all seven bytes in show order and four runs, one per show.
    for (const Case& c : {Case{"Type1", "abc", 3}, Case{"TrueType", "abc", 3},
                          Case{"Type0", "abcbaab", 4}}) {
        SCOPED_TRACE(c.subtype);
        PdfBuilder b;
        MinimalOptions options;
        options.pages = 2;
        options.contents = {"BT /F1 12 Tf (ab) Tj 3 Tr (c) Tj 0 Tr ET",
                            "/Span << /ActualText (x) >> BDC BT /F1 12 Tf (ba) Tj (ab) Tj ET EMC"};
        options.resources = std::string("<< /Font << /F1 10 0 R >> >>");
        // written gives the page object numbers, so first_page_object_id can be checked against
        // page 1.
        const testing::MinimalDocument written = b.minimal_document(options);
        b.set(10, std::string("<< /Type /Font /Subtype /") + c.subtype + " /BaseFont /F >>");
        const auto s = execute_ok(b.build());
        ASSERT_EQ(s.fonts.size(), 1u);
        const FontUse& use = s.fonts[0];
        EXPECT_EQ(use.shown_bytes, c.shown_bytes);
        ASSERT_EQ(use.text_runs.size(), c.runs);
        // The font is used on both pages, but only page 1's object is kept as its first page.
        EXPECT_EQ(use.first_page_object_id,
                  (PdfObjectId{static_cast<std::uint32_t>(written.page_objects[0]), 0}));
        // The first run is the visible text of page 1; the invisible one stays apart.
        EXPECT_FALSE(use.text_runs[0].invisible);
        EXPECT_TRUE(use.text_runs[1].invisible);
        // The last run is page 2's merged show inside /ActualText.
        EXPECT_TRUE(use.text_runs.back().actual_text_present);
    }
}

// Marked-content ids tell merged runs apart where the font rules judge a run by them: the
// structure element that the page and id name may carry /ActualText.
TEST(Executor, MergedRunsKeepTheirMarkedContent) {
    PdfBuilder b;
    MinimalOptions options;
    options.contents = {"/P << /MCID 0 >> BDC BT /F1 12 Tf (ab) Tj ET EMC "
                        "/P << /MCID 1 >> BDC BT /F1 12 Tf (b) Tj (c) Tj ET EMC "
                        "BT /F1 12 Tf (d) Tj ET"};
    options.resources = "<< /Font << /F1 10 0 R >> >>";
    b.minimal_document(options);
    b.set(10, "<< /Type /Font /Subtype /Type1 /BaseFont /F >>");
    const auto s = execute_ok(b.build());
    ASSERT_EQ(s.fonts.size(), 1u);
    const auto& runs = s.fonts[0].text_runs;
    // "ab" under MCID 0 and the shows under MCID 1 stay separate runs, and the two shows under
    // MCID 1 merge into "bc". Only runs with an MCID carry their page, and shown_bytes still keeps
    // each byte once, giving "abcd".
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].marked_content_id, 0);
    EXPECT_EQ(runs[0].shown_bytes, "ab");
    EXPECT_EQ(runs[1].marked_content_id, 1);
    EXPECT_EQ(runs[1].shown_bytes, "bc");
    EXPECT_TRUE(runs[0].page_object_id && runs[1].page_object_id);
    EXPECT_EQ(runs[2].marked_content_id, std::nullopt);
    EXPECT_EQ(runs[2].page_object_id, std::nullopt);
    EXPECT_EQ(s.fonts[0].shown_bytes, "abcd");
}

// A device space named as itself, without Default spaces, is recorded once per place when
// every place is kept, and once per family otherwise; other selections are all recorded.
TEST(Executor, PlainDeviceSelectionsAreRecordedOncePerPlace) {
    PdfBuilder b;
    MinimalOptions options;
    options.pages = 2;
    // On each page, 0 g, 1 g and 0 G are all DeviceGray at the place page N/DefaultGray and are
    // recorded once, and 0 0 1 rg is recorded once under DefaultRGB. The two selections of the
    // Indexed array through cs are each recorded.
    options.contents = {"0 g 1 g 0 0 1 rg /CS0 cs 0 sc /CS0 cs 1 sc 0 G"};
    options.resources = "<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 0 <000000>] >> >>";
    b.minimal_document(options);
    const std::string bytes = b.build();
    struct Case {
        bool keep_occurrences;
        std::vector<std::string> recorded;
    };
    // With places not kept, page 2 adds no DeviceGray or DeviceRGB, since those families are
    // already recorded, but its array selections still appear.
    const Case cases[] = {
        {true,
         {"page 1/DefaultGray DeviceGray", "page 1/DefaultRGB DeviceRGB", "page 1/cs array",
          "page 1/cs array", "page 2/DefaultGray DeviceGray", "page 2/DefaultRGB DeviceRGB",
          "page 2/cs array", "page 2/cs array"}},
        {false,
         {"page 1/DefaultGray DeviceGray", "page 1/DefaultRGB DeviceRGB", "page 1/cs array",
          "page 1/cs array", "page 2/cs array", "page 2/cs array"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep_occurrences);
        auto e = execute(bytes, {}, false, c.keep_occurrences);
        ASSERT_TRUE(e.summary) << e.summary.error().display();
        std::vector<std::string> recorded;
        // Names are printed as themselves, and the Indexed array as "array".
        for (const SelectedColorSpace& selected : e.summary->selected_color_spaces) {
            const auto name = selected.value.as_name();
            recorded.push_back(selected.context + " " + (name ? std::string(*name) : "array"));
        }
        EXPECT_EQ(recorded, c.recorded);
    }
}

// Without places kept, a finding per operator is summarised as it is recorded; with them,
// each is kept.
TEST(Executor, UntaggedContentFindingsAreSummarised) {
    PdfBuilder b;
    MinimalOptions options;
    options.pages = 3;
    options.contents = {"0 0 1 1 re f 0 0 2 2 re f"};
    b.minimal_document(options);
    const std::string bytes = b.build();
    // Three pages with two fills each make six findings. With places kept there are six entries;
    // without, there are two entries whose counts add up to six, and the first still describes
    // page 1.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        auto e = execute(bytes, {}, true, keep);
        ASSERT_TRUE(e.summary) << e.summary.error().display();
        const auto& found = e.summary->untagged_content;
        EXPECT_EQ(found.size(), keep ? 6u : 2u);
        EXPECT_EQ(finding_count(found), 6u);
        EXPECT_EQ(found.front().description,
                  "page 1 contains path painting that is neither /Artifact nor tagged real "
                  "content");
    }
}

TEST(Executor, IccCmykOverprint) {
    PdfBuilder b;
    MinimalOptions options;
    // Object 10 is a 4-component ICC profile, so /CS0 is ICCBased CMYK. Filling with it under OP,
    // op and OPM 1 gives one finding, and the ExtGState used is recorded once.
    options.contents = {"/GS1 gs /CS0 cs 0 0 0 1 sc 0 0 10 10 re f"};
    options.resources =
        "<< /ExtGState << /GS1 << /OP true /op true /OPM 1 >> >> "
        "/ColorSpace << /CS0 [/ICCBased 10 0 R] >> >>";
    b.minimal_document(options);
    b.set_stream(10, "<< /N 4 >>", std::string(200, '\0'));
    const auto s = execute_ok(b.build());
    ASSERT_EQ(s.icc_cmyk_overprint.size(), 1u);
    EXPECT_EQ(s.icc_cmyk_overprint[0].description,
              "page 1 paints ICCBased CMYK with overprint mode 1 and enabled overprinting");
    EXPECT_EQ(s.extgstates.size(), 1u);
}

// A tiling cell is painted in the graphics state its defining stream started with, so the
// page's overprint settings before the scn do not reach it; its own settings do.
TEST(Executor, TilingPatternsUseTheStateTheirStreamStartedWith) {
    struct Case {
        const char* name;
        const char* cell;
        int paint_type;
        std::size_t overprint_findings;
        bool default_gray;
    };
    const Case cases[] = {
        {"page overprint does not reach the cell", "/CS0 cs 0 0 0 1 sc 0 0 5 5 re f", 1, 0, false},
        {"the cell's own overprint counts", "/GS1 gs /CS0 cs 0 0 0 1 sc 0 0 5 5 re f", 1, 1, false},
        {"a coloured cell without colour paints in the default gray", "0 0 5 5 re f", 1, 0, true},
        {"an uncoloured cell paints in the colour of the scn", "0 0 5 5 re f", 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        MinimalOptions options;
        // The page applies GS1 before the pattern fill, so the cell can only overprint through its
        // own gs.
        options.contents = {"/GS1 gs /Pattern cs /P0 scn 0 0 10 10 re f"};
        options.resources =
            "<< /ExtGState << /GS1 11 0 R >> /Pattern << /P0 12 0 R >> "
            "/ColorSpace << /CS0 [/ICCBased 10 0 R] >> >>";
        b.minimal_document(options);
        b.set_stream(10, "<< /N 4 >>", std::string(200, '\0'));
        // GS1 turns on both overprints with mode 1; the page and the cell share this object.
        b.set(11, "<< /OP true /op true /OPM 1 >>");
        b.set_stream(12,
                     "<< /PatternType 1 /PaintType " + std::to_string(c.paint_type) +
                         " /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 /Resources << "
                         "/ExtGState << /GS1 11 0 R >> /ColorSpace << /CS0 [/ICCBased 10 0 R] "
                         ">> >> >>",
                     c.cell);
        const auto s = execute_ok(b.build());
        ASSERT_EQ(s.icc_cmyk_overprint.size(), c.overprint_findings);
        if (c.overprint_findings > 0) {
            EXPECT_EQ(s.icc_cmyk_overprint[0].description,
                      "page 1/Pattern /P0 paints ICCBased CMYK with overprint mode 1 and enabled "
                      "overprinting");
            // The finding points at the pattern stream 12 0, and its context includes the page's
            // pattern name.
            EXPECT_EQ(s.icc_cmyk_overprint[0].object_id, (PdfObjectId{12, 0}));
        }
        // An uncoloured cell takes the scn colour, so it does not count as painting in the default
        // gray, while a coloured cell without a colour operator does.
        EXPECT_EQ(s.uses_default_gray, c.default_gray);
    }
}

// /AF marked content associates the files its property list names, wherever the content
// runs; only an /AF sequence does, and only through a Properties resource.
TEST(Executor, FilesAssociatedThroughMarkedContent) {
    // An /AF sequence around a fill that names its files through the property list /MC0. The same
    // text is the content of the page, the form, the pattern and the glyph.
    const std::string af = "/AF /MC0 BDC 0 0 1 1 re f EMC";
    // /MC0 names files 30 and 31 directly in an array.
    const std::string props = "/Properties << /MC0 [30 0 R 31 0 R] >>";
    struct Case {
        const char* name;
        std::string page;            // page content
        std::string page_resources;  // inside the page's resource dictionary
        std::set<PdfObjectId> associated;
    };
    const std::set<PdfObjectId> both = {PdfObjectId{30, 0}, PdfObjectId{31, 0}};
    // In the annotation case the page has no content and no resources, so the files can only come
    // from the appearance stream, form 20.
    const Case cases[] = {
        {"page", af, props, both},
        {"form", "/Fm0 Do", "/XObject << /Fm0 20 0 R >>", both},
        {"pattern", "/Pattern cs /P0 scn 0 0 9 9 re f", "/Pattern << /P0 21 0 R >>", both},
        {"Type 3 glyph", "BT /F1 12 Tf (a) Tj ET", "/Font << /F1 22 0 R >>", both},
        {"annotation appearance", "", "", both},
        // The array held by reference is associated as well as its items.
        {"array by reference", af, "/Properties << /MC0 25 0 R >>",
         {PdfObjectId{25, 0}, PdfObjectId{30, 0}, PdfObjectId{31, 0}}},
        {"other marked content", "/Span /MC0 BDC EMC /AF /MC0 DP", props, {}},
        {"a dictionary property list", af, "/Properties << /MC0 << /A 30 0 R >> >>", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        // Only the annotation case lists annotation 23 on the page.
        const bool annotation = std::string(c.name) == "annotation appearance";
        b.minimal_document({.contents = {c.page},
                            .page_extra = annotation ? "/Annots [23 0 R]" : "",
                            .resources = "<< " + c.page_resources + " >>"});
        // The form, the pattern and the Type 3 font all carry the same Properties resource, so
        // their /AF sequences find /MC0 in their own resources.
        const std::string own = "/Resources << " + props + " >>";
        b.set_stream(20, "<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] " + own + " >>", af);
        b.set_stream(21,
                     "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 "
                     "/YStep 5 " + own + " >>",
                     af);
        b.set(22,
              "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
              "/CharProcs << /a 24 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
              "/LastChar 97 /Widths [1] " + own + " >>");
        b.set(23, "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /AP << /N 20 0 R >> >>");
        // Glyph a of font 22 is coloured (d0) and runs the /AF sequence.
        b.set_stream(24, "<< >>", "1 0 d0 " + af);
        // Every case writes objects 20 to 31, but each is reached only where the page's content or
        // annotations name it; object 25 serves the array-by-reference case.
        b.set(25, "[30 0 R 31 0 R]");
        b.set(30, "<< /Type /Filespec /F (a.txt) /UF (a.txt) >>");
        b.set(31, "<< /Type /Filespec /F (b.txt) /UF (b.txt) >>");
        // associated_files is a set of object ids, so order and repeats do not matter.
        EXPECT_EQ(execute_ok(b.build()).associated_files, c.associated);
    }
}

TEST(Executor, UndefinedOperatorsAndIntents) {
    PdfBuilder b;
    MinimalOptions options;
    options.contents = {"xyz /Fm0 Do /Foo ri xyz"};
    options.resources = "<< /XObject << /Fm0 10 0 R >> >>";
    b.minimal_document(options);
    b.set_stream(10, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>", "abc /Bar ri");
    const auto s = execute_ok(b.build());
    // Unknown operators and rendering intents are stored in maps keyed by name with one context
    // each. The page's xyz, written twice, gives one entry, and the names inside the form carry
    // the form's context.
    EXPECT_EQ(s.undefined_operators, (std::map<std::string, std::string>{
                                         {"abc", "page 1/XObject /Fm0"}, {"xyz", "page 1"}}));
    EXPECT_EQ(s.invalid_rendering_intents, (std::map<std::string, std::string>{
                                               {"Bar", "page 1/XObject /Fm0"}, {"Foo", "page 1"}}));
}

TEST(Executor, InheritedResources) {
    // The page has no Resources of its own; the font comes from the page-tree node, and a
    // form without Resources uses the page's font too.
    PdfBuilder b;
    b.minimal_document({.contents = {"BT /F1 9 Tf (a) Tj ET /Fm0 Do"}});
    b.set(2,
          "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font << /F1 10 0 R >> "
          "/XObject << /Fm0 11 0 R >> >> >>");
    b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
    b.set(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    b.set_stream(11, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>", "BT /F1 9 Tf ET");
    const auto s = execute_ok(b.build());
    // The form's finding comes before the page's. The page's finding names both F1 and Fm0, which
    // come from the Pages node, and the indirect font is described by its object id.
    ASSERT_EQ(s.inherited_resources.size(), 2u);
    EXPECT_EQ(s.inherited_resources[0].description,
              "page 1/XObject /Fm0 refers to resources inherited from its page: F1");
    EXPECT_EQ(s.inherited_resources[1].description,
              "page 1 refers to resources inherited from its page: F1, Fm0");
    EXPECT_EQ(s.fonts.at(0).description, "font object 10 0");
}

TEST(Executor, TaggingOfPdfUaContent) {
    // An MCID sequence inside /Artifact, an /Artifact inside an MCID sequence, and a bare stroke
    // between them each give one finding.
    const auto s = execute_ok(page_with("/Artifact BMC /P << /MCID 0 >> BDC EMC EMC 0 0 m 1 1 l S "
                                        "/P << /MCID 1 >> BDC /Artifact BMC EMC EMC"),
                              true);
    ASSERT_EQ(s.tagged_content_inside_artifacts.size(), 1u);
    EXPECT_EQ(s.tagged_content_inside_artifacts[0].description,
              "page 1 contains tagged content inside /Artifact marked content");
    ASSERT_EQ(s.artifacts_inside_tagged_content.size(), 1u);
    ASSERT_EQ(s.untagged_content.size(), 1u);
    EXPECT_EQ(s.untagged_content[0].description,
              "page 1 contains path painting that is neither /Artifact nor tagged real content");
    // Without the PDF/UA flag, the bare stroke gives no untagged-content finding.
    EXPECT_TRUE(execute_ok(page_with("0 0 m 1 1 l S"), false).untagged_content.empty());
}

// Property-list /Lang tags are judged under the three grammars, inline or from the resources,
// for BDC and DP alike; a /Lang that is not a string gives the text no language.
TEST(Executor, MarkedContentLanguage) {
    const std::string font =
        "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
    struct Case {
        std::string_view name;
        std::string content;
        std::string properties;             // the Properties resources
        std::vector<std::size_t> failures;  // PDF/A-1, PDF/A-2/3, PDF/UA-1 findings
        bool text_without_language;
    };
    // Counts are for PDF/A-1, PDF/A-2/3 and PDF/UA-1. de-1996 fails only PDF/A-1, and an empty tag
    // fails only PDF/UA-1. en_US and "en US" fail all three but still give the text a language. A
    // name as /Lang gives no finding and leaves the text without a language.
    const Case cases[] = {
        {"well-formed inline",
         "/Span << /Lang (en-US) >> BDC BT /F1 1 Tf (a) Tj ET EMC",
         "",
         {0, 0, 0},
         false},
        {"digit subtag",
         "/Span << /Lang (de-1996) >> BDC BT /F1 1 Tf (a) Tj ET EMC",
         "",
         {1, 0, 0},
         false},
        {"empty tag", "/P << /Lang () >> BDC BT /F1 1 Tf (a) Tj ET EMC", "", {0, 0, 1}, false},
        {"malformed still names a language",
         "/P << /Lang (en_US) >> BDC BT /F1 1 Tf (a) Tj ET EMC",
         "",
         {1, 1, 1},
         false},
        {"name is no language",
         "/P << /Lang /en >> BDC BT /F1 1 Tf (a) Tj ET EMC",
         "",
         {0, 0, 0},
         true},
        {"from the resources",
         "/P /MC0 BDC BT /F1 1 Tf (a) Tj ET EMC",
         "/Properties << /MC0 << /Lang (en US) >> >>",
         {1, 1, 1},
         false},
        {"DP is checked, but opens nothing",
         "/P << /Lang (x_y) >> DP BT /F1 1 Tf (a) Tj ET",
         "",
         {1, 1, 1},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s =
            execute_ok(page_with(c.content, "<< " + font + " " + c.properties + " >>"), true);
        EXPECT_EQ(
            (std::vector<std::size_t>{s.language_failures.size(), s.language_failures_pdfa23.size(),
                                      s.language_failures_pdfua1.size()}),
            c.failures);
        // text_language_failures is filled only when text is shown with no language in force.
        EXPECT_EQ(s.text_language_failures.empty(), !c.text_without_language);
    }
    // Without the PDF/UA flag, the PDF/UA-1 language list is still filled, and its message names
    // RFC 1766.
    const auto s = execute_ok(page_with("/P << /Lang (a_b) >> BDC EMC"));
    ASSERT_EQ(s.language_failures_pdfua1.size(), 1u);
    EXPECT_EQ(s.language_failures_pdfua1[0].description,
              "page 1 marked-content property list /Lang is not an RFC 1766 language identifier");
}

TEST(Executor, FormsCyclesAndInvocationLimit) {
    PdfBuilder b;
    b.minimal_document(
        {.contents = {"/Fm0 Do /Fm0 Do"}, .resources = "<< /XObject << /Fm0 10 0 R >> >>"});
    // Form 10 names itself as /Self in its own resources and draws it after an MCID sequence.
    b.set_stream(10,
                 "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] "
                 "/Resources << /XObject << /Self 10 0 R >> >> >>",
                 "/P << /MCID 0 >> BDC EMC /Self Do");
    const auto s = execute_ok(b.build());
    const auto& form = s.form_xobjects.at(PdfObjectId{10, 0});
    EXPECT_EQ(form.references, 2u);  // once per outer use; the self-reference is cut
    EXPECT_TRUE(form.contains_mcid);
    // occurrences counts every Do of the stream: the two outer ones and the two cut /Self calls,
    // giving 4.
    EXPECT_EQ(s.xobjects.begin()->second.occurrences, 4u);

    std::string many;
    for (int i = 0; i < 1000; ++i) many += "/Fm0 Do ";
    PdfBuilder c;
    c.minimal_document({.contents = {many}, .resources = "<< /XObject << /Fm0 10 0 R >> >>"});
    c.set_stream(10, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>", "0 0 m");
    // The limit is inclusive: 1000 invocations fail at a limit of 999 and pass at 1000.
    SafetyLimits limits;
    limits.max_form_invocations = 999;
    auto e = execute(c.build(), limits);
    ASSERT_FALSE(e.summary);
    EXPECT_EQ(e.summary.error().display(),
              "Form XObject invocations exceed the configured limit of 999");
    limits.max_form_invocations = 1000;
    EXPECT_TRUE(execute(c.build(), limits).summary);
}

TEST(Executor, ImagesMasksAndTransparency) {
    PdfBuilder b;
    // Image 10 is painted with a soft mask, and GS1 sets the Multiply blend mode.
    b.minimal_document({.contents = {"/Im0 Do /GS0 gs /GS1 gs"},
                        .resources = "<< /XObject << /Im0 10 0 R >> /ExtGState << /GS0 << /BM "
                                     "/Compatible >> /GS1 << /BM /Multiply >> >> >>"});
    b.set_stream(10,
                 "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                 "/BitsPerComponent 8 /SMask 11 0 R >>",
                 "abc");
    b.set_stream(11,
                 "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                 "/BitsPerComponent 8 >>",
                 "a");
    const auto s = execute_ok(b.build());
    // Both images are recorded: 10 as painted and 11 as a soft mask.
    ASSERT_EQ(s.xobjects.size(), 2u);
    EXPECT_TRUE(s.xobjects.at(ResourceKey::indirect({10, 0})).painted);
    EXPECT_TRUE(s.xobjects.at(ResourceKey::indirect({11, 0})).soft_mask);
    // pages_with_transparency holds page numbers, here page 1 only.
    EXPECT_EQ(s.pages_with_transparency, std::set<std::uint32_t>{1});
    ASSERT_EQ(s.selected_color_spaces.size(), 1u);  // the mask's colour space is not recorded
    EXPECT_EQ(s.selected_color_spaces[0].context, "page 1/XObject /Im0");

    const auto compatible =
        execute_ok(page_with("/GS0 gs", "<< /ExtGState << /GS0 << /BM /Compatible /CA 1 >> >> >>"));
    EXPECT_TRUE(compatible.pages_with_transparency.empty());
}

TEST(Executor, SharedStreamDecodedOnceAndInlineImages) {
    PdfBuilder b;
    // The inline image uses the abbreviated keys /F for Filter and /I for Interpolate, so it is
    // reported for both LZW and interpolation.
    b.minimal_document({.contents = {"BI /W 1 /H 1 /F /LZW /I true ID x EI"}});
    // The page lists stream 4 twice.
    b.set(3,
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >> "
          "/Contents [4 0 R 4 0 R] >>");
    const auto e = execute(b.build());
    ASSERT_TRUE(e.summary);
    // The cache's total equals one copy of the content, so the shared stream was decoded and
    // counted once.
    EXPECT_EQ(e.decoded_total, std::string("BI /W 1 /H 1 /F /LZW /I true ID x EI").size());
    EXPECT_EQ(e.summary->inline_image_lzw_context, "page 1/inline image");
    EXPECT_EQ(e.summary->inline_image_interpolate_context, "page 1/inline image");
}

// Streams drawn again and again are parsed once their decoded bytes are kept; every use
// still records what its operators and operands give, in its own context, and a stream in
// which the raw pass finds something is read again on every use.
TEST(Executor, StreamsDrawnOnEveryPageRecordEveryUse) {
    PdfBuilder b;
    // All four pages draw the same two forms, so each form is used four times.
    b.minimal_document({.pages = 4,
                        .contents = {"/Fm0 Do /Fm1 Do"},
                        .resources = "<< /XObject << /Fm0 20 0 R /Fm1 21 0 R >> >>"});
    const std::string form = "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>";
    // 99999999999 is outside the PDF/A integer range, and xyz is an undefined operator.
    b.set_stream(20, form, "99999999999 w 1 0 0 RG 0 0 m xyz");
    // 32768 bytes is one more than the 32767-byte literal string limit the message names.
    b.set_stream(21, form, "(" + std::string(32768, 'x') + ") Tj");
    const auto s = execute_ok(b.build());
    const auto& limits = s.implementation_limits;
    // One integer finding per page, each in its page's context and each pointing at form 20 0.
    ASSERT_EQ(limits.out_of_range_integers.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(limits.out_of_range_integers[i],
                  (RuleFailure{"page " + std::to_string(i + 1) +
                                   "/XObject /Fm0/w contains integer value 99999999999 "
                                   "outside the PDF/A range",
                               PdfObjectId{20, 0}}));
    }
    // Per use: the raw pass's literal string and the operand's string.
    ASSERT_EQ(limits.overlong_strings_pdfa_2.size(), 8u);
    // Index 6 is the first of page 4's two findings.
    EXPECT_EQ(limits.overlong_strings_pdfa_2[6].description,
              "page 4/XObject /Fm1 contains a literal string longer than 32767 bytes");
    // The map holds xyz once, although the form runs on four pages.
    EXPECT_EQ(s.undefined_operators.count("xyz"), 1u);
    EXPECT_EQ(s.form_xobjects.at(PdfObjectId{20, 0}).references, 4u);
}

TEST(Executor, UnbalancedContentIsNotExecuted) {
    // The array is never closed, so the stream is unbalanced, none of it runs, and xyz is not
    // recorded.
    const auto s = execute_ok(page_with("xyz [ (a) TJ"));
    EXPECT_TRUE(s.undefined_operators.empty());
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

TEST(Executor, Type3GlyphsUseTheFontsResources) {
    // The font has no resources; its coloured glyph (d0) selects a colour space only the page
    // has.
    PdfBuilder b;
    b.minimal_document({.contents = {"BT /F1 12 Tf (ab) Tj ET"},
                        .resources = "<< /Font << /F1 10 0 R >> /ColorSpace << /CS0 "
                                     "/DeviceRGB >> >>"});
    // LastChar 98 admits byte b, but CharProcs has no b, so only glyph a runs.
    b.set(10,
          "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
          "/CharProcs << /a 11 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
          "/LastChar 98 /Widths [1 1] >>");
    b.set_stream(11, "<< >>", "1 0 d0 /CS0 cs 0 0 m");
    const auto s = execute_ok(b.build());
    ASSERT_EQ(s.inherited_resources.size(), 1u);
    EXPECT_EQ(s.inherited_resources[0].description,
              "font object 10 0/CharProc /a refers to resources inherited from its page: CS0");
    ASSERT_EQ(s.selected_color_spaces.size(), 1u);
    // The context names the font object, the glyph procedure and the cs operator.
    EXPECT_EQ(s.selected_color_spaces[0].context, "font object 10 0/CharProc /a/cs");
}

TEST(Executor, Type3GlyphsNamedByTheBaseEncoding) {
    // No /Differences: the base encoding names byte 'a' "a" and byte 'b' "b".
    PdfBuilder b;
    b.minimal_document(
        {.contents = {"BT /F1 12 Tf (ab) Tj ET"}, .resources = "<< /Font << /F1 10 0 R >> >>"});
    b.set(10,
          "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
          "/CharProcs << /a 11 0 R /b 12 0 R >> /Encoding << /BaseEncoding /WinAnsiEncoding "
          ">> /FirstChar 97 /LastChar 98 /Widths [1 1] /Resources << /ColorSpace << /CS0 "
          "/DeviceRGB >> >> >>");
    b.set_stream(11, "<< >>", "1 0 d0 /CS0 cs 0 0 m");
    b.set_stream(12, "<< >>", "1 0 0 0 1 1 d1 /CS0 cs 0 0 m");  // uncoloured: ignored
    const auto s = execute_ok(b.build());
    // Only glyph a's selection is recorded.
    ASSERT_EQ(s.selected_color_spaces.size(), 1u);
    EXPECT_EQ(s.selected_color_spaces[0].context, "font object 10 0/CharProc /a/cs");
}

TEST(Executor, Type3GlyphsAddTheirFindingsOnEveryShow) {
    // The glyph's findings come once per show, on every page, whether its procedure runs
    // or what it added is repeated.
    std::string nested;
    for (int i = 0; i < 29; ++i) nested += "q ";
    PdfBuilder b;
    b.minimal_document({.pages = 2,
                        .contents = {"BT /F1 12 Tf (aab) Tj 3 Tr (a) Tj ET"},
                        .resources = "<< /Font << /F1 10 0 R >> >>"});
    // Glyph a selects a CalRGB space and then nests 29 levels; glyph b is uncoloured and paints
    // only a shape.
    b.set(10,
          "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
          "/CharProcs << /a 11 0 R /b 12 0 R >> /Encoding << /Differences [97 /a /b] >> "
          "/FirstChar 97 /LastChar 98 /Widths [1 1] /Resources << /ColorSpace << /CS0 "
          "[/CalRGB << /WhitePoint [1 1 1] >>] >> >> >>");
    b.set_stream(11, "<< >>", "1 0 d0 /CS0 cs " + nested + "0 0 m f");
    b.set_stream(12, "<< >>", "1 0 0 0 1 1 d1 0 0 m f");
    const auto s = execute_ok(b.build());
    // Three shows of "a" per page, on two pages.
    EXPECT_EQ(s.selected_color_spaces.size(), 6u);
    ASSERT_EQ(s.excessive_graphics_state_nesting.size(), 6u);
    for (const auto& finding : s.excessive_graphics_state_nesting) {
        // Each nesting finding names the glyph and points at its stream 11 0, once per show of a.
        EXPECT_EQ(finding.description,
                  "font object 10 0/CharProc /a reaches graphics-state nesting depth 29");
        EXPECT_EQ(finding.object_id, (PdfObjectId{11, 0}));
    }
}

TEST(Executor, Type3GlyphsThatReadThePageResourcesFollowEachPage) {
    // The glyph finds /CS0 only in the first page's resources.
    PdfBuilder b;
    const auto doc = b.minimal_document(
        {.pages = 2,
         .contents = {"BT /F1 12 Tf (aa) Tj (a) Tj ET"},
         .resources = "<< /Font << /F1 10 0 R >> /ColorSpace << /CS0 /DeviceRGB >> >>"});
    // Page 2 is rewritten with its own Resources, which have no /CS0.
    b.set(doc.page_objects[1],
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
          "/Resources << /Font << /F1 10 0 R >> >> /Contents " +
              std::to_string(doc.contents.back()) + " 0 R >>");
    b.set(10,
          "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
          "/CharProcs << /a 11 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
          "/LastChar 97 /Widths [1] >>");
    b.set_stream(11, "<< >>", "1 0 d0 /CS0 cs 0 0 m");
    const auto s = execute_ok(b.build());
    EXPECT_EQ(s.inherited_resources.size(), 3u);
    // On the second page /CS0 names no colour space, so its glyphs select none: a replay of
    // the first page's executions would add three more.
    ASSERT_EQ(s.selected_color_spaces.size(), 3u);
    for (const SelectedColorSpace& selected : s.selected_color_spaces) {
        EXPECT_TRUE(selected.value.is_name("DeviceRGB"));
    }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// Which painting overprints with ICCBased CMYK (ISO 19005-2 6.2.4.2): OP alone sets both
// overprints (ISO 32000-1 Table 58), k and K paint in their Default space, glyphs are filled
// or stroked as the rendering mode says, and a glyph that describes only its shape (d1) takes
// its colour parameters from the text.
TEST(Executor, IccCmykOverprintFollowsTheColourParameters) {
    struct Case {
        const char* name;
        const char* extgstate;
        const char* content;
        const char* default_cmyk;
        std::size_t findings;
    };
    // In the d1 and d0 cases GS1 leaves out /OPM, so overprint mode 1 can only come from the
    // glyph's own /M.
    const Case cases[] = {
        {"OP without op sets the fill overprint too", "<< /OP true /OPM 1 >>",
         "/GS1 gs /CS0 cs 0 0 0 1 sc 0 0 9 9 re f", "", 1},
        {"op false keeps filling clear", "<< /OP true /op false /OPM 1 >>",
         "/GS1 gs /CS0 cs 0 0 0 1 sc 0 0 9 9 re f", "", 0},
        {"op false keeps stroking overprinted", "<< /OP true /op false /OPM 1 >>",
         "/GS1 gs /CS0 CS 0 0 0 1 SC 0 0 9 9 re S", "", 1},
        {"k paints in an ICCBased DefaultCMYK", "<< /OP true /op true /OPM 1 >>",
         "/GS1 gs 0 0 0 1 k 0 0 9 9 re f", "/DefaultCMYK [/ICCBased 10 0 R]", 1},
        {"k without a Default is no ICCBased CMYK", "<< /OP true /op true /OPM 1 >>",
         "/GS1 gs 0 0 0 1 k 0 0 9 9 re f", "", 0},
        {"g leaves the ICCBased CMYK space", "<< /OP true /op true /OPM 1 >>",
         "/GS1 gs /CS0 cs 0 0 0 1 sc 0 g 0 0 9 9 re f", "", 0},
        {"filled text", "<< /OP true /op true /OPM 1 >>",
         "/GS1 gs /CS0 cs 0 0 0 1 sc BT /F1 9 Tf (a) Tj ET", "", 1},
        {"invisible text", "<< /OP true /op true /OPM 1 >>",
         "/GS1 gs /CS0 cs 0 0 0 1 sc BT /F1 9 Tf 3 Tr (a) Tj ET", "", 0},
        {"overprint mode set in a d1 glyph is ignored", "<< /OP true /op true >>",
         "/GS1 gs /CS0 cs 0 0 0 1 sc BT /T3 9 Tf (a) Tj ET", "", 0},
        {"overprint mode set in a d0 glyph counts", "<< /OP true /op true >>",
         "/GS1 gs /CS0 cs 0 0 0 1 sc BT /T3 9 Tf (b) Tj ET", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.minimal_document(
            {.contents = {c.content},
             .resources = std::string("<< /ColorSpace << /CS0 [/ICCBased 10 0 R] ") +
                          c.default_cmyk +
                          " >> /ExtGState << /GS1 11 0 R >> /Font << /F1 << /Type /Font "
                          "/Subtype /Type1 /BaseFont /Helvetica >> /T3 12 0 R >> >>"});
        // Object 10 is a 4-component profile, used both for /CS0 and for the DefaultCMYK case.
        b.set_stream(10, "<< /N 4 >>", std::string(200, '\0'));
        b.set(11, c.extgstate);
        b.set(12,
              "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
              "/CharProcs << /a 13 0 R /b 14 0 R >> /Encoding << /Differences [97 /a /b] >> "
              "/FirstChar 97 /LastChar 98 /Widths [1 1] "
              "/Resources << /ExtGState << /M << /OPM 1 >> >> >> >>");
        // Glyph a (13) uses d1 and glyph b (14) uses d0; both apply the font's /M, which sets OPM
        // 1.
        b.set_stream(13, "<< >>", "1 0 0 0 1 1 d1 /M gs 0 0 1 1 re f");
        b.set_stream(14, "<< >>", "1 0 d0 /M gs 0 0 1 1 re f");
        EXPECT_EQ(execute_ok(b.build()).icc_cmyk_overprint.size(), c.findings);
    }
}

// Painting without a colour of its own uses the initial DeviceGray, or its Default space: a
// stencil mask paints with the fill colour (ISO 32000-1 8.9.6.2), and an operator that names
// no colour space leaves the current one in place.
TEST(Executor, PaintingInTheInitialColour) {
    struct Case {
        const char* name;
        const char* content;
        const char* color_spaces;
        bool default_gray;
        const char* selected;  // context of the one selection, or none
    };
    // The colour-space text fills the page's ColorSpace resource. With a 3-component DefaultGray
    // the initial gray still counts as default gray and nothing is selected. Names that give no
    // valid space leave the current gray in place.
    const Case cases[] = {
        {"a stencil mask XObject", "/Im0 Do", "", true, nullptr},
        {"a stencil mask after a colour", "0 0 1 rg /Im0 Do", "", false, "page 1/DefaultRGB"},
        {"an inline stencil mask", "BI /W 1 /H 1 /IM true ID x EI", "", true, nullptr},
        {"an inline image that is no mask", "BI /W 1 /H 1 /CS /G /BPC 8 ID x EI", "", false,
         "page 1/inline image"},
        {"the initial gray through DefaultGray", "0 0 9 9 re f",
         "/DefaultGray [/ICCBased 10 0 R]", false, "page 1/DefaultGray"},
        {"a DefaultGray with other components", "0 0 9 9 re f",
         "/DefaultGray [/ICCBased 11 0 R]", true, nullptr},
        {"names of no colour space", "/a CS /b CS /c CS /d CS /Missing CS 0 0 9 9 re S",
         "/a [/INVALID] /b [] /c /DevicetRGB /d [/CalRGB]", true, nullptr},
        {"a valid selection", "/e CS 0 0 9 9 re S", "/e [/CalRGB << /WhitePoint [1 1 1] >>]",
         false, "page 1/CS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.minimal_document({.contents = {c.content},
                            .resources = std::string("<< /XObject << /Im0 12 0 R >> "
                                                     "/ColorSpace << ") +
                                         c.color_spaces + " >> >>"});
        // Objects 10 and 11 are 1- and 3-component profiles, and 12 is a stencil mask with no
        // colour space.
        b.set_stream(10, "<< /N 1 >>", std::string(200, '\0'));
        b.set_stream(11, "<< /N 3 >>", std::string(200, '\0'));
        b.set_stream(12,
                     "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true >>",
                     "x");
        const auto s = execute_ok(b.build());
        EXPECT_EQ(s.uses_default_gray, c.default_gray);
        if (c.selected == nullptr) {
            EXPECT_TRUE(s.selected_color_spaces.empty());
        } else {
            ASSERT_EQ(s.selected_color_spaces.size(), 1u);
            EXPECT_EQ(s.selected_color_spaces[0].context, c.selected);
        }
    }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace {

// Content uses a Default space without naming it: a form with a Resources dictionary of its
// own takes the page's Default without depending on inherited resources, a form without one
// does depend on them.
TEST(Executor, DefaultSpacesFromThePage) {
    for (const bool own_resources : {true, false}) {
        SCOPED_TRACE(own_resources ? "form with resources" : "form without resources");
        PdfBuilder b;
        b.minimal_document(
            {.contents = {"/Fm0 Do"},
             .resources = "<< /XObject << /Fm0 10 0 R >> /ColorSpace << /DefaultRGB "
                          "[/ICCBased 11 0 R] >> >>"});
        // The form's own Resources are empty, so DefaultRGB can only come from the page.
        b.set_stream(10,
                     std::string("<< /Type /XObject /Subtype /Form /BBox [0 0 9 9] ") +
                         (own_resources ? "/Resources << >> " : "") + ">>",
                     "1 0 0 rg 0 0 9 9 re f");
        b.set_stream(11, "<< /N 3 >>", std::string(200, '\0'));
        const auto s = execute_ok(b.build());
        // Either way, the one selection is the page's ICCBased DefaultRGB array.
        ASSERT_EQ(s.selected_color_spaces.size(), 1u);
        EXPECT_TRUE(s.selected_color_spaces[0].value.is_array());
        if (own_resources) {
            EXPECT_TRUE(s.inherited_resources.empty());
        } else {
            ASSERT_EQ(s.inherited_resources.size(), 1u);
            EXPECT_EQ(s.inherited_resources[0].description,
                      "page 1/XObject /Fm0 refers to resources inherited from its page: "
                      "DefaultRGB");
        }
    }
}

// A glyph that paints in a device colour takes the Default space of each page it is shown on.
TEST(Executor, Type3GlyphsTakeEachPagesDefaultSpace) {
    PdfBuilder b;
    const auto doc = b.minimal_document(
        {.pages = 2,
         .contents = {"BT /F1 12 Tf (aa) Tj ET"},
         .resources = "<< /Font << /F1 10 0 R >> /ColorSpace << /DefaultRGB [/ICCBased 12 0 R] "
                      ">> >>"});
    // Page 2 gets resources of its own without DefaultRGB.
    b.set(doc.page_objects[1],
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
          "/Resources << /Font << /F1 10 0 R >> >> /Contents " +
              std::to_string(doc.contents.back()) + " 0 R >>");
    b.set(10,
          "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
          "/CharProcs << /a 11 0 R >> /Encoding << /Differences [97 /a] >> /FirstChar 97 "
          "/LastChar 97 /Widths [1] >>");
    // The glyph selects DeviceRGB twice, and "aa" shows it twice per page, giving four selections
    // on page 1.
    b.set_stream(11, "<< >>", "1 0 d0 1 0 0 rg 0 0 1 1 re f 0 1 0 rg 0 0 1 1 re f");
    b.set_stream(12, "<< /N 3 >>", std::string(200, '\0'));
    const auto s = execute_ok(b.build());
    // Page 1: each of the four rg becomes the Default space. Page 2: plain DeviceRGB, whose
    // repeats at the same place add nothing (a replayed glyph may still bring its own).
    ASSERT_GT(s.selected_color_spaces.size(), 4u);
    for (std::size_t i = 0; i < s.selected_color_spaces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.selected_color_spaces[i].value.is_array(), i < 4);
        EXPECT_EQ(s.selected_color_spaces[i].context, "font object 10 0/CharProc /a/DefaultRGB");
    }
}

}  // namespace
}  // namespace vorn
