#pragma once
// Graphics state findings: transparency, soft masks, blend modes, transfer functions, halftones and rendering intents.

#include <map>
#include <vector>

#include "vorn/core/findings.hpp"

namespace vorn {

struct GraphicsSummary {
    std::vector<RuleFailure> failures;
};

}  // namespace vorn
