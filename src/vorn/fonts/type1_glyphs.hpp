#pragma once
// The glyph checks of Type 1 and Type 3 fonts: the /CharSet of Type 1 subsets against their
// programs, and the bytes Type 1 and Type 3 text renders against the program's glyphs (or
// the /CharProcs) and /Widths.

#include <memory>
#include <optional>
#include <string>

#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/fonts/font_scanner.hpp"
#include "vorn/fonts/type1_programs.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

// `object` is the /FontFile entry as written (a reference caches the program by its id).
Result<std::shared_ptr<const CachedType1Program>> cached_type1_program(Scanner& scanner,
                                                                       const PdfObject& object,
                                                                       const PdfObject& stream);
// The program under the font descriptor's /FontFile, when that is a stream.
Result<std::optional<std::shared_ptr<const CachedType1Program>>> cached_embedded_type1_program(
    Scanner& scanner, const PdfObject& font);

// The advance a glyph procedure declares with d0 or d1; decoded afresh, not cached.
Result<std::optional<double>> type3_charproc_width(const LoadedDocument& document,
                                                   const PdfObject& stream,
                                                   const SafetyLimits& limits);

// When a Type 1 font is recorded: a subset needs a /CharSet that names its program's glyphs.
Status inspect_type1_subset_font(Scanner& scanner, const PdfObject& font,
                                 const std::optional<PdfObjectId>& object_id,
                                 const std::string& description);
Status inspect_rendered_type1_glyphs(Scanner& scanner);
Status inspect_rendered_type3_glyphs(Scanner& scanner);
Status inspect_rendered_type1_subset_charsets(Scanner& scanner);

}  // namespace vorn
