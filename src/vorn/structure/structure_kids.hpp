#pragma once
// The direct kids of a structure element that are structure elements themselves, as the
// element and table rules see them: the items of /K (or /K itself), each resolved, taken when
// it is a dictionary whose /S is a name. Marked-content identifiers, marked-content
// references and object references are not structure elements and are skipped.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "vorn/core/bytes.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/structure/role_map.hpp"

namespace vorn {

// What every structure check reads besides the element itself.
struct StructureCheckContext {
    const LoadedDocument& document;
    const StructureTypeResolver& types;
    const SafetyLimits& limits;
};

struct StructureKid {
    PdfObject dictionary;
    // The kid's id when the item was an indirect reference.
    std::optional<PdfObjectId> object_id;
    ByteString structure_type;
};

// Calls `visit` for each structure-element kid of `element` in order, visiting at most
// `max_object_count` items; `visit` answers true to stop. The result says whether it stopped.
using StructureKidVisitor = std::function<Result<bool>(const StructureKid&)>;
Result<bool> for_each_structure_kid(const LoadedDocument& document, const PdfObject& element,
                                    const SafetyLimits& limits, const StructureKidVisitor& visit);

// True when `predicate` holds for the resolved standard type of some structure-element kid
// (none for a kid whose type does not resolve); stops at the first such kid.
using StructureTypePredicate = std::function<bool(std::optional<std::string_view>)>;
Result<bool> any_direct_structure_kid(const LoadedDocument& document, const PdfObject& element,
                                      const StructureTypeResolver& types,
                                      const SafetyLimits& limits,
                                      const StructureTypePredicate& predicate);

}  // namespace vorn
