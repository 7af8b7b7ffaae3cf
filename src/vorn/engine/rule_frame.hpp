#pragma once
// Every rule is evaluated here, in one fixed order per profile family, over the document
// summary and the inspectors' summaries. Inspectors only collect findings; the rule functions
// they export turn them into report entries, and this frame calls those functions in the
// order of its tables.
//
// A family's order is a table of rows. A row evaluates one rule function, may be a
// checkpoint (the early-exit run returns when something has failed so far) and may end the
// rules a pipeline stage makes decidable (the early-exit run, called for that stage, returns
// there). An inspector's rules join the order by adding rows at their place.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>

#include "vorn/core/document.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/options.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/engine/pipeline.hpp"

namespace vorn {

// What every rule function of the tables may read.
struct RuleContext {
    const PdfDocument& document;
    const InspectionSummary& inspections;
    ValidationProfile profile;
};

using RuleFunction = void (*)(const RuleContext&, ValidationFailures&);

class StageSet {
public:
    constexpr StageSet() = default;
    constexpr StageSet(std::initializer_list<InspectionStage> stages) {
        for (InspectionStage s : stages) bits_ |= bit(s);
    }
    constexpr bool contains(InspectionStage s) const { return (bits_ & bit(s)) != 0; }

private:
    static constexpr std::uint16_t bit(InspectionStage s) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(s));
    }
    std::uint16_t bits_ = 0;
};

struct RuleRow {
    // The rule evaluated at this row; none for a row that only marks a stage boundary.
    RuleFunction evaluate = nullptr;
    // Evaluated by the early-exit pre-check: the rule reads only the document summary and the
    // syntax inspection's header, so it is decidable before any inspector runs.
    bool preflight = false;
    // After the rule: in the early-exit run, return once anything has failed.
    bool checkpoint = false;
    // After the rule: in the early-exit run called for one of these stages, return.
    StageSet boundary;
    // After the rule: end the evaluation in every mode when this holds.
    bool (*ends_evaluation)(const RuleContext&) = nullptr;
};

// The rows of the profile's family, in evaluation order.
std::span<const RuleRow> rule_table(ValidationProfile profile);

// With `keep_occurrences`, the result also holds every place each failed rule's condition
// holds (see ValidationFailures).
ValidationFailures collect_validation_failures(const PdfDocument& document,
                                               const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage,
                                               bool keep_occurrences = false);

// True when a row marked `preflight` fails over the document summary and the header alone.
bool preflight_rules_fail(const PdfDocument& document, const HeaderSummary& header,
                          ValidationProfile profile);

// True when some row of the profile's table ends the rules of `stage`, or the stage is the
// last one: only then does a stage make new rules decidable.
bool stage_has_boundary(ValidationProfile profile, InspectionStage stage);

}  // namespace vorn
