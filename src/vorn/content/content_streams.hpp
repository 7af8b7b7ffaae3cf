#pragma once
// Decoding content streams under the decode limits, once per stream per run. The cache is
// shared by everything that executes content in one validation (pages, forms, patterns,
// glyph procedures, appearances), so a stream drawn many times is decoded and counted once.
// The early-exit run uses the same decoding to raise the decode-limit errors of a document
// it answers "no" for without executing anything. Tokenising and executing the bytes is
// left to the content executor.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

using DecodedBytes = std::shared_ptr<const ByteString>;

// Decoded content by object id, with the running total of decoded bytes it has counted.
struct DecodedStreamCache {
    std::map<PdfObjectId, DecodedBytes> streams;
    std::uint64_t total = 0;
};

// The decoded bytes of one content stream. A filter that cannot be decoded is not an error:
// the stored bytes stand in. ContentDecodeLimit when the stream exceeds
// max_decoded_stream_size, TotalContentDecodeLimit when the run's total exceeds
// max_total_decoded_content_size. Streams without an id are decoded and counted each time.
Result<DecodedBytes> decode_content_stream_cached(const LoadedDocument& document,
                                                  const PdfObject& stream,
                                                  std::optional<PdfObjectId> object_id,
                                                  DecodedStreamCache& cache,
                                                  const SafetyLimits& limits);

// Decodes every stream a page's Contents value names (a stream or an array of them, each
// possibly by reference). Arrays nest one level deeper per element walk; beyond
// max_reference_depth the walk fails with ReferenceDepth.
Status check_content_streams(const LoadedDocument& document, const PdfObject& contents,
                             DecodedStreamCache& cache, const SafetyLimits& limits,
                             std::uint64_t depth);

}  // namespace vorn
