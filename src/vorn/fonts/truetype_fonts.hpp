#pragma once
// Simple TrueType fonts and Type 2 CIDFonts against their embedded programs: the /Encoding,
// /Flags and cmap rules checked when a TrueType font is recorded, the glyph and width checks
// of the bytes and CIDs content renders, and the .notdef checks of PDF/A and PDF/UA-1 over
// the shown text of every font kind that names its glyphs without a program.

#include <cstddef>
#include <optional>
#include <string>

#include "vorn/core/bytes.hpp"
#include "vorn/core/result.hpp"
#include "vorn/fonts/cid_metrics.hpp"
#include "vorn/fonts/font_scanner.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

struct TrueTypeCmapSummary {
    std::size_t record_count = 0;
    bool has_symbol = false;   // a (3,0) record
    bool has_unicode = false;  // a (3,1) record
};

// The cmap records of the descriptor's /FontFile2 program; none when there is no program the
// font-table reader accepts or its cmap table cannot hold the records it declares.
Result<std::optional<TrueTypeCmapSummary>> truetype_cmap_summary(Scanner& scanner,
                                                                 const PdfObject& descriptor);

struct TrueTypeEncoding {
    std::optional<ByteString> base_name;
    bool has_differences = false;
    bool differences_compliant = true;
};

Result<TrueTypeEncoding> truetype_encoding(Scanner& scanner, const PdfObject& font);

// /CIDToGIDMap of a Type 2 CIDFont: Identity, a stream's bytes, or unavailable.
Result<CidToGidMap> resolve_cid_to_gid_map(Scanner& scanner, const PdfObject& cid_font);

// When a TrueType font is recorded.
Status inspect_truetype_font(Scanner& scanner, const PdfObject& font,
                             const std::optional<PdfObjectId>& object_id,
                             const std::string& description);
// Inspection steps over all recorded uses.
Status inspect_rendered_notdef_glyphs(Scanner& scanner);
Status inspect_pdfua1_notdef_glyphs(Scanner& scanner);
Status inspect_rendered_truetype_glyphs(Scanner& scanner);
Status inspect_rendered_cidfont_glyphs(Scanner& scanner);

// "{:.3}": exactly three digits after the decimal point.
std::string format_width(double value);

}  // namespace vorn
