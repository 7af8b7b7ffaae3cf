#pragma once
// The rules on predefined and extension XMP schemas (PDF/A), reporting what the schema
// inspections of the packet parse found. Every entry has category Metadata and names the
// metadata stream; nothing is reported without a parsed packet.

#include "vorn/core/document.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/profile.hpp"

namespace vorn {

// Undefined predefined-schema properties, then predefined values of the wrong shape.
void validate_predefined_schemas(const PdfDocument& document, ValidationFailures& out);
// Undeclared extension properties, (PDF/A-2 and 3) any undefined property, extension values of
// the wrong shape, then one entry per defect of the extension-schema containers.
void validate_extension_schemas(ValidationProfile profile, const PdfDocument& document,
                                ValidationFailures& out);

}  // namespace vorn
