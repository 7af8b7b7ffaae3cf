// libFuzzer entry: arbitrary bytes as a content stream, through the same tokenizer steps the
// content executor takes before it runs operators: inline images cut out, the balance check,
// the raw-limit scan, the d0/d1 rewrite and the parse into operations, plus the bare token
// walk. Any crash, hang or sanitizer report is a defect.

#include <cstddef>
#include <cstdint>
#include <string>

#include "vorn/content/tokenizer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vorn::ByteView bytes(reinterpret_cast<const char*>(data), size);

    std::uint64_t position = 0;
    while (auto token = vorn::next_content_token(bytes, position)) {
        // Every token lies inside the data and the walk moves forward.
        if (token->start < position || token->end <= token->start || token->end > size) {
            __builtin_trap();
        }
        position = token->end;
    }

    const auto images = vorn::tokenize_inline_images(bytes);
    const vorn::ByteView ordinary =
        images.changed ? vorn::ByteView(images.ordinary_content) : bytes;
    if (!vorn::content_syntax_is_balanced(ordinary)) return 0;

    vorn::ContentSyntaxFindings findings;
    vorn::inspect_content_syntax_limits(ordinary, std::string("fuzz"), findings);

    const auto normalized = vorn::normalize_digit_suffixed_operators(ordinary);
    const vorn::ByteView parsed = normalized.changed ? vorn::ByteView(normalized.bytes) : ordinary;
    (void)vorn::parse_content_operations(parsed, 64);
    return 0;
}
