/*
 * Finds the output colour space device colour is judged against: among intents that carry their
 * profile as a stream and have a PDF/A subtype, the last one wins.
 */
#include "vorn/color/output_intents.hpp"

namespace vorn {
namespace {

bool is_pdfa_intent(const OutputIntentSummary& intent) {
    return intent.subtype == "GTS_PDFA1" || intent.subtype == "GTS_PDFA2" ||
           intent.subtype == "GTS_PDFA3";
}

}  // namespace

bool has_profile_stream(const OutputIntentSummary& intent) {
    return intent.is_dictionary_based && intent.dest_output_profile_is_stream;
}

std::optional<std::string> pdfa_output_color_space(const OutputIntentsSummary& intents) {
    const OutputIntentSummary* last = nullptr;
    for (const OutputIntentSummary& intent : intents.entries) {
        if (has_profile_stream(intent) && is_pdfa_intent(intent)) last = &intent;
    }
    // An earlier qualifying intent is not consulted when the last one's profile has no header.
    if (!last || !last->dest_output_profile_header) return std::nullopt;
    return last->dest_output_profile_header->color_space;
}

}  // namespace vorn
