#pragma once
// The resource limits of one run. A plain value: copied into each run and never changed
// while it runs. Each limit is enforced by the unit that does the expensive work.
//
// This header is the one source of the limits' names, order and defaults: the binding, the
// command line and unlimited() walk kSafetyLimitFields, and the tests check the README's
// table and the Python stub against it. A new limit is a member here and a row there.

#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>

namespace vorn {

inline constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

struct SafetyLimits {
    std::uint64_t max_input_size = 268435456;
    std::uint64_t max_decoded_stream_size = 33554432;
    std::uint64_t max_total_decoded_content_size = 268435456;
    std::uint64_t max_form_invocations = 10000;
    std::uint64_t max_object_count = 1000000;
    std::uint64_t max_reference_depth = 256;
    std::uint64_t max_xref_revisions = 1024;
    std::uint64_t max_table_span = 1024;
    std::uint64_t max_table_grid_rows = 1024;
    std::uint64_t max_table_grid_columns = 1024;
    std::uint64_t max_table_grid_cells = 1000000;
    std::uint64_t max_unicode_cmap_mappings = 1000000;

    static SafetyLimits unlimited();

    friend bool operator==(const SafetyLimits&, const SafetyLimits&) = default;
};

// Every limit by its name, in the order the binding's keyword arguments, repr and pickled
// state list them.
struct SafetyLimitField {
    std::string_view name;
    std::uint64_t SafetyLimits::*member;
};

inline constexpr SafetyLimitField kSafetyLimitFields[] = {
    {"max_input_size", &SafetyLimits::max_input_size},
    {"max_decoded_stream_size", &SafetyLimits::max_decoded_stream_size},
    {"max_total_decoded_content_size", &SafetyLimits::max_total_decoded_content_size},
    {"max_form_invocations", &SafetyLimits::max_form_invocations},
    {"max_object_count", &SafetyLimits::max_object_count},
    {"max_reference_depth", &SafetyLimits::max_reference_depth},
    {"max_xref_revisions", &SafetyLimits::max_xref_revisions},
    {"max_table_span", &SafetyLimits::max_table_span},
    {"max_table_grid_rows", &SafetyLimits::max_table_grid_rows},
    {"max_table_grid_columns", &SafetyLimits::max_table_grid_columns},
    {"max_table_grid_cells", &SafetyLimits::max_table_grid_cells},
    {"max_unicode_cmap_mappings", &SafetyLimits::max_unicode_cmap_mappings},
};

// A member without a row would be invisible to Python and left finite by unlimited().
static_assert(sizeof(SafetyLimits) == std::size(kSafetyLimitFields) * sizeof(std::uint64_t),
              "every SafetyLimits member needs its row in kSafetyLimitFields");

inline SafetyLimits SafetyLimits::unlimited() {
    SafetyLimits limits;
    for (const SafetyLimitField& field : kSafetyLimitFields) limits.*field.member = kUnlimited;
    return limits;
}

// Counters of bytes and checks saturate instead of wrapping.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t sum = a + b;
    return sum < a ? kUnlimited : sum;
}

}  // namespace vorn
