/*
 * Answers whether a document conforms to a PDF/A or PDF/UA profile without building a full report.
 * A cheap preflight over the loaded document, its header and its XMP packet rejects documents
 * whose identification, encryption, header or metadata already fail. Otherwise the staged pipeline
 * runs with a hook that collects lazy-mode failures after each relevant stage and reports whether
 * any appeared. The file and in-memory entry points and the boolean wrappers all end in
 * validate_bytes_lazy.
 */
#include "vorn/core/early_exit.hpp"

#include "vorn/content/content_streams.hpp"
#include "vorn/core/rule_frame.hpp"
#include "vorn/model/loading.hpp"
#include "vorn/model/pipeline.hpp"

namespace vorn {

namespace {

// Which stages make new rules decidable for the profile's family.
bool evaluates_after(ValidationProfile profile, InspectionStage stage) {
    // Profiles that are not PDF/UA evaluate after every stage except DocumentFeatures; PDF/UA
    // evaluates only after the stages listed, and the rest answer false.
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

bool pdfua_preflight_failure(const PdfDocument& document, const HeaderSummary& header) {
    const XmpMetadata* xmp = document.xmp ? &*document.xmp : nullptr;
    // PDF/UA needs an XMP packet with the identification present and exactly one part whose
    // integer value is 1.
    if (xmp == nullptr || !xmp->pdfua_identification_present || xmp->pdfua_parts.size() != 1 ||
        xmp_integer_value(xmp->pdfua_parts[0]) != 1) {
        return true;
    }
    for (const std::uint8_t code : {3, 4, 5}) {
        if (xmp->pdfua_identification_prefix_failed_tests.contains(code)) return true;
    }
    // An encrypted document passes only when it has a permissions value whose bit 512 is set.
    if (document.encrypted && (!document.encryption_permissions ||
                               (*document.encryption_permissions & 512) == 0)) {
        return true;
    }
    if (!header.has_valid_pdfa23_header) return true;
    return !document.catalog_metadata.is_valid() || !xmp->dc_title_present;
}

bool pdfa_preflight_failure(const PdfDocument& document, const HeaderSummary& header,
                            ValidationProfile profile) {
    ValidationFailures scratch;
    validate_header(profile, header, scratch);
    // The header rules write into a throwaway list, and any entry at all counts as failure.
    if (!scratch.is_empty()) return true;
    if (trailer_id_fails(profile, header, document) ||
        linearized_trailer_id_fails(profile, header)) {
        return true;
    }
    if (document.encrypted || !document.catalog_present ||
        !document.catalog_metadata.is_valid() || document.catalog_metadata.has_filter) {
        return true;
    }
    if (document.xmp_parse_error || !document.xmp) return true;
    const XmpMetadata& xmp = *document.xmp;
    if (xmp.packet_header_has_bytes || xmp.packet_header_has_encoding ||
        !xmp.pdfa_identification_present) {
        return true;
    }
    if (is_pdfa_2_or_3(profile) && !xmp.actual_encoding_is_utf8) return true;
    if (!xmp.invalid_predefined_xmp_properties.empty() ||
        !xmp.invalid_predefined_xmp_value_types.empty() ||
        !xmp.undefined_extension_xmp_properties.empty() ||
        !xmp.invalid_extension_xmp_value_types.empty() ||
        !xmp.extension_schema_failed_tests.empty()) {
        return true;
    }
    // PDF/A-1 has no corr prefix rule.
    for (const std::uint8_t code : xmp.identification_prefix_failed_tests) {
        // Every failed prefix test fails the run, except code 7 under a PDF/A-1 profile.
        if (code != 7 || !is_pdfa_1(profile)) return true;
    }
    if (xmp.pdfa_parts.size() != 1 ||
        xmp_integer_value(xmp.pdfa_parts[0]) != pdfa_part(profile)) {
        return true;
    }
    // The conformance must be exactly one value, and that value must be exactly one character.
    if (xmp.pdfa_conformances.size() != 1 || xmp.pdfa_conformances[0].size() != 1) return true;
    const char letter = xmp.pdfa_conformances[0][0];
    // PDF/A-1b accepts a declared level of either A or B.
    if (profile == ValidationProfile::PdfA1b) return letter != 'A' && letter != 'B';
    // The profile records keep the level in lower case; the declaration is upper case.
    const auto level = pdfa_conformance(profile);
    // A profile with no level fails; level 'u' is compared against 'U' ('u' - 'a' + 'A').
    return !level || letter != static_cast<char>(*level - 'a' + 'A');
}

}  // namespace

bool has_preflight_failure(const PdfDocument& document, const HeaderSummary& header,
                           ValidationProfile profile) {
    if (is_pdfua(profile)) return pdfua_preflight_failure(document, header);
    return pdfa_preflight_failure(document, header, profile);
}

Validated<ComplianceResult> validate_bytes_lazy(ByteView bytes,
                                                std::optional<ValidationProfile> profile,
                                                const SafetyLimits& limits) {
    auto preparation = prepare_for_validation_without_font_summary(bytes, limits);
    if (!preparation) return ValidationError(std::move(preparation).error());
    // This default is overwritten in both branches below. Without an explicit profile the
    // document's declaration decides, and a missing or bad declaration ends the call with its
    // error.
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

    // A document answered "no" here still raises the decode-limit errors its content would
    // have raised, so the answer never depends on where the run stopped.
    if (has_preflight_failure(preparation->normalized, syntax->header, chosen)) {
        // Content limits are checked only when pages were prepared; a limit error then replaces
        // the "no" answer.
        if (preparation->pages) {
            auto status = check_content_limits(*preparation, limits);
            if (!status) return ValidationError(std::move(status).error());
        }
        return ComplianceResult{false, chosen};
    }

    bool stopped = false;
    // Sets stopped to whether the stage's lazy-mode collection is non-empty and returns that
    // value, which the staged run uses to stop at the first failing stage.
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
    // Compliant exactly when the hook left stopped false.
    return ComplianceResult{!stopped, chosen};
}

Validated<ComplianceResult> validate_pdf_lazy(ByteView path, const ValidationOptions& options) {
    // The file is read under the same limits that bound the validation.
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
