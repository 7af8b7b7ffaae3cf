#pragma once
// Findings on stream data (external data, filters, lengths, end-of-line markers) and signatures.

#include <map>
#include <vector>

#include "vorn/core/findings.hpp"

namespace vorn {

struct StreamSafetySummary {
    std::vector<RuleFailure> failures;
};

}  // namespace vorn
