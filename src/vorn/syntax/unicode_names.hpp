#pragma once
// Names a reader shows or matches as text must be UTF-8 once their #xx escapes are resolved
// (PDF/A-2 and PDF/A-3). This unit walks everything reachable from the pages' resources and
// finds font names (BaseFont) and colourant names (Separation, DeviceN) that are not.
// Names used only inside content are not looked at; structure-type names are the structure
// unit's, and both lists meet in one rule.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

// Sorted by description, then object id (none first), without repeated entries.
struct UnicodeNameSummary {
    std::vector<RuleFailure> failures;
};

Result<UnicodeNameSummary> inspect_unicode_names(const LoadedDocument& document,
                                                 const std::vector<PageEntry>& pages,
                                                 const SafetyLimits& limits);

// The walk from one value; `depth` counts containers and references followed. The visited
// set lives for the whole run, so an object reached from several pages is checked once,
// under the id of the first reference that reached it.
Status inspect_unicode_name_object(const LoadedDocument& document, const PdfObject& value,
                                   std::optional<PdfObjectId> current, const SafetyLimits& limits,
                                   std::uint64_t depth, std::set<PdfObjectId>& visited,
                                   std::vector<RuleFailure>& failures);

}  // namespace vorn
