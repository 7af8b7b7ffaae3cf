/*
 * Tests the byte-level repairs that make a corrected copy of a damaged PDF for the reader. It also
 * checks that validation reads that copy while syntax findings still come from the original bytes.
 * Each repair_* step edits a byte string in place and returns whether it changed anything, and
 * after() lets a table row compare input with output. repair_for_reader returns nothing for a
 * well-formed file and a copy otherwise. The later tests run loading and validation over
 * PdfBuilder files with junk prefixes, blanks after the version, an early startxref and damaged
 * cross-reference tables.
 */
#include "vorn/syntax/repairs.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/pdf_builder.hpp"
#include "vorn/engine/driver.hpp"
#include "vorn/engine/loading.hpp"
#include "vorn/syntax/file_structure.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

// The trailer ID pair is set so the file is one that repair_for_reader leaves without a copy, and
// the damage tests begin from a known-good file.
std::string minimal_pdf() {
    PdfBuilder b;
    b.minimal_document();
    b.trailer().ids = std::make_pair("a", "b");
    return b.build();
}

// Runs one step on a copy and returns the result, so a table row shows before and after.
template <class Step>
std::string after(Step step, std::string bytes) {
    // The step's changed flag is dropped; only the resulting bytes are compared.
    step(bytes);
    return bytes;
}

// The entry lines of the last cross-reference table, without their EOL markers.
std::vector<std::string> entry_lines(const std::string& bytes) {
    std::vector<std::string> out;
    // rfind takes the last table, so in an updated file only the newest section is read; the +1
    // skips the LF so pos sits on the keyword line, which the next line then skips.
    auto pos = bytes.rfind("\nxref\n") + 1;
    pos = bytes.find('\n', pos) + 1;
    pos = bytes.find('\n', pos) + 1;  // subsection header
    // Collection stops at the trailer keyword, and each line is cut at its LF, so a CR before the
    // LF stays in the string.
    while (pos < bytes.size() && bytes.compare(pos, 7, "trailer") != 0) {
        const auto end = bytes.find('\n', pos);
        out.push_back(bytes.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

TEST(Repairs, WellFormedFilesGetNoCopy) {
    // The minimal file with its ID pair needs no repair, so no copy is made.
    EXPECT_FALSE(repair_for_reader(minimal_pdf()));
    // An incremental update lists an older version of object 3 in its first table; that
    // entry is right and stays as written.
    PdfBuilder b;
    b.minimal_document();
    b.start_update();
    b.set(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>");
    EXPECT_FALSE(repair_for_reader(b.build()));
}

TEST(Repairs, HeaderSyntax) {
    // Bytes before %PDF- are dropped.
    EXPECT_EQ(after(repair_header_syntax, "junk%PDF-1.4\n%x"), "%PDF-1.4\n%x");
    // Only the first blank becomes an LF, so the header line ends right after the version while
    // the byte count stays the same (19 bytes in and out here) and no later offset moves.
    EXPECT_EQ(after(repair_header_syntax, "%PDF-1.7  \r\n1 0 obj"), "%PDF-1.7\n \r\n1 0 obj");
    EXPECT_EQ(after(repair_header_syntax, "%PDF-1.7 \t\n"), "%PDF-1.7\n\t\n");
    // Anything other than white space after the version is not touched.
    EXPECT_EQ(after(repair_header_syntax, "%PDF-1.7 x\n"), "%PDF-1.7 x\n");
    EXPECT_EQ(after(repair_header_syntax, "%PDF-1.7  "), "%PDF-1.7  ");  // no EOL
    std::string clean = "%PDF-1.7\n";
    // A header that needs nothing makes the step report no change.
    EXPECT_FALSE(repair_header_syntax(clean));
}

TEST(Repairs, JunkBeforeHeaderShiftsEveryOffset) {
    const std::string junk(512, 'j');
    PdfBuilder shifted;
    shifted.minimal_document();
    // The 512 junk bytes are counted in every offset, so the copy equal to the plain build shows
    // the prefix removed and 512 taken off each xref offset and the startxref value.
    shifted.set_prefix(junk, /*counted_in_offsets=*/true);
    const auto copy = repair_for_reader(shifted.build());
    ASSERT_TRUE(copy);
    PdfBuilder plain;
    plain.minimal_document();
    EXPECT_EQ(*copy, plain.build());
}

TEST(Repairs, StartxrefAtWhiteSpace) {
    PdfBuilder b;
    b.minimal_document();
    // This first build's output is discarded; xref_offsets() is read after it, and the second
    // build carries the overridden startxref.
    b.build();
    const std::uint64_t xref = b.xref_offsets().at(0);
    b.override_startxref(xref - 1);  // the LF that ends the last object
    std::string bytes = b.build();
    // The repair moves startxref forward one byte onto the table; the second call finds nothing
    // left to do and reports no change.
    ASSERT_TRUE(repair_startxref_whitespace(bytes));
    EXPECT_EQ(final_startxref_parts(bytes)->offset, xref);
    EXPECT_FALSE(repair_startxref_whitespace(bytes));
}

TEST(Repairs, OneByteEntryEols) {
    std::string bytes = minimal_pdf();
    const auto xref = bytes.rfind("\nxref\n");
    // Erasing the CR leaves the LF at pos, so the next search from pos finds the following pair;
    // every CRLF after the last table keyword becomes a lone LF.
    for (auto pos = bytes.find("\r\n", xref); pos != std::string::npos;
         pos = bytes.find("\r\n", pos)) {
        bytes.erase(pos, 1);
    }
    ASSERT_TRUE(repair_xref_entry_eols(bytes));
    // Each entry must again take 20 bytes: 18 characters of offset, generation and type, then a
    // two-byte EOL whose first byte entry_lines keeps and whose LF it strips.
    for (const auto& line : entry_lines(bytes)) EXPECT_EQ(line.size() + 1, 20u) << line;
    // Widening the entries happens after the keyword, so the final startxref must still land on
    // xref.
    const auto startxref = final_startxref(bytes);
    ASSERT_TRUE(startxref);
    EXPECT_EQ(bytes.compare(*startxref, 4, "xref"), 0);
}

// One table prefix before and after repair_xref_syntax; name only labels the trace.
struct SubsectionCase {
    std::string_view name;
    std::string_view table;
    std::string_view repaired;
};

// Every repair keeps the byte count, for example two spaces become a padding zero and a space, and
// three indenting spaces become three zeros, so no offset after the table moves.
constexpr SubsectionCase subsection_cases[] = {
    {"two spaces", "xref\n0  6\n", "xref\n00 6\n"},
    {"two spaces, first 1", "xref\n1  6\n", "xref\n01 6\n"},
    {"indented", "xref\n   0 6\n", "xref\n0000 6\n"},
    {"tab separator", "xref\n0\t6\n", "xref\n0 6\n"},
    {"two lf after keyword", "xref\n\n0 6\n", "xref \n0 6\n"},
    {"already fine", "xref\n0 6\n", "xref\n0 6\n"},
};

TEST(Repairs, SubsectionHeaders) {
    for (const auto& c : subsection_cases) {
        SCOPED_TRACE(c.name);
        // The tail makes the table read like a file's last section; its startxref 0 points at the
        // xref keyword at offset 0.
        const std::string tail = "trailer\n<< /Size 1 >>\nstartxref\n0\n%%EOF\n";
        std::string bytes = std::string(c.table) + tail;
        repair_xref_syntax(bytes);
        EXPECT_EQ(bytes, std::string(c.repaired) + tail);
    }
}

TEST(Repairs, StaleOffsetPointsAtTheHeader) {
    PdfBuilder b;
    b.minimal_document();
    std::string bytes = b.build();
    const std::uint64_t real = b.offsets().at(3);
    // Entries are ten zero-padded offset digits, generation 00000 and type n, so offset 15 gives
    // 0000000015 00000 n.
    const std::string entry =
        std::string(10 - std::to_string(real).size(), '0') + std::to_string(real) + " 00000 n";
    const std::string stale = std::string(10 - std::to_string(real - 3).size(), '0') +
                              std::to_string(real - 3) + " 00000 n";
    const auto at = bytes.find(entry);
    ASSERT_NE(at, std::string::npos);
    // The stale entry points three bytes before object 3 and has the same width, so nothing else
    // in the file shifts.
    bytes.replace(at, entry.size(), stale);
    ASSERT_TRUE(repair_xref_offsets(bytes));
    EXPECT_NE(bytes.find(entry), std::string::npos);
    // The repair must restore exactly the builder's bytes, not just some workable offset.
    EXPECT_EQ(bytes, b.build());
}

// An offset that lands on another object's header, or on a header of its own object that does
// not start a line, is repaired; a table whose every entry names its own header is left alone.
TEST(Repairs, OffsetsNamingTheWrongHeader) {
    PdfBuilder b;
    b.minimal_document();
    const std::string good = b.build();
    std::string unchanged = good;
    EXPECT_FALSE(repair_xref_offsets(unchanged));
    EXPECT_EQ(unchanged, good);

    // Same ten-digit entry format as above, always generation 00000 and type n.
    auto entry_for = [&](std::uint64_t offset) {
        const std::string digits = std::to_string(offset);
        return std::string(10 - digits.size(), '0') + digits + " 00000 n";
    };
    const std::string third = entry_for(b.offsets().at(3));
    // The two wrong values are object 2's header offset and one byte into object 3's own header,
    // which does not start a line.
    for (const std::uint64_t wrong : {b.offsets().at(2), b.offsets().at(3) + 1}) {
        SCOPED_TRACE(wrong);
        std::string bytes = good;
        const auto at = bytes.find(third);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, third.size(), entry_for(wrong));
        ASSERT_TRUE(repair_xref_offsets(bytes));
        EXPECT_EQ(bytes, good);
    }
}

TEST(Repairs, HexStrings) {
    // A non-hex character inside a hex string is replaced by 0.
    EXPECT_EQ(after(repair_hex_strings, "<< /A <4Z> >>"), "<< /A <40> >>");
    // White space inside a hex string is allowed and left in place.
    EXPECT_EQ(after(repair_hex_strings, "<4 1\n>"), "<4 1\n>");
    // Hex-like text inside comments and literal strings, including nested and escaped parentheses,
    // is skipped.
    EXPECT_EQ(after(repair_hex_strings, "% <4Z>\n(a <4Z> (b) \\) <Z>)"),
              "% <4Z>\n(a <4Z> (b) \\) <Z>)");
    // Stream data is skipped up to endstream, but a hex string after endstream is repaired.
    EXPECT_EQ(after(repair_hex_strings, "<<>>stream\n<4Z>\nendstream <Z>"),
              "<<>>stream\n<4Z>\nendstream <0>");
    EXPECT_EQ(after(repair_hex_strings, "<4Z"), "<4Z");  // never closed
}

// ---------------------------------------------------------------------------------------------
// Loading through the copy: the reader gets the repaired bytes, the findings the originals.

std::set<std::string> report_ids(const std::string& bytes, ValidationProfile profile) {
    // On failure the set stays empty, so the contains checks below fail instead of touching a
    // missing report.
    const auto report = validate_bytes_with_mode(bytes, profile, {}, ValidationMode::Exhaustive);
    EXPECT_TRUE(report) << report.error().display();
    std::set<std::string> ids;
    if (report) {
        for (const auto& f : report->failures) ids.insert(f.rule_id);
    }
    return ids;
}

TEST(RepairedLoading, DamagedFilesProduceReports) {
    {
        SCOPED_TRACE("junk before the header");
        PdfBuilder b;
        b.minimal_document();
        b.trailer().ids = std::make_pair("a", "b");
        b.set_prefix(std::string(40, 'j'), true);
        const auto ids = report_ids(b.build(), ValidationProfile::PdfA1b);
        // The header finding comes from the original bytes, while the catalog is still found
        // through the repaired copy.
        EXPECT_TRUE(ids.contains("PDFA1B-HEADER-001"));
        EXPECT_FALSE(ids.contains("PDFA1B-CATALOG-001"));
    }
    {
        SCOPED_TRACE("blanks after the version");
        // The version string carries two blanks, which land between the version and the header's
        // LF.
        PdfBuilder b("1.4  ");
        b.minimal_document();
        b.trailer().ids = std::make_pair("a", "b");
        const std::string bytes = b.build();
        ASSERT_EQ(bytes.substr(0, 11), "%PDF-1.4  \n");
        // A copy is made, yet the header finding is still reported from the unrepaired header.
        ASSERT_TRUE(repair_for_reader(bytes));
        EXPECT_TRUE(report_ids(bytes, ValidationProfile::PdfA2b).contains("PDFA2B-HEADER-001"));
    }
    {
        SCOPED_TRACE("startxref at white-space");
        PdfBuilder b;
        b.minimal_document();
        b.trailer().ids = std::make_pair("a", "b");
        b.build();
        // A startxref one byte before the table is repaired silently and gives no header finding.
        b.override_startxref(b.xref_offsets().at(0) - 1);
        EXPECT_FALSE(
            report_ids(b.build(), ValidationProfile::PdfA1b).contains("PDFA1B-HEADER-001"));
    }
    {
        SCOPED_TRACE("one-byte entry EOLs and a stale offset");
        PdfBuilder b;
        b.minimal_document();
        b.trailer().ids = std::make_pair("a", "b");
        std::string bytes = b.build();
        const auto xref = bytes.rfind("\nxref\n");
        for (auto pos = bytes.find("\r\n", xref); pos != std::string::npos;
             pos = bytes.find("\r\n", pos)) {
            bytes.erase(pos, 1);
        }
        const std::string good = "0000000015 00000 n";
        ASSERT_NE(bytes.find(good), std::string::npos);
        // The entry is moved four bytes earlier on top of the one-byte EOLs, so both repairs must
        // apply for the catalog to load.
        bytes.replace(bytes.find(good), good.size(), "0000000011 00000 n");
        ASSERT_TRUE(repair_for_reader(bytes));
        EXPECT_FALSE(report_ids(bytes, ValidationProfile::PdfA1b).contains("PDFA1B-CATALOG-001"));
    }
}

TEST(RepairedLoading, SyntaxFindingsUseTheUnrepairedBytes) {
    PdfBuilder b;
    b.minimal_document();
    b.set_prefix("junk", true);
    const std::string bytes = b.build();
    const auto scan = scan_raw_index(bytes, {});
    ASSERT_TRUE(scan);
    const auto doc = load_document(bytes, {}, *scan);
    ASSERT_TRUE(doc) << doc.error().display();
    // A header offset of 0 shows the document came from the copy with the junk removed.
    EXPECT_EQ((*doc)->header_offset(), 0u);  // the reader read the copy
    const auto syntax = inspect_file_structure(bytes, *scan, **doc, {});
    ASSERT_TRUE(syntax);
    // The syntax inspection sees the original bytes, where the header starts after the four junk
    // bytes.
    EXPECT_EQ(syntax->header.offset, 4u);
    EXPECT_FALSE(syntax->header.has_valid_header);
    // The reader's offsets, shifted by the removed junk, still find every object.
    EXPECT_FALSE(syntax->has_invalid_indirect_object_syntax);
    EXPECT_EQ(syntax->raw_stream_locations.size(), 1u);
}

TEST(RepairedLoading, ObjectsWrittenAsReferencesInTheCopy) {
    PdfBuilder b;
    // The catalog names object 6, so the alias object is reachable from the document.
    b.minimal_document({.catalog_extra = "/Extra 6 0 R"});
    ASSERT_EQ(b.add("<< /Target true >>"), 5);
    ASSERT_EQ(b.add("5 0 R"), 6);
    b.set_prefix(std::string(100, 'j'), true);
    const std::string bytes = b.build();
    const auto scan = scan_raw_index(bytes, {});
    ASSERT_TRUE(scan);
    const auto doc = load_document(bytes, {}, *scan);
    ASSERT_TRUE(doc) << doc.error().display();
    const auto alias = (*doc)->object({6, 0});
    ASSERT_TRUE(alias);
    // Object 6's body is only a reference, and loading through the copy keeps it as a reference to
    // 5 rather than resolving it.
    ASSERT_TRUE(alias->is_reference());
    EXPECT_EQ(alias->reference_id(), (PdfObjectId{5, 0}));
}

}  // namespace
}  // namespace vorn
