#pragma once
// The rules of the colour family: ICC-based and DeviceN colour spaces, device colour against
// the output colour space, the output intents, XObjects and the graphics state. The
// inspections of this folder (icc_based, xobjects, graphics) fill their summaries and the
// output intents are summarised when the document is loaded; these functions turn them into
// report entries, and the rule frame calls them in its order.

#include <optional>
#include <string>

#include "vorn/color/graphics.hpp"
#include "vorn/color/icc_based.hpp"
#include "vorn/color/xobjects.hpp"
#include "vorn/content/executor.hpp"
#include "vorn/core/document.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"

namespace vorn {

// The ICC profile and DeviceN rules of the PDF/A profiles, in their order.
void validate_color_spaces(ValidationProfile profile, const IccBasedSummary& summary,
                           ValidationFailures& failures);

// Device RGB and CMYK need a PDF/A output intent of that colour space, device gray one of any
// colour space.
void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& summary, ValidationFailures& failures);

// Acceptable destination profiles, one profile shared by all intents, no PDF/X profile
// reference.
void validate_output_intents(ValidationProfile profile, const PdfDocument& document,
                             ValidationFailures& failures);

// The PDF/A rules on images and form XObjects.
void validate_xobjects(ValidationProfile profile, const XObjectSummary& summary,
                       ValidationFailures& failures);

// PDF/UA-1: no reference XObjects.
void validate_pdfua_form_references(const XObjectSummary& summary, ValidationFailures& failures);

// PDF/A profiles only. The graphics-state rules come first, then the content rules:
// undefined operators, LZW inline images and interpolated inline images. The blending colour
// space of transparent pages is required only without a PDF/A output colour space.
void validate_graphics(ValidationProfile profile, const GraphicsSummary& graphics,
                       const ContentExecutionSummary& content,
                       const std::optional<std::string>& output_color_space,
                       ValidationFailures& failures);

}  // namespace vorn
