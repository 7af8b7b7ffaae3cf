#pragma once
// How a list of findings becomes a report entry. Most rules say "this list must be empty";
// when it is not, the whole list becomes one entry whose message is the first finding's and
// whose object id survives only when every finding names that same object. Every rule
// function uses these, so they live at the ground floor with the findings themselves.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/core/findings.hpp"

namespace vorn {

// The (object id, message) of the one entry a non-empty list of findings becomes.
std::pair<std::optional<PdfObjectId>, std::string> joined_failure(
    std::span<const RuleFailure> invalid);
void aggregate_failures(std::span<const RuleFailure> invalid, std::string_view rule_id,
                        ValidationFailures& failures);
// The same; findings without an object id are prefixed with `no_id_label` when one is given.
void aggregate_failures_with_location(std::span<const RuleFailure> invalid,
                                      std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label,
                                      ValidationFailures& failures);

// Two lists of findings that one rule reports as one entry, the first list's first.
std::vector<RuleFailure> joined_findings(std::span<const RuleFailure> first,
                                         std::span<const RuleFailure> second);

// One row of a rule table: the findings a rule reads and the id it reports them under. Rule
// functions list their rules as rows and walk them with one of the two functions below; a
// rule that does not apply to the profile reads no findings (an empty span) and so adds no
// entry, which keeps every rule in its place in the table.
struct FindingsRow {
    std::span<const RuleFailure> findings;
    std::string_view rule_id;
};

// Each row in turn, as aggregate_failures does it.
void aggregate_rows(std::span<const FindingsRow> rows, ValidationFailures& failures);
// Each row in turn, as aggregate_failures_with_location does it without a label.
void aggregate_rows_with_location(std::span<const FindingsRow> rows, ValidationFailures& failures);

// The single element of a list of exactly one, for rules that name an object only when
// exactly one is involved.
template <class T>
std::optional<T> only(std::span<const T> items) {
    if (items.size() != 1) return std::nullopt;
    return items.front();
}

}  // namespace vorn
