/*
 * Tests whether the PDF/A and PDF/UA identification properties are written with their expected
 * lexical prefix, reads signed integers the way declared part numbers are read, and builds the
 * message for a declaration that is not exactly one accepted value. The XmlNode overloads read the
 * top-level properties with top_level_properties and forward to the vector overloads. Both prefix
 * inspections go through has_wrong_prefix, one call per property in their table. Failures come
 * back as a set of IdentificationProperty codes.
 */
#include "vorn/metadata/identification.hpp"

#include <unicode/uchar.h>

#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"
#include "vorn/metadata/xmp_namespaces.hpp"
#include "vorn/metadata/xmp_property.hpp"

namespace vorn {

namespace {

bool has_wrong_prefix(const std::vector<XmpProperty>& top_level, std::string_view namespace_uri,
                      std::string_view name, std::string_view expected_prefix) {
    // Only the first property with this namespace and name is judged; any later duplicate is not
    // looked at.
    const auto property = first_document_property(top_level, namespace_uri, name);
    if (!property) return false;
    const auto prefix = property->prefix();
    // An unprefixed property yields an empty prefix and passes; only an explicit prefix that
    // differs fails.
    return prefix && *prefix != expected_prefix;
}

}  // namespace

bool identification_property_has_wrong_prefix(const XmlNode& rdf, std::string_view namespace_uri,
                                              std::string_view name,
                                              std::string_view expected_prefix) {
    return has_wrong_prefix(top_level_properties(rdf), namespace_uri, name, expected_prefix);
}

std::set<IdentificationProperty> inspect_identification_prefixes(const XmlNode& rdf) {
    return inspect_identification_prefixes(top_level_properties(rdf));
}

std::set<IdentificationProperty> inspect_pdfua_identification_prefixes(const XmlNode& rdf) {
    return inspect_pdfua_identification_prefixes(top_level_properties(rdf));
}

std::set<IdentificationProperty> inspect_identification_prefixes(
    const std::vector<XmpProperty>& top_level) {
    using enum IdentificationProperty;
    std::set<IdentificationProperty> failed;
    // Each code is paired with its local property name; a code is inserted only when that property
    // exists and has a foreign prefix.
    const std::pair<IdentificationProperty, std::string_view> tests[] = {
        {Part, "part"}, {Conformance, "conformance"}, {Amd, "amd"}, {Corr, "corr"}};
    for (const auto& [code, name] : tests) {
        if (has_wrong_prefix(top_level, ns::pdfaid, name, "pdfaid")) {
            failed.insert(code);
        }
    }
    return failed;
}

std::set<IdentificationProperty> inspect_pdfua_identification_prefixes(
    const std::vector<XmpProperty>& top_level) {
    using enum IdentificationProperty;
    std::set<IdentificationProperty> failed;
    // The PDF/UA table has no Conformance entry, so that code never appears in this result.
    const std::pair<IdentificationProperty, std::string_view> tests[] = {
        {Part, "part"}, {Amd, "amd"}, {Corr, "corr"}};
    for (const auto& [code, name] : tests) {
        if (has_wrong_prefix(top_level, ns::pdfuaid, name, "pdfuaid")) {
            failed.insert(code);
        }
    }
    return failed;
}

std::optional<std::int32_t> xmp_integer_value(std::string_view text) {
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // An empty text, or a lone sign such as "-", has no digits and is rejected.
    if (pos == text.size()) return std::nullopt;
    std::int64_t value = 0;
    const std::string valid = utf8_lossy(text.substr(pos));
    std::size_t i = 0;
    // Decodes one code point per step: a lead byte below 0x80 is one byte, below 0xE0 two, below
    // 0xF0 three. Continuation bytes are read without bounds checks.
    while (i < valid.size()) {
        const auto b0 = static_cast<unsigned char>(valid[i]);
        char32_t cp = 0;
        std::size_t len = 1;
        if (b0 < 0x80) {
            cp = b0;
        } else if (b0 < 0xE0) {
            len = 2;
            cp = ((b0 & 0x1F) << 6) | (static_cast<unsigned char>(valid[i + 1]) & 0x3F);
        } else if (b0 < 0xF0) {
            len = 3;
            cp = ((b0 & 0x0F) << 12) | ((static_cast<unsigned char>(valid[i + 1]) & 0x3F) << 6) |
                 (static_cast<unsigned char>(valid[i + 2]) & 0x3F);
        } else {
            // Outside the basic plane a character is two UTF-16 units, neither of them a digit.
            return std::nullopt;
        }
        i += len;
        // The general category must be decimal digit (Nd), so digits of other scripts count. For
        // example, full-width digits read as their ASCII values.
        if (u_charType(static_cast<UChar32>(cp)) != U_DECIMAL_DIGIT_NUMBER) return std::nullopt;
        const int digit = u_charDigitValue(static_cast<UChar32>(cp));
        if (digit < 0) return std::nullopt;
        value = value * 10 + digit;
        // Stops as soon as the magnitude passes 2147483648, so the 64-bit accumulator cannot
        // overflow on long input. 2147483648 itself is let through so that "-2147483648" can reach
        // the minimum.
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    // Here "+2147483648" is rejected, while "-2147483648" negates to the minimum and is returned.
    if (value > 2147483647LL || value < -2147483648LL) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::string> require_single_declared_value(const std::vector<std::string>& values,
                                                         std::string_view label,
                                                         bool (*accepts)(std::string_view),
                                                         std::string_view expectation) {
    // Passes only with exactly one accepted value. An empty list fails, and so does {"1", "1"},
    // even though each value is accepted.
    if (values.size() == 1 && accepts(values.front())) return std::nullopt;
    return format_text("XMP declares {} values {}, expected exactly {}", label, quote_list(values),
                       expectation);
}

}  // namespace vorn
