#pragma once
// The PDF/A and PDF/UA identification schemas: the prefix tests run while a packet is parsed,
// the integer reading of declared part numbers, and the comparison of declared values with a
// profile. Choosing the profile a document declares stays with the driver; the rules that
// report a bad declaration are in metadata_rules.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/core/xmp_metadata.hpp"
#include "vorn/metadata/xml_tree.hpp"
#include "vorn/metadata/xmp_property.hpp"

namespace vorn {

// The first top-level property with this name is written with a prefix other than the
// expected one; an unprefixed (default-namespace) property passes.
bool identification_property_has_wrong_prefix(const XmlNode& rdf, std::string_view namespace_uri,
                                              std::string_view name,
                                              std::string_view expected_prefix);
// The PDF/A identification properties (part, conformance, amd, corr) not written as pdfaid.
std::set<IdentificationProperty> inspect_identification_prefixes(const XmlNode& rdf);
// The PDF/UA identification properties (part, amd, corr) not written as pdfuaid.
std::set<IdentificationProperty> inspect_pdfua_identification_prefixes(const XmlNode& rdf);
// Both over the top-level properties already read (top_level_properties).
std::set<IdentificationProperty> inspect_identification_prefixes(
    const std::vector<XmpProperty>& top_level);
std::set<IdentificationProperty> inspect_pdfua_identification_prefixes(
    const std::vector<XmpProperty>& top_level);

// The integer reading of identification part numbers: an optional sign, then one or more
// decimal digits of any script (one UTF-16 unit each), within the signed 32-bit range;
// nothing is trimmed.
std::optional<std::int32_t> xmp_integer_value(std::string_view text);

// The failure message when `values` is not exactly one value accepted by `accepts`.
std::optional<std::string> require_single_declared_value(const std::vector<std::string>& values,
                                                         std::string_view label,
                                                         bool (*accepts)(std::string_view),
                                                         std::string_view expectation);

}  // namespace vorn
