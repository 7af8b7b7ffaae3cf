/*
 * Reports whether a file specification value embeds a file, returning a failure labelled with the
 * caller's text, no failure, or an error from resolving the value.
 */
#include "vorn/structure/file_specs.hpp"

#include <string>
#include <utility>

#include "vorn/core/text_format.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

Result<std::optional<RuleFailure>> inspect_file_spec(const LoadedDocument& doc,
                                                     const PdfObject& value, std::string_view label,
                                                     const SafetyLimits& limits) {
    std::optional<PdfObjectId> id;
    // The id is taken before resolving, so only an indirectly referenced specification is named. A
    // direct one yields a finding with no id.
    if (value.is_reference()) id = value.reference_id();
    auto resolved = resolve_optional(doc, value, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    // A dangling reference, a non-dictionary or a dictionary without /EF gives an empty optional,
    // which is distinct from an error result.
    if (!resolved->has_value() || !(*resolved)->has_dictionary() ||
        !contains_key(**resolved, "EF")) {
        return std::optional<RuleFailure>();
    }
    return std::optional<RuleFailure>(
        RuleFailure{format_text("{} contains an EF entry", label), id});
}

}  // namespace vorn
