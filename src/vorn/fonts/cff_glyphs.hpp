#pragma once
// The glyph checks of fonts with CFF programs: the bytes a Type1C font renders against its
// glyphs and /Widths, and the CIDs a CIDFontType0C descendant renders against its glyphs and
// /W and /DW.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "vorn/core/bytes.hpp"
#include "vorn/core/result.hpp"
#include "vorn/fonts/cff_programs.hpp"
#include "vorn/fonts/font_scanner.hpp"
#include "vorn/fonts/truetype_fonts.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

// The width a simple font declares for a byte: its /Widths entry as the 32-bit number a reader
// keeps (nothing for an entry that is not a number), and for a byte /Widths does not cover
// (or without a /Widths array) `missing_width`. Nothing without an integer /FirstChar.
Result<std::optional<double>> widths_entry(Scanner& scanner, const std::optional<PdfObject>& widths,
                                           std::optional<std::int64_t> first_char,
                                           std::uint8_t byte, double missing_width);

// The descriptor's /MissingWidth, the width of every code /Widths leaves out (ISO 32000-1
// Table 122): 0 when absent or not a number.
Result<double> missing_width(Scanner& scanner, const PdfObject& font);

// `object` is the /FontFile3 entry as written (a reference caches the program by its id). With
// `opentype` the program is the stream's `CFF ` table, and null when it has none.
Result<std::shared_ptr<const CachedCffProgram>> cached_cff_program(Scanner& scanner,
                                                                   const PdfObject& object,
                                                                   const PdfObject& stream,
                                                                   bool opentype = false);

// The program under a descriptor's /FontFile3 when that is a stream of the given /Subtype, or
// an OpenType font with CFF outlines, whose `CFF ` table is read as that subtype would be.
Result<std::optional<std::shared_ptr<const CachedCffProgram>>> descriptor_cff_program(
    Scanner& scanner, const PdfObject& descriptor, ByteView subtype);

Status inspect_rendered_cff_type1_glyphs(Scanner& scanner);

}  // namespace vorn
