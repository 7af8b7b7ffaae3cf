#pragma once
// PDF/A-1 agreement between the document information dictionary and the XMP packet: each of
// the eight Info entries with an XMP counterpart must equal it (texts) or denote the same
// instant (dates). Entries absent from Info are not checked; an XMP date that the predefined
// schema check already found malformed is left to that rule.
//
// Category Metadata; every entry names the information dictionary.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/core/document.hpp"
#include "vorn/core/findings.hpp"

namespace vorn {

void validate_info_consistency(const PdfDocument& document, ValidationFailures& out);

// Compares one Info entry with its XMP values: nothing when the entry is absent, otherwise an
// entry unless there is exactly one XMP value and `matches(info, xmp)` holds.
void compare_field(const PdfDocument& document, std::string_view info_key,
                   const std::vector<std::string>& xmp_values, std::string_view rule_id,
                   std::string_view xmp_name, ValidationFailures& out,
                   bool (*matches)(std::string_view info, std::string_view xmp));

}  // namespace vorn
