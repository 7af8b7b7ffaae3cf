/*
 * Reads a simple font's /Encoding into an optional predefined base and a byte-to-name map from
 * /Differences. It also maps glyph names to Unicode: each component is looked up in the Adobe
 * Glyph List first, then read as a uni or u hex form. Resolution errors are returned to the
 * caller. Malformed entries are skipped without a report.
 */
#include "vorn/model/font_encodings.hpp"

#include <algorithm>
#include <limits>

#include "vorn/core/quoted.hpp"
#include "vorn/model/generated/glyph_list.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

// Accepts StandardEncoding as well, although predefined_encoding_from_pdf_name gives no base for
// it.
bool is_standard_encoding_name(ByteView name) {
    return name == "StandardEncoding" || predefined_encoding_from_pdf_name(name).has_value();
}

// /Differences: integers set the code that the following names fill, one code per name.
Status read_differences(const LoadedDocument& document, const PdfObject& list,
                        const SafetyLimits& limits,
                        std::map<std::uint8_t, std::string>& differences) {
    // Example: [5 /a /b 9 /c] fills code 5 with a, 6 with b and 9 with c. Names before the first
    // integer are ignored, and a later name for the same code overwrites the earlier one.
    bool code_set = false;
    std::int64_t code = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto item = resolve_optional(document, list.at(i), limits.max_reference_depth);
        if (!item) return std::move(item).error();
        if (!item->has_value()) continue;
        if (const auto number = (*item)->as_integer()) {
            code = *number;
            code_set = true;
            continue;
        }
        const auto name = (*item)->as_name();
        if (!name || !code_set) continue;
        // Codes outside 0–255 are not stored but still advance, so [-1 /x /y] stores only y, at
        // code 0.
        if (code >= 0 && code <= 255) {
            differences[static_cast<std::uint8_t>(code)] = utf8_lossy(*name);
        }
        // Incrementing past the largest int64 would overflow, so the run stops there until the
        // next integer sets a code.
        if (code == std::numeric_limits<std::int64_t>::max()) {
            code_set = false;
        } else {
            ++code;
        }
    }
    return {};
}

std::optional<std::uint32_t> upper_hex(std::string_view digits) {
    // Accepts only uppercase hex digits, so uni00e9 is rejected. Callers pass at most six digits,
    // which keeps the value well inside 32 bits.
    std::uint32_t value = 0;
    for (const char c : digits) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * 16 + digit;
    }
    return value;
}

bool is_scalar_value(std::uint32_t value) {
    // Excludes the surrogate range and anything above U+10FFFF, so uniD800 makes its component
    // fail.
    return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

// One "_"-separated component of a glyph name.
std::optional<std::u32string> component_unicode(std::string_view component) {
    if (const auto listed = adobe_glyph_list_unicode(component)) return std::u32string(*listed);
    // The uni form needs one or more groups of exactly four digits: uni00410042 gives AB. uni041
    // is not a multiple of four, falls to the u test, and fails there. The u form takes four to
    // six digits, so u1F600 gives U+1F600.
    if (component.size() > 3 && component.substr(0, 3) == "uni" &&
        (component.size() - 3) % 4 == 0) {
        std::u32string text;
        for (std::size_t i = 3; i < component.size(); i += 4) {
            const auto value = upper_hex(component.substr(i, 4));
            if (!value || !is_scalar_value(*value)) return std::nullopt;
            text.push_back(static_cast<char32_t>(*value));
        }
        return text;
    }
    if (component.size() >= 5 && component.size() <= 7 && component.front() == 'u') {
        const auto value = upper_hex(component.substr(1));
        if (!value || !is_scalar_value(*value)) return std::nullopt;
        return std::u32string(1, static_cast<char32_t>(*value));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::u32string> glyph_name_unicode(std::string_view name) {
    // Everything from the first period on is dropped, so .notdef leaves an empty name and yields
    // nothing.
    name = name.substr(0, name.find('.'));
    if (name.empty()) return std::nullopt;
    std::u32string text;
    std::size_t start = 0;
    // Example: f_i.alt becomes f_i, which splits into f and i; each is looked up and the results
    // are concatenated. The loop ends once start passes the end, and one failing component fails
    // the whole name.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('_', start), name.size());
        const auto component = component_unicode(name.substr(start, end - start));
        if (!component) return std::nullopt;
        text += *component;
        start = end + 1;
    }
    return text;
}

std::optional<std::string> SimpleFontEncoding::glyph_name(std::uint8_t byte) const {
    if (const auto it = differences.find(byte); it != differences.end()) return it->second;
    if (!base) return std::nullopt;
    const auto name = vorn::glyph_name(*base, byte);
    if (!name) return std::nullopt;
    return std::string(*name);
}

std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(ByteView name) {
    if (name == "MacRomanEncoding") return PredefinedEncoding::MacRoman;
    if (name == "MacExpertEncoding") return PredefinedEncoding::MacExpert;
    if (name == "WinAnsiEncoding") return PredefinedEncoding::WinAnsi;
    return std::nullopt;
}

Result<SimpleFontEncoding> simple_font_encoding(const LoadedDocument& document,
                                                const PdfObject& font, const SafetyLimits& limits) {
    SimpleFontEncoding encoding;
    auto value = resolved_entry(document, font, "Encoding", limits.max_reference_depth);
    if (!value) return std::move(value).error();
    // Without /Encoding the result has no base and no differences. A name other than the three
    // predefined ones also gives no base.
    if (!value->has_value()) return encoding;
    const PdfObject& entry = **value;
    if (const auto name = entry.as_name()) {
        encoding.base = predefined_encoding_from_pdf_name(*name);
        return encoding;
    }
    if (!entry.is_dictionary()) return encoding;
    auto base = resolved_name(document, entry, "BaseEncoding", limits.max_reference_depth);
    if (!base) return std::move(base).error();
    if (base->has_value()) encoding.base = predefined_encoding_from_pdf_name(**base);
    auto differences = resolved_entry(document, entry, "Differences", limits.max_reference_depth);
    if (!differences) return std::move(differences).error();
    if (differences->has_value() && (*differences)->is_array()) {
        auto read = read_differences(document, **differences, limits, encoding.differences);
        if (!read) return std::move(read).error();
    }
    return encoding;
}

Result<bool> has_interpretable_simple_font_encoding(const LoadedDocument& document,
                                                    const PdfObject& font,
                                                    const SafetyLimits& limits) {
    auto value = resolved_entry(document, font, "Encoding", limits.max_reference_depth);
    if (!value) return std::move(value).error();
    if (!value->has_value()) return false;
    const PdfObject& entry = **value;
    if (const auto name = entry.as_name()) return is_standard_encoding_name(*name);
    if (!entry.is_dictionary()) return false;
    auto type = resolved_entry(document, entry, "Type", limits.max_reference_depth);
    if (!type) return std::move(type).error();
    // A /Type other than /Encoding rules the dictionary out, while a missing /Type is accepted.
    if (type->has_value() && !(*type)->is_name("Encoding")) return false;
    auto base = resolved_entry(document, entry, "BaseEncoding", limits.max_reference_depth);
    if (!base) return std::move(base).error();
    // Without /BaseEncoding the dictionary alone is enough. A /BaseEncoding that is not one of the
    // four standard names, or not a name at all, is not.
    if (!base->has_value()) return true;
    const auto base_name = (*base)->as_name();
    return base_name && is_standard_encoding_name(*base_name);
}

Result<std::vector<std::string>> type3_glyph_names(const LoadedDocument& document,
                                                   const PdfObject& font, ByteView shown_bytes,
                                                   const SafetyLimits& limits) {
    // The encoding is built once per call and applied to each byte, so the result can be shorter
    // than shown_bytes.
    auto encoding = simple_font_encoding(document, font, limits);
    if (!encoding) return std::move(encoding).error();
    std::vector<std::string> names;
    for (const char c : shown_bytes) {
        if (auto name = encoding->glyph_name(static_cast<std::uint8_t>(c))) {
            names.push_back(std::move(*name));
        }
    }
    return names;
}

bool is_adobe_glyph_name(ByteView name) {
    return name == ".notdef" || is_standard_table_glyph_name(name) || is_symbol_glyph_name(name);
}

}  // namespace vorn
