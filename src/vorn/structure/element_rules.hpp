#pragma once
// The checks applied to each structure element met by the structure-tree walk: where an
// element may stand (its parent's type), which kids it may have, heading numbering and the
// mixing of H with H1-H6, unique Note IDs, alternative text of figures and formulas, the
// widget a Form element identifies, and (through the table unit) table structure.
//
// The walk owns the traversal; this unit sees one element at a time with its parent's type
// and keeps the state that spans the whole walk (heading level, Note IDs) in ElementRuleState.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/result.hpp"
#include "vorn/structure/structure_findings.hpp"
#include "vorn/structure/structure_kids.hpp"
#include "vorn/structure/tables.hpp"

namespace vorn {

struct StructureElement {
    const PdfObject& dictionary;
    // None for an element written directly inside its parent's /K.
    std::optional<PdfObjectId> object_id;
    ByteView structure_type;  // the /S name
    std::optional<std::string_view> standard_type;
    // None for kids of the root and for parents whose type does not resolve.
    std::optional<std::string_view> parent_standard_type;
};

// State carried across the whole walk, in document order.
struct ElementRuleState {
    std::map<ByteString, std::optional<PdfObjectId>> note_id_owners;
    std::set<ByteString> duplicate_note_ids;
    std::optional<std::uint8_t> last_heading_level;
    // Findings for H elements, kept until the walk knows whether H1-H6 occur at all.
    std::vector<RuleFailure> h_heading_elements;
    bool uses_hn = false;
    TableCheckCache tables;
};

// 1-6 for exactly "H1" to "H6".
std::optional<std::uint8_t> heading_level(std::string_view structure_type);

Status apply_element_rules(const StructureCheckContext& context, const StructureElement& element,
                           ElementRuleState& state, StructureFindings& findings);

// After the walk: H elements are reported only in a document that also uses H1-H6.
void finish_element_rules(ElementRuleState& state, StructureFindings& findings);

// A Form element's role: a PrintField attribute object with a /Role name, its own or through
// its classes in the structure tree root's ClassMap.
Result<bool> has_role_attribute(const LoadedDocument& document, const PdfObject& element,
                                const SafetyLimits& limits);
// The element's /K is one OBJR kid whose /Obj refers to a Widget annotation.
Result<bool> has_one_interactive_child(const LoadedDocument& document, const PdfObject& element,
                                       const SafetyLimits& limits);

}  // namespace vorn
