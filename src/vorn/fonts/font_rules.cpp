/*
 * Turns the font summary's finding lists into rule failures for a validation profile. Each
 * validate function first returns for profiles its rules do not cover, then pairs lists with rule
 * ids. Where PDF/A-1 and PDF/A-2/3 read a rule differently, the list is chosen by part, and a row
 * given kNone adds nothing for that part. The rows go to the shared aggregation helpers, which add
 * them to the caller's ValidationFailures. Some rule ids appear in more than one row, so one rule
 * can be fed by several lists.
 */
#include "vorn/fonts/font_rules.hpp"

#include <algorithm>

#include "vorn/core/aggregation.hpp"

namespace vorn {
namespace {

using List = std::vector<RuleFailure>;

// The findings of a rule that does not apply to the profile.
constexpr std::span<const RuleFailure> kNone;

// True only for levels a and u of PDF/A-2 and PDF/A-3. PDF/A-1a and every b level give false.
bool is_level_a_or_u(ValidationProfile p) {
    return p == ValidationProfile::PdfA2a || p == ValidationProfile::PdfA2u ||
           p == ValidationProfile::PdfA3a || p == ValidationProfile::PdfA3u;
}

}  // namespace

void validate_font_dictionaries(ValidationProfile profile, const FontEmbeddingSummary& s,
                                const ContentExecutionSummary& content,
                                ValidationFailures& failures) {
    // PDF/UA profiles get their font rules from validate_pdfua1_fonts, so nothing is added for
    // them here.
    if (is_pdfua(profile)) return;
    const List& nesting = content.excessive_graphics_state_nesting;
    // PDF/A-1 reads the first list, PDF/A-2 and PDF/A-3 the second.
    const bool pdfa1 = is_pdfa_1(profile);
    // Returns a span over one of the two lists, so the table rows borrow the summaries' storage
    // rather than copying it.
    const auto by_part = [pdfa1](std::span<const RuleFailure> one,
                                 std::span<const RuleFailure> two) { return pdfa1 ? one : two; };
    // Under PDF/A-1, missing_cid_subset_cidsets and invalid_cid_subset_cidsets both feed
    // PDFA1B-CID-SUBSET-CIDSET-001; under PDF/A-2 and 3 only the pdfa2 list does.
    // invalid_nonsymbolic_truetype_cmaps feeds the nonsymbolic encoding rule under PDF/A-1 and the
    // nonsymbolic cmap rule otherwise. Under PDF/A-1 the embedding rule reads only
    // unembedded_predefined_cmaps.
    const FindingsRow table[] = {
        {s.invalid_types, "PDFA1B-FONT-TYPE-001"},
        {s.invalid_subtypes, "PDFA1B-FONT-SUBTYPE-001"},
        {s.invalid_base_fonts, "PDFA1B-FONT-BASEFONT-001"},
        {s.invalid_first_chars, "PDFA1B-FONT-FIRSTCHAR-001"},
        {s.invalid_last_chars, "PDFA1B-FONT-LASTCHAR-001"},
        {s.invalid_widths, "PDFA1B-FONT-WIDTHS-001"},
        {by_part(s.invalid_font_file_subtypes, s.invalid_font_file_subtypes_pdfa2),
         "PDFA1B-FONT-FILE-SUBTYPE-001"},
        {by_part(s.incompatible_type0_system_info, s.incompatible_type0_system_info_pdfa2),
         "PDFA1B-TYPE0-CID-SYSTEM-INFO-001"},
        {by_part(s.invalid_cid_to_gid_maps, s.invalid_cid_to_gid_maps_pdfa2),
         "PDFA1B-CIDTOGIDMAP-001"},
        {by_part(kNone, s.unembedded_cmaps), "PDFA1B-CMAP-EMBEDDING-001"},
        {s.invalid_cmap_wmodes, "PDFA1B-CMAP-WMODE-001"},
        {s.invalid_cmap_cids, "PDFA1B-CMAP-CID-RANGE-001"},
        {by_part(kNone, s.invalid_cmap_references), "PDFA1B-CMAP-REFERENCE-001"},
        {s.oversized_cmap_cids, "PDFA1B-CMAP-MAX-CID-001"},
        {by_part(s.invalid_type1_subset_charsets, s.invalid_type1_subset_charsets_pdfa2),
         "PDFA1B-TYPE1-SUBSET-CHARSET-001"},
        {by_part(s.invalid_cid_subset_cidsets, s.invalid_cid_subset_cidsets_pdfa2),
         "PDFA1B-CID-SUBSET-CIDSET-001"},
        {by_part(s.invalid_nonsymbolic_truetype_encodings,
                 s.invalid_nonsymbolic_truetype_encodings_pdfa2),
         "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001"},
        {s.invalid_symbolic_truetype_encodings, "PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001"},
        {by_part(s.invalid_symbolic_truetype_cmaps, s.invalid_symbolic_truetype_cmaps_pdfa2),
         "PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001"},
        {s.missing_truetype_glyphs, "PDFA1B-TRUETYPE-GLYPH-PRESENCE-001"},
        {s.missing_type1_glyphs, "PDFA1B-TYPE1-GLYPH-PRESENCE-001"},
        {s.inconsistent_truetype_widths, "PDFA1B-TRUETYPE-GLYPH-WIDTH-001"},
        {nesting, "PDFA1B-GRAPHICS-STATE-NESTING-001"},
        {by_part(s.missing_cid_subset_cidsets, kNone), "PDFA1B-CID-SUBSET-CIDSET-001"},
        {by_part(s.invalid_nonsymbolic_truetype_cmaps, kNone),
         "PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001"},
        {by_part(s.unembedded_predefined_cmaps, kNone), "PDFA1B-CMAP-EMBEDDING-001"},
        {by_part(kNone, s.invalid_nonsymbolic_truetype_cmaps),
         "PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001"},
    };
    aggregate_rows(table, failures);
}

void validate_unicode_mappings(ValidationProfile profile, const FontEmbeddingSummary& summary,
                               ValidationFailures& failures) {
    // PDF/A-1a reads the PDF/A-1 list and stops. PDF/A-2 and 3 at levels a and u read the pdfa2
    // list under the same rule id, plus the Unicode value check. Every other profile, b levels
    // included, adds nothing.
    if (profile == ValidationProfile::PdfA1a) {
        aggregate_failures(summary.invalid_unicode_mappings, "PDFA1A-UNICODE-MAPPING-001",
                           failures);
        return;
    }
    if (!is_level_a_or_u(profile)) return;
    aggregate_failures(summary.invalid_unicode_mappings_pdfa2, "PDFA1A-UNICODE-MAPPING-001",
                       failures);
    aggregate_failures(summary.invalid_unicode_values, "PDFA1B-UNICODE-VALUE-001", failures);
}

void validate_unicode_pua_and_notdef(ValidationProfile profile, const FontEmbeddingSummary& summary,
                                     ValidationFailures& failures) {
    // Only PDF/A-2 and 3 reach these rules. The ActualText rule applies at level a only, while the
    // notdef rule applies at every level.
    if (!is_pdfa_2_or_3(profile)) return;
    if (profile == ValidationProfile::PdfA2a || profile == ValidationProfile::PdfA3a) {
        aggregate_failures(summary.unicode_pua_without_actual_text,
                           "PDFA1A-UNICODE-PUA-ACTUALTEXT-001", failures);
    }
    aggregate_failures(summary.notdef_glyphs, "PDFA1B-NOTDEF-GLYPH-001", failures);
}

void validate_font_embedding(const std::vector<RuleFailure>& unembedded,
                             ValidationFailures& failures) {
    // An empty list adds nothing. Otherwise the fonts are joined into one failure counted once per
    // font, and with keep_occurrences each font also gets its own failure carrying its object id
    // and page.
    if (unembedded.empty()) return;
    auto [object_id, description] = joined_failure(unembedded);
    std::vector<RuleFailure> each;
    if (failures.keep_occurrences) {
        for (const RuleFailure& f : unembedded) {
            each.push_back(
                RuleFailure{"font program is not embedded for " + f.description, f.object_id, f.page});
        }
    }
    failures.push_findings(
        failure("PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for " + description,
                object_id, FailureCategory::Conformance),
        unembedded.size(), each);
}

void validate_pdfua1_fonts(const FontEmbeddingSummary& s, ValidationFailures& failures) {
    // The TrueType and Type 1 missing-glyph findings share one PDF/UA rule. The stable sort orders
    // them by object id and then description, and keeps a TrueType finding ahead of a Type 1
    // finding that compares equal.
    List missing_glyphs = s.missing_truetype_glyphs;
    missing_glyphs.insert(missing_glyphs.end(), s.missing_type1_glyphs.begin(),
                          s.missing_type1_glyphs.end());
    std::stable_sort(missing_glyphs.begin(), missing_glyphs.end(), font_finding_less);
    // Several rows read lists shared with PDF/A: the pdfa2 readings of CIDToGIDMap and symbolic
    // cmaps, and the single lists for widths, WMode, CMap references and CMap embedding.
    const FindingsRow table[] = {
        {s.incompatible_type0_system_info_pdfua1, "PDFUA1-TYPE0-CID-SYSTEM-INFO-001"},
        {s.failures, "PDFUA1-FONT-EMBEDDING-001"},
        {s.invalid_type1_charsets_pdfua1, "PDFUA1-FONT-TYPE1-CHARSET-001"},
        {s.invalid_cid_subset_cidsets_pdfua1, "PDFUA1-CID-SUBSET-CIDSET-001"},
        {missing_glyphs, "PDFUA1-FONT-GLYPH-PRESENCE-001"},
        {s.inconsistent_truetype_widths, "PDFUA1-FONT-GLYPH-WIDTH-001"},
        {s.invalid_nonsymbolic_truetype_cmaps, "PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001"},
        {s.invalid_nonsymbolic_truetype_encodings_pdfua1,
         "PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001"},
        {s.invalid_symbolic_truetype_encodings, "PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001"},
        {s.invalid_symbolic_truetype_cmaps_pdfa2, "PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001"},
        {s.invalid_unicode_mappings_pdfua1, "PDFUA1-FONT-UNICODE-MAPPING-001"},
        {s.invalid_unicode_values_pdfua1, "PDFUA1-FONT-UNICODE-VALUE-001"},
        {s.notdef_glyphs_pdfua1, "PDFUA1-NOTDEF-GLYPH-001"},
        {s.invalid_cid_to_gid_maps_pdfa2, "PDFUA1-CIDTOGIDMAP-001"},
        {s.unembedded_cmaps, "PDFUA1-CMAP-EMBEDDING-001"},
        {s.invalid_cmap_wmodes, "PDFUA1-CMAP-WMODE-001"},
        {s.invalid_cmap_references, "PDFUA1-CMAP-REFERENCE-001"},
    };
    aggregate_rows_with_location(table, failures);
}

}  // namespace vorn
