/*
 * Walks a structure element's /K, which holds one kid or an array of them. Each kid that resolves
 * to a dictionary with a name /S is handed to a visitor, and the walk stops at the visitor's first
 * true answer. any_direct_structure_kid builds on this walk by applying a predicate to each kid's
 * type as resolved through the role map. A resolution error stops the walk and is returned.
 */
#include "vorn/structure/structure_kids.hpp"

#include "vorn/model/resolution.hpp"

namespace vorn {

Result<bool> for_each_structure_kid(const LoadedDocument& document, const PdfObject& element,
                                    const SafetyLimits& limits, const StructureKidVisitor& visit) {
    const std::uint64_t depth = limits.max_reference_depth;
    const auto entry = element.get("K");
    if (!entry) return false;
    auto kids = resolve_optional(document, *entry, depth);
    if (!kids) return std::move(kids).error();
    if (!kids->has_value()) return false;

    // Visits one item; true when the visitor asked to stop.
    auto visit_item = [&](const PdfObject& item) -> Result<bool> {
        auto kid = resolve_optional(document, item, depth);
        if (!kid) return std::move(kid).error();
        // A kid that is not a dictionary, such as an integer MCID, is skipped without stopping the
        // walk.
        if (!kid->has_value() || !(*kid)->is_dictionary()) return false;
        auto type = resolved_name(document, **kid, "S", depth);
        if (!type) return std::move(type).error();
        // A dictionary without a name /S, such as a marked-content reference, is skipped in the
        // same way.
        if (!*type) return false;
        StructureKid structure_kid{std::move(**kid), std::nullopt, std::move(**type)};
        if (item.is_reference()) structure_kid.object_id = item.reference_id();
        return visit(structure_kid);
    };

    const PdfObject& value = **kids;
    if (!value.is_array()) {
        // A single kid written by reference keeps its id.
        return visit_item(entry->is_reference() ? *entry : value);
    }
    const std::uint64_t count = value.size();
    // Items beyond `max_object_count` are never visited, and the walk then reports that it did not
    // stop.
    for (std::uint64_t i = 0; i < count && i < limits.max_object_count; ++i) {
        auto stopped = visit_item(value.at(static_cast<std::size_t>(i)));
        if (!stopped) return stopped;
        if (*stopped) return true;
    }
    return false;
}

Result<bool> any_direct_structure_kid(const LoadedDocument& document, const PdfObject& element,
                                      const StructureTypeResolver& types,
                                      const SafetyLimits& limits,
                                      const StructureTypePredicate& predicate) {
    return for_each_structure_kid(
        document, element, limits, [&](const StructureKid& kid) -> Result<bool> {
            // A kid whose type does not resolve reaches the predicate as an empty optional.
            return predicate(types.resolved_standard_type(kid.structure_type));
        });
}

}  // namespace vorn
