#pragma once
// Annotation findings: subtypes, flags, appearances, colours and tagging.

#include <map>
#include <vector>

#include "vorn/core/findings.hpp"

namespace vorn {

struct AnnotationSummary {
    std::vector<RuleFailure> failures;
};

}  // namespace vorn
