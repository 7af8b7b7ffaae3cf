#pragma once
// Findings at both levels: a RuleFailure found by an inspector, and a ValidationFailure
// reported for a rule. Only the rule frame turns the first into the second.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vorn/core/limits.hpp"

namespace vorn {

struct PdfObjectId {
    std::uint32_t object_number = 0;
    std::uint16_t generation = 0;

    friend bool operator==(const PdfObjectId&, const PdfObjectId&) = default;
    friend auto operator<=>(const PdfObjectId&, const PdfObjectId&) = default;
};

enum class FailureCategory : std::uint8_t { Metadata, Conformance };

inline const char* category_text(FailureCategory c) {
    return c == FailureCategory::Metadata ? "Metadata" : "Conformance";
}

struct RuleFailure {
    std::string description;
    std::optional<PdfObjectId> object_id;

    friend bool operator==(const RuleFailure&, const RuleFailure&) = default;
};

struct ValidationFailure {
    std::string rule_id;
    std::string message;
    std::optional<PdfObjectId> object_id;
    FailureCategory category = FailureCategory::Conformance;

    std::string display() const;
    friend bool operator==(const ValidationFailure&, const ValidationFailure&) = default;
};

ValidationFailure failure(std::string rule_id, std::string message,
                          std::optional<PdfObjectId> object_id, FailureCategory category);

struct ValidationFailures {
    std::vector<ValidationFailure> entries;
    std::uint64_t failed_checks = 0;

    void push(ValidationFailure f) { push_with_check_count(std::move(f), 1); }
    void push_with_check_count(ValidationFailure f, std::uint64_t n) {
        entries.push_back(std::move(f));
        failed_checks = saturating_add(failed_checks, n);
    }
    bool is_empty() const { return entries.empty(); }
};

}  // namespace vorn
