/*
 * Builds small PDF documents around a font at object 10 and runs each one through loading, catalog
 * resolution, page collection, content execution and then inspect_font_embedding, checking which
 * findings land in each FontEmbeddingSummary list. font_document and type0_document assemble the
 * file with PdfBuilder, and each test adds descriptors, programs and CMaps at fixed object
 * numbers. inspect returns the summary or the error that stopped it, and inspect_ok turns that
 * error into a test failure. Most tests are case tables that compare finding descriptions list by
 * list, showing how PDF/A-1, PDF/A-2/3 and PDF/UA-1 read the same requirement differently.
 */
#include "vorn/fonts/font_scanner.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../model/pdf_builder_fixture.hpp"
#include "support/font_programs.hpp"
#include "vorn/fonts/font_embedding.hpp"

namespace vorn {
namespace {

using testing::MinimalOptions;
using testing::PdfBuilder;

// Page content showing text with /F1 (object 10) and any further objects the test sets.
std::string font_document(const std::string& content, const std::string& font,
                          const std::function<void(PdfBuilder&)>& more = {}) {
    PdfBuilder b;
    MinimalOptions options;
    options.contents = {content};
    // Maps /F1 to object 10, so content such as kShow reaches the font under test. The more
    // callback runs after the font is set and can add further objects.
    options.resources = "<< /Font << /F1 10 0 R >> >>";
    b.minimal_document(options);
    b.set(10, font);
    if (more) more(b);
    return b.build();
}

Result<FontEmbeddingSummary> inspect(const std::string& bytes, const SafetyLimits& limits = {}) {
    const Loaded doc = load_ok(bytes);
    auto catalog = resolve_catalog(doc.get(), limits);
    EXPECT_TRUE(catalog && catalog->has_value());
    auto pages = collect_pages(doc.get(), **catalog, limits);
    EXPECT_TRUE(pages);
    DecodedStreamCache cache;
    // Content execution runs before font inspection because inspect_font_embedding takes its
    // result, the record of how fonts were drawn. An execution error is returned unchanged instead
    // of a summary.
    auto execution = execute_content(doc.get(), *pages, limits, cache, {});
    if (!execution) return std::move(execution).error();
    return inspect_font_embedding(doc.get(), *execution, limits, true);
}

FontEmbeddingSummary inspect_ok(const std::string& bytes) {
    auto summary = inspect(bytes);
    // An error becomes a test failure plus an empty summary, so the remaining expectations of a
    // case still run and report.
    if (!summary) {
        ADD_FAILURE() << summary.error().display();
        return {};
    }
    return std::move(*summary);
}

// Compares findings by description only; the tests that care about object ids check them directly.
std::vector<std::string> texts(const std::vector<RuleFailure>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(f.description);
    return out;
}

using Texts = std::vector<std::string>;
const std::string kShow = "BT /F1 12 Tf (AB) Tj ET";
// Prefix of every finding about the font at object 10; the trailing space joins it to the message
// text.
const std::string kFont = "font object 10 0 ";

TEST(FontDictionary, Rules) {
    struct Case {
        std::string_view name;
        std::string font;
        Texts types, base_fonts, first_chars, last_chars, widths;
    };
    const std::string widths_message =
        kFont + "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1";
    // Builds 95 widths, the count that /FirstChar 32 to /LastChar 126 needs (126 - 32 + 1).
    // widths_94 cuts the last " 500" (four characters) before closing its array.
    std::string widths_95 = "[";
    for (int i = 0; i < 95; ++i) widths_95 += " 500";
    const std::string widths_94 = widths_95.substr(0, widths_95.size() - 4) + "]";
    widths_95 += "]";
    // Only the exact name Helvetica needs no /FirstChar, /LastChar or /Widths; a style suffix or a
    // change of case loses that. A real 32.0 fails /FirstChar and therefore the width count too.
    // In the overflow case both bounds are valid integers, but LastChar - FirstChar exceeds the
    // 64-bit range, and the result is only the widths finding.
    const Case cases[] = {
        {"standard 14 Type1 needs no widths",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
         {},
         {},
         {},
         {},
         {}},
        {"other Type1 names do",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica,Bold >>",
         {},
         {},
         {kFont + "has a missing or invalid /FirstChar"},
         {kFont + "has a missing or invalid /LastChar"},
         {widths_message}},
        {"case matters",
         "<< /Type /Font /Subtype /Type1 /BaseFont /helvetica >>",
         {},
         {},
         {kFont + "has a missing or invalid /FirstChar"},
         {kFont + "has a missing or invalid /LastChar"},
         {widths_message}},
        {"95 widths for 32..126",
         "<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 32 /LastChar 126 /Widths " +
             widths_95 + " >>",
         {},
         {},
         {},
         {},
         {}},
        {"94 widths",
         "<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 32 /LastChar 126 "
         "/Widths " +
             widths_94 + " >>",
         {},
         {},
         {},
         {},
         {widths_message}},
        {"real FirstChar",
         "<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 32.0 "
         "/LastChar 126 /Widths " +
             widths_95 + " >>",
         {},
         {},
         {kFont + "has a missing or invalid /FirstChar"},
         {},
         {widths_message}},
        {"subtraction overflows",
         "<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar -9223372036854775807 "
         "/LastChar 9223372036854775807 /Widths [] >>",
         {},
         {},
         {},
         {},
         {widths_message}},
        {"no /Type, no /BaseFont",
         "<< /Subtype /TrueType /FirstChar 65 /LastChar 65 /Widths [1] >>",
         {kFont + "has a missing or invalid /Type instead of /Font"},
         {kFont + "has a missing or invalid /BaseFont"},
         {},
         {},
         {}},
        {"Type3 needs no /BaseFont",
         "<< /Type /Font /Subtype /Type3 /FirstChar 65 /LastChar 66 /Widths [1 1] /CharProcs << >> "
         "/Encoding << /Differences [65 /A /B] >> >>",
         {},
         {},
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = inspect_ok(font_document(kShow, c.font));
        EXPECT_EQ(texts(s.invalid_types), c.types);
        EXPECT_EQ(texts(s.invalid_base_fonts), c.base_fonts);
        EXPECT_EQ(texts(s.invalid_first_chars), c.first_chars);
        EXPECT_EQ(texts(s.invalid_last_chars), c.last_chars);
        EXPECT_EQ(texts(s.invalid_widths), c.widths);
        // No case has a bad /Subtype, so that list must stay empty throughout.
        EXPECT_TRUE(s.invalid_subtypes.empty());
    }
}

TEST(FontDictionary, EmbeddedFileSubtypes) {
    struct Case {
        std::string_view subtype;
        bool pdfa1;
        bool pdfa2;
    };
    // Type1C passes under both readings, OpenType is flagged only in the PDF/A-1 list, and an
    // unknown subtype is flagged in both.
    for (const Case& c :
         {Case{"Type1C", false, false}, Case{"OpenType", true, false}, Case{"Foo", true, true}}) {
        SCOPED_TRACE(c.subtype);
        const auto s = inspect_ok(font_document(
            kShow, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FontDescriptor 11 0 R >>",
            [&](PdfBuilder& b) {
                // The program sits under /FontFile3, the key whose stream /Subtype this test
                // varies.
                b.set(11, "<< /Type /FontDescriptor /FontFile3 12 0 R >>");
                b.set_stream(12, "<< /Subtype /" + std::string(c.subtype) + " >>", "data");
            }));
        const Texts expected = {kFont + "uses unsupported embedded font subtype /" +
                                std::string(c.subtype)};
        EXPECT_EQ(texts(s.invalid_font_file_subtypes), c.pdfa1 ? expected : Texts{});
        EXPECT_EQ(texts(s.invalid_font_file_subtypes_pdfa2), c.pdfa2 ? expected : Texts{});
    }
}

// A TrueType font for codes 65 and 66 with its descriptor at object 11; the embedding tests supply
// object 11 and a program at object 12.
const std::string kTrueType =
    "<< /Type /Font /Subtype /TrueType /BaseFont /Tiny /FirstChar 65 /LastChar 66 "
    "/Widths [500 500] /Encoding /WinAnsiEncoding /FontDescriptor 11 0 R >>";

TEST(FontEmbedding, ProgramsAndTheirTests) {
    struct Case {
        std::string_view name;
        std::string descriptor;
        std::string_view key;
        std::string stream_dictionary;
        std::string program;
        bool embedded;
    };
    const std::string type1_text =
        "%!PS-AdobeFont-1.0: Tiny 001\n/FontName /Tiny def\ncurrentfile eexec\n";
    // A program counts as embedded only if its decoded bytes match its key. /FontFile2 and
    // OpenType /FontFile3 need an sfnt, and Type1C needs CFF data. /FontFile needs a %! header and
    // currentfile eexec; PFB segment wrappers, a hexadecimal eexec section, or a header without
    // eexec all make it count as not embedded.
    const Case cases[] = {
        {"TrueType program", "", "FontFile2", "<< >>", std::string(testing::tiny_truetype()), true},
        {"not an sfnt", "", "FontFile2", "<< >>", "just bytes", false},
        {"Type 1 text form", "", "FontFile", "<< >>", type1_text, true},
        {"Type 1 FontType1 header", "", "FontFile", "<< >>",
         "%!FontType1-1.0: Tiny\ncurrentfile eexec\n", true},
        {"Type 1 without eexec", "", "FontFile", "<< >>", "%!PS-AdobeFont-1.0: Tiny 001\n", false},
        {"another %! header", "", "FontFile", "<< >>",
         "%!PS-Adobe-3.0 Resource-Font\ncurrentfile eexec\n\xd9\xd6\x6f\x63", true},
        // ISO 32000-1 9.9: PDF embeds the binary form only.
        {"PFB segments", "", "FontFile", "<< >>",
         std::string("\x80\x01\x02\x00\x00\x00%!\x80\x02", 10), false},
        {"PFB segments around the text form", "", "FontFile", "<< >>",
         std::string("\x80\x01\x13\x00\x00\x00", 6) + "%!FontType1 currentfile eexec" +
             std::string("\x80\x02\x04\x00\x00\x00\xd9\xd6\x6f\x63\x80\x03", 12),
         false},
        {"hexadecimal eexec section", "", "FontFile", "<< >>",
         type1_text + "D9D6 6F63\n1E2A", false},
        {"binary eexec section", "", "FontFile", "<< >>", type1_text + "\xd9\xd6\x6f\x63", true},
        {"Type1C program", "", "FontFile3", "<< /Subtype /Type1C >>",
         std::string(testing::tiny_type1c()), true},
        {"CFF that is not CFF", "", "FontFile3", "<< /Subtype /Type1C >>", "no", false},
        {"OpenType program", "", "FontFile3", "<< /Subtype /OpenType >>",
         std::string(testing::tiny_truetype()), true},
        {"descriptor without a program", "<< /Type /FontDescriptor >>", "", "", "", false},
        {"program reference to nothing", "<< /Type /FontDescriptor /FontFile2 99 0 R >>", "", "",
         "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = inspect_ok(font_document(kShow, kTrueType, [&](PdfBuilder& b) {
            // With a key, object 11 points at the program stream, which is stored Flate-compressed
            // so the check reads decoded bytes. Without a key, the case's own descriptor is used,
            // which may name no program or a missing object.
            if (!c.key.empty()) {
                b.set(11, "<< /Type /FontDescriptor /" + std::string(c.key) + " 12 0 R >>");
                b.set_stream(12, c.stream_dictionary, c.program, {.filters = {"FlateDecode"}});
            } else {
                b.set(11, c.descriptor);
            }
        }));
        // Each unembedded case yields the bare description "font object 10 0", which the embedding
        // rule later joins into its message.
        EXPECT_EQ(texts(s.failures), c.embedded ? Texts{} : Texts{"font object 10 0"});
    }
    // A font with no /FontDescriptor is reported as well, and its finding carries the font's own
    // object id.
    const auto no_descriptor = inspect_ok(
        font_document(kShow,
                      "<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 65 /LastChar 66 "
                      "/Widths [1 1] >>"));
    ASSERT_EQ(no_descriptor.failures.size(), 1u);
    EXPECT_EQ(no_descriptor.failures[0].object_id, (PdfObjectId{10, 0}));
}

TEST(FontEmbedding, VisibilityOfTheFirstUse) {
    const std::string unembedded =
        "<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 65 /LastChar 66 /Widths [1 1] "
        ">>";
    struct Case {
        std::string_view name;
        std::string content;
        bool reported;
    };
    // Only the first drawing of the font decides whether it is reported. Visible first is reported
    // even though later text is invisible, and invisible first is not reported even though a later
    // text object draws it visibly.
    const Case cases[] = {
        {"invisible only", "BT 3 Tr /F1 12 Tf (A) Tj ET", false},
        {"visible, then invisible", "BT /F1 12 Tf (A) Tj 3 Tr (B) Tj ET", true},
        {"invisible, then visible", "BT 3 Tr /F1 12 Tf (A) Tj ET BT 0 Tr /F1 12 Tf (B) Tj ET",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inspect_ok(font_document(c.content, unembedded)).failures.size(),
                  c.reported ? 1u : 0u);
    }
}

TEST(FontEmbedding, ProgramDecodeLimit) {
    // The two cases separate kinds of decoding failure. A program that decodes past
    // max_decoded_stream_size ends the whole inspection with a FontDecodeLimit error, while a
    // filter that cannot decode its data only makes the program count as not embedded.
    for (const bool broken_filter : {false, true}) {
        SCOPED_TRACE(broken_filter ? "undecodable" : "decodes too large");
        const std::string bytes = font_document(kShow, kTrueType, [&](PdfBuilder& b) {
            b.set(11, "<< /Type /FontDescriptor /FontFile2 12 0 R >>");
            if (broken_filter) {
                b.set_stream(12, "<< /Filter /FlateDecode >>", "not deflated");
            } else {
                // 4096 repeated bytes compress to far less, but decode to four times the 1024-byte
                // limit.
                b.set_stream(12, "<< >>", std::string(4096, 'x'), {.filters = {"FlateDecode"}});
            }
        });
        SafetyLimits limits;
        limits.max_decoded_stream_size = 1024;
        auto summary = inspect(bytes, limits);
        if (broken_filter) {
            // Any other decoding failure makes the program invalid, not the run.
            ASSERT_TRUE(summary) << summary.error().display();
            EXPECT_EQ(summary->failures.size(), 1u);
            continue;
        }
        ASSERT_FALSE(summary);
        EXPECT_EQ(summary.error().kind, PdfErrorKind::FontDecodeLimit);
        // The error's first number is the limit that was exceeded, 1024 here.
        EXPECT_EQ(summary.error().numbers[0], 1024u);
    }
}

TEST(FontEmbedding, StoredBytesBehindAFailingFilterAreNoEmbeddedProgram) {
    // The inspection reads the stored bytes of a program whose filter fails, and here they
    // are a valid TrueType program; the embedding test still asks for the decoded data.
    for (const bool broken_filter : {false, true}) {
        SCOPED_TRACE(broken_filter ? "filter fails" : "no filter");
        const std::string bytes = font_document(kShow, kTrueType, [&](PdfBuilder& b) {
            b.set(11, "<< /Type /FontDescriptor /FontFile2 12 0 R >>");
            // Both cases store the same valid TrueType bytes; only the declared /Filter differs,
            // and with it the decoded data the embedding check reads.
            b.set_stream(12, broken_filter ? "<< /Filter /FlateDecode >>" : "<< >>",
                         std::string(testing::tiny_truetype()));
        });
        EXPECT_EQ(texts(inspect_ok(bytes).failures),
                  broken_filter ? Texts{"font object 10 0"} : Texts{});
    }
}

// A Type 0 font (object 10) over a CIDFont (object 11) with descriptor 12.
std::string type0_document(const std::string& encoding, const std::string& cid_font,
                           const std::string& content = "BT /F1 12 Tf <00410042> Tj ET",
                           const std::function<void(PdfBuilder&)>& more = {}) {
    // The callback sets the descendant at object 11 first and then runs more, so callers can add a
    // descriptor, CMap or other objects from 12 upward.
    return font_document(content,
                         "<< /Type /Font /Subtype /Type0 /BaseFont /Tiny /Encoding " + encoding +
                             " /DescendantFonts [11 0 R] >>",
                         [&](PdfBuilder& b) {
                             b.set(11, cid_font);
                             if (more) more(b);
                         });
}

std::string cid_font(const std::string& registry_ordering_supplement,
                     const std::string& extra = "") {
    // Builds a CIDFontType2 descendant. The first argument fills /CIDSystemInfo, and extra adds
    // keys such as /FontDescriptor or /CIDToGIDMap.
    return "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Tiny /CIDSystemInfo << " +
           registry_ordering_supplement + " >> " + extra + " >>";
}

const std::string kJapan1 = "/Registry (Adobe) /Ordering (Japan1) /Supplement 2";
// Shows the two-byte codes 0x0041 and 0x0042, the way a Type 0 font with a two-byte CMap reads
// them.
const std::string kShow0 = "BT /F1 12 Tf <00410042> Tj ET";
// An embedded CMap mapping every two-byte code to the CID of the same number.
const std::string kIdentityProgram =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T-H def\n"
    "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
    "1 begincidrange <0000> <FFFF> 0 endcidrange\nendcmap end end\n";

TEST(CompositeFonts, CmapEmbeddingAndSystemInfo) {
    const std::string unembedded = kFont + "uses a non-Identity CMap that is not embedded";
    const std::string strict =
        kFont +
        "has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in its "
        "CIDFont and CMap";
    const std::string loose =
        kFont +
        "has incompatible CIDSystemInfo Registry or Ordering values in its CIDFont and "
        "CMap";
    struct Case {
        std::string_view name;
        std::string encoding;
        std::string info;
        Texts predefined, unembedded, system_pdfa1, system_pdfa2;
    };
    // Identity-H needs no embedding. A predefined name from the table is flagged only in the
    // PDF/A-1 predefined list, while unknown names, simple-font encoding names, names outside the
    // table and a dangling reference are flagged in both lists. PDF/A-1 compares only Registry and
    // Ordering; the strict reading also compares Supplement, so a font supplement of 4 fails there
    // while 2 passes.
    const Case cases[] = {
        {"Identity-H", "/Identity-H", kJapan1, {}, {}, {}, {}},
        {"predefined, matching collection", "/90ms-RKSJ-H", kJapan1, {unembedded}, {}, {}, {}},
        {"predefined, later font supplement",
         "/90ms-RKSJ-H",
         "/Registry (Adobe) /Ordering (Japan1) /Supplement 4",
         {unembedded},
         {},
         {},
         {strict}},
        {"predefined, other collection",
         "/90ms-RKSJ-H",
         "/Registry (Adobe) /Ordering (GB1) /Supplement 2",
         {unembedded},
         {},
         {loose},
         {strict}},
        // PDF/A-1 wants every CMap but the Identity ones embedded; a name outside Table 118
        // names no CMap a reader has.
        {"unknown name", "/MyCMap", kJapan1, {unembedded}, {unembedded}, {}, {}},
        {"a simple-font encoding name", "/WinAnsiEncoding", kJapan1, {unembedded}, {unembedded},
         {}, {}},
        {"not in Table 118",
         "/GBT-H",
         "/Registry (Adobe) /Ordering (GB1) /Supplement 2",
         {unembedded},
         {unembedded},
         {},
         {}},
        {"reference to nothing", "99 0 R", kJapan1, {unembedded}, {unembedded}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = inspect_ok(type0_document(c.encoding, cid_font(c.info)));
        EXPECT_EQ(texts(s.unembedded_predefined_cmaps), c.predefined);
        EXPECT_EQ(texts(s.unembedded_cmaps), c.unembedded);
        EXPECT_EQ(texts(s.incompatible_type0_system_info), c.system_pdfa1);
        EXPECT_EQ(texts(s.incompatible_type0_system_info_pdfa2), c.system_pdfa2);
        // PDF/UA-1 reads the system info rule as strictly as PDF/A-2, so it reuses the pdfa2
        // expectations.
        EXPECT_EQ(texts(s.incompatible_type0_system_info_pdfua1), c.system_pdfa2);
    }

    // An embedded CMap may hold its CIDSystemInfo dictionary in an array (ISO 32000-1 9.7.3).
    const std::string japan1 = "<< " + kJapan1 + " >>";
    // An array is accepted only when it holds one compatible dictionary: a GB1 dictionary, or two
    // copies of the matching one, count as incompatible.
    for (const auto& [info, compatible] :
         {std::pair{japan1, true}, std::pair{"[" + japan1 + "]", true},
          std::pair{std::string("[<< /Registry (Adobe) /Ordering (GB1) /Supplement 2 >>]"), false},
          std::pair{"[" + japan1 + " " + japan1 + "]", false}}) {
        SCOPED_TRACE(info);
        // The CMap is embedded and kIdentityProgram keeps its program valid, so only the
        // /CIDSystemInfo form varies between cases.
        const std::string cmap = "<< /Type /CMap /CMapName /T-H /CIDSystemInfo " + info + " >>";
        const auto s = inspect_ok(type0_document(
            "12 0 R", cid_font(kJapan1), kShow0,
            [&](PdfBuilder& b) { b.set_stream(12, cmap, kIdentityProgram); }));
        EXPECT_EQ(texts(s.incompatible_type0_system_info), compatible ? Texts{} : Texts{loose});
    }
}

std::string cmap_stream_program(const std::string& body) {
    // The program declares Adobe-Japan1 supplement 4 and a full two-byte identity range. body goes
    // before the codespace range, so a case can add definitions such as /WMode or a usecmap.
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >> def\n"
           "/CMapName /Custom def\n" +
           body +
           "\n1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
           "1 begincidrange <0000> <FFFF> 0 endcidrange\nendcmap\n";
}

TEST(CompositeFonts, EmbeddedCmapRules) {
    const std::string reference =
        kFont + "references a CMap outside the ISO 32000-1:2008 Table 118 predefined CMap set";
    struct Case {
        std::string_view name;
        std::string dictionary;
        std::string body;
        Texts references, cids, wmodes, system;
    };
    const std::string info =
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 4 >>";
    // A CID above 65,535 is flagged by the CID check. A program /WMode that disagrees with the
    // dictionary is flagged. A base CMap named outside the table is flagged whether it comes from
    // /UseCMap or from usecmap in the program. In the supplement case the dictionary's 1 is below
    // the font's 2 and is flagged even though the program declares 4. A stream named Identity-H
    // triggers none of these checks.
    const Case cases[] = {
        {"clean", "<< /CMapName /Custom " + info + " >>", "", {}, {}, {}, {}},
        {"CID above 65,535, though dropped",
         "<< /CMapName /Custom " + info + " >>",
         "1 begincidchar <0001> 70000 endcidchar",
         {},
         {kFont + "uses an embedded CMap with a CID greater than 65,535"},
         {},
         {}},
        {"WMode disagrees",
         "<< /CMapName /Custom /WMode 1 " + info + " >>",
         "/WMode 0 def",
         {},
         {},
         {kFont + "has embedded CMap WMode 0 but dictionary /WMode 1"},
         {}},
        {"UseCMap outside the table",
         "<< /CMapName /Custom /UseCMap /Foo " + info + " >>",
         "",
         {reference},
         {},
         {},
         {}},
        {"usecmap of the program outside the table",
         "<< /CMapName /Custom " + info + " >>",
         "/GBT-H usecmap",
         {reference},
         {},
         {},
         {}},
        {"UseCMap stream named in the table",
         "<< /CMapName /Custom /UseCMap 13 0 R " + info + " >>",
         "/90ms-RKSJ-H usecmap",
         {},
         {},
         {},
         {}},
        {"earlier CMap supplement",
         "<< /CMapName /Custom /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
         "/Supplement 1 >> >>",
         "",
         {},
         {},
         {},
         {kFont + "has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in "
                  "its CIDFont and CMap"}},
        {"named Identity-H",
         "<< /CMapName /Identity-H /UseCMap /Foo >>",
         "1 begincidchar <0001> 70000 endcidchar",
         {},
         {},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = inspect_ok(type0_document(
            "12 0 R", cid_font("/Registry (Adobe) /Ordering (Japan1) /Supplement 2"),
            "BT /F1 12 Tf <00410042> Tj ET", [&](PdfBuilder& b) {
                b.set_stream(12, c.dictionary, cmap_stream_program(c.body));
                // Object 13 is read only by the case whose /UseCMap points at it; its dictionary
                // names a CMap from the table.
                b.set_stream(13, "<< /CMapName /90msp-RKSJ-H >>", cmap_stream_program(""));
            }));
        EXPECT_EQ(texts(s.invalid_cmap_references), c.references);
        EXPECT_EQ(texts(s.invalid_cmap_cids), c.cids);
        EXPECT_EQ(texts(s.invalid_cmap_wmodes), c.wmodes);
        EXPECT_EQ(texts(s.incompatible_type0_system_info_pdfa2), c.system);
        // Every case embeds its CMap, so the unembedded list must stay empty.
        EXPECT_TRUE(s.unembedded_cmaps.empty());
    }
}

TEST(CompositeFonts, DescendantRecordingAndCidToGidMap) {
    // The descendant is recorded as a font of its own: unembedded and drawn, it is reported.
    const auto plain = inspect_ok(type0_document("/Identity-H", cid_font(kJapan1)));
    // The descendant has no descriptor, so the finding names object 11 with the descendant prefix
    // rather than naming the Type 0 font.
    EXPECT_EQ(texts(plain.failures), Texts{"descendant font object 11 0"});
    EXPECT_TRUE(plain.invalid_cid_to_gid_maps.empty());

    // A Type 0 font that is its own descendant is recorded once.
    const auto looped = inspect_ok(
        font_document("BT /F1 12 Tf <0041> Tj ET",
                      "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H "
                      "/DescendantFonts [10 0 R] >>"));
    // Inspection finishes despite the self-reference and reports no embedding finding.
    EXPECT_TRUE(looped.failures.empty());

    const std::string message =
        kFont + "has a used Type 2 CIDFont descendant without a valid /CIDToGIDMap";
    struct Case {
        std::string_view name;
        std::string map;
        std::string content;
        Texts pdfa1, pdfa2;
    };
    // /Identity and a map stream both pass, while an absent or differently named map fails both
    // lists. The exception is text drawn only in rendering mode 3, which PDF/A-1 leaves unflagged
    // but PDF/A-2 still flags.
    const Case cases[] = {
        {"Identity", "/CIDToGIDMap /Identity", "BT /F1 12 Tf <0041> Tj ET", {}, {}},
        {"stream", "/CIDToGIDMap 13 0 R", "BT /F1 12 Tf <0041> Tj ET", {}, {}},
        {"absent", "", "BT /F1 12 Tf <0041> Tj ET", {message}, {message}},
        {"absent, drawn invisibly", "", "BT 3 Tr /F1 12 Tf <0041> Tj ET", {}, {message}},
        {"other name", "/CIDToGIDMap /Foo", "BT /F1 12 Tf <0041> Tj ET", {message}, {message}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = inspect_ok(
            type0_document("/Identity-H", cid_font(kJapan1, "/FontDescriptor 12 0 R " + c.map),
                           c.content, [](PdfBuilder& b) {
                               // The descriptor embeds a TrueType program, so no embedding finding
                               // mixes in; object 13 is the eight-byte map used by the stream
                               // case.
                               b.set(12, "<< /Type /FontDescriptor /FontFile2 14 0 R >>");
                               b.set_stream(13, "<< >>", std::string(8, '\0'));
                               b.set_stream(14, "<< >>", std::string(testing::tiny_truetype()));
                           }));
        EXPECT_EQ(texts(s.invalid_cid_to_gid_maps), c.pdfa1);
        EXPECT_EQ(texts(s.invalid_cid_to_gid_maps_pdfa2), c.pdfa2);
        EXPECT_TRUE(s.failures.empty());
    }
}

TEST(CompositeFonts, CidSets) {
    const std::string rendered = kFont + "has a rendered CID absent from its descriptor /CIDSet";
    const std::string program =
        kFont + "does not identify every CID present in its embedded font program";
    struct Case {
        std::string_view name;
        std::string base_font;
        std::string cid_set;  // empty: no /CIDSet
        std::string shown;
        // PDF/A-1 (rendered CIDs), PDF/A-2 and 3 and PDF/UA-1 (the program's CIDs, both ways).
        Texts missing, pdfa, pdfa2, pdfua;
    };
    // The program holds CIDs 0, 1 and 3.
    const Case cases[] = {
        {"CIDs 0 and 1 set, 1 shown",
         "ABCDEF+Tiny",
         std::string("\xc0\x00", 2),
         "<0000 0001>",
         {},
         {},
         {program},
         {program}},
        {"CID 2 shown",
         "ABCDEF+Tiny",
         std::string("\xc0\x00", 2),
         "<0002>",
         {},
         {rendered},
         {program},
         {program}},
        {"every program CID set", "ABCDEF+Tiny", std::string("\xd0", 1), "<0003>", {}, {}, {}, {}},
        {"a CID the program lacks set too",
         "ABCDEF+Tiny",
         std::string("\xf0", 1),
         "<0001>",
         {},
         {},
         {program},
         {program}},
        {"subset without CIDSet",
         "ABCDEF+Tiny",
         "",
         "<0001>",
         {kFont + "has a CIDFont subset without a descriptor /CIDSet stream"},
         {},
         {},
         {}},
        {"not a subset", "Tiny", std::string("\x00", 1), "<0001>", {}, {}, {}, {}},
    };
    // As the case names state: PDF/A-1 flags a shown CID that is absent from /CIDSet, and a subset
    // with no /CIDSet at all. The PDF/A-2 and PDF/UA-1 lists compare /CIDSet with the program's
    // CIDs in both directions, so a set lacking CID 3, or naming a CID the program lacks, fails
    // them. A BaseFont without the subset tag is exempt even with a /CIDSet.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Identity ordering with Identity-H makes each two-byte shown code the CID itself.
        const auto s = inspect_ok(type0_document(
            "/Identity-H",
            "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /" + c.base_font +
                " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
                "/FontDescriptor 12 0 R >>",
            "BT /F1 12 Tf " + c.shown + " Tj ET", [&](PdfBuilder& b) {
                b.set(12, "<< /Type /FontDescriptor /FontFile3 13 0 R" +
                              std::string(c.cid_set.empty() ? "" : " /CIDSet 14 0 R") + " >>");
                b.set_stream(13, "<< /Subtype /CIDFontType0C >>",
                             std::string(testing::tiny_cid_cff()));
                // Cases without a /CIDSet value get no /CIDSet key, and object 14 is never
                // written.
                if (!c.cid_set.empty()) b.set_stream(14, "<< >>", c.cid_set);
            }));
        EXPECT_EQ(texts(s.missing_cid_subset_cidsets), c.missing);
        EXPECT_EQ(texts(s.invalid_cid_subset_cidsets), c.pdfa);
        EXPECT_EQ(texts(s.invalid_cid_subset_cidsets_pdfa2), c.pdfa2);
        EXPECT_EQ(texts(s.invalid_cid_subset_cidsets_pdfua1), c.pdfua);
        EXPECT_TRUE(s.failures.empty());  // the CFF program is embedded
    }
}

// Opens a ToUnicode CMap with one-byte codes; to_unicode appends the mapping sections and closes
// it.
const std::string kToUnicode =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "1 begincodespacerange <00> <FF> endcodespacerange\n";

std::string to_unicode(const std::string& sections) {
    return kToUnicode + sections + "\nendcmap end end\n";
}

TEST(UnicodeMapping, RenderedCodesAndExemptions) {
    const std::string none = kFont + "does not define a ToUnicode CMap for rendered text";
    const std::string missing =
        kFont + "has rendered character codes missing from or invalid in its ToUnicode CMap";
    const std::string type1 = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica ";
    // Findings as PDF/A-1, PDF/A-2 and 3, and PDF/UA-1 read the requirement.
    struct Case {
        std::string_view name;
        std::string font;
        std::string content;
        Texts pdfa1, pdfa23, pdfua1;
    };
    const Case cases[] = {
        {"WinAnsi", type1 + "/Encoding /WinAnsiEncoding >>", kShow, {}, {}, {}},
        {"Latin names through /Differences",
         type1 + "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [1 /a 66 /Euro] >> >>",
         kShow,
         {},
         {},
         {}},
        {"names no character set knows",
         type1 + "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /g1] >> >>",
         kShow,
         {none},
         {none},
         {none}},
        {"a Glyph List name outside the Latin set",
         type1 + "/Encoding << /Differences [65 /uni2022 /bullet.alt] >> >>",
         kShow,
         {none},
         {},
         {}},
        {"ZapfDingbats names",
         type1 + "/Encoding << /Differences [65 /a20 /a21] >> >>",
         kShow,
         {none},
         {none},
         {none}},
        {"StandardEncoding is no base",
         "<< /Type /Font /Subtype /TrueType /BaseFont /F /FirstChar 65 /LastChar 66 /Widths [1 1] "
         "/Encoding /StandardEncoding >>",
         kShow,
         {none},
         {none},
         {none}},
        {"Symbol names through /Differences",
         type1 + "/Encoding << /Differences [65 /alpha /beta] >> >>",
         kShow,
         {},
         {},
         {}},
        {"Standard character set", type1 + "/FontDescriptor 11 0 R >>", kShow, {}, {}, {}},
        {"Type 3 with glyph names that stand for text",
         "<< /Type /Font /Subtype /Type3 /FirstChar 0 /LastChar 1 /Widths [1 1] /CharProcs << >> "
         "/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding "
         "/Differences [0 /alpha /uni2022.alt] >> >>",
         "BT /F1 12 Tf <0001> Tj ET",
         {none},
         {},
         {}},
        {"Type 3 with other glyph names",
         "<< /Type /Font /Subtype /Type3 /FirstChar 0 /LastChar 0 /Widths [1] /CharProcs << >> "
         "/Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding /Differences [0 /g0] >> >>",
         "BT /F1 12 Tf <00> Tj ET",
         {none},
         {none},
         {none}},
        {"Type 3 with an encoding name a reader does not know",
         "<< /Type /Font /Subtype /Type3 /FirstChar 65 /LastChar 66 /Widths [1 1] "
         "/CharProcs << >> /Encoding /Custom >>",
         kShow,
         {none},
         {none},
         {none}},
        {"ToUnicode covering the shown codes",
         type1 + "/ToUnicode 12 0 R >>",
         kShow,
         {},
         {},
         {}},
        {"ToUnicode missing a code",
         type1 + "/ToUnicode 12 0 R >>",
         "BT /F1 12 Tf (ABC) Tj ET",
         {missing},
         {missing},
         {missing}},
        {"ToUnicode completed by glyph names",
         type1 + "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [67 /g1] >> "
                 "/ToUnicode 12 0 R >>",
         "BT /F1 12 Tf (ABD) Tj ET",
         {},
         {},
         {}},
        {"ToUnicode and glyph names both silent",
         type1 + "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [67 /g1] >> "
                 "/ToUnicode 12 0 R >>",
         "BT /F1 12 Tf (ABC) Tj ET",
         {missing},
         {missing},
         {missing}},
        {"malformed ToUnicode",
         type1 + "/ToUnicode 13 0 R >>",
         kShow,
         {kFont + "has a malformed ToUnicode CMap"},
         {kFont + "has a malformed ToUnicode CMap"},
         {kFont + "has a malformed ToUnicode CMap"}},
        {"ToUnicode not a stream",
         type1 + "/ToUnicode /Identity-H >>",
         kShow,
         {kFont + "has a ToUnicode entry that is not a CMap stream"},
         {kFont + "has a ToUnicode entry that is not a CMap stream"},
         {kFont + "has a ToUnicode entry that is not a CMap stream"}},
        {"ToUnicode to nothing",
         type1 + "/ToUnicode 99 0 R >>",
         kShow,
         {kFont + "has an unresolved ToUnicode entry"},
         {kFont + "has an unresolved ToUnicode entry"},
         {kFont + "has an unresolved ToUnicode entry"}},
        // Invisible text is text too: the rules know no exception for rendering mode 3.
        {"drawn invisibly", type1 + ">>", "BT 3 Tr /F1 12 Tf (A) Tj ET", {none}, {none}, {none}},
    };
    // Without a ToUnicode map, glyph names must stand for text. WinAnsi names, and Latin or Symbol
    // names through /Differences, pass in every list. Glyph List names outside the Latin set, and
    // Type 3 names such as alpha, pass only in the PDF/A-2/3 and PDF/UA-1 lists. With a map, every
    // shown code must be mapped or named: C (67) shown as /g1 fails, while D under WinAnsi passes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Object 11 is a descriptor whose /CharSet lists A, B and space, used by the character set
        // case. Object 12 maps codes 0x41 and 0x42 to U+0041 and U+0042. Object 13 maps to a name
        // instead of a hex string, which the malformed case expects to be reported.
        const auto s = inspect_ok(font_document(c.content, c.font, [](PdfBuilder& b) {
            b.set(11, "<< /Type /FontDescriptor /CharSet (/A/B /space) >>");
            b.set_stream(12, "<< >>", to_unicode("1 beginbfrange <41> <42> <0041> endbfrange"));
            b.set_stream(13, "<< >>", to_unicode("1 beginbfchar <41> /A endbfchar"));
        }));
        EXPECT_EQ(texts(s.invalid_unicode_mappings), c.pdfa1);
        EXPECT_EQ(texts(s.invalid_unicode_mappings_pdfa2), c.pdfa23);
        EXPECT_EQ(texts(s.invalid_unicode_mappings_pdfua1), c.pdfua1);
    }
}

TEST(UnicodeMapping, CompositeFonts) {
    const std::string none = kFont + "does not define a ToUnicode CMap for rendered text";
    struct Case {
        std::string_view name;
        std::string info;
        std::string to_unicode;
        Texts mappings;
    };
    // A Type 0 font on Adobe-Japan1 passes without ToUnicode. Adobe-Identity needs one, and a map
    // covering 0x0041 and 0x0042 satisfies all three lists alike.
    const Case cases[] = {
        {"Adobe-Japan1 needs none", kJapan1, "", {}},
        {"Adobe-Identity does", "/Registry (Adobe) /Ordering (Identity) /Supplement 0", "", {none}},
        {"two-byte codes mapped",
         "/Registry (Adobe) /Ordering (Identity) /Supplement 0",
         "/ToUnicode 12 0 R",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = inspect_ok(font_document(
            "BT /F1 12 Tf <00410042> Tj ET",
            "<< /Type /Font /Subtype /Type0 /BaseFont /Tiny /Encoding /Identity-H "
            "/DescendantFonts [11 0 R] " +
                c.to_unicode + " >>",
            [&](PdfBuilder& b) {
                b.set(11, cid_font(c.info));
                b.set_stream(12, "<< >>",
                             to_unicode("1 beginbfrange <0041> <0042> <0041> endbfrange"));
            }));
        EXPECT_EQ(texts(s.invalid_unicode_mappings), c.mappings);
        EXPECT_EQ(texts(s.invalid_unicode_mappings_pdfa2), c.mappings);
        EXPECT_EQ(texts(s.invalid_unicode_mappings_pdfua1), c.mappings);
    }
}

TEST(UnicodeMapping, ReservedValues) {
    const std::string reserved = kFont + "has a ToUnicode CMap value of U+0000, U+FEFF, or U+FFFE";
    const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /X /ToUnicode 12 0 R >>";
    for (const bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "drawn" : "drawn invisibly");
        const auto s = inspect_ok(font_document(
            visible ? "BT /F1 12 Tf (A) Tj ET" : "BT 3 Tr /F1 12 Tf (A) Tj ET", font,
            [](PdfBuilder& b) {
                // Code 0x41 maps to U+0000, so both lists flag the value whether the text is
                // visible or not.
                b.set_stream(12, "<< >>", to_unicode("1 beginbfchar <41> <0000> endbfchar"));
            }));
        // The map of invisible text is judged like any other.
        EXPECT_EQ(texts(s.invalid_unicode_values), Texts{reserved});
        EXPECT_EQ(texts(s.invalid_unicode_values_pdfua1), Texts{reserved});
    }
}

TEST(UnicodeMapping, PrivateUseTextAndActualText) {
    const std::string pua =
        kFont + "maps rendered text to the Unicode Private Use Area without enclosing /ActualText";
    struct Case {
        std::string_view name;
        std::string content;
        Texts found;
    };
    // Code 0x41 maps into the Private Use Area and 0x42 does not. Two bare shows still give one
    // finding. /ActualText on the enclosing marked content, or on structure element 13, which
    // claims MCID 0, suppresses it; MCID 1 has no such element.
    const Case cases[] = {
        {"bare", "BT /F1 12 Tf (A) Tj (A) Tj ET", {pua}},
        {"inside /ActualText", "/Span << /ActualText (x) >> BDC BT /F1 12 Tf (A) Tj ET EMC", {}},
        {"structure element with /ActualText",
         "/P << /MCID 0 >> BDC BT /F1 12 Tf (A) Tj ET EMC",
         {}},
        {"structure element of another MCID",
         "/P << /MCID 1 >> BDC BT /F1 12 Tf (A) Tj ET EMC",
         {pua}},
        {"codes outside the Private Use Area", "BT /F1 12 Tf (B) Tj ET", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = inspect_ok(font_document(
            c.content, "<< /Type /Font /Subtype /Type1 /BaseFont /X /ToUnicode 12 0 R >>",
            [](PdfBuilder& b) {
                b.set_stream(12, "<< >>",
                             to_unicode("2 beginbfchar <41> <E001> <42> <0042> endbfchar"));
                // Object 13 ties marked content 0 on object 3 to this element through /Pg and /K,
                // and carries the /ActualText that the MCID cases depend on.
                b.set(13, "<< /Type /StructElem /S /P /Pg 3 0 R /K 0 /ActualText (x) >>");
            }));
        EXPECT_EQ(texts(s.unicode_pua_without_actual_text), c.found);
    }
}

TEST(UnicodeMapping, MappingLimitEndsTheInspection) {
    const std::string bytes = font_document(
        "BT 3 Tr /F1 12 Tf (A) Tj ET",
        "<< /Type /Font /Subtype /Type1 /BaseFont /X /ToUnicode 12 0 R >>", [](PdfBuilder& b) {
            b.set_stream(12, "<< >>", to_unicode("1 beginbfrange <00> <0A> <0041> endbfrange"));
        });
    SafetyLimits limits;
    // The range <00> to <0A> covers 11 codes, so a limit of 10 fails the whole inspection even
    // though the text is invisible. A limit of exactly 11 passes.
    limits.max_unicode_cmap_mappings = 10;
    auto summary = inspect(bytes, limits);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().kind, PdfErrorKind::UnicodeCmapMappingLimit);
    limits.max_unicode_cmap_mappings = 11;
    EXPECT_TRUE(inspect(bytes, limits));
}

TEST(FontScanner, FindingOrder) {
    std::vector<RuleFailure> findings = {
        {"b", PdfObjectId{3, 0}}, {"a", PdfObjectId{3, 0}}, {"z", std::nullopt},
        {"a", PdfObjectId{2, 1}}, {"a", PdfObjectId{3, 0}}, {"a", PdfObjectId{2, 0}},
    };
    // Findings without an object come first, and the rest sort by object number, then generation,
    // then description. The repeated a on 3 0 is dropped, leaving five of the six findings.
    sort_and_deduplicate(findings);
    const std::vector<RuleFailure> expected = {
        {"z", std::nullopt},      {"a", PdfObjectId{2, 0}}, {"a", PdfObjectId{2, 1}},
        {"a", PdfObjectId{3, 0}}, {"b", PdfObjectId{3, 0}},
    };
    EXPECT_EQ(findings, expected);
    // A subset name needs six uppercase letters before the plus sign; a lowercase letter, or only
    // five letters, fails.
    EXPECT_TRUE(is_subset_font_name("ABCDEF+Name"));
    EXPECT_FALSE(is_subset_font_name("ABCDEf+Name"));
    EXPECT_FALSE(is_subset_font_name("ABCDE+Name"));
}

}  // namespace
}  // namespace vorn
