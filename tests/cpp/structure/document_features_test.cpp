/*
 * Tests how the document-feature inspection reports a catalog /Perms dictionary with keys other
 * than /UR3 or /DocMDP, and signature references that carry digest keys while /DocMDP is present.
 * Each document is built with PdfBuilder and loaded. It then goes through resolve_catalog,
 * collect_pages and inspect_document_features in that order, because the page list needs the
 * catalog and the inspection needs both. The resulting summary holds RuleFailure lists. Other
 * tests feed a hand-built summary to validate_document_features for every profile, or run a whole
 * Exhaustive validation and look for the rule id in its report.
 */
#include "vorn/structure/document_features.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "../model/pdf_builder_fixture.hpp"
#include "vorn/engine/driver.hpp"
#include "vorn/structure/document_feature_rules.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

// A one-page document whose catalog carries `perms` (PDF text) as /Perms; "" writes none.
std::string perms_document(std::string_view perms) {
    PdfBuilder b;
    testing::MinimalOptions options;
    // An empty argument leaves catalog_extra unset, so the "no Perms" case has no /Perms key at
    // all rather than an empty one.
    if (!perms.empty()) options.catalog_extra = "/Perms " + std::string(perms);
    b.minimal_document(options);
    // A permissions dictionary written as its own object, for the indirect case.
    b.add("<< /UR << /Type /Sig >> >>");
    return b.build();
}

// Runs the load, catalog, pages and inspect steps and turns any failure into a test failure. It
// returns an empty summary, so the caller's expectations still run instead of crashing on a
// missing value.
DocumentFeatureSummary features_of(const std::string& bytes) {
    const Loaded doc = load_ok(bytes);
    auto catalog = resolve_catalog(doc.get(), {});
    // The catalog result can fail or can succeed with no catalog; both count as a broken fixture
    // here.
    if (!catalog || !catalog->has_value()) {
        ADD_FAILURE() << "no catalog";
        return {};
    }
    auto pages = collect_pages(doc.get(), **catalog, {});
    if (!pages) {
        ADD_FAILURE() << pages.error().display();
        return {};
    }
    // 0x0E64 is the same demand value that the document-level tests name kPdfa2b, so the PDF/A-2
    // checks on /Perms and signature references are requested.
    auto features = inspect_document_features(doc.get(), *pages, {}, 0x0E64);
    EXPECT_TRUE(features) << features.error().display();
    // After a failed inspection the empty default summary is returned; the EXPECT_TRUE above has
    // already recorded the error.
    return features ? *features : DocumentFeatureSummary{};
}

// Covers the accepted shapes (no /Perms, /UR3 with /DocMDP, a key set to null), the rejected ones
// (/UR, extra keys, an indirect dictionary holding /UR) and a non-dictionary /Perms, which yields
// no finding.
TEST(DocumentFeatures, PermsKeys) {
    struct Case {
        std::string_view name;
        std::string_view perms;
        bool finding;
    };
    const Case cases[] = {
        {"no Perms", "", false},
        {"UR3 and DocMDP", "<< /UR3 << /Type /Sig >> /DocMDP << /Type /Sig >> >>", false},
        {"UR instead of UR3", "<< /UR << /Type /Sig >> >>", true},
        {"one key besides DocMDP", "<< /DocMDP << >> /Extra 1 /More 2 >>", true},
        {"indirect dictionary", "5 0 R", true},
        {"null entry counts as absent", "<< /UR3 << >> /UR null >>", false},
        {"not a dictionary", "[ /UR ]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DocumentFeatureSummary s = features_of(perms_document(c.perms));
        // Cases without a finding only check that the list is empty, since there is no object id
        // to compare.
        if (!c.finding) {
            EXPECT_TRUE(s.permissions_with_invalid_keys.empty());
            continue;
        }
        // One finding per dictionary, however many keys are wrong.
        const RuleFailure expected{
            "permissions dictionary contains a key other than /UR3 or /DocMDP", PdfObjectId{1, 0}};
        EXPECT_EQ(s.permissions_with_invalid_keys, std::vector<RuleFailure>{expected});
    }
}

// Object 5 is the signature dictionary, and /Perms points at it through /DocMDP, or through /UR3
// in the case where no digest keys may be flagged.
TEST(DocumentFeatures, SignatureReferenceDigestKeys) {
    struct Case {
        std::string_view name;
        std::string_view perms;
        std::string_view references;  // the /Reference value of signature object 5
        int findings;
    };
    // Worked count for the first case: the inline /DigestMethod item, object 6 with /DigestValue,
    // and the inline /DigestLocation item give 3. The indirect array 7 holds one /DigestValue
    // item, giving 1. A dangling 99 0 R and a dictionary in place of the array give 0 and raise no
    // error.
    const Case cases[] = {
        {"digest keys under DocMDP", "<< /DocMDP 5 0 R >>",
         "[<< /TransformMethod /DocMDP /DigestMethod /MD5 >> 6 0 R"
         " << /TransformMethod /FieldMDP /DigestLocation [0 0] >>]",
         3},
        {"no DocMDP", "<< /UR3 5 0 R >>", "[<< /DigestMethod /MD5 >>]", 0},
        {"no digest keys", "<< /DocMDP 5 0 R >>", "[<< /TransformMethod /DocMDP >>]", 0},
        {"array held indirectly", "<< /DocMDP 5 0 R >>", "7 0 R", 1},
        {"dangling array and item", "<< /DocMDP 5 0 R >>", "[99 0 R]", 0},
        {"not an array", "<< /DocMDP 5 0 R >>", "<< /DigestMethod /MD5 >>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        // The designated initializer sets only catalog_extra and leaves the other MinimalOptions
        // at their defaults.
        b.minimal_document({.catalog_extra = "/Perms " + std::string(c.perms)});
        b.set(5, "<< /Type /Sig /Reference " + std::string(c.references) + " >>");
        // Objects 6 and 7 exist in every case but are only reached when the /Reference text names
        // them.
        b.set(6, "<< /TransformMethod /UR3 /DigestValue <00ff> >>");
        b.set(7, "[<< /DigestValue <00> >>]");
        const DocumentFeatureSummary s = features_of(b.build());
        // Each offending item is reported with the object that holds the array.
        const RuleFailure finding{
            "signature reference contains a forbidden digest key in the presence of DocMDP",
            PdfObjectId{5, 0}};
        // Builds a list of `findings` copies of the same failure; every case, the indirect array
        // included, expects the id 5 0.
        EXPECT_EQ(s.signature_refs_with_digest_keys,
                  std::vector<RuleFailure>(static_cast<std::size_t>(c.findings), finding));
    }
}

// Feeds a hand-made summary with one /Perms finding and two digest findings to every non-PDF/UA
// profile. PDF/A-1 profiles must stay silent, and the PDF/A-2 and PDF/A-3 profiles must report
// exactly one entry per rule, in a fixed order.
TEST(DocumentFeatureRules, PdfA2AndA3OnlyInTableOrder) {
    DocumentFeatureSummary features;
    features.permissions_with_invalid_keys = {RuleFailure{
        "permissions dictionary contains a key other than /UR3 or /DocMDP", PdfObjectId{1, 0}}};
    const RuleFailure digest{
        "signature reference contains a forbidden digest key in the presence of DocMDP",
        PdfObjectId{5, 0}};
    features.signature_refs_with_digest_keys = {digest, digest};
    for (const ValidationProfile profile : kAllProfiles) {
        if (is_pdfua(profile)) continue;
        SCOPED_TRACE(as_str(profile));
        ValidationFailures out;
        validate_document_features(profile, features, {}, {}, out);
        if (is_pdfa_1(profile)) {
            EXPECT_TRUE(out.is_empty());
            continue;
        }
        // Two digest findings still give a single entry: entries are per rule, and the entry takes
        // its message and object from the first finding.
        ASSERT_EQ(out.entries.size(), 2u);
        EXPECT_EQ(out.entries[0].rule_id, "PDFA1B-PERMS-ENTRIES-001");
        EXPECT_EQ(out.entries[0].message,
                  "permissions dictionary contains a key other than /UR3 or /DocMDP");
        EXPECT_EQ(out.entries[0].object_id, (PdfObjectId{1, 0}));
        // The direct call yields PDFA1B-prefixed ids for every PDF/A-2 and PDF/A-3 profile, while
        // the whole run below looks for a PDFA2B id.
        EXPECT_EQ(out.entries[1].rule_id, "PDFA1B-SIGNATURE-REFERENCE-001");
        EXPECT_EQ(out.entries[1].message, digest.description);
        EXPECT_EQ(out.entries[1].object_id, (PdfObjectId{5, 0}));
        // failed_checks counts findings, not entries: 1 /Perms finding plus 2 digest findings
        // gives 3.
        EXPECT_EQ(out.failed_checks, 3u);
    }
}

// Runs the full PdfA2b validation in Exhaustive mode on an invalid /UR dictionary and a valid /UR3
// one. The rule id must appear in the report exactly when the keys are invalid.
TEST(DocumentFeatureRules, PermsEntriesInAWholeRun) {
    for (const bool invalid : {true, false}) {
        SCOPED_TRACE(invalid ? "UR" : "UR3");
        const std::string bytes =
            perms_document(invalid ? "<< /UR << /Type /Sig >> >>" : "<< /UR3 << /Type /Sig >> >>");
        auto report = validate_bytes_with_mode(bytes, ValidationProfile::PdfA2b, {},
                                               ValidationMode::Exhaustive);
        ASSERT_TRUE(report) << report.error().display();
        // Only the presence of the rule id is checked, so other failures the minimal document may
        // raise do not affect the result.
        const bool reported = std::any_of(
            report->failures.begin(), report->failures.end(),
            [](const ValidationFailure& f) { return f.rule_id == "PDFA2B-PERMS-ENTRIES-001"; });
        EXPECT_EQ(reported, invalid);
    }
}

}  // namespace
}  // namespace vorn
