/*
 * Tests core records and texts. These are profile parsing, display names and predicates, the
 * ordering of rule totals across levels, text quoting and lossy UTF-8, failure display with
 * saturating check counts, the text form of a report, and error kinds and messages.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include "vorn/core/error.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/core/quoted.hpp"
#include "vorn/core/report.hpp"

namespace vorn {
namespace {

struct ProfileCase {
    std::string_view text;
    std::optional<ValidationProfile> expected;
};

// These cases show what the parser accepts: case is ignored, surrounding whitespace is trimmed,
// the separators '/', '-' and '_' are optional, and a bare "1B" or "ua-1" is accepted. A missing
// level, part 4, "a1b" or an empty string all give no profile.
constexpr ProfileCase kProfileCases[] = {
    {"PDF/A-1b", ValidationProfile::PdfA1b},
    {"pdfa1b", ValidationProfile::PdfA1b},
    {"1B", ValidationProfile::PdfA1b},
    {"  pdf_a_1b \t", ValidationProfile::PdfA1b},
    {"pdfa-2u", ValidationProfile::PdfA2u},
    {"PDFA_3A", ValidationProfile::PdfA3a},
    {"PDF/UA-1", ValidationProfile::PdfUa1},
    {"pdfua1", ValidationProfile::PdfUa1},
    {"ua-1", ValidationProfile::PdfUa1},
    {"pdfa-ua1", ValidationProfile::PdfUa1},
    {"pdfua", std::nullopt},
    {"pdfa", std::nullopt},
    {"PDF/A-4", std::nullopt},
    {"a1b", std::nullopt},
    {"pdfx1b", std::nullopt},
    {"", std::nullopt},
};

TEST(ProfileParser, AcceptsUsualSpellingsAndRejectsOthers) {
    for (const auto& c : kProfileCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(profile_from_str(c.text), c.expected);
    }
    // The error text keeps the input untrimmed, hence the two spaces after the colon.
    EXPECT_EQ(ParseValidationProfileError{" pdfua "}.display(),
              "unknown validation profile:  pdfua ");
}

TEST(Profile, TextsAndPredicates) {
    EXPECT_EQ(display_name(ValidationProfile::PdfA2u), "PDF/A-2u");
    EXPECT_EQ(display_name(ValidationProfile::PdfUa1), "PDF/UA-1");
    EXPECT_TRUE(permits_transparency(ValidationProfile::PdfUa1));
    EXPECT_FALSE(permits_xref_streams(ValidationProfile::PdfA1a));
    EXPECT_TRUE(requires_tagged_structure(ValidationProfile::PdfA2a));
    EXPECT_FALSE(requires_tagged_structure(ValidationProfile::PdfUa1));
    EXPECT_EQ(pdfa_conformance(ValidationProfile::PdfA3u), 'u');
    EXPECT_EQ(pdfa_part(ValidationProfile::PdfUa1), std::nullopt);
}

// The totals are written once, in the profile table; what the standards say of the levels
// holds between them: level u adds the Unicode rules to level b, level a the tagging rules on
// top, and PDF/A-3 changes the rules on embedded files alike at every level of PDF/A-2.
TEST(Profile, RuleTotalsFollowTheLevels) {
    using P = ValidationProfile;
    // total is the implemented check count of one profile.
    const auto total = [](P p) { return implemented_check_count(p); };
    EXPECT_LT(total(P::PdfA1b), total(P::PdfA1a));
    for (const auto& [b, u, a] : {std::tuple{P::PdfA2b, P::PdfA2u, P::PdfA2a},
                                  std::tuple{P::PdfA3b, P::PdfA3u, P::PdfA3a}}) {
        EXPECT_LT(total(b), total(u));
        EXPECT_LT(total(u), total(a));
    }
    const std::pair<P, P> parts[] = {
        {P::PdfA2b, P::PdfA3b}, {P::PdfA2u, P::PdfA3u}, {P::PdfA2a, P::PdfA3a}};
    for (const auto& [two, three] : parts) {
        // The step from PDF/A-2 to PDF/A-3 adds the same number of checks at levels b, u and a,
        // and that number is positive.
        EXPECT_EQ(total(three) - total(two), total(P::PdfA3b) - total(P::PdfA2b));
        EXPECT_GT(total(three), total(two));
    }
}

TEST(Quoted, EscapesOnlyWhatHidesText) {
    EXPECT_EQ(quote_text("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // The length 8 is given so that the trailing NUL is part of the string.
    EXPECT_EQ(quote_text(std::string("t\tn\nr\rz\0", 8)), "\"t\\tn\\nr\\rz\\0\"");
    EXPECT_EQ(quote_text("it's"), "\"it's\"");
    EXPECT_EQ(quote_text("caf\xC3\xA9"), "\"caf\xC3\xA9\"");  // é stays
    EXPECT_EQ(quote_text("a\xCC\x81"), "\"a\\u{301}\"");      // combining acute
    EXPECT_EQ(quote_text("\xC2\xA0"), "\"\\u{a0}\"");         // no-break space
    EXPECT_EQ(quote_text("\xE2\x80\x8B"), "\"\\u{200b}\"");   // format char
    EXPECT_EQ(quote_text("\xEE\x80\x80"), "\"\\u{e000}\"");   // private use
    EXPECT_EQ(quote_text("\x01"), "\"\\u{1}\"");
    // An invalid byte is shown as the UTF-8 encoding of U+FFFD, not escaped.
    EXPECT_EQ(quote_text("\xFF"), "\"\xEF\xBF\xBD\"");  // invalid UTF-8 shows U+FFFD
    EXPECT_EQ(quote_list({}), "[]");
    EXPECT_EQ(quote_list({"1", "2"}), "[\"1\", \"2\"]");
    // An absent value prints None, and a present one prints Some( around the quoted text.
    EXPECT_EQ(option_quote(std::nullopt), "None");
    EXPECT_EQ(option_quote(std::string("b")), "Some(\"b\")");
}

TEST(Utf8, LossyConversionReplacesInvalidSequences) {
    EXPECT_EQ(utf8_lossy("ok"), "ok");
    // A truncated two-byte sequence gives one replacement, while an encoded surrogate gives one
    // replacement per byte, three in all. The overlong C0 AF is invalid.
    EXPECT_EQ(utf8_lossy("a\xC3"), "a\xEF\xBF\xBD");
    EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
    EXPECT_TRUE(is_valid_utf8("\xEF\xBF\xBD"));
}

TEST(Failures, DisplayAndSaturatingCounts) {
    ValidationFailure f =
        failure("PDFA1B-HEADER-001", "bad header", std::nullopt, FailureCategory::Conformance);
    // The format is "[id] Category: message", with " (object n g)" appended once an object is set.
    EXPECT_EQ(f.display(), "[PDFA1B-HEADER-001] Conformance: bad header");
    f.object_id = PdfObjectId{7, 0};
    f.category = FailureCategory::Metadata;
    EXPECT_EQ(f.display(), "[PDFA1B-HEADER-001] Metadata: bad header (object 7 0)");

    ValidationFailures failures;
    failures.push(f);
    // Counts saturate: 1 + (kUnlimited - 1) reaches kUnlimited, and adding 5 leaves it there. Each
    // push still adds an entry, giving 3.
    failures.push_with_check_count(f, kUnlimited - 1);
    failures.push_with_check_count(f, 5);
    EXPECT_EQ(failures.failed_checks, kUnlimited);
    EXPECT_EQ(failures.entries.size(), 3u);
}

TEST(Report, TextForm) {
    ValidationReport r;
    r.profile = ValidationProfile::PdfUa1;
    // With no failures these values appear as "104 passed, 0 failed, 104 total", and the result
    // line reads "no failures in implemented checks".
    r.rules = {104, 104, 0};
    r.document.version = "1.7";
    r.document.page_count = 2;
    r.document.object_count = 30;
    EXPECT_EQ(r.display(),
              "PDF/UA validation\nProfile: PDF/UA-1\nResult: no failures in implemented "
              "checks\nRules: 104 passed, 0 failed, 104 total\nChecks: 0 failed\nDocument: PDF "
              "1.7, 2 page(s), 30 object(s)\n");
    // Marking the report not compliant and switching to a PDF/A profile changes the heading and
    // the result line, and the failures are listed last.
    r.is_compliant = false;
    r.profile = ValidationProfile::PdfA2b;
    r.failures.push_back(
        failure("PDFA2B-X-001", "m", PdfObjectId{3, 1}, FailureCategory::Conformance));
    const std::string text = r.display();
    EXPECT_TRUE(text.starts_with("PDF/A validation\nProfile: PDF/A-2b\nResult: failed\n"));
    EXPECT_TRUE(text.ends_with("[PDFA2B-X-001] Conformance: m (object 3 1)\n"));
}

TEST(Errors, KindsAndTexts) {
    // The second flag of ReaderError makes a parse error a safety-limit error; a reference depth
    // error is one as well.
    ReaderError limit{"too big", true, false};
    EXPECT_EQ(ValidationError(PdfError::parse(limit)).kind(), ValidationErrorKind::SafetyLimit);
    EXPECT_EQ(ValidationError(PdfError::parse(ReaderError{"bad", false, false})).kind(),
              ValidationErrorKind::Parser);
    EXPECT_EQ(ValidationError(PdfError::unexpected_object("x")).kind(),
              ValidationErrorKind::Parser);
    EXPECT_EQ(ValidationError(PdfError::reference_depth(256)).kind(),
              ValidationErrorKind::SafetyLimit);
    EXPECT_EQ(ValidationError::missing_profile_declaration().kind(), ValidationErrorKind::Profile);
    EXPECT_EQ(ValidationError::input_io("gone", true).kind(), ValidationErrorKind::InputIo);

    EXPECT_EQ(PdfError::input_too_large(11, 10).display(),
              "input is 11 bytes, exceeding the 10-byte limit");
    EXPECT_EQ(PdfError::parse(ReaderError{"oops", false, false}).display(),
              "PDF parser rejected the input: oops");
    // The arguments, in order, are 2 rows, 3 columns, and limits of 4 rows, 5 columns and 6 cells.
    EXPECT_EQ(PdfError::table_grid_limit(2, 3, 4, 5, 6).display(),
              "table grid dimensions 2x3 violate configured limits: at most 4 rows, 5 columns, "
              "and 6 cells");
    EXPECT_EQ(ValidationError::invalid_profile_declaration("why").display(),
              "document has an invalid validation profile declaration: why");
    EXPECT_EQ(ValidationError::input_io("No such file", true).display(),
              "could not read input: No such file");
}

}  // namespace
}  // namespace vorn
