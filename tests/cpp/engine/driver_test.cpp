/*
 * Exercises the driver layer end to end. finish_report turns collected failures into a sorted
 * report with remapped ids and rule and check counts. declared_profile and declared_profiles read
 * PDF/A and PDF/UA identification from parsed XMP. read_file enforces the input size limit and
 * reports I/O errors, and the byte entry points validate_bytes_with_mode and validate_bytes_lazy
 * are run on oversized and encrypted input. Encrypted fixtures come from writing a generated
 * tagged document back out through qpdf with chosen passwords and permissions, and the exhaustive
 * run of the plain document is the reference that the decrypted runs must reproduce.
 */
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <fstream>

#include "../model/pdf_builder_fixture.hpp"
#include "vorn/engine/driver.hpp"
#include "vorn/engine/early_exit.hpp"

namespace vorn {
namespace {

// Builds a Conformance failure with no optional third value and a default message, so each test
// only varies the rule id and, where order matters, the message.
ValidationFailure entry(std::string id, std::string message = "m") {
    return failure(std::move(id), std::move(message), std::nullopt, FailureCategory::Conformance);
}

TEST(FinishReport, RemapsSortsAndCounts) {
    ValidationFailures f;
    f.push(entry("PDFUA1-Z-001"));
    // This failure covers two checks. With four more single-check pushes, checks.failed becomes 2
    // + 1 + 1 + 1 + 1 = 6, while only three distinct rule ids fail.
    f.push_with_check_count(entry("PDFA1B-HEADER-001", "first"), 2);
    f.push(entry("PDFA1A-LANG-001"));
    f.push(entry("PDFA1B-HEADER-001", "second"));
    f.push(entry("PDFA1B-HEADER-001", "third"));
    // Under PdfA2a the PDFA1B- and PDFA1A- prefixes become PDFA2A-, and the failures are then
    // ordered by id. 154 is the rule total, so passed is 154 - 3 distinct failed rules = 151.
    const ValidationReport r = finish_report({}, ValidationProfile::PdfA2a, f, 154);
    std::vector<std::string> ids;
    for (const auto& e : r.failures) ids.push_back(e.rule_id);
    EXPECT_EQ(ids,
              (std::vector<std::string>{"PDFA2A-HEADER-001", "PDFA2A-HEADER-001",
                                        "PDFA2A-HEADER-001", "PDFA2A-LANG-001", "PDFUA1-Z-001"}));
    EXPECT_EQ(r.failures[0].message, "first");  // equal ids keep emission order
    EXPECT_EQ(r.failures[2].message, "third");
    EXPECT_EQ(r.rules.failed, 3u);
    EXPECT_EQ(r.rules.passed, 151u);
    EXPECT_EQ(r.rules.total, 154u);
    EXPECT_EQ(r.checks.failed, 6u);
    EXPECT_FALSE(r.is_compliant);

    // An empty failure set yields a compliant report with every one of the given rules counted as
    // passed.
    const ValidationReport clean = finish_report({}, ValidationProfile::PdfA1b, {}, 134);
    EXPECT_TRUE(clean.is_compliant);
    EXPECT_EQ(clean.rules.passed, 134u);
}

TEST(FinishReport, RemapOnlyForPdfA2And3) {
    EXPECT_EQ(remap_local_rule_id(ValidationProfile::PdfA2u, "PDFA1B-HEADER-001"),
              "PDFA2U-HEADER-001");
    EXPECT_EQ(remap_local_rule_id(ValidationProfile::PdfA3b, "PDFA1A-LANG-001"), "PDFA3B-LANG-001");
    // Part 1 profiles keep local ids as written, and PDFUA1 ids are left alone even under a
    // PDF/A-2 profile.
    EXPECT_EQ(remap_local_rule_id(ValidationProfile::PdfA1a, "PDFA1B-HEADER-001"),
              "PDFA1B-HEADER-001");
    EXPECT_EQ(remap_local_rule_id(ValidationProfile::PdfA2b, "PDFUA1-X-001"), "PDFUA1-X-001");
    // More failed rules than the total never goes negative.
    ValidationFailures f;
    for (int i = 0; i < 3; ++i) f.push(entry("R" + std::to_string(i)));
    // Three distinct failed rules against a total of two: passed is clamped to 0 instead of
    // wrapping the unsigned count.
    EXPECT_EQ(finish_report({}, ValidationProfile::PdfA1b, f, 2).rules.passed, 0u);
}

// One row of pdfaid values paired with either the profile expected or the detail text of the
// expected error; the error is empty when a profile is given.
struct DeclarationCase {
    std::string_view name;
    std::vector<std::string> parts;
    std::vector<std::string> conformances;
    std::optional<ValidationProfile> profile;
    std::string error;
};

TEST(DeclaredProfile, PdfAIdentification) {
    const DeclarationCase cases[] = {
        {"2u", {"2"}, {"U"}, ValidationProfile::PdfA2u, ""},
        {"1a", {"1"}, {"A"}, ValidationProfile::PdfA1a, ""},
        {"1u rejected",
         {"1"},
         {"U"},
         std::nullopt,
         "pdfaid:part 1 and pdfaid:conformance Some(\"U\") do not identify a supported PDF/A "
         "profile"},
        {"lower case",
         {"3"},
         {"b"},
         std::nullopt,
         "pdfaid:part 3 and pdfaid:conformance Some(\"b\") do not identify a supported PDF/A "
         "profile"},
        {"no conformance",
         {"2"},
         {},
         std::nullopt,
         "pdfaid:part 2 and pdfaid:conformance None do not identify a supported PDF/A profile"},
        {"two parts",
         {"1", "2"},
         {"B"},
         std::nullopt,
         "expected exactly one pdfaid:part value, found [\"1\", \"2\"]"},
        {"not a number", {"x"}, {"B"}, std::nullopt, "pdfaid:part value \"x\" is not an integer"},
        {"two conformances",
         {"1"},
         {"A", "B"},
         std::nullopt,
         "expected at most one pdfaid:conformance value, found [\"A\", \"B\"]"},
    };
    // Each row marks the PDF/A schema present and sets only parts and conformances. Only 2/U and
    // 1/A map to profiles; lower case, missing or repeated conformances, several parts and a
    // non-integer part are all rejected.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument d;
        d.xmp.emplace();
        d.xmp->pdfa_identification_present = true;
        d.xmp->pdfa_parts = c.parts;
        d.xmp->pdfa_conformances = c.conformances;
        const auto r = declared_profile(d);
        if (c.profile) {
            ASSERT_TRUE(r);
            EXPECT_EQ(*r, *c.profile);
        } else {
            ASSERT_FALSE(r);
            // Every rejection shares this display prefix, so the rows only need to carry the
            // detail that follows it.
            EXPECT_EQ(r.error().display(),
                      "document has an invalid validation profile declaration: " + c.error);
        }
    }
}

// Checks run in this order: no XMP gives MissingProfileDeclaration, a recorded parse error gives
// its own text, and XMP without any identification is again missing.
TEST(DeclaredProfile, MissingAndPdfUa) {
    PdfDocument d;
    EXPECT_EQ(declared_profile(d).error().variant,
              ValidationError::Variant::MissingProfileDeclaration);
    d.xmp_parse_error = "broken";
    EXPECT_EQ(declared_profile(d).error().text, "XMP metadata could not be parsed: broken");
    d.xmp_parse_error.reset();
    d.xmp.emplace();
    EXPECT_EQ(declared_profile(d).error().variant,
              ValidationError::Variant::MissingProfileDeclaration);
    d.xmp->pdfua_identification_present = true;
    d.xmp->pdfua_parts = {"1"};
    EXPECT_EQ(*declared_profile(d), ValidationProfile::PdfUa1);
    d.xmp->pdfua_parts = {"2"};
    EXPECT_EQ(declared_profile(d).error().text,
              "pdfuaid:part 2 does not identify a supported PDF/UA profile");
    // pdfua_parts is still {"2"}, yet the both-schemas error is reported, so the conflict check
    // runs before the PDF/UA part is judged.
    d.xmp->pdfa_identification_present = true;
    EXPECT_EQ(declared_profile(d).error().text,
              "both PDF/A and PDF/UA identification schemas are present");
}

// Unlike declared_profile, the plural form accepts both schemas and lists the PDF/A profile before
// PDF/UA-1. Any unusable declaration fails the whole call. Conformance is fixed to B, so part 2
// gives PdfA2b and part 3 gives PdfA3b.
TEST(DeclaredProfiles, EveryDeclaredProfile) {
    using P = ValidationProfile;
    struct Case {
        std::string_view name;
        std::vector<std::string> pdfa_parts;   // empty: no PDF/A identification
        std::vector<std::string> pdfua_parts;  // empty: no PDF/UA identification
        std::vector<P> profiles;
        std::string error;
    };
    const Case cases[] = {
        {"none", {}, {}, {}, ""},
        {"PDF/A only", {"2"}, {}, {P::PdfA2b}, ""},
        {"PDF/UA only", {}, {"1"}, {P::PdfUa1}, ""},
        {"both", {"3"}, {"1"}, {P::PdfA3b, P::PdfUa1}, ""},
        {"both, PDF/UA unusable",
         {"2"},
         {"2"},
         {},
         "pdfuaid:part 2 does not identify a supported PDF/UA profile"},
        {"both, PDF/A unusable", {"x"}, {"1"}, {}, "pdfaid:part value \"x\" is not an integer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PdfDocument d;
        d.xmp.emplace();
        d.xmp->pdfa_identification_present = !c.pdfa_parts.empty();
        d.xmp->pdfa_parts = c.pdfa_parts;
        d.xmp->pdfa_conformances = {"B"};
        d.xmp->pdfua_identification_present = !c.pdfua_parts.empty();
        d.xmp->pdfua_parts = c.pdfua_parts;
        const auto r = declared_profiles(d);
        if (c.error.empty()) {
            ASSERT_TRUE(r);
            EXPECT_EQ(*r, c.profiles);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().text, c.error);
        }
    }
    // With no XMP at all the plural form returns an empty list rather than
    // MissingProfileDeclaration, but a recorded XMP parse error still fails it.
    PdfDocument without_xmp;
    EXPECT_TRUE(declared_profiles(without_xmp)->empty());
    without_xmp.xmp_parse_error = "broken";
    EXPECT_EQ(declared_profiles(without_xmp).error().text,
              "XMP metadata could not be parsed: broken");
}

// Writes a 100-byte file of 'x' into the temp directory under a name built from the run's random
// seed, and deletes it after each test.
class ReadFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = std::filesystem::temp_directory_path() /
                ("vorn_read_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 ".bin");
        std::ofstream(path_, std::ios::binary) << std::string(100, 'x');
    }
    void TearDown() override { std::filesystem::remove(path_); }
    std::filesystem::path path_;
};

// The size limit is inclusive: 100 bytes pass at a limit of 100 and fail at 99 with a SafetyLimit
// error naming both numbers.
TEST_F(ReadFile, LimitIsInclusive) {
    SafetyLimits limits;
    limits.max_input_size = 100;
    const auto ok = read_file(path_.string(), limits);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 100u);
    limits.max_input_size = 99;
    const auto too_big = read_file(path_.string(), limits);
    ASSERT_FALSE(too_big);
    EXPECT_EQ(too_big.error().kind(), ValidationErrorKind::SafetyLimit);
    EXPECT_EQ(too_big.error().display(), "input is 100 bytes, exceeding the 99-byte limit");
}

// A missing path sets io_not_found. A name with an embedded NUL is refused with its own message,
// and a directory gives an InputIo error that is not marked not-found.
TEST_F(ReadFile, InputErrors) {
    const auto missing = read_file("/nonexistent/vorn/file.pdf", {});
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().io_not_found);
    const auto nul = read_file(std::string("a\0b", 3), {});
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().display(),
              "could not read input: file name contained an unexpected NUL byte");
    const auto dir = read_file(std::filesystem::temp_directory_path().string(), {});
    ASSERT_FALSE(dir);
    EXPECT_EQ(dir.error().kind(), ValidationErrorKind::InputIo);
    EXPECT_FALSE(dir.error().io_not_found);
}

// Both entry points compare the size before parsing, so 11 bytes of '%' against a limit of 10 end
// in the size error, not a parse error.
TEST(Driver, ByteInputOverTheLimit) {
    SafetyLimits limits;
    limits.max_input_size = 10;
    const auto r = validate_bytes_with_mode(std::string(11, '%'), ValidationProfile::PdfA1b, limits,
                                            ValidationMode::Exhaustive);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().display(), "input is 11 bytes, exceeding the 10-byte limit");
    const auto lazy = validate_bytes_lazy(std::string(11, '%'), ValidationProfile::PdfA1b, limits);
    ASSERT_FALSE(lazy);
    EXPECT_EQ(lazy.error().kind(), ValidationErrorKind::SafetyLimit);
}

// A tagged PDF/UA-1 document: identification, title, language, DisplayDocTitle, one tagged
// paragraph of text in a standard font that is not embedded (font findings that show its
// content was read).
std::string tagged_ua_document() {
    // The XMP declares pdfuaid part 1 and a dc:title. The catalog supplies language, marking, the
    // structure tree root and DisplayDocTitle, and the page's content marks one paragraph with
    // MCID 0.
    testing::PdfBuilder b;
    const std::string xmp =
        "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:pdfuaid='http://www.aiim.org/pdfua/ns/id/'"
        " xmlns:dc='http://purl.org/dc/elements/1.1/'><pdfuaid:part>1</pdfuaid:part>"
        "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></dc:title>"
        "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
    b.minimal_document(
        {.contents = {"/P << /MCID 0 >> BDC BT /F1 12 Tf (Hi) Tj ET EMC"},
         .metadata = xmp,
         .catalog_extra = "/Lang (en) /MarkInfo << /Marked true >> /StructTreeRoot 20 0 R "
                          "/ViewerPreferences << /DisplayDocTitle true >>",
         .page_extra = "/StructParents 0 /Tabs /S",
         .resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                      ">> >> >>"});
    // Parent tree entry 0 matches the page's /StructParents 0, and element 21's /K 0 matches the
    // MCID in the content, so the marked text is tied to a structure element whose page is object
    // 3.
    b.set(20, "<< /Type /StructTreeRoot /K [21 0 R] /ParentTree << /Nums [0 [21 0 R]] >> >>");
    b.set(21, "<< /Type /StructElem /S /P /P 20 0 R /Pg 3 0 R /K 0 >>");
    return b.build();
}

// The document encrypted by the reader's writer: AES-256 (R6), or RC4-128 (R3) where content
// extraction for accessibility is refused (the writer always allows it from R4 on).
std::string encrypted(const std::string& plain, const char* user_password, bool accessibility) {
    // qpdf reads the plain bytes from memory with warnings suppressed and writes the encrypted
    // copy back to a memory buffer.
    QPDF q;
    q.setSuppressWarnings(true);
    q.processMemoryFile("plain", plain.data(), plain.size());
    QPDFWriter w(q);
    w.setOutputMemory();
    // A static ID makes each call give the same trailer ID for the same input.
    w.setStaticID(true);
    if (accessibility) {
        w.setR6EncryptionParameters(user_password, "owner", true, true, true, true, true, true,
                                    qpdf_r3p_full, true);
    } else {
        w.setR3EncryptionParametersInsecure(user_password, "owner", false, true, true, true, true,
                                            true, qpdf_r3p_full);
    }
    w.write();
    const auto buffer = w.getBufferSharedPointer();
    // Copies qpdf's output buffer into a string that the validation entry points can take.
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Gathers failing rule ids in report order, so whole runs can be compared as one list.
std::vector<std::string> rule_ids(const ValidationReport& report) {
    std::vector<std::string> ids;
    for (const auto& f : report.failures) ids.push_back(f.rule_id);
    return ids;
}

// PDF/UA-1 allows encryption: a document that opens with the empty user password is decrypted
// and validated in full, /P read from its encryption dictionary. One that needs a password
// cannot be validated. PDF/A gives an encrypted document the encryption finding alone.
TEST(Driver, EncryptedDocuments) {
    // Validates the unencrypted fixture exhaustively under PdfUa1; it must fail only the two font
    // rules, which become the baseline for the decrypted runs.
    const std::string plain = tagged_ua_document();
    const auto reference =
        validate_bytes_with_mode(plain, ValidationProfile::PdfUa1, {}, ValidationMode::Exhaustive);
    ASSERT_TRUE(reference) << reference.error().display();
    const std::vector<std::string> font_rules = {"PDFUA1-FONT-EMBEDDING-001",
                                                 "PDFUA1-FONT-UNICODE-MAPPING-001"};
    ASSERT_EQ(rule_ids(*reference), font_rules);

    // The profile is either asked for explicitly or left empty, in which case it comes from the
    // decrypted XMP. Both ways must reproduce the plain findings, mark the document encrypted and
    // still count its one page.
    for (const std::optional<ValidationProfile> profile :
         {std::optional<ValidationProfile>(ValidationProfile::PdfUa1),
          std::optional<ValidationProfile>()}) {
        SCOPED_TRACE(profile ? "PDF/UA-1 asked" : "declared profile");
        const auto open = validate_bytes_with_mode(encrypted(plain, "", true), profile, {},
                                                   ValidationMode::Exhaustive);
        ASSERT_TRUE(open) << open.error().display();
        EXPECT_EQ(open->profile, ValidationProfile::PdfUa1);
        EXPECT_EQ(rule_ids(*open), rule_ids(*reference));
        EXPECT_TRUE(open->document.encrypted);
        EXPECT_EQ(open->document.page_count, 1u);
    }
    // Bit 10 clear in /P.
    const auto closed = validate_bytes_with_mode(encrypted(plain, "", false),
                                                 ValidationProfile::PdfUa1, {},
                                                 ValidationMode::Exhaustive);
    // With RC4 and extraction refused, the permission finding joins the font findings and sorts
    // ahead of them. 512 is bit 10 of /P (2 to the 9th).
    ASSERT_TRUE(closed) << closed.error().display();
    EXPECT_EQ(rule_ids(*closed),
              (std::vector<std::string>{"PDFUA1-ENCRYPTION-P-001", "PDFUA1-FONT-EMBEDDING-001",
                                        "PDFUA1-FONT-UNICODE-MAPPING-001"}));
    ASSERT_TRUE(closed->document.encryption_permissions);
    EXPECT_EQ(*closed->document.encryption_permissions & 512u, 0u);

    // This copy needs the user password "user". A PDF/UA run cannot decrypt it, so both modes
    // return a Parser error instead of a report.
    const std::string locked = encrypted(plain, "user", true);
    const auto ua = validate_bytes_with_mode(locked, ValidationProfile::PdfUa1, {},
                                             ValidationMode::Exhaustive);
    ASSERT_FALSE(ua);
    EXPECT_EQ(ua.error().kind(), ValidationErrorKind::Parser);
    EXPECT_NE(ua.error().display().find("user password"), std::string::npos);
    const auto lazy = validate_bytes_lazy(locked, ValidationProfile::PdfUa1, {});
    ASSERT_FALSE(lazy);
    EXPECT_EQ(lazy.error().kind(), ValidationErrorKind::Parser);

    // Under PDF/A-2b, encryption alone settles the result: the openable and the locked copy both
    // give exactly PDFA2B-ENCRYPTION-001, and the lazy run reports non-compliance without
    // decrypting.
    for (const std::string& bytes : {encrypted(plain, "", true), locked}) {
        const auto pdfa = validate_bytes_with_mode(bytes, ValidationProfile::PdfA2b, {},
                                                   ValidationMode::Exhaustive);
        ASSERT_TRUE(pdfa) << pdfa.error().display();
        EXPECT_EQ(rule_ids(*pdfa), std::vector<std::string>{"PDFA2B-ENCRYPTION-001"});
        const auto pdfa_lazy = validate_bytes_lazy(bytes, ValidationProfile::PdfA2b, {});
        ASSERT_TRUE(pdfa_lazy) << pdfa_lazy.error().display();
        EXPECT_FALSE(pdfa_lazy->is_compliant);
    }
    // The permission value of a locked document still comes from its dictionary.
    const auto locked_pdfa = validate_bytes_with_mode(locked, ValidationProfile::PdfA1b, {},
                                                      ValidationMode::Exhaustive);
    ASSERT_TRUE(locked_pdfa);
    ASSERT_TRUE(locked_pdfa->document.encryption_permissions);
    // The R6 copy allowed extraction, so bit 10 is set, and /P is read without the password.
    EXPECT_NE(*locked_pdfa->document.encryption_permissions & 512u, 0u);
}

}  // namespace
}  // namespace vorn
