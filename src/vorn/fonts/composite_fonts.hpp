#pragma once
// Composite (Type 0) fonts: the checks made when one is recorded (its CMap's embedding,
// references, WMode and CIDs, CIDSystemInfo against its CIDFont, CIDToGIDMap), the CIDs its
// shown bytes decode to, and the CIDSet of subset CIDFonts.

#include <cstdint>
#include <optional>
#include <string>

#include "vorn/core/findings.hpp"
#include "vorn/core/result.hpp"
#include "vorn/fonts/font_scanner.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

// At recording, with the rendering mode of the font's first use.
Status inspect_composite_font(Scanner& scanner, const PdfObject& font,
                              const std::optional<PdfObjectId>& object_id,
                              const std::string& description, std::int64_t rendering_mode);
// Decodes every Type 0 use's shown bytes once; later steps read the CIDs.
Status cache_rendered_cids(Scanner& scanner);
// PDF/A: every rendered CID but 0 must be in the subset's CIDSet.
Status inspect_rendered_cid_subset_sets(Scanner& scanner);
// PDF/UA-1: every CID of the embedded program must be in it.
Status inspect_cid_subset_sets_pdfua1(Scanner& scanner);

}  // namespace vorn
