/*
 * Measures the floor by loading the document strictly, retrying leniently if that fails, then
 * decoding every stream object the reader lists; only streams that decode are counted, with their
 * decoded sizes summed. The file variant reads the bytes under the same limits and hands them to
 * the byte variant.
 */
#include "vorn/engine/stream_floor.hpp"

#include <memory>

#include "vorn/model/reader.hpp"

namespace vorn {

Validated<StreamFloor> decode_every_stream(ByteView bytes, const SafetyLimits& limits) {
    // The size check comes before any parsing, so an oversized input costs no load work.
    if (bytes.size() > limits.max_input_size) {
        return ValidationError(PdfError::input_too_large(bytes.size(), limits.max_input_size));
    }
    const std::uint64_t ceiling = limits.max_decoded_stream_size;
    // Loading parses every object the cross-reference data lists; a damaged file is read
    // leniently, as validation does too.
    auto doc = LoadedDocument::load(bytes, nullptr, LoadMode::Strict, ceiling, {});
    // Both loads use the same decode ceiling; when both fail, the lenient load's error is the one
    // returned.
    if (!doc) doc = LoadedDocument::load(bytes, nullptr, LoadMode::Lenient, ceiling, {});
    if (!doc) return ValidationError(std::move(doc).error());
    StreamFloor floor;
    for (const PdfObjectId id : (*doc)->object_ids()) {
        const auto object = (*doc)->object(id);
        if (!object || !object->is_stream()) continue;
        const auto decoded = (*doc)->decode_stream(*object, ceiling);
        if (!decoded) continue;
        ++floor.streams;
        floor.decoded_bytes += decoded->size();
    }
    return floor;
}

Validated<StreamFloor> decode_every_stream_of_file(ByteView path, const SafetyLimits& limits) {
    auto bytes = read_file(path, limits);
    if (!bytes) return std::move(bytes).error();
    return decode_every_stream(*bytes, limits);
}

}  // namespace vorn
