/*
 * Tests the object-limit checks at three levels. The first level applies the value and
 * calculator-program collectors to single parsed values and programs. The second is the file-level
 * walk that fills an ObjectLimitsSummary for a built PDF, including objects read from object
 * streams. The third is validate_object_limits, which turns a summary and content findings into
 * failures for each profile. Helpers reduce a summary to the sizes of its nine lists, so a table
 * of cases needs one comparison each. limit_failures runs a full exhaustive validation and keeps
 * only the limit rules. Most cases sit exactly at a limit and one step past it.
 */
#include "vorn/syntax/object_limits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/pdf_builder.hpp"
#include "vorn/engine/driver.hpp"
#include "vorn/engine/loading.hpp"
#include "vorn/engine/pipeline.hpp"
#include "vorn/syntax/syntax_rules.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

// ---------------------------------------------------------------------------------------------
// Helpers

std::string repeated(std::string_view piece, std::size_t count) {
    // Builds piece repeated count times, so large arrays and dictionaries can be written as text;
    // a count of zero gives an empty string.
    std::string out;
    // Reserving the final size up front means the loop never reallocates, even for the
    // 40000-element arrays built below.
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) out.append(piece);
    return out;
}

// Sizes of the nine lists, in declaration order.
struct Counts {
    // Only list sizes are compared, not ids, so one table row can state which limits fire; unset
    // fields in designated initializers stay zero, meaning "not flagged".
    std::size_t integers = 0, reals = 0, reals_pdfa2 = 0, underflow = 0, strings = 0,
                strings_pdfa2 = 0, names = 0, arrays = 0, dictionaries = 0;
    // Defaulted equality compares all nine fields memberwise, which is what EXPECT_EQ uses on
    // counts_of results.
    friend bool operator==(const Counts&, const Counts&) = default;
};

// Fields are filled positionally, so their order here must match the member order of Counts.
Counts counts_of(const ObjectLimitsSummary& s) {
    return Counts{s.out_of_range_integers.size(),
                  s.out_of_range_reals.size(),
                  s.out_of_range_reals_pdfa_2.size(),
                  s.underflow_reals_pdfa_2.size(),
                  s.overlong_strings.size(),
                  s.overlong_strings_pdfa_2.size(),
                  s.overlong_names.size(),
                  s.oversized_arrays.size(),
                  s.oversized_dictionaries.size()};
}

// gtest prints mismatched Counts with this, showing integer, real (PDF/A-1/PDF/A-2), underflow,
// string (PDF/A-1/PDF/A-2), name, array and dictionary.
std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "{int " << c.integers << ", real " << c.reals << "/" << c.reals_pdfa2
              << ", underflow " << c.underflow << ", string " << c.strings << "/" << c.strings_pdfa2
              << ", name " << c.names << ", array " << c.arrays << ", dict " << c.dictionaries
              << "}";
}

// Parses text as one value and collects its findings under object 7 0, so every id in the result
// is {7, 0}.
ObjectLimitsSummary raw_findings(const std::string& text) {
    // The parser reads from offset 0 of text.
    RawParser parser(text, 0, 256, 10'000'000);
    const auto value = parser.parse_value(0);
    EXPECT_TRUE(value.has_value()) << text.substr(0, 60);
    ObjectLimitsSummary summary;
    // On a parse failure the EXPECT above already fails the test, and an empty summary is returned
    // so the caller's comparison still runs.
    if (value) collect_value_findings(*value, PdfObjectId{7, 0}, summary);
    return summary;
}

// The syntax inspection of a built file, as a run computes it.
ObjectLimitsSummary file_findings(const std::string& bytes) {
    // Both stages must succeed; on either error the test is marked failed and an empty summary
    // comes back instead of an exception.
    auto prepared = prepare_for_validation(bytes, {});
    EXPECT_TRUE(prepared) << prepared.error().display();
    if (!prepared) return {};
    auto syntax = with_syntax(*prepared, bytes, {});
    EXPECT_TRUE(syntax) << syntax.error().display();
    return syntax ? syntax->object_limits : ObjectLimitsSummary{};
}

// Rule ids of a whole run, without the profile prefix, so PDF/A-1 and PDF/A-2 runs compare.
std::vector<ValidationFailure> limit_failures(const std::string& bytes, ValidationProfile profile) {
    // Exhaustive mode is used so every limit failure is reported.
    const auto report = validate_bytes_with_mode(bytes, profile, {}, ValidationMode::Exhaustive);
    EXPECT_TRUE(report) << report.error().display();
    std::vector<ValidationFailure> out;
    if (!report) return out;
    for (ValidationFailure f : report->failures) {
        // Drops everything through the first '-', so "PDFA1B-INTEGER-RANGE-001" becomes
        // "INTEGER-RANGE-001"; an id without '-' gives npos + 1 == 0 and stays whole.
        f.rule_id = f.rule_id.substr(f.rule_id.find('-') + 1);
        const std::string_view id = f.rule_id;
        // Only these rule families are kept, so failures from other checks on the built document
        // do not disturb the counts the tests assert.
        if (id.starts_with("INTEGER-RANGE") || id.starts_with("REAL-") ||
            id.starts_with("STRING-LENGTH") || id.starts_with("NAME-LENGTH") ||
            id.starts_with("ARRAY-LENGTH") || id.starts_with("DICTIONARY-LENGTH") ||
            id.starts_with("INDIRECT-OBJECT-COUNT")) {
            out.push_back(f);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Raw values

struct RawCase {
    std::string name;
    std::string text;
    Counts expected;
};

std::vector<RawCase> raw_cases() {
    // 38 zeros after the point and then a 1 put the digit at the 39th decimal place, giving 1e-39.
    const std::string tiny = "0." + std::string(38, '0') + "1";  // 1e-39
    // A 1 followed by 39 zeros is 1e39.
    const std::string huge = "1" + std::string(39, '0') + ".0";  // 1e39
    // Strings flag PDF/A-2 above 32767 bytes and PDF/A-1 above 65535. Names are flagged above 127
    // bytes, counting a #XX escape as one byte. Arrays are flagged at 8192 entries, dictionaries
    // at 4096. For a repeated key, only the last value is checked.
    std::vector<RawCase> cases = {
        {"largest integer", "2147483647", {}},
        {"integer one past", "2147483648", {.integers = 1}},
        {"smallest integer", "-2147483648", {}},
        {"integer one below", "-2147483649", {.integers = 1}},
        {"integer beyond 64 bits", "123456789012345678901234567890", {.integers = 1}},
        {"real at the PDF/A-1 limit", "32767.0", {}},
        {"real past the PDF/A-1 limit", "32767.5", {.reals = 1}},
        {"negative real past the PDF/A-1 limit", "-40000.25", {.reals = 1}},
        {"real past the PDF/A-2 limit", huge, {.reals = 1, .reals_pdfa2 = 1}},
        {"tiny real", tiny, {.underflow = 1}},
        {"negative tiny real", "-" + tiny, {.underflow = 1}},
        {"zero real", "0.0", {}},
        {"name of 127 bytes", "/" + std::string(127, 'n'), {}},
        {"name of 128 bytes", "/" + std::string(128, 'n'), {.names = 1}},
        {"escape counts one byte, 127", "/" + std::string(126, 'n') + "#41", {}},
        {"escape counts one byte, 128", "/" + std::string(127, 'n') + "#41", {.names = 1}},
        {"string of 32767 bytes", "(" + std::string(32767, 's') + ")", {}},
        {"string of 32768 bytes", "(" + std::string(32768, 's') + ")", {.strings_pdfa2 = 1}},
        {"string of 65535 bytes", "(" + std::string(65535, 's') + ")", {.strings_pdfa2 = 1}},
        {"string of 65536 bytes",
         "(" + std::string(65536, 's') + ")",
         {.strings = 1, .strings_pdfa2 = 1}},
        {"hex string counts decoded bytes",
         "<" + std::string(2 * 32768, 'a') + ">",
         {.strings_pdfa2 = 1}},
        {"array of 8191", "[" + repeated("0 ", 8191) + "]", {}},
        {"array of 8192", "[" + repeated("0 ", 8192) + "]", {.arrays = 1}},
        {"array elements checked", "[1 2147483648 [/x 32768.0]]", {.integers = 1, .reals = 1}},
        {"same key 5000 times", "<<" + repeated("/k 1 ", 5000) + ">>", {}},
        {"earlier duplicate value unchecked", "<< /k 2147483648 /k 1 >>", {}},
        {"last duplicate value checked", "<< /k 1 /k 2147483648 >>", {.integers = 1}},
        {"earlier duplicate among others unchecked",
         "<< /k 2147483648 /a 1 /b 2 /k 1 /c 3 >>",
         {}},
    };
    // Past 16 entries a dictionary's repeated keys are found another way; the same answers.
    const std::string others = "/o 1 /p 1 /q 1 /r 1 /s 1 /t 1 /u 1 /v 1 /w 1 "
                               "/x 1 /y 1 /z 1 /a 1 /b 1 /c 1 /d 1 /e 1 /f 1 ";
    // The 18 other keys plus the two /k entries make 20, which is past the 16-entry threshold
    // named above.
    cases.push_back({"earlier duplicate of 20 unchecked",
                     "<< /k 2147483648 " + others + "/k 1 >>", {}});
    cases.push_back({"last duplicate of 20 checked",
                     "<< /k 1 " + others + "/k 2147483648 >>", {.integers = 1}});
    // Three dictionaries share the keys /k0 to /k4095; the third gives /k0 a null value, and the
    // expected result shows that entry is not counted, leaving 4095.
    std::string keys_4095, keys_4096, keys_4096_one_null;
    for (int i = 0; i < 4096; ++i) {
        const std::string entry = "/k" + std::to_string(i) + (i == 0 ? " null " : " 1 ");
        if (i < 4095) keys_4095 += "/k" + std::to_string(i) + " 1 ";
        keys_4096 += "/k" + std::to_string(i) + " 1 ";
        keys_4096_one_null += entry;
    }
    cases.push_back({"dictionary of 4095", "<<" + keys_4095 + ">>", {}});
    cases.push_back({"dictionary of 4096", "<<" + keys_4096 + ">>", {.dictionaries = 1}});
    cases.push_back({"4096 keys, one null", "<<" + keys_4096_one_null + ">>", {}});
    return cases;
}

// Each raw case is parsed and its summary sizes are compared; SCOPED_TRACE names the failing case.
TEST(ObjectLimitsRaw, EachLimitAtAndPastItsValue) {
    for (const RawCase& c : raw_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(counts_of(raw_findings(c.text)), c.expected);
    }
}

// The dictionary is one object, yet its two out-of-range integers give two entries: one per
// offending value, not one per object.
TEST(ObjectLimitsRaw, EveryOffendingValueEntersTheId) {
    const auto summary = raw_findings("<< /a (x) /b [2147483648 -2147483649] >>");
    const std::vector<PdfObjectId> expected = {{7, 0}, {7, 0}};
    EXPECT_EQ(summary.out_of_range_integers, expected);
}

// ---------------------------------------------------------------------------------------------
// The file-level walk

PdfObjectId id_of(int number) { return PdfObjectId{static_cast<std::uint32_t>(number), 0}; }

// The expected order is plain, then same_line, then the trailer under {0, 0}, so raw objects are
// walked in object order before the trailer.
TEST(ObjectLimitsFile, RawObjectsThenTrailerUnderZero) {
    PdfBuilder b(/*version=*/"1.4", testing::XrefKind::Table);
    b.minimal_document();
    const int plain = b.add("<< /Big 2147483648 /Name /" + std::string(128, 'n') + " >>");
    // A header sharing its line with the value is not indexed by the raw scan: read in place.
    const int same_line = b.reserve();
    b.set_raw(same_line, std::to_string(same_line) + " 0 obj [-2147483649]\nendobj\n");
    // 99999999999 exceeds the signed 32-bit range, so the trailer adds its own integer entry.
    b.trailer().extra = "/Huge 99999999999";
    const auto summary = file_findings(b.build());
    EXPECT_EQ(summary.out_of_range_integers,
              (std::vector<PdfObjectId>{id_of(plain), id_of(same_line), PdfObjectId{0, 0}}));
    EXPECT_EQ(summary.overlong_names, std::vector<PdfObjectId>{id_of(plain)});
    // A minimal document is far below the indirect-object limit, so this flag stays false.
    EXPECT_FALSE(summary.too_many_indirect_objects);
}

// 40000.5 is past the PDF/A-1 real limit of 32767 but inside the PDF/A-2 range, so only the
// PDF/A-1 real list holds the packed object.
TEST(ObjectLimitsFile, ObjectsInObjectStreamsAreJudgedAsTheReaderHoldsThem) {
    PdfBuilder b;
    b.minimal_document();
    const int packed = b.add("<< /Big 2147483649 /Real 40000.5 >>");
    b.pack_object_stream({packed});
    const auto summary = file_findings(b.build());
    EXPECT_EQ(summary.out_of_range_integers, std::vector<PdfObjectId>{id_of(packed)});
    EXPECT_EQ(summary.out_of_range_reals, std::vector<PdfObjectId>{id_of(packed)});
    EXPECT_TRUE(summary.out_of_range_reals_pdfa_2.empty());
}

TEST(ObjectLimitsFile, ReaderRealsAreJudgedAsThirtyTwoBitFloats) {
    // 1e39 does not fit a float: infinite, so beyond every range; 1e-39 stays a nonzero
    // subnormal below the PDF/A-2 minimum.
    PdfBuilder b;
    b.minimal_document();
    const int packed =
        b.add("[1" + std::string(39, '0') + ".0 0." + std::string(38, '0') + "1 0.0]");
    b.pack_object_stream({packed});
    const auto summary = file_findings(b.build());
    // The array holds three reals, but only the first two are flagged; 0.0 is exactly zero, so it
    // is not an underflow.
    const std::vector<PdfObjectId> one = {id_of(packed)};
    EXPECT_EQ(summary.out_of_range_reals, one);
    EXPECT_EQ(summary.out_of_range_reals_pdfa_2, one);
    EXPECT_EQ(summary.underflow_reals_pdfa_2, one);
}

// ---------------------------------------------------------------------------------------------
// Rule emission

ObjectLimitsSummary with_lists() {
    // Each list is filled differently, so the expected failures show which lists each profile
    // reads and which id each failure carries.
    ObjectLimitsSummary s;
    s.out_of_range_integers = {{5, 0}};
    s.out_of_range_reals = {{6, 0}, {6, 0}};
    s.out_of_range_reals_pdfa_2 = {{6, 0}};
    s.overlong_strings_pdfa_2 = {{8, 0}};
    s.overlong_names = {{0, 0}};
    s.oversized_arrays = {{9, 0}};
    s.oversized_dictionaries = {{10, 0}, {11, 0}};
    s.underflow_reals_pdfa_2 = {{12, 0}, {13, 0}};
    return s;
}

// failed_checks counts the listed ids across the lists a profile uses. For PDF/A-1 that is 1
// integer + 2 reals + 1 name + 1 array + 2 dictionaries = 7. For PDF/A-2 it is 1 + 1 PDF/A-2 real
// + 1 string + 1 name + 2 underflows = 6. Entries stay one per list.
TEST(ObjectLimitsRules, FileLevelEntriesPerProfile) {
    ContentLimitFindings content;
    ValidationFailures a1;
    validate_object_limits(ValidationProfile::PdfA1b, with_lists(), content, a1);
    const std::vector<ValidationFailure> expected_a1 = {
        failure("PDFA1B-INTEGER-RANGE-001", "an integer is outside the inclusive PDF/A-1 range",
                PdfObjectId{5, 0}, FailureCategory::Conformance),
        failure("PDFA1B-REAL-RANGE-001", "a real number is outside the inclusive PDF/A range",
                std::nullopt, FailureCategory::Conformance),
        failure("PDFA1B-NAME-LENGTH-001", "a name exceeds the 127-byte PDF/A-1 limit",
                PdfObjectId{0, 0}, FailureCategory::Conformance),
        failure("PDFA1B-ARRAY-LENGTH-001", "an array exceeds the 8,191-entry PDF/A-1 limit",
                PdfObjectId{9, 0}, FailureCategory::Conformance),
        failure("PDFA1B-DICTIONARY-LENGTH-001",
                "a dictionary exceeds the 4,095-entry PDF/A-1 limit", std::nullopt,
                FailureCategory::Conformance),
    };
    EXPECT_EQ(a1.entries, expected_a1);
    // Seven list ids gave five entries, one per failing rule.
    EXPECT_EQ(a1.failed_checks, 7u);

    ValidationFailures a2;
    // The PDF/A-2 run reads the PDF/A-2 real and string lists and the underflow list, and emits no
    // array or dictionary entries; the rule ids keep the same prefix as in the PDF/A-1 run.
    validate_object_limits(ValidationProfile::PdfA2b, with_lists(), content, a2);
    const std::vector<ValidationFailure> expected_a2 = {
        failure("PDFA1B-INTEGER-RANGE-001", "an integer is outside the inclusive PDF/A-1 range",
                PdfObjectId{5, 0}, FailureCategory::Conformance),
        failure("PDFA1B-REAL-RANGE-001", "a real number is outside the inclusive PDF/A range",
                PdfObjectId{6, 0}, FailureCategory::Conformance),
        failure("PDFA1B-STRING-LENGTH-001", "a string exceeds the PDF/A string-length limit",
                PdfObjectId{8, 0}, FailureCategory::Conformance),
        failure("PDFA1B-NAME-LENGTH-001", "a name exceeds the 127-byte PDF/A-1 limit",
                PdfObjectId{0, 0}, FailureCategory::Conformance),
        failure("PDFA1B-REAL-MINIMUM-001",
                "a real number is nonzero but closer to zero than the PDF/A-2/3 minimum",
                PdfObjectId{12, 0}, FailureCategory::Conformance),
    };
    EXPECT_EQ(a2.entries, expected_a2);
    EXPECT_EQ(a2.failed_checks, 6u);

    ValidationFailures ua;
    // With the PDF/A-UA profile none of these rules are emitted, whatever the summary holds.
    validate_object_limits(ValidationProfile::PdfUa1, with_lists(), content, ua);
    EXPECT_TRUE(ua.is_empty());
}

// Entries for each rule list the file-level finding before the content findings; the
// indirect-object-count entry comes last in both profiles.
TEST(ObjectLimitsRules, ContentEntriesFollowTheFileLevelOnes) {
    ObjectLimitsSummary file;
    file.out_of_range_integers = {{3, 0}};
    file.too_many_indirect_objects = true;
    ContentLimitFindings content;
    content.out_of_range_integers = {
        {"page 1/cm contains integer value 2147483648 outside the "
         "PDF/A range",
         PdfObjectId{4, 0}}};
    content.out_of_range_reals = {
        {"page 1/cm contains real value 40000 outside the PDF/A-1 "
         "range",
         std::nullopt}};
    content.out_of_range_reals_pdfa_2 = {
        {"page 1/cm contains real value 350000000000000000000000000000000000000 outside the "
         "PDF/A-2/3 range",
         std::nullopt}};
    content.overlong_strings_pdfa_2 = {
        {"page 1/Tj contains a string of 40000 bytes", PdfObjectId{4, 0}}};
    content.underflow_reals_pdfa_2 = {
        {"page 1 contains nonzero real value 1e-39 below the "
         "PDF/A-2/3 minimum",
         std::nullopt}};

    const auto ids = [](const ValidationFailures& f) {
        std::vector<std::string> out;
        for (const auto& e : f.entries) out.push_back(e.rule_id);
        return out;
    };
    ValidationFailures a1;
    // For PDF/A-1 the content PDF/A-1 reals list is used and the content string and underflow
    // lists are ignored, giving four ids.
    validate_object_limits(ValidationProfile::PdfA1a, file, content, a1);
    EXPECT_EQ(ids(a1), (std::vector<std::string>{
                           "PDFA1B-INTEGER-RANGE-001", "PDFA1B-INTEGER-RANGE-001",
                           "PDFA1B-REAL-RANGE-001", "PDFA1B-INDIRECT-OBJECT-COUNT-001"}));
    // A content entry uses the content finding's description as its message and keeps its object
    // id.
    EXPECT_EQ(a1.entries[1].message, content.out_of_range_integers[0].description);
    EXPECT_EQ(a1.entries[1].object_id, (PdfObjectId{4, 0}));
    EXPECT_EQ(a1.entries[3].message,
              "the document exceeds the 8,388,607 indirect-object PDF/A-1 limit");

    ValidationFailures a3;
    // Under PDF/A-3 the real-range entry comes from the content PDF/A-2 reals, with that
    // description as its message.
    validate_object_limits(ValidationProfile::PdfA3u, file, content, a3);
    EXPECT_EQ(ids(a3), (std::vector<std::string>{
                           "PDFA1B-INTEGER-RANGE-001", "PDFA1B-INTEGER-RANGE-001",
                           "PDFA1B-REAL-RANGE-001", "PDFA1B-STRING-LENGTH-001",
                           "PDFA1B-REAL-MINIMUM-001", "PDFA1B-INDIRECT-OBJECT-COUNT-001"}));
    EXPECT_EQ(a3.entries[2].message, content.out_of_range_reals_pdfa_2[0].description);
    // Only content underflows: the first content finding's id, here none.
    EXPECT_FALSE(a3.entries[4].object_id.has_value());
}

// ---------------------------------------------------------------------------------------------
// PostScript calculator functions

TEST(ObjectLimitsCalculator, NumbersOfTheProgram) {
    // Each program is scanned under object 9 0 and only list sizes are compared.
    struct Case {
        const char* program;
        Counts expected;
    };
    // A number is flagged once per occurrence, so two out-of-range integers in one program count
    // 2. Signs and leading-point forms such as .5 and -.5 are read as numbers. Text after % is a
    // comment and is skipped.
    const Case cases[] = {
        {"{ 9999999999 }", {.integers = 1}},
        {"{99999999999 -2147483649 exch}", {.integers = 2}},
        {"{ 2147483647 -2147483648 add }", {}},
        {"{ 40000.5 mul }", {.reals = 1}},
        // Beyond the largest float: infinite, so outside both ranges.
        {"{ 1e39 }", {.reals = 1, .reals_pdfa2 = 1}},
        {"{ 1.0e-39 }", {.underflow = 1}},
        {"{ 1.0e3 -32767.0 dup 0.5 .5 -.5 }", {}},
        {"% 99999999999 in a comment\n{ 1 }", {}},
        // Operators and forms the calculator language does not have are no numbers.
        {"{ 16#FFFFFFFFFF 1e 99999x eq }", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        ObjectLimitsSummary summary;
        collect_calculator_findings(c.program, PdfObjectId{9, 0}, summary);
        EXPECT_EQ(counts_of(summary), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Whole runs

TEST(ObjectLimitsRun, PageAndContentIntegersGiveTwoEntries) {
    PdfBuilder b;
    b.minimal_document(
        {.contents = {"2147483648 0 m 10 10 l S\n"}, .page_extra = "/Rotate 4294967296"});
    const auto failures = limit_failures(b.build(), ValidationProfile::PdfA1b);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].rule_id, "INTEGER-RANGE-001");
    EXPECT_EQ(failures[0].message, "an integer is outside the inclusive PDF/A-1 range");
    EXPECT_EQ(failures[0].object_id, (PdfObjectId{3, 0}));
    EXPECT_EQ(failures[1].rule_id, "INTEGER-RANGE-001");
    EXPECT_EQ(failures[1].message,
              "page 1/m contains integer value 2147483648 outside the PDF/A range");
    EXPECT_EQ(failures[1].object_id, (PdfObjectId{4, 0}));
}

// The array limit is checked only for PDF/A-1, so 40000 entries fail there and pass PDF/A-2.
TEST(ObjectLimitsRun, LargeArrayFailsPdfA1Only) {
    PdfBuilder b;
    b.minimal_document();
    b.add("[" + repeated("0 ", 40000) + "]");
    const std::string bytes = b.build();
    const auto a1 = limit_failures(bytes, ValidationProfile::PdfA1b);
    ASSERT_EQ(a1.size(), 1u);
    EXPECT_EQ(a1[0].rule_id, "ARRAY-LENGTH-001");
    EXPECT_TRUE(limit_failures(bytes, ValidationProfile::PdfA2b).empty());
}

// 1e-39 is nonzero but below the PDF/A-2 minimum; PDF/A-1 has no such rule, so only the PDF/A-2
// run reports it, and 0.0 is not flagged.
TEST(ObjectLimitsRun, TinyRealFailsPdfA2Only) {
    PdfBuilder b;
    b.minimal_document();
    b.add("[0." + std::string(38, '0') + "1 0.0]");
    const std::string bytes = b.build();
    EXPECT_TRUE(limit_failures(bytes, ValidationProfile::PdfA1b).empty());
    const auto a2 = limit_failures(bytes, ValidationProfile::PdfA2b);
    ASSERT_EQ(a2.size(), 1u);
    EXPECT_EQ(a2[0].rule_id, "REAL-MINIMUM-001");
    EXPECT_EQ(a2[0].object_id, (PdfObjectId{5, 0}));
}

// With "99" there must be no failures at all. So the uncompressed stream with an empty dictionary,
// whose bytes hold 9999999999, is never scanned as a program. Only the FlateDecode-compressed type
// 4 function's decoded program is judged.
TEST(ObjectLimitsRun, CalculatorFunctionsAreJudgedByTheirPrograms) {
    // The function's program is compressed; other streams with the same bytes are not
    // programs.
    for (const char* value : {"9999999999", "99"}) {
        SCOPED_TRACE(value);
        PdfBuilder b;
        b.minimal_document();
        const int function = b.add_stream(
            "<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>",
            std::string("{ ") + value + " mul }", {.filters = {"FlateDecode"}});
        b.add_stream("<< >>", "{ 9999999999 }");
        const auto failures = limit_failures(b.build(), ValidationProfile::PdfA1b);
        if (std::string_view(value) == "99") {
            EXPECT_TRUE(failures.empty());
            continue;
        }
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].rule_id, "INTEGER-RANGE-001");
        // The finding is attributed to the function stream's object, not to the other stream.
        EXPECT_EQ(failures[0].object_id, id_of(function));
    }
}

// Each value sits exactly at its limit: the largest 32-bit integer, -32767.0 and a 127-byte name.
// Neither profile flags any of them.
TEST(ObjectLimitsRun, CleanDocumentPasses) {
    PdfBuilder b;
    b.minimal_document();
    b.add("<< /Int 2147483647 /Real -32767.0 /Name /" + std::string(127, 'n') + " >>");
    const std::string bytes = b.build();
    EXPECT_TRUE(limit_failures(bytes, ValidationProfile::PdfA1b).empty());
    EXPECT_TRUE(limit_failures(bytes, ValidationProfile::PdfA2b).empty());
}

}  // namespace
}  // namespace vorn
