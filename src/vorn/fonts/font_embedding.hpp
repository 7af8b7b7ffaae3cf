#pragma once
// The font inspection of a run: the fonts that executed content selected, each inspected
// once per resource key, turned into one list of findings per font rule. The scanner that
// walks them is font_scanner's; the lists are mapped to rule ids by font_rules.

#include <vector>

#include "vorn/content/executor.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

struct FontEmbeddingSummary {
    // Fonts used visibly without an embedded program.
    std::vector<RuleFailure> failures;
    std::vector<RuleFailure> invalid_types;
    // Fonts with a missing or unknown /Subtype are skipped, so nothing is recorded here.
    std::vector<RuleFailure> invalid_subtypes;
    std::vector<RuleFailure> invalid_base_fonts;
    std::vector<RuleFailure> invalid_first_chars;
    std::vector<RuleFailure> invalid_last_chars;
    std::vector<RuleFailure> invalid_widths;
    std::vector<RuleFailure> invalid_font_file_subtypes;
    std::vector<RuleFailure> invalid_font_file_subtypes_pdfa2;
    std::vector<RuleFailure> incompatible_type0_system_info;
    std::vector<RuleFailure> incompatible_type0_system_info_pdfa2;
    std::vector<RuleFailure> incompatible_type0_system_info_pdfua1;
    std::vector<RuleFailure> invalid_cid_to_gid_maps;
    std::vector<RuleFailure> invalid_cid_to_gid_maps_pdfa2;
    std::vector<RuleFailure> unembedded_cmaps;
    // The same as PDF/A-1 reads it: every CMap but Identity-H and -V unembedded, the
    // predefined names included.
    std::vector<RuleFailure> unembedded_predefined_cmaps;
    std::vector<RuleFailure> invalid_cmap_wmodes;
    std::vector<RuleFailure> invalid_cmap_cids;
    std::vector<RuleFailure> invalid_cmap_references;
    // Every embedded CMap stream of the file, whether a font uses it or not.
    std::vector<RuleFailure> oversized_cmap_cids;
    std::vector<RuleFailure> invalid_type1_subset_charsets;
    // CharSets that differ from the program's glyph names either way: PDF/A-2 and 3 make the
    // CharSet optional, but one that is there lists every glyph of the program.
    std::vector<RuleFailure> invalid_type1_subset_charsets_pdfa2;
    std::vector<RuleFailure> invalid_type1_charsets_pdfua1;
    std::vector<RuleFailure> invalid_cid_subset_cidsets;
    // CIDSets that differ from the program's CIDs either way (PDF/A-2 and 3, PDF/UA-1).
    std::vector<RuleFailure> invalid_cid_subset_cidsets_pdfa2;
    std::vector<RuleFailure> invalid_cid_subset_cidsets_pdfua1;
    std::vector<RuleFailure> missing_cid_subset_cidsets;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings_pdfa2;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_encodings_pdfua1;
    std::vector<RuleFailure> invalid_nonsymbolic_truetype_cmaps;
    std::vector<RuleFailure> invalid_symbolic_truetype_encodings;
    std::vector<RuleFailure> invalid_symbolic_truetype_cmaps;
    std::vector<RuleFailure> invalid_symbolic_truetype_cmaps_pdfa2;
    // Rendered codes without Unicode, as PDF/A-1 reads it: a glyph name stands for text only
    // when it belongs to the standard Latin or the Symbol character set.
    std::vector<RuleFailure> invalid_unicode_mappings;
    // As PDF/A-2 and 3 read it: any name of the Adobe Glyph List or the Symbol set will do.
    std::vector<RuleFailure> invalid_unicode_mappings_pdfa2;
    // As PDF/UA-1 reads it: the mechanisms of ISO 32000-1 9.10.2, code by code.
    std::vector<RuleFailure> invalid_unicode_mappings_pdfua1;
    std::vector<RuleFailure> invalid_unicode_values;
    std::vector<RuleFailure> invalid_unicode_values_pdfua1;
    std::vector<RuleFailure> unicode_pua_without_actual_text;
    std::vector<RuleFailure> notdef_glyphs;
    std::vector<RuleFailure> notdef_glyphs_pdfua1;
    std::vector<RuleFailure> missing_truetype_glyphs;
    std::vector<RuleFailure> missing_type1_glyphs;
    std::vector<RuleFailure> inconsistent_truetype_widths;
};

// Object id first (findings without one first), then description bytewise.
bool font_finding_less(const RuleFailure& a, const RuleFailure& b);

// With `inspect_fonts` false (content selected no font) only the file-wide scan of embedded
// CMap streams runs. Limits on decoded font data and ToUnicode mappings end the inspection
// with their error.
Result<FontEmbeddingSummary> inspect_font_embedding(const LoadedDocument& document,
                                                    const ContentExecutionSummary& execution,
                                                    const SafetyLimits& limits, bool inspect_fonts);

}  // namespace vorn
