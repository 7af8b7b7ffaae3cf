/*
 * Tests collect_validation_failures, which runs a profile's rule table over a PdfDocument and an
 * InspectionSummary and returns ordered entries, each with a rule id, message and object id, plus
 * a failed_checks count. plain_document and well_formed build inputs that raise no findings, and
 * each test changes only the fields under test. Exhaustive mode runs every row. Lazy mode given a
 * stage stops at that stage's boundary, so only rows already decidable are reported. The
 * RuleTables tests walk rule_table directly: rows carry an optional evaluate, a preflight flag and
 * a set of boundary stages, and preflight rows must come before any boundary.
 */
#include <gtest/gtest.h>

#include "vorn/engine/rule_frame.hpp"

namespace vorn {
namespace {

// The object id defaults to none, so callers that only care about rule order can pass just the
// text.
RuleFailure finding(std::string text, std::optional<PdfObjectId> id = std::nullopt) {
    return RuleFailure{std::move(text), id};
}

// A catalog with a well-formed metadata stream whose packet declares PDF/A-1a (which also
// meets PDF/A-1b) and PDF/UA-1, so that the metadata rules stay quiet.
PdfDocument plain_document() {
    PdfDocument d;
    d.catalog_present = true;
    d.catalog_reference = PdfObjectId{1, 0};
    d.catalog_metadata = {true, true, true, true, false};
    d.xmp_object = PdfObjectId{3, 0};
    // The packet must exist before the fields below are set through the optional.
    d.xmp.emplace();
    d.xmp->pdfa_identification_present = true;
    d.xmp->pdfa_parts = {"1"};
    d.xmp->pdfa_conformances = {"A"};
    d.xmp->pdfua_identification_present = true;
    d.xmp->pdfua_parts = {"1"};
    d.xmp->dc_title_present = true;
    d.xmp->actual_encoding_is_utf8 = true;
    return d;
}

// A file whose header, binary comment, end and trailer identifier are all in order, and which
// is tagged (MarkInfo /Marked true, a structure tree root), so that only the rules under test
// can fire.
InspectionSummary well_formed() {
    InspectionSummary s;
    s.header.has_valid_header = true;
    s.header.has_valid_pdfa23_header = true;
    s.header.has_binary_comment = true;
    s.header.last_trailer_id = "id";
    s.document_features.mark_info_is_dictionary = true;
    s.document_features.marked = true;
    s.document_features.struct_tree_root_present = true;
    s.document_features.struct_tree_root_valid = true;
    return s;
}

TEST(DocumentRules, EncryptedUnavailableContentGivesOnlyEncryption) {
    PdfDocument d = plain_document();
    d.encrypted = true;
    d.encrypted_content_unavailable = true;
    d.catalog_present = false;
    // Both profiles give the same PDFA1B rule id and message. With unreadable encrypted content,
    // that entry is the only output, even though the catalog is missing and the summary is empty.
    for (ValidationProfile p : {ValidationProfile::PdfA1b, ValidationProfile::PdfA2b}) {
        const auto out =
            collect_validation_failures(d, {}, p, ValidationMode::Exhaustive, std::nullopt);
        ASSERT_EQ(out.entries.size(), 1u);
        EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-ENCRYPTION-001");
        EXPECT_EQ(out.entries[0].message, "PDF/A-1b does not permit encryption");
    }
}

TEST(DocumentRules, MissingCatalog) {
    PdfDocument d = plain_document();
    d.catalog_present = false;
    const auto out = collect_validation_failures(d, well_formed(), ValidationProfile::PdfA1b,
                                                 ValidationMode::Exhaustive, std::nullopt);
    ASSERT_EQ(out.entries.size(), 1u);
    EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-CATALOG-001");
    // The entry points at catalog_reference even though the catalog itself is absent.
    EXPECT_EQ(out.entries[0].object_id, (PdfObjectId{1, 0}));
}

// Adds what the PDF/UA viewer-preferences rule needs, DisplayDocTitle true and a catalog id, so
// that PdfUa1 runs start out empty.
InspectionSummary ua_ready() {
    InspectionSummary s = well_formed();
    s.document_features.viewer_preferences_is_dictionary = true;
    s.document_features.display_doc_title = true;
    s.document_features.catalog_id = PdfObjectId{1, 0};
    return s;
}

// Keeps the entries' order and duplicates, so comparing these vectors checks both.
std::vector<std::string> rule_ids(const ValidationFailures& f) {
    std::vector<std::string> ids;
    for (const auto& e : f.entries) ids.push_back(e.rule_id);
    return ids;
}

TEST(DocumentRules, PdfUaPermissionBit) {
    PdfDocument d = plain_document();
    d.encrypted = true;
    d.encryption_dictionary_object = PdfObjectId{8, 0};
    const InspectionSummary s = ua_ready();
    struct Case {
        std::optional<std::uint64_t> permissions;
        bool fails;
    };
    // 0xFFFFFDFC differs from 0xFFFFFFFC only in the 0x200 bit, which is exactly 512. Clearing
    // that bit fails, keeping only it passes, and a missing permissions value also fails.
    for (const Case c : {Case{0xFFFFFFFCu, false}, Case{512, false}, Case{0xFFFFFDFCu, true},
                         Case{std::nullopt, true}}) {
        d.encryption_permissions = c.permissions;
        const auto out = collect_validation_failures(d, s, ValidationProfile::PdfUa1,
                                                     ValidationMode::Exhaustive, std::nullopt);
        EXPECT_EQ(!out.is_empty(), c.fails);
        if (c.fails) {
            // The failure is reported on the encryption dictionary object, not the catalog.
            EXPECT_EQ(out.entries[0].object_id, (PdfObjectId{8, 0}));
        }
    }
}

TEST(DocumentRules, ViewerPreferences) {
    const PdfDocument d = plain_document();
    InspectionSummary s = ua_ready();
    EXPECT_TRUE(collect_validation_failures(d, s, ValidationProfile::PdfUa1,
                                            ValidationMode::Exhaustive, std::nullopt)
                    .is_empty());
    s.document_features.display_doc_title = false;
    auto out = collect_validation_failures(d, s, ValidationProfile::PdfUa1,
                                           ValidationMode::Exhaustive, std::nullopt);
    ASSERT_EQ(rule_ids(out), std::vector<std::string>{"PDFUA1-VIEWER-PREFERENCES-001"});
    // With no viewer-preferences object id known, the entry falls back to catalog_id.
    EXPECT_EQ(out.entries[0].object_id, (PdfObjectId{1, 0}));  // the catalog
    s.document_features.viewer_preferences_object_id = PdfObjectId{6, 0};
    // An absent DisplayDocTitle still fails, and the entry now points at the viewer-preferences
    // object.
    s.document_features.display_doc_title.reset();
    out = collect_validation_failures(d, s, ValidationProfile::PdfUa1, ValidationMode::Exhaustive,
                                      std::nullopt);
    EXPECT_EQ(out.entries[0].object_id, (PdfObjectId{6, 0}));
}

TEST(DocumentRules, FormXObjectsWithSeveralParents) {
    const PdfDocument d = plain_document();
    InspectionSummary s = ua_ready();
    // Each use records whether the XObject has marked content with MCIDs and how often it is
    // referenced. Only (12, 0) and (20, 0) have both MCIDs and more than one reference. (3, 0) is
    // referenced once, and (14, 0) has no MCIDs despite five references.
    s.content.form_xobjects[PdfObjectId{12, 0}] = FormXObjectUse{true, 2};
    s.content.form_xobjects[PdfObjectId{3, 0}] = FormXObjectUse{true, 1};
    s.content.form_xobjects[PdfObjectId{14, 0}] = FormXObjectUse{false, 5};
    s.content.form_xobjects[PdfObjectId{20, 0}] = FormXObjectUse{true, 3};
    const auto out = collect_validation_failures(d, s, ValidationProfile::PdfUa1,
                                                 ValidationMode::Exhaustive, std::nullopt);
    ASSERT_EQ(out.entries.size(), 2u);
    EXPECT_EQ(out.entries[0].message,
              "Form XObject (12, 0) contains marked content with MCIDs and is referenced 2 "
              "times; its semantic parent is not unique");
    EXPECT_EQ(out.entries[1].object_id, (PdfObjectId{20, 0}));
}

TEST(DocumentRules, EmbeddedFileSpecsOnlyForPdfA1) {
    const PdfDocument d = plain_document();
    InspectionSummary s = well_formed();
    s.document_features.file_specs_with_embedded_files = {
        finding("embedded file", PdfObjectId{5, 0})};
    s.actions.file_specs_with_embedded_files = {finding("embedded file", PdfObjectId{5, 0})};
    auto out = collect_validation_failures(d, s, ValidationProfile::PdfA1a,
                                           ValidationMode::Exhaustive, std::nullopt);
    // The same object is found by two inspections, so there is one entry, yet failed_checks below
    // counts both findings.
    ASSERT_EQ(rule_ids(out), std::vector<std::string>{"PDFA1B-FILE-SPEC-EMBEDDED-FILE-001"});
    EXPECT_EQ(out.failed_checks, 2u);
    EXPECT_EQ(out.entries[0].object_id, (PdfObjectId{5, 0}));
    PdfDocument pdfa2 = d;
    // The packet now claims part 2 conformance B, so the PdfA2b metadata rules stay quiet. The
    // empty result shows that the embedded-file rule is absent from that table.
    pdfa2.xmp->pdfa_parts = {"2"};
    pdfa2.xmp->pdfa_conformances = {"B"};
    out = collect_validation_failures(pdfa2, s, ValidationProfile::PdfA2b,
                                      ValidationMode::Exhaustive, std::nullopt);
    EXPECT_TRUE(out.is_empty());
}

TEST(Frame, LazyStopsAtFirstCheckpoint) {
    PdfDocument d = plain_document();
    d.encrypted = true;  // encryption fires, and the catalog rule after it
    d.catalog_present = false;
    // Given an empty summary, the lazy run still reports only encryption. The catalog rule depends
    // on the document alone (see MissingCatalog), so the run must have stopped before reaching it.
    const auto lazy = collect_validation_failures(d, {}, ValidationProfile::PdfA1b,
                                                  ValidationMode::Lazy, InspectionStage::Content);
    EXPECT_EQ(rule_ids(lazy), std::vector<std::string>{"PDFA1B-ENCRYPTION-001"});
    const auto full = collect_validation_failures(d, well_formed(), ValidationProfile::PdfA1b,
                                                  ValidationMode::Exhaustive, std::nullopt);
    EXPECT_EQ(full.entries.size(), 2u);
}

// One finding in every interactive and document-level list the frame reports, so that the
// order of their rows shows.
InspectionSummary with_interactive_findings() {
    InspectionSummary s = well_formed();
    // Each list gets one finding without an object id, so only which rows fire, and in what order,
    // can tell the runs apart.
    const auto one = [](const char* text) { return std::vector<RuleFailure>{finding(text)}; };
    auto& f = s.document_features;
    f.viewer_preferences_is_dictionary = true;
    f.display_doc_title = true;
    f.optional_content_missing_names = one("name");
    f.optional_content_as_entries = one("as");
    f.file_specs_missing_or_empty_f_or_uf = one("file names");
    f.invalid_page_boundaries = one("box");
    f.file_specs_missing_f_or_uf = one("f and uf");
    s.actions.file_specs_missing_or_empty_f_or_uf = one("action file names");
    s.actions.file_specs_missing_f_or_uf = one("action f and uf");
    s.actions.outline_entries = one("outline");
    s.actions.media_clips_missing_ct = one("ct");
    s.actions.media_clips_missing_alt = one("alt");
    s.actions.invalid_named_actions = one("named");
    s.annotations.contents_language_failures = one("contents language");
    s.annotations.links_missing_contents = one("link contents");
    s.annotations.pages_missing_tabs = one("tabs");
    s.annotations.invalid_appearance_entries = one("ap");
    s.forms.tu_language_failures = one("tu language");
    s.forms.dynamic_xfa_forms = one("xfa");
    s.forms.widgets_not_nested_in_form = one("form tag");
    s.forms.widgets_without_appearances = one("widget ap");
    return s;
}

TEST(RuleTables, InteractiveRowsInPdfUaOrder) {
    InspectionSummary s = with_interactive_findings();
    // Added only here, because the PDF/A test below expects no form-reference row. In the PDF/UA
    // table it falls between the widget form-tag row and the media-clip rows.
    s.xobjects.form_reference = {finding("form reference")};
    const auto full = collect_validation_failures(plain_document(), s, ValidationProfile::PdfUa1,
                                                  ValidationMode::Exhaustive, std::nullopt);
    // The page-boundary, named-action and appearance findings produce no PDF/UA rows. The two
    // file-spec lists share one rule id.
    const std::vector<std::string> expected = {
        "PDFUA1-OPTIONAL-CONTENT-NAME-001",  "PDFUA1-OPTIONAL-CONTENT-AS-001",
        "PDFUA1-FILE-SPEC-F-AND-UF-001",     "PDFUA1-FILE-SPEC-F-AND-UF-001",
        "PDFUA1-OUTLINE-LANGUAGE-001",       "PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001",
        "PDFUA1-FORM-FIELD-TU-LANGUAGE-001", "PDFUA1-DYNAMIC-XFA-001",
        "PDFUA1-LINK-CONTENTS-001",          "PDFUA1-PAGE-TABS-001",
        "PDFUA1-WIDGET-FORM-TAG-001",        "PDFUA1-FORM-REFERENCE-001",
        "PDFUA1-MEDIA-CLIP-CT-001",          "PDFUA1-MEDIA-CLIP-ALT-001",
    };
    EXPECT_EQ(rule_ids(full), expected);
    // The document-level rows come before the first boundary, the interactive ones before
    // the boundary of the interactive stages.
    const auto features =
        collect_validation_failures(plain_document(), s, ValidationProfile::PdfUa1,
                                    ValidationMode::Lazy, InspectionStage::DocumentFeatures);
    // The first four expected rows (two optional-content rows, two file-spec rows) are the
    // document-level ones before the DocumentFeatures boundary.
    EXPECT_EQ(features.entries.size(), 4u);
    const auto forms = collect_validation_failures(plain_document(), s, ValidationProfile::PdfUa1,
                                                   ValidationMode::Lazy, InspectionStage::Forms);
    // Every interactive row, including media clips, is already decided at the Forms boundary.
    EXPECT_EQ(forms.entries.size(), expected.size());
}

TEST(RuleTables, InteractiveRowsInPdfaOrder) {
    const InspectionSummary s = with_interactive_findings();
    PdfDocument d = plain_document();
    d.xmp->pdfa_parts = {"2"};
    d.xmp->pdfa_conformances = {"B"};
    const auto full = collect_validation_failures(d, s, ValidationProfile::PdfA2b,
                                                  ValidationMode::Exhaustive, std::nullopt);
    EXPECT_EQ(rule_ids(full), (std::vector<std::string>{
                                  "PDFA1B-ANNOTATION-AP-ENTRIES-001",
                                  "PDFA1B-NAMED-ACTION-001",
                                  "PDFA1B-WIDGET-APPEARANCE-001",
                                  "PDFA1B-PAGE-BOUNDARY-001",
                                  "PDFA1B-OPTIONAL-CONTENT-NAME-001",
                                  "PDFA1B-OPTIONAL-CONTENT-AS-001",
                                  "PDFA1B-FILE-SPEC-F-AND-UF-001",
                                  "PDFA1B-FILE-SPEC-F-AND-UF-001",
                              }));
    // Each inspector's rules end at its own stage.
    using enum InspectionStage;
    // Counts are cumulative: Annotations ends after the AP-entries row, Actions after named
    // actions, Forms after widget appearance, and DocumentFeaturesComplete after the remaining
    // five document rows.
    const std::pair<InspectionStage, std::size_t> stages[] = {
        {Annotations, 1}, {Actions, 2}, {Forms, 3}, {DocumentFeaturesComplete, 8}};
    for (const auto& [stage, count] : stages) {
        SCOPED_TRACE(static_cast<int>(stage));
        ValidationFailures lazy;
        for (const RuleRow& row : rule_table(ValidationProfile::PdfA2b)) {
            // Rows without evaluate only mark boundaries and are skipped.
            if (row.evaluate) row.evaluate(RuleContext{d, s, ValidationProfile::PdfA2b}, lazy);
            // A row is evaluated before its boundary is checked, so the row that carries the
            // boundary still contributes its findings.
            if (row.boundary.contains(stage)) break;
        }
        EXPECT_EQ(lazy.entries.size(), count);
    }
}

// Later rows join these tables; the early-exit run relies on their shape.
TEST(RuleTables, PreflightRowsPrecedeTheFirstBoundary) {
    for (const auto profile : {ValidationProfile::PdfA1b, ValidationProfile::PdfUa1}) {
        SCOPED_TRACE(static_cast<int>(profile));
        bool boundary_seen = false;
        std::size_t preflight_rows = 0;
        for (const RuleRow& row : rule_table(profile)) {
            if (row.preflight) {
                ++preflight_rows;
                EXPECT_FALSE(boundary_seen);
                EXPECT_NE(row.evaluate, nullptr);
            }
            // Checks every stage value from 0 through Complete, so a boundary at any stage counts.
            for (int s = 0; s <= static_cast<int>(InspectionStage::Complete); ++s) {
                if (row.boundary.contains(static_cast<InspectionStage>(s))) boundary_seen = true;
            }
        }
        EXPECT_GT(preflight_rows, 0u);
    }
}

TEST(RuleTables, StagesThatMakeRulesDecidable) {
    using enum InspectionStage;
    struct Case {
        ValidationProfile profile;
        InspectionStage stage;
        bool evaluates;
    };
    // Whether a stage is a boundary depends on the profile. DocumentFeatures closes rules for
    // PdfUa1 but not for PdfA2b, while IccBased, Graphics and StreamSafety close none for PdfUa1.
    const Case cases[] = {
        {ValidationProfile::PdfA2b, DocumentFeatures, false},
        {ValidationProfile::PdfA2b, Content, true},
        {ValidationProfile::PdfA2b, XObjects, true},
        {ValidationProfile::PdfA2b, DocumentFeaturesComplete, true},
        {ValidationProfile::PdfA2b, UnicodeNames, true},
        {ValidationProfile::PdfA2b, Complete, true},
        {ValidationProfile::PdfUa1, DocumentFeatures, true},
        {ValidationProfile::PdfUa1, Content, true},
        {ValidationProfile::PdfUa1, IccBased, false},
        {ValidationProfile::PdfUa1, Graphics, false},
        {ValidationProfile::PdfUa1, Forms, true},
        {ValidationProfile::PdfUa1, StreamSafety, false},
        {ValidationProfile::PdfUa1, Complete, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        EXPECT_EQ(stage_has_boundary(c.profile, c.stage), c.evaluates);
    }
}

TEST(RuleTables, PreflightSeesOnlyDocumentAndHeader) {
    // The viewer-preferences rule needs the document-feature inspection, so it cannot fail
    // the pre-check; the header rule can.
    const PdfDocument d = plain_document();
    // The summary's viewer-preferences fields are unset here, yet the pre-check passes, because
    // only the document and header reach it.
    HeaderSummary header = well_formed().header;
    EXPECT_FALSE(preflight_rules_fail(d, header, ValidationProfile::PdfUa1));
    header.has_valid_pdfa23_header = false;
    // Clearing the PDF/A-2/3 header flag alone makes the pre-check fail for PdfUa1.
    EXPECT_TRUE(preflight_rules_fail(d, header, ValidationProfile::PdfUa1));
}

}  // namespace
}  // namespace vorn
