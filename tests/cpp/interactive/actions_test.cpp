/*
 * Checks inspect_actions and validate_actions. inspect_actions walks a loaded document's actions
 * and related dictionaries and sorts what it finds into the lists of an ActionSummary;
 * validate_actions turns such a summary into rule failures for a validation profile. Each document
 * comes from interactive_document, which takes extra numbered objects, an annotation array,
 * catalog text and page text, and is loaded through LoadedPages. all_lists names every finding
 * list, so a case states its expected counts for all lists in one map.
 */
#include "vorn/interactive/actions.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "interactive_fixture.hpp"
#include "vorn/interactive/interactive_rules.hpp"

namespace vorn {
namespace {

using testing::FindingTable;
using testing::interactive_document;
using testing::LoadedPages;

// The limits reach inspect_actions only; LoadedPages loads the document without them.
Result<ActionSummary> inspect(const std::string& bytes, const SafetyLimits& limits = {}) {
    const LoadedPages loaded(bytes);
    return inspect_actions(loaded.doc.get(), loaded.pages, limits, true);
}

// On an error the failure is recorded and an empty summary is returned. The case's comparison
// still runs and reports the missing findings.
ActionSummary inspect_ok(const std::string& bytes) {
    auto s = inspect(bytes);
    if (!s) {
        ADD_FAILURE() << s.error().display();
        return {};
    }
    return std::move(*s);
}

// Built once as a function-local static. The keys are the names used in the expected maps, and
// cases list only the keys under which they expect findings.
const FindingTable<ActionSummary>& all_lists() {
    using S = ActionSummary;
    static const FindingTable<S> table = {
        {"type", &S::invalid_action_types},
        {"type_a2", &S::invalid_action_types_pdfa2},
        {"named", &S::invalid_named_actions},
        {"widget_a", &S::widgets_with_actions},
        {"widget_aa", &S::widgets_with_additional_actions},
        {"field_aa", &S::fields_with_additional_actions},
        {"catalog_aa", &S::catalog_with_additional_actions},
        {"page_aa", &S::pages_with_additional_actions},
        {"outline", &S::outline_entries},
        {"embedded", &S::file_specs_with_embedded_files},
        {"f_uf", &S::file_specs_missing_f_or_uf},
        {"f_uf_empty", &S::file_specs_missing_or_empty_f_or_uf},
        {"clip_ct", &S::media_clips_missing_ct},
        {"clip_alt", &S::media_clips_missing_alt},
    };
    return table;
}

std::map<std::string, std::size_t> counts(const ActionSummary& s) {
    return testing::finding_counts(s, all_lists());
}

// The cases show which list each action type lands in. JavaScript, a missing /S, Launch, Movie and
// Rendition go to both type lists, and GoToE goes only to invalid_action_types. GoTo, URI, GoToR
// and SubmitForm go to neither. A destination array is not an action and yields nothing.
TEST(Actions, Cases) {
    struct Case {
        std::string_view name;
        std::string catalog_extra;
        std::string page_extra;
        std::map<int, std::string> objects;
        std::map<std::string, std::size_t> expected;
    };
    // A Rendition action whose media rendition names object 20, the media clip that each case
    // supplies.
    const std::string rendition = "<< /S /Rendition /R << /S /MR /C 20 0 R >> >>";
    // Object 10, which names itself as /Next, gives one finding rather than looping, and the two
    // triggers in the catalog /AA yield a single type finding. Field 10 and its kid 11 both count
    // as fields with /AA; the kid's /AA is reached through object 12. Outline items 10 and 11
    // point to each other and still give three entries, one per item.
    const Case cases[] = {
        {"JavaScript open action",
         "/OpenAction << /S /JavaScript /JS (x) >>",
         "",
         {},
         {{"type", 1}, {"type_a2", 1}}},
        {"GoToE", "/OpenAction << /S /GoToE >>", "", {}, {{"type", 1}}},
        {"missing S", "/OpenAction << /D [3 0 R /Fit] >>", "", {}, {{"type", 1}, {"type_a2", 1}}},
        {"destination array", "/OpenAction [3 0 R /Fit]", "", {}, {}},
        {"named Print", "/OpenAction << /S /Named /N /Print >>", "", {}, {{"named", 1}}},
        {"named NextPage", "/OpenAction << /S /Named /N /NextPage >>", "", {}, {}},
        {"Next refers to itself",
         "/OpenAction 10 0 R",
         "",
         {{10, "<< /S /Launch /Next 10 0 R >>"}},
         {{"type", 1}, {"type_a2", 1}}},
        {"Next array",
         "/OpenAction << /S /URI /Next [<< /S /Launch >> << /S /GoTo >>] >>",
         "",
         {},
         {{"type", 1}, {"type_a2", 1}}},
        {"catalog AA",
         "/AA << /WC << /S /JavaScript >> /Z << /S /Launch >> >>",
         "",
         {},
         {{"catalog_aa", 1}, {"type", 1}, {"type_a2", 1}}},
        {"page AA with an O trigger",
         "",
         "/AA << /O << /S /URI /URI (x) >> >>",
         {},
         {{"page_aa", 1}}},
        {"annotation AA: Z ignored, PO checked",
         "",
         "/Annots [<< /Subtype /Link /AA << /Z << /S /Launch >> /PO << /S /Movie >> >> >>]",
         {},
         {{"type", 1}, {"type_a2", 1}}},
        {"widget with A",
         "",
         "/Annots [<< /Subtype /Widget /A << /S /GoTo >> >>]",
         {},
         {{"widget_a", 1}}},
        {"widget with AA",
         "",
         "/Annots [<< /Subtype /Widget /AA << >> >>]",
         {},
         {{"widget_aa", 1}}},
        {"field with AA",
         "/AcroForm << /Fields [10 0 R] >>",
         "",
         {{10, "<< /T (f) /AA << /K << /S /JavaScript >> >> /Kids [11 0 R] >>"},
          {11, "<< /T (g) /AA 12 0 R >>"},
          {12, "<< /V << /S /Named /N /Quit >> >>"}},
         {{"field_aa", 2}, {"type", 1}, {"type_a2", 1}, {"named", 1}}},
        {"outline tree",
         "/Outlines << /First 10 0 R >>",
         "",
         {{10, "<< /Title (a) /Next 11 0 R /First 12 0 R /A << /S /Launch >> >>"},
          {11, "<< /Title (b) /Prev 10 0 R /Next 10 0 R >>"},
          {12, "<< /Title (c) >>"}},
         {{"outline", 3}, {"type", 1}, {"type_a2", 1}}},
        {"media clip without CT or Alt",
         "/OpenAction " + rendition,
         "",
         {{20, "<< /Type /MediaClip /S /MCD >>"}},
         {{"clip_ct", 1}, {"clip_alt", 1}, {"type", 1}, {"type_a2", 1}}},
        {"media clip with CT and Alt",
         "/OpenAction " + rendition,
         "",
         {{20, "<< /S /MCD /CT (video/mp4) /Alt [() (A film)] >>"}},
         {{"type", 1}, {"type_a2", 1}}},
        {"GoToR to an embedded file without UF",
         "/OpenAction << /S /GoToR /F 10 0 R >>",
         "",
         {{10, "<< /Type /Filespec /F (a.pdf) /EF << /F 11 0 R >> >>"}},
         {{"f_uf", 1}, {"f_uf_empty", 1}, {"embedded", 1}}},
        {"SubmitForm to a plain file",
         "/OpenAction << /S /SubmitForm /F << /F (x) >> >>",
         "",
         {},
         {}},
    };
    // The GoToR file specification has /EF and no /UF and gets both UF findings. The SubmitForm
    // one has no /EF and gets none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ActionSummary s =
            inspect_ok(interactive_document(c.objects, "", c.catalog_extra, c.page_extra));
        EXPECT_EQ(counts(s), c.expected);
    }
}

// Accepted forms are the empty array and an array of string pairs whose second string is
// non-empty; an empty first string is allowed. An empty second string, an odd count, a bare string
// or a number in the array each leave the clip in media_clips_missing_alt.
TEST(Actions, MediaClipAlternatives) {
    struct Case {
        std::string_view alt;
        bool correct;
    };
    const Case cases[] = {
        {"[() (text)]", true}, {"[]", true},      {"[(en) ()]", false},
        {"[(en)]", false},     {"(text)", false}, {"[(en) 5]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alt);
        const ActionSummary s = inspect_ok(interactive_document(
            {{20, "<< /S /MCD /CT (video/mp4) /Alt " + std::string(c.alt) + " >>"}}, "",
            "/OpenAction << /S /Rendition /R << /S /MR /C 20 0 R >> >>"));
        EXPECT_EQ(s.media_clips_missing_alt.empty(), c.correct);
    }
}

// The second argument puts a direct Widget on page 1 whose /A is action 10, and the third adds an
// outline whose item 14 also names action 10. A description spells out the path walked: each /Next
// adds "sibling" and each /First adds "child".
TEST(Actions, LabelsAndIds) {
    const ActionSummary s = inspect_ok(interactive_document(
        {{10, "<< /S /GoTo /Next 11 0 R >>"},
         {11, "<< /S /Launch >>"},
         {12, "<< /Title (a) /Next 13 0 R >>"},
         {13, "<< /Title (b) /First 14 0 R >>"},
         {14, "<< /Title (c) /A 10 0 R >>"}},
        "[<< /Subtype /Widget /A 10 0 R /AA << >> >>]", "/Outlines << /First 12 0 R >>"));
    // The action is met first under the outline, so its findings carry that label.
    EXPECT_EQ(s.invalid_action_types,
              (std::vector<RuleFailure>{
                  {"outline item sibling child /A /Next has a missing or forbidden /S",
                   PdfObjectId{11, 0}}}));
    EXPECT_EQ(s.outline_entries,
              (std::vector<RuleFailure>{
                  {"outline item is an outline entry", PdfObjectId{12, 0}},
                  {"outline item sibling is an outline entry", PdfObjectId{13, 0}},
                  {"outline item sibling child is an outline entry", PdfObjectId{14, 0}}}));
    // The widget is written straight into the page's array, so its findings carry no object id.
    // Outline items are objects and carry theirs.
    EXPECT_EQ(s.widgets_with_actions,
              (std::vector<RuleFailure>{
                  {"annotation 0 on page 1 is a Widget containing /A", std::nullopt}}));
    EXPECT_EQ(s.widgets_with_additional_actions[0].description,
              "annotation 0 on page 1 is a Widget containing /AA");
}

// Items 10 to 310 are chained by /Next. They exceed the default reference depth and fail the whole
// inspection with ReferenceDepth. The two-item loop is stopped without error, and each of its
// items is counted once.
TEST(Actions, ChainsLongerThanTheDepthLimit) {
    // An outline of 300 siblings, and a looping one, under the default limits.
    std::map<int, std::string> outline;
    for (int n = 10; n < 310; ++n) {
        outline[n] = "<< /Title (x) /Next " + std::to_string(n + 1) + " 0 R >>";
    }
    outline[310] = "<< /Title (last) >>";
    auto long_chain = inspect(interactive_document(outline, "", "/Outlines << /First 10 0 R >>"));
    ASSERT_FALSE(long_chain);
    EXPECT_EQ(long_chain.error().kind, PdfErrorKind::ReferenceDepth);

    const ActionSummary loop = inspect_ok(interactive_document(
        {{10, "<< /Title (a) /Next 11 0 R >>"}, {11, "<< /Title (b) /Next 10 0 R >>"}}, "",
        "/Outlines << /First 10 0 R >>"));
    EXPECT_EQ(loop.outline_entries.size(), 2u);
}

// The summary is filled by hand. Under PDF/A-1b the widget /A and /AA lists are reported, but not
// the page /AA or the PDF/A-2 type list. Under PDF/A-3u the widget /A, PDF/A-2 type and page /AA
// lists are reported, but not the widget /AA list. The rule ids keep their PDFA1B prefix in both
// profiles.
TEST(ActionRules, WidgetActionsByProfile) {
    ActionSummary s;
    s.widgets_with_actions = {{"annotation 0 on page 1 is a Widget containing /A", std::nullopt}};
    s.widgets_with_additional_actions = {
        {"annotation 1 on page 1 is a Widget containing /AA", std::nullopt}};
    s.pages_with_additional_actions = {{"page 1 contains /AA", PdfObjectId{3, 0}}};
    s.invalid_action_types_pdfa2 = {
        {"catalog /OpenAction has a missing or forbidden /S", std::nullopt}};
    struct Case {
        ValidationProfile profile;
        std::vector<std::string> rules;
        std::uint64_t checks;
    };
    const Case cases[] = {
        {ValidationProfile::PdfA1b,
         {"PDFA1B-WIDGET-ACTION-001", "PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001"},
         2},
        {ValidationProfile::PdfA3u,
         {"PDFA1B-WIDGET-ACTION-001", "PDFA1B-ACTION-TYPE-001",
          "PDFA1B-PAGE-ADDITIONAL-ACTIONS-001"},
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(as_str(c.profile));
        ValidationFailures out;
        validate_actions(c.profile, s, out);
        std::vector<std::string> rules;
        for (const auto& f : out.entries) rules.push_back(f.rule_id);
        EXPECT_EQ(rules, c.rules);
        // failed_checks is compared on its own: it is four under PDF/A-3u for three entries.
        EXPECT_EQ(out.failed_checks, c.checks);
    }
}

}  // namespace
}  // namespace vorn
