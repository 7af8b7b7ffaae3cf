/*
 * Reads the JPEG 2000 facts PDF/A judges from raw image bytes: a bare codestream from its SIZ
 * marker segment, anything else as a walk over JP2 boxes. Both paths fill one Jpeg2000Facts and
 * stop at the first length or count the bytes present cannot back, keeping what was gathered until
 * then.
 */
#include "vorn/color/jpeg2000.hpp"

namespace vorn {
namespace {

std::uint8_t byte_at(ByteView data, std::size_t pos) {
    return static_cast<std::uint8_t>(data[pos]);
}

// Big-endian reads with no bounds check of their own: callers must first make sure pos + 1 (be16)
// or pos + 3 (be32) lies inside data.
std::uint32_t be16(ByteView data, std::size_t pos) {
    return (std::uint32_t{byte_at(data, pos)} << 8) | byte_at(data, pos + 1);
}

std::uint32_t be32(ByteView data, std::size_t pos) {
    return (be16(data, pos) << 16) | be16(data, pos + 2);
}

// The low seven bits hold the depth minus one and the top bit is dropped, so 0x07 and 0x87 both
// give 8, and 0xFF gives 128.
unsigned depth_of(std::uint8_t bpc) { return (bpc & 0x7Fu) + 1; }

void read_codestream(ByteView data, Jpeg2000Facts& facts) {
    constexpr std::size_t kMinimumLsiz = 38;
    const std::size_t marker = data.find("\xFF\x51", 2);
    if (marker == ByteView::npos || data.size() - marker < 4) return;
    const std::size_t lsiz = be16(data, marker + 2);
    // Lsiz counts itself but not the marker, so the segment ends at marker + 2 + Lsiz; at least 38
    // keeps the component count at marker + 38 inside it.
    if (lsiz < kMinimumLsiz || data.size() - marker < 2 + lsiz) return;
    const std::size_t segment_end = marker + 2 + lsiz;
    const std::uint32_t components = be16(data, marker + 38);
    // Every component's Ssiz byte must be inside the segment: three bytes per component after
    // the fixed part, so the count is checked against the bytes present before any is read.
    if (components > 0 && marker + 40 + 3 * (std::size_t{components} - 1) >= segment_end) return;
    facts.judged = true;
    facts.channels = static_cast<std::uint16_t>(components);
    for (std::size_t k = 0; k < components; ++k) {
        facts.bit_depths.push_back(depth_of(byte_at(data, marker + 40 + 3 * k)));
    }
}

}  // namespace

void parse_jp2_boxes(ByteView data, Jpeg2000Facts& facts) {
    facts.judged = true;
    // The ends of the superboxes being walked, innermost last; the data is the outermost.
    std::vector<std::size_t> ends = {data.size()};
    std::size_t pos = 0;
    while (!ends.empty()) {
        const std::size_t end = ends.back();
        if (pos >= end) {
            ends.pop_back();
            continue;
        }
        if (end - pos < 8) return;
        const std::uint32_t length = be32(data, pos);
        if (length < 8 || length > end - pos) return;
        const ByteView type = data.substr(pos + 4, 4);
        const std::size_t box = pos;
        pos += length;
        // The length tests keep every read inside the box: ihdr needs NC at box + 16 and BPC at
        // box + 18, colr needs METH at box + 8 and APPROX at box + 10, and EnumCS (box + 11 to box
        // + 14) only when longer than 14.
        if (type == "ihdr" && length > 18) {
            facts.channels = static_cast<std::uint16_t>(be16(data, box + 16));
            facts.bit_depths.push_back(depth_of(byte_at(data, box + 18)));
        } else if (type == "colr" && length > 10) {
            const std::uint8_t method = byte_at(data, box + 8);
            ++facts.color_specifications;
            facts.methods.push_back(method);
            if (byte_at(data, box + 10) == 1) ++facts.approx_one;
            if (length > 14 && method == 1) facts.enumerated_color_space = be32(data, box + 11);
        } else if ((type == "jp2h" || type == "jp2c") && ends.size() <= kMaxJp2BoxNesting) {
            ends.push_back(pos);
            pos = box + 8;
        }
    }
}

Jpeg2000Facts read_jpeg2000(ByteView data) {
    Jpeg2000Facts facts;
    if (data.size() >= 2 && byte_at(data, 0) == 0xFF && byte_at(data, 1) == 0x4F) {
        read_codestream(data, facts);
    } else {
        parse_jp2_boxes(data, facts);
    }
    return facts;
}

}  // namespace vorn
