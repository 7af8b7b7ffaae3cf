/*
 * Tests the language-tag checks. One table checks three grammars: the PDF/A-1 one, the PDF/A-2/3
 * one and the PDF/UA-1 one. A second test checks how a dictionary's /Lang entry is judged under
 * the PDF/UA-1 grammar.
 */
#include "vorn/structure/language.hpp"

#include <gtest/gtest.h>

#include "../model/pdf_builder_fixture.hpp"

namespace vorn {
namespace {

// From the table: only the two later grammars accept numeric or variant subtags such as "1996"
// after the first. A subtag may have at most eight ASCII letters. An empty tag fails only under
// PDF/UA-1. Underscores, spaces and empty subtags fail everywhere.
TEST(LanguageTag, Grammars) {
    struct Case {
        std::string_view text;
        bool pdfa1;
        bool pdfa23;
        bool pdfua1;
    };
    const Case cases[] = {
        {"en-US", true, true, true},
        {"en", true, true, true},
        {"x-klingon", true, true, true},
        {"abcdefgh-abcdefgh", true, true, true},
        {"de-1996", false, true, true},
        {"sl-rozaj-biske-1994", false, true, true},
        {"1996", false, false, false},  // the first subtag is letters only
        {"", true, true, false},
        {"abcdefghi", false, false, false},  // nine letters
        {"en_US", false, false, false},
        {"en US", false, false, false},
        {"-en", false, false, false},
        {"en-", false, false, false},
        {"en--US", false, false, false},
        {"fr-\xC3\xA9t\xC3\xA9", false, false, false},  // non-ASCII letters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_language_tag(c.text), c.pdfa1);
        EXPECT_EQ(is_language_tag_pdfa23(c.text), c.pdfa23);
        EXPECT_EQ(is_language_tag_pdfua1(c.text), c.pdfua1);
    }
}

// The /Lang entry of a dictionary: only a string is judged, after text-string decoding.
TEST(LanguageTag, DictionaryCheck) {
    // `failure` says whether the check must return a failure record.
    struct Case {
        std::string_view name;
        std::string lang;  // the /Lang value as PDF text; "" writes no entry
        bool failure;
    };
    const Case cases[] = {
        {"no entry", "", false},
        {"well-formed", "(en-GB)", false},
        {"malformed", "(en_GB)", true},
        {"UTF-16 with byte-order mark", "<FEFF0065006E002D00470042>", false},
        {"UTF-16 malformed", "<FEFF0065006E005F00470042>", true},
        {"a name is not judged", "/en_GB", false},
        {"indirect", "5 0 R", true},
        {"dangling reference", "99 0 R", false},
        {"null", "null", false},
    };
    // Object 5 always holds the malformed string "(x_y)". The "indirect" case points at it and is
    // reported, while "99 0 R" points nowhere and is not reported.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PdfBuilder b;
        b.minimal_document({.catalog_extra = c.lang.empty() ? "" : "/Lang " + c.lang});
        b.set(5, "(x_y)");
        const Loaded doc = load_ok(b.build());
        const auto catalog = doc.object(PdfObjectId{1, 0});
        ASSERT_TRUE(catalog);
        // The catalog is object 1 0, and a failure must carry that id and the "document catalog"
        // label in its description.
        const auto failure = inspect_dictionary_with(doc.get(), 256, *catalog, PdfObjectId{1, 0},
                                                     "document catalog", LanguageGrammar::PdfUa1);
        // ASSERT stops this case before the record is dereferenced when no failure came back.
        ASSERT_EQ(failure.has_value(), c.failure);
        if (failure) {
            EXPECT_EQ(failure->description,
                      "document catalog /Lang is not an RFC 1766 language identifier");
            EXPECT_EQ(failure->object_id, (PdfObjectId{1, 0}));
        }
    }
}

}  // namespace
}  // namespace vorn
