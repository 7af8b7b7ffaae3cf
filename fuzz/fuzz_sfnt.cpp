// libFuzzer entry: arbitrary bytes through our own sfnt reader: the table directory, every cmap
// subtable format, the Unicode, symbolic and Mac Roman lookups and the horizontal metrics.
// Whatever the offsets, counts and lengths claim, the reader must never read outside the data;
// any sanitizer report is a defect.

#include <cstddef>
#include <cstdint>

#include "vorn/fonts/truetype_programs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vorn::ByteView bytes(reinterpret_cast<const char*>(data), size);
    const auto font = vorn::RawTrueType::parse(bytes);
    if (!font) return 0;
    // Codes taken from the data itself reach the mapped ranges far more often than constants.
    std::uint32_t seed = size > 16 ? static_cast<std::uint8_t>(data[size - 1]) : 0x41;
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t code = i < 4 ? 0x20 + seed % 0x60 : (seed * 2654435761u) % 0x110000;
        seed = seed * 1103515245u + 12345u;
        if (const auto glyph = font->glyph_index(code)) (void)font->glyph_hor_advance(*glyph);
        const auto byte = static_cast<std::uint8_t>(code);
        if (const auto glyph = font->glyph_index_for_symbolic_byte(byte)) {
            (void)font->glyph_hor_advance(*glyph);
        }
        (void)font->glyph_index_for_mac_roman_code(byte);
    }
    if (font->cmap) {
        for (const auto& record : font->cmap->records) {
            // Records point anywhere: each subtable is read through its own bounds.
            if (record.subtable.data() != nullptr &&
                (record.subtable.data() < bytes.data() ||
                 record.subtable.data() + record.subtable.size() > bytes.data() + size)) {
                __builtin_trap();
            }
            (void)vorn::cmap_glyph_index(record.subtable, 0xF041);
            (void)vorn::cmap_glyph_index(record.subtable, 0x10000 + (size & 0xFF));
        }
    }
    if (font->glyph_count) {
        (void)font->glyph_hor_advance(*font->glyph_count - 1u);
        (void)font->glyph_hor_advance(*font->glyph_count);
    }
    return 0;
}
