/*
 * Tests the stream and signature safety checks. These cover a small DER reader and the PKCS#7
 * shape check built on it, the inspection that turns a prepared document and its raw bytes into a
 * StreamSafetySummary, the rules that turn a summary into failures per profile, and whole
 * validation runs. inspect_bytes runs prepare_for_validation, then with_syntax, then
 * inspect_stream_safety over the same bytes and limits, each step taking the previous result.
 * Signature tests build DER with tlv and pkcs7 and embed it hex-encoded in a signature
 * dictionary's Contents. Rule tests fill a summary by hand and check the order, messages, object
 * ids and failed-check counts.
 */
#include "vorn/syntax/stream_safety.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/pdf_builder.hpp"
#include "vorn/content/executor.hpp"
#include "vorn/engine/driver.hpp"
#include "vorn/engine/loading.hpp"
#include "vorn/engine/pipeline.hpp"
#include "vorn/syntax/syntax_rules.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

// Every object these tests name has generation 0.
PdfObjectId id_of(int number) { return PdfObjectId{static_cast<std::uint32_t>(number), 0}; }

// ---------------------------------------------------------------------------------------------
// DER

std::string tlv(unsigned char tag, const std::string& content) {
    std::string out(1, static_cast<char>(tag));
    const std::size_t n = content.size();
    // DER short form: a length below 0x80 is one byte.
    if (n < 0x80) {
        out.push_back(static_cast<char>(n));
    } else if (n < 0x100) {
        // Long form with one length byte, used for 128 to 255 content bytes; the 200-byte
        // certificate filler takes this path.
        out += "\x81";
        out.push_back(static_cast<char>(n));
    } else {
        // Long form with two big-endian length bytes, so 256 bytes encode as 82 01 00, the layout
        // the long-form test reads.
        out += "\x82";
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n & 0xFF));
    }
    return out + content;
}

// A whole element with its own tag and length byte, 11 bytes in all, so pkcs7 concatenates it
// without tlv.
const std::string kSignedDataOid("\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 11);

// ContentInfo { signedData, [0] SignedData { version, digests, content, [certs], signers } }
std::string pkcs7(bool with_certificates, int signers) {
    // Version INTEGER 1, an empty digest-algorithm SET, then the encapsulated content info as a
    // SEQUENCE holding the OID.
    std::string fields = tlv(0x02, "\x01") + tlv(0x31, "") + tlv(0x30, kSignedDataOid);
    // The optional [0] certificates field; leaving it out is what pkcs7_shape must report as
    // missing.
    if (with_certificates) fields += tlv(0xA0, tlv(0x30, std::string(200, 'c')));
    std::string infos;
    // Each signer info is a SEQUENCE holding one INTEGER, so the signers argument sets the
    // expected signer_count.
    for (int i = 0; i < signers; ++i) infos += tlv(0x30, tlv(0x02, "\x01"));
    fields += tlv(0x31, infos);
    // ContentInfo is a SEQUENCE of the OID and an explicit [0] wrapping the SignedData SEQUENCE.
    return tlv(0x30, kSignedDataOid + tlv(0xA0, tlv(0x30, fields)));
}

TEST(DerReader, ElementsAndLengthForms) {
    const std::string short_form("\x04\x02\xAB\xCD", 4);
    // Tag 0x04, length 2: content starts at 2 and the element ends at 4.
    const auto e = der_tlv(short_form, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->tag, 0x04);
    EXPECT_EQ(e->content_start, 2u);
    EXPECT_EQ(e->end, 4u);

    const std::string long_form = std::string("\x04\x82\x01\x00", 4) + std::string(256, 'x');
    // 82 01 00 declares 256 content bytes after a 4-byte header, so the element ends at 260.
    const auto l = der_tlv(long_form, 0);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->content_start, 4u);
    EXPECT_EQ(l->end, 260u);

    struct Bad {
        const char* name;
        std::string bytes;
    };
    // Each input must yield no element: a lone tag, the 0x80 indefinite form, five length bytes,
    // length bytes cut short, and a length of 5 with one content byte left.
    const Bad bad[] = {
        {"one byte", std::string("\x30", 1)},
        {"indefinite length", std::string("\x30\x80\x00\x00", 4)},
        {"five length bytes", std::string("\x30\x85\x00\x00\x00\x00\x01\x00", 8)},
        {"length bytes cut", std::string("\x30\x82\x01", 3)},
        {"content past the end", std::string("\x30\x05\x00", 3)},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_FALSE(der_tlv(b.bytes, 0));
    }
}

TEST(DerReader, ChildrenMustFillTheirRange) {
    const std::string two = tlv(0x02, "\x01") + tlv(0x04, "ab");
    // The range must be covered by whole elements; an INTEGER and an OCTET STRING give two
    // children.
    const auto children = der_children(two, 0, two.size());
    ASSERT_TRUE(children);
    EXPECT_EQ(children->size(), 2u);
    // An empty range is success with no children, not a failure.
    EXPECT_EQ(der_children(two, 0, 0)->size(), 0u);
    // The second element reaches past the range.
    EXPECT_FALSE(der_children(two, 0, two.size() - 1));
    // Stray bytes that are no element.
    EXPECT_FALSE(der_children(two + "\x05", 0, two.size() + 1));
}

TEST(Pkcs7Shape, CertificatesAndSigners) {
    const auto good = pkcs7_shape(pkcs7(true, 1));
    ASSERT_TRUE(good);
    EXPECT_TRUE(good->has_certificates);
    EXPECT_EQ(good->signer_count, 1u);

    const auto bare = pkcs7_shape(pkcs7(false, 2));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->has_certificates);
    EXPECT_EQ(bare->signer_count, 2u);

    // Reserved Contents strings are padded with zeros after the structure.
    EXPECT_TRUE(pkcs7_shape(pkcs7(true, 1) + std::string(64, '\0')));

    EXPECT_FALSE(pkcs7_shape(""));
    EXPECT_FALSE(pkcs7_shape("random bytes that are no structure"));
    // All-zero bytes must not pass as a structure even though zero padding after a real one does.
    EXPECT_FALSE(pkcs7_shape(std::string(100, '\0')));
    std::string other_oid = pkcs7(true, 1);
    other_oid[other_oid.find(kSignedDataOid) + 10] = '\x01';  // data, not signed data
    EXPECT_FALSE(pkcs7_shape(other_oid));
    std::string indefinite = pkcs7(true, 1);
    // Index 1 is the outer element's first length byte; 0x80 turns it into the indefinite form.
    indefinite[1] = '\x80';
    EXPECT_FALSE(pkcs7_shape(indefinite));
}

// ---------------------------------------------------------------------------------------------
// The inspection over built files

StreamSafetySummary inspect_bytes(const std::string& bytes, const SafetyLimits& limits = {}) {
    auto prepared = prepare_for_validation(bytes, limits);
    EXPECT_TRUE(prepared) << prepared.error().display();
    if (!prepared) return {};
    auto syntax = with_syntax(*prepared, bytes, limits);
    EXPECT_TRUE(syntax);
    if (!syntax) return {};
    auto summary =
        inspect_stream_safety(*prepared->document, limits, bytes, *syntax, prepared->raw_scan);
    EXPECT_TRUE(summary) << summary.error().display();
    return summary ? *summary : StreamSafetySummary{};
}

// Expected membership of the test stream in lzw_filters and in invalid_filters_pdfa2.
struct FilterCase {
    const char* name;
    std::string dictionary;
    bool lzw;
    bool invalid_pdfa2;
};

TEST(StreamFilters, LzwAndPdfA2Lists) {
    // Only the LZWDecode name counts as LZW; the /LZW abbreviation, an integer and a dangling
    // reference are just invalid for PDF/A-2. Crypt passes only when its own parameters name
    // Identity: a parameter array pairs by position, while a lone dictionary serves only the first
    // filter.
    const FilterCase cases[] = {
        {"flate then dct", "<< /Filter [/FlateDecode /DCTDecode] >>", false, false},
        {"lzw", "<< /Filter /LZWDecode >>", true, true},
        {"lzw abbreviation", "<< /Filter /LZW >>", false, true},
        {"lzw inside an array", "<< /Filter [/FlateDecode /LZWDecode] >>", true, true},
        {"jbig2", "<< /Filter /JBIG2Decode >>", false, false},
        {"crypt without parameters", "<< /Filter /Crypt >>", false, true},
        {"crypt identity", "<< /Filter /Crypt /DecodeParms << /Name /Identity >> >>", false, false},
        {"crypt other", "<< /Filter /Crypt /DecodeParms << /Name /StdCF >> >>", false, true},
        {"crypt second with parameter array",
         "<< /Filter [/FlateDecode /Crypt] /DecodeParms [null << /Name /Identity >>] >>", false,
         false},
        {"lone parameters serve the first filter only",
         "<< /Filter [/FlateDecode /Crypt] /DecodeParms << /Name /Identity >> >>", false, true},
        {"empty array", "<< /Filter [] >>", false, false},
        {"integer", "<< /Filter 5 >>", false, true},
        {"by reference", "<< /Filter 5 0 R >>", true, true},
        {"dangling reference", "<< /Filter 99 0 R >>", false, true},
        {"no filter", "<< >>", false, false},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.minimal_document();
        // Object 5 holds the name /LZWDecode, so the by-reference case resolves to LZW; its number
        // is asserted because the cases hard-code 5 0 R.
        EXPECT_EQ(b.add("/LZWDecode"), 5);  // an indirect filter value
        const int stream = b.add_stream(c.dictionary, "data");
        const auto s = inspect_bytes(b.build());
        // Membership is by the stream's object id, which add_stream returned.
        const bool lzw = std::find(s.lzw_filters.begin(), s.lzw_filters.end(), id_of(stream)) !=
                         s.lzw_filters.end();
        const bool invalid =
            std::find(s.invalid_filters_pdfa2.begin(), s.invalid_filters_pdfa2.end(),
                      id_of(stream)) != s.invalid_filters_pdfa2.end();
        EXPECT_EQ(lzw, c.lzw);
        EXPECT_EQ(invalid, c.invalid_pdfa2);
    }
}

TEST(StreamFilters, SelfReferringFilterArrayEndsAtTheDepthLimit) {
    PdfBuilder b;
    b.minimal_document();
    // The array contains a reference to itself, so resolving its filters never reaches a name.
    const int array = b.add("[/FlateDecode 5 0 R]");
    ASSERT_EQ(array, 5);
    b.add_stream("<< /Filter 5 0 R >>", "data");
    const std::string bytes = b.build();
    SafetyLimits limits;
    limits.max_reference_depth = 16;
    auto prepared = prepare_for_validation(bytes, limits);
    ASSERT_TRUE(prepared);
    auto syntax = with_syntax(*prepared, bytes, limits);
    ASSERT_TRUE(syntax);
    auto summary =
        inspect_stream_safety(*prepared->document, limits, bytes, *syntax, prepared->raw_scan);
    // inspect_bytes is not used because it expects success; here the whole inspection fails with
    // ReferenceDepth once the 16-level limit is hit.
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().kind, PdfErrorKind::ReferenceDepth);
}

TEST(StreamExternalData, KeysInOrderPerStream) {
    PdfBuilder b;
    b.minimal_document();
    // The dictionary lists FFilter before F, yet the expected keys read F then FFilter, so their
    // order does not follow the dictionary's.
    const int first = b.add_stream("<< /FFilter /FlateDecode /F (data.bin) >>", "");
    b.add_stream("<< /F null >>", "x");  // a null entry names nothing
    // The null /F stream adds no entry, so this stream is the second finding.
    const int second = b.add_stream("<< /FDecodeParms << >> >>", "");
    const auto s = inspect_bytes(b.build());
    ASSERT_EQ(s.external_stream_entries.size(), 2u);
    EXPECT_EQ(s.external_stream_entries[0], (StreamFailure{{"F", "FFilter"}, id_of(first)}));
    EXPECT_EQ(s.external_stream_entries[1], (StreamFailure{{"FDecodeParms"}, id_of(second)}));
}

TEST(StreamFraming, LengthAndEndOfLineAgainstTheRawBytes) {
    PdfBuilder b(/*version=*/"1.4", testing::XrefKind::Table);
    b.minimal_document();
    // Identical data framed correctly, so only the two damaged streams below are reported.
    b.add_stream("<< >>", "abcd");  // the clean twin
    const int long_length = b.add_stream("<< >>", "abcd", {.length = "5"});
    const int lone_cr = b.reserve();
    // set_raw writes the object verbatim, so a lone CR follows the stream keyword while Length 4
    // stays correct and only the EOL is flagged.
    b.set_raw(lone_cr, std::to_string(lone_cr) +
                           " 0 obj\n<< /Length 4 >>\nstream\rabcd\nendstream\nendobj\n");
    const auto s = inspect_bytes(b.build());
    EXPECT_EQ(s.invalid_lengths, std::vector<PdfObjectId>{id_of(long_length)});
    EXPECT_EQ(s.invalid_eol_markers, std::vector<PdfObjectId>{id_of(lone_cr)});
}

TEST(StreamFraming, StreamsTheWalkMissedArePairedByContentInFileOrder) {
    // Both headers share their line with the dictionary, so only the raw stream index knows
    // where their data lies; the identical data is paired with the two locations in order,
    // and only the second, with a lone CR after its keyword, is badly framed.
    PdfBuilder b(/*version=*/"1.4", testing::XrefKind::Table);
    b.minimal_document();
    const int first = b.reserve();
    const int second = b.reserve();
    b.set_raw(first,
              std::to_string(first) + " 0 obj << /Length 4 >> stream\nabcd\nendstream\nendobj\n");
    b.set_raw(second,
              std::to_string(second) + " 0 obj << /Length 4 >> stream\rabcd\nendstream\nendobj\n");
    // Only the second stream has a lone CR after its keyword, and both lengths match their four
    // data bytes.
    const auto s = inspect_bytes(b.build());
    EXPECT_TRUE(s.invalid_lengths.empty());
    EXPECT_EQ(s.invalid_eol_markers, std::vector<PdfObjectId>{id_of(second)});
}

TEST(StreamXref, SectionsAndXrefTypedStreams) {
    PdfBuilder table(/*version=*/"1.4", testing::XrefKind::Table);
    table.minimal_document();
    const auto t = inspect_bytes(table.build());
    // A table-only file has no xref stream section and lists no xref-typed streams.
    EXPECT_FALSE(t.has_xref_stream);
    EXPECT_TRUE(t.xref_streams.empty());

    PdfBuilder stream(/*version=*/"1.5", testing::XrefKind::Stream);
    stream.minimal_document();
    const auto s = inspect_bytes(stream.build());
    // Only the section flag is checked for the stream-kind file.
    EXPECT_TRUE(s.has_xref_stream);
}

// ---------------------------------------------------------------------------------------------
// Signatures

// A file whose signature dictionary (object 5) carries `byte_range` with `{}` standing for a
// ten-digit last number; the number is filled so that the range ends `end_delta` bytes from
// the end of the file.
std::string signed_file(const std::string& byte_range, long end_delta, const std::string& contents,
                        long third) {
    // %010ld pads the last number to ten digits, so every build has the same size and the probe
    // size holds for the final build.
    const auto build = [&](long last) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%010ld", last);
        std::string range = byte_range;
        range.replace(range.find("{}"), 2, digits);
        PdfBuilder b(/*version=*/"1.7", testing::XrefKind::Table);
        b.minimal_document();
        // The minimal document fills objects 1 to 4, making this dictionary object 5, which the
        // signature tests expect.
        b.add("<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange " + range + " /Contents <" +
              contents + "> >>");
        // Object 6 holds the integer 7, read by the indirect-element cases.
        b.add("7");
        return b.build();
    };
    const std::string probe = build(0);
    // Choosing last = size - third + delta makes third + last equal the file size plus delta; with
    // a 1500-byte probe, third 200 and delta 0, last is 1300 and the range ends at byte 1500.
    return build(static_cast<long>(probe.size()) - third + end_delta);
}

// Two uppercase hex digits per byte, high nibble first, as the dictionary's Contents string
// expects.
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

TEST(Signatures, ByteRangeMustReachTheEndOfTheFile) {
    const std::string contents = hex(pkcs7(true, 1));
    struct Case {
        const char* name;
        std::string range;
        long delta;
        bool invalid;
    };
    // Ending at or past the file end is accepted. Ending before the final LF, not starting at 0, a
    // third element overlapping the first part, an indirect element whose value differs from the
    // 200 used in the calculation, a missing element and a negative number are each flagged.
    const Case cases[] = {
        {"exactly to the end", "[0 100 200 {}]", 0, false},
        {"beyond the end", "[0 100 200 {}]", 5, false},
        // The file ends in "%%EOF\n" and no revision follows: the end-of-line is uncovered.
        {"before the final end-of-line", "[0 100 200 {}]", -1, true},
        {"inside the final marker", "[0 100 200 {}]", -2, true},
        {"not from the start", "[10 90 200 {}]", 0, true},
        {"third before second", "[0 300 200 {}]", 0, true},
        {"indirect element", "[0 100 6 0 R {}]", 0, true},  // object 6 is 7, not 200
        {"three elements", "[0 100 {}]", 0, true},
        {"negative", "[0 -100 200 {}]", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = inspect_bytes(signed_file(c.range, c.delta, contents, 200));
        EXPECT_EQ(s.invalid_signature_byte_ranges.size(), c.invalid ? 1u : 0u);
        // Every case carries a well-formed structure with certificates and one signer, so no
        // certificate or signer finding may appear.
        EXPECT_TRUE(s.invalid_signature_certificates.empty());
        EXPECT_TRUE(s.invalid_signature_signer_counts.empty());
    }
    // An indirect integer passes when it fits: object 6 holds 7.
    const auto indirect = inspect_bytes(signed_file("[0 5 6 0 R {}]", 0, contents, 7));
    EXPECT_TRUE(indirect.invalid_signature_byte_ranges.empty());
}

// A document signed in its first revision and updated incrementally afterwards: the signature
// covers the file as it was when signed.
TEST(Signatures, ByteRangeMayEndAtTheEndOfAnEarlierRevision) {
    const std::string contents = hex(pkcs7(true, 1));
    // The last number is again ten digits wide, so positions found in the probe hold for every
    // build.
    const auto build = [&](long last) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%010ld", last);
        PdfBuilder b(/*version=*/"1.7", testing::XrefKind::Table);
        b.minimal_document();
        b.add(std::string("<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 100 200 ") + digits +
              "] /Contents <" + contents + "> >>");
        b.start_update();
        b.add("(validation data added after signing)");
        return b.build();
    };
    const std::string probe = build(0);
    // The probe must contain two %%EOF markers, the first ending the signed revision.
    const auto first_eof = probe.find("%%EOF");
    ASSERT_NE(first_eof, std::string::npos);
    ASSERT_NE(probe.find("%%EOF", first_eof + 5), std::string::npos);
    const long after_marker = static_cast<long>(first_eof) + 5;
    // The byte right after the first marker is its LF, so after_marker and after_marker + 1 are
    // the two accepted ends.
    ASSERT_EQ(probe[static_cast<std::size_t>(after_marker)], '\n');
    struct Case {
        const char* name;
        long end;
        bool invalid;
    };
    const Case cases[] = {
        {"right after %%EOF", after_marker, false},
        {"after the end-of-line of %%EOF", after_marker + 1, false},
        {"inside the marker", after_marker - 1, true},
        {"inside the later revision", after_marker + 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The range's third element is 200, so the last number is the wanted end minus 200.
        const auto s = inspect_bytes(build(c.end - 200));
        EXPECT_EQ(s.invalid_signature_byte_ranges.size(), c.invalid ? 1u : 0u);
    }
}

TEST(Signatures, Pkcs7WithoutCertificateAndTwoSigners) {
    // No certificates and two signers make object 5 fail both the certificate and the signer-count
    // check.
    const auto bad = inspect_bytes(signed_file("[0 100 200 {}]", 0, hex(pkcs7(false, 2)), 200));
    EXPECT_EQ(bad.invalid_signature_certificates, std::vector<PdfObjectId>{id_of(5)});
    EXPECT_EQ(bad.invalid_signature_signer_counts, std::vector<PdfObjectId>{id_of(5)});
    // Contents that do not parse are not judged.
    const auto junk = inspect_bytes(signed_file("[0 100 200 {}]", 0, "DEADBEEF", 200));
    EXPECT_TRUE(junk.invalid_signature_certificates.empty());
    EXPECT_TRUE(junk.invalid_signature_signer_counts.empty());
}

// ---------------------------------------------------------------------------------------------
// Rules

std::vector<std::string> rule_ids(const ValidationFailures& failures) {
    std::vector<std::string> out;
    for (const auto& f : failures.entries) out.push_back(f.rule_id);
    return out;
}

// Every list and flag is filled with distinct object ids 12 to 20, so each rule entry can be
// traced back to the field that produced it.
StreamSafetySummary everything() {
    StreamSafetySummary s;
    s.external_stream_entries = {{{"F", "FFilter"}, {12, 0}}, {{"FDecodeParms"}, {13, 0}}};
    s.lzw_filters = {{14, 0}};
    s.invalid_filters_pdfa2 = {{14, 0}, {15, 0}};
    s.xref_streams = {{16, 0}, {17, 0}};
    s.invalid_lengths = {{18, 0}};
    s.invalid_eol_markers = {{18, 0}, {19, 0}};
    s.has_odd_hex_string = true;
    s.has_invalid_xref_subsection_spacing = true;
    s.has_invalid_xref_eol = true;
    s.has_invalid_indirect_object_syntax = true;
    s.invalid_signature_byte_ranges = {{20, 0}};
    s.invalid_signature_certificates = {{20, 0}};
    s.invalid_signature_signer_counts = {{20, 0}};
    return s;
}

TEST(StreamSafetyRules, OrderAndProfiles) {
    ContentStreamFindings content;
    content.has_non_hex_character = true;
    content.inline_image_invalid_filter_context = "page 1/inline image";

    ValidationFailures a1;
    validate_stream_safety(ValidationProfile::PdfA1b, everything(), content, a1);
    // PDF/A-1b gets LZW, xref-stream and subsection-spacing rules but no filter, signature or
    // inline-image rules.
    EXPECT_EQ(rule_ids(a1),
              (std::vector<std::string>{"PDFA1B-STREAM-EXTERNAL-DATA-001", "PDFA1B-STREAM-LZW-001",
                                        "PDFA1B-XREF-STREAM-001", "PDFA1B-HEX-STRING-LENGTH-001",
                                        "PDFA1B-HEX-STRING-CHARACTERS-001",
                                        "PDFA1B-XREF-SUBSECTION-SPACING-001", "PDFA1B-XREF-EOL-001",
                                        "PDFA1B-INDIRECT-OBJECT-SYNTAX-001",
                                        "PDFA1B-STREAM-LENGTH-001", "PDFA1B-STREAM-EOL-001"}));
    EXPECT_EQ(a1.entries[0].message,
              "stream object 12 0 contains F, FFilter; stream object 13 0 contains FDecodeParms");
    // A rule with several objects carries no object_id and names them in its message; a rule with
    // one object, such as the LZW entry for 14, carries its id.
    EXPECT_FALSE(a1.entries[0].object_id);
    EXPECT_EQ(a1.entries[1].object_id, (PdfObjectId{14, 0}));
    EXPECT_FALSE(a1.entries[2].object_id);
    EXPECT_EQ(a1.entries[8].object_id, (PdfObjectId{18, 0}));
    EXPECT_FALSE(a1.entries[9].object_id);
    // 2 + 1 + 2 + 5 flags + 1 + 2
    EXPECT_EQ(a1.failed_checks, 13u);

    ValidationFailures a2;
    validate_stream_safety(ValidationProfile::PdfA2b, everything(), content, a2);
    // PDF/A-2b swaps the LZW rule for the general filter rule, adds the signature and inline-image
    // rules, and drops the xref-stream and subsection-spacing rules.
    EXPECT_EQ(rule_ids(a2),
              (std::vector<std::string>{
                  "PDFA1B-STREAM-EXTERNAL-DATA-001", "PDFA1B-STREAM-FILTER-001",
                  "PDFA1B-SIGNATURE-BYTERANGE-001", "PDFA1B-SIGNATURE-CERTIFICATE-001",
                  "PDFA1B-SIGNATURE-SIGNER-COUNT-001", "PDFA1B-INLINE-IMAGE-FILTER-001",
                  "PDFA1B-HEX-STRING-LENGTH-001", "PDFA1B-HEX-STRING-CHARACTERS-001",
                  "PDFA1B-XREF-EOL-001", "PDFA1B-INDIRECT-OBJECT-SYNTAX-001",
                  "PDFA1B-STREAM-LENGTH-001", "PDFA1B-STREAM-EOL-001"}));
    EXPECT_EQ(a2.entries[1].message,
              "a parsed stream declares a filter that PDF/A-2 and PDF/A-3 do not permit, "
              "including LZWDecode");
    EXPECT_EQ(a2.entries[2].object_id, (PdfObjectId{20, 0}));
    EXPECT_EQ(a2.entries[5].message,
              "page 1/inline image declares a filter that PDF/A-2 and PDF/A-3 do not permit");

    ValidationFailures ua;
    validate_stream_safety(ValidationProfile::PdfUa1, everything(), content, ua);
    // The PDF/UA-1 profile gets none of these rules.
    EXPECT_TRUE(ua.is_empty());
}

TEST(StreamSafetyRules, XrefSectionWithoutListedObjectCountsOnce) {
    StreamSafetySummary s;
    // The section flag alone, with no listed xref-typed object, still gives one entry with a
    // general message and one failed check.
    s.has_xref_stream = true;
    ValidationFailures out;
    validate_stream_safety(ValidationProfile::PdfA1a, s, ContentStreamFindings{}, out);
    ASSERT_EQ(out.entries.size(), 1u);
    EXPECT_EQ(out.entries[0].message, "the document contains an xref stream");
    EXPECT_EQ(out.failed_checks, 1u);
    ValidationFailures clean;
    validate_stream_safety(ValidationProfile::PdfA1b, StreamSafetySummary{},
                           ContentStreamFindings{}, clean);
    EXPECT_TRUE(clean.is_empty());
}

// ---------------------------------------------------------------------------------------------
// Whole runs

std::set<std::string> stream_rule_ids(const std::string& bytes, ValidationProfile profile) {
    const auto report = validate_bytes_with_mode(bytes, profile, {}, ValidationMode::Exhaustive);
    EXPECT_TRUE(report) << report.error().display();
    std::set<std::string> out;
    if (!report) return out;
    for (const auto& f : report->failures) {
        // The profile prefix up to the first hyphen is cut, so PDFA1B-STREAM-LZW-001 becomes
        // STREAM-LZW-001 and runs under different profiles compare directly.
        const std::string id = f.rule_id.substr(f.rule_id.find('-') + 1);
        if (id.starts_with("STREAM-") || id.starts_with("SIGNATURE-")) out.insert(id);
    }
    return out;
}

TEST(StreamSafetyRun, LzwPerProfileAndSignaturesOnlyFromPdfA2) {
    PdfBuilder b(/*version=*/"1.4", testing::XrefKind::Table);
    b.minimal_document();
    b.add_stream("<< >>", "lzw data", {.filters = {"LZWDecode"}});
    // A byte range of [0 1 2 3] cannot reach the file end, while the well-formed structure with
    // certificates and one signer passes the other signature checks.
    b.add("<< /Type /Sig /ByteRange [0 1 2 3] /Contents <" + hex(pkcs7(true, 1)) + "> >>");
    const std::string bytes = b.build();
    EXPECT_EQ(stream_rule_ids(bytes, ValidationProfile::PdfA1b),
              (std::set<std::string>{"STREAM-LZW-001"}));
    EXPECT_EQ(stream_rule_ids(bytes, ValidationProfile::PdfA2b),
              (std::set<std::string>{"STREAM-FILTER-001", "SIGNATURE-BYTERANGE-001"}));

    PdfBuilder clean(/*version=*/"1.4", testing::XrefKind::Table);
    clean.minimal_document();
    clean.add_stream("<< >>", "flate data", {.filters = {"FlateDecode"}});
    const std::string clean_bytes = clean.build();
    // A Flate stream alone raises no stream or signature rule under either profile.
    EXPECT_TRUE(stream_rule_ids(clean_bytes, ValidationProfile::PdfA1b).empty());
    EXPECT_TRUE(stream_rule_ids(clean_bytes, ValidationProfile::PdfA2b).empty());
}

}  // namespace
}  // namespace vorn
