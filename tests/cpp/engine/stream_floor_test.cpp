#include <gtest/gtest.h>

#include <string>

#include "support/pdf_builder.hpp"
#include "vorn/engine/stream_floor.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

// Two Flate pages and a stored stream count with their decoded sizes; a stream the reader
// cannot decode (DCT) and a damaged Flate stream are passed over.
TEST(StreamFloor, DecodesEveryStreamOnce) {
    PdfBuilder b;
    b.minimal_document({.pages = 2,
                        .contents = {std::string(100, 'a'), std::string(50, 'b')},
                        .content_filters = {"FlateDecode"}});
    b.add_stream("<< >>", std::string(7, 'c'));
    b.add_stream("<< /Filter /DCTDecode >>", std::string(20, '\xff'));
    b.add_stream("<< /Filter /FlateDecode >>", "not deflate data");
    const std::string file = b.build();

    const auto floor = decode_every_stream(file, SafetyLimits{});
    ASSERT_TRUE(floor) << floor.error().display();
    EXPECT_EQ(floor->streams, 3u);
    EXPECT_EQ(floor->decoded_bytes, 157u);

    EXPECT_FALSE(decode_every_stream("not a PDF", SafetyLimits{}));
}

}  // namespace
}  // namespace vorn
