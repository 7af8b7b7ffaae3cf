#include "vorn/content/content_streams.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pdf_builder.hpp"
#include "vorn/engine/pipeline.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

constexpr std::string_view kTen = "0 0 m S\n%x";  // 10 bytes of content

// One page whose Contents entry is written as given; objects 4 and 5 are 10-byte streams.
std::string page_with_contents(const std::string& contents) {
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents " + contents + " >>");
    b.add_stream("<< >>", kTen);
    b.add_stream("<< >>", kTen);
    b.trailer().ids = std::make_pair("a", "b");
    return b.build();
}

Status check(const std::string& bytes, const SafetyLimits& limits) {
    auto preparation = prepare_for_validation(bytes, limits);
    EXPECT_TRUE(preparation) << preparation.error().display();
    if (!preparation) return preparation.error();
    return check_content_limits(*preparation, limits);
}

std::optional<PdfErrorKind> error_kind(const Status& status) {
    if (status) return std::nullopt;
    return status.error().kind;
}

TEST(ContentLimits, PerStreamLimitAtAndPastItsValue) {
    SafetyLimits limits;
    limits.max_decoded_stream_size = 10;
    EXPECT_EQ(error_kind(check(page_with_contents("4 0 R"), limits)), std::nullopt);
    limits.max_decoded_stream_size = 9;
    const Status past = check(page_with_contents("4 0 R"), limits);
    EXPECT_EQ(error_kind(past), PdfErrorKind::ContentDecodeLimit);
    EXPECT_EQ(past.error().numbers[0], 9u);
}

TEST(ContentLimits, TotalCountsEachStreamOnce) {
    SafetyLimits limits;
    limits.max_total_decoded_content_size = 20;
    EXPECT_EQ(error_kind(check(page_with_contents("[4 0 R 5 0 R]"), limits)), std::nullopt);
    limits.max_total_decoded_content_size = 19;
    EXPECT_EQ(error_kind(check(page_with_contents("[4 0 R 5 0 R]"), limits)),
              PdfErrorKind::TotalContentDecodeLimit);
    // The same stream listed twice is decoded and counted once.
    limits.max_total_decoded_content_size = 10;
    EXPECT_EQ(error_kind(check(page_with_contents("[4 0 R [4 0 R]]"), limits)), std::nullopt);
}

TEST(ContentLimits, DecodingFailures) {
    SafetyLimits limits;
    limits.max_decoded_stream_size = 1024 * 1024;
    const auto bomb = testing::flate_bomb(8 * 1024 * 1024, 2);
    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>");
    b.add_stream("<< >>", bomb);
    EXPECT_EQ(error_kind(check(b.build(), limits)), PdfErrorKind::ContentDecodeLimit);

    // Undecodable data stands in for itself, within the limit; past it, it is a limit error.
    PdfBuilder c;
    c.add("<< /Type /Catalog /Pages 2 0 R >>");
    c.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    c.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>");
    c.set_raw(4,
              "4 0 obj\n<< /Length 11 /Filter /FlateDecode >>\nstream\nnot deflate\nendstream\n"
              "endobj\n");
    const std::string undecodable = c.build();
    limits.max_decoded_stream_size = 11;
    EXPECT_EQ(error_kind(check(undecodable, limits)), std::nullopt);
    limits.max_decoded_stream_size = 10;
    EXPECT_EQ(error_kind(check(undecodable, limits)), PdfErrorKind::ContentDecodeLimit);
}

TEST(ContentLimits, NestingAndCycles) {
    SafetyLimits limits;
    limits.max_reference_depth = 2;
    EXPECT_EQ(error_kind(check(page_with_contents("[[4 0 R]]"), limits)), std::nullopt);
    EXPECT_EQ(error_kind(check(page_with_contents("[[[4 0 R]]]"), limits)),
              PdfErrorKind::ReferenceDepth);

    PdfBuilder b;
    b.add("<< /Type /Catalog /Pages 2 0 R >>");
    b.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R >>");
    b.add("[4 0 R]");  // an array that contains itself
    EXPECT_EQ(error_kind(check(b.build(), SafetyLimits{})), PdfErrorKind::ReferenceDepth);
}

// Stream 4 of the one-page document, loaded as validation loads it, for the cache tests.
class ContentCache : public ::testing::Test {
protected:
    void SetUp() override {
        auto prepared = prepare_for_validation(bytes_, {});
        ASSERT_TRUE(prepared);
        preparation_ = std::move(*prepared);
        const auto found = doc().object({4, 0});
        ASSERT_TRUE(found);
        stream = *found;
    }
    const LoadedDocument& doc() const { return *preparation_->document; }
    PdfObject stream;

private:
    std::string bytes_ = page_with_contents("4 0 R");
    std::optional<ValidationPreparation> preparation_;
};

// What the cache holds after each use of stream 4: nothing after the first (most content
// runs once), the bytes from the second use on while they fit the keep limit; the total
// counts the stream once however often it is decoded.
TEST_F(ContentCache, KeepsStreamsUsedAgain) {
    struct Case {
        std::uint64_t keep_limit;
        bool kept_after_second_use;
    };
    for (const Case& c : {Case{1u << 20, true}, Case{10, true}, Case{9, false}}) {
        SCOPED_TRACE(c.keep_limit);
        DecodedStreamCache cache;
        cache.keep_limit = c.keep_limit;
        std::vector<DecodedBytes> uses;
        for (int i = 0; i < 3; ++i) {
            auto decoded =
                decode_content_stream_cached(doc(), stream, PdfObjectId{4, 0}, cache, {});
            ASSERT_TRUE(decoded);
            EXPECT_EQ(**decoded, kTen);
            uses.push_back(*decoded);
            if (i == 0) {
                EXPECT_TRUE(cache.streams.empty());
            }
        }
        EXPECT_EQ(cache.streams.size(), c.kept_after_second_use ? 1u : 0u);
        EXPECT_EQ(uses[1].get() == uses[2].get(), c.kept_after_second_use);
        EXPECT_EQ(cache.total, 10u);
        // Without an id nothing is cached, so every decode counts.
        ASSERT_TRUE(decode_content_stream_cached(doc(), stream, std::nullopt, cache, {}));
        EXPECT_EQ(cache.total, 20u);
    }
}

// A decode that the total limit refused counted nothing: trying the same stream again is
// refused again rather than passing as a repeated use.
TEST_F(ContentCache, RefusedDecodeIsNotCountedAsSeen) {
    SafetyLimits limits;
    limits.max_total_decoded_content_size = 9;
    DecodedStreamCache cache;
    for (int i = 0; i < 2; ++i) {
        const auto decoded =
            decode_content_stream_cached(doc(), stream, PdfObjectId{4, 0}, cache, limits);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().kind, PdfErrorKind::TotalContentDecodeLimit);
    }
    EXPECT_EQ(cache.total, 0u);
}

}  // namespace
}  // namespace vorn
