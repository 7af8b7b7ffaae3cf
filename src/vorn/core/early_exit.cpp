#include "vorn/core/early_exit.hpp"

#include "vorn/core/rule_frame.hpp"
#include "vorn/model/loading.hpp"
#include "vorn/model/pipeline.hpp"

namespace vorn {

namespace {

// Which stages make new rules decidable for the profile's family.
bool evaluates_after(ValidationProfile profile, InspectionStage stage) {
    if (!is_pdfua(profile)) return stage != InspectionStage::DocumentFeatures;
    switch (stage) {
        case InspectionStage::DocumentFeatures:
        case InspectionStage::Content:
        case InspectionStage::Annotations:
        case InspectionStage::Actions:
        case InspectionStage::Forms:
        case InspectionStage::Complete:
            return true;
        default:
            return false;
    }
}

}  // namespace

Validated<ComplianceResult> validate_bytes_lazy(ByteView bytes,
                                                std::optional<ValidationProfile> profile,
                                                const SafetyLimits& limits) {
    auto preparation = prepare_for_validation_without_font_summary(bytes, limits);
    if (!preparation) return ValidationError(std::move(preparation).error());
    ValidationProfile chosen = ValidationProfile::PdfA1b;
    if (profile) {
        chosen = *profile;
    } else {
        auto declared = declared_profile(preparation->normalized);
        if (!declared) return std::move(declared).error();
        chosen = *declared;
    }
    auto syntax = with_syntax(*preparation, bytes, limits);
    if (!syntax) return ValidationError(std::move(syntax).error());

    bool stopped = false;
    const StageHook hook = [&](InspectionStage stage, const PdfDocument& document,
                               const InspectionSummary& summary) -> Result<bool> {
        if (!evaluates_after(chosen, stage)) return false;
        stopped = !collect_validation_failures(document, summary, chosen, ValidationMode::Lazy,
                                               stage)
                       .is_empty();
        return stopped;
    };
    auto inspected = into_inspections_with_syntax_staged(
        std::move(*preparation), bytes, limits, std::move(*syntax),
        InspectionPlan::for_profile(chosen), hook);
    if (!inspected) return ValidationError(std::move(inspected).error());
    // An encrypted document whose content is unavailable runs no stage: its document-level
    // rules decide.
    if (inspected->first.encrypted_content_unavailable) {
        stopped = !collect_validation_failures(inspected->first, inspected->second, chosen,
                                               ValidationMode::Lazy, std::nullopt)
                       .is_empty();
    }
    return ComplianceResult{!stopped, chosen};
}

Validated<ComplianceResult> validate_pdf_lazy(ByteView path, const ValidationOptions& options) {
    auto bytes = read_file(path, options.limits);
    if (!bytes) return std::move(bytes).error();
    return validate_bytes_lazy(*bytes, options.profile, options.limits);
}

Validated<bool> is_pdf_compliant(ByteView path, const ValidationOptions& options) {
    auto result = validate_pdf_lazy(path, options);
    if (!result) return std::move(result).error();
    return result->is_compliant;
}

Validated<bool> is_pdf_compliant_bytes(ByteView bytes, const ValidationOptions& options) {
    auto result = validate_bytes_lazy(bytes, options.profile, options.limits);
    if (!result) return std::move(result).error();
    return result->is_compliant;
}

}  // namespace vorn
