#pragma once
// What the output intents say for the colour rules: whether an intent carries its destination
// profile as a stream, and the output colour space of the PDF/A intent, against which device
// colour is judged. The intents themselves are summarised when the document is loaded; the
// rules on them and on device colour are color_rules.cpp's.

#include <optional>
#include <string>

#include "vorn/core/document.hpp"

namespace vorn {

// The intent is a dictionary whose /DestOutputProfile is a stream.
bool has_profile_stream(const OutputIntentSummary& intent);

// The data colour space of the last PDF/A output intent's profile ("RGB ", "CMYK", ...);
// none without such an intent or when its profile has no header.
std::optional<std::string> pdfa_output_color_space(const OutputIntentsSummary& intents);

}  // namespace vorn
