#pragma once
// The exhaustive run: read the input, load and summarise the document, settle the profile,
// run the inspections, evaluate the rules and assemble the report. The only place where
// these steps are sequenced.

#include <optional>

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

Validated<ValidationReport> validate_bytes_with_mode(ByteView bytes,
                                                     std::optional<ValidationProfile> profile,
                                                     const SafetyLimits& limits,
                                                     ValidationMode mode);
Validated<ValidationReport> validate_pdf(ByteView path, const ValidationOptions& options);
Validated<ValidationReport> validate_pdf_bytes(ByteView bytes, const ValidationOptions& options);

// The profile the document's XMP identification declares.
Validated<ValidationProfile> declared_profile(const PdfDocument& document);

std::string remap_local_rule_id(ValidationProfile profile, std::string rule_id);
ValidationReport finish_report(PdfDocument document, ValidationProfile profile,
                               ValidationFailures failures, std::uint64_t total_rules);

}  // namespace vorn
