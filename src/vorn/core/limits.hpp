#pragma once
// The resource limits of one run. A plain value: copied into each run and never changed
// while it runs. Each limit is enforced by the unit that does the expensive work.

#include <cstdint>
#include <limits>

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

    static SafetyLimits unlimited() {
        return SafetyLimits{kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited,
                            kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited, kUnlimited};
    }

    friend bool operator==(const SafetyLimits&, const SafetyLimits&) = default;
};

// Counters of bytes and checks saturate instead of wrapping.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t sum = a + b;
    return sum < a ? kUnlimited : sum;
}

}  // namespace vorn
