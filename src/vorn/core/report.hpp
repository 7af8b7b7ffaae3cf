#pragma once
// The report of an exhaustive run, with its counts and its multi-line text form.

#include <cstdint>
#include <map>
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

// A rule that fails on every glyph of a long document would otherwise make a report of
// millions of lines; the count of the rest says what is left out.
inline constexpr std::size_t kMaxOccurrencesPerRule = 1000;

struct ValidationReport {
    // The path as given by the caller (raw bytes on Linux); shown lossily as UTF-8.
    std::optional<ByteString> source;
    ValidationProfile profile = ValidationProfile::PdfA1b;
    bool is_compliant = true;
    ValidationCounts rules;
    ValidationCheckCounts checks;
    PdfDocument document;
    std::vector<ValidationFailure> failures;
    // Only in a report made with details: every occurrence of every failed rule in document
    // order (document-wide ones first, then page by page), at most kMaxOccurrencesPerRule per
    // rule id, and per rule id the number left out beyond that.
    bool details = false;
    std::vector<ValidationOccurrence> occurrences;
    std::map<std::string, std::uint64_t> occurrences_omitted;

    ValidationReport with_source(ByteString path) && {
        source = std::move(path);
        return std::move(*this);
    }
    std::string display() const;
};

}  // namespace vorn
