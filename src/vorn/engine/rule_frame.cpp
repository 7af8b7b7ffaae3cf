/*
 * Holds the ordered rule tables for PDF/A and PDF/UA and the walks over them. A row either
 * evaluates one rule into `ValidationFailures` or marks a boundary: a set of inspection stages
 * after which a lazy walk may stop. Flags on evaluating rows mark which rules make up the
 * pre-check and after which a lazy walk stops as soon as any failure exists.
 * `collect_validation_failures` walks a table in order. `preflight_rules_fail` walks only the
 * pre-check rows, against a summary that holds just the header. `stage_has_boundary` tells whether
 * a lazy walk would stop at a given stage.
 */
#include "vorn/engine/rule_frame.hpp"

#include "vorn/color/color_rules.hpp"
#include "vorn/color/output_intents.hpp"
#include "vorn/content/content_rules.hpp"
#include "vorn/engine/document_rules.hpp"
#include "vorn/fonts/font_rules.hpp"
#include "vorn/interactive/interactive_rules.hpp"
#include "vorn/metadata/info_consistency.hpp"
#include "vorn/metadata/metadata_rules.hpp"
#include "vorn/metadata/schema_rules.hpp"
#include "vorn/structure/document_feature_rules.hpp"
#include "vorn/structure/structure_rules.hpp"
#include "vorn/syntax/syntax_rules.hpp"

namespace vorn {

namespace {

using C = const RuleContext&;
using F = ValidationFailures&;
using enum InspectionStage;

// Copied into a row. `preflight` puts the rule in the pre-check walk. `checkpoint` lets a lazy
// walk stop right after the rule once any failure has been recorded.
struct Flags {
    bool preflight = false;
    bool checkpoint = false;
};
// The four flag combinations, named so each table row reads by name.
constexpr Flags kPlain{.preflight = false, .checkpoint = false};
constexpr Flags kCheckpoint{.preflight = false, .checkpoint = true};
constexpr Flags kPreflight{.preflight = true, .checkpoint = false};
constexpr Flags kPreflightCheckpoint{.preflight = true, .checkpoint = true};

// An evaluating row with no boundary and no ending test.
constexpr RuleRow rule(Flags flags, RuleFunction evaluate) {
    return RuleRow{.evaluate = evaluate,
                   .preflight = flags.preflight,
                   .checkpoint = flags.checkpoint,
                   .boundary = {},
                   .ends_evaluation = nullptr};
}

// Once the row has evaluated, the walk ends in any mode if `test` holds.
constexpr RuleRow ending_when(bool (*test)(const RuleContext&), RuleRow row) {
    row.ends_evaluation = test;
    return row;
}

// Has no evaluator and never the preflight flag, so the pre-check walk skips it before calling
// `evaluate`.
constexpr RuleRow boundary(StageSet stages) {
    return RuleRow{.evaluate = nullptr,
                   .preflight = false,
                   .checkpoint = false,
                   .boundary = stages,
                   .ends_evaluation = nullptr};
}

// The output intent's colour space, shared by the device colour, graphics and annotation rules.
std::optional<std::string> output_color_space(C c) {
    return pdfa_output_color_space(c.document.output_intents_summary);
}

// A catalog /Lang gives every text of the document a language.
bool catalog_lang(C c) { return c.inspections.document_features.catalog_contains_lang; }

// An encrypted document whose streams cannot be read gets the encryption entry alone.
bool content_unavailable(C c) {
    // Requires both flags, matching the early return in `run_inspections_staged`: such a
    // document's inspection summaries beyond header and object limits were never filled.
    return c.document.encrypted && c.document.encrypted_content_unavailable;
}

// The first row ends the walk for unreadable encrypted content, so no later rule reads empty
// summaries. Rules up to the Content boundary depend only on the document and the document-feature
// summary. The table has no DocumentFeatures boundary, so a lazy PDF/A walk first stops at
// Content.
constexpr RuleRow kPdfaRules[] = {
    ending_when(
        content_unavailable,
        rule(kPreflightCheckpoint, [](C c, F out) { validate_encryption(c.document, out); })),
    rule(kPreflightCheckpoint,
         [](C c, F out) { validate_header(c.profile, c.inspections.header, out); }),
    rule(kPreflightCheckpoint,
         [](C c, F out) { validate_trailer_id(c.profile, c.inspections.header, c.document, out); }),
    rule(kPreflightCheckpoint,
         [](C c, F out) { validate_linearized_trailer_id(c.profile, c.inspections.header, out); }),
    rule(kPreflightCheckpoint, [](C c, F out) { validate_catalog_presence(c.document, out); }),
    rule(kPreflightCheckpoint,
         [](C c, F out) { validate_pdfa_metadata_structure(c.document, out); }),
    rule(kPreflightCheckpoint, [](C c, F out) { validate_pdfa_metadata_filter(c.document, out); }),
    rule(kPreflightCheckpoint, [](C c, F out) { validate_xmp_parse_error(c.document, out); }),
    rule(kPreflight, [](C c, F out) { validate_xmp_packet(c.profile, c.document, out); }),
    rule(kPreflight, [](C c, F out) { validate_predefined_schemas(c.document, out); }),
    rule(kPreflight, [](C c, F out) { validate_extension_schemas(c.profile, c.document, out); }),
    rule(kPreflightCheckpoint,
         [](C c, F out) { validate_pdfa_identification_prefixes(c.profile, c.document, out); }),
    rule(kPreflightCheckpoint,
         [](C c, F out) { validate_pdfa_identification_schema(c.document, out); }),
    rule(kPreflightCheckpoint,
         [](C c, F out) { validate_pdfa_identification_values(c.profile, c.document, out); }),
    rule(kCheckpoint,
         [](C c, F out) {
             // Info dictionary consistency is checked for PDF/A-1 only.
             if (is_pdfa_1(c.profile)) validate_info_consistency(c.document, out);
         }),
    rule(kPlain,
         [](C c, F out) {
             if (requires_tagged_structure(c.profile)) {
                 validate_tagged_document(c.inspections.document_features, out);
             }
         }),
    rule(kPlain,
         [](C c, F out) {
             if (requires_tagged_structure(c.profile)) {
                 validate_structure_tree(c.inspections.document_features, out);
             }
         }),
    rule(kCheckpoint,
         [](C c, F out) {
             // PDF/A-1 and PDF/A-2/3 judge language against separate failure lists, kept apart by
             // the inspectors.
             if (!requires_tagged_structure(c.profile)) return;
             const DocumentFeatureSummary& features = c.inspections.document_features;
             const ContentExecutionSummary& content = c.inspections.content;
             if (is_pdfa_1(c.profile)) {
                 validate_pdfa_language(features.language_failures, content.language_failures, out);
             } else {
                 validate_pdfa_language(features.language_failures_pdfa23,
                                        content.language_failures_pdfa23, out);
             }
         }),
    // Decidable from the document summary alone, yet not part of the pre-check: it waits for
    // the content stage, so that content which ends the run with an error ends the early-exit
    // run with the same error.
    rule(kCheckpoint, [](C c, F out) { validate_output_intents(c.profile, c.document, out); }),
    boundary({Content}),

    rule(kCheckpoint,
         [](C c, F out) { validate_color_spaces(c.profile, c.inspections.icc_based, out); }),
    rule(kCheckpoint,
         [](C c, F out) {
             // Device colour spaces are judged against the output intent's colour space, which may
             // be absent.
             validate_device_color_spaces(output_color_space(c), c.inspections.icc_based, out);
         }),
    boundary({IccBased}),
    rule(kCheckpoint,
         [](C c, F out) { validate_xobjects(c.profile, c.inspections.xobjects, out); }),
    boundary({XObjects}),
    rule(kCheckpoint,
         [](C c, F out) {
             validate_graphics(c.profile, c.inspections.graphics, c.inspections.content,
                               output_color_space(c), out);
         }),
    boundary({Graphics}),
    rule(kCheckpoint,
         [](C c, F out) {
             validate_annotations(output_color_space(c), c.profile, c.inspections.annotations, out);
         }),
    boundary({Annotations}),
    rule(kCheckpoint, [](C c, F out) { validate_actions(c.profile, c.inspections.actions, out); }),
    boundary({Actions}),
    rule(kCheckpoint, [](C c, F out) { validate_forms(c.inspections.forms, out); }),
    boundary({Forms}),
    rule(kCheckpoint,
         [](C c, F out) {
             // Also reads the action and content summaries, which is why it sits after the Actions
             // and Forms boundaries and stops at DocumentFeaturesComplete.
             validate_document_features(c.profile, c.inspections.document_features,
                                        c.inspections.actions.file_specs_missing_f_or_uf,
                                        c.inspections.content.associated_files, out);
         }),
    boundary({DocumentFeaturesComplete}),

    rule(kPlain,
         [](C c, F out) {
             // A lazy walk at either the StreamSafety or the UnicodeNames stage ends at the
             // boundary after the stream-safety rule.
             validate_unicode_names(
                 c.profile, c.inspections.unicode_names.failures,
                 c.inspections.document_features.invalid_unicode_structure_types, out);
         }),
    rule(kPlain,
         [](C c, F out) {
             validate_embedded_file_specifications(
                 c.profile, c.inspections.document_features.file_specs_with_embedded_files,
                 c.inspections.actions.file_specs_with_embedded_files, out);
         }),
    rule(kPlain,
         [](C c, F out) {
             validate_object_limits(c.profile, c.inspections.object_limits,
                                    c.inspections.content.implementation_limits, out);
         }),
    rule(kCheckpoint,
         [](C c, F out) {
             validate_stream_safety(c.profile, c.inspections.stream_safety,
                                    c.inspections.content.stream_findings, out);
         }),
    boundary({UnicodeNames, StreamSafety}),

    rule(kPlain,
         [](C c, F out) {
             // The font rows have no boundary after them, so they run only when a walk reaches the
             // end: non-lazy, with no stage, or at Complete.
             validate_font_dictionaries(c.profile, c.inspections.font_embedding,
                                        c.inspections.content, out);
         }),
    rule(kCheckpoint,
         [](C c, F out) {
             validate_unicode_mappings(c.profile, c.inspections.font_embedding, out);
         }),
    rule(kPlain,
         [](C c, F out) {
             validate_unicode_pua_and_notdef(c.profile, c.inspections.font_embedding, out);
         }),
    rule(kPlain,
         [](C c, F out) { validate_font_embedding(c.inspections.font_embedding.failures, out); }),
};

// Identification, header, encryption-permission and metadata rows form the pre-check. Unlike the
// PDF/A table, this one has a DocumentFeatures boundary, so a lazy walk can stop before any
// content is executed.
constexpr RuleRow kPdfUaRules[] = {
    rule(kPreflightCheckpoint,
         [](C c, F out) { validate_pdfua_identification_schema(c.document, out); }),
    rule(kPreflightCheckpoint,
         [](C c, F out) { validate_pdfua_identification_part(c.document, out); }),
    rule(kPreflightCheckpoint,
         [](C c, F out) {
             // The same prefix rule runs three times, once for each identification property.
             validate_pdfua_identification_prefix(c.document, IdentificationProperty::Part, out);
         }),
    rule(kPreflightCheckpoint,
         [](C c, F out) {
             validate_pdfua_identification_prefix(c.document, IdentificationProperty::Amd, out);
         }),
    rule(kPreflightCheckpoint,
         [](C c, F out) {
             validate_pdfua_identification_prefix(c.document, IdentificationProperty::Corr, out);
         }),
    rule(kPreflightCheckpoint,
         [](C c, F out) { validate_pdfua_header(c.inspections.header, out); }),
    rule(kPreflightCheckpoint,
         [](C c, F out) { validate_encryption_permissions(c.document, out); }),
    rule(kPreflightCheckpoint,
         [](C c, F out) { validate_pdfua_metadata_structure(c.document, out); }),
    rule(kPreflightCheckpoint, [](C c, F out) { validate_pdfua_metadata_title(c.document, out); }),
    rule(kCheckpoint,
         [](C c, F out) {
             validate_pdfua_metadata_language(
                 c.document, c.inspections.document_features.catalog_contains_lang, out);
         }),
    rule(kCheckpoint,
         [](C c, F out) { validate_viewer_preferences(c.inspections.document_features, out); }),
    rule(kCheckpoint,
         [](C c, F out) { validate_pdfua_tagged_document(c.inspections.document_features, out); }),
    rule(kCheckpoint, [](C c, F out) { validate_suspects(c.inspections.document_features, out); }),
    rule(kCheckpoint,
         [](C c, F out) { validate_pdfua_struct_tree_root(c.inspections.document_features, out); }),
    rule(kPlain, [](C c, F out) { validate_role_map(c.inspections.document_features, out); }),
    rule(kPlain,
         [](C c, F out) { validate_structure_elements(c.inspections.document_features, out); }),
    rule(kPlain,
         [](C c, F out) {
             validate_optional_content_and_file_names(
                 c.inspections.document_features,
                 c.inspections.actions.file_specs_missing_or_empty_f_or_uf, out);
         }),
    rule(kPlain, [](C c, F out) { validate_headings(c.inspections.document_features, out); }),
    boundary({DocumentFeatures}),

    rule(kPlain, [](C c, F out) { validate_pdfua_content_tagging(c.inspections.content, out); }),
    rule(kPlain, [](C c, F out) { validate_form_structure(c.inspections.content, out); }),
    boundary({Content}),

    rule(kPlain,
         [](C c, F out) {
             // Uses the PDF/UA-1 language failure lists, separate from the PDF/A ones.
             validate_language_tags(c.inspections.document_features.language_failures_pdfua1,
                                    c.inspections.content.language_failures_pdfua1, out);
         }),
    rule(kPlain,
         [](C c, F out) {
             // `catalog_lang` lets a catalog `/Lang` supply the language for outlines, content and
             // annotations in these rules.
             validate_pdfua_outline_language(catalog_lang(c), c.inspections.actions, out);
         }),
    rule(kPlain,
         [](C c, F out) {
             validate_pdfua_description_languages(c.inspections.document_features, out);
         }),
    rule(kPlain,
         [](C c, F out) {
             validate_pdfua_content_languages(c.inspections.content, catalog_lang(c), out);
         }),
    rule(kPlain,
         [](C c, F out) {
             validate_pdfua_annotation_languages(catalog_lang(c), c.inspections.annotations,
                                                 c.inspections.forms, out);
         }),
    rule(kPlain, [](C c, F out) { validate_dynamic_xfa(c.inspections.forms, out); }),
    rule(kPlain, [](C c, F out) { validate_annotation_tagging(c.inspections.annotations, out); }),
    rule(kPlain, [](C c, F out) { validate_widget_tagging(c.inspections.forms, out); }),
    // After the annotation and form rules, before the media-clip rules.
    rule(kPlain,
         [](C c, F out) { validate_pdfua_form_references(c.inspections.xobjects, out); }),
    rule(kPlain, [](C c, F out) { validate_media_clips(c.inspections.actions, out); }),
    boundary({Annotations, Actions, Forms}),

    rule(kPlain, [](C c, F out) { validate_pdfua1_fonts(c.inspections.font_embedding, out); }),
};

}  // namespace

// Every PDF/UA profile gets the PDF/UA table; every other profile gets the PDF/A table.
std::span<const RuleRow> rule_table(ValidationProfile profile) {
    if (is_pdfua(profile)) return kPdfUaRules;
    return kPdfaRules;
}

// For each row, in order: evaluate, then the ending test, then the lazy checkpoint stop, then the
// lazy boundary stop. For example, in a lazy PDF/A walk at stage IccBased, every row up to
// `boundary({IccBased})` runs unless a checkpoint row has already recorded a failure. A non-lazy
// walk stops only through an ending row.
ValidationFailures collect_validation_failures(const PdfDocument& document,
                                               const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage,
                                               bool keep_occurrences) {
    const RuleContext context{document, inspections, profile};
    const bool lazy = mode == ValidationMode::Lazy;
    ValidationFailures out;
    out.keep_occurrences = keep_occurrences;
    for (const RuleRow& row : rule_table(profile)) {
        if (row.evaluate) row.evaluate(context, out);
        if (row.ends_evaluation && row.ends_evaluation(context)) return out;
        // In lazy mode, any recorded failure already settles non-conformance, so the walk stops at
        // the next checkpoint row.
        if (lazy && row.checkpoint && !out.is_empty()) return out;
        // Without a stage, boundaries are ignored and a lazy walk stops only at checkpoints.
        if (lazy && stage && row.boundary.contains(*stage)) return out;
    }
    return out;
}

// Every other inspection summary stays default-constructed. The pre-check rows in both tables read
// only the document, the profile and the header. Returns true at the first row that records any
// failure.
bool preflight_rules_fail(const PdfDocument& document, const HeaderSummary& header,
                          ValidationProfile profile) {
    InspectionSummary inspections;
    inspections.header = header;
    const RuleContext context{document, inspections, profile};
    ValidationFailures scratch;
    for (const RuleRow& row : rule_table(profile)) {
        if (!row.preflight) continue;
        // Boundary rows never carry the preflight flag, so `evaluate` is set for every row that
        // reaches this call.
        row.evaluate(context, scratch);
        if (!scratch.is_empty()) return true;
    }
    return false;
}

// For example, DocumentFeatures gives false for a PDF/A profile and true for PDF/UA-1; Complete
// gives true for both.
bool stage_has_boundary(ValidationProfile profile, InspectionStage stage) {
    if (stage == InspectionStage::Complete) return true;
    for (const RuleRow& row : rule_table(profile)) {
        if (row.boundary.contains(stage)) return true;
    }
    return false;
}

}  // namespace vorn
