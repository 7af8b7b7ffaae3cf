// libFuzzer entry: arbitrary bytes through the exhaustive and the early-exit runs for a few
// profiles. Any crash, leak or sanitizer report is a defect; errors are expected results.

#include <cstddef>
#include <cstdint>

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
    for (vorn::ValidationProfile profile :
         {vorn::ValidationProfile::PdfA1b, vorn::ValidationProfile::PdfA2u,
          vorn::ValidationProfile::PdfUa1}) {
        (void)vorn::validate_bytes_with_mode(bytes, profile, limits,
                                             vorn::ValidationMode::Exhaustive);
        (void)vorn::validate_bytes_lazy(bytes, profile, limits);
    }
    // The document's own declaration decides when no profile is given.
    (void)vorn::validate_bytes_with_mode(bytes, std::nullopt, limits,
                                         vorn::ValidationMode::Exhaustive);
    return 0;
}
