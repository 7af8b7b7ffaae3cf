#pragma once
// The exhaustive run: read the input, load and summarise the document, settle the profile,
// run the inspections, evaluate the rules and assemble the report. The only place where
// these steps are sequenced.

#include <optional>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/options.hpp"
#include "vorn/core/report.hpp"
#include "vorn/core/result.hpp"
#include "vorn/metadata/identification.hpp"  // xmp_integer_value, read by the declared profile

namespace vorn {

template <class T>
using Validated = Result<T, ValidationError>;

// Reads a whole file under max_input_size. `path` is the file-system path as bytes.
Validated<ByteString> read_file(ByteView path, const SafetyLimits& limits);

// With `details`, the report also lists every occurrence of every failed rule with its page.
Validated<ValidationReport> validate_bytes_with_mode(ByteView bytes,
                                                     std::optional<ValidationProfile> profile,
                                                     const SafetyLimits& limits,
                                                     ValidationMode mode, bool details = false);
Validated<ValidationReport> validate_pdf(ByteView path, const ValidationOptions& options);
Validated<ValidationReport> validate_pdf_bytes(ByteView bytes, const ValidationOptions& options);

// The profile the document's XMP identification declares.
Validated<ValidationProfile> declared_profile(const PdfDocument& document);

// Every profile the document declares, in the order PDF/A, PDF/UA: empty without a
// declaration, two when both identification schemas are present (which declared_profile
// refuses, so that a caller can validate against each on purpose). An unusable declaration
// of either kind, or XMP that cannot be parsed, is the same error declared_profile returns.
Validated<std::vector<ValidationProfile>> declared_profiles(const PdfDocument& document);
// The same, loading the document from its bytes or its file under the limits as a run does.
Validated<std::vector<ValidationProfile>> declared_profiles_of_bytes(ByteView bytes,
                                                                     const SafetyLimits& limits);
Validated<std::vector<ValidationProfile>> declared_profiles_of_file(ByteView path,
                                                                    const SafetyLimits& limits);

std::string remap_local_rule_id(ValidationProfile profile, std::string rule_id);
// The page a finding's location label names ("page 3", "annotation 0 on page 3", "page
// 3/XObject /Im0"), if any.
std::optional<std::uint32_t> page_from_label(std::string_view message);
ValidationReport finish_report(PdfDocument document, ValidationProfile profile,
                               ValidationFailures failures, std::uint64_t total_rules);

}  // namespace vorn
