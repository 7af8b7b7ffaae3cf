/*
 * Walks one content operand and everything nested in it, appending a finding to the matching list
 * of ContentLimitFindings for each value beyond a PDF/A limit. Integers are tested against one
 * range, reals against both the PDF/A-1 and the PDF/A-2/3 bounds, and strings by decoded length
 * against two lengths. Arrays and dictionary values are descended into with the same context and
 * operator, so each nested number and string is labelled as belonging to the enclosing operator.
 */
#include "vorn/content/operand_limits.hpp"

#include <cmath>
#include <string>

#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"

namespace vorn {

using namespace pdfa_limits;

void collect_operand_limit_findings(const RawValue& operand, std::string_view context, ByteView op,
                                    std::optional<PdfObjectId> object_id,
                                    ContentLimitFindings& content) {
    // A lambda, so the "{context}/{operator}" label is formatted only when a finding is actually
    // made.
    const auto where = [&]() { return format_text("{}/{}", context, utf8_lossy(op)); };
    switch (operand.kind()) {
        case RawValueKind::Integer: {
            const RawInteger value = *operand.integer();
            if (integer_out_of_range(value)) {
                content.out_of_range_integers.push_back(
                    RuleFailure{format_text("{} contains integer value {} outside the PDF/A range",
                                            where(), integer_text(value)),
                                object_id});
            }
            return;
        }
        case RawValueKind::Real: {
            const double raw = *operand.real();
            // The PDF/A-1 test uses the value after to_float32, and its message prints that float.
            // The PDF/A-2/3 test below uses the double as read, so one real can be reported in
            // both lists.
            const float value = to_float32(raw);
            if (!std::isfinite(value) || std::fabs(value) > static_cast<float>(kMaxRealPdfa1)) {
                content.out_of_range_reals.push_back(
                    RuleFailure{format_text("{} contains real value {} outside the PDF/A-1 range",
                                            where(), format_float32(value)),
                                object_id});
            }
            if (!std::isfinite(raw) || std::fabs(raw) > kMaxRealPdfa2) {
                content.out_of_range_reals_pdfa_2.push_back(
                    RuleFailure{format_text("{} contains real value {} outside the PDF/A-2/3 range",
                                            where(), format_float(raw)),
                                object_id});
            }
            return;
        }
        case RawValueKind::String: {
            const std::uint64_t length = operand.string()->decoded_length();
            // Only strings longer than kMaxStringPdfa2 are looked at. Each such string always
            // lands in the PDF/A-2 list, and also in the PDF/A-1 list when it exceeds
            // kMaxStringPdfa1, with the same message in both.
            if (length <= kMaxStringPdfa2) return;
            const std::string text =
                format_text("{} contains a string of {} bytes", where(), length);
            if (length > kMaxStringPdfa1) {
                content.overlong_strings.push_back(RuleFailure{text, object_id});
            }
            content.overlong_strings_pdfa_2.push_back(RuleFailure{text, object_id});
            return;
        }
        case RawValueKind::Array:
            for (const RawValue& item : operand.array()->items) {
                collect_operand_limit_findings(item, context, op, object_id, content);
            }
            return;
        case RawValueKind::Dictionary:
            // Only the values are examined; dictionary keys are names and are not checked here.
            for (const auto& [key, item] : operand.dictionary()->entries) {
                collect_operand_limit_findings(item, context, op, object_id, content);
            }
            return;
        default:
            // Names in content are judged by the raw content pass, on the bytes as written.
            return;
    }
}

}  // namespace vorn
