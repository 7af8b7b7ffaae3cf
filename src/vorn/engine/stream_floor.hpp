#pragma once
// The least work any check of a file must do: read it, let the reader parse its objects and
// decode every stream once. Benchmarks set validation time against this floor; nothing in a
// validation run calls it.

#include <cstdint>

#include "vorn/core/bytes.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/engine/driver.hpp"

namespace vorn {

struct StreamFloor {
    std::uint64_t streams = 0;        // streams decoded through all their filters
    std::uint64_t decoded_bytes = 0;  // their decoded size, summed
};

// Streams whose filters the reader cannot decode (images in DCT or JPEG 2000, for example)
// or that fail to decode are passed over; the ceiling is the limits' decoded stream size.
Validated<StreamFloor> decode_every_stream(ByteView bytes, const SafetyLimits& limits);
Validated<StreamFloor> decode_every_stream_of_file(ByteView path, const SafetyLimits& limits);

}  // namespace vorn
