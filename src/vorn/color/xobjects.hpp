#pragma once
// Image and form XObject findings.

#include <map>
#include <vector>

#include "vorn/core/findings.hpp"

namespace vorn {

struct XObjectSummary {
    std::vector<RuleFailure> failures;
};

}  // namespace vorn
