#pragma once
// The shallow content tokenizer and the checks every content stream passes before it is
// executed: inline images are cut out and summarised, delimiters must balance, the raw
// bytes are scanned for string, name, number and hexadecimal-string limits, and the Type 3
// operators d0/d1 are neutralised. Then the stream is parsed into operations.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/model/raw_value.hpp"

namespace vorn {

enum class ContentTokenKind : std::uint8_t { Name, Bare, OpenArray, CloseArray, Other };

struct ContentToken {
    ContentTokenKind kind = ContentTokenKind::Other;
    ByteString name;  // decoded name bytes, for Name
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

std::optional<ContentToken> next_content_token(ByteView bytes, std::uint64_t from);
// "#" followed by two characters that read as a hexadecimal byte stands for that byte.
ByteString decode_pdf_name(ByteView raw);
bool content_syntax_is_balanced(ByteView bytes);

struct InlineImage {
    std::optional<ByteString> color_space;
    std::optional<ByteString> rendering_intent;
    bool has_lzw = false;
    bool has_invalid_pdfa2_filter = false;
    bool has_interpolate = false;
    // A stencil mask (/IM true): it paints in the current fill colour.
    bool image_mask = false;
};

struct InlineImageTokenization {
    std::vector<InlineImage> images;
    // The stream with each inline image replaced by " BI "; empty when `changed` is false
    // (the input stands unchanged then).
    ByteString ordinary_content;
    bool changed = false;
};

bool is_pdfa2_inline_filter(ByteView name);
InlineImageTokenization tokenize_inline_images(ByteView bytes);
// Empty result with `changed` false when there is no d0/d1 operator.
struct NormalizedContent {
    ByteString bytes;
    bool changed = false;
};
NormalizedContent normalize_digit_suffixed_operators(ByteView bytes);

// Raw-limit findings of one content stream.
struct ContentSyntaxFindings {
    std::vector<RuleFailure> overlong_strings;
    std::vector<RuleFailure> overlong_strings_pdfa_2;
    std::vector<RuleFailure> underflow_reals_pdfa_2;
    std::vector<RuleFailure> overlong_names;
    bool has_odd_hex_string = false;
    bool has_non_hex_character = false;
};
// Raw-limit findings name their content by context and carry no object id.
void inspect_content_syntax_limits(ByteView bytes, const std::string& context,
                                   ContentSyntaxFindings& findings);
// Both questions in one walk: false when the content is not balanced (the findings are then
// incomplete and not to be used), else the findings of `inspect_content_syntax_limits`.
bool inspect_balanced_content_syntax(ByteView bytes, const std::string& context,
                                     ContentSyntaxFindings& findings);

bool is_pdf_1_4_operator(ByteView op);

// An operator of one to three bytes as one number holding its length and its bytes, so that
// the executor, which looks at every operator of every page, compares integers instead of
// strings. Every other operator, the empty one included, is 0, which no operator of the
// PDF 1.4 set is.
constexpr std::uint32_t operator_code(ByteView op) noexcept {
    if (op.empty() || op.size() > 3) return 0;
    std::uint32_t code = static_cast<std::uint32_t>(op.size()) << 24;
    for (std::size_t i = 0; i < op.size(); ++i) {
        code |= static_cast<std::uint32_t>(static_cast<unsigned char>(op[i])) << (8 * i);
    }
    return code;
}
// The code of an operator spelled in the source, always worked out by the compiler.
template <std::size_t N>
consteval std::uint32_t operator_code_of(const char (&spelling)[N]) {
    return operator_code(ByteView(spelling, N - 1));
}

// One operator with its operands in order. Both are views: the operator into the parsed
// bytes, the operands into the ContentOperations that holds the operation.
struct ContentOperation {
    ByteView op;
    std::span<const RawValue> operands;
};

// The operations of a content stream. The operands of all operations share one buffer, so a
// page of many short operations allocates once rather than once per operation; the
// operations view it and the parsed bytes, so they live only as long as both.
class ContentOperations {
public:
    ContentOperations() = default;
    ContentOperations(ContentOperations&&) noexcept = default;
    ContentOperations& operator=(ContentOperations&&) noexcept = default;
    ContentOperations(const ContentOperations&) = delete;
    ContentOperations& operator=(const ContentOperations&) = delete;

    std::size_t size() const { return operations_.size(); }
    bool empty() const { return operations_.empty(); }
    const ContentOperation& operator[](std::size_t i) const { return operations_[i]; }
    auto begin() const { return operations_.begin(); }
    auto end() const { return operations_.end(); }

private:
    friend ContentOperations parse_content_operations(ByteView, std::uint64_t);
    std::vector<RawValue> operands_;
    std::vector<ContentOperation> operations_;
};

// Parses balanced content into operations. Operand values are bounded by `maximum_depth`
// nesting; a value that cannot be read ends the parse (what was read so far is kept).
ContentOperations parse_content_operations(ByteView bytes, std::uint64_t maximum_depth);

}  // namespace vorn
