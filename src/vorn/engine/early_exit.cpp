/*
 * Answers whether a document complies, using the same preparation, inspections and rules as the
 * exhaustive run but stopping at the first stage boundary where a rule fails.
 * validate_bytes_lazy_nested does the work: it settles the profile, tries a preflight on the
 * header and summary, and otherwise runs the staged inspections with a hook that evaluates rules
 * at each boundary. Embedded PDFs re-enter it through embedded_document_conforms, sharing one
 * NestedDocuments count. The path and boolean entry points wrap it.
 */
#include "vorn/engine/early_exit.hpp"

#include <memory>

#include "vorn/engine/loading.hpp"
#include "vorn/engine/pipeline.hpp"
#include "vorn/engine/rule_frame.hpp"

namespace vorn {

bool has_preflight_failure(const PdfDocument& document, const HeaderSummary& header,
                           ValidationProfile profile) {
    return preflight_rules_fail(document, header, profile);
}

Validated<ComplianceResult> validate_bytes_lazy(ByteView bytes,
                                                std::optional<ValidationProfile> profile,
                                                const SafetyLimits& limits) {
    // A top-level run starts with its own fresh count.
    NestedDocuments nested;
    return validate_bytes_lazy_nested(bytes, profile, limits, nested);
}

Validated<ComplianceResult> validate_bytes_lazy_nested(ByteView bytes,
                                                       std::optional<ValidationProfile> profile,
                                                       const SafetyLimits& limits,
                                                       NestedDocuments& nested) {
    auto preparation = prepare_for_validation_without_font_summary(bytes, limits);
    if (!preparation) return ValidationError(std::move(preparation).error());
    if (!profile || is_pdfua(*profile)) {
        if (Status s = open_encrypted_document(*preparation, limits); !s) {
            return ValidationError(std::move(s).error());
        }
    }
    ValidationProfile chosen = ValidationProfile::PdfA1b;
    if (profile) {
        chosen = *profile;
    } else {
        auto declared = declared_profile(preparation->normalized);
        if (!declared) return std::move(declared).error();
        chosen = *declared;
    }
    if (Status s = settle_encrypted_document(*preparation, chosen); !s) {
        return ValidationError(std::move(s).error());
    }
    if (Status s = attach_object_metadata(*preparation, limits, chosen); !s) {
        return ValidationError(std::move(s).error());
    }
    auto syntax = with_syntax(*preparation, bytes, limits);
    if (!syntax) return ValidationError(std::move(syntax).error());
    // Raw objects are released only after the syntax summary, whose header feeds the preflight,
    // has been built.
    release_raw_objects(*preparation);

    // A document answered "no" here still raises the decode-limit errors its content would
    // have raised, so the answer never depends on where the run stopped.
    if (has_preflight_failure(preparation->normalized, syntax->header, chosen)) {
        // Without collected pages there is no content to check against the decode limits.
        if (preparation->pages) {
            auto status = check_content_limits(*preparation, limits);
            if (!status) return ValidationError(std::move(status).error());
        }
        return ComplianceResult{false, chosen};
    }

    bool stopped = false;
    // At each stage with a boundary, the lazily evaluated rules run. The returned flag, true when
    // any of them fail, tells the staged run to stop, and stopped keeps that answer for the
    // result.
    const StageHook hook = [&](InspectionStage stage, const PdfDocument& document,
                               const InspectionSummary& summary) -> Result<bool> {
        // Stages that end no rows make nothing new decidable.
        if (!stage_has_boundary(chosen, stage)) return false;
        stopped =
            !collect_validation_failures(document, summary, chosen, ValidationMode::Lazy, stage)
                 .is_empty();
        return stopped;
    };
    const auto summary = std::make_unique<InspectionSummary>();
    Status inspected =
        run_inspections_staged(*preparation, bytes, limits, *syntax,
                               InspectionPlan::for_profile(chosen), hook, &nested, *summary);
    if (!inspected) return ValidationError(std::move(inspected).error());
    // Compliant only when no boundary stopped the run.
    return ComplianceResult{!stopped, chosen};
}

Result<bool> embedded_document_conforms(ByteView bytes, const SafetyLimits& limits,
                                        NestedDocuments& nested) {
    // The count rises with every embedded document opened and saturates rather than wrapping.
    // Example: with max_reference_depth 3, the fourth embedded document opened returns the depth
    // error.
    nested.opened = saturating_add(nested.opened, 1);
    if (nested.opened > limits.max_reference_depth) {
        return PdfError::reference_depth(limits.max_reference_depth);
    }
    // PdfA1b is tried first; the first compliant answer ends the loop with true.
    for (const ValidationProfile profile : {ValidationProfile::PdfA1b, ValidationProfile::PdfA2b}) {
        auto result = validate_bytes_lazy_nested(bytes, profile, limits, nested);
        if (result) {
            if (result->is_compliant) return true;
            continue;
        }
        const ValidationError& error = result.error();
        // Only safety-limit errors end the judging run. Any other error counts as not conforming
        // to that profile, and the next profile is tried.
        if (error.variant == ValidationError::Variant::Pdf && error.pdf.is_safety_limit()) {
            return error.pdf;
        }
    }
    return false;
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
