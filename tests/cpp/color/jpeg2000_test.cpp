/*
 * Feeds read_jpeg2000 hand-built JP2 files and bare codestreams from the samples header, then
 * compares the Jpeg2000Facts it returns. The box cases check what the walk gathers from ihdr and
 * colr boxes, and where it stops on lengths that overrun, fall below the box header, or nest past
 * kMaxJp2BoxNesting. The codestream cases check the depths read from SIZ and that malformed
 * segments leave the result unjudged.
 */
#include "vorn/color/jpeg2000.hpp"

#include <gtest/gtest.h>

#include <string>

#include "jpeg2000_samples.hpp"

namespace vorn {
namespace {

using namespace jp2;

// Holds one case's expected facts. `methods` lists the colr method bytes in order, and its size
// also serves as the expected color_specifications count.
struct BoxCase {
    const char* name;
    std::string data;
    std::optional<std::uint16_t> channels;
    std::vector<std::uint8_t> methods;
    std::uint64_t approx_one;
    std::optional<std::uint32_t> enumerated;
    std::vector<unsigned> depths;
};

TEST(Jp2Boxes, Cases) {
    // Every box case except the GIF bytes begins with the signature and file-type boxes.
    const std::string head = signature() + file_type();
    // In ihdr(3, 7) the 7 is depth minus one, so the depths read {8}, and the enumerated space
    // codes come back unchanged.
    const BoxCase cases[] = {
        {"one enumerated sRGB specification",
         head + box("jp2h", ihdr(3, 7) + colr_enumerated(16)) + box("jp2c", codestream(3, 7)),
         3,
         {1},
         0,
         16,
         {8}},
        {"two specifications, one approximating",
         head + box("jp2h", ihdr(1, 7) + colr_enumerated(17, 0) + colr_icc(1)),
         1,
         {1, 2},
         1,
         17,
         {8}},
        {"per-component depths", head + box("jp2h", ihdr(4, 255)), 4, {}, 0, std::nullopt, {128}},
        // The walk stops at the first box that does not fit; what came before stays.
        {"a box length past the end",
         head + box("jp2h", ihdr(2, 7) + colr_enumerated(19)) + length_only(1000) + "colr",
         2,
         {1},
         0,
         19,
         {8}},
        {"a superbox length past the end",
         head + length_only(0x7FFFFFFF) + "jp2h" + ihdr(3, 7),
         std::nullopt,
         {},
         0,
         std::nullopt,
         {}},
        {"a zero length",
         head + length_only(0) + "jp2h" + ihdr(3, 7),
         std::nullopt,
         {},
         0,
         std::nullopt,
         {}},
        {"an extended length",
         head + length_only(1) + "jp2h" + std::string(8, '\0') + ihdr(3, 7),
         std::nullopt,
         {},
         0,
         std::nullopt,
         {}},
        {"a length below the header",
         head + length_only(7) + "jp2h" + ihdr(3, 7),
         std::nullopt,
         {},
         0,
         std::nullopt,
         {}},
        {"an ihdr too short to read",
         head + box("jp2h", box("ihdr", std::string(10, '\3'))),
         std::nullopt,
         {},
         0,
         std::nullopt,
         {}},
        {"a colr without enumeration",
         head + box("jp2h", box("colr", std::string("\1\0\0", 3))),
         std::nullopt,
         {1},
         0,
         std::nullopt,
         {}},
        {"nested to the bound",
         head + nested("jp2h", kMaxJp2BoxNesting, ihdr(3, 7)),
         3,
         {},
         0,
         std::nullopt,
         {8}},
        {"nested one past the bound",
         head + nested("jp2h", kMaxJp2BoxNesting + 1, ihdr(3, 7)),
         std::nullopt,
         {},
         0,
         std::nullopt,
         {}},
        // Deeper superboxes are stepped over whole, so nesting costs no memory.
        {"nested beyond the bound",
         head + nested("jp2h", 100000, ihdr(3, 7)),
         std::nullopt,
         {},
         0,
         std::nullopt,
         {}},
        {"not a JPEG 2000 file", "GIF89a", std::nullopt, {}, 0, std::nullopt, {}},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Jpeg2000Facts facts = read_jpeg2000(c.data);
        // Every box case counts as judged, even non-JPEG 2000 bytes and broken lengths; only the
        // malformed codestreams below come back unjudged.
        EXPECT_TRUE(facts.judged);
        EXPECT_EQ(facts.channels, c.channels);
        EXPECT_EQ(facts.methods, c.methods);
        EXPECT_EQ(facts.color_specifications, c.methods.size());
        EXPECT_EQ(facts.approx_one, c.approx_one);
        EXPECT_EQ(facts.enumerated_color_space, c.enumerated);
        EXPECT_EQ(facts.bit_depths, c.depths);
    }
}

// A bare codestream has no boxes, so channels and depths come from SIZ and no colr method is
// listed.
TEST(Jp2Codestream, SizSegment) {
    const Jpeg2000Facts two = read_jpeg2000(codestream(2, 7));
    EXPECT_TRUE(two.judged);
    EXPECT_EQ(two.channels, 2);
    EXPECT_EQ(two.bit_depths, (std::vector<unsigned>{8, 8}));
    EXPECT_TRUE(two.methods.empty());

    // The last component's Ssiz of 15 gives depth 16, and the others give 8.
    const Jpeg2000Facts mixed = read_jpeg2000(codestream(3, 7, 15));
    EXPECT_EQ(mixed.bit_depths, (std::vector<unsigned>{8, 8, 16}));

    // Segments that cannot hold what they declare leave the codestream unjudged.
    std::string truncated = codestream(3, 7);
    // Dropping 8 bytes removes the two-byte EOC and six bytes of the three-byte component entries,
    // so the segment holds less than Lsiz declares.
    truncated.resize(truncated.size() - 8);
    // Declares 60000 components but writes only 3 entries.
    const std::string claims_more = codestream_with_count(3, 7, 60000);
    std::string short_lsiz = codestream(1, 7);
    // Lsiz sits at indexes 4 and 5, after the two two-byte markers. For one component it is 41,
    // and 30 is below the 38 bytes that Lsiz and the fixed fields take.
    short_lsiz[5] = 30;  // Lsiz below the fixed part
    for (const std::string& data :
         {truncated, claims_more, short_lsiz, std::string("\xFF\x4F\xFF\x51", 4)}) {
        EXPECT_FALSE(read_jpeg2000(data).judged);
    }
}

}  // namespace
}  // namespace vorn
