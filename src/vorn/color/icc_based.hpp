#pragma once
// ICC-based colour, DeviceN and Separation spaces and device colour use, judged against the output intent.

#include <map>
#include <vector>

#include "vorn/core/findings.hpp"

namespace vorn {

struct IccBasedSummary {
    std::vector<RuleFailure> failures;
};

}  // namespace vorn
