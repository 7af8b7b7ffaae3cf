// libFuzzer entry: arbitrary bytes through a whole validation, exhaustive or early-exit, for
// one of the profiles or the document's own declaration. Any crash, leak or sanitizer report
// is a defect; errors are expected results.
//
// Each input takes one run, chosen by its length: the mutator changes lengths all the time,
// so every profile and both modes are reached, at a fraction of the cost of running them all
// on every input.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "vorn/core/profile.hpp"
#include "vorn/engine/driver.hpp"
#include "vorn/engine/early_exit.hpp"

namespace {

vorn::SafetyLimits fuzz_limits() {
    // Small limits keep each input fast without changing which code paths are reachable.
    vorn::SafetyLimits limits;
    limits.max_decoded_stream_size = 1 << 20;
    limits.max_total_decoded_content_size = 4 << 20;
    limits.max_form_invocations = 200;
    limits.max_object_count = 20000;
    limits.max_reference_depth = 64;
    limits.max_xref_revisions = 64;
    return limits;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vorn::SafetyLimits limits = fuzz_limits();
    const vorn::ByteView bytes(reinterpret_cast<const char*>(data), size);

    constexpr std::size_t choices = vorn::kAllProfiles.size() + 1;
    const std::size_t choice = size % choices;
    std::optional<vorn::ValidationProfile> profile;  // the last choice: the declaration decides
    if (choice < vorn::kAllProfiles.size()) profile = vorn::kAllProfiles[choice];

    if ((size / choices) % 2 == 0) {
        (void)vorn::validate_bytes_with_mode(bytes, profile, limits,
                                             vorn::ValidationMode::Exhaustive);
    } else {
        (void)vorn::validate_bytes_lazy(bytes, profile, limits);
    }
    return 0;
}
