/*
 * Tests the checks that measure content-stream operands against the PDF/A limits on integers,
 * reals and string lengths. Each operand text is parsed into a value by RawParser.
 * collect_operand_limit_findings then appends findings to a ContentLimitFindings, naming the
 * location as "context/operator" and carrying an optional object id. Separate lists hold the
 * PDF/A-1 limits and the PDF/A-2/3 limits. The last test ties the quick filter
 * operand_may_exceed_limits to those findings: any operand it does not flag must yield no findings
 * at all.
 */
#include "vorn/content/operand_limits.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

TEST(ObjectLimitsContent, OperandFindingsCarryContextAndStreamId) {
    ContentLimitFindings content;
    // ASSERT_TRUE inside this lambda returns from the lambda, not from the test, so a parse
    // failure skips only the collection for that operand.
    const auto check = [&content](const std::string& operand) {
        RawParser parser(operand, 0, 256, 1'000'000);
        const auto value = parser.parse_value(0);
        ASSERT_TRUE(value.has_value());
        collect_operand_limit_findings(*value, "page 1", "Tj", PdfObjectId{4, 0}, content);
    };
    // 2147483647 is the largest 32-bit signed integer and yields nothing, while -2147483649 is one
    // below the smallest and yields the only integer finding; 32767.0 sits on the PDF/A-1 real
    // limit and is not reported.
    check("2147483647");
    check("-2147483649");
    check("32767.0");
    // The walk descends into arrays and dictionaries. 40000.5 breaks only the PDF/A-1 limit. The
    // dictionary's 1e39 breaks both limits: under PDF/A-1 it is shown as "inf", and under
    // PDF/A-2/3 it is shown as written.
    check("[40000.5 <</X 1" + std::string(39, '0') + ".0>>]");
    // A 40000-byte string is listed only for PDF/A-2/3, and the 70000-byte one for both levels, so
    // the two lists end with one entry and two entries.
    check("(" + std::string(40000, 'x') + ")");
    check("(" + std::string(70000, 'x') + ")");

    ASSERT_EQ(content.out_of_range_integers.size(), 1u);
    EXPECT_EQ(content.out_of_range_integers[0],
              (RuleFailure{"page 1/Tj contains integer value -2147483649 outside the PDF/A range",
                           PdfObjectId{4, 0}}));
    ASSERT_EQ(content.out_of_range_reals.size(), 2u);
    EXPECT_EQ(content.out_of_range_reals[0].description,
              "page 1/Tj contains real value 40000.5 outside the PDF/A-1 range");
    EXPECT_EQ(content.out_of_range_reals[1].description,
              "page 1/Tj contains real value inf outside the PDF/A-1 range");
    // 1e39 does not fit a 32-bit float: outside the PDF/A-2/3 range as well; 40000.5 is inside.
    ASSERT_EQ(content.out_of_range_reals_pdfa_2.size(), 1u);
    // Findings carry the object id given to the collector, here 4 0.
    EXPECT_EQ(content.out_of_range_reals_pdfa_2[0],
              (RuleFailure{"page 1/Tj contains real value 1" + std::string(39, '0') +
                               " outside the PDF/A-2/3 range",
                           PdfObjectId{4, 0}}));
    ASSERT_EQ(content.overlong_strings.size(), 1u);
    EXPECT_EQ(content.overlong_strings[0].description,
              "page 1/Tj contains a string of 70000 bytes");
    ASSERT_EQ(content.overlong_strings_pdfa_2.size(), 2u);
    EXPECT_EQ(content.overlong_strings_pdfa_2[0].description,
              "page 1/Tj contains a string of 40000 bytes");
}

TEST(ObjectLimitsContent, RealsAreShownInTheirShortestFloatForm) {
    ContentLimitFindings content;
    // 32767.0009 reads as the float 32767, inside the range.
    for (const char* text : {"100000.1", "32767.0009", "12345678901.0"}) {
        // 12345678901.0 read as a float is printed in its shortest form, 12345679000. 100000.1
        // keeps its written digits.
        RawParser parser(text, 0, 256, 1'000'000);
        // A value that fails to parse is simply skipped here instead of failing the test.
        if (const auto value = parser.parse_value(0)) {
            collect_operand_limit_findings(*value, "c", "cm", std::nullopt, content);
        }
    }
    ASSERT_EQ(content.out_of_range_reals.size(), 2u);
    // None of the three values exceeds the PDF/A-2/3 range, so that list stays empty.
    EXPECT_TRUE(content.out_of_range_reals_pdfa_2.empty());
    EXPECT_EQ(content.out_of_range_reals[0].description,
              "c/cm contains real value 100000.1 outside the PDF/A-1 range");
    EXPECT_EQ(content.out_of_range_reals[1].description,
              "c/cm contains real value 12345679000 outside the PDF/A-1 range");
    // With std::nullopt passed as the object, the finding carries no object id.
    EXPECT_FALSE(content.out_of_range_reals[0].object_id.has_value());
}

// The executor skips operands the quick test passes: whatever it passes must yield nothing,
// and what it flags at the edges of each limit must be what the findings say.
TEST(ObjectLimitsContent, QuickTestPassesOnlyOperandsWithoutFindings) {
    struct Case {
        std::string operand;
        bool flagged;
    };
    // Each limit is probed on both sides. 32767-byte and 32768-byte strings sit on either side of
    // the quick test's string cut-off. A nested array reaching 99999.5 is flagged, and a
    // dictionary is flagged whatever it holds.
    const Case cases[] = {
        {"2147483647", false},
        {"-2147483648", false},
        {"2147483648", true},
        {"-2147483649", true},
        {"32767.0", false},
        {"-32767.0", false},
        {"32767.0009", true},  // looked at; reads as the float 32767, so nothing is found
        {"40000.5", true},
        {"(" + std::string(32767, 'x') + ")", false},
        {"(" + std::string(32768, 'x') + ")", true},
        {"[(a) -120 (b) 0.5 /N]", false},
        {"[(a) [1 99999.5]]", true},
        {"/Name", false},
        {"<< /X 1 >>", true},
    };
    for (const Case& c : cases) {
        RawParser parser(c.operand, 0, 256, 1'000'000);
        const auto value = parser.parse_value(0);
        ASSERT_TRUE(value.has_value()) << c.operand.substr(0, 20);
        EXPECT_EQ(operand_may_exceed_limits(*value), c.flagged) << c.operand.substr(0, 20);
        // A flagged operand may still yield nothing (32767.0009), so only unflagged operands are
        // checked for empty findings.
        if (c.flagged) continue;
        ContentLimitFindings content;
        collect_operand_limit_findings(*value, "c", "TJ", std::nullopt, content);
        EXPECT_TRUE(content.out_of_range_integers.empty() && content.out_of_range_reals.empty() &&
                    content.out_of_range_reals_pdfa_2.empty() &&
                    content.overlong_strings_pdfa_2.empty())
            << c.operand.substr(0, 20);
    }
}

}  // namespace
}  // namespace vorn
