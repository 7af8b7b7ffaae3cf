/*
 * Exercises the loading layer below the driver: text-string decoding, ICC header parsing,
 * information-dictionary and catalog-metadata extraction, ASCIIHex decoding, reference resolution,
 * load failures, decode ceilings and the object-count limit. Fixtures come from PdfBuilder and are
 * loaded with Loaded or load_ok. prepare_for_validation yields the normalized summary;
 * attach_object_metadata is a separate later step that adds per-object XMP packets only for PDF/A
 * profiles.
 */
#include <gtest/gtest.h>

#include "cpp/model/pdf_builder_fixture.hpp"
#include "vorn/engine/loading.hpp"
#include "vorn/metadata/xmp_packet.hpp"
#include "vorn/model/decoders.hpp"
#include "vorn/model/summary.hpp"

namespace vorn {
namespace {

using testing::EncodedStream;
using testing::MinimalOptions;
using testing::PdfBuilder;

// Strings starting with FE FF decode as UTF-16BE; a dangling odd byte or an unpaired high
// surrogate each give one U+FFFD, and a surrogate pair gives one four-byte UTF-8 character. After
// an EF BB BF prefix the rest is taken as UTF-8. Any other string maps byte by byte, with an
// unmapped byte such as 7F becoming U+FFFD.
TEST(TextStrings, Encodings) {
    using namespace std::string_view_literals;
    EXPECT_EQ(decode_text_string("\xFE\xFF\x00\x41"sv), "A");
    EXPECT_EQ(decode_text_string("\xFE\xFF\x00\x41\x00"sv), "A\xEF\xBF\xBD");  // odd byte
    EXPECT_EQ(decode_text_string("\xFE\xFF\xD8\x00\x00\x41"sv),
              "\xEF\xBF\xBD"
              "A");
    EXPECT_EQ(decode_text_string("\xFE\xFF\xD8\x3D\xDE\x00"sv), "\xF0\x9F\x98\x80");
    EXPECT_EQ(decode_text_string("\xEF\xBB\xBF\xC3\xA9"sv), "\xC3\xA9");
    EXPECT_EQ(decode_text_string("\x80"sv), "\xE2\x80\xA2");  // bullet
    EXPECT_EQ(decode_text_string("\xA0"sv), "\xE2\x82\xAC");  // euro sign
    EXPECT_EQ(decode_text_string("\x7F"sv), "\xEF\xBF\xBD");
    EXPECT_EQ(decode_text_string("\xE9"sv), "\xC3\xA9");
}

// Fewer than 20 bytes yields no header. Byte 8 is the major version and the high nibble of byte 9
// the minor, so 0x10 gives 2.1. Bytes 12 to 15 hold the device class and 16 to 19 the colour
// space.
TEST(IccHeader, ParsesOnlyFromTwentyBytes) {
    EXPECT_FALSE(IccHeader::parse(std::string(19, '\0')));
    std::string bytes(20, '\0');
    bytes[8] = 2;
    bytes[9] = 0x10;
    bytes.replace(12, 8, "mntrRGB ");
    const auto h = IccHeader::parse(bytes);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->device_class, "mntr");
    EXPECT_EQ(h->color_space, "RGB ");
    EXPECT_EQ(h->version_major, 2);
    EXPECT_EQ(h->version_minor, 1);
    EXPECT_TRUE(h->conforms_to_pdfa_1_input_profile());
}

TEST(Summary, InformationDictionaryAndDisplayTexts) {
    PdfBuilder b;
    MinimalOptions options;
    options.info = {{"Title", "(Report\\000)"},        {"Author", "3"},
                    {"Subject", "[1 2.5 /N]"},         {"Keywords", "true"},
                    {"CreationDate", "(D:2020\\000)"}, {"Trapped", "/True"},
                    {"Creator", "<< /A 1 /B 2 >>"}};
    b.minimal_document(options);
    const Loaded doc = load_ok(b.build());
    // Alongside the info map, the trailer ID is returned; the builder's trailer carries one here.
    const auto [info, id] = extract_info(doc.get(), {});
    EXPECT_TRUE(id.has_value());
    // A trailing NUL is dropped from Title, but the CreationDate string keeps its NUL (7 bytes).
    // Numbers become their text, arrays are joined with ", " and names keep their slash.
    EXPECT_EQ(info.at("Title"), "Report");
    EXPECT_EQ(info.at("Author"), "3");
    EXPECT_EQ(info.at("Subject"), "[1, 2.5, /N]");
    EXPECT_EQ(info.at("Keywords").size(), 37u);
    EXPECT_EQ(info.at("CreationDate"), std::string("D:2020\0", 7));
    // A name value for Trapped leaves no entry, and a dictionary is rendered only by its size.
    EXPECT_EQ(info.count("Trapped"), 0u);
    EXPECT_EQ(info.at("Creator"), "dictionary(size = 2)");
    // format_real always keeps at least one decimal, so 2 prints as "2.0".
    EXPECT_EQ(format_real(2.0), "2.0");
    EXPECT_EQ(format_real(0.25), "0.25");
    EXPECT_EQ(format_real(-1.5), "-1.5");
}

TEST(Summary, MetadataEntryThatIsNoStream) {
    PdfBuilder b;
    // /Metadata is a plain dictionary here. extract_xmp still returns a packet record, carrying
    // the type error as parse_error instead of failing the call.
    b.minimal_document({.catalog_extra = "/Metadata << /Type /Metadata >>"});
    const Loaded doc = load_ok(b.build());
    const auto catalog = **resolve_catalog(doc.get(), {});
    const auto xmp = extract_xmp(doc.get(), &catalog, {}, parse_xmp);
    ASSERT_TRUE(xmp);
    EXPECT_EQ(xmp->parse_error, "required object has an unexpected type: Metadata is not a stream");
    const auto flags = inspect_catalog_metadata(doc.get(), &catalog, {});
    EXPECT_TRUE(flags->present);
    EXPECT_FALSE(flags->is_stream);
}

TEST(Summary, AsciiHexStreams) {
    PdfBuilder b;
    b.minimal_document();
    // Whitespace between digits is skipped and '>' ends the data, so the result is "AB". An odd
    // final digit is padded with 0, giving "414" as "A@".
    const int good = b.add_stream("<< /Filter /ASCIIHexDecode >>", "41 4\n2>", {});
    const int odd = b.add_stream("<< /Filter /ASCIIHexDecode >>", "414", {});
    const int bad = b.add_stream("<< /Filter /ASCIIHexDecode >>", "4G", {});
    const int other = b.add_stream("<< /Filter [/ASCIIHexDecode] >>", "41", {});
    const Loaded doc = load_ok(b.build());
    // The default limit of 100 bytes is far above these outputs; passing 1 makes the two-byte
    // result exceed it.
    auto decode = [&](int n, std::uint64_t limit = 100) {
        return decode_ascii_hex_stream(doc.get(), *doc.object({std::uint32_t(n), 0}), limit);
    };
    EXPECT_EQ(**decode(good), "AB");
    EXPECT_EQ(**decode(odd), "A@");
    EXPECT_EQ(decode(bad)->error().message, "invalid ASCII hexadecimal stream");
    EXPECT_EQ(decode(good, 1)->error().message,
              "decoded stream exceeds configured limit of 1 bytes");
    // The filter given as an array is not handled by this decoder, which returns no result instead
    // of an error.
    EXPECT_FALSE(decode(other).has_value());
}

TEST(Loading, ObjectWhoseValueIsAReference) {
    PdfBuilder b;
    b.minimal_document({.catalog_extra = "/Loop 5 0 R"});
    // Object 5's value is a reference to itself; resolving it with a depth of 256 ends in
    // ReferenceDepth instead of looping.
    b.set(5, "5 0 R");
    const Loaded doc = load_ok(b.build());
    const auto catalog = *doc.object({1, 0});
    auto r = resolve(doc.get(), *catalog.get("Loop"), 256);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, PdfErrorKind::ReferenceDepth);
}

TEST(Loading, GarbageIsAParseError) {
    // Bytes with no PDF structure fail the load as Parse, which is not classed as a safety limit.
    const Loaded doc(std::string("this is not a PDF at all"));
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error().kind, PdfErrorKind::Parse);
    EXPECT_FALSE(doc.error().is_safety_limit());
}

TEST(Loading, BrokenObjectRetriesLeniently) {
    // A stream whose /Length misses "endstream": strict reading gives up on the object,
    // lenient reading recovers the length.
    PdfBuilder b;
    b.minimal_document();
    // /Length 5 is shorter than the content, so the real end is only found on the lenient retry.
    const int stream = b.add_stream("<< >>", "0 0 m 100 100 l S\n", {.length = "5"});
    const Loaded doc(b.build());
    ASSERT_TRUE(doc.ok()) << doc.error().display();
    EXPECT_TRUE(doc.object({std::uint32_t(stream), 0})->is_stream());
}

TEST(Loading, StaleCrossReferenceOffsetFailsWithoutRepair) {
    PdfBuilder b;
    b.minimal_document();
    std::string bytes = b.build();
    // Three inserted spaces shift object 3 and everything after it away from the offsets in the
    // cross-reference table, and the load ends in a Parse error.
    bytes.insert(bytes.find("3 0 obj"), "   ");
    const Loaded doc(bytes);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error().kind, PdfErrorKind::Parse);
}

Result<ValidationPreparation> prepare(const std::string& bytes, const SafetyLimits& limits) {
    return prepare_for_validation(bytes, limits);
}

// A named stream fixture whose encoded form decodes far past the configured ceiling.
struct BombCase {
    std::string_view name;
    EncodedStream stream;
};

TEST(DecodeLimits, StreamsThatInflatePastTheCeiling) {
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1 << 20;
    const BombCase cases[] = {
        {"flate chain", testing::flate_bomb(64 * testing::mib)},
        {"runlength chain", testing::runlength_bomb(64 * testing::mib)},
        {"lzw", testing::lzw_bomb(64 * testing::mib)},
    };
    // Each stream decodes to 64 MiB against a 1 MiB ceiling. As the catalog's XMP it gives
    // XmpDecodeLimit; as the output intent's DestOutputProfile it gives IccDecodeLimit. Either way
    // prepare_for_validation fails before any rule runs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            PdfBuilder b;
            b.minimal_document({.catalog_extra = "/Metadata 10 0 R"});
            b.set_stream(10, "<< /Type /Metadata /Subtype /XML >>", c.stream);
            const std::string bytes = b.build();
            const auto r = prepare(bytes, limits);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, PdfErrorKind::XmpDecodeLimit);
            EXPECT_TRUE(r.error().is_safety_limit());
        }
        {
            PdfBuilder b;
            b.minimal_document({.catalog_extra =
                                    "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 "
                                    "/DestOutputProfile 10 0 R >>]"});
            b.set_stream(10, "<< /N 3 >>", c.stream);
            const std::string bytes = b.build();
            const auto r = prepare(bytes, limits);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, PdfErrorKind::IccDecodeLimit);
        }
    }
}

// PDF/A runs read the packet of every metadata stream other objects name, once each; PDF/UA
// runs read none.
TEST(Summary, MetadataStreamsOfOtherObjects) {
    const std::string packet =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">"
        "<xmp:Rating>3</xmp:Rating></rdf:Description></rdf:RDF></x:xmpmeta>"
        "<?xpacket end=\"w\"?>";
    // Object 10 is the catalog's packet, with a pdfaid:part in place of the rating. Page and image
    // share 11, the font descriptor names the truncated packet 14, object 15 repeats 10 and object
    // 16 names the catalog, which is no stream.
    auto document = [&](const std::string& catalog_part) {
        PdfBuilder b;
        b.minimal_document({.catalog_extra = "/Metadata 10 0 R",
                            .page_extra = "/Metadata 11 0 R"});
        std::string catalog_packet = packet;
        // 26 is the length of "<xmp:Rating>3</xmp:Rating>", the element replaced by the
        // declaration.
        catalog_packet.replace(catalog_packet.find("<xmp:Rating>3</xmp:Rating>"), 26,
                               "<pdfaid:part xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">" +
                                   catalog_part + "</pdfaid:part>");
        b.set_stream(10, "<< /Type /Metadata /Subtype /XML >>", catalog_packet);
        b.set_stream(11, "<< /Type /Metadata /Subtype /XML >>", packet);
        // An image sharing the page's stream, a font descriptor with an unreadable one, a
        // dictionary naming the catalog's stream and one naming no stream.
        b.set_stream(12, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                         "/ColorSpace /DeviceGray /Metadata 11 0 R >>",
                     std::string(1, '\0'));
        b.set(13, "<< /Type /FontDescriptor /Metadata 14 0 R >>");
        b.set_stream(14, "<< /Type /Metadata /Subtype /XML >>", "<x:xmpmeta");
        b.set(15, "<< /Metadata 10 0 R >>");
        b.set(16, "<< /Metadata 1 0 R >>");
        return b.build();
    };
    // Preparation attaches no object packets, and a PdfUa1 attach adds none. A PdfA1b attach
    // yields exactly two: 11 once though two objects name it, and 14 with a parse error. The
    // catalog's 10 and the non-stream object 1 are left out.
    for (const char* part : {"1", "2"}) {
        SCOPED_TRACE(part);
        const std::string bytes = document(part);
        auto preparation = prepare_for_validation(bytes, {});
        ASSERT_TRUE(preparation);
        EXPECT_TRUE(preparation->normalized.object_xmp_packets.empty());
        ASSERT_TRUE(attach_object_metadata(*preparation, {}, ValidationProfile::PdfUa1));
        EXPECT_TRUE(preparation->normalized.object_xmp_packets.empty());
        ASSERT_TRUE(attach_object_metadata(*preparation, {}, ValidationProfile::PdfA1b));
        const auto& packets = preparation->normalized.object_xmp_packets;
        ASSERT_EQ(packets.size(), 2u);
        EXPECT_EQ(packets[0].object, (PdfObjectId{11, 0}));
        ASSERT_TRUE(packets[0].xmp);
        // xmp:Rating is predefined only for PDF/A-2 and 3, which the catalog's packet declares
        // for the whole document.
        EXPECT_EQ(packets[0].xmp->invalid_predefined_xmp_properties.size(),
                  std::string(part) == "1" ? 1u : 0u);
        EXPECT_EQ(packets[1].object, (PdfObjectId{14, 0}));
        EXPECT_FALSE(packets[1].xmp);
        EXPECT_TRUE(packets[1].parse_error);
    }

    // A stream that inflates past the ceiling ends the run as the catalog's would.
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1 << 20;
    PdfBuilder b;
    b.minimal_document({.page_extra = "/Metadata 10 0 R"});
    b.set_stream(10, "<< /Type /Metadata /Subtype /XML >>", testing::flate_bomb(8 * testing::mib));
    const std::string bytes = b.build();
    auto preparation = prepare_for_validation(bytes, limits);
    ASSERT_TRUE(preparation);
    // The page's stream is read only in the attach step, so that step, not prepare_for_validation,
    // returns XmpDecodeLimit.
    const auto status = attach_object_metadata(*preparation, limits, ValidationProfile::PdfA2b);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().kind, PdfErrorKind::XmpDecodeLimit);
}

TEST(DecodeLimits, ObjectStreamHoldingTheCatalog) {
    // Catalog and page tree are packed into an object stream with three stacked Flate filters over
    // 8 MiB of padding. They cannot be read without decoding it past the 1 MiB ceiling, so
    // preparation fails with a safety-limit error.
    PdfBuilder b(std::string("1.5"));
    b.minimal_document();
    testing::ObjectStreamOptions options;
    options.filters = {"FlateDecode", "FlateDecode", "FlateDecode"};
    options.padding = 8 * testing::mib;
    b.pack_object_stream({1, 2}, options);
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1 << 20;
    const auto r = prepare(b.build(), limits);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().is_safety_limit()) << r.error().display();
}

TEST(ObjectLimit, LoadedObjectsOverTheLimit) {
    PdfBuilder b;
    b.minimal_document({.pages = 3});
    const std::string bytes = b.build();
    SafetyLimits limits;
    limits.max_object_count = 8;  // 1 catalog, 1 tree, 3 pages, 3 contents
    EXPECT_TRUE(prepare(bytes, limits));
    // One fewer than the eight loaded objects fails preparation with TooManyObjects.
    limits.max_object_count = 7;
    const auto r = prepare(bytes, limits);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, PdfErrorKind::TooManyObjects);
}

}  // namespace
}  // namespace vorn
