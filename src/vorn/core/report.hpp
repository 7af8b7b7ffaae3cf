#pragma once
// The report of an exhaustive run, with its counts and its multi-line text form.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/core/document.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"

namespace vorn {

struct ValidationCounts {
    std::uint64_t total = 0;
    std::uint64_t passed = 0;
    std::uint64_t failed = 0;
};

struct ValidationCheckCounts {
    std::uint64_t failed = 0;
};

struct ValidationReport {
    // The path as given by the caller (raw bytes on Linux); shown lossily as UTF-8.
    std::optional<ByteString> source;
    ValidationProfile profile = ValidationProfile::PdfA1b;
    bool is_compliant = true;
    ValidationCounts rules;
    ValidationCheckCounts checks;
    PdfDocument document;
    std::vector<ValidationFailure> failures;

    ValidationReport with_source(ByteString path) && {
        source = std::move(path);
        return std::move(*this);
    }
    std::string display() const;
};

}  // namespace vorn
