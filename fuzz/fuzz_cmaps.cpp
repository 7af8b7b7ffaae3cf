// libFuzzer entry: arbitrary bytes as a CMap program and as a ToUnicode CMap. The parsers
// face hostile streams directly; any crash, leak, hang or sanitizer report is a defect, and
// the mapping limit is an expected result.

#include <cstddef>
#include <cstdint>
#include <set>

#include "vorn/fonts/cmaps.hpp"
#include "vorn/fonts/unicode_cmap.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vorn::ByteView bytes(reinterpret_cast<const char*>(data), size);

    std::set<vorn::ByteString> active;
    auto parsed = vorn::parse_cmap_with_bases(bytes, active, 0);
    if (parsed) {
        const auto decoder = vorn::CmapDecoder::parsed(std::move(*parsed));
        // The program's own bytes serve as shown text: they hit its codes often.
        (void)decoder.decode(bytes.substr(0, 256));
        (void)decoder.codes(bytes.substr(0, 256));
    }
    (void)vorn::cmap_maximal_cid(bytes);
    (void)vorn::cmap_content_wmode(bytes);
    (void)vorn::cmap_bytes_system_info(bytes);
    (void)vorn::cmap_usecmap_name(bytes);

    vorn::SafetyLimits limits;
    limits.max_unicode_cmap_mappings = 200000;
    auto unicode = vorn::UnicodeCmap::parse(bytes, limits);
    if (unicode && unicode->has_value()) {
        const vorn::UnicodeCmap& map = **unicode;
        for (std::size_t i = 0; i + 2 <= size && i < 64; ++i) {
            const vorn::ByteView code = bytes.substr(i, 1 + i % 2);
            (void)map.maps_usable(code);
            (void)map.maps_pua(code);
            (void)map.value(code);
        }
    }
    return 0;
}
