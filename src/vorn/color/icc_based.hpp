#pragma once
// Colour spaces judged against PDF/A: DeviceN spaces are sized and their spot colorants
// checked, both in the spaces content selects and in every DeviceN array anywhere in the
// file.

#include <cstdint>
#include <map>
#include <vector>

#include "vorn/content/executor.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

struct IccBasedSummary {
    std::vector<RuleFailure> failures;
    // More than 8 colorants: beyond the PDF/A-1 limit.
    std::vector<RuleFailure> invalid_devicen_components;
    // More than 32 colorants: beyond the PDF/A-2 and PDF/A-3 limit.
    std::vector<RuleFailure> invalid_devicen_components_pdfa2;
    std::vector<RuleFailure> invalid_devicen_colorants;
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

}  // namespace vorn
