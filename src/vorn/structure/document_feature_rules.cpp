#include "vorn/structure/document_feature_rules.hpp"

#include <vector>

#include "vorn/core/aggregation.hpp"

namespace vorn {

void validate_document_features(ValidationProfile profile, const DocumentFeatureSummary& features,
                                ValidationFailures& failures) {
    if (!is_pdfa_2_or_3(profile)) return;
    struct Row {
        const std::vector<RuleFailure>* list;
        const char* rule_id;
    };
    const Row table[] = {
        {&features.permissions_with_invalid_keys, "PDFA1B-PERMS-ENTRIES-001"},
        {&features.signature_refs_with_digest_keys, "PDFA1B-SIGNATURE-REFERENCE-001"},
    };
    for (const Row& row : table) aggregate_failures(*row.list, row.rule_id, failures);
}

}  // namespace vorn
