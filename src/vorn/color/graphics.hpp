#pragma once
// Graphics-state findings (transparency, soft masks, blend modes, transfer functions,
// halftones, rendering intents) and the rule function that also reports the content-syntax
// rules of executed content.

#include <optional>
#include <string>
#include <vector>

#include "vorn/content/executor.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"

namespace vorn {

struct GraphicsSummary {
    std::vector<RuleFailure> failures;
};

// PDF/A profiles only. The graphics-state rules come first, then the content rules:
// undefined operators, LZW inline images and interpolated inline images.
void validate_graphics(ValidationProfile profile, const GraphicsSummary& graphics,
                       const ContentExecutionSummary& content,
                       const std::optional<std::string>& output_color_space,
                       ValidationFailures& failures);

}  // namespace vorn
