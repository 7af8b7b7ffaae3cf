/*
 * Turns a non-empty span of findings into one report entry. The message is always the first
 * finding's description, and an object id is kept only when the findings agree on it. The
 * single-list functions build that entry and push it to ValidationFailures together with the
 * findings themselves. The row functions walk a rule table and call them row by row, so an empty
 * row adds nothing.
 */
#include "vorn/core/aggregation.hpp"

#include "vorn/core/text_format.hpp"

namespace vorn {

std::pair<std::optional<PdfObjectId>, std::string> joined_failure(
    std::span<const RuleFailure> invalid) {
    // front() needs a non-empty span; both aggregate functions return on an empty one before
    // calling this.
    const RuleFailure& first = invalid.front();
    bool alike = true;
    for (const RuleFailure& f : invalid) {
        // A finding without an id also breaks agreement, so two findings that both lack an id give
        // no id even when their descriptions match.
        if (f.description != first.description || f.object_id != first.object_id || !f.object_id) {
            alike = false;
            break;
        }
    }
    // A single finding keeps its own object id, present or not.
    if (invalid.size() == 1) alike = true;
    return {alike ? first.object_id : std::nullopt, first.description};
}

void aggregate_failures(std::span<const RuleFailure> invalid, std::string_view rule_id,
                        ValidationFailures& failures) {
    if (invalid.empty()) return;
    auto [object_id, message] = joined_failure(invalid);
    failures.push_findings(
        failure(std::string(rule_id), std::move(message), object_id, FailureCategory::Conformance),
        finding_count(invalid), invalid);
}

void aggregate_failures_with_location(std::span<const RuleFailure> invalid,
                                      std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label,
                                      ValidationFailures& failures) {
    if (invalid.empty()) return;
    const RuleFailure& first = invalid.front();
    std::string message;
    bool alike = true;
    // Only a first finding without an id is labelled, e.g. label "page 2" gives "page 2:
    // <description>". In that case every finding must lack an id and share the description, else
    // the findings count as unlike.
    if (no_id_label && !first.object_id) {
        message = format_text("{}: {}", *no_id_label, first.description);
        for (const RuleFailure& f : invalid) {
            if (f.object_id || f.description != first.description) alike = false;
        }
    } else {
        message = first.description;
        for (const RuleFailure& f : invalid) {
            if (f.description != first.description) alike = false;
        }
    }
    std::optional<PdfObjectId> object_id;
    // Two findings "x" on object 5 keep id 5; one on 5 and one on 6, or two differing
    // descriptions, leave the entry without an id.
    if (first.object_id && alike) {
        bool same = true;
        for (const RuleFailure& f : invalid) {
            if (f.object_id != first.object_id) same = false;
        }
        if (same) object_id = first.object_id;
    }
    failures.push_findings(
        failure(std::string(rule_id), std::move(message), object_id, FailureCategory::Conformance),
        finding_count(invalid), invalid, no_id_label);
}

std::vector<RuleFailure> joined_findings(std::span<const RuleFailure> first,
                                         std::span<const RuleFailure> second) {
    std::vector<RuleFailure> all;
    all.reserve(first.size() + second.size());
    all.insert(all.end(), first.begin(), first.end());
    all.insert(all.end(), second.begin(), second.end());
    return all;
}

void aggregate_rows(std::span<const FindingsRow> rows, ValidationFailures& failures) {
    for (const FindingsRow& row : rows) aggregate_failures(row.findings, row.rule_id, failures);
}

void aggregate_rows_with_location(std::span<const FindingsRow> rows, ValidationFailures& failures) {
    for (const FindingsRow& row : rows) {
        aggregate_failures_with_location(row.findings, row.rule_id, std::nullopt, failures);
    }
}

}  // namespace vorn
