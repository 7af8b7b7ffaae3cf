/*
 * Tests how the document-feature stage reads a structure tree from real PDF bytes built with the
 * fixture. Each test writes catalog entries and numbered objects, runs features_ok or
 * inspect_features with a feature demand, and compares root and MarkInfo fields, role-map flags,
 * the language of tagged marked content, or finding counts per list. WalkLimits instead checks
 * that cycles, nesting depth and visit counts end the walk with the matching error kind. Several
 * cases show that the demand value alone decides which parts of the tree are read.
 */
#include "vorn/structure/structure_tree.hpp"

#include <gtest/gtest.h>

#include "structure_fixture.hpp"

namespace vorn {
namespace {

using testing::element;
using testing::features_ok;
using testing::finding_counts;
using testing::inspect_features;
using testing::root;
using testing::tagged_document;

TEST(StructureTree, RootPresence) {
    struct Case {
        std::string_view name;
        std::string catalog_extra;
        FeatureDemand demand;
        bool present;
        bool valid;
        std::optional<PdfObjectId> id;
    };
    const Case cases[] = {
        {"no root", "/StructTreeRoot null", 0x0333, false, false, std::nullopt},
        {"root", "", 0x0333, true, true, PdfObjectId{10, 0}},
        {"dangling reference", "/StructTreeRoot 99 0 R", 0x0333, true, false, PdfObjectId{99, 0}},
        {"a stream is no root", "/StructTreeRoot 5 0 R", 0x0333, true, false, PdfObjectId{5, 0}},
        {"direct dictionary", "/StructTreeRoot << /K [] >>", 0x0333, true, true, std::nullopt},
        // PDF/A-1b reads no structure at all.
        {"not asked for", "", 0x0080, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PdfBuilder b;
        // An empty catalog_extra stands for the default root reference, so only rows that need a
        // missing, dangling or direct root spell out their own entry.
        b.minimal_document({.catalog_extra = c.catalog_extra.empty() ? "/StructTreeRoot 10 0 R"
                                                                     : c.catalog_extra});
        b.set(10, root("[]"));
        // The row that refers to 5 0 R expects this stream there, and gets present true but valid
        // false.
        b.add_stream("<< /K [] >>", "");
        // The root at 10 is written in every row, so "not asked for" shows that the demand alone
        // leaves it unread, and "dangling reference" shows that the id 99 0 is kept though nothing
        // resolves.
        const DocumentFeatureSummary s = features_ok(b.build(), c.demand);
        EXPECT_EQ(s.struct_tree_root_present, c.present);
        EXPECT_EQ(s.struct_tree_root_valid, c.valid);
        EXPECT_EQ(s.struct_tree_root_object_id, c.id);
    }
}

TEST(StructureTree, RoleMapFlagsAndUnmappedTypes) {
    struct Case {
        std::string_view name;
        std::string role_map;
        std::string type;  // of the one element
        bool cycle;
        bool cycle_in_use;
        bool unmapped;
        bool remap;
    };
    const Case cases[] = {
        {"mapped custom type", "<< /Chapter /Sect >>", "Chapter", false, false, false, false},
        {"unmapped custom type", "<< /Chapter /Sect >>", "Aside", false, false, true, false},
        {"cycle", "<< /A /B /B /A >>", "A", true, true, true, false},
        {"cycle reached from a used type", "<< /C /A /A /B /B /A >>", "C", true, true, true,
         false},
        {"cycle not used", "<< /A /B /B /A >>", "P", true, false, false, false},
        {"self mapping", "<< /X /X >>", "P", true, false, false, false},
        {"standard self mapping", "<< /Document /Document >>", "Document", false, false, false,
         false},
        {"standard remap", "<< /P /Span >>", "P", false, false, false, true},
        // A used standard type stands for itself whatever the map does with it.
        {"standard remap to a name without mapping", "<< /Document /my1 >>", "Document", false,
         false, false, true},
    };
    // In these rows, "cycle" makes A unmapped because following A leads back to A without reaching
    // a standard type. "cycle not used" keeps the cycle flag, but the used type P is standard, so
    // neither cycle_in_use nor unmapped is set. A non-standard name mapped to itself counts as a
    // cycle, while Document mapped to Document is neither a cycle nor a remap.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One element 11 of the row's type sits under root 10, and the map is written directly
        // inside the root.
        const DocumentFeatureSummary s = features_ok(tagged_document({
            {10, root("11 0 R", "/RoleMap " + c.role_map)},
            {11, element(c.type, 10)},
        }));
        EXPECT_EQ(s.struct_tree_role_map_has_cycle, c.cycle);
        EXPECT_EQ(s.struct_tree_role_map_cycle_in_use, c.cycle_in_use);
        EXPECT_EQ(s.struct_tree_has_unmapped_type, c.unmapped);
        EXPECT_EQ(s.struct_tree_role_map_has_standard_remap, c.remap);
    }
    // Without the role-map feature (PDF/A-2b) neither the map nor unmapped types are read.
    const DocumentFeatureSummary b =
        features_ok(tagged_document({{10, root("11 0 R", "/RoleMap << /A /B /B /A >>")},
                                     {11, element("A", 10)}}),
                    0x0E64);
    // With demand 0x0E64, the same cyclic map leaves both flags false.
    EXPECT_FALSE(b.struct_tree_role_map_has_cycle);
    EXPECT_FALSE(b.struct_tree_has_unmapped_type);
}

// Cycles, depth and the visit count end the walk with a limit error.
TEST(StructureTree, WalkLimits) {
    struct Case {
        std::string_view name;
        std::map<int, std::string> objects;
        SafetyLimits limits;
        std::optional<PdfErrorKind> error;
    };
    SafetyLimits six_steps;
    // max_object_count bounds the visits here: the six-visit tree below passes at 6 and fails at
    // 5.
    six_steps.max_object_count = 6;
    SafetyLimits five_steps;
    five_steps.max_object_count = 5;
    // root K [11] (two visits), 11's K [0 1 2] (four more).
    const std::map<int, std::string> six_visits = {{10, root("[11 0 R]")},
                                                   {11, element("P", 10, "/K [0 1 2]")}};
    std::map<int, std::string> chain = {{10, root("11 0 R")}};
    // Objects 11 to 310 are 300 Div elements, each holding the next as its only kid; for example,
    // 11 has /P 10 0 R /K 12 0 R, and 310 points at 311.
    for (int i = 11; i < 11 + 300; ++i)
        chain[i] = element("Div", i - 1, "/K " + std::to_string(i + 1) + " 0 R");
    chain[311] = element("P", 310);
    SafetyLimits shallow;
    // A depth limit of 300 fits the 300 Div levels exactly, and 299 fails one level short.
    shallow.max_reference_depth = 299;
    SafetyLimits deep;
    deep.max_reference_depth = 300;
    // Both cycle rows fail with ReferenceDepth under default limits, while a kid listed twice does
    // not, so only a reference back to an element on the current path counts as a cycle.
    const Case cases[] = {
        {"element is its own kid",
         {{10, root("11 0 R")}, {11, element("P", 10, "/K [0 11 0 R]")}},
         {},
         PdfErrorKind::ReferenceDepth},
        {"kid refers back to an ancestor",
         {{10, root("11 0 R")},
          {11, element("Div", 10, "/K 12 0 R")},
          {12, element("P", 11, "/K [10 0 R]")}},
         {},
         PdfErrorKind::ReferenceDepth},
        {"shared kid is no cycle",
         {{10, root("[11 0 R 11 0 R]")}, {11, element("P", 10)}},
         {},
         std::nullopt},
        {"at the visit limit", six_visits, six_steps, std::nullopt},
        {"one visit past it", six_visits, five_steps, PdfErrorKind::TooManyObjects},
        {"300 levels, depth 300", chain, deep, std::nullopt},
        {"300 levels, depth 299", chain, shallow, PdfErrorKind::ReferenceDepth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = inspect_features(tagged_document(c.objects), 0x0333, c.limits);
        if (!c.error) {
            // The streamed error text is evaluated only when the expectation fails, so error() is
            // never read on a success.
            EXPECT_TRUE(s) << s.error().display();
            continue;
        }
        // ASSERT ends the test on an unexpected success, before error() could be read on a value.
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().kind, *c.error);
    }
    auto past = inspect_features(tagged_document(six_visits), 0x0333, five_steps);
    ASSERT_FALSE(past);
    // The error reports the visit count reached, 6, against the limit of 5.
    EXPECT_EQ(past.error().display(), PdfError::too_many_objects(6, 5).display());
}

TEST(StructureTree, MarkInfo) {
    struct Case {
        std::string_view name;
        std::string mark_info;  // "" writes none
        bool dictionary;
        std::optional<bool> marked;
        std::optional<bool> suspects;
        std::optional<PdfObjectId> id;
    };
    const Case cases[] = {
        {"absent", "", false, std::nullopt, std::nullopt, std::nullopt},
        {"marked", "<< /Marked true >>", true, true, std::nullopt, std::nullopt},
        {"suspects", "<< /Marked true /Suspects true >>", true, true, true, std::nullopt},
        {"indirect", "5 0 R", true, false, false, PdfObjectId{5, 0}},
        {"a stream is not a dictionary", "6 0 R", false, std::nullopt, std::nullopt,
         PdfObjectId{6, 0}},
        {"not a boolean", "<< /Marked (true) >>", true, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PdfBuilder b;
        b.minimal_document(
            {.catalog_extra = c.mark_info.empty() ? "" : "/MarkInfo " + c.mark_info});
        // Object 5 is a dictionary with both flags false and object 6 is a stream; the "indirect"
        // and "a stream is not a dictionary" rows point at them.
        b.set(5, "<< /Marked false /Suspects false >>");
        b.set_stream(6, "<< /Marked true >>", "");
        // A MarkInfo held by reference records its id whether or not it is a dictionary, and a
        // non-boolean /Marked leaves marked unset though the dictionary is accepted.
        const DocumentFeatureSummary s = features_ok(b.build());
        EXPECT_EQ(s.mark_info_is_dictionary, c.dictionary);
        EXPECT_EQ(s.marked, c.marked);
        EXPECT_EQ(s.suspects, c.suspects);
        EXPECT_EQ(s.mark_info_object_id, c.id);
    }
}

// Marked content takes the language of its structure element: through /K integers of an
// element with (or below) a /Lang, and through marked-content references below one.
TEST(StructureTree, MarkedContentWithALanguage) {
    const PdfObjectId page{3, 0};
    // 3 0 is the fixture's page; 9 0 appears only as the /Pg of one marked-content reference.
    const PdfObjectId other{9, 0};
    struct Case {
        std::string_view name;
        std::map<int, std::string> objects;
        TaggedTextLanguage expected;
    };
    const Case cases[] = {
        {"element with Lang and Pg",
         {{10, root("11 0 R")}, {11, element("P", 10, "/Lang (en) /Pg 3 0 R /K [0 1]")}},
         {{page, 0}, {page, 1}}},
        {"no Lang on the path",
         {{10, root("11 0 R")}, {11, element("P", 10, "/Pg 3 0 R /K [0 1]")}},
         {}},
        {"inherited Lang and page, MCID alone",
         {{10, root("11 0 R")},
          {11, element("Div", 10, "/Lang (en) /Pg 3 0 R /K 12 0 R")},
          {12, element("P", 11, "/K 4")}},
         {{page, 4}}},
        {"marked-content reference with its own page",
         {{10, root("11 0 R")},
          {11, element("P", 10,
                       "/Lang (de) /Pg 3 0 R /K [<< /Type /MCR /Pg 9 0 R /MCID 2 >> "
                       "<< /Type /MCR /MCID 3 >>]")}},
         {{other, 2}, {page, 3}}},
        {"no page known", {{10, root("11 0 R")}, {11, element("P", 10, "/Lang (en) /K 0")}}, {}},
    };
    // Each expected entry pairs a page id with an MCID. In the MCR row, the reference's own /Pg
    // gives {9 0, 2}, and the reference without one falls back to the element's 3 0. An element
    // with /Lang but no /Pg anywhere on its path adds nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(features_ok(tagged_document(c.objects)).tagged_text_language, c.expected);
    }
}

TEST(StructureTree, LanguageFindings) {
    struct Case {
        std::string_view name;
        std::map<int, std::string> objects;
        std::string catalog_extra;
        FeatureDemand demand;
        std::map<std::string, std::size_t> counts;
    };
    const Case cases[] = {
        {"alternative texts without a language",
         {{10, root("11 0 R")}, {11, element("Figure", 10, "/Alt (a) /ActualText (b) /E (c)")}},
         "",
         0x0333,
         {{"actual_text_language", 1}, {"alt_text_language", 1}, {"e_text_language", 1}}},
        {"a parent's Lang covers them",
         {{10, root("11 0 R")},
          {11, element("Div", 10, "/Lang (en) /K 12 0 R")},
          {12, element("Figure", 11, "/Alt (a)")}},
         "",
         0x0333,
         {}},
        // The catalog's language excuses them only in the rule.
        {"catalog Lang is not inherited",
         {{10, root("11 0 R")}, {11, element("Figure", 10, "/Alt (a)")}},
         "/Lang (en)",
         0x0333,
         {{"alt_text_language", 1}}},
        {"a name is no alternative text",
         {{10, root("11 0 R")}, {11, element("Figure", 10, "/Alt /a")}},
         "",
         0x0333,
         {{"figure_alt", 1}}},
        {"PDF/A-1 grammar on elements",
         {{10, root("11 0 R")}, {11, element("P", 10, "/Lang (de-1996)")}},
         "",
         0x008B,
         {{"language", 1}}},
        {"PDF/UA-1 grammar on elements",
         {{10, root("11 0 R")}, {11, element("P", 10, "/Lang ()")}},
         "",
         0x0333,
         {{"language_pdfua1", 1}}},
        // The catalog is judged under every grammar, whatever the profile.
        {"catalog tag",
         {{10, root("[]")}},
         "/Lang (en_US)",
         0x0080,
         {{"language", 1}, {"language_pdfa23", 1}, {"language_pdfua1", 1}}},
        {"structure type that is not UTF-8",
         {{10, root("11 0 R")}, {11, element("Caf#E9", 10)}},
         "",
         0x0E64,
         {{"unicode_types", 1}}},
    };
    // "/Alt /a" is a name, so the figure counts as lacking alternative text and gets no language
    // finding. The PDF/A-1 row fills only the "language" list, and the catalog row, run with
    // 0x0080, still fills all three catalog grammar lists.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentFeatureSummary s =
            features_ok(tagged_document(c.objects, c.catalog_extra), c.demand);
        // finding_counts drops empty lists, so each row names exactly the lists it expects to be
        // non-empty, with their sizes.
        EXPECT_EQ(finding_counts(s), c.counts);
    }
    // The catalog's findings follow the elements' and name the catalog.
    const DocumentFeatureSummary s = features_ok(tagged_document(
        {{10, root("11 0 R")}, {11, element("P", 10, "/Lang (a_b)")}}, "/Lang (c_d)"));
    // Element 11's "a_b" and the catalog's "c_d" both fail the PDF/UA grammar, giving one entry
    // for each.
    ASSERT_EQ(s.language_failures_pdfua1.size(), 2u);
    EXPECT_EQ(s.language_failures_pdfua1[0],
              (RuleFailure{"structure element /Lang is not an RFC 1766 language identifier",
                           PdfObjectId{11, 0}}));
    EXPECT_EQ(s.language_failures_pdfua1[1],
              (RuleFailure{"document catalog /Lang is not an RFC 1766 language identifier",
                           PdfObjectId{1, 0}}));
}

// Role-map keys and values are structure type names as well; PDF/A-2b reads the map for them
// though it does not judge the map itself.
TEST(StructureTree, RoleMapNamesThatAreNotUtf8) {
    struct Case {
        const char* name;
        std::string role_map;
        std::size_t findings;
    };
    // "#C3#A9" is a valid two-byte UTF-8 sequence and "#E9" a lone byte; the "both" row still
    // yields a single finding for a bad key and a bad value together.
    const Case cases[] = {
        {"UTF-8 names", "<< /Caf#C3#A9 /P /Chapter /Sect >>", 0},
        {"a key", "<< /Caf#E9 /P >>", 1},
        {"a value", "<< /Chapter /Caf#E9 >>", 1},
        {"both", "<< /Caf#E9 /Caf#E9 >>", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row uses demand 0x0E64 and a single P element, so the role map is the only
        // possible source of findings.
        const DocumentFeatureSummary s = features_ok(
            tagged_document({{10, root("11 0 R", "/RoleMap " + c.role_map)},
                             {11, element("P", 10)}}),
            0x0E64);
        ASSERT_EQ(s.invalid_unicode_structure_types.size(), c.findings);
        if (c.findings == 0) continue;
        // A map written inside the root is named by the root's id 10 0.
        EXPECT_EQ(s.invalid_unicode_structure_types[0],
                  (RuleFailure{"a RoleMap structure type name is not valid UTF-8",
                               PdfObjectId{10, 0}}));
        // Under this demand the map's cycles are not judged, so even the "both" row, whose key
        // maps to itself, leaves the flag false.
        EXPECT_FALSE(s.struct_tree_role_map_has_cycle);
    }
    // A map held by reference is named by its own id; PDF/A-1 does not check names.
    const auto map_by_reference = tagged_document(
        {{10, root("11 0 R", "/RoleMap 12 0 R")},
         {11, element("P", 10)},
         {12, "<< /Caf#E9 /P >>"}});
    const DocumentFeatureSummary s = features_ok(map_by_reference, 0x0E64);
    ASSERT_EQ(s.invalid_unicode_structure_types.size(), 1u);
    EXPECT_EQ(s.invalid_unicode_structure_types[0].object_id, (PdfObjectId{12, 0}));
    // Demand 0x008B yields no name findings for the same document.
    EXPECT_TRUE(features_ok(map_by_reference, 0x008B).invalid_unicode_structure_types.empty());
}

// An element without /S is not inspected, and neither is anything below it.
TEST(StructureTree, ElementWithoutType) {
    // Element 11 has /P and /K but no /S; its kid 12 is a Figure without /Alt.
    const DocumentFeatureSummary s = features_ok(tagged_document({
        {10, root("11 0 R")},
        {11, "<< /P 10 0 R /K 12 0 R >>"},
        {12, element("Figure", 11)},
    }));
    // Nothing at all is reported, including for the Figure at 12 that carries no /Alt.
    EXPECT_EQ(finding_counts(s), (std::map<std::string, std::size_t>{}));
}

}  // namespace
}  // namespace vorn
