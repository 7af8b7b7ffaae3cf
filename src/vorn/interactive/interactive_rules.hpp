#pragma once
// The rules over the annotation, action and form findings. The PDF/A rules are one function
// per inspector, each a table of {finding list, rule id} rows chosen by profile; the PDF/UA-1
// rules are grouped as the rule frame places them (tagging and descriptions of annotations,
// of widgets, and media clips), then the language rules over these lists. The rules on the
// /F and /UF entries of the files that actions name are evaluated with the document features.

#include <optional>
#include <string>

#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/interactive/actions.hpp"
#include "vorn/interactive/annotations.hpp"
#include "vorn/interactive/forms.hpp"

namespace vorn {

// PDF/A. `output_color_space` is the colour space of the output intent's profile ("RGB ",
// "CMYK", ...), when there is one; PDF/A-1 allows annotation colours only against RGB.
void validate_annotations(const std::optional<std::string>& output_color_space,
                          ValidationProfile profile, const AnnotationSummary& summary,
                          ValidationFailures& failures);
void validate_actions(ValidationProfile profile, const ActionSummary& summary,
                      ValidationFailures& failures);
void validate_forms(const FormSummary& summary, ValidationFailures& failures);

// PDF/UA-1: annotations in the structure, their descriptions, trap networks, printer marks and
// the tab order.
void validate_annotation_tagging(const AnnotationSummary& summary, ValidationFailures& failures);
// PDF/UA-1: widgets described and tagged under Form.
void validate_widget_tagging(const FormSummary& summary, ValidationFailures& failures);
// PDF/UA-1: media clips with a content type and a text alternative.
void validate_media_clips(const ActionSummary& summary, ValidationFailures& failures);
// PDF/UA-1: no dynamic XFA form.
void validate_dynamic_xfa(const FormSummary& summary, ValidationFailures& failures);

// PDF/UA-1: the language of outline entries must be determinable; a catalog /Lang decides.
void validate_pdfua_outline_language(bool catalog_contains_lang, const ActionSummary& actions,
                                     ValidationFailures& failures);
// PDF/UA-1: the same for annotation /Contents and form field /TU.
void validate_pdfua_annotation_languages(bool catalog_contains_lang,
                                         const AnnotationSummary& annotations,
                                         const FormSummary& forms, ValidationFailures& failures);

}  // namespace vorn
