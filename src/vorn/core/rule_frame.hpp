#pragma once
// Every rule is evaluated here, in one fixed order per profile, over the document summary
// and the inspectors' summaries. Inspectors only collect findings; this frame turns them
// into report entries through a few aggregation operations.

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "vorn/core/document.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/options.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/model/pipeline.hpp"

namespace vorn {

// The (object id, message) of the one entry a non-empty list of findings becomes.
std::pair<std::optional<PdfObjectId>, std::string> joined_failure(
    std::span<const RuleFailure> invalid);
void aggregate_failures(std::span<const RuleFailure> invalid, std::string_view rule_id,
                        ValidationFailures& failures);
void aggregate_failures_with_location(std::span<const RuleFailure> invalid,
                                      std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label,
                                      ValidationFailures& failures);

template <class T>
std::optional<T> only(std::span<const T> items) {
    if (items.size() != 1) return std::nullopt;
    return items.front();
}

ValidationFailures collect_validation_failures(const PdfDocument& document,
                                               const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage);

// Document-level rules that belong to no inspector.
void validate_viewer_preferences(const DocumentFeatureSummary& features,
                                 ValidationFailures& failures);
void validate_pdf_specifications(ValidationProfile profile,
                                 std::span<const RuleFailure> document_file_specs,
                                 std::span<const RuleFailure> action_file_specs,
                                 ValidationFailures& failures);

}  // namespace vorn
