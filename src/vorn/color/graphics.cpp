#include "vorn/color/graphics.hpp"

#include "vorn/core/aggregation.hpp"
#include "vorn/core/text_format.hpp"

namespace vorn {

void validate_graphics(ValidationProfile profile, const GraphicsSummary& graphics,
                       const ContentExecutionSummary& content,
                       const std::optional<std::string>& output_color_space,
                       ValidationFailures& failures) {
    if (is_pdfua(profile)) return;
    // No rule here reads the graphics-state findings or the output colour space.
    (void)graphics;
    (void)output_color_space;
    if (is_pdfa_2_or_3(profile)) {
        aggregate_failures_with_location(content.icc_cmyk_overprint,
                                         "PDFA1B-ICCBased-CMYK-OVERPRINT-001", std::nullopt,
                                         failures);
        aggregate_failures_with_location(content.inherited_resources,
                                         "PDFA1B-CONTENT-RESOURCES-001", std::nullopt, failures);
    }
    auto push = [&](const char* rule, std::string message) {
        failures.push(
            failure(rule, std::move(message), std::nullopt, FailureCategory::Conformance));
    };
    if (!content.undefined_operators.empty()) {
        std::string items;
        for (const auto& [op, context] : content.undefined_operators) {
            if (!items.empty()) items += "; ";
            items += format_text("{}: {}", context, op);
        }
        push("PDFA1B-CONTENT-OPERATOR-001",
             format_text("content uses operators not defined by PDF 1.4: {}", items));
    }
    if (content.inline_image_lzw_context) {
        push("PDFA1B-INLINE-IMAGE-LZW-001",
             format_text("{} declares the forbidden LZW inline-image filter",
                         *content.inline_image_lzw_context));
    }
    if (content.inline_image_interpolate_context) {
        push("PDFA1B-IMAGE-INTERPOLATE-001",
             format_text("{} sets the forbidden true inline-image interpolation flag",
                         *content.inline_image_interpolate_context));
    }
}

}  // namespace vorn
