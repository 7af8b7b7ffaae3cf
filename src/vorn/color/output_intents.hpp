#pragma once
// The output intents against PDF/A (acceptable destination profiles, one profile shared by
// all intents, no PDF/X profile reference) and device colour against the output colour space:
// device RGB and CMYK need a PDF/A output intent of that colour space, device gray needs one
// of any colour space. The intents themselves are summarised when the document is loaded.

#include <optional>
#include <string>

#include "vorn/color/icc_based.hpp"
#include "vorn/core/document.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"

namespace vorn {

// The data colour space of the last PDF/A output intent's profile ("RGB ", "CMYK", ...);
// none without such an intent or when its profile has no header.
std::optional<std::string> pdfa_output_color_space(const OutputIntentsSummary& intents);

void validate_output_intents(ValidationProfile profile, const PdfDocument& document,
                             ValidationFailures& failures);

void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& summary, ValidationFailures& failures);

}  // namespace vorn
