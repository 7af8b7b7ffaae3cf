#pragma once
// The one test on a file specification that both the action inspection and the embedded-file
// name tree make: does it embed a file (/EF)? PDF/A-1 forbids that wherever the specification
// is reached from.

#include <optional>
#include <string_view>

#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

// "{label} contains an EF entry", naming the specification when `value` refers to it
// indirectly, when `value` resolves to a dictionary (or stream) with /EF.
Result<std::optional<RuleFailure>> inspect_file_spec(const LoadedDocument& doc,
                                                     const PdfObject& value, std::string_view label,
                                                     const SafetyLimits& limits);

}  // namespace vorn
