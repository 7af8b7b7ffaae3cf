#pragma once
// What PDF/A asks of JPEG 2000 image data, read from the bytes by our own parser: the number
// of colour channels, the colour specification boxes (their count, methods, APPROX flags and
// enumerated colour space) and the bit depths. The data is hostile: every length and count is
// checked against the bytes actually present, nothing is allocated by a declared size, and
// the nesting of boxes is bounded, so a walk costs at most one pass over the data.

#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/core/bytes.hpp"

namespace vorn {

// Superboxes nested deeper than this are not entered; real files nest two or three levels.
inline constexpr std::size_t kMaxJp2BoxNesting = 32;

struct Jpeg2000Facts {
    // The data could be judged: a JP2 file (any box walk), or a bare codestream with a usable
    // SIZ segment.
    bool judged = false;
    std::optional<std::uint16_t> channels;
    std::uint64_t color_specifications = 0;
    std::uint64_t approx_one = 0;
    std::vector<std::uint8_t> methods;
    // The EnumCS of the last enumerated colour specification.
    std::optional<std::uint32_t> enumerated_color_space;
    // Depths in bits; 128 for an ihdr that declares per-component depths (BPC 255).
    std::vector<unsigned> bit_depths;
};

// The JP2 box walk from offset 0: ihdr and colr boxes are read, jp2h and jp2c entered. A box
// whose length is below 8 (the special values 0 and 1 included) or that runs past its
// container ends the walk.
void parse_jp2_boxes(ByteView data, Jpeg2000Facts& facts);

// A bare codestream (starting with the SOC marker) from its SIZ segment, else a JP2 file.
Jpeg2000Facts read_jpeg2000(ByteView data);

}  // namespace vorn
