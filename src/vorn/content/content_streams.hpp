#pragma once
// Decoding content streams under the decode limits, each counted once per run. The cache is
// shared by everything that executes content in one validation (pages, forms, patterns,
// glyph procedures, appearances), so a stream drawn many times is counted once and decoded
// at most twice. The early-exit run uses the same decoding to raise the decode-limit errors
// of a document it answers "no" for without executing anything. Tokenising and executing the
// bytes is left to the content executor.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

using DecodedBytes = std::shared_ptr<const ByteString>;

// Decoded content by object id, with the running total of decoded bytes it has counted.
// Most content is executed once (a page's own stream), so its bytes are let go as soon as it
// has run: a stream is kept from its second use on, while the kept bytes stay within
// `keep_limit`. A stream used again beyond that is decoded again, and counted only once.
struct DecodedStreamCache {
    std::uint64_t keep_limit = 16u << 20;

    std::map<PdfObjectId, DecodedBytes> streams;
    // Every id decoded so far, object number and generation packed.
    std::unordered_set<std::uint64_t> counted;
    std::uint64_t kept = 0;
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
