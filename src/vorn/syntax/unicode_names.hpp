#pragma once
// Names (of fonts and colourants) whose bytes are not UTF-8.

#include <map>
#include <vector>

#include "vorn/core/findings.hpp"

namespace vorn {

struct UnicodeNameSummary {
    std::vector<RuleFailure> failures;
};

}  // namespace vorn
