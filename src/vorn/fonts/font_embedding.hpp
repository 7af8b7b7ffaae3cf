#pragma once
// Findings about the fonts that content uses: dictionaries, embedding and the embedded
// programs, and the rule function that walks them in a fixed table order.

#include <vector>

#include "vorn/content/executor.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

struct FontEmbeddingSummary {
    std::vector<RuleFailure> failures;
    // Every embedded CMap stream of the file, whether a font uses it or not.
    std::vector<RuleFailure> oversized_cmap_cids;
    // Carried over from content execution: the font rules report graphics-state nesting.
    std::vector<RuleFailure> excessive_graphics_state_nesting;
};

// The font inspection of a run. The font dictionaries and programs are inspected by the font
// units as they land; what content execution found is carried over now. The scan of embedded
// CMap streams runs even when content uses no font at all.
Result<FontEmbeddingSummary> inspect_font_embedding(const LoadedDocument& document,
                                                    const ContentExecutionSummary& execution,
                                                    const SafetyLimits& limits);

// PDF/A profiles: one entry per non-empty list of the font table, in table order.
void validate_font_dictionaries(ValidationProfile profile, const FontEmbeddingSummary& summary,
                                ValidationFailures& failures);

}  // namespace vorn
