#pragma once
// Structure types: the standard types of tagged PDF, the structure tree root's role map that
// maps custom types onto them, and resolving a type through that map.
//
// Resolution is bounded by a step count (a chain of mappings at least that long resolves to
// nothing), and a role map is resolved once for all its keys: a hostile map with a cycle or a
// long chain would otherwise cost its whole length for every element that uses it.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "vorn/core/bytes.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

// Custom structure type -> the type it is mapped to, ordered by bytes.
using RoleMap = std::map<ByteString, ByteString>;

struct RoleMapSummary {
    RoleMap mappings;
    // Following the mappings from some key comes back to a name already met (a custom name
    // mapped to itself included, a standard name mapped to itself not).
    bool has_cycle = false;
    // Some standard type is mapped to a name other than itself.
    bool has_standard_remap = false;
};

bool is_standard_structure_type(ByteView name);

// Resolves structure types through one role map. A name resolves to the first standard type
// reached from it through the mappings, when that takes fewer than `max_steps` lookups; a
// standard name resolves to itself even when the role map remaps it. With `max_steps` 0
// nothing resolves. The result views a static table of the standard types.
class StructureTypeResolver {
public:
    StructureTypeResolver() = default;
    StructureTypeResolver(const RoleMap& mappings, std::uint64_t max_steps);

    std::optional<std::string_view> resolved_standard_type(ByteView source) const;
    bool resolves_to_standard_type(ByteView source) const {
        return resolved_standard_type(source).has_value();
    }
    // A custom name whose mappings come back to a name already met before any standard type.
    bool runs_into_cycle(ByteView source) const;

private:
    // Every key that resolves, with its standard type.
    std::map<ByteString, std::string_view, std::less<>> resolved_;
    // Every key whose mappings end in a cycle.
    std::set<ByteString, std::less<>> cyclic_;
    bool resolves_standard_ = true;
};

// A walk along the mappings from some key meets a name twice within `max_steps` names; a
// standard type mapped to itself ends a walk.
bool role_map_has_cycle(const RoleMap& mappings, std::uint64_t max_steps);

// The /RoleMap value of the structure tree root. A value that is not a dictionary (or a
// stream's dictionary) is an empty role map; entries whose value is not a name are ignored,
// and at most `max_object_count` entries are read.
Result<RoleMapSummary> inspect_role_map(const LoadedDocument& document, const PdfObject& value,
                                        const SafetyLimits& limits);

}  // namespace vorn
