#pragma once
// The rules over the annotation, action and form findings. The PDF/A rules are one function
// per inspector, each a table of {finding list, rule id} rows chosen by profile; the PDF/UA-1
// rules are grouped as the rule frame places them (tagging and descriptions of annotations,
// of widgets, and media clips). Rules over these lists that belong to other groups (the
// language rules, the file-specification rules) are evaluated with those groups.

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

}  // namespace vorn
