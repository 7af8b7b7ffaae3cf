/*
 * Decodes content streams under per-stream and whole-document size limits.
 * decode_content_stream_cached keeps a running total in the shared DecodedStreamCache, charging
 * each identified stream once and keeping the bytes of streams used again up to keep_limit;
 * check_content_streams walks a /Contents value and decodes each stream only to charge it.
 */
#include "vorn/content/content_streams.hpp"

#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

std::uint64_t packed_id(PdfObjectId id) {
    // Object number above, generation in the low 16 bits: object 12 generation 0 packs to 786432.
    return (std::uint64_t{id.object_number} << 16) | id.generation;
}

}  // namespace

Result<DecodedBytes> decode_content_stream_cached(const LoadedDocument& document,
                                                  const PdfObject& stream,
                                                  std::optional<PdfObjectId> object_id,
                                                  DecodedStreamCache& cache,
                                                  const SafetyLimits& limits) {
    bool counted = false;
    if (object_id) {
        const auto cached = cache.streams.find(*object_id);
        if (cached != cache.streams.end()) return cached->second;
        counted = cache.counted.count(packed_id(*object_id)) != 0;
    }
    const std::uint64_t limit = limits.max_decoded_stream_size;
    auto decoded = document.decode_stream(stream, limit);
    ByteString bytes;
    if (decoded) {
        bytes = std::move(*decoded);
    } else {
        // Stored data longer than the limit would exceed it as soon as it stood in for the
        // decoded bytes.
        if (decoded.error().ceiling_exceeded || stream.raw_stream_length() > limit) {
            return PdfError::content_decode_limit(limit);
        }
        // Otherwise the stored bytes stand in for the decoded ones, or nothing when there are
        // none.
        bytes = document.raw_stream_data(stream).value_or(ByteString{});
    }
    if (bytes.size() > limit) return PdfError::content_decode_limit(limit);
    auto shared = std::make_shared<const ByteString>(std::move(bytes));
    // Bytes are kept only from the second use on, so a stream used once never occupies the cache.
    if (counted) {
        // The second use: the same bytes as the first, which were counted then.
        if (cache.kept + shared->size() <= cache.keep_limit) {
            cache.kept += shared->size();
            cache.streams.emplace(*object_id, shared);
        }
        return DecodedBytes(std::move(shared));
    }
    // A sum that saturates to kUnlimited is treated as over the limit. Streams without an id are
    // charged on every call and never kept.
    const std::uint64_t total = saturating_add(cache.total, shared->size());
    if (total == kUnlimited || total > limits.max_total_decoded_content_size) {
        return PdfError::total_content_decode_limit(limits.max_total_decoded_content_size);
    }
    cache.total = total;
    if (object_id) cache.counted.insert(packed_id(*object_id));
    return DecodedBytes(std::move(shared));
}

Status check_content_streams(const LoadedDocument& document, const PdfObject& contents,
                             DecodedStreamCache& cache, const SafetyLimits& limits,
                             std::uint64_t depth) {
    if (depth > limits.max_reference_depth) {
        return PdfError::reference_depth(limits.max_reference_depth);
    }
    auto resolved = resolve_optional(document, contents, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!*resolved) return Status{};
    const PdfObject& value = **resolved;
    if (value.is_stream()) {
        // The bytes are dropped: only the errors and the totals charged to the cache matter here.
        auto decoded = decode_content_stream_cached(document, value, value.own_id(), cache, limits);
        if (!decoded) return std::move(decoded).error();
        return Status{};
    }
    // Each element is checked one level deeper, so nesting past max_reference_depth ends in a
    // depth error; values of other types are passed over.
    if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            auto status = check_content_streams(document, value.at(i), cache, limits, depth + 1);
            if (!status) return status;
        }
    }
    return Status{};
}

}  // namespace vorn
