// libFuzzer entry: arbitrary bytes through the raw scanner, the byte repairs and the loader
// that retries damaged files on a repaired copy or leniently, then the file-structure and
// object-limit walks over what was loaded. This is the first code to see every input, so it
// runs here alone, many times faster than a whole validation. Any crash, hang or sanitizer
// report is a defect; parse errors and limit errors are expected results.

#include <cstddef>
#include <cstdint>

#include "vorn/engine/loading.hpp"
#include "vorn/syntax/file_structure.hpp"
#include "vorn/syntax/object_limits.hpp"
#include "vorn/syntax/raw_scanner.hpp"
#include "vorn/model/raw_value.hpp"
#include "vorn/syntax/repairs.hpp"

namespace {

vorn::SafetyLimits fuzz_limits() {
    // Small limits keep each input fast; every limit stays reachable.
    vorn::SafetyLimits limits;
    limits.max_decoded_stream_size = 1 << 20;
    limits.max_object_count = 20000;
    limits.max_reference_depth = 64;
    limits.max_xref_revisions = 64;
    return limits;
}

// The parser on its own, value after value from the start, as a resuming scan uses it.
void parse_values(vorn::ByteView bytes, const vorn::SafetyLimits& limits) {
    auto parser = vorn::RawParser::for_limits(bytes, 0, limits);
    for (int values = 0; values < 256; ++values) {
        parser.skip_space_and_comments();
        if (parser.at_end()) return;
        const std::uint64_t before = parser.position;
        (void)parser.parse_value();
        // A value that cannot be read may leave the cursor in place; step over the byte.
        if (parser.position == before) ++parser.position;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vorn::SafetyLimits limits = fuzz_limits();
    const vorn::ByteView bytes(reinterpret_cast<const char*>(data), size);

    parse_values(bytes, limits);
    (void)vorn::repair_for_reader(bytes);
    (void)vorn::first_indirect_dictionary(bytes);

    auto scan = vorn::scan_raw_index(bytes, limits);
    if (!scan) return 0;
    (void)vorn::inspect_header(bytes, *scan);
    if (auto status = scan->enforce_object_limit(limits); !status) return 0;

    auto document = vorn::load_document(bytes, limits, *scan);
    if (!document) return 0;
    auto syntax = vorn::inspect_file_structure(bytes, *scan, **document, limits);
    if (syntax) {
        (void)vorn::inspect_object_limits(bytes, syntax->header.offset, *scan, **document, limits);
    }
    return 0;
}
