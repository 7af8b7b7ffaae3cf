#pragma once
// Findings about the fonts that content uses: dictionaries, embedding and the embedded programs.

#include <map>
#include <vector>

#include "vorn/core/findings.hpp"

namespace vorn {

struct FontEmbeddingSummary {
    std::vector<RuleFailure> failures;
};

}  // namespace vorn
