// Document-level features: page boxes, catalog entries, optional content, embedded files and
// their rules.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "../model/pdf_builder_fixture.hpp"
#include "vorn/structure/document_feature_rules.hpp"
#include "vorn/structure/document_features.hpp"
#include "vorn/structure/embedded_files.hpp"
#include "vorn/structure/page_boxes.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

// Demand masks that select which inspections inspect_document_features performs; a demand of 0
// skips the EmbeddedFiles walk, and kPdfua1 skips the duplicate-name check.
constexpr FeatureDemand kPdfa1b = 0x0080;
constexpr FeatureDemand kPdfa2b = 0x0E64;
constexpr FeatureDemand kPdfa3b = 0x1664;
constexpr FeatureDemand kPdfua1 = 0x0333;

// Like inspect_ok, but it returns the error instead of failing the test, so tests can assert on
// error kinds; the same limits reach all three steps.
Result<DocumentFeatureSummary> inspect(const std::string& bytes, FeatureDemand demand,
                                       const EmbeddedDocumentCheck& check = {},
                                       const SafetyLimits& limits = {}) {
    const Loaded doc = load_ok(bytes);
    auto catalog = resolve_catalog(doc.get(), limits);
    // A missing catalog is turned into an unexpected_object error, so callers see a single failure
    // path.
    if (!catalog || !catalog->has_value()) return PdfError::unexpected_object("no catalog");
    auto pages = collect_pages(doc.get(), **catalog, limits);
    // A page-collection error is forwarded unchanged, keeping its kind for the caller.
    if (!pages) return std::move(pages).error();
    return inspect_document_features(doc.get(), *pages, limits, demand, check);
}

// Wraps inspect for tests that expect success: an error is recorded and an empty summary is
// returned, so that tests comparing empty lists do not pass by accident without a reported
// failure.
DocumentFeatureSummary inspect_ok(const std::string& bytes, FeatureDemand demand,
                                  const EmbeddedDocumentCheck& check = {}) {
    auto s = inspect(bytes, demand, check);
    if (!s) {
        ADD_FAILURE() << s.error().display();
        return {};
    }
    return std::move(*s);
}

// A catalog (1) with `catalog_extra`, a page tree (2) holding one page (3) with `page`'s
// entries, and the given objects.
std::string document(std::string_view catalog_extra, std::string_view page,
                     const std::map<int, std::string>& objects = {},
                     std::string_view pages_extra = "") {
    PdfBuilder b;
    b.set(1, "<< /Type /Catalog /Pages 2 0 R " + std::string(catalog_extra) + " >>");
    // pages_extra lands in the page tree node, which lets a test place an inherited /MediaBox or a
    // /Parent loop there.
    b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + std::string(pages_extra) + " >>");
    b.set(3, "<< /Type /Page /Parent 2 0 R " + std::string(page) + " >>");
    for (const auto& [number, text] : objects) b.set(number, text);
    return b.build();
}

// Each listed key becomes one finding on page object 3 0, in the order listed.
TEST(PageBoxes, Sizes) {
    struct Case {
        std::string_view name;
        std::string_view page;
        std::string_view pages_extra;
        std::vector<std::string_view> invalid;
    };
    // Worked bounds: a width of 2 fails and 3 by 14400 passes, so both limits are inclusive.
    // 14400.5 fails, and reversed corners pass. A box with a non-number element, a dangling
    // reference or a page-tree /Parent loop yields no finding and no error.
    const Case cases[] = {
        {"no box anywhere", "", "", {}},
        {"too narrow", "/MediaBox [0 0 2 500]", "", {"MediaBox"}},
        {"three elements", "/MediaBox [0 0 612 792] /CropBox [0 0 612]", "", {"CropBox"}},
        {"not an array", "/TrimBox 5", "", {"TrimBox"}},
        {"an element that is not a number", "/ArtBox [0 0 (a) 10]", "", {}},
        {"exactly 3 by 14400", "/MediaBox [0 0 3 14400]", "", {}},
        {"reversed corners", "/MediaBox [612 792 0 0]", "", {}},
        {"just past 14400", "/BleedBox [0 0 14400.5 10]", "", {"BleedBox"}},
        {"inherited from the page tree", "", "/MediaBox [0 0 1 1]", {"MediaBox"}},
        {"parent loop", "", "/Parent 2 0 R", {}},
        {"dangling reference", "/MediaBox 99 0 R", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentFeatureSummary s =
            inspect_ok(document("", c.page, {}, c.pages_extra), kPdfa2b);
        std::vector<RuleFailure> expected;
        for (const auto key : c.invalid) {
            // Messages use the 1-based page number and the box key, and the failure always names
            // the page itself, even when the box is inherited from object 2.
            expected.push_back(
                {"page 1 has an invalid /" + std::string(key) + " size", PdfObjectId{3, 0}});
        }
        EXPECT_EQ(s.invalid_page_boundaries, expected);
    }
}

// Only false or null pass for /NeedsRendering, so the integer 0 is reported. An /XFA of null
// counts as absent, while any other /XFA value is reported.
TEST(DocumentFeatures, CatalogEntries) {
    struct Case {
        std::string_view catalog;
        std::string_view page;
        std::size_t needs_rendering, requirements, alternates, pres_steps, xfa;
    };
    const Case cases[] = {
        {"/NeedsRendering false", "", 0, 0, 0, 0, 0},
        {"/NeedsRendering null", "", 0, 0, 0, 0, 0},
        {"/NeedsRendering true", "", 1, 0, 0, 0, 0},
        {"/NeedsRendering 0", "", 1, 0, 0, 0, 0},
        {"/Requirements [<< /S /EnableJavaScripts >>]", "", 0, 1, 0, 0, 0},
        {"/Names << /AlternatePresentations << >> >>", "", 0, 0, 1, 0, 0},
        {"", "/PresSteps << >>", 0, 0, 0, 1, 0},
        {"/AcroForm << /Fields [] /XFA 9 0 R >>", "", 0, 0, 0, 0, 1},
        {"/AcroForm << /Fields [] /XFA null >>", "", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The catalog and page texts are joined into the trace name, because no case sets both.
        SCOPED_TRACE(std::string(c.catalog) + std::string(c.page));
        const DocumentFeatureSummary s = inspect_ok(document(c.catalog, c.page), kPdfa2b);
        EXPECT_EQ(s.catalog_with_needs_rendering.size(), c.needs_rendering);
        EXPECT_EQ(s.catalog_with_requirements.size(), c.requirements);
        EXPECT_EQ(s.catalog_with_alternate_presentations.size(), c.alternates);
        EXPECT_EQ(s.pages_with_pres_steps.size(), c.pres_steps);
        EXPECT_EQ(s.acro_forms_with_xfa.size(), c.xfa);
    }
    // A separate run pins the exact message and shows that the finding names the catalog object 1
    // 0.
    const DocumentFeatureSummary s = inspect_ok(document("/NeedsRendering true", ""), kPdfa2b);
    EXPECT_EQ(s.catalog_with_needs_rendering,
              (std::vector<RuleFailure>{{"document catalog contains a non-false /NeedsRendering "
                                         "value",
                                         PdfObjectId{1, 0}}}));
}

// Configurations are numbered with /D as 0 and /Configs entries from 1 in order. Groups 10 and 11
// are the OCGs that every /Order must mention, and object 12 is an indirect array holding group
// 11.
TEST(OptionalContent, Configurations) {
    const std::string groups = "/OCGs [10 0 R 11 0 R]";
    struct Case {
        std::string_view name;
        std::string properties;
        FeatureDemand demand;
        std::vector<std::string> missing, duplicates, orders, as;
    };
    // A repeated name is reported on the later configuration (1). The same pair under kPdfua1
    // gives no duplicate finding. Groups in nested /Order arrays count, while strings in them are
    // skipped. Group 11 reached only through indirect array 12 is not found, so that /Order counts
    // as omitting it.
    const Case cases[] = {
        {"unnamed default and a named alternative",
         "<< " + groups + " /D << >> /Configs [<< /Name (Print) >>] >>",
         kPdfa2b,
         {"optional-content configuration 0 has no nonempty /Name"},
         {},
         {},
         {}},
        {"two configurations named alike",
         "<< " + groups + " /D << /Name (Print) >> /Configs [<< /Name (Print) >>] >>",
         kPdfa2b,
         {},
         {"optional-content configuration 1 duplicates /Name Print"},
         {},
         {}},
        {"names alike are no concern of PDF/UA",
         "<< " + groups + " /D << /Name (Print) >> /Configs [<< /Name (Print) >>] >>",
         kPdfua1,
         {},
         {},
         {},
         {}},
        {"AS and an empty name",
         "<< " + groups + " /D << /Name () /AS [] >> >>",
         kPdfa2b,
         {"optional-content configuration 0 has no nonempty /Name"},
         {},
         {},
         {"optional-content configuration 0 contains /AS"}},
        {"Order listing groups inside nested arrays",
         "<< " + groups + " /D << /Name (a) /Order [10 0 R [(sub) 11 0 R]] >> >>",
         kPdfa2b,
         {},
         {},
         {},
         {}},
        {"Order omitting a group",
         "<< " + groups + " /D << /Name (a) /Order [10 0 R] >> >>",
         kPdfa2b,
         {},
         {},
         {"optional-content configuration 0 /Order omits an OCG"},
         {}},
        {"a group behind an indirect array is not looked into",
         "<< " + groups + " /D << /Name (a) /Order [10 0 R 12 0 R] >> >>",
         kPdfa2b,
         {},
         {},
         {"optional-content configuration 0 /Order omits an OCG"},
         {}},
        {"no Order", "<< " + groups + " /D << /Name (a) >> >>", kPdfa2b, {}, {}, {}, {}},
    };
    // Compares only descriptions, because these findings may carry no object id.
    auto descriptions = [](const std::vector<RuleFailure>& list) {
        std::vector<std::string> out;
        for (const auto& f : list) out.push_back(f.description);
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentFeatureSummary s = inspect_ok(document("/OCProperties " + c.properties, "",
                                                             {{10, "<< /Type /OCG /Name (A) >>"},
                                                              {11, "<< /Type /OCG /Name (B) >>"},
                                                              {12, "[11 0 R]"}}),
                                                    c.demand);
        // Every case has /OCProperties, so the flag must always be set, whatever the findings.
        EXPECT_TRUE(s.contains_optional_content);
        EXPECT_EQ(descriptions(s.optional_content_missing_names), c.missing);
        EXPECT_EQ(descriptions(s.optional_content_duplicate_names), c.duplicates);
        EXPECT_EQ(descriptions(s.optional_content_invalid_orders), c.orders);
        EXPECT_EQ(descriptions(s.optional_content_as_entries), c.as);
    }
}

TEST(EmbeddedFiles, MimeTypes) {
    struct Case {
        std::string_view text;
        bool mime;
    };
    // A valid type has exactly one slash with non-empty text on both sides. Parameters such as ";
    // charset=utf-8", a second slash, or no slash at all are rejected, and so is the empty string.
    const Case cases[] = {
        {"text/plain", true},
        {"application/vnd.ms-excel", true},
        {"text/plain; charset=utf-8", false},
        {"text/", false},
        {"/plain", false},
        {"a/b/c", false},
        {"application", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_mime_type(c.text), c.mime);
    }
}

// An embedded-file specification (10) listed by the EmbeddedFiles name tree, its stream (11)
// and `spec_extra` in the specification.
std::string embedding(std::string_view spec_extra,
                      std::string_view stream_dict = "<< /Subtype /text#2Fplain >>",
                      std::string_view data = "hello", std::string_view catalog_extra = "",
                      std::string_view page = "") {
    PdfBuilder b;
    // The name tree's only entry, (a), maps to specification 10.
    b.set(1,
          "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles << /Names [(a) 10 0 R] >> "
          ">> " +
              std::string(catalog_extra) + " >>");
    b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.set(3, "<< /Type /Page /Parent 2 0 R " + std::string(page) + " >>");
    // Both /F and /UF in /EF point at stream 11, so any walk that visits each /EF entry reaches
    // the stream twice.
    b.set(10,
          "<< /Type /Filespec /EF << /F 11 0 R /UF 11 0 R >> " + std::string(spec_extra) + " >>");
    // #2F is the PDF name escape for '/', so the default subtype reads text/plain. The data is
    // stored FlateDecode-compressed, so the inspection must decode it, which is what the
    // decode-limit test relies on.
    b.set_stream(11, stream_dict, data, {.filters = {"FlateDecode"}});
    return b.build();
}

// /F without /UF fails the presence check. An empty /UF passes presence but fails the PDF/UA
// check, which reports it twice: once from the name-tree walk with no object id, and once from the
// scan of object 10.
TEST(EmbeddedFiles, FileNamesByProfile) {
    struct Case {
        std::string_view name;
        std::string_view spec;
        FeatureDemand demand;
        std::vector<RuleFailure> missing;
        std::vector<RuleFailure> empty;
    };
    const RuleFailure missing{"embedded-file specification is missing /F or /UF",
                              PdfObjectId{10, 0}};
    const RuleFailure empty_tree{"embedded-file specification is missing or has an empty /F or /UF",
                                 std::nullopt};
    const RuleFailure empty_scan{"embedded-file specification is missing or has an empty /F or /UF",
                                 PdfObjectId{10, 0}};
    const Case cases[] = {
        {"F without UF", "/F (a.txt)", kPdfa2b, {missing}, {}},
        {"empty UF passes presence", "/F (a.txt) /UF ()", kPdfa2b, {}, {}},
        {"empty UF fails PDF/UA, once per walk",
         "/F (a.txt) /UF ()",
         kPdfua1,
         {},
         {empty_tree, empty_scan}},
        {"both named", "/F (a.txt) /UF (a.txt)", kPdfua1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentFeatureSummary s = inspect_ok(embedding(c.spec), c.demand);
        EXPECT_EQ(s.file_specs_missing_f_or_uf, c.missing);
        EXPECT_EQ(s.file_specs_missing_or_empty_f_or_uf, c.empty);
    }
}

// Under kPdfa1b the EmbeddedFiles name tree sets the flag, and specification 10 is reported
// because it has /EF.
TEST(EmbeddedFiles, Pdfa1NameTree) {
    const DocumentFeatureSummary s = inspect_ok(embedding("/F (a) /UF (a)"), kPdfa1b);
    EXPECT_TRUE(s.contains_embedded_files_name);
    EXPECT_EQ(s.file_specs_with_embedded_files,
              (std::vector<RuleFailure>{
                  {"file specification in the EmbeddedFiles name tree contains an EF entry",
                   PdfObjectId{10, 0}}}));
    // The flag is only computed where a walk of the tree is asked for.
    EXPECT_FALSE(inspect_ok(embedding("/F (a) /UF (a)"), 0).contains_embedded_files_name);
}

// Object 12 is an indirect /AF array listing specification 10. Any /AF on the catalog or the page,
// direct or indirect, counts as an association.
TEST(EmbeddedFiles, AssociationsAndMimeTypes) {
    struct Case {
        std::string_view name;
        std::string_view spec;
        std::string_view stream;
        std::string_view catalog;
        std::string_view page;
        std::size_t relationship, unassociated, mime;
    };
    // Without /AF and /AFRelationship, one finding each is expected. A subtype without a slash, or
    // a string in place of a name, gives 2 MIME findings, because both /EF entries point at stream
    // 11.
    const Case cases[] = {
        {"associated through the catalog", "/F (a) /UF (a) /AFRelationship /Data",
         "<< /Subtype /text#2Fplain >>", "/AF [10 0 R]", "", 0, 0, 0},
        {"associated through a page", "/F (a) /UF (a) /AFRelationship /Data",
         "<< /Subtype /text#2Fplain >>", "", "/AF [10 0 R]", 0, 0, 0},
        {"associated through an indirect AF array", "/F (a) /UF (a) /AFRelationship /Data",
         "<< /Subtype /text#2Fplain >>", "/AF 12 0 R", "", 0, 0, 0},
        {"not associated, no relationship", "/F (a) /UF (a)", "<< /Subtype /text#2Fplain >>", "",
         "", 1, 1, 0},
        {"Subtype without a slash", "/F (a) /UF (a) /AFRelationship /Data",
         "<< /Subtype /application >>", "/AF [10 0 R]", "", 0, 0, 2},
        {"Subtype as a string", "/F (a) /UF (a) /AFRelationship /Data",
         "<< /Subtype (text/plain) >>", "/AF [10 0 R]", "", 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.set(1, "<< /Type /Catalog /Pages 2 0 R " + std::string(c.catalog) + " >>");
        b.set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        b.set(3, "<< /Type /Page /Parent 2 0 R " + std::string(c.page) + " >>");
        b.set(10,
              "<< /Type /Filespec /EF << /F 11 0 R /UF 11 0 R >> " + std::string(c.spec) + " >>");
        // The stream here is unfiltered and the MIME check only reads its dictionary.
        b.set_stream(11, c.stream, "x");
        b.set(12, "[10 0 R]");
        const DocumentFeatureSummary s = inspect_ok(b.build(), kPdfa3b);
        EXPECT_EQ(s.file_specs_missing_af_relationship.size(), c.relationship);
        EXPECT_EQ(s.file_specs_not_associated.size(), c.unassociated);
        EXPECT_EQ(s.embedded_files_with_invalid_mime.size(), c.mime);
    }
}

// Counts calls to the injected check. /F and /UF share stream 11, yet a PDF-looking stream is
// judged once, while a negative verdict still yields 2 findings. Data that is not a PDF, or is too
// short, is rejected without calling the check.
TEST(EmbeddedFiles, EmbeddedDocumentsAreJudgedOncePerStream) {
    struct Case {
        std::string_view name;
        std::string_view data;
        bool verdict;  // what the check answers
        std::size_t calls;
        std::size_t findings;
    };
    const Case cases[] = {
        {"a conforming PDF", "%PDF-1.7 ...", true, 1, 0},
        {"a PDF that does not conform", "%PDF-1.7 ...", false, 1, 2},
        {"a text file", "hello", true, 0, 2},
        {"too short", "%PDF", true, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t calls = 0;
        const EmbeddedDocumentCheck check = [&](ByteView bytes) -> Result<bool> {
            ++calls;
            // The check receives the decoded stream bytes, which must equal the original text even
            // though the builder stored them compressed.
            EXPECT_EQ(bytes, c.data);
            return c.verdict;
        };
        const DocumentFeatureSummary s =
            inspect_ok(embedding("/F (a) /UF (a)", "<< >>", c.data), kPdfa2b, check);
        EXPECT_EQ(calls, c.calls);
        ASSERT_EQ(s.embedded_files_not_pdfa.size(), c.findings);
        if (c.findings > 0) {
            // The first finding names the specification 10 0, not the stream 11 0.
            EXPECT_EQ(s.embedded_files_not_pdfa[0],
                      (RuleFailure{"embedded-file stream /F is not a valid PDF/A-1 or PDF/A-2 "
                                   "document",
                                   PdfObjectId{10, 0}}));
        }
    }
}

// An error from the check, or a decoded size over max_decoded_stream_size, fails the whole
// inspection with that error kind instead of becoming a finding.
TEST(EmbeddedFiles, ErrorsOfTheCheckAndOfDecoding) {
    const EmbeddedDocumentCheck failing = [](ByteView) -> Result<bool> {
        return PdfError::reference_depth(3);
    };
    // "%PDF-1.4" is long enough to reach the check, so the check's own error surfaces.
    auto checked = inspect(embedding("/F (a) /UF (a)", "<< >>", "%PDF-1.4"), kPdfa2b, failing);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind, PdfErrorKind::ReferenceDepth);

    SafetyLimits limits;
    // "hello" decodes to 5 bytes, one more than the limit of 4, so decoding stops with
    // ContentDecodeLimit.
    limits.max_decoded_stream_size = 4;
    auto decoded = inspect(embedding("/F (a) /UF (a)", "<< >>", "hello"), kPdfa2b, {}, limits);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().kind, PdfErrorKind::ContentDecodeLimit);
}

TEST(EmbeddedFiles, NameTreeCyclesAndLimits) {
    // The tree's kid lists the tree again: the repeated node is skipped.
    PdfBuilder b;
    b.set(1, "<< /Type /Catalog /Pages 2 0 R /Names << /EmbeddedFiles 20 0 R >> >>");
    // The page tree is empty, so only the EmbeddedFiles walk touches objects 10, 20 and 21.
    b.set(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    b.set(20, "<< /Kids [21 0 R] >>");
    b.set(21, "<< /Kids [20 0 R 21 0 R] /Names [(a) 10 0 R (b) 10 0 R] >>");
    // Object 10 has /EF, so each name-tree entry yields a PDF/A-1 finding; the two entries (a) and
    // (b) give 2 even though both point to 10.
    b.set(10, "<< /Type /Filespec /EF << >> >>");
    const std::string cycle = b.build();
    const DocumentFeatureSummary s = inspect_ok(cycle, kPdfa1b);
    EXPECT_EQ(s.file_specs_with_embedded_files.size(), 2u);

    // Nodes and entries count against the object limit: 20, 21, two entries, and the two
    // kids that lead back onto the path.
    for (const std::uint64_t count : {6u, 5u}) {
        SCOPED_TRACE(count);
        SafetyLimits limits;
        limits.max_object_count = count;
        auto limited = inspect(cycle, kPdfa1b, {}, limits);
        if (count == 6u) {
            EXPECT_TRUE(limited) << limited.error().display();
        } else {
            ASSERT_FALSE(limited);
            EXPECT_EQ(limited.error().kind, PdfErrorKind::TooManyObjects);
        }
    }
    SafetyLimits shallow;
    // A reference depth of 1 is too shallow for the walk from node 20 into node 21, so it fails
    // with ReferenceDepth instead of stopping quietly.
    shallow.max_reference_depth = 1;
    auto deep = inspect(cycle, kPdfa1b, {}, shallow);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().kind, PdfErrorKind::ReferenceDepth);
}

// Only the EmbeddedFiles flag and the optional-content flag are reported for PDF/A-1a, in that
// order. The invalid page boundary set in the summary produces no entry for this profile.
TEST(DocumentFeatureRules, Pdfa1Flags) {
    DocumentFeatureSummary f;
    f.catalog_id = PdfObjectId{1, 0};
    f.contains_embedded_files_name = true;
    f.contains_optional_content = true;
    f.invalid_page_boundaries = {{"page 1 has an invalid /MediaBox size", PdfObjectId{3, 0}}};
    ValidationFailures out;
    validate_document_features(ValidationProfile::PdfA1a, f, {}, {}, out);
    ASSERT_EQ(out.entries.size(), 2u);
    EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-NAMES-EMBEDDED-FILES-001");
    EXPECT_EQ(out.entries[0].message,
              "the catalog Names dictionary contains an EmbeddedFiles entry");
    EXPECT_EQ(out.entries[1].rule_id, "PDFA1B-OPTIONAL-CONTENT-001");
    EXPECT_EQ(out.entries[1].message, "the document catalog contains an OCProperties entry");
    // The optional-content entry takes the catalog_id set on the summary.
    EXPECT_EQ(out.entries[1].object_id, (PdfObjectId{1, 0}));
}

// The open-action finding is passed separately from the summary.
TEST(DocumentFeatureRules, EmbeddedFileRowsByPart) {
    DocumentFeatureSummary f;
    const RuleFailure finding{"x", PdfObjectId{10, 0}};
    f.file_specs_missing_f_or_uf = {finding};
    f.embedded_files_with_invalid_mime = {finding};
    f.embedded_files_not_pdfa = {finding};
    const std::vector<RuleFailure> actions = {
        {"catalog /OpenAction /F embedded-file specification "
         "is missing /F or /UF",
         std::nullopt}};
    struct Case {
        ValidationProfile profile;
        std::vector<std::string> rules;
    };
    // PDF/A-2u gets two F/UF entries (one from the summary, one from the open action) and the
    // PDF/A check. PDF/A-3b gets the same two F/UF entries but the MIME check in place of the
    // PDF/A one. PDF/A-1b gets none of these.
    const Case cases[] = {
        {ValidationProfile::PdfA2u,
         {"PDFA1B-FILE-SPEC-F-AND-UF-001", "PDFA1B-FILE-SPEC-F-AND-UF-001",
          "PDFA1B-EMBEDDED-FILE-PDFA-001"}},
        {ValidationProfile::PdfA3b,
         {"PDFA1B-FILE-SPEC-F-AND-UF-001", "PDFA1B-FILE-SPEC-F-AND-UF-001",
          "PDFA1B-EMBEDDED-FILE-MIME-001"}},
        {ValidationProfile::PdfA1b, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(as_str(c.profile));
        ValidationFailures out;
        validate_document_features(c.profile, f, actions, {}, out);
        std::vector<std::string> rules;
        for (const auto& e : out.entries) rules.push_back(e.rule_id);
        EXPECT_EQ(rules, c.rules);
    }
}

// A specification that only /AF marked content associates is associated all the same.
TEST(DocumentFeatureRules, AssociationsThroughMarkedContent) {
    DocumentFeatureSummary f;
    const char* text = "embedded-file specification is not referenced by an /AF association";
    f.file_specs_not_associated = {{text, PdfObjectId{10, 0}}, {text, PdfObjectId{11, 0}}};
    ValidationFailures out;
    // The fourth argument lists specifications associated elsewhere; 10 is in it, so only 11
    // remains as an entry.
    validate_document_features(ValidationProfile::PdfA3b, f, {}, {PdfObjectId{10, 0}}, out);
    ASSERT_EQ(out.entries.size(), 1u);
    EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-FILE-SPEC-ASSOCIATION-001");
    EXPECT_EQ(out.entries[0].object_id, (PdfObjectId{11, 0}));
    ValidationFailures none;
    // Listing both ids removes every finding, leaving no entry at all.
    validate_document_features(ValidationProfile::PdfA3b, f, {},
                               {PdfObjectId{10, 0}, PdfObjectId{11, 0}}, none);
    EXPECT_TRUE(none.is_empty());
}

TEST(DocumentFeatureRules, PdfuaOrder) {
    DocumentFeatureSummary f;
    f.optional_content_missing_names = {
        {"optional-content configuration 0 has no nonempty /Name", std::nullopt}};
    f.optional_content_as_entries = {
        {"optional-content configuration 0 contains /AS", std::nullopt}};
    f.file_specs_missing_or_empty_f_or_uf = {
        {"embedded-file specification is missing or has an empty /F or /UF", std::nullopt},
        {"embedded-file specification is missing or has an empty /F or /UF", PdfObjectId{10, 0}}};
    const std::vector<RuleFailure> actions = {
        {"catalog /OpenAction /F embedded-file specification is missing or has an empty /F or /UF",
         PdfObjectId{7, 0}}};
    ValidationFailures out;
    // Calls the PDF/UA rule function directly, with two summary F/UF findings and one open-action
    // finding.
    validate_optional_content_and_file_names(f, actions, out);
    std::vector<std::string> rules;
    for (const auto& e : out.entries) rules.push_back(e.rule_id);
    // The two summary F/UF findings collapse into one entry, and the open-action finding adds a
    // second entry.
    EXPECT_EQ(rules, (std::vector<std::string>{
                         "PDFUA1-OPTIONAL-CONTENT-NAME-001", "PDFUA1-OPTIONAL-CONTENT-AS-001",
                         "PDFUA1-FILE-SPEC-F-AND-UF-001", "PDFUA1-FILE-SPEC-F-AND-UF-001"}));
    // The name-tree finding comes first and has no object, so the entry has none.
    EXPECT_EQ(out.entries[2].object_id, std::nullopt);
    // The open-action entry carries that finding's object 7 0.
    EXPECT_EQ(out.entries[3].object_id, (PdfObjectId{7, 0}));
    // Each finding counts once: 1 missing name, 1 /AS, 2 summary F/UF and 1 open action give 5.
    EXPECT_EQ(out.failed_checks, 5u);
}

}  // namespace
}  // namespace vorn
