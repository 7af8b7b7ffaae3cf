/*
 * Exercises has_preflight_failure, which decides from a document summary and a header summary
 * before any content is read, and then validate_bytes_lazy on whole files. Each PDF/A case starts
 * from a baseline that passes the preflight (a sound header and a PDF/A-2B declaration) and
 * changes one thing, so its expected result isolates that one condition; PDF/UA has its own
 * baseline. The whole-file tests check that lazy runs agree with exhaustive ones, still enforce
 * decode limits, refuse undecryptable PDF/UA input and require a declared profile.
 */
#include "vorn/engine/early_exit.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cpp/metadata/xmp_fixture.hpp"
#include "support/pdf_builder.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

// ---------------------------------------------------------------------------------------------
// The preflight over summaries

HeaderSummary sound_header() {
    // Sets every header flag the PDF/A preflight checks, plus a non-empty last trailer ID, so the
    // header alone never fails the baseline.
    HeaderSummary h;
    h.has_valid_header = true;
    h.has_valid_pdfa23_header = true;
    h.has_binary_comment = true;
    h.last_trailer_id = "id";
    return h;
}

// A catalog with a metadata stream and UTF-8 XMP declaring exactly one part and one conformance,
// as given.
PdfDocument declared_pdfa(std::string part, std::string conformance) {
    PdfDocument d;
    d.catalog_present = true;
    d.catalog_metadata = CatalogMetadataStream{true, true, true, true, false};
    XmpMetadata x;
    x.pdfa_identification_present = true;
    x.pdfa_parts = {std::move(part)};
    x.pdfa_conformances = {std::move(conformance)};
    x.actual_encoding_is_utf8 = true;
    d.xmp = x;
    return d;
}

// PDF/UA baseline: part 1 declared and dc:title present, which the PDF/UA preflight requires.
PdfDocument declared_pdfua() {
    PdfDocument d;
    d.catalog_present = true;
    d.catalog_metadata = CatalogMetadataStream{true, true, true, true, false};
    XmpMetadata x;
    x.pdfua_identification_present = true;
    x.pdfua_parts = {"1"};
    x.dc_title_present = true;
    d.xmp = x;
    return d;
}

// change mutates the baseline document and header; fails is the preflight result expected after
// that change.
struct PreflightCase {
    std::string_view name;
    ValidationProfile profile;
    std::function<void(PdfDocument&, HeaderSummary&)> change;
    bool fails;
};

const PreflightCase preflight_cases[] = {
    {"2b as declared", ValidationProfile::PdfA2b, [](PdfDocument&, HeaderSummary&) {}, false},
    {"header", ValidationProfile::PdfA2b,
     [](PdfDocument&, HeaderSummary& h) { h.has_valid_pdfa23_header = false; }, true},
    {"pdf 2.0 header under 1b", ValidationProfile::PdfA1b,
     [](PdfDocument& d, HeaderSummary& h) {
         // The part is switched to 1 so the declaration matches PdfA1b. The PDF/A-2/3 header flag
         // is then ignored, and this case passes.
         d.xmp->pdfa_parts = {"1"};
         h.has_valid_pdfa23_header = false;
     },
     false},
    {"post-eof data", ValidationProfile::PdfA2b,
     [](PdfDocument&, HeaderSummary& h) { h.has_post_eof_data = true; }, true},
    {"empty trailer id", ValidationProfile::PdfA2b,
     [](PdfDocument&, HeaderSummary& h) { h.last_trailer_id = ""; }, true},
    {"linearized ids differ under 1b", ValidationProfile::PdfA1b,
     [](PdfDocument& d, HeaderSummary& h) {
         // Under part 1, a linearized file whose first trailer ID differs from the last fails the
         // preflight.
         d.xmp->pdfa_parts = {"1"};
         h.is_linearized = true;
         h.first_linearized_trailer_id = "other";
         h.has_first_linearized_trailer_id = true;
     },
     true},
    {"encrypted", ValidationProfile::PdfA2b,
     [](PdfDocument& d, HeaderSummary&) { d.encrypted = true; }, true},
    {"metadata filter", ValidationProfile::PdfA2b,
     [](PdfDocument& d, HeaderSummary&) { d.catalog_metadata.has_filter = true; }, true},
    {"no packet", ValidationProfile::PdfA2b, [](PdfDocument& d, HeaderSummary&) { d.xmp.reset(); },
     true},
    {"bytes attribute", ValidationProfile::PdfA2b,
     [](PdfDocument& d, HeaderSummary&) { d.xmp->packet_header_has_bytes = true; }, true},
    {"not utf-8 under 2b", ValidationProfile::PdfA2b,
     [](PdfDocument& d, HeaderSummary&) { d.xmp->actual_encoding_is_utf8 = false; }, true},
    {"not utf-8 under 1b", ValidationProfile::PdfA1b,
     [](PdfDocument& d, HeaderSummary&) {
         // The UTF-8 encoding check applies to parts 2 and 3 only; the same change fails under 2b
         // above.
         d.xmp->pdfa_parts = {"1"};
         d.xmp->actual_encoding_is_utf8 = false;
     },
     false},
    {"extension schema finding", ValidationProfile::PdfA2b,
     [](PdfDocument& d, HeaderSummary&) { d.xmp->extension_schema_failed_tests = {2}; }, true},
    {"corr prefix under 1b", ValidationProfile::PdfA1b,
     [](PdfDocument& d, HeaderSummary&) {
         d.xmp->pdfa_parts = {"1"};
         // The Corr prefix finding is ignored under part 1 and fails under part 2 in the next
         // case.
         d.xmp->identification_prefix_failed_tests = {IdentificationProperty::Corr};
     },
     false},
    {"corr prefix under 2b", ValidationProfile::PdfA2b,
     [](PdfDocument& d, HeaderSummary&) {
         d.xmp->identification_prefix_failed_tests = {IdentificationProperty::Corr};
     },
     true},
    {"part of another profile", ValidationProfile::PdfA3b, [](PdfDocument&, HeaderSummary&) {},
     true},
    {"two parts", ValidationProfile::PdfA2b,
     [](PdfDocument& d, HeaderSummary&) {
         // Repeated parts fail even when their values are equal.
         d.xmp->pdfa_parts = {"2", "2"};
     },
     true},
    {"conformance A under 1b", ValidationProfile::PdfA1b,
     [](PdfDocument& d, HeaderSummary&) {
         d.xmp->pdfa_parts = {"1"};
         // A 1A declaration satisfies a 1b request, while lower-case u in the next case does not.
         d.xmp->pdfa_conformances = {"A"};
     },
     false},
    {"conformance u under 1b", ValidationProfile::PdfA1b,
     [](PdfDocument& d, HeaderSummary&) {
         d.xmp->pdfa_parts = {"1"};
         d.xmp->pdfa_conformances = {"u"};
     },
     true},
    {"lower-case b under 2b", ValidationProfile::PdfA2b,
     [](PdfDocument& d, HeaderSummary&) { d.xmp->pdfa_conformances = {"b"}; }, true},
    {"U under 3u", ValidationProfile::PdfA3u,
     [](PdfDocument& d, HeaderSummary&) {
         d.xmp->pdfa_parts = {"3"};
         d.xmp->pdfa_conformances = {"U"};
     },
     false},
};

// Each case gets a fresh baseline, so no change carries over into the next row.
TEST(Preflight, PdfA) {
    for (const auto& c : preflight_cases) {
        SCOPED_TRACE(c.name);
        PdfDocument d = declared_pdfa("2", "B");
        HeaderSummary h = sound_header();
        c.change(d, h);
        EXPECT_EQ(has_preflight_failure(d, h, c.profile), c.fails);
    }
}

TEST(Preflight, PdfUa) {
    const auto fails = [](const std::function<void(PdfDocument&, HeaderSummary&)>& change) {
        PdfDocument d = declared_pdfua();
        HeaderSummary h = sound_header();
        change(d, h);
        return has_preflight_failure(d, h, ValidationProfile::PdfUa1);
    };
    EXPECT_FALSE(fails([](PdfDocument&, HeaderSummary&) {}));
    // Only the PDF/UA header test applies: no binary comment or trailer ID is required.
    EXPECT_FALSE(fails([](PdfDocument&, HeaderSummary& h) {
        h.has_binary_comment = false;
        h.last_trailer_id.reset();
    }));
    EXPECT_TRUE(fails([](PdfDocument&, HeaderSummary& h) { h.has_valid_pdfa23_header = false; }));
    EXPECT_TRUE(fails([](PdfDocument& d, HeaderSummary&) { d.xmp.reset(); }));
    EXPECT_TRUE(fails([](PdfDocument& d, HeaderSummary&) { d.xmp->pdfua_parts = {"2"}; }));
    EXPECT_TRUE(fails([](PdfDocument& d, HeaderSummary&) { d.xmp->pdfua_parts = {"1", "1"}; }));
    // "+1" passes, so the part is compared as a number rather than as text, unlike the duplicate
    // and part-2 cases above.
    EXPECT_FALSE(fails([](PdfDocument& d, HeaderSummary&) { d.xmp->pdfua_parts = {"+1"}; }));
    EXPECT_TRUE(fails([](PdfDocument& d, HeaderSummary&) {
        d.xmp->pdfua_identification_prefix_failed_tests = {IdentificationProperty::Amd};
    }));
    EXPECT_TRUE(fails([](PdfDocument& d, HeaderSummary&) { d.xmp->dc_title_present = false; }));
    EXPECT_TRUE(
        fails([](PdfDocument& d, HeaderSummary&) { d.catalog_metadata.is_stream = false; }));
    // Encryption fails the PDF/UA preflight unless /P has bit 10 (512) set, as the next case
    // shows.
    EXPECT_TRUE(fails([](PdfDocument& d, HeaderSummary&) { d.encrypted = true; }));
    EXPECT_FALSE(fails([](PdfDocument& d, HeaderSummary&) {
        d.encrypted = true;
        d.encryption_permissions = 512;
    }));
}

// ---------------------------------------------------------------------------------------------
// Whole runs

std::string pdfa1b_file(const std::string& content, const std::string& prefix = "") {
    // A minimal PDF/A-1B file with the given content stream and trailer IDs. A non-empty prefix is
    // placed ahead of the header, which breaks the header checks.
    PdfBuilder b;
    testing::MinimalOptions options;
    options.contents = {content};
    options.metadata = testing::xmp_packet(testing::pdfa_identification("1", "B"));
    b.minimal_document(options);
    b.trailer().ids = std::make_pair("a", "b");
    if (!prefix.empty()) b.set_prefix(prefix, true);
    return b.build();
}

// With no profile asked, the lazy run takes the declared one. For both the clean file and the
// junk-prefixed one, its verdict must equal the exhaustive run's.
TEST(EarlyExit, AgreesWithTheExhaustiveRun) {
    const std::string files[] = {pdfa1b_file("0 0 m 1 1 l S\n"),
                                 pdfa1b_file("0 0 m 1 1 l S\n", "junk")};
    for (const std::string& bytes : files) {
        const auto lazy = validate_bytes_lazy(bytes, std::nullopt, {});
        ASSERT_TRUE(lazy) << lazy.error().display();
        EXPECT_EQ(lazy->profile, ValidationProfile::PdfA1b);  // the declared one
        const auto full =
            validate_bytes_with_mode(bytes, std::nullopt, {}, ValidationMode::Exhaustive);
        ASSERT_TRUE(full);
        EXPECT_EQ(lazy->is_compliant, full->is_compliant);
    }
}

// The junk prefix makes the preflight fail, yet content is still decoded. 64 KiB of spaces exceeds
// the 32 KiB ceiling, so that file ends in ContentDecodeLimit instead of a non-compliant report.
TEST(EarlyExit, PreflightFailureStillChecksContentLimits) {
    const std::string big(64 * 1024, ' ');
    SafetyLimits limits;
    limits.max_decoded_stream_size = 32 * 1024;
    const auto small = validate_bytes_lazy(pdfa1b_file("0 0 m 1 1 l S\n", "junk"),
                                           ValidationProfile::PdfA1b, limits);
    ASSERT_TRUE(small) << small.error().display();
    EXPECT_FALSE(small->is_compliant);
    const auto oversized =
        validate_bytes_lazy(pdfa1b_file(big, "junk"), ValidationProfile::PdfA1b, limits);
    ASSERT_FALSE(oversized);
    EXPECT_EQ(oversized.error().pdf.kind, PdfErrorKind::ContentDecodeLimit);
}

TEST(EarlyExit, EncryptedDocuments) {
    PdfBuilder b;
    b.minimal_document();
    b.trailer().ids = std::make_pair("0123456789abcdef", "0123456789abcdef");
    // A standard security handler whose user password is not empty.
    const int encrypt = b.add("<< /Filter /Standard /V 1 /R 2 /P -4 /O <" + std::string(64, 'A') +
                              "> /U <" + std::string(64, 'B') + "> >>");
    b.trailer().encrypt = std::to_string(encrypt) + " 0 R";
    const std::string bytes = b.build();
    // PDF/A-2b needs no decryption to reject an encrypted file, so the lazy run returns a
    // non-compliant report.
    const auto lazy = validate_bytes_lazy(bytes, ValidationProfile::PdfA2b, {});
    ASSERT_TRUE(lazy) << lazy.error().display();
    EXPECT_FALSE(lazy->is_compliant);
    // PDF/UA-1 allows encryption, so a document nobody can open has no answer.
    const auto ua = validate_bytes_lazy(bytes, ValidationProfile::PdfUa1, {});
    ASSERT_FALSE(ua);
    EXPECT_EQ(ua.error().kind(), ValidationErrorKind::Parser);
}

// Neither a profile argument nor XMP identification: the lazy run returns
// MissingProfileDeclaration rather than a report.
TEST(EarlyExit, MissingDeclarationIsAnError) {
    PdfBuilder b;
    b.minimal_document();
    const auto lazy = validate_bytes_lazy(b.build(), std::nullopt, {});
    ASSERT_FALSE(lazy);
    EXPECT_EQ(lazy.error().variant, ValidationError::Variant::MissingProfileDeclaration);
}

}  // namespace
}  // namespace vorn
