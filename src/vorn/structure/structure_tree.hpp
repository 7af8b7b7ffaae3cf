#pragma once
// The logical-structure walk: from the catalog's StructTreeRoot down through every structure
// element, once. It records whether a usable root exists, how the role map resolves, the
// structure types used, the marked content that takes a language from its structure element,
// and the findings of the element, table and language checks; and it reads the catalog's
// MarkInfo dictionary.
//
// Structure trees in the wild share elements between parents and contain cycles. The walk
// keeps the ids of the elements on the current path (a kid that is its own ancestor ends the
// run with the reference-depth error), bounds the nesting depth by max_reference_depth and
// counts every kid visit against max_object_count, so shared subtrees cost at most that many
// visits.

#include <cstdint>
#include <optional>
#include <set>

#include "vorn/core/bytes.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/structure/element_rules.hpp"
#include "vorn/structure/structure_findings.hpp"

namespace vorn {

// Which feature groups a profile asks the document-feature inspection for.
using FeatureDemand = std::uint16_t;
// Read the role map, test for types that do not resolve, and collect the marked content that
// takes a language from its structure element.
inline constexpr FeatureDemand kDemandRoleMap = 0x0001;
// Apply the element and table checks and collect the alternative-text language findings.
inline constexpr FeatureDemand kDemandElementRules = 0x0002;
// Check that each /S name is UTF-8.
inline constexpr FeatureDemand kDemandStructureNames = 0x0004;
// Check element /Lang entries under the PDF/A-1 and the PDF/A-2/3 grammars.
inline constexpr FeatureDemand kDemandPdfaLanguage = 0x0008;
// Check element /Lang entries under the PDF/UA-1 grammar.
inline constexpr FeatureDemand kDemandPdfuaLanguage = 0x0010;

struct StructureTreeSummary {
    // The StructTreeRoot entry's id when it is an indirect reference.
    std::optional<PdfObjectId> root_object_id;
    bool present = false;  // the entry exists
    bool valid = false;    // it resolves to a dictionary
    bool role_map_has_cycle = false;
    // Some structure type in use runs into a cycle of the role map.
    bool role_map_cycle_in_use = false;
    bool has_unmapped_type = false;
    bool role_map_has_standard_remap = false;
    std::set<ByteString> structure_types;
    StructureFindings findings;
    ElementRuleState element_state;
};

Result<StructureTreeSummary> inspect_structure_tree(const LoadedDocument& document,
                                                    const PdfObject& catalog,
                                                    const SafetyLimits& limits,
                                                    FeatureDemand demand);

struct MarkInfoSummary {
    // The MarkInfo entry's id when it is an indirect reference.
    std::optional<PdfObjectId> object_id;
    bool is_dictionary = false;  // a stream does not count
    std::optional<bool> marked;
    std::optional<bool> suspects;
};

Result<MarkInfoSummary> inspect_mark_info(const LoadedDocument& document, const PdfObject& catalog,
                                          const SafetyLimits& limits);

}  // namespace vorn
