/*
 * Exercises the file-structure inspection on raw bytes and the rules built on it. Header,
 * object-syntax and stream-length flags are checked case by case through inspect_header,
 * measure_raw_stream and inspect_bytes, which runs the same raw scan, loader and inspection as a
 * validation run. The header and trailer-ID rules are checked on hand-set HeaderSummary values.
 * Whole files built by PdfBuilder are validated in exhaustive mode, with file_structure_failures
 * keeping only this unit's rule IDs. The last test drives the staged pipeline itself: it prepares
 * the bytes, adds the syntax summary and collects failures in lazy mode.
 */
#include "vorn/syntax/file_structure.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/pdf_builder.hpp"
#include "vorn/engine/driver.hpp"
#include "vorn/engine/loading.hpp"
#include "vorn/engine/rule_frame.hpp"
#include "vorn/syntax/syntax_rules.hpp"

namespace vorn {
namespace {

using namespace std::string_view_literals;
using testing::PdfBuilder;

// The syntax inspection over built bytes, through the same scan and loader as a run.
SyntaxSummary inspect_bytes(const std::string& bytes) {
    // Each stage feeds the next: the scan index goes to the loader, and the bytes, scan and loaded
    // document go to the inspection. The empty braces pass value-initialized settings.
    auto scan = scan_raw_index(bytes, {});
    EXPECT_TRUE(scan);
    auto doc = load_document(bytes, {}, *scan);
    EXPECT_TRUE(doc) << doc.error().display();
    auto summary = inspect_file_structure(bytes, *scan, **doc, {});
    EXPECT_TRUE(summary);
    return *summary;
}

// The failures of the rules this unit owns, so that whole-document checks do not depend on
// what other units report.
std::vector<ValidationFailure> file_structure_failures(const std::string& bytes,
                                                       ValidationProfile profile) {
    const auto report = validate_bytes_with_mode(bytes, profile, {}, ValidationMode::Exhaustive);
    EXPECT_TRUE(report) << report.error().display();
    std::vector<ValidationFailure> out;
    if (!report) return out;
    for (const ValidationFailure& f : report->failures) {
        const std::string_view id = f.rule_id;
        // This is a substring test, so the linearized trailer-ID rule and the binary-comment
        // header rule pass as well.
        if (id.find("HEADER") != id.npos || id.find("TRAILER-ID") != id.npos ||
            id.find("POST-EOF") != id.npos) {
            out.push_back(f);
        }
    }
    return out;
}

std::set<std::string> ids_of(const std::vector<ValidationFailure>& failures) {
    std::set<std::string> out;
    for (const auto& f : failures) out.insert(f.rule_id);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Header summary

struct HeaderCase {
    std::string_view name;
    std::string_view bytes;
    bool valid;
    bool valid_pdfa23;
    bool binary_comment;
    bool post_eof;
};

constexpr HeaderCase header_cases[] = {
    {"clean", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n%%EOF\n", true, true, true, false},
    {"crlf before comment", "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n%%EOF\r\n", true, true, true, false},
    {"version 2.0", "%PDF-2.0\n%\xE2\xE3\xCF\xD3\n%%EOF", true, false, true, false},
    {"version 1.8", "%PDF-1.8\n%\xE2\xE3\xCF\xD3\n%%EOF", true, false, true, false},
    {"three bytes before", "abc%PDF-1.4\n%\xE2\xE3\xCF\xD3\n%%EOF", false, false, true, false},
    {"blank after version", "%PDF-1.4 \n%\xE2\xE3\xCF\xD3\n%%EOF", false, false, true, false},
    {"space in comment", "%PDF-1.4\r\n% \xE2\xE3\xCF\xD3\n%%EOF", true, true, false, false},
    {"ascii comment byte", "%PDF-1.4\n%\xE2\xE3\x43\xD3\n%%EOF", true, true, false, false},
    {"comment cut short", "%PDF-1.4\n%\xE2\xE3\xCF", true, true, false, true},
    {"header without eol", "%PDF-1.4", true, true, false, true},
    {"two lf after eof", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n%%EOF\n\n", true, true, true, true},
    {"cr after eof", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n%%EOF\r", true, true, true, false},
    {"text after eof", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n%%EOF\nx", true, true, true, true},
    {"no header at all", "%%EOF", false, false, false, false},
};

TEST(HeaderSummary, Cases) {
    for (const auto& c : header_cases) {
        SCOPED_TRACE(c.name);
        const HeaderSummary h = inspect_header(c.bytes, RawScanIndex{});
        EXPECT_EQ(h.has_valid_header, c.valid);
        EXPECT_EQ(h.has_valid_pdfa23_header, c.valid_pdfa23);
        EXPECT_EQ(h.has_binary_comment, c.binary_comment);
        EXPECT_EQ(h.has_post_eof_data, c.post_eof);
    }
    // offset is the byte position of the header, here after three leading bytes.
    EXPECT_EQ(inspect_header("abc%PDF-1.4\n", RawScanIndex{}).offset, 3u);
}

TEST(HeaderSummary, LinearizationProbe) {
    const auto probe = [](std::string_view bytes) {
        return inspect_header(bytes, RawScanIndex{}).is_linearized;
    };
    // Comments and whitespace may come before the first object. A null /Linearized, a different
    // dictionary, or stray text before the object header all read as not linearized.
    EXPECT_TRUE(probe("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n% comment\n 7 0 obj <</Linearized 1>>"));
    EXPECT_FALSE(probe("%PDF-1.4\n7 0 obj <</Linearized null>>"));
    EXPECT_FALSE(probe("%PDF-1.4\n7 0 obj <</Type /Catalog>>"));
    EXPECT_FALSE(probe("%PDF-1.4\nxx 7 0 obj <</Linearized 1>>"));
    // The dictionary must end within the first kilobyte.
    const std::string filler(1024, ' ');
    EXPECT_FALSE(probe("%PDF-1.4\n7 0 obj <</Linearized 1 /X (" + filler + ")>>"));
    // Nesting past the probe's own depth limit reads as no linearization dictionary.
    EXPECT_FALSE(probe("%PDF-1.4\n7 0 obj <</Linearized 1 /A " + std::string(130, '[') +
                       std::string(130, ']') + ">>"));
}

// A linearized-looking file: object 1 is the linearization dictionary, and two revisions
// stand for the first-page and the main cross-reference sections.
std::string linearized_file(std::optional<std::string> first_id, std::string last_id) {
    PdfBuilder b;
    b.add("<< /Linearized 1 /L 1000 /O 4 /E 0 /N 1 /T 0 >>");
    b.add("<< /Type /Catalog /Pages 3 0 R >>");
    b.add("<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 3 0 R /MediaBox [0 0 10 10] >>");
    b.trailer().root = 2;
    // Without first_id the first revision has no /ID, so only the updated trailer carries one.
    if (first_id) b.trailer().ids = std::make_pair(*first_id, *first_id);
    b.start_update();
    b.set(4, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 20 20] >>");
    b.trailer().ids = std::make_pair(last_id, last_id);
    return b.build();
}

TEST(HeaderSummary, TrailerIdentifiersByRevisionOffset) {
    // Each ID is read as its two array strings joined, so the pair AB, AB gives ABAB. The first ID
    // comes from the first revision and the last from the update.
    const SyntaxSummary s = inspect_bytes(linearized_file("AB", "CD"));
    EXPECT_TRUE(s.header.is_linearized);
    EXPECT_EQ(s.header.first_linearized_trailer_id, "ABAB");
    EXPECT_TRUE(s.header.has_first_linearized_trailer_id);
    EXPECT_EQ(s.header.last_trailer_id, "CDCD");

    PdfBuilder plain;
    plain.minimal_document();
    // An empty /ID array leaves no first ID and an empty last one.
    plain.trailer().extra = "/ID []";
    const SyntaxSummary p = inspect_bytes(plain.build());
    EXPECT_FALSE(p.header.is_linearized);
    EXPECT_FALSE(p.header.first_linearized_trailer_id);
    EXPECT_EQ(p.header.last_trailer_id, "");
}

// ---------------------------------------------------------------------------------------------
// Object walk

struct ObjectCase {
    std::string_view name;
    std::string_view object;  // object 5, written verbatim
    bool invalid;
};

// An object header must be two single-spaced numbers and obj, ending its line with no trailing
// blank, and the value must start on the next line. endobj must begin its own line and be followed
// directly by an EOL. A CRLF header with an LF endobj is accepted.
constexpr ObjectCase object_cases[] = {
    {"crlf header, lf endobj", "5 0 obj\r\n<< /A 1 >>\nendobj\n", false},
    {"space before eol", "5 0 obj \n<< /A 1 >>\nendobj\n", true},
    {"two spaces after number", "5  0 obj\n<< /A 1 >>\nendobj\n", true},
    {"endobj followed by space", "5 0 obj\n<< /A 1 >>\nendobj \n", true},
    {"endobj after value on its line", "5 0 obj\n<< /A 1 >> endobj\n", true},
    {"dictionary on the header line", "5 0 obj << /A 1 >>\nendobj\n", true},
    {"no endobj", "5 0 obj\n<< /A 1 >>\n", true},
};

TEST(ObjectSyntax, WalkedObjects) {
    for (const auto& c : object_cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.minimal_document();
        b.set_raw(5, c.object);
        EXPECT_EQ(inspect_bytes(b.build()).has_invalid_indirect_object_syntax, c.invalid);
    }
}

TEST(ObjectSyntax, SupersededVersionsAreNotExamined) {
    PdfBuilder b;
    b.minimal_document();
    // The old object 5 has doubled and trailing spaces and keeps its value on the header line, but
    // the update replaces it, so only the current version is walked.
    b.set_raw(5, "5 0 obj  << /Old true >>  endobj  ");
    b.start_update();
    b.set(5, "<< /New true >>");
    EXPECT_FALSE(inspect_bytes(b.build()).has_invalid_indirect_object_syntax);
}

TEST(ObjectSyntax, StreamLocationsAndHexFlags) {
    PdfBuilder b;
    const auto doc = b.minimal_document();
    // <414> has an odd number of digits, and the trailer's <4G> holds a non-hex character.
    b.add("<< /Odd <414> >>");
    b.trailer().extra = "/X <4G>";
    const SyntaxSummary s = inspect_bytes(b.build());
    EXPECT_TRUE(s.has_odd_hex_string);
    EXPECT_TRUE(s.has_non_hex_character);
    // The minimal document holds one stream, its page content, so one location is recorded, keyed
    // by the content object number the builder returned.
    ASSERT_EQ(s.raw_stream_locations.size(), 1u);
    const PdfObjectId content{static_cast<std::uint32_t>(doc.contents.at(0)), 0};
    EXPECT_EQ(s.raw_stream_locations.count(content), 1u);
    EXPECT_EQ(s.raw_stream_locations.at(content).declared_length, 18u);

    PdfBuilder clean;
    clean.minimal_document();
    clean.add("<< /Even <41 42> >>");
    clean.add("<< /Twice <4> /Twice <41> >>");  // only the value a reader keeps counts
    const SyntaxSummary c = inspect_bytes(clean.build());
    EXPECT_FALSE(c.has_odd_hex_string);
    EXPECT_FALSE(c.has_non_hex_character);
    EXPECT_FALSE(c.has_invalid_indirect_object_syntax);
    EXPECT_FALSE(c.has_invalid_xref_eol);
    EXPECT_FALSE(c.has_invalid_xref_subsection_spacing);
}

// Only the last value of a repeated key counts, in small dictionaries and in large ones.
TEST(ObjectSyntax, RepeatedKeysCountTheirLastValue) {
    std::string others;
    // Twenty filler keys make the dictionary larger for the second pair of cases.
    for (int i = 0; i < 20; ++i) others += "/o" + std::to_string(i) + " 1 ";
    struct Case {
        std::string dictionary;
        bool odd;
    };
    // The odd flag follows whichever /Twice comes last, whatever the size of the dictionary.
    const Case cases[] = {
        {"<< /Twice <4> /A 1 /Twice <41> >>", false},
        {"<< /Twice <41> /A 1 /Twice <4> >>", true},
        {"<< /Twice <4> " + others + "/Twice <41> >>", false},
        {"<< /Twice <41> " + others + "/Twice <4> >>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dictionary);
        PdfBuilder b;
        b.minimal_document();
        b.add(c.dictionary);
        EXPECT_EQ(inspect_bytes(b.build()).has_odd_hex_string, c.odd);
    }
}

TEST(ObjectSyntax, CrossReferenceLayoutFlags) {
    PdfBuilder b;
    b.minimal_document();
    std::string bytes = b.build();
    // Both damages sit inside the table, before startxref's target moves: the table is
    // still found, and the file loads through the repaired copy.
    const auto xref = bytes.rfind("xref\n0 5\n");
    ASSERT_NE(xref, std::string::npos);
    // Replacing the 9 bytes inserts an empty line after xref and a second space in the 0 5
    // subsection header, which raises one flag each.
    bytes.replace(xref, 9, "xref\n\n0  5\n");
    const SyntaxSummary s = inspect_bytes(bytes);
    EXPECT_TRUE(s.has_invalid_xref_eol);
    EXPECT_TRUE(s.has_invalid_xref_subsection_spacing);
}

// ---------------------------------------------------------------------------------------------
// Stream measurement

struct StreamCase {
    std::string_view name;
    std::string_view bytes;  // "stream" ... "endstream"
    std::optional<std::uint64_t> declared;
    bool invalid_length;
    bool invalid_eol;
};

// Cases holding a NUL byte use the sv suffix so the view keeps its full length, since a plain
// literal would stop at the NUL. A lone CR after the stream keyword is an EOL fault but not a
// length fault. A missing Length is a length fault, except when endstream is also missing, where
// only the EOL is flagged.
const StreamCase stream_cases[] = {
    {"crlf both sides", "stream\r\nabcd\r\nendstream", 4, false, false},
    {"lf both sides", "stream\nabcd\nendstream", 4, false, false},
    {"lone cr after keyword", "stream\rabcd\nendstream", 4, false, true},
    {"lone cr, wrong length", "stream\rabcd\nendstream", 5, true, true},
    {"length one too long", "stream\nabcd\nendstream", 5, true, false},
    {"no length", "stream\nabcd\nendstream", std::nullopt, true, false},
    {"no eol before endstream", "stream\nabcdendstream", 4, true, true},
    {"no endstream", "stream\nabcd\n", 4, true, true},
    {"no endstream, no length", "stream\nabcd\n", std::nullopt, false, true},
    // The declared end lands on the CR of NUL CR LF.
    {"utf-16le line end", "stream\nab\0\r\nendstream"sv, 4, false, false},
    {"utf-16le line end, measured", "stream\nab\0\r\nendstream"sv, 3, false, false},
    {"utf-16le line end, lone cr keyword", "stream\rab\0\r\nendstream"sv, 4, false, true},
    // Data ending in CR: the Length may stop on the CR LF or on the LF alone.
    {"data ends in cr", "stream\nabc\r\nendstream"sv, 4, false, false},
    {"data ends in cr, cr lf excluded", "stream\nabc\r\nendstream"sv, 3, false, false},
    {"length past the lf", "stream\nabc\r\nendstream"sv, 5, true, false},
    {"length short of the marker", "stream\nabcd\r\nendstream"sv, 3, true, false},
    {"lone cr before endstream", "stream\nabcd\rendstream"sv, 4, false, false},
    {"lone cr counted as data", "stream\nabcd\rendstream"sv, 5, true, false},
};

TEST(StreamMeasurement, Cases) {
    for (const auto& c : stream_cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes(c.bytes);
        RawStreamLocation location;
        // The data starts at abcd, or at ab for cases without it. When there is no endstream, the
        // location records no endstream position.
        location.data_start =
            bytes.find("abcd") != std::string::npos ? bytes.find("abcd") : bytes.find("ab");
        const auto end = bytes.find("endstream");
        if (end != std::string::npos) location.endstream = end;
        const StreamMeasurement m = measure_raw_stream(bytes, location, c.declared);
        EXPECT_EQ(m.invalid_length, c.invalid_length);
        EXPECT_EQ(m.invalid_eol, c.invalid_eol);
    }
}

// ---------------------------------------------------------------------------------------------
// Rules

TEST(HeaderRules, MessagesAndProfiles) {
    HeaderSummary h;
    h.has_valid_header = true;  // %PDF-2.0: fine for PDF/A-1 only
    h.has_post_eof_data = true;

    // Only the binary comment and the post-EOF flags fail under PDF/A-1, and failed_checks counts
    // those two entries.
    ValidationFailures a1;
    validate_header(ValidationProfile::PdfA1b, h, a1);
    ASSERT_EQ(a1.entries.size(), 2u);
    EXPECT_EQ(a1.entries[0].rule_id, "PDFA1B-HEADER-BINARY-COMMENT-001");
    EXPECT_EQ(a1.entries[0].message,
              "the PDF header must be immediately followed by a comment with four bytes above 127");
    EXPECT_EQ(a1.entries[1].rule_id, "PDFA1B-POST-EOF-DATA-001");
    EXPECT_EQ(a1.entries[1].message, "data follows the last %%EOF marker");
    EXPECT_EQ(a1.failed_checks, 2u);

    ValidationFailures a2;
    // PDF/A-2 also requires the PDF/A-2/3 header form, so a third entry comes first. Header
    // failures carry no object and fall under Conformance.
    validate_header(ValidationProfile::PdfA2b, h, a2);
    ASSERT_EQ(a2.entries.size(), 3u);
    EXPECT_EQ(a2.entries[0].rule_id, "PDFA1B-HEADER-001");
    EXPECT_EQ(a2.entries[0].message, "the file must start with a PDF header in the form %PDF-n.m");
    EXPECT_FALSE(a2.entries[0].object_id);
    EXPECT_EQ(a2.entries[0].category, FailureCategory::Conformance);

    ValidationFailures ua;
    // The PDF/UA header rule is checked separately and reports only the header.
    validate_pdfua_header(h, ua);
    ASSERT_EQ(ua.entries.size(), 1u);
    EXPECT_EQ(ua.entries[0].rule_id, "PDFUA1-HEADER-001");
    EXPECT_EQ(ua.entries[0].message, "the file header must match %PDF-1.n with n between 0 and 7");
}

struct TrailerCase {
    std::string_view name;
    ValidationProfile profile;
    bool linearized;
    std::optional<ByteString> first;
    std::optional<ByteString> last;
    bool reader_id;
    bool trailer_fails;
    bool linearized_fails;
};

// Under PDF/A-1, the reader's trailer ID or any last ID, even an empty one, is enough. A
// linearized file also needs a first-page ID, and differing first and last IDs are a separate
// failure. Under PDF/A-2 and 3, an empty last ID fails even with the reader's ID, and an empty
// first ID in a linearized file fails, but differing IDs do not. PDF/UA never fails.
const TrailerCase trailer_cases[] = {
    {"1b empty last id", ValidationProfile::PdfA1b, false, {}, "", false, false, false},
    {"1b only the reader's id", ValidationProfile::PdfA1b, false, {}, {}, true, false, false},
    {"1b no id", ValidationProfile::PdfA1a, false, {}, {}, false, true, false},
    {"2b empty last id", ValidationProfile::PdfA2b, false, {}, "", true, true, false},
    {"3u last id", ValidationProfile::PdfA3u, false, {}, "x", false, false, false},
    {"1b linearized, same ids", ValidationProfile::PdfA1b, true, "x", "x", false, false, false},
    {"1b linearized, ids differ", ValidationProfile::PdfA1b, true, "x", "y", false, false, true},
    {"1b linearized, no first", ValidationProfile::PdfA1b, true, {}, "y", false, true, true},
    {"1b linearized, no ids", ValidationProfile::PdfA1b, true, {}, {}, false, true, false},
    {"2a linearized, ids differ", ValidationProfile::PdfA2a, true, "x", "y", false, false, false},
    {"2b linearized, empty first", ValidationProfile::PdfA2b, true, "", "y", false, true, false},
    {"ua never", ValidationProfile::PdfUa1, false, {}, {}, false, false, false},
};

TEST(TrailerIdRules, Cases) {
    for (const auto& c : trailer_cases) {
        SCOPED_TRACE(c.name);
        HeaderSummary h;
        h.is_linearized = c.linearized;
        h.first_linearized_trailer_id = c.first;
        // The presence flag mirrors first, and reader_id gives the loaded document its own trailer
        // ID pair.
        h.has_first_linearized_trailer_id = c.first.has_value();
        h.last_trailer_id = c.last;
        PdfDocument d;
        if (c.reader_id) d.trailer_id = std::vector<ByteString>{"a", "b"};
        EXPECT_EQ(trailer_id_fails(c.profile, h, d), c.trailer_fails);
        EXPECT_EQ(linearized_trailer_id_fails(c.profile, h), c.linearized_fails);
    }
}

// ---------------------------------------------------------------------------------------------
// Whole documents

TEST(FileStructureReport, LinearizedPdfA1WithDifferentIds) {
    // Under PDF/A-1 the differing IDs are the only failure, and PDF/A-2 ignores them. Without a
    // first-revision ID, PDF/A-1 also reports the trailer-ID rule.
    const auto failures =
        file_structure_failures(linearized_file("AB", "CD"), ValidationProfile::PdfA1b);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].rule_id, "PDFA1B-LINEARIZED-TRAILER-ID-001");
    EXPECT_EQ(failures[0].message,
              "the first-page and last trailer ID values differ in a linearized PDF");
    EXPECT_FALSE(failures[0].object_id);
    EXPECT_TRUE(
        file_structure_failures(linearized_file("AB", "CD"), ValidationProfile::PdfA2b).empty());
    EXPECT_EQ(ids_of(file_structure_failures(linearized_file(std::nullopt, "CD"),
                                             ValidationProfile::PdfA1b)),
              (std::set<std::string>{"PDFA1B-LINEARIZED-TRAILER-ID-001", "PDFA1B-TRAILER-ID-001"}));
}

TEST(FileStructureReport, EmptyIdArray) {
    PdfBuilder b;
    b.minimal_document();
    // The empty /ID array fails PDF/A-2 but passes PDF/A-1, as in the empty-last-ID rows of the
    // trailer table.
    b.trailer().extra = "/ID []";
    const std::string bytes = b.build();
    const auto a2 = file_structure_failures(bytes, ValidationProfile::PdfA2b);
    ASSERT_EQ(a2.size(), 1u);
    EXPECT_EQ(a2[0].rule_id, "PDFA2B-TRAILER-ID-001");
    EXPECT_EQ(a2[0].message, "the applicable document trailer does not contain an ID entry");
    EXPECT_FALSE(a2[0].object_id);
    EXPECT_TRUE(file_structure_failures(bytes, ValidationProfile::PdfA1b).empty());
}

TEST(FileStructureReport, HeaderRulesPerFamily) {
    // Version 2.0, no binary comment and two LFs after %%EOF: PDF/A-1 skips the header rule
    // because 2.0 passes there, PDF/A-3 reports all three, and PDF/UA reports only its header
    // rule. The ID pair keeps trailer-ID failures out of every set.
    PdfBuilder b("2.0");
    b.minimal_document();
    b.trailer().ids = std::make_pair("a", "b");
    b.set_binary_comment(std::nullopt);
    b.set_suffix("\n\n");
    const std::string bytes = b.build();
    EXPECT_EQ(
        ids_of(file_structure_failures(bytes, ValidationProfile::PdfA1b)),
        (std::set<std::string>{"PDFA1B-HEADER-BINARY-COMMENT-001", "PDFA1B-POST-EOF-DATA-001"}));
    EXPECT_EQ(ids_of(file_structure_failures(bytes, ValidationProfile::PdfA3b)),
              (std::set<std::string>{"PDFA3B-HEADER-001", "PDFA3B-HEADER-BINARY-COMMENT-001",
                                     "PDFA3B-POST-EOF-DATA-001"}));
    EXPECT_EQ(ids_of(file_structure_failures(bytes, ValidationProfile::PdfUa1)),
              (std::set<std::string>{"PDFUA1-HEADER-001"}));

    // A 1.7 file with IDs and the builder's binary comment passes both families.
    PdfBuilder good("1.7");
    good.minimal_document();
    good.trailer().ids = std::make_pair("a", "b");
    EXPECT_TRUE(file_structure_failures(good.build(), ValidationProfile::PdfUa1).empty());
    EXPECT_TRUE(file_structure_failures(good.build(), ValidationProfile::PdfA2u).empty());
}

TEST(FileStructureReport, EarlyExitStopsAfterTheHeaderRules) {
    PdfBuilder b;
    b.minimal_document();
    b.set_binary_comment(std::nullopt);
    const std::string bytes = b.build();
    // The stages run one by one so that the summary carries only the header, and the collection is
    // asked for the Content stage in lazy mode.
    auto prepared = prepare_for_validation(bytes, {});
    ASSERT_TRUE(prepared);
    auto syntax = with_syntax(*prepared, bytes, {});
    ASSERT_TRUE(syntax);
    InspectionSummary summary;
    summary.header = syntax->header;
    // No ID either: in lazy mode the frame returns at the checkpoint after the header rules.
    const auto lazy =
        collect_validation_failures(prepared->normalized, summary, ValidationProfile::PdfA1b,
                                    ValidationMode::Lazy, InspectionStage::Content);
    // A single entry shows the collection stopped: the missing trailer ID, which PDF/A-1 would
    // report, never appears.
    ASSERT_EQ(lazy.entries.size(), 1u);
    EXPECT_EQ(lazy.entries[0].rule_id, "PDFA1B-HEADER-BINARY-COMMENT-001");
}

}  // namespace
}  // namespace vorn
