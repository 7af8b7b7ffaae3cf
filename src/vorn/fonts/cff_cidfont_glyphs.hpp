#pragma once
// Rendered CIDs of Type 0 fonts whose descendant is a CID-keyed CFF font (CIDFontType0),
// checked against the embedded CIDFontType0C program: .notdef, glyph presence and widths
// against /W and /DW. The TrueType-based descendants are truetype_fonts'.

#include "vorn/core/result.hpp"
#include "vorn/fonts/font_scanner.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

// `use` is the Type 0 font's use (its distinct rendered CIDs decoded), `descendant` its first
// descendant, resolved to a dictionary. Findings go to the scanner's notdef_glyphs,
// missing_truetype_glyphs and inconsistent_truetype_widths.
Status inspect_rendered_cff_cidfont_glyphs(Scanner& scanner, const Scanner::FontUse& use,
                                           const PdfObject& descendant);

}  // namespace vorn
