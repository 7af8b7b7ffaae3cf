#pragma once
// The PDF/A implementation limits applied to the operands of content operators, as the
// executor meets them. The limits and the rules that report these findings belong to the
// syntax inspector; names, tiny reals and literal-string lengths are judged on the bytes as
// written by the tokenizer's raw pass instead.

#include <optional>
#include <string_view>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/syntax/object_limits.hpp"
#include "vorn/model/raw_value.hpp"

namespace vorn {

// One content operand and everything nested in it, described as "{context}/{operator}" and
// carrying the content stream's id when it is an indirect object.
void collect_operand_limit_findings(const RawValue& operand, std::string_view context, ByteView op,
                                    std::optional<PdfObjectId> object_id,
                                    ContentLimitFindings& content);

}  // namespace vorn
