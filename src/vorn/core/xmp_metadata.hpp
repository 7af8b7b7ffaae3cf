#pragma once
// The summary of a parsed XMP packet: the single record every metadata rule reads. The
// metadata inspector fills it; it lives here because the document summary carries it.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorn {

// The identification properties whose namespace prefix is checked. The PDF/A schema has all
// four; the PDF/UA schema has no conformance property.
enum class IdentificationProperty : std::uint8_t { Part, Conformance, Amd, Corr };

struct XmpMetadata {
    std::vector<std::string> pdfa_parts;
    std::vector<std::string> pdfa_conformances;
    std::optional<std::string> pdfa_part;
    std::optional<std::string> pdfa_conformance;
    bool pdfa_identification_present = false;
    std::vector<std::string> pdfua_parts;
    bool pdfua_identification_present = false;
    bool dc_title_present = false;
    std::vector<std::string> title_x_default;
    std::vector<std::string> creators;
    std::uint64_t creator_container_count = 0;
    std::vector<std::string> description_x_default;
    std::vector<std::string> keywords;
    std::vector<std::string> creator_tools;
    std::vector<std::string> producers;
    std::vector<std::string> create_dates;
    std::vector<std::string> modify_dates;
    bool packet_header_has_bytes = false;
    bool packet_header_has_encoding = false;
    bool actual_encoding_is_utf8 = false;
    std::set<std::uint8_t> extension_schema_failed_tests;
    std::set<std::string> invalid_predefined_xmp_properties;
    std::set<std::string> invalid_predefined_xmp_value_types;
    std::set<std::string> undefined_extension_xmp_properties;
    std::set<std::string> invalid_extension_xmp_value_types;
    // Properties written with a prefix other than pdfaid (pdfuaid).
    std::set<IdentificationProperty> identification_prefix_failed_tests;
    std::set<IdentificationProperty> pdfua_identification_prefix_failed_tests;
    // Some top-level language alternative has no item tagged with a specific language, so
    // its text's language comes from the catalog /Lang alone.
    bool lang_alt_without_specific_language = false;
};

// Information-dictionary entries by key, decoded to text.
using DocumentMetadata = std::map<std::string, std::string>;

}  // namespace vorn
