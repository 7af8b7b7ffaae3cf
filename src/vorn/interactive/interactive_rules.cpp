/*
 * Turns the annotation, action and form summaries into validation failures; each function builds a
 * table of findings lists with rule ids and hands it to the aggregation helpers. The PDF/A
 * functions return at once for PDF/UA profiles and pick, row by row, the PDF/A-1 list, the
 * later-part list or kNone, so a rule that does not apply to the profile reports nothing. The rule
 * ids keep one name across all PDF/A parts. validate_forms and the PDF/UA functions test no
 * profile, so the caller decides when they run.
 */
#include "vorn/interactive/interactive_rules.hpp"

#include <vector>

#include "vorn/core/aggregation.hpp"
#include "vorn/structure/structure_rules.hpp"

namespace vorn {

namespace {

// The findings of a rule that does not apply to the profile.
constexpr std::span<const RuleFailure> kNone;

}  // namespace

// For PDF/A-1 the subtype and flag rows take the PDF/A-1 lists, and the flag-presence and
// appearance-presence rows report nothing. For later parts the variant lists are used, opacity is
// not reported, and missing flags and appearances are. The appearance-entry, button and
// normal-appearance rows apply to every PDF/A part.
void validate_annotations(const std::optional<std::string>& output_color_space,
                          ValidationProfile profile, const AnnotationSummary& s,
                          ValidationFailures& failures) {
    if (is_pdfua(profile)) return;
    // output_color_space is compared with the four-character value that ends in a space, and an
    // absent value also differs. So under PDF/A-1 without an RGB output intent every colour use is
    // reported, while later parts never report colour uses.
    const bool one = is_pdfa_1(profile);
    // An annotation colour is device RGB, which only an RGB output intent gives meaning.
    const bool colours_forbidden = one && output_color_space != "RGB ";
    const FindingsRow rows[] = {
        {one ? s.invalid_subtypes : s.invalid_subtypes_pdfa2, "PDFA1B-ANNOTATION-SUBTYPE-001"},
        {one ? s.invalid_opacities : kNone, "PDFA1B-ANNOTATION-OPACITY-001"},
        {one ? s.invalid_flags : s.invalid_flags_pdfa2, "PDFA1B-ANNOTATION-FLAGS-001"},
        {one ? kNone : s.missing_flags_pdfa2, "PDFA1B-ANNOTATION-FLAGS-PRESENT-001"},
        {one ? kNone : s.missing_appearances_pdfa2, "PDFA1B-ANNOTATION-AP-REQUIRED-001"},
        {s.invalid_appearance_entries, "PDFA1B-ANNOTATION-AP-ENTRIES-001"},
        {s.invalid_button_appearances, "PDFA1B-WIDGET-BUTTON-APPEARANCE-001"},
        {s.invalid_other_appearances, "PDFA1B-ANNOTATION-NORMAL-APPEARANCE-001"},
        {colours_forbidden ? s.color_uses : kNone, "PDFA1B-ANNOTATION-COLOR-001"},
    };
    aggregate_rows(rows, failures);
}

// PDF/UA profiles report nothing here.
void validate_actions(ValidationProfile profile, const ActionSummary& s,
                      ValidationFailures& failures) {
    if (is_pdfua(profile)) return;
    const bool one = is_pdfa_1(profile);
    // PDF/A-2 and PDF/A-3 report a widget's /AA under the widget-action rule.
    std::vector<RuleFailure> widget_actions = s.widgets_with_actions;
    // The copy is needed because s is const. For PDF/A-2 and later the widget /AA findings are
    // appended to it, and their own row below gets kNone, so nothing is reported twice. Under
    // PDF/A-1 they stay under their own rule.
    if (!one) {
        widget_actions.insert(widget_actions.end(), s.widgets_with_additional_actions.begin(),
                              s.widgets_with_additional_actions.end());
    }
    // Page /AA is reported only for PDF/A-2 and later, while field /AA, catalog /AA and named
    // actions are reported for every part.
    const FindingsRow rows[] = {
        {widget_actions, "PDFA1B-WIDGET-ACTION-001"},
        {one ? s.widgets_with_additional_actions : kNone, "PDFA1B-WIDGET-ADDITIONAL-ACTIONS-001"},
        {one ? s.invalid_action_types : s.invalid_action_types_pdfa2, "PDFA1B-ACTION-TYPE-001"},
        {s.invalid_named_actions, "PDFA1B-NAMED-ACTION-001"},
        {s.fields_with_additional_actions, "PDFA1B-FIELD-ADDITIONAL-ACTIONS-001"},
        {s.catalog_with_additional_actions, "PDFA1B-CATALOG-ADDITIONAL-ACTIONS-001"},
        {one ? kNone : s.pages_with_additional_actions, "PDFA1B-PAGE-ADDITIONAL-ACTIONS-001"},
    };
    aggregate_rows(rows, failures);
}

// No profile test: both rows apply whenever this is called.
void validate_forms(const FormSummary& s, ValidationFailures& failures) {
    const FindingsRow rows[] = {
        {s.invalid_need_appearances, "PDFA1B-ACROFORM-NEED-APPEARANCES-001"},
        {s.widgets_without_appearances, "PDFA1B-WIDGET-APPEARANCE-001"},
    };
    aggregate_rows(rows, failures);
}

// The PDF/UA annotation findings, including the page /Tabs row, go through the with-location
// aggregator rather than aggregate_rows.
void validate_annotation_tagging(const AnnotationSummary& s, ValidationFailures& failures) {
    const FindingsRow rows[] = {
        {s.annotations_not_nested_in_annot, "PDFUA1-ANNOTATION-ANNOT-TAG-001"},
        {s.links_not_nested_in_link, "PDFUA1-LINK-LINK-TAG-001"},
        {s.links_missing_contents, "PDFUA1-LINK-CONTENTS-001"},
        {s.annotations_missing_contents_or_alt, "PDFUA1-ANNOTATION-CONTENTS-ALT-001"},
        {s.trapnet_annotations, "PDFUA1-TRAPNET-ANNOTATION-001"},
        {s.printer_mark_annotations, "PDFUA1-PRINTER-MARK-ARTIFACT-001"},
        {s.pages_missing_tabs, "PDFUA1-PAGE-TABS-001"},
    };
    aggregate_rows_with_location(rows, failures);
}

void validate_widget_tagging(const FormSummary& s, ValidationFailures& failures) {
    const FindingsRow rows[] = {
        {s.widgets_missing_tu_or_alt, "PDFUA1-FORM-FIELD-TU-ALT-001"},
        {s.widgets_not_nested_in_form, "PDFUA1-WIDGET-FORM-TAG-001"},
    };
    aggregate_rows_with_location(rows, failures);
}

void validate_media_clips(const ActionSummary& s, ValidationFailures& failures) {
    const FindingsRow rows[] = {
        {s.media_clips_missing_ct, "PDFUA1-MEDIA-CLIP-CT-001"},
        {s.media_clips_missing_alt, "PDFUA1-MEDIA-CLIP-ALT-001"},
    };
    aggregate_rows_with_location(rows, failures);
}

// A single list, so aggregate_failures is used without a row table.
void validate_dynamic_xfa(const FormSummary& s, ValidationFailures& failures) {
    aggregate_failures(s.dynamic_xfa_forms, "PDFUA1-DYNAMIC-XFA-001", failures);
}

// The catalog flag travels with the outline entries to validate_missing_language.
void validate_pdfua_outline_language(bool catalog_contains_lang, const ActionSummary& actions,
                                     ValidationFailures& failures) {
    validate_missing_language("PDFUA1-OUTLINE-LANGUAGE-001", catalog_contains_lang,
                              actions.outline_entries, failures);
}

// The catalog flag travels with each list to validate_missing_language. The form /TU findings were
// recorded only when the catalog key was absent as well.
void validate_pdfua_annotation_languages(bool catalog_contains_lang,
                                         const AnnotationSummary& annotations,
                                         const FormSummary& forms, ValidationFailures& failures) {
    validate_missing_language("PDFUA1-ANNOTATION-CONTENTS-LANGUAGE-001", catalog_contains_lang,
                              annotations.contents_language_failures, failures);
    validate_missing_language("PDFUA1-FORM-FIELD-TU-LANGUAGE-001", catalog_contains_lang,
                              forms.tu_language_failures, failures);
}

}  // namespace vorn
