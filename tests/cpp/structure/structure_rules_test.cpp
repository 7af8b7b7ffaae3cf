/*
 * Tests the structure and language validators on feature summaries built by hand, not parsed from
 * documents. Each test starts from tagged(), a summary whose catalog, MarkInfo and structure tree
 * root all pass, and changes a few fields. It then runs the PDF/UA and PDF/A validator functions
 * into ValidationFailures lists and compares the rule ids in the order they were emitted, along
 * with the object id and message of chosen entries. The last test goes through
 * collect_validation_failures to check which profiles and modes report these rules at all.
 */
#include "vorn/structure/structure_rules.hpp"

#include <gtest/gtest.h>

#include "structure_fixture.hpp"
#include "vorn/engine/rule_frame.hpp"

namespace vorn {
namespace {

// Keeps emission order and duplicates, so an expectation checks both which rules fired and their
// sequence.
std::vector<std::string> rule_ids(const ValidationFailures& failures) {
    std::vector<std::string> ids;
    for (const auto& f : failures.entries) ids.push_back(f.rule_id);
    return ids;
}

RuleFailure finding(std::string text, std::optional<PdfObjectId> id = std::nullopt) {
    return RuleFailure{std::move(text), id};
}

// A summary whose catalog, MarkInfo and root are all in order.
DocumentFeatureSummary tagged() {
    DocumentFeatureSummary f;
    // Ids 1 0 and 10 0 match the catalog and root numbers of the document fixtures, and are the
    // ids the cases expect on their entries.
    f.catalog_id = PdfObjectId{1, 0};
    f.mark_info_is_dictionary = true;
    f.marked = true;
    f.struct_tree_root_present = true;
    f.struct_tree_root_valid = true;
    f.struct_tree_root_object_id = PdfObjectId{10, 0};
    return f;
}

TEST(StructureRules, MarkInfoAndRoot) {
    struct Case {
        std::string_view name;
        // A lambda without captures converts to this function pointer, so each row can carry its
        // own edit of the baseline.
        void (*change)(DocumentFeatureSummary&);
        std::vector<std::string> ua;
        std::vector<std::string> pdfa;
        std::optional<PdfObjectId> object;  // of the first entry
    };
    const Case cases[] = {
        {"in order", [](DocumentFeatureSummary&) {}, {}, {}, std::nullopt},
        {"Marked false",
         [](DocumentFeatureSummary& f) { f.marked = false; },
         {"PDFUA1-TAGGED-DOCUMENT-001"},
         {"PDFA1A-TAGGED-DOCUMENT-001"},
         PdfObjectId{1, 0}},
        {"MarkInfo not a dictionary, held by reference",
         [](DocumentFeatureSummary& f) {
             f.mark_info_is_dictionary = false;
             // With MarkInfo held by reference, the entry names 7 0 instead of the catalog, as
             // this row's expected object shows.
             f.mark_info_object_id = PdfObjectId{7, 0};
         },
         {"PDFUA1-TAGGED-DOCUMENT-001"},
         {"PDFA1A-TAGGED-DOCUMENT-001"},
         PdfObjectId{7, 0}},
        {"Suspects",
         [](DocumentFeatureSummary& f) { f.suspects = true; },
         {"PDFUA1-SUSPECTS-001"},
         {},
         PdfObjectId{1, 0}},
        {"no root",
         [](DocumentFeatureSummary& f) {
             // Presence and validity are cleared together and the root id is dropped, so both
             // profiles report the missing root against the catalog id 1 0.
             f.struct_tree_root_present = false;
             f.struct_tree_root_valid = false;
             f.struct_tree_root_object_id.reset();
         },
         {"PDFUA1-STRUCT-TREE-ROOT-001"},
         {"PDFA1A-STRUCT-TREE-ROOT-001"},
         PdfObjectId{1, 0}},
        // A root that does not resolve counts under PDF/A only.
        {"root not a dictionary",
         [](DocumentFeatureSummary& f) { f.struct_tree_root_valid = false; },
         {},
         {"PDFA1A-STRUCT-TREE-ROOT-001"},
         PdfObjectId{10, 0}},
        {"role map",
         [](DocumentFeatureSummary& f) {
             // With all four flags set, the cycle and unmapped-type rules fire under both
             // profiles, the standard-remap rule fires only under PDF/UA, and the first entry
             // names the root 10 0.
             f.struct_tree_role_map_has_cycle = true;
             f.struct_tree_role_map_cycle_in_use = true;
             f.struct_tree_has_unmapped_type = true;
             f.struct_tree_role_map_has_standard_remap = true;
         },
         {"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", "PDFUA1-STRUCT-TREE-ROLE-MAP-001",
          "PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001"},
         {"PDFA1A-STRUCT-TREE-ROLE-MAP-CYCLE-001", "PDFA1A-STRUCT-TREE-ROLE-MAP-001"},
         PdfObjectId{10, 0}},
        // PDF/A asks only that the types in use end at a standard type.
        {"cycle no type in use reaches, standard remap",
         [](DocumentFeatureSummary& f) {
             f.struct_tree_role_map_has_cycle = true;
             f.struct_tree_role_map_has_standard_remap = true;
         },
         {"PDFUA1-STRUCT-TREE-ROLE-MAP-CYCLE-001", "PDFUA1-STRUCT-TREE-ROLE-MAP-STANDARD-001"},
         {},
         PdfObjectId{10, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentFeatureSummary f = tagged();
        // Each row edits a fresh copy of the baseline, so no change leaks into the next case.
        c.change(f);
        ValidationFailures ua;
        // The four PDF/UA calls run in this fixed order into one list, and each row lists its
        // expected ids in that same order; the PDF/A pair below works the same way.
        validate_mark_info(f, ua, "PDFUA1-TAGGED-DOCUMENT-001", "m");
        validate_suspects(f, ua);
        validate_struct_tree_root_presence(f, ua, "PDFUA1-STRUCT-TREE-ROOT-001", "r");
        validate_role_map(f, ua);
        EXPECT_EQ(rule_ids(ua), c.ua);
        ValidationFailures pdfa;
        validate_tagged_document(f, pdfa);
        validate_structure_tree(f, pdfa);
        EXPECT_EQ(rule_ids(pdfa), c.pdfa);
        // Only the first entry's object id is compared, and only when the list is not empty, so
        // the "in order" row is checked for emptiness alone.
        if (!ua.is_empty()) {
            EXPECT_EQ(ua.entries[0].object_id, c.object);
        }
        if (!pdfa.is_empty()) {
            EXPECT_EQ(pdfa.entries[0].object_id, c.object);
        }
    }
    ValidationFailures pdfa;
    // The baseline adds nothing, so after the second call the list holds exactly the one entry for
    // Marked false and its message can be checked.
    validate_tagged_document(tagged(), pdfa);
    DocumentFeatureSummary f = tagged();
    f.marked = false;
    validate_tagged_document(f, pdfa);
    ASSERT_EQ(pdfa.entries.size(), 1u);
    EXPECT_EQ(pdfa.entries[0].message,
              "the document catalog MarkInfo dictionary must contain boolean /Marked true");

    // The PDF/UA remap rule falls back on the catalog for a root written in place.
    f = tagged();
    // Dropping the root id stands for a root dictionary written directly in the catalog.
    // validate_structure_tree adds nothing because presence and validity stay true, which leaves
    // only the remap entry, and it carries the catalog id 1 0.
    f.struct_tree_root_object_id.reset();
    f.struct_tree_role_map_has_standard_remap = true;
    ValidationFailures direct_root;
    validate_structure_tree(f, direct_root);
    validate_role_map(f, direct_root);
    ASSERT_EQ(direct_root.entries.size(), 1u);
    EXPECT_EQ(direct_root.entries[0].object_id, (PdfObjectId{1, 0}));
}

TEST(StructureRules, ElementRulesInTableOrder) {
    DocumentFeatureSummary f = tagged();
    for (const auto& [name, list] : testing::finding_lists()) {
        (f.*list).push_back(finding(name, PdfObjectId{20, 0}));
    }
    ValidationFailures out;
    // These two validators emit 39 entries for the 46 lists; the seven language and Unicode lists
    // add nothing here. The emitted order is the validators' own and differs from the table: the
    // figure, formula and note rules come after the table rules.
    validate_structure_elements(f, out);
    validate_headings(f, out);
    const std::vector<std::string> expected = {
        "PDFUA1-STRUCT-ELEMENT-PARENT-001",
        "PDFUA1-FORM-CHILDREN-001",
        "PDFUA1-TOCI-PARENT-001",
        "PDFUA1-TR-PARENT-001",
        "PDFUA1-LI-PARENT-001",
        "PDFUA1-LBODY-PARENT-001",
        "PDFUA1-THEAD-PARENT-001",
        "PDFUA1-TBODY-PARENT-001",
        "PDFUA1-TFOOT-PARENT-001",
        "PDFUA1-TH-PARENT-001",
        "PDFUA1-TD-PARENT-001",
        "PDFUA1-TR-KIDS-001",
        "PDFUA1-TOC-KIDS-001",
        "PDFUA1-TOC-CAPTION-001",
        "PDFUA1-L-CAPTION-001",
        "PDFUA1-L-KIDS-001",
        "PDFUA1-LI-KIDS-001",
        "PDFUA1-TABLE-KIDS-001",
        "PDFUA1-THEAD-KIDS-001",
        "PDFUA1-TBODY-KIDS-001",
        "PDFUA1-TFOOT-KIDS-001",
        "PDFUA1-TABLE-CAPTION-COUNT-001",
        "PDFUA1-TABLE-CAPTION-POSITION-001",
        "PDFUA1-TABLE-THEAD-COUNT-001",
        "PDFUA1-TABLE-TFOOT-COUNT-001",
        "PDFUA1-TABLE-TFOOT-TBODY-001",
        "PDFUA1-TABLE-THEAD-TBODY-001",
        "PDFUA1-TABLE-COLUMN-ROWSPAN-001",
        "PDFUA1-TABLE-ROW-COLUMNSPAN-001",
        "PDFUA1-TABLE-CELL-INTERSECTION-001",
        "PDFUA1-TABLE-HEADERS-SCOPE-001",
        "PDFUA1-TABLE-HEADERS-UNDEFINED-001",
        "PDFUA1-FIGURE-ALTERNATIVE-TEXT-001",
        "PDFUA1-FORMULA-ALTERNATIVE-TEXT-001",
        "PDFUA1-NOTE-ID-001",
        "PDFUA1-NOTE-ID-UNIQUE-001",
        "PDFUA1-HEADING-NESTING-001",
        "PDFUA1-HEADING-CHILD-COUNT-001",
        "PDFUA1-HEADING-STRUCTURE-001",
    };
    EXPECT_EQ(rule_ids(out), expected);
    // The finding's text and object id pass into the entry unchanged.
    EXPECT_EQ(out.entries[0].message, "missing_parent");
    EXPECT_EQ(out.entries[0].object_id, (PdfObjectId{20, 0}));
}

TEST(StructureRules, LanguageRules) {
    const std::vector<RuleFailure> document = {finding("d", PdfObjectId{1, 0})};
    const std::vector<RuleFailure> content = {finding("c", PdfObjectId{4, 0})};
    // PDF/A: two entries under one id; PDF/UA: one entry over both lists.
    ValidationFailures pdfa;
    validate_pdfa_language(document, content, pdfa);
    // PDF/A emits one entry for each finding in the two lists, both under the same rule id.
    EXPECT_EQ(rule_ids(pdfa), (std::vector<std::string>{"PDFA1A-LANG-001", "PDFA1A-LANG-001"}));
    ValidationFailures ua;
    validate_language_tags(document, content, ua);
    ASSERT_EQ(rule_ids(ua), std::vector<std::string>{"PDFUA1-LANGUAGE-TAG-001"});
    EXPECT_EQ(ua.entries[0].message, "d");
    // The single PDF/UA entry takes the first finding's message but carries no object id, while
    // failed_checks still counts both findings.
    EXPECT_EQ(ua.entries[0].object_id, std::nullopt);
    EXPECT_EQ(ua.failed_checks, 2u);
    // A catalog language decides for text without one.
    ValidationFailures missing;
    // With the catalog-language flag true, the content finding is excused and nothing is added;
    // with false, the same finding yields one entry.
    validate_missing_language("PDFUA1-TEXT-LANGUAGE-001", true, content, missing);
    EXPECT_TRUE(missing.is_empty());
    validate_missing_language("PDFUA1-TEXT-LANGUAGE-001", false, content, missing);
    EXPECT_EQ(rule_ids(missing), std::vector<std::string>{"PDFUA1-TEXT-LANGUAGE-001"});
}

// Where the frame reports the structure and language rules, and for which profiles.
TEST(StructureRules, FramePlacement) {
    PdfDocument d;
    d.catalog_present = true;
    // The XMP fields declare PDF/UA part 1 here; further down, PDF/A part 2 is declared, first
    // with conformance A and then with B.
    d.catalog_metadata = {true, true, true, true, false};
    d.xmp.emplace();
    d.xmp->pdfa_identification_present = true;
    d.xmp->pdfua_identification_present = true;
    d.xmp->pdfua_parts = {"1"};
    d.xmp->dc_title_present = true;
    d.xmp->actual_encoding_is_utf8 = true;
    InspectionSummary s;
    s.header.has_valid_header = true;
    s.header.has_valid_pdfa23_header = true;
    s.header.has_binary_comment = true;
    s.header.last_trailer_id = "id";
    s.document_features = tagged();
    s.document_features.viewer_preferences_is_dictionary = true;
    s.document_features.display_doc_title = true;
    // Marked false and one finding in each chosen list let every structure and language rule under
    // test fire wherever the frame places it for the profile.
    s.document_features.marked = false;
    s.document_features.figure_elements_missing_alternative_text = {finding("f")};
    s.document_features.heading_elements_with_invalid_nesting = {finding("h")};
    s.document_features.language_failures_pdfua1 = {finding("l")};
    s.document_features.language_failures_pdfa23 = {finding("l")};
    s.document_features.alt_text_language_failures = {finding("a")};
    s.document_features.invalid_unicode_structure_types = {finding("u")};
    s.content.untagged_content = {finding("t")};
    s.content.text_language_failures = {finding("x")};
    s.content.language_failures_pdfua1 = {finding("l")};

    auto ids = [&](ValidationProfile profile, ValidationMode mode,
                   std::optional<InspectionStage> stage) {
        std::vector<std::string> structure_ids;
        for (const auto& e : collect_validation_failures(d, s, profile, mode, stage).entries) {
            // Rule ids containing "ID-" or "METADATA" are dropped, leaving the tagging, structure
            // and language rules this test places.
            if (e.rule_id.find("ID-") == std::string::npos &&
                e.rule_id.find("METADATA") == std::string::npos) {
                structure_ids.push_back(e.rule_id);
            }
        }
        return structure_ids;
    };
    // The exhaustive PDF/UA run reports all seven, including CONTENT-TAGGING and TEXT-LANGUAGE,
    // which come from the content part of the summary.
    EXPECT_EQ(
        ids(ValidationProfile::PdfUa1, ValidationMode::Exhaustive, std::nullopt),
        (std::vector<std::string>{
            "PDFUA1-TAGGED-DOCUMENT-001", "PDFUA1-FIGURE-ALTERNATIVE-TEXT-001",
            "PDFUA1-HEADING-NESTING-001", "PDFUA1-CONTENT-TAGGING-001", "PDFUA1-LANGUAGE-TAG-001",
            "PDFUA1-ALT-TEXT-LANGUAGE-001", "PDFUA1-TEXT-LANGUAGE-001"}));
    // The MarkInfo rule is a checkpoint of the early-exit run.
    EXPECT_EQ(ids(ValidationProfile::PdfUa1, ValidationMode::Lazy, InspectionStage::Complete),
              std::vector<std::string>{"PDFUA1-TAGGED-DOCUMENT-001"});
    // The PDF/A-2a run reports the tagged-document, language and Unicode-name rules, but not the
    // PDF/UA figure, heading or alt-text rules, although their lists are still filled.
    d.xmp->pdfa_parts = {"2"};
    d.xmp->pdfa_conformances = {"A"};
    EXPECT_EQ(ids(ValidationProfile::PdfA2a, ValidationMode::Exhaustive, std::nullopt),
              (std::vector<std::string>{"PDFA1A-TAGGED-DOCUMENT-001", "PDFA1A-LANG-001",
                                        "PDFA1B-UNICODE-NAME-001"}));
    // With conformance B, only the Unicode structure-name rule remains of this set.
    d.xmp->pdfa_conformances = {"B"};
    EXPECT_EQ(ids(ValidationProfile::PdfA2b, ValidationMode::Exhaustive, std::nullopt),
              std::vector<std::string>{"PDFA1B-UNICODE-NAME-001"});
}

}  // namespace
}  // namespace vorn
