// libFuzzer entry: arbitrary bytes as a CFF font set. Our INDEX, DICT, FDSelect and
// charstring readers and the font-table reader's view of the program face hostile data
// directly; any crash, leak, hang or sanitizer report is a defect.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/fonts/cff_programs.hpp"
#include "vorn/fonts/font_programs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vorn::ByteView bytes(reinterpret_cast<const char*>(data), size);

    static vorn::FontTableReader reader;
    const auto parsed = reader.cff_program(bytes);
    std::vector<std::uint32_t> glyphs = {0, 1, 2, 3, 50, 150, 65535};
    if (parsed) {
        for (const auto& [cid, glyph] : parsed->glyph_by_cid) {
            glyphs.push_back(glyph);
            if (glyphs.size() > 24) break;
        }
    }
    for (const std::uint32_t glyph : glyphs) {
        (void)vorn::cff_cid_glyph_width(bytes, glyph);
        (void)vorn::cff_type1_glyph_width(bytes, glyph);
        (void)vorn::cff_fd_select(bytes, size / 2, glyph);
    }
    (void)vorn::cff_font_matrix_scale(bytes);
    (void)vorn::cff_dict(bytes);
    if (const auto index = vorn::cff_index(bytes, 0); index && index->elements.size() >= 2) {
        // Element 0 as a charstring, the rest as its subroutines.
        const std::vector<vorn::ByteView> subroutines(index->elements.begin() + 1,
                                                      index->elements.end());
        (void)vorn::cff_charstring_width_with_subroutines(index->elements[0], 0, 0, subroutines,
                                                          subroutines);
    }
    (void)vorn::cff_charstring_width(bytes, 0, 0);
    return 0;
}
