#pragma once
// Whether the text a document renders can be turned into Unicode: the rendered-code check
// against ToUnicode maps with the exemptions of fonts whose encoding already implies
// Unicode values, reserved Unicode values, and Private Use Area text that no /ActualText
// covers. Also the /Differences test that the TrueType encoding rule asks of this unit.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/fonts/font_programs.hpp"
#include "vorn/fonts/font_scanner.hpp"
#include "vorn/fonts/type1_programs.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

// The glyph names of a font descriptor's /CharSet string ("/A/B /C": A, B and C); empty
// when the string is not UTF-8.
std::set<std::string> type1_charset_names(ByteView bytes);

// Fonts whose encoding already tells the Unicode value of every code: simple fonts with an
// unmodified MacRoman, MacExpert or WinAnsi encoding, Type 1 fonts of the standard Latin or
// Symbol character set, and Type 0 fonts of the Adobe CJK character collections.
// `program_encoding` is asked only when the earlier tests fail.
Result<bool> unicode_mapping_exception(
    const LoadedDocument& document, const PdfObject& font, ByteView subtype, ByteView shown_bytes,
    const std::function<Result<std::optional<Type1ProgramEncoding>>()>& program_encoding,
    const SafetyLimits& limits);

// /Differences of a non-symbolic TrueType font's encoding dictionary use only standard glyph
// names, and its embedded program (if any) has a Microsoft Unicode cmap.
Result<bool> differences_are_unicode_compliant(const LoadedDocument& document,
                                               const PdfObject& font,
                                               const PdfObject& encoding_dictionary,
                                               const SafetyLimits& limits,
                                               FontTableReader& programs);

// (page object id, MCID) of marked content whose structure element carries a direct string
// /ActualText.
using ActualTextCoverage = std::set<std::pair<PdfObjectId, std::int64_t>>;
ActualTextCoverage actual_text_mcid_coverage(const LoadedDocument& document);
// Integers, and the direct /MCID of dictionaries, found in a /K value without following
// references.
void collect_marked_content_ids(const PdfObject& value, std::vector<std::int64_t>& ids);
bool structure_element_has_actual_text(const ActualTextCoverage& coverage,
                                       PdfObjectId page_object_id, std::int64_t marked_content_id);

Status inspect_rendered_unicode_mappings(Scanner& scanner);
Status inspect_unicode_values(Scanner& scanner);
Status inspect_unicode_pua_actual_text(Scanner& scanner);

}  // namespace vorn
