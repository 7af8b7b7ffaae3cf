#pragma once
// Findings on actions of the catalog, pages, annotations, fields and outlines, and the file
// specifications they reach.

#include <map>
#include <vector>

#include "vorn/core/findings.hpp"

namespace vorn {

struct ActionSummary {
    std::vector<RuleFailure> file_specs_with_embedded_files;
};

}  // namespace vorn
