#pragma once
// Optional-content configurations: the default configuration /D and the alternatives in
// /Configs. PDF/A-2, PDF/A-3 and PDF/UA-1 want each named and free of /AS (automatic state
// changes); PDF/A-2 and PDF/A-3 also want the names distinct and every optional-content group
// listed in each /Order that is given.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

struct OptionalContentFindings {
    std::vector<RuleFailure> missing_names;
    std::vector<RuleFailure> duplicate_names;
    std::vector<RuleFailure> invalid_orders;
    std::vector<RuleFailure> as_entries;
};

// `check_names_and_order`: also look for duplicate names and /Order arrays that omit groups.
Result<OptionalContentFindings> inspect_optional_content(const LoadedDocument& doc,
                                                         const PdfObject& catalog,
                                                         const SafetyLimits& limits,
                                                         bool check_names_and_order);

// The configuration's /Name as text (invalid UTF-8 replaced), when it is a string.
Result<std::optional<std::string>> configuration_name(const LoadedDocument& doc,
                                                      const PdfObject& configuration,
                                                      const SafetyLimits& limits);

// Every indirect reference among `values`, descending into arrays written inline; nothing is
// resolved.
void collect_object_references(const PdfObject& values, std::set<PdfObjectId>& ids);

}  // namespace vorn
