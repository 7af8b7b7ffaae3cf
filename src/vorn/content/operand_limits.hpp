#pragma once
// The PDF/A implementation limits applied to the operands of content operators, as the
// executor meets them. The limits and the rules that report these findings belong to the
// syntax inspector; names, tiny reals and literal-string lengths are judged on the bytes as
// written by the tokenizer's raw pass instead.

#include <cmath>
#include <optional>
#include <string_view>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/syntax/object_limits.hpp"
#include "vorn/model/raw_value.hpp"

namespace vorn {

// Whether collect_operand_limit_findings can find anything in the operand. Operands are
// mostly names, small numbers and short strings, which no limit concerns; this test runs for
// every one of them without building anything.
inline bool operand_may_exceed_limits(const RawValue& operand) {
    switch (operand.kind()) {
        case RawValueKind::Integer: {
            const RawInteger value = *std::get_if<RawInteger>(&operand.payload);
            return value < pdfa_limits::kMinInteger || value > pdfa_limits::kMaxInteger;
        }
        case RawValueKind::Real:
            // Within the PDF/A-1 range, the value is within the wider one too, also as a
            // 32-bit float; NaN fails the comparison and is looked at.
            return !(std::fabs(*std::get_if<double>(&operand.payload)) <=
                     pdfa_limits::kMaxRealPdfa1);
        case RawValueKind::String:
            return operand.string()->decoded_length() > pdfa_limits::kMaxStringPdfa2;
        case RawValueKind::Array:
            for (const RawValue& item : operand.array()->items) {
                if (operand_may_exceed_limits(item)) return true;
            }
            return false;
        case RawValueKind::Dictionary:
            return true;
        default:
            return false;
    }
}

// One content operand and everything nested in it, described as "{context}/{operator}" and
// carrying the content stream's id when it is an indirect object.
void collect_operand_limit_findings(const RawValue& operand, std::string_view context, ByteView op,
                                    std::optional<PdfObjectId> object_id,
                                    ContentLimitFindings& content);

}  // namespace vorn
