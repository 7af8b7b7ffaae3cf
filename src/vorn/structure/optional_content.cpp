/*
 * Inspects the catalog's /OCProperties in two passes. The first pass gathers the configurations,
 * with /D first when it is present and then each dictionary in /Configs, and the set of group
 * references listed in /OCGs. The second pass judges each configuration by its position in that
 * list. A configuration adds at most one finding to each list. An error from resolving any entry
 * ends the inspection and is passed back, while entries of the wrong type are passed over without
 * a finding.
 */
#include "vorn/structure/optional_content.hpp"

#include <utility>

#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

// Only a failed resolution is an error. A missing /Name and one that is not a string both give an
// empty optional.
Result<std::optional<std::string>> configuration_name(const LoadedDocument& doc,
                                                      const PdfObject& configuration,
                                                      const SafetyLimits& limits) {
    auto name = resolved_entry(doc, configuration, "Name", limits.max_reference_depth);
    if (!name) return std::move(name).error();
    if (!name->has_value()) return std::optional<std::string>();
    const auto bytes = (*name)->as_string();
    if (!bytes) return std::optional<std::string>();
    return std::optional<std::string>(utf8_lossy(*bytes));
}

// For example, /Order [ref1 [ref2 ref3]] gives {1, 2, 3}. A reference to an array is recorded as
// an id and is not followed into.
void collect_object_references(const PdfObject& values, std::set<PdfObjectId>& ids) {
    // Inline arrays nest only as deep as the file's own syntax, which the reader bounds; an
    // explicit stack keeps even that off the call stack.
    std::vector<PdfObject> pending{values};
    while (!pending.empty()) {
        const PdfObject array = std::move(pending.back());
        pending.pop_back();
        // Counts down from size-1 to 0 and stops before wrapping, so an empty array runs no
        // iteration. The results go into a set, so scan order never changes them.
        for (std::size_t i = array.size(); i-- > 0;) {
            PdfObject item = array.at(i);
            if (item.is_reference()) {
                ids.insert(item.reference_id());
            } else if (item.is_array()) {
                pending.push_back(std::move(item));
            }
        }
    }
}

Result<OptionalContentFindings> inspect_optional_content(const LoadedDocument& doc,
                                                         const PdfObject& catalog,
                                                         const SafetyLimits& limits,
                                                         bool check_names_and_order) {
    const std::uint64_t depth = limits.max_reference_depth;
    OptionalContentFindings out;
    auto properties = resolved_entry(doc, catalog, "OCProperties", depth);
    if (!properties) return std::move(properties).error();
    // An absent /OCProperties, or one that is not a dictionary, gives empty findings rather than
    // an error.
    if (!properties->has_value() || !(*properties)->is_dictionary()) return out;
    const PdfObject& oc = **properties;

    std::vector<PdfObject> configurations;
    auto d = resolved_entry(doc, oc, "D", depth);
    if (!d) return std::move(d).error();
    // Pushed before /Configs, so /D is configuration 0 in every message.
    if (d->has_value() && (*d)->is_dictionary()) configurations.push_back(**d);
    auto configs = resolved_entry(doc, oc, "Configs", depth);
    if (!configs) return std::move(configs).error();
    if (configs->has_value() && (*configs)->is_array()) {
        const PdfObject& array = **configs;
        for (std::size_t i = 0; i < array.size(); ++i) {
            auto item = resolve_optional(doc, array.at(i), depth);
            if (!item) return std::move(item).error();
            // Non-dictionary items are dropped here, so the numbers in messages count only the
            // dictionaries taken.
            if (item->has_value() && (*item)->is_dictionary()) configurations.push_back(**item);
        }
    }

    std::set<PdfObjectId> groups;
    auto ocgs = resolved_entry(doc, oc, "OCGs", depth);
    if (!ocgs) return std::move(ocgs).error();
    if (ocgs->has_value() && (*ocgs)->is_array()) {
        const PdfObject& array = **ocgs;
        for (std::size_t i = 0; i < array.size(); ++i) {
            const PdfObject item = array.at(i);
            // Only indirect references become groups. The /Order check compares ids, so a group
            // written inline could never match.
            if (item.is_reference()) groups.insert(item.reference_id());
        }
    }

    std::set<std::string> names;
    for (std::size_t c = 0; c < configurations.size(); ++c) {
        const PdfObject& configuration = configurations[c];
        auto name = configuration_name(doc, configuration, limits);
        if (!name) return std::move(name).error();
        // An empty /Name counts as missing. Missing names are reported whether or not
        // `check_names_and_order` is set.
        if (!name->has_value() || (*name)->empty()) {
            out.missing_names.push_back(RuleFailure{
                format_text("optional-content configuration {} has no nonempty /Name", c), {}});
        } else if (check_names_and_order && !names.insert(**name).second) {
            out.duplicate_names.push_back(RuleFailure{
                format_text("optional-content configuration {} duplicates /Name {}", c, **name),
                {}});
        }
        // Mere presence of /AS is a finding, whatever its value.
        if (contains_key(configuration, "AS")) {
            out.as_entries.push_back(
                RuleFailure{format_text("optional-content configuration {} contains /AS", c), {}});
        }
        // No /Order means nothing to check. An /Order that does not resolve to an array is also
        // passed over without a finding.
        if (!check_names_and_order || !configuration.get("Order")) continue;
        auto order = resolved_entry(doc, configuration, "Order", depth);
        if (!order) return std::move(order).error();
        if (!order->has_value() || !(*order)->is_array()) continue;
        std::set<PdfObjectId> listed;
        collect_object_references(**order, listed);
        // Stops at the first group that is not listed, so each configuration gets at most one
        // /Order finding. An empty /OCGs never produces one.
        for (const PdfObjectId& group : groups) {
            if (listed.count(group) == 0) {
                out.invalid_orders.push_back(RuleFailure{
                    format_text("optional-content configuration {} /Order omits an OCG", c), {}});
                break;
            }
        }
    }
    return out;
}

}  // namespace vorn
