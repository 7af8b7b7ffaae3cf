/*
 * Turns the summaries gathered by the colour, XObject and graphics inspections, together with the
 * document's output intents, into report entries under PDFA1B and PDFUA1 rule identifiers. The
 * PDF/A functions return at once for PDF/UA profiles, then pick, for several rules, between a
 * PDF/A-1 list and a PDF/A-2/3 list of the same summary. Most lists go through the aggregation
 * helpers as they are. Output intents, device spaces and undefined operators instead build one
 * combined message, plus one RuleFailure per place when failures.keep_occurrences is set.
 * Everything is appended to the shared ValidationFailures in the order the functions are called.
 */
#include "vorn/color/color_rules.hpp"

#include <functional>
#include <string>
#include <vector>

#include "vorn/color/output_intents.hpp"
#include "vorn/core/aggregation.hpp"
#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"

namespace vorn {
namespace {

// Output profiles describe a device, so the input classes (scanner, colour space) and the
// Lab data colour space that input profiles may have do not qualify.
bool acceptable_output_profile(ValidationProfile profile, const IccHeader& header) {
    // Only the printer and monitor classes pass, and the colour space must be one of the three
    // four-byte ICC signatures; "RGB " carries its trailing space, as the header stores it.
    const bool device_class = header.device_class == "prtr" || header.device_class == "mntr";
    const bool color_space = header.color_space == "RGB " || header.color_space == "CMYK" ||
                             header.color_space == "GRAY";
    // The major version must stay below 3 for PDF/A-1 and below 5 otherwise: a 4.2 profile passes
    // under PDF/A-2 (4 < 5) but fails under PDF/A-1 (4 >= 3).
    const unsigned below = is_pdfa_1(profile) ? 3 : 5;
    return device_class && color_space && header.version_major < below;
}

// One rejected destination profile: object_id is empty for a direct profile, and text holds the
// reason shown after the location.
struct ProfileProblem {
    std::optional<PdfObjectId> object_id;
    std::string text;
};

// Object number then generation, e.g. object 12 generation 0 gives "12 0".
std::string id_text(PdfObjectId id) {
    return format_text("{} {}", id.object_number, id.generation);
}

}  // namespace

// The ICC and DeviceN component rules hold for every PDF/A profile, each reading its profile's own
// list; the colorant and separation-consistency rules are added only for PDF/A-2 and PDF/A-3.
void validate_color_spaces(ValidationProfile profile, const IccBasedSummary& summary,
                           ValidationFailures& failures) {
    if (is_pdfua(profile)) return;
    const bool pdfa1 = is_pdfa_1(profile);
    // The location string is handed to the aggregation helper as the label for entries that have
    // no object of their own.
    aggregate_failures_with_location(pdfa1 ? summary.failures : summary.failures_pdfa2,
                                     "PDFA1B-ICCBASED-001", "direct profile", failures);
    aggregate_failures_with_location(summary.component_failures, "PDFA1B-ICCBASED-COMPONENTS-001",
                                     "direct profile", failures);
    aggregate_failures_with_location(
        pdfa1 ? summary.invalid_devicen_components : summary.invalid_devicen_components_pdfa2,
        "PDFA1B-DEVICEN-COMPONENTS-001", "direct DeviceN space", failures);
    // Everything below applies to PDF/A-2 and PDF/A-3 only.
    if (pdfa1) return;
    aggregate_failures_with_location(summary.invalid_devicen_colorants,
                                     "PDFA1B-DEVICEN-COLORANTS-001", "direct DeviceN space",
                                     failures);
    // No location label is passed for this rule.
    aggregate_failures_with_location(summary.inconsistent_separations,
                                     "PDFA1B-SEPARATION-CONSISTENCY-001", std::nullopt, failures);
}

// Three checks in order: each destination profile must be acceptable, all dictionary-based intents
// must name the same profile object, and, for PDF/A-2/3, no PDF/X intent may carry
// /DestOutputProfileRef.
void validate_output_intents(ValidationProfile profile, const PdfDocument& document,
                             ValidationFailures& failures) {
    if (is_pdfua(profile)) return;
    const auto& intents = document.output_intents_summary.entries;

    // One problem for each intent whose profile stream has a rejected header, an undecodable
    // profile, or too few bytes for a header.
    std::vector<ProfileProblem> problems;
    for (const OutputIntentSummary& intent : intents) {
        // Intents without a profile stream produce no problem here.
        if (!has_profile_stream(intent)) continue;
        const auto& header = intent.dest_output_profile_header;
        std::string text;
        // A parsed header is judged by acceptable_output_profile; without one, the decode error is
        // used if there is one, otherwise the fixed short-profile text.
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
    // All problems share one finding: a failing intent with object 12 0 and a failing direct
    // profile give "12 0: ICC output profile has class …; direct profile: …".
    if (!problems.empty()) {
        std::string message;
        for (const ProfileProblem& p : problems) {
            if (!message.empty()) message += "; ";
            message += p.object_id ? format_text("{}: {}", id_text(*p.object_id), p.text)
                                   : format_text("direct profile: {}", p.text);
        }
        // An object id is attached only when there is exactly one problem, since a joined message
        // about two profiles belongs to no single object.
        const auto id = problems.size() == 1 ? problems.front().object_id : std::nullopt;
        std::vector<RuleFailure> each;
        // Per-problem entries repeat each problem's own wording and object, and are built only
        // when occurrences are kept.
        if (failures.keep_occurrences) {
            for (const ProfileProblem& p : problems) {
                each.push_back(RuleFailure{
                    p.object_id ? format_text("{}: {}", id_text(*p.object_id), p.text)
                                : format_text("direct profile: {}", p.text),
                    p.object_id, {}});
            }
        }
        // The joined message and the per-problem list go out together as one finding under the
        // output-intent rule.
        failures.push_findings(failure("PDFA1B-OUTPUTINTENT-001", std::move(message), id,
                                       FailureCategory::Conformance),
                               1, each);
    }

    // Several intents may each name a profile, but it must be one and the same object.
    const OutputIntentSummary* first = nullptr;
    // Each dictionary-based intent with an indirect profile is compared with the first such
    // intent; intents with a direct profile or no profile are ignored.
    for (const OutputIntentSummary& intent : intents) {
        if (!intent.is_dictionary_based || !intent.dest_output_profile_id) continue;
        if (!first) {
            first = &intent;
            continue;
        }
        // Only the first mismatch is reported, located at the catalog: intents naming 7 0, 7 0 and
        // 9 0 give "7 0 and 9 0".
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

    // The /DestOutputProfileRef rule applies to PDF/A-2 and PDF/A-3 only.
    if (!is_pdfa_2_or_3(profile)) return;
    for (const OutputIntentSummary& intent : intents) {
        // Only GTS_PDFX intents are checked, and the break keeps the report to one failure however
        // many intents carry the entry.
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
    // The message function is called once per place for the kept occurrences and once more for
    // `first`, which becomes the headline of the single finding.
    std::vector<RuleFailure> each;
    if (failures.keep_occurrences) {
        for (const std::string& place : places) each.push_back(RuleFailure{message(place), {}, {}});
    }
    failures.push_findings(
        failure(rule_id, message(first), std::nullopt, FailureCategory::Conformance), 1, each);
}

}  // namespace

// No profile check happens here, so the caller decides when these rules run; output_color_space is
// empty when there is no output colour space.
void validate_device_color_spaces(const std::optional<std::string>& output_color_space,
                                  const IccBasedSummary& summary, ValidationFailures& failures) {
    // The quoted form of the output space, computed once and shared by the RGB and CMYK messages.
    const std::string shown = option_quote(output_color_space);
    // DeviceRGB and DeviceCMYK fail alike when the output intent's space is another one.
    const auto mismatch = [&](const char* rule_id, const char* family,
                              const std::optional<std::string>& context,
                              const std::vector<std::string>& places) {
        // mismatch is only called after its context was tested, so dereferencing it here holds.
        push_device_space(rule_id, *context, places,
                          [&](const std::string& place) {
                              return format_text("{} is selected in {}, but the PDF/A-1 "
                                                 "output colour space is {}",
                                                 family, place, shown);
                          },
                          failures);
    };
    // An absent output space also differs from "RGB ", so DeviceRGB fails both without an output
    // intent and with a CMYK or GRAY one.
    if (summary.device_rgb_context && output_color_space != "RGB ") {
        mismatch("PDFA1B-DEVICE-RGB-001", "DeviceRGB", summary.device_rgb_context,
                 summary.device_rgb_places);
    }
    if (summary.device_cmyk_context && output_color_space != "CMYK") {
        mismatch("PDFA1B-DEVICE-CMYK-001", "DeviceCMYK", summary.device_cmyk_context,
                 summary.device_cmyk_places);
    }
    // DeviceGray fails only when there is no output colour space at all; an RGB, CMYK or GRAY one
    // each satisfies it.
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

// The image and form rules for PDF/A profiles, with the JPEG 2000 rules added for PDF/A-2 and
// PDF/A-3.
void validate_xobjects(ValidationProfile profile, const XObjectSummary& summary,
                       ValidationFailures& failures) {
    if (is_pdfua(profile)) return;
    const bool pdfa1 = is_pdfa_1(profile);
    // PDF/A-1 reports OPI in forms and PostScript in forms under separate rules.
    if (pdfa1) {
        aggregate_failures(summary.form_opi, "PDFA1B-XOBJECT-OPI-001", failures);
        aggregate_failures(summary.form_postscript, "PDFA1B-FORM-POSTSCRIPT-001", failures);
    } else {
        // PDF/A-2 and PDF/A-3 report OPI in forms under the PostScript rule.
        aggregate_failures(joined_findings(summary.form_opi, summary.form_postscript),
                           "PDFA1B-FORM-POSTSCRIPT-001", failures);
    }
    // Each row pairs a findings list with its rule id; only the bits-per-component row switches
    // lists by profile.
    const FindingsRow rows[] = {
        {summary.image_alternates, "PDFA1B-IMAGE-ALTERNATES-001"},
        {summary.image_opi, "PDFA1B-XOBJECT-OPI-001"},
        {summary.image_interpolate, "PDFA1B-IMAGE-INTERPOLATE-001"},
        {pdfa1 ? summary.image_bits_per_component : summary.image_bits_per_component_pdfa2,
         "PDFA1B-IMAGE-BPC-001"},
        {summary.mask_bits_per_component, "PDFA1B-IMAGE-MASK-BPC-001"},
        {summary.form_reference, "PDFA1B-FORM-REFERENCE-001"},
        {summary.postscript_xobject, "PDFA1B-XOBJECT-POSTSCRIPT-001"},
    };
    aggregate_rows_with_location(rows, failures);
    // JPEG 2000 images are checked only for PDF/A-2 and PDF/A-3.
    if (pdfa1) return;
    const Jpeg2000Failures& jpx = summary.jpeg2000_failures;
    aggregate_failures(jpx.channels, "PDFA1B-JPEG2000-CHANNELS-001", failures);
    aggregate_failures(jpx.color_specifications, "PDFA1B-JPEG2000-COLOR-SPECS-001", failures);
    aggregate_failures(jpx.color_method, "PDFA1B-JPEG2000-COLOR-METHOD-001", failures);
    aggregate_failures(jpx.color_space, "PDFA1B-JPEG2000-COLOR-SPACE-001", failures);
    aggregate_failures(jpx.bit_depth, "PDFA1B-JPEG2000-BIT-DEPTH-001", failures);
}

// No profile check happens here, so the caller runs it only for PDF/UA-1; entries carry no
// location label.
void validate_pdfua_form_references(const XObjectSummary& summary, ValidationFailures& failures) {
    aggregate_failures_with_location(summary.form_reference, "PDFUA1-FORM-REFERENCE-001",
                                     std::nullopt, failures);
}

// Graphics-state rows are aggregated first, then the content rules, which apply alike to every
// PDF/A profile.
void validate_graphics(ValidationProfile profile, const GraphicsSummary& graphics,
                       const ContentExecutionSummary& content,
                       const std::optional<std::string>& output_color_space,
                       ValidationFailures& failures) {
    if (is_pdfua(profile)) return;
    const bool pdfa1 = is_pdfa_1(profile);
    // An empty list that a row points at to switch its rule off; it lives as long as rows, which
    // holds references to it.
    const std::vector<RuleFailure> none;
    // PDF/A-1 forbids transparency outright; PDF/A-2 and PDF/A-3 forbid only what a
    // consumer cannot reproduce.
    const auto for_pdfa1 = [&](const std::vector<RuleFailure>& list) -> const auto& {
        // Returns the list under PDF/A-1 and the empty list otherwise; for_pdfa2 below does the
        // opposite.
        return pdfa1 ? list : none;
    };
    const auto for_pdfa2 = [&](const std::vector<RuleFailure>& list) -> const auto& {
        return pdfa1 ? none : list;
    };
    // Transfer-function and rendering-intent rows hold for every PDF/A profile; the blend-mode row
    // reads a profile-specific list rather than switching off.
    const FindingsRow rows[] = {
        {graphics.transfer_functions, "PDFA1B-EXTGSTATE-TR-001"},
        {graphics.transfer_functions_2, "PDFA1B-EXTGSTATE-TR2-001"},
        {graphics.rendering_intents, "PDFA1B-RENDERING-INTENT-001"},
        {for_pdfa1(graphics.extgstate_soft_masks), "PDFA1B-EXTGSTATE-SMASK-001"},
        {for_pdfa1(graphics.xobject_soft_masks), "PDFA1B-XOBJECT-SMASK-001"},
        {for_pdfa1(graphics.transparency_groups), "PDFA1B-TRANSPARENCY-GROUP-001"},
        {pdfa1 ? graphics.blend_modes : graphics.blend_modes_pdfa2,
         "PDFA1B-EXTGSTATE-BLEND-MODE-001"},
        {for_pdfa1(graphics.stroke_alpha), "PDFA1B-EXTGSTATE-STROKE-ALPHA-001"},
        {for_pdfa1(graphics.fill_alpha), "PDFA1B-EXTGSTATE-FILL-ALPHA-001"},
        // An output intent supplies the blending colour space a page group lacks.
        {output_color_space ? none : for_pdfa2(graphics.pages_with_transparency_missing_cs),
         "PDFA1B-TRANSPARENCY-GROUP-CS-001"},
        {for_pdfa2(graphics.extgstate_htp), "PDFA1B-EXTGSTATE-HTP-001"},
        {for_pdfa2(graphics.halftone_types), "PDFA1B-HALFTONE-TYPE-001"},
        {for_pdfa2(graphics.halftone_names), "PDFA1B-HALFTONE-NAME-001"},
        {for_pdfa2(content.icc_cmyk_overprint), "PDFA1B-ICCBased-CMYK-OVERPRINT-001"},
        {for_pdfa2(content.inherited_resources), "PDFA1B-CONTENT-RESOURCES-001"},
        {for_pdfa2(graphics.halftone_transfer_functions), "PDFA1B-HALFTONE-TRANSFER-FUNCTION-001"},
    };
    // All rows are aggregated in table order, so the report follows this order.
    aggregate_rows_with_location(rows, failures);

    // Shorthand for a single conformance failure with no object.
    auto push = [&](const char* rule, std::string message) {
        failures.push(
            failure(rule, std::move(message), std::nullopt, FailureCategory::Conformance));
    };
    // Undefined operators become one finding: ("page 1", "xyz") and ("page 2", "abc") give "…PDF
    // 1.4: page 1: xyz; page 2: abc".
    if (!content.undefined_operators.empty()) {
        std::string items;
        std::vector<RuleFailure> each;
        for (const auto& [op, context] : content.undefined_operators) {
            if (!items.empty()) items += "; ";
            items += format_text("{}: {}", context, op);
            if (failures.keep_occurrences) {
                each.push_back(RuleFailure{
                    format_text("content uses operators not defined by PDF 1.4: {}: {}", context,
                                op),
                    {}, {}});
            }
        }
        failures.push_findings(
            failure("PDFA1B-CONTENT-OPERATOR-001",
                    format_text("content uses operators not defined by PDF 1.4: {}", items),
                    std::nullopt, FailureCategory::Conformance),
            1, each);
    }
    // The LZW and interpolation checks each report one failure naming the single recorded context.
    if (content.inline_image_lzw_context) {
        push("PDFA1B-INLINE-IMAGE-LZW-001",
             format_text("{} declares the forbidden LZW inline-image filter",
                         *content.inline_image_lzw_context));
    }
    if (content.inline_image_interpolate_context) {
        push("PDFA1B-IMAGE-INTERPOLATE-001",
             format_text("{} sets the forbidden true inline-image interpolation flag",
                         *content.inline_image_interpolate_context));
    }
}

}  // namespace vorn
