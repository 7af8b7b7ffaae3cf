#pragma once
// The options of one call and the result of the early-exit run.

#include <cstdint>
#include <optional>

#include "vorn/core/limits.hpp"
#include "vorn/core/profile.hpp"

namespace vorn {

struct ValidationOptions {
    std::optional<ValidationProfile> profile;  // absent: the document's declaration decides
    SafetyLimits limits;
    // Also find every place each failed rule's condition holds, with its page.
    bool details = false;
};

enum class ValidationMode : std::uint8_t { Exhaustive, Lazy };

struct ComplianceResult {
    bool is_compliant = false;
    ValidationProfile profile = ValidationProfile::PdfA1b;
};

}  // namespace vorn
