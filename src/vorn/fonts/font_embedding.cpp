#include "vorn/fonts/font_embedding.hpp"

#include "vorn/core/aggregation.hpp"
#include "vorn/fonts/cmaps.hpp"

namespace vorn {

Result<FontEmbeddingSummary> inspect_font_embedding(const LoadedDocument& document,
                                                    const ContentExecutionSummary& execution,
                                                    const SafetyLimits& limits) {
    FontEmbeddingSummary summary;
    summary.excessive_graphics_state_nesting = execution.excessive_graphics_state_nesting;
    auto oversized = inspect_all_embedded_cmap_cids(document, limits);
    if (!oversized) return std::move(oversized).error();
    summary.oversized_cmap_cids = std::move(*oversized);
    return summary;
}

void validate_font_dictionaries(ValidationProfile profile, const FontEmbeddingSummary& summary,
                                ValidationFailures& failures) {
    if (is_pdfua(profile)) return;
    struct Row {
        const std::vector<RuleFailure>* list;
        const char* rule_id;
    };
    const Row table[] = {
        {&summary.oversized_cmap_cids, "PDFA1B-CMAP-MAX-CID-001"},
        {&summary.excessive_graphics_state_nesting, "PDFA1B-GRAPHICS-STATE-NESTING-001"},
    };
    for (const Row& row : table) {
        if (row.list->empty()) continue;
        auto [object_id, message] = joined_failure(*row.list);
        failures.push_with_check_count(
            failure(row.rule_id, std::move(message), object_id, FailureCategory::Conformance),
            row.list->size());
    }
}

}  // namespace vorn
