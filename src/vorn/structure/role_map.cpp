#include "vorn/structure/role_map.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

constexpr std::array<std::string_view, 49> kStandardTypes = {
    "Document", "Part",    "Art",   "Sect",      "Div",     "BlockQuote", "Caption",
    "TOC",      "TOCI",    "Index", "NonStruct", "Private", "P",          "H",
    "H1",       "H2",      "H3",    "H4",        "H5",      "H6",         "L",
    "LI",       "Lbl",     "LBody", "Table",     "TR",      "TH",         "TD",
    "THead",    "TBody",   "TFoot", "Span",      "Quote",   "Note",       "Reference",
    "BibEntry", "Code",    "Link",  "Annot",     "Ruby",    "RB",         "RT",
    "RP",       "Warichu", "WT",    "WP",        "Figure",  "Formula",    "Form",
};

std::optional<std::string_view> standard_type(ByteView name) {
    const auto found = std::find(kStandardTypes.begin(), kStandardTypes.end(), name);
    if (found == kStandardTypes.end()) return std::nullopt;
    return *found;
}

}  // namespace

bool is_standard_structure_type(ByteView name) { return standard_type(name).has_value(); }

StructureTypeResolver::StructureTypeResolver(const RoleMap& mappings, std::uint64_t max_steps)
    : resolves_standard_(max_steps > 0) {
    if (max_steps == 0) return;
    // The mappings form a graph in which every key has one successor. Each key is walked
    // until a standard name, a name without a mapping, an already settled key or a name of
    // the current walk (a cycle); then the walk's names are settled from its end backwards,
    // so every key is walked once.
    struct Settled {
        std::optional<std::string_view> type;
        std::uint64_t steps = 0;
        bool cycle = false;  // the walk came back to one of its own names
    };
    std::map<ByteView, Settled> settled;
    for (const auto& entry : mappings) {
        if (settled.count(entry.first)) continue;
        std::vector<ByteView> path;
        std::map<ByteView, std::size_t> on_path;
        Settled end;
        ByteView current = entry.first;
        while (true) {
            if (const auto standard = standard_type(current)) {
                end = Settled{standard, 0};
                break;
            }
            if (const auto known = settled.find(current); known != settled.end()) {
                end = known->second;
                break;
            }
            const auto next = mappings.find(ByteString(current));
            if (on_path.count(current)) {
                end.cycle = true;
                break;
            }
            if (next == mappings.end()) break;
            on_path.emplace(current, path.size());
            path.push_back(current);
            current = next->second;
        }
        for (auto name = path.rbegin(); name != path.rend(); ++name) {
            if (end.type) end.steps = saturating_add(end.steps, 1);
            settled[*name] = end;
        }
    }
    for (const auto& [name, result] : settled) {
        if (result.type && result.steps < max_steps)
            resolved_.emplace(ByteString(name), *result.type);
        if (result.cycle) cyclic_.emplace(name);
    }
}

std::optional<std::string_view> StructureTypeResolver::resolved_standard_type(
    ByteView source) const {
    if (!resolves_standard_) return std::nullopt;
    if (const auto standard = standard_type(source)) return standard;
    const auto found = resolved_.find(source);
    if (found == resolved_.end()) return std::nullopt;
    return found->second;
}

bool StructureTypeResolver::runs_into_cycle(ByteView source) const {
    return resolves_standard_ && cyclic_.count(source) != 0;
}

bool role_map_has_cycle(const RoleMap& mappings, std::uint64_t max_steps) {
    if (max_steps == 0) return false;
    // Standard names are followed too, so that a standard type mapped round to itself through
    // other names is a cycle; a standard type mapped straight to itself only restates what it
    // is and is not one. Every key is walked once; a cycle counts when a walk starting on it
    // returns to its start within `max_steps` names, i.e. when it is shorter than `max_steps`.
    std::set<ByteView> done;
    for (const auto& entry : mappings) {
        if (done.count(entry.first)) continue;
        std::map<ByteView, std::uint64_t> on_path;
        std::vector<ByteView> path;
        ByteView current = entry.first;
        while (true) {
            if (const auto seen = on_path.find(current); seen != on_path.end()) {
                if (path.size() - seen->second < max_steps) return true;
                break;
            }
            if (done.count(current)) break;
            const auto next = mappings.find(ByteString(current));
            if (next == mappings.end()) break;
            if (next->second == current && is_standard_structure_type(current)) break;
            on_path.emplace(current, path.size());
            path.push_back(current);
            current = next->second;
        }
        done.insert(path.begin(), path.end());
    }
    return false;
}

Result<RoleMapSummary> inspect_role_map(const LoadedDocument& document, const PdfObject& value,
                                        const SafetyLimits& limits) {
    RoleMapSummary summary;
    auto resolved = resolve_optional(document, value, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value() || !(*resolved)->has_dictionary()) return summary;
    const PdfObject& map = **resolved;
    std::uint64_t visited = 0;
    for (const ByteString& key : map.keys()) {
        if (visited++ >= limits.max_object_count) break;
        const auto entry = map.get(key);
        if (!entry) continue;
        auto target = resolve_optional(document, *entry, limits.max_reference_depth);
        if (!target) return std::move(target).error();
        if (!target->has_value()) continue;
        if (auto name = (*target)->as_name()) summary.mappings[key] = std::move(*name);
    }
    for (const auto& [key, target] : summary.mappings) {
        if (is_standard_structure_type(key) && key != target) {
            summary.has_standard_remap = true;
            break;
        }
    }
    summary.has_cycle = role_map_has_cycle(summary.mappings, limits.max_object_count);
    return summary;
}

}  // namespace vorn
