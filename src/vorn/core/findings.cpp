#include "vorn/core/findings.hpp"

#include "vorn/core/text_format.hpp"

namespace vorn {

std::string ValidationFailure::display() const {
    std::string out = format_text("[{}] {}: {}", rule_id, category_text(category), message);
    if (object_id) {
        out += format_text(" (object {} {})", object_id->object_number, object_id->generation);
    }
    return out;
}

ValidationFailure failure(std::string rule_id, std::string message,
                          std::optional<PdfObjectId> object_id, FailureCategory category) {
    return ValidationFailure{std::move(rule_id), std::move(message), object_id, category};
}

}  // namespace vorn
