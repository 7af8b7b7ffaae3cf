// libFuzzer entry: arbitrary bytes through the JPEG 2000 reader, as a bare codestream and as
// a JP2 box walk. The reader must never read outside the data, whatever the lengths, counts
// and nesting claim; any sanitizer report is a defect.

#include <cstddef>
#include <cstdint>

#include "vorn/color/jpeg2000.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vorn::ByteView bytes(reinterpret_cast<const char*>(data), size);
    const vorn::Jpeg2000Facts facts = vorn::read_jpeg2000(bytes);
    // Every recorded item stands for bytes that were present.
    if (facts.bit_depths.size() > size || facts.methods.size() > size) __builtin_trap();
    vorn::Jpeg2000Facts walked;
    vorn::parse_jp2_boxes(bytes, walked);
    return 0;
}
