#pragma once
// Interactive form findings: fields, widgets and XFA.

#include <map>
#include <vector>

#include "vorn/core/findings.hpp"

namespace vorn {

struct FormSummary {
    std::vector<RuleFailure> failures;
};

}  // namespace vorn
