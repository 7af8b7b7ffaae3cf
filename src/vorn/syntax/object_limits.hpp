#pragma once
// Implementation-limit findings over the raw file (integers, reals, strings, names, arrays,
// dictionaries, indirect objects).

#include <vector>

#include "vorn/core/findings.hpp"

namespace vorn {

struct ObjectLimitsSummary {
    std::vector<RuleFailure> failures;
};

}  // namespace vorn
