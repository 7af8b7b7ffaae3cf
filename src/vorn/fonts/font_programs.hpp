#pragma once
// Accept-or-reject answers about embedded font programs and the few facts the font rules
// read from them, through the font-table reader. The bytes are whatever a font stream
// decoded to; an unreadable program is an answer ("not accepted", nothing), never an error.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/fonts/cff_programs.hpp"

namespace vorn {

struct SfntFacts {
    std::uint32_t glyph_count = 0;
    // (platform, encoding) of the cmap subtables the reader could use, in table order.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> cmap_records;
    // Per glyph id, whether its `glyf` entry holds data. Subsets keep the glyph count of the
    // whole font and empty the glyphs they drop. Empty when the font has no `loca` table.
    std::vector<bool> glyph_has_data;
};

// One reader per font inspection: it is not shared between threads.
class FontTableReader {
public:
    FontTableReader();
    ~FontTableReader();
    FontTableReader(const FontTableReader&) = delete;
    FontTableReader& operator=(const FontTableReader&) = delete;

    // A TrueType or OpenType font.
    bool accepts_sfnt(ByteView bytes);
    // A bare CFF font set (not wrapped in an sfnt container).
    bool accepts_cff(ByteView bytes);
    std::optional<SfntFacts> sfnt_facts(ByteView bytes);
    // Glyph names, CIDs and built-in encoding of a bare CFF font set's first font; nothing
    // when the reader does not open it or it has more than 65,536 glyphs.
    std::optional<ParsedCffProgram> cff_program(ByteView bytes);

private:
    struct Library;
    // The reader's library, started on first use; null when it could not start.
    void* handle();
    std::unique_ptr<Library> library_;
};

}  // namespace vorn
