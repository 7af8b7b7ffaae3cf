#pragma once
// The font rules: each finding list of the font inspection mapped to its rule id, per
// profile family, in a fixed order. Under PDF/A-1 two lists share a rule id, so one id can
// appear twice in a report.

#include <vector>

#include "vorn/content/executor.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/fonts/font_embedding.hpp"

namespace vorn {

// PDF/A: the dictionary, CMap, CID and program rules, one entry per non-empty list.
// Graphics-state nesting is found by content execution and reported among them.
void validate_font_dictionaries(ValidationProfile profile, const FontEmbeddingSummary& summary,
                                const ContentExecutionSummary& content,
                                ValidationFailures& failures);
// PDF/A: the ToUnicode mapping and reserved-value rules of the level A and U profiles.
void validate_unicode_mappings(ValidationProfile profile, const FontEmbeddingSummary& summary,
                               ValidationFailures& failures);
// PDF/A-2 and 3: Private Use Area text (level A) and .notdef glyphs.
void validate_unicode_pua_and_notdef(ValidationProfile profile, const FontEmbeddingSummary& summary,
                                     ValidationFailures& failures);
// PDF/A: fonts drawn without an embedded program.
void validate_font_embedding(const std::vector<RuleFailure>& unembedded,
                             ValidationFailures& failures);
// PDF/UA-1: every font rule in its order.
void validate_pdfua1_fonts(const FontEmbeddingSummary& summary, ValidationFailures& failures);

}  // namespace vorn
