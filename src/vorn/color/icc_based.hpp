#pragma once
// Colour spaces judged against PDF/A. Every space the content selected is examined twice:
// for device colour (which the output intent must cover) and for ICC profiles (whose header
// and component count must fit). Every DeviceN array anywhere in the file is sized and its
// spot colorants checked, and every Separation array is compared with the others of the same
// colorant name, since one name must mean one colour throughout the file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vorn/content/executor.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

struct IccBasedSummary {
    // ICC profile headers outside the PDF/A-1 set, respectively the PDF/A-2/3 set.
    std::vector<RuleFailure> failures;
    std::vector<RuleFailure> failures_pdfa2;
    // /N of the profile dictionary that does not fit the profile's data colour space.
    std::vector<RuleFailure> component_failures;
    // Where content first used each device space, directly or through a base or alternate.
    std::optional<std::string> device_gray_context;
    std::optional<std::string> device_rgb_context;
    std::optional<std::string> device_cmyk_context;
    // Every place that used each device space, once per place (the context text), in the
    // order content used them: the places a failure of the device-space rules stands for.
    std::vector<std::string> device_gray_places;
    std::vector<std::string> device_rgb_places;
    std::vector<std::string> device_cmyk_places;
    // More than 8 colorants: beyond the PDF/A-1 limit.
    std::vector<RuleFailure> invalid_devicen_components;
    // More than 32 colorants: beyond the PDF/A-2 and PDF/A-3 limit.
    std::vector<RuleFailure> invalid_devicen_components_pdfa2;
    std::vector<RuleFailure> invalid_devicen_colorants;
    std::vector<RuleFailure> inconsistent_separations;
};

// The content's selected colour spaces first (with their content context), then every
// object of the file in id order.
Result<IccBasedSummary> inspect_icc_based(const LoadedDocument& document,
                                          const ContentExecutionSummary& content,
                                          const SafetyLimits& limits);

// [/DeviceN names alternate tint ...]: an array of at least three elements led by DeviceN.
bool is_devicen_array(const PdfObject& space);
// The number of colorant names, 0 when the names are not an array.
Result<std::uint64_t> devicen_component_count(const LoadedDocument& document,
                                              const PdfObject& space, const SafetyLimits& limits);
// Every colorant is a process colorant or a key of the attributes' /Colorants dictionary.
Result<bool> devicen_colorants_present(const LoadedDocument& document, const PdfObject& space,
                                       const SafetyLimits& limits);
bool is_process_colorant(ByteView name);

// Whether two objects describe the same thing: references are followed, arrays and
// dictionaries compared member by member, and streams by their dictionaries (without the
// filters) and their decoded data. A stream that cannot be decoded is an error.
Result<bool> equivalent_pdf_objects(const LoadedDocument& document, const PdfObject& a,
                                    const PdfObject& b, const SafetyLimits& limits);

}  // namespace vorn
