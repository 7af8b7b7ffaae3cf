#pragma once
// Graphics-state findings: transfer functions, rendering intents, halftones and HTP, and
// transparency (soft masks, transparency groups, blend modes, constant alpha) in the graphics
// states, XObjects and pages that content used, plus a scan of every dictionary of the file
// for halftone entries. Its rule function (color_rules.cpp) also reports the content rules of
// executed content (undefined operators and inline-image filters and interpolation).

#include <optional>
#include <string>
#include <vector>

#include "vorn/content/executor.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

struct GraphicsSummary {
    std::vector<RuleFailure> transfer_functions;
    std::vector<RuleFailure> transfer_functions_2;
    std::vector<RuleFailure> rendering_intents;
    std::vector<RuleFailure> extgstate_soft_masks;
    std::vector<RuleFailure> xobject_soft_masks;
    std::vector<RuleFailure> transparency_groups;
    std::vector<RuleFailure> pages_with_transparency_missing_cs;
    // Outside Normal and Compatible.
    std::vector<RuleFailure> blend_modes;
    // Outside the standard separable and non-separable blend modes.
    std::vector<RuleFailure> blend_modes_pdfa2;
    std::vector<RuleFailure> stroke_alpha;
    std::vector<RuleFailure> fill_alpha;
    std::vector<RuleFailure> extgstate_htp;
    std::vector<RuleFailure> halftone_types;
    std::vector<RuleFailure> halftone_names;
    std::vector<RuleFailure> halftone_transfer_functions;
};

// `pages` numbers pages from 1 in list order, as the content execution does.
Result<GraphicsSummary> inspect_graphics(const LoadedDocument& document,
                                         const ContentExecutionSummary& content,
                                         const std::vector<PageEntry>& pages,
                                         const SafetyLimits& limits);

}  // namespace vorn
