#pragma once
// Findings at both levels: a RuleFailure found by an inspector, and a ValidationFailure
// reported for a rule. Only the rule frame turns the first into the second.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
    // The page the finding is on, counted from 1, where the walk that made it knows; when it
    // does not, the page is found from the object or the location label, and only for a
    // caller who asked where failures are.
    std::optional<std::uint32_t> page = std::nullopt;
    // How many findings the entry stands for: more than one only in a list summarised by
    // push_finding.
    std::uint64_t times = 1;

    friend bool operator==(const RuleFailure&, const RuleFailure&) = default;
};

// Appends `finding` to `list`. With `summarise`, for a list that only becomes a report entry
// and whose places nobody asked for, the list keeps what the entry is made of: the first
// finding, one finding that differs from it in text or object, and how many findings each
// stands for. A page of content can make a finding per operator; summarised, a document of
// any length keeps two.
void push_finding(std::vector<RuleFailure>& list, RuleFailure finding, bool summarise);
// push_finding for a finding whose description is `parts` joined, built only when the list
// keeps it: a summarised list mostly only counts, and a page of content can make a finding
// per operator.
void push_finding_parts(std::vector<RuleFailure>& list,
                        std::initializer_list<std::string_view> parts,
                        std::optional<PdfObjectId> object_id, bool summarise);
// The number of findings a list stands for.
std::uint64_t finding_count(std::span<const RuleFailure> findings);

struct ValidationFailure {
    std::string rule_id;
    std::string message;
    std::optional<PdfObjectId> object_id;
    FailureCategory category = FailureCategory::Conformance;
    // The page of the entry's first occurrence; known only in a report made with details.
    std::optional<std::uint32_t> page = std::nullopt;

    std::string display() const;
    friend bool operator==(const ValidationFailure&, const ValidationFailure&) = default;
};

ValidationFailure failure(std::string rule_id, std::string message,
                          std::optional<PdfObjectId> object_id, FailureCategory category);

// One place where a failed rule's condition holds: an object or a page, or the document for a
// rule about the document as a whole. A report entry stands for one or more of them.
struct ValidationOccurrence {
    std::string rule_id;
    std::string message;
    std::optional<PdfObjectId> object_id;
    std::optional<std::uint32_t> page = std::nullopt;
    FailureCategory category = FailureCategory::Conformance;
    // The index of the entry it belongs to among the entries of its run.
    std::size_t entry = 0;

    friend bool operator==(const ValidationOccurrence&, const ValidationOccurrence&) = default;
};

struct ValidationFailures {
    std::vector<ValidationFailure> entries;
    std::uint64_t failed_checks = 0;
    // Set by a caller who asked where failures are: every push then also records the places
    // the entry stands for. Rule functions need not know; they push as always.
    bool keep_occurrences = false;
    std::vector<ValidationOccurrence> occurrences;

    // An entry that is its own single occurrence (a rule about the document, or one that
    // judged a single object).
    void push(ValidationFailure f) { push_with_check_count(std::move(f), 1); }
    void push_with_check_count(ValidationFailure f, std::uint64_t n);
    // An entry standing for `findings`, one occurrence each. A finding without an object id
    // is worded with `no_id_label` in front when one is given, as the entry itself is.
    void push_findings(ValidationFailure f, std::uint64_t n, std::span<const RuleFailure> findings,
                       std::optional<std::string_view> no_id_label = std::nullopt);
    // An entry standing for the objects `ids`, each an occurrence with the entry's message.
    void push_objects(ValidationFailure f, std::uint64_t n, std::span<const PdfObjectId> ids);
    bool is_empty() const { return entries.empty(); }
};

}  // namespace vorn
