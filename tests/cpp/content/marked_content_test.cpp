/*
 * Tests how a stack of open marked-content sequences decides whether a language applies, and which
 * tagging findings it records. The first test runs language_applies over a table of stacks, where
 * the last sequence pushed is the innermost one. Its structure map has a single entry, MCID 7 on
 * page {3, 0}. The second test shares one stack across three recorders and pushes or pops between
 * calls, so each recorder sees a different open state.
 */
#include "vorn/content/marked_content.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

// Builds a sequence with an MCID that is flagged as tagged real content, which is the form used
// for both the language lookups and the nesting findings.
MarkedContent with_mcid(std::int64_t mcid) {
    MarkedContent m;
    m.mcid = mcid;
    m.is_tagged_content = true;
    return m;
}

// Builds an /Artifact sequence with no MCID.
MarkedContent artifact() {
    MarkedContent m;
    m.is_artifact = true;
    return m;
}

TEST(MarkedContentStack, LanguageComesFromLangTheInnermostMcidOrTheCatalog) {
    const PdfObjectId page{3, 0};
    const TaggedTextLanguage tagged = {{page, 7}};
    struct Case {
        const char* name;
        std::vector<MarkedContent> open;
        bool catalog;
        bool applies;
    };
    MarkedContent lang;
    lang.lang_present = true;
    // For example, MCID 7 pushed after MCID 1 applies because 7 is innermost, while the reverse
    // order does not.
    const Case cases[] = {
        {"nothing open, no catalog Lang", {}, false, false},
        {"nothing open, catalog Lang", {}, true, true},
        {"enclosing Lang", {lang, with_mcid(1)}, false, true},
        {"innermost MCID has a language", {with_mcid(1), with_mcid(7)}, false, true},
        // Only the innermost MCID counts, even when an outer one has a language.
        {"outer MCID has a language", {with_mcid(7), with_mcid(1)}, false, false},
        {"innermost MCID without language, catalog Lang", {with_mcid(1)}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkedContentStack stack;
        for (const MarkedContent& m : c.open) stack.push(m);
        EXPECT_EQ(stack.language_applies(page, &tagged, c.catalog), c.applies);
    }
    // Without a page the structure cannot supply a language, nor the catalog.
    MarkedContentStack stack;
    stack.push(with_mcid(7));
    EXPECT_FALSE(stack.language_applies(std::nullopt, &tagged, true));
}

TEST(MarkedContentStack, TaggingFindingsFollowTheOpenSequences) {
    MarkedContentStack stack;
    std::vector<RuleFailure> untagged, nested_artifacts, nested_tagged;
    // With nothing open, text counts as untagged, and the finding keeps the object id it was
    // given.
    record_untagged_content(stack, "page 1", PdfObjectId{4, 0}, "text", untagged);
    ASSERT_EQ(untagged.size(), 1u);
    EXPECT_EQ(untagged[0], (RuleFailure{"page 1 contains text that is neither /Artifact nor "
                                        "tagged real content",
                                        PdfObjectId{4, 0}}));

    stack.push(with_mcid(1));
    // Inside MCID 1 the text is tagged, so no new untagged finding is added, but the artifact
    // check records one.
    record_untagged_content(stack, "page 1", std::nullopt, "text", untagged);
    record_artifact_if_nested(stack, "page 1", std::nullopt, nested_artifacts);
    stack.pop();
    stack.pop();  // an unbalanced EMC closes nothing
    // The stack is empty again, so this artifact is the only open sequence, and the tagged-content
    // check below records a finding.
    stack.push(artifact());
    record_tagged_content_if_nested_in_artifact(stack, "page 1", std::nullopt, nested_tagged);
    EXPECT_EQ(untagged.size(), 1u);
    ASSERT_EQ(nested_artifacts.size(), 1u);
    EXPECT_EQ(nested_artifacts[0].description,
              "page 1 contains /Artifact marked content inside tagged content");
    ASSERT_EQ(nested_tagged.size(), 1u);
    EXPECT_EQ(nested_tagged[0].description,
              "page 1 contains tagged content inside /Artifact marked content");
}

}  // namespace
}  // namespace vorn
