/*
 * Evaluates every rule of the chosen profile in a fixed order over the document summary and the
 * inspection summaries, turning inspector findings into report entries.
 * collect_validation_failures picks the PDF/UA or PDF/A sequence. Each sequence fills the
 * ValidationFailures held by a Frame it takes by value, then returns that list. The Frame decides
 * early exits: in lazy mode a checkpoint stops after the first failure, and a boundary stops once
 * the rules decidable at the requested stage have run. In exhaustive mode neither one stops. The
 * aggregation helpers fold a list of findings into one entry and pass the list length as its check
 * count.
 */
#include "vorn/core/rule_frame.hpp"

#include "vorn/core/text_format.hpp"
#include "vorn/metadata/info_consistency.hpp"
#include "vorn/metadata/metadata_rules.hpp"
#include "vorn/metadata/schema_rules.hpp"
#include "vorn/structure/document_feature_rules.hpp"

namespace vorn {

// The message is always the first finding's description, and front() is read, so the list must be
// non-empty. The object id is kept only when every finding has an id and all share the same id and
// description. Three findings "bad key" on (12, 0) give ((12, 0), "bad key"). If one of them lacks
// an id or has other text, the id is dropped.
std::pair<std::optional<PdfObjectId>, std::string> joined_failure(
    std::span<const RuleFailure> invalid) {
    const RuleFailure& first = invalid.front();
    bool alike = true;
    for (const RuleFailure& f : invalid) {
        if (f.description != first.description || f.object_id != first.object_id ||
            !f.object_id) {
            alike = false;
            break;
        }
    }
    // A single finding keeps its own object id, present or not.
    if (invalid.size() == 1) alike = true;
    return {alike ? first.object_id : std::nullopt, first.description};
}

void aggregate_failures(std::span<const RuleFailure> invalid, std::string_view rule_id,
                        ValidationFailures& failures) {
    // An empty list means the rule passed, so no entry and no check count are added.
    if (invalid.empty()) return;
    auto [object_id, message] = joined_failure(invalid);
    // Many findings still make one entry; the number of findings is passed as that entry's check
    // count.
    failures.push_with_check_count(failure(std::string(rule_id), std::move(message), object_id,
                                           FailureCategory::Conformance),
                                   invalid.size());
}

// Works like aggregate_failures, but it can label a first finding that has no object id. With the
// label "direct DeviceN space" and first description "x", the message is "direct DeviceN space:
// x". Unlike joined_failure, a lone finding without an id gets no special case, and the entry then
// has no object id.
void aggregate_failures_with_location(std::span<const RuleFailure> invalid,
                                      std::string_view rule_id,
                                      std::optional<std::string_view> no_id_label,
                                      ValidationFailures& failures) {
    if (invalid.empty()) return;
    const RuleFailure& first = invalid.front();
    std::string message;
    bool alike = true;
    // The labelled form applies only when a label is given and the first finding has no id.
    if (no_id_label && !first.object_id) {
        message = format_text("{}: {}", *no_id_label, first.description);
        for (const RuleFailure& f : invalid) {
            if (f.object_id || f.description != first.description) alike = false;
        }
    } else {
        message = first.description;
        for (const RuleFailure& f : invalid) {
            if (f.description != first.description) alike = false;
        }
    }
    // An object id is set only when the first finding has one and every finding shares its
    // description and id. For example, (4, 0) and (9, 0) with the same text leave the entry
    // without an id.
    std::optional<PdfObjectId> object_id;
    if (first.object_id && alike) {
        bool same = true;
        for (const RuleFailure& f : invalid) {
            if (f.object_id != first.object_id) same = false;
        }
        if (same) object_id = first.object_id;
    }
    failures.push_with_check_count(failure(std::string(rule_id), std::move(message), object_id,
                                           FailureCategory::Conformance),
                                   invalid.size());
}

// Passes only when the catalog's ViewerPreferences is a dictionary and display_doc_title compares
// equal to true. Otherwise one entry is added, located at the preferences object when it has an id
// and at the catalog when it does not.
void validate_viewer_preferences(const DocumentFeatureSummary& features,
                                 ValidationFailures& failures) {
    if (features.viewer_preferences_is_dictionary && features.display_doc_title == true) return;
    failures.push(failure("PDFUA1-VIEWER-PREFERENCES-001",
                          "the document catalog ViewerPreferences dictionary must contain "
                          "boolean /DisplayDocTitle true",
                          features.viewer_preferences_object_id
                              ? features.viewer_preferences_object_id
                              : features.catalog_id,
                          FailureCategory::Conformance));
}

// Only PDF/A-1 profiles run this rule. The document walk's findings are placed before the action
// walk's, so the single entry takes its message from the first document finding when there is one.
void validate_pdf_specifications(ValidationProfile profile,
                                 std::span<const RuleFailure> document_file_specs,
                                 std::span<const RuleFailure> action_file_specs,
                                 ValidationFailures& failures) {
    if (!is_pdfa_1(profile)) return;
    std::vector<RuleFailure> combined(document_file_specs.begin(), document_file_specs.end());
    combined.insert(combined.end(), action_file_specs.begin(), action_file_specs.end());
    aggregate_failures(combined, "PDFA1B-FILE-SPEC-EMBEDDED-FILE-001", failures);
}

namespace {

// Adds one entry per Form XObject that has MCIDs and is referenced two or more times. A single
// reference, or no MCIDs, passes.
void validate_form_structure(const ContentExecutionSummary& content,
                             ValidationFailures& failures) {
    for (const auto& [id, use] : content.form_xobjects) {
        if (!use.contains_mcid || use.references < 2) continue;
        failures.push(failure(
            "PDFUA1-FORM-STRUCTURE-001",
            format_text("Form XObject ({}, {}) contains marked content with MCIDs and is "
                        "referenced {} times; its semantic parent is not unique",
                        id.object_number, id.generation, use.references),
            id, FailureCategory::Conformance));
    }
}

// Holds the failure list a collection fills, along with the stop rules. Each collection takes its
// Frame by value, so each owns a separate list.
class Frame {
public:
    Frame(ValidationMode mode, std::optional<InspectionStage> stage) : mode_(mode), stage_(stage) {}

    ValidationFailures failures;

    // Early exit: something has already failed.
    bool checkpoint() const { return mode_ == ValidationMode::Lazy && !failures.is_empty(); }
    // Early exit: the rules the finished stage makes decidable have all been evaluated.
    bool boundary(std::initializer_list<InspectionStage> stages) const {
        // Exhaustive mode, or lazy mode with no target stage, never stops at a boundary. Otherwise
        // it stops when the target stage is one of those listed.
        if (mode_ != ValidationMode::Lazy || !stage_) return false;
        for (InspectionStage s : stages) {
            if (*stage_ == s) return true;
        }
        return false;
    }

private:
    ValidationMode mode_;
    std::optional<InspectionStage> stage_;
};

// Runs the PDF/UA rules in this order: identification, header, encryption permission, metadata and
// viewer preferences, then the content-tagging rules after the DocumentFeatures boundary. out
// refers into the frame rather than being a local, so each return moves it explicitly; a plain
// return would copy it.
ValidationFailures collect_pdfua(const PdfDocument& document, const InspectionSummary& s,
                                 Frame frame) {
    ValidationFailures& out = frame.failures;
    const DocumentFeatureSummary& features = s.document_features;

    validate_pdfua_identification_schema(document, out);
    if (frame.checkpoint()) return std::move(out);
    validate_pdfua_identification_part(document, out);
    if (frame.checkpoint()) return std::move(out);
    // The prefix rule runs once for each of the codes 3, 4 and 5, with a checkpoint after each.
    for (const std::uint8_t code : {3, 4, 5}) {
        validate_pdfua_identification_prefix(document, code, out);
        if (frame.checkpoint()) return std::move(out);
    }

    validate_pdfua_header(s.header, out);
    if (frame.checkpoint()) return std::move(out);

    // 512 is 1<<9, which is bit 10 counting from 1. An absent permissions value counts as unset
    // and fails, while an unencrypted document passes.
    if (document.encrypted) {
        const bool bit10 = document.encryption_permissions &&
                           (*document.encryption_permissions & 512) != 0;
        if (!bit10) {
            out.push(failure("PDFUA1-ENCRYPTION-P-001",
                             "an encrypted document must contain an encryption-dictionary /P "
                             "entry with bit 10 set",
                             document.encryption_dictionary_object,
                             FailureCategory::Conformance));
        }
    }
    if (frame.checkpoint()) return std::move(out);

    validate_pdfua_metadata_structure(document, out);
    if (frame.checkpoint()) return std::move(out);
    validate_pdfua_metadata_title(document, out);
    if (frame.checkpoint()) return std::move(out);
    validate_pdfua_metadata_language(document, features.catalog_contains_lang, out);
    if (frame.checkpoint()) return std::move(out);

    validate_viewer_preferences(features, out);
    if (frame.checkpoint()) return std::move(out);

    // MarkInfo, Suspects and StructTreeRoot rules, then the role-map, structure-element,
    // optional-content, file-reference and heading rules, come with the structure units.

    if (frame.boundary({InspectionStage::DocumentFeatures})) return std::move(out);

    const ContentExecutionSummary& content = s.content;
    // Each of the three content finding lists becomes at most one entry. No location label is
    // given, so a first finding without an id yields an entry without an object id.
    aggregate_failures_with_location(content.artifacts_inside_tagged_content,
                                     "PDFUA1-ARTIFACT-NESTED-001", std::nullopt, out);
    aggregate_failures_with_location(content.tagged_content_inside_artifacts,
                                     "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001", std::nullopt,
                                     out);
    aggregate_failures_with_location(content.untagged_content, "PDFUA1-CONTENT-TAGGING-001",
                                     std::nullopt, out);
    validate_form_structure(content, out);

    // In lazy mode with Content as the target, the sequence ends here, after the tagging and
    // form-structure rules.
    if (frame.boundary({InspectionStage::Content})) return std::move(out);

    // Language, XFA, annotation, form and media rules come with their units.

    if (frame.boundary({InspectionStage::Annotations, InspectionStage::Actions,
                        InspectionStage::Forms})) {
        return std::move(out);
    }

    // Font rules come with the font units.
    return std::move(out);
}

// Runs the PDF/A rules in this order: encryption, header and trailer ids, catalog, XMP metadata
// and identification, and Info consistency. Then come DeviceN colour, graphics, document features,
// Unicode names, file specs, object limits and stream safety, and last the font dictionaries.
// Checkpoints and stage boundaries sit between the groups.
ValidationFailures collect_pdfa(const PdfDocument& document, const InspectionSummary& s,
                                ValidationProfile profile, Frame frame) {
    ValidationFailures& out = frame.failures;

    // An encrypted document fails in every mode. If its streams cannot be read, collection stops
    // right after this entry, even in exhaustive mode, so nothing later runs.
    if (document.encrypted) {
        out.push(failure("PDFA1B-ENCRYPTION-001", "PDF/A-1b does not permit encryption",
                         std::nullopt, FailureCategory::Conformance));
        // An encrypted document whose streams cannot be read gets this entry alone.
        if (document.encrypted_content_unavailable) return std::move(out);
    }
    if (frame.checkpoint()) return std::move(out);

    validate_header(profile, s.header, out);
    if (frame.checkpoint()) return std::move(out);
    validate_trailer_id(profile, s.header, document, out);
    if (frame.checkpoint()) return std::move(out);
    validate_linearized_trailer_id(profile, s.header, out);
    if (frame.checkpoint()) return std::move(out);

    // A trailer that does not resolve to a Catalog adds one entry at the catalog reference, and
    // the later rules still run unless a checkpoint stops them.
    if (!document.catalog_present) {
        out.push(failure("PDFA1B-CATALOG-001",
                         "document trailer does not resolve to a Catalog dictionary",
                         document.catalog_reference, FailureCategory::Conformance));
    }
    if (frame.checkpoint()) return std::move(out);

    validate_pdfa_metadata_structure(document, out);
    if (frame.checkpoint()) return std::move(out);
    validate_pdfa_metadata_filter(document, out);
    if (frame.checkpoint()) return std::move(out);
    validate_xmp_parse_error(document, out);
    if (frame.checkpoint()) return std::move(out);
    // These four rules run with no checkpoint between them, so in lazy mode all four may add
    // entries before the next check stops the sequence.
    validate_xmp_packet(profile, document, out);
    validate_predefined_schemas(document, out);
    validate_extension_schemas(profile, document, out);
    validate_pdfa_identification_prefixes(profile, document, out);
    if (frame.checkpoint()) return std::move(out);
    validate_pdfa_identification_schema(document, out);
    if (frame.checkpoint()) return std::move(out);
    validate_pdfa_identification_values(profile, document, out);
    if (frame.checkpoint()) return std::move(out);

    // Info-dictionary consistency is checked only for the PdfA1b and PdfA1a profiles.
    if (profile == ValidationProfile::PdfA1b || profile == ValidationProfile::PdfA1a) {
        validate_info_consistency(document, out);
    }
    if (frame.checkpoint()) return std::move(out);

    // The tagging and language rules (level a) and the output-intent rules come with their
    // units, each followed by a checkpoint.

    if (frame.boundary({InspectionStage::Content})) return std::move(out);

    // The ICC profile rules come before the DeviceN rules, the colorant and Separation
    // rules after them, and then the device colour rules.
    aggregate_failures_with_location(is_pdfa_1(profile)
                                         ? s.icc_based.invalid_devicen_components
                                         : s.icc_based.invalid_devicen_components_pdfa2,
                                     "PDFA1B-DEVICEN-COMPONENTS-001", "direct DeviceN space",
                                     out);
    // The DeviceN rule above reads the PDF/A-1 finding list for PDF/A-1 profiles and the PDF/A-2
    // list otherwise. Both share one rule id, and a first finding without an id is labelled as a
    // direct DeviceN space.
    if (frame.checkpoint()) return std::move(out);
    if (frame.boundary({InspectionStage::IccBased})) return std::move(out);
    // XObject rules.
    if (frame.boundary({InspectionStage::XObjects})) return std::move(out);
    // The output colour space of the output intent comes with the colour unit.
    validate_graphics(profile, s.graphics, s.content, std::nullopt, out);
    if (frame.checkpoint()) return std::move(out);
    if (frame.boundary({InspectionStage::Graphics})) return std::move(out);
    // Annotation rules.
    if (frame.boundary({InspectionStage::Annotations})) return std::move(out);
    // Action rules.
    if (frame.boundary({InspectionStage::Actions})) return std::move(out);
    // Form rules.
    if (frame.boundary({InspectionStage::Forms})) return std::move(out);
    // Document features are judged together with the actions summary, and only after the
    // annotation, action and form boundaries have been passed.
    validate_document_features(profile, s.document_features, s.actions, out);
    if (frame.checkpoint()) return std::move(out);
    if (frame.boundary({InspectionStage::DocumentFeaturesComplete})) return std::move(out);

    // Structure-type names join the font and colourant names when the structure unit lands.
    if (is_pdfa_2_or_3(profile)) {
        // The Unicode-name rule applies only to PDF/A-2 and PDF/A-3 profiles.
        aggregate_failures(s.unicode_names.failures, "PDFA1B-UNICODE-NAME-001", out);
    }

    // File specs, object limits and stream safety run together, with one checkpoint after all
    // three.
    validate_pdf_specifications(profile, s.document_features.file_specs_with_embedded_files,
                                s.actions.file_specs_with_embedded_files, out);
    validate_object_limits(profile, s.object_limits, s.content, out);
    validate_stream_safety(profile, s.stream_safety, s.content, out);
    if (frame.checkpoint()) return std::move(out);

    // Either of these stages ends collection before the font dictionary rule, which always runs
    // last.
    if (frame.boundary({InspectionStage::UnicodeNames, InspectionStage::StreamSafety})) {
        return std::move(out);
    }

    validate_font_dictionaries(profile, s.font_embedding, out);
    // The Unicode-mapping and embedding rules come with the font units.
    return std::move(out);
}

}  // namespace

// Builds a fresh frame from the mode and target stage. PDF/UA profiles go to the PDF/UA sequence,
// and every other profile goes to the PDF/A one.
ValidationFailures collect_validation_failures(const PdfDocument& document,
                                               const InspectionSummary& inspections,
                                               ValidationProfile profile, ValidationMode mode,
                                               std::optional<InspectionStage> stage) {
    Frame frame(mode, stage);
    if (is_pdfua(profile)) return collect_pdfua(document, inspections, frame);
    return collect_pdfa(document, inspections, profile, frame);
}

}  // namespace vorn
