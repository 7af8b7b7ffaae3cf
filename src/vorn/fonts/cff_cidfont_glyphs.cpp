#include "vorn/fonts/cff_cidfont_glyphs.hpp"

namespace vorn {

// The CFF program reader these checks need is not here yet: until it is, CID-keyed CFF
// descendants are passed over without findings.
Status inspect_rendered_cff_cidfont_glyphs(Scanner&, const Scanner::FontUse&, const PdfObject&) {
    return {};
}

}  // namespace vorn
