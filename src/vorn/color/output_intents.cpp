#include "vorn/color/output_intents.hpp"

#include <functional>
#include <string>
#include <vector>

#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"

namespace vorn {
namespace {

bool is_pdfa_intent(const OutputIntentSummary& intent) {
    return intent.subtype == "GTS_PDFA1" || intent.subtype == "GTS_PDFA2" ||
           intent.subtype == "GTS_PDFA3";
}

bool has_profile_stream(const OutputIntentSummary& intent) {
    return intent.is_dictionary_based && intent.dest_output_profile_is_stream;
}

// Output profiles describe a device, so the input classes (scanner, colour space) and the
// Lab data colour space that input profiles may have do not qualify.
bool acceptable_output_profile(ValidationProfile profile, const IccHeader& header) {
    const bool device_class = header.device_class == "prtr" || header.device_class == "mntr";
    const bool color_space = header.color_space == "RGB " || header.color_space == "CMYK" ||
                             header.color_space == "GRAY";
    const unsigned below = is_pdfa_1(profile) ? 3 : 5;
    return device_class && color_space && header.version_major < below;
}

struct ProfileProblem {
    std::optional<PdfObjectId> object_id;
    std::string text;
};

std::string id_text(PdfObjectId id) {
    return format_text("{} {}", id.object_number, id.generation);
}

}  // namespace

std::optional<std::string> pdfa_output_color_space(const OutputIntentsSummary& intents) {
    const OutputIntentSummary* last = nullptr;
    for (const OutputIntentSummary& intent : intents.entries) {
        if (has_profile_stream(intent) && is_pdfa_intent(intent)) last = &intent;
    }
    if (!last || !last->dest_output_profile_header) return std::nullopt;
    return last->dest_output_profile_header->color_space;
}

void validate_output_intents(ValidationProfile profile, const PdfDocument& document,
                             ValidationFailures& failures) {
    if (is_pdfua(profile)) return;
    const auto& intents = document.output_intents_summary.entries;

    std::vector<ProfileProblem> problems;
    for (const OutputIntentSummary& intent : intents) {
        if (!has_profile_stream(intent)) continue;
        const auto& header = intent.dest_output_profile_header;
        std::string text;
        if (header) {
            if (acceptable_output_profile(profile, *header)) continue;
            text =
                format_text("ICC output profile has class {}, colour space {}, and version {}.{}",
                            quote_text(header->device_class), quote_text(header->color_space),
                            header->version_major, header->version_minor);
        } else if (intent.dest_output_profile_decode_error) {
            text = *intent.dest_output_profile_decode_error;
        } else {
            text =
                "ICC output profile is shorter than the 20-byte header prefix required by this "
                "check";
        }
        problems.push_back(ProfileProblem{intent.dest_output_profile_id, std::move(text)});
    }
    if (!problems.empty()) {
        std::string message;
        for (const ProfileProblem& p : problems) {
            if (!message.empty()) message += "; ";
            message += p.object_id ? format_text("{}: {}", id_text(*p.object_id), p.text)
                                   : format_text("direct profile: {}", p.text);
        }
        const auto id = problems.size() == 1 ? problems.front().object_id : std::nullopt;
        std::vector<RuleFailure> each;
        if (failures.keep_occurrences) {
            for (const ProfileProblem& p : problems) {
                each.push_back(RuleFailure{
                    p.object_id ? format_text("{}: {}", id_text(*p.object_id), p.text)
                                : format_text("direct profile: {}", p.text),
                    p.object_id, {}});
            }
        }
        failures.push_findings(failure("PDFA1B-OUTPUTINTENT-001", std::move(message), id,
                                       FailureCategory::Conformance),
                               1, each);
    }

    // Several intents may each name a profile, but it must be one and the same object.
    const OutputIntentSummary* first = nullptr;
    for (const OutputIntentSummary& intent : intents) {
        if (!intent.is_dictionary_based || !intent.dest_output_profile_id) continue;
        if (!first) {
            first = &intent;
            continue;
        }
        if (*intent.dest_output_profile_id != *first->dest_output_profile_id) {
            failures.push(failure(
                "PDFA1B-OUTPUTINTENT-IDENTITY-001",
                format_text("output intents reference different indirect destination profiles: "
                            "{} and {}",
                            id_text(*first->dest_output_profile_id),
                            id_text(*intent.dest_output_profile_id)),
                document.catalog_reference, FailureCategory::Conformance));
            break;
        }
    }

    if (!is_pdfa_2_or_3(profile)) return;
    for (const OutputIntentSummary& intent : intents) {
        if (intent.subtype == "GTS_PDFX" && intent.dest_output_profile_ref_present) {
            failures.push(
                failure("PDFA1B-OUTPUTINTENT-PROFILE-REF-001",
                        "a PDF/X OutputIntent contains the forbidden /DestOutputProfileRef entry",
                        document.catalog_reference, FailureCategory::Conformance));
            break;
        }
    }
}

namespace {

// One entry worded for the first place, standing for every place that used the space.
void push_device_space(const char* rule_id, const std::string& first,
                       const std::vector<std::string>& places,
                       const std::function<std::string(const std::string&)>& message,
                       ValidationFailures& failures) {
    std::vector<RuleFailure> each;
    if (failures.keep_occurrences) {
        for (const std::string& place : places) each.push_back(RuleFailure{message(place), {}, {}});
    }
    failures.push_findings(
        failure(rule_id, message(first), std::nullopt, FailureCategory::Conformance), 1, each);
}

}  // namespace

void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& summary, ValidationFailures& failures) {
    const std::string shown = option_quote(output_color_space);
    // DeviceRGB and DeviceCMYK fail alike when the output intent's space is another one.
    const auto mismatch = [&](const char* rule_id, const char* family,
                              const std::optional<std::string>& context,
                              const std::vector<std::string>& places) {
        push_device_space(rule_id, *context, places,
                          [&](const std::string& place) {
                              return format_text("{} is selected in {}, but the PDF/A-1 "
                                                 "output colour space is {}",
                                                 family, place, shown);
                          },
                          failures);
    };
    if (summary.device_rgb_context && output_color_space != "RGB ") {
        mismatch("PDFA1B-DEVICE-RGB-001", "DeviceRGB", summary.device_rgb_context,
                 summary.device_rgb_places);
    }
    if (summary.device_cmyk_context && output_color_space != "CMYK") {
        mismatch("PDFA1B-DEVICE-CMYK-001", "DeviceCMYK", summary.device_cmyk_context,
                 summary.device_cmyk_places);
    }
    if (summary.device_gray_context && !output_color_space) {
        push_device_space("PDFA1B-DEVICE-GRAY-001", *summary.device_gray_context,
                          summary.device_gray_places,
                          [&](const std::string& place) {
                              return format_text("DeviceGray is selected in {}, but no PDF/A-1 "
                                                 "output colour space is defined",
                                                 place);
                          },
                          failures);
    }
}

}  // namespace vorn
