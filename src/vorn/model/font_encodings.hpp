#pragma once
// The encoding of a simple font as its dictionary declares it: an optional standard base and
// the /Differences names, read leniently. Content execution uses it to find the glyph
// procedures of Type 3 text; the font inspection to name the glyphs behind shown bytes and
// to judge /Differences and Unicode-mapping exemptions. The tables themselves are
// standard_encodings'.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/generated/standard_encodings.hpp"

namespace vorn {

struct SimpleFontEncoding {
    std::optional<PredefinedEncoding> base;
    // Glyph names as UTF-8 text (invalid sequences replaced).
    std::map<std::uint8_t, std::string> differences;

    // The /Differences name of the byte, else the base table's name, else none.
    std::optional<std::string> glyph_name(std::uint8_t byte) const;
};

// Exactly "MacRomanEncoding", "MacExpertEncoding" and "WinAnsiEncoding". StandardEncoding is
// deliberately no base here: a font that names it says nothing its program does not.
std::optional<PredefinedEncoding> predefined_encoding_from_pdf_name(ByteView name);

// /Encoding of a simple font: a name gives a base, a dictionary a base from /BaseEncoding and
// the /Differences entries; anything else neither. Only resolution errors are returned.
Result<SimpleFontEncoding> simple_font_encoding(const LoadedDocument& document,
                                                const PdfObject& font, const SafetyLimits& limits);

// Whether /Encoding is a form a reader interprets without the font program: one of the four
// standard encoding names, or an encoding dictionary (its /Type, when present, /Encoding).
Result<bool> has_interpretable_simple_font_encoding(const LoadedDocument& document,
                                                    const PdfObject& font,
                                                    const SafetyLimits& limits);

// The glyph name of each shown byte through the font's encoding, in shown order with
// repetitions; bytes without a name are left out.
Result<std::vector<std::string>> type3_glyph_names(const LoadedDocument& document,
                                                   const PdfObject& font, ByteView shown_bytes,
                                                   const SafetyLimits& limits);

// The Unicode text a glyph name stands for: the Adobe Glyph List, extended by its naming
// conventions (a suffix after "." is dropped, "_" joins ligature components, uniXXXX and
// uXXXX[XX] name code points). Nothing when some component stands for nothing.
std::optional<std::u32string> glyph_name_unicode(std::string_view name);

// A name some standard table assigns, a Symbol glyph name, or ".notdef". The uniXXXX forms
// are not accepted: /Differences of a non-symbolic font must use the standard names.
bool is_adobe_glyph_name(ByteView name);

}  // namespace vorn
