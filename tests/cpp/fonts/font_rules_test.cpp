/*
 * Checks which rule id each FontEmbeddingSummary list is reported under, and in what order, for
 * each profile. every_list_filled gives every list one finding whose description is the list's own
 * name, so each expected (rule id, message) pair shows which list fed which rule. entries flattens
 * the results into such pairs so whole sequences can be compared. pdfa_entries runs the four PDF/A
 * functions in a fixed order into one ValidationFailures, so both the set of rows and their order
 * are fixed by the tables. The PDF/UA-1 test runs validate_pdfua1_fonts alone and then checks that
 * the PDF/A functions add nothing for that profile.
 */
#include "vorn/fonts/font_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorn {
namespace {

// Every list holds one finding named after the list, so each entry shows which list it read.
FontEmbeddingSummary every_list_filled() {
    FontEmbeddingSummary s;
    // Pairs each list's address with its name. A list left out here stays empty in every table
    // below, so no expected row could show which rule reads it.
    const std::pair<std::vector<RuleFailure>*, const char*> lists[] = {
        {&s.failures, "failures"},
        {&s.invalid_types, "invalid_types"},
        {&s.invalid_subtypes, "invalid_subtypes"},
        {&s.invalid_base_fonts, "invalid_base_fonts"},
        {&s.invalid_first_chars, "invalid_first_chars"},
        {&s.invalid_last_chars, "invalid_last_chars"},
        {&s.invalid_widths, "invalid_widths"},
        {&s.invalid_font_file_subtypes, "invalid_font_file_subtypes"},
        {&s.invalid_font_file_subtypes_pdfa2, "invalid_font_file_subtypes_pdfa2"},
        {&s.incompatible_type0_system_info, "incompatible_type0_system_info"},
        {&s.incompatible_type0_system_info_pdfa2, "incompatible_type0_system_info_pdfa2"},
        {&s.incompatible_type0_system_info_pdfua1, "incompatible_type0_system_info_pdfua1"},
        {&s.invalid_cid_to_gid_maps, "invalid_cid_to_gid_maps"},
        {&s.invalid_cid_to_gid_maps_pdfa2, "invalid_cid_to_gid_maps_pdfa2"},
        {&s.unembedded_cmaps, "unembedded_cmaps"},
        {&s.unembedded_predefined_cmaps, "unembedded_predefined_cmaps"},
        {&s.invalid_cmap_wmodes, "invalid_cmap_wmodes"},
        {&s.invalid_cmap_cids, "invalid_cmap_cids"},
        {&s.invalid_cmap_references, "invalid_cmap_references"},
        {&s.oversized_cmap_cids, "oversized_cmap_cids"},
        {&s.invalid_type1_subset_charsets, "invalid_type1_subset_charsets"},
        {&s.invalid_type1_subset_charsets_pdfa2, "invalid_type1_subset_charsets_pdfa2"},
        {&s.invalid_type1_charsets_pdfua1, "invalid_type1_charsets_pdfua1"},
        {&s.invalid_cid_subset_cidsets, "invalid_cid_subset_cidsets"},
        {&s.invalid_cid_subset_cidsets_pdfa2, "invalid_cid_subset_cidsets_pdfa2"},
        {&s.invalid_cid_subset_cidsets_pdfua1, "invalid_cid_subset_cidsets_pdfua1"},
        {&s.missing_cid_subset_cidsets, "missing_cid_subset_cidsets"},
        {&s.invalid_nonsymbolic_truetype_encodings, "invalid_nonsymbolic_truetype_encodings"},
        {&s.invalid_nonsymbolic_truetype_encodings_pdfa2,
         "invalid_nonsymbolic_truetype_encodings_pdfa2"},
        {&s.invalid_nonsymbolic_truetype_encodings_pdfua1,
         "invalid_nonsymbolic_truetype_encodings_pdfua1"},
        {&s.invalid_nonsymbolic_truetype_cmaps, "invalid_nonsymbolic_truetype_cmaps"},
        {&s.invalid_symbolic_truetype_encodings, "invalid_symbolic_truetype_encodings"},
        {&s.invalid_symbolic_truetype_cmaps, "invalid_symbolic_truetype_cmaps"},
        {&s.invalid_symbolic_truetype_cmaps_pdfa2, "invalid_symbolic_truetype_cmaps_pdfa2"},
        {&s.invalid_unicode_mappings, "invalid_unicode_mappings"},
        {&s.invalid_unicode_mappings_pdfa2, "invalid_unicode_mappings_pdfa2"},
        {&s.invalid_unicode_mappings_pdfua1, "invalid_unicode_mappings_pdfua1"},
        {&s.invalid_unicode_values, "invalid_unicode_values"},
        {&s.invalid_unicode_values_pdfua1, "invalid_unicode_values_pdfua1"},
        {&s.unicode_pua_without_actual_text, "unicode_pua_without_actual_text"},
        {&s.notdef_glyphs, "notdef_glyphs"},
        {&s.notdef_glyphs_pdfua1, "notdef_glyphs_pdfua1"},
        {&s.missing_truetype_glyphs, "missing_truetype_glyphs"},
        {&s.missing_type1_glyphs, "missing_type1_glyphs"},
        {&s.inconsistent_truetype_widths, "inconsistent_truetype_widths"},
    };
    // Findings carry no object id, so the tables compare only rule ids and messages.
    for (const auto& [list, name] : lists) list->push_back(RuleFailure{name, std::nullopt});
    return s;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Keeps only rule id and message and drops object ids and counts, so EXPECT_EQ compares the
// ordered rows directly.
Entries entries(const ValidationFailures& failures) {
    Entries out;
    for (const auto& f : failures.entries) out.emplace_back(f.rule_id, f.message);
    return out;
}

// All PDF/A font rows, in their order, as the frame evaluates them.
Entries pdfa_entries(ValidationProfile profile, const FontEmbeddingSummary& s) {
    ContentExecutionSummary content;
    // This single nesting finding shows where validate_font_dictionaries places the graphics-state
    // row: in every PDF/A table it follows the TrueType glyph-width row.
    content.excessive_graphics_state_nesting = {RuleFailure{"nesting", std::nullopt}};
    ValidationFailures out;
    // The call order fixes the row order the tables expect: dictionary rules first, then Unicode
    // mappings, then Private Use Area and .notdef, and the embedding row last.
    validate_font_dictionaries(profile, s, content, out);
    validate_unicode_mappings(profile, s, out);
    validate_unicode_pua_and_notdef(profile, s, out);
    validate_font_embedding(s.failures, out);
    return entries(out);
}

TEST(FontRules, PdfA1Table) {
    // Lists such as unembedded_cmaps and invalid_cmap_references, and every _pdfa2 or _pdfua1
    // variant, have no row here, so PDF/A-1 does not read them. missing_cid_subset_cidsets reports
    // under the CIDSet rule id, and invalid_nonsymbolic_truetype_cmaps under the nonsymbolic
    // encoding rule id. Both come after the nesting row, followed by unembedded_predefined_cmaps.
    const Entries expected = {
        {"PDFA1B-FONT-TYPE-001", "invalid_types"},
        {"PDFA1B-FONT-SUBTYPE-001", "invalid_subtypes"},
        {"PDFA1B-FONT-BASEFONT-001", "invalid_base_fonts"},
        {"PDFA1B-FONT-FIRSTCHAR-001", "invalid_first_chars"},
        {"PDFA1B-FONT-LASTCHAR-001", "invalid_last_chars"},
        {"PDFA1B-FONT-WIDTHS-001", "invalid_widths"},
        {"PDFA1B-FONT-FILE-SUBTYPE-001", "invalid_font_file_subtypes"},
        {"PDFA1B-TYPE0-CID-SYSTEM-INFO-001", "incompatible_type0_system_info"},
        {"PDFA1B-CIDTOGIDMAP-001", "invalid_cid_to_gid_maps"},
        {"PDFA1B-CMAP-WMODE-001", "invalid_cmap_wmodes"},
        {"PDFA1B-CMAP-CID-RANGE-001", "invalid_cmap_cids"},
        {"PDFA1B-CMAP-MAX-CID-001", "oversized_cmap_cids"},
        {"PDFA1B-TYPE1-SUBSET-CHARSET-001", "invalid_type1_subset_charsets"},
        {"PDFA1B-CID-SUBSET-CIDSET-001", "invalid_cid_subset_cidsets"},
        {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "invalid_nonsymbolic_truetype_encodings"},
        {"PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001", "invalid_symbolic_truetype_encodings"},
        {"PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", "invalid_symbolic_truetype_cmaps"},
        {"PDFA1B-TRUETYPE-GLYPH-PRESENCE-001", "missing_truetype_glyphs"},
        {"PDFA1B-TYPE1-GLYPH-PRESENCE-001", "missing_type1_glyphs"},
        {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001", "inconsistent_truetype_widths"},
        {"PDFA1B-GRAPHICS-STATE-NESTING-001", "nesting"},
        {"PDFA1B-CID-SUBSET-CIDSET-001", "missing_cid_subset_cidsets"},
        {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001", "invalid_nonsymbolic_truetype_cmaps"},
        {"PDFA1B-CMAP-EMBEDDING-001", "unembedded_predefined_cmaps"},
    };
    const FontEmbeddingSummary s = every_list_filled();
    Entries with_embedding = expected;
    // The embedding row joins its findings into one message: the description "failures" follows
    // the fixed prefix "font program is not embedded for ".
    with_embedding.emplace_back("PDFA1B-FONT-EMBEDDING-001",
                                "font program is not embedded for failures");
    EXPECT_EQ(pdfa_entries(ValidationProfile::PdfA1b, s), with_embedding);

    Entries level_a = expected;
    // PdfA1a adds the Unicode mapping row for the base list. It sits before the embedding row
    // because validate_unicode_mappings runs before validate_font_embedding.
    level_a.emplace_back("PDFA1A-UNICODE-MAPPING-001", "invalid_unicode_mappings");
    level_a.emplace_back("PDFA1B-FONT-EMBEDDING-001", "font program is not embedded for failures");
    EXPECT_EQ(pdfa_entries(ValidationProfile::PdfA1a, s), level_a);
}

TEST(FontRules, PdfA2And3Tables) {
    // In these rows the _pdfa2 variants replace their PDF/A-1 lists, and unembedded_cmaps and
    // invalid_cmap_references join. unembedded_predefined_cmaps and missing_cid_subset_cidsets
    // drop out, and invalid_nonsymbolic_truetype_cmaps moves to its own NONSYMBOLIC-CMAP rule id.
    const Entries common = {
        {"PDFA1B-FONT-TYPE-001", "invalid_types"},
        {"PDFA1B-FONT-SUBTYPE-001", "invalid_subtypes"},
        {"PDFA1B-FONT-BASEFONT-001", "invalid_base_fonts"},
        {"PDFA1B-FONT-FIRSTCHAR-001", "invalid_first_chars"},
        {"PDFA1B-FONT-LASTCHAR-001", "invalid_last_chars"},
        {"PDFA1B-FONT-WIDTHS-001", "invalid_widths"},
        {"PDFA1B-FONT-FILE-SUBTYPE-001", "invalid_font_file_subtypes_pdfa2"},
        {"PDFA1B-TYPE0-CID-SYSTEM-INFO-001", "incompatible_type0_system_info_pdfa2"},
        {"PDFA1B-CIDTOGIDMAP-001", "invalid_cid_to_gid_maps_pdfa2"},
        {"PDFA1B-CMAP-EMBEDDING-001", "unembedded_cmaps"},
        {"PDFA1B-CMAP-WMODE-001", "invalid_cmap_wmodes"},
        {"PDFA1B-CMAP-CID-RANGE-001", "invalid_cmap_cids"},
        {"PDFA1B-CMAP-REFERENCE-001", "invalid_cmap_references"},
        {"PDFA1B-CMAP-MAX-CID-001", "oversized_cmap_cids"},
        {"PDFA1B-TYPE1-SUBSET-CHARSET-001", "invalid_type1_subset_charsets_pdfa2"},
        {"PDFA1B-CID-SUBSET-CIDSET-001", "invalid_cid_subset_cidsets_pdfa2"},
        {"PDFA1B-TRUETYPE-NONSYMBOLIC-ENCODING-001",
         "invalid_nonsymbolic_truetype_encodings_pdfa2"},
        {"PDFA1B-TRUETYPE-SYMBOLIC-ENCODING-001", "invalid_symbolic_truetype_encodings"},
        {"PDFA1B-TRUETYPE-SYMBOLIC-CMAP-001", "invalid_symbolic_truetype_cmaps_pdfa2"},
        {"PDFA1B-TRUETYPE-GLYPH-PRESENCE-001", "missing_truetype_glyphs"},
        {"PDFA1B-TYPE1-GLYPH-PRESENCE-001", "missing_type1_glyphs"},
        {"PDFA1B-TRUETYPE-GLYPH-WIDTH-001", "inconsistent_truetype_widths"},
        {"PDFA1B-GRAPHICS-STATE-NESTING-001", "nesting"},
        {"PDFA1B-TRUETYPE-NONSYMBOLIC-CMAP-001", "invalid_nonsymbolic_truetype_cmaps"},
    };
    const FontEmbeddingSummary s = every_list_filled();
    // Each level's tail goes between the shared rows and the embedding row. Level b adds only
    // .notdef glyphs, level u puts the _pdfa2 Unicode mapping and Unicode value rows before it,
    // and level a also adds the Private Use Area row.
    const Entries tail_b = {{"PDFA1B-NOTDEF-GLYPH-001", "notdef_glyphs"}};
    const Entries tail_u = {{"PDFA1A-UNICODE-MAPPING-001", "invalid_unicode_mappings_pdfa2"},
                            {"PDFA1B-UNICODE-VALUE-001", "invalid_unicode_values"},
                            {"PDFA1B-NOTDEF-GLYPH-001", "notdef_glyphs"}};
    const Entries tail_a = {
        {"PDFA1A-UNICODE-MAPPING-001", "invalid_unicode_mappings_pdfa2"},
        {"PDFA1B-UNICODE-VALUE-001", "invalid_unicode_values"},
        {"PDFA1A-UNICODE-PUA-ACTUALTEXT-001", "unicode_pua_without_actual_text"},
        {"PDFA1B-NOTDEF-GLYPH-001", "notdef_glyphs"}};
    struct Case {
        ValidationProfile profile;
        const Entries* tail;
    };
    for (const Case& c :
         {Case{ValidationProfile::PdfA2b, &tail_b}, Case{ValidationProfile::PdfA3b, &tail_b},
          Case{ValidationProfile::PdfA2u, &tail_u}, Case{ValidationProfile::PdfA3u, &tail_u},
          Case{ValidationProfile::PdfA2a, &tail_a}, Case{ValidationProfile::PdfA3a, &tail_a}}) {
        // Names the profile in any failure message, since all six cases share one loop.
        SCOPED_TRACE(std::string(as_str(c.profile)));
        Entries expected = common;
        expected.insert(expected.end(), c.tail->begin(), c.tail->end());
        expected.emplace_back("PDFA1B-FONT-EMBEDDING-001",
                              "font program is not embedded for failures");
        EXPECT_EQ(pdfa_entries(c.profile, s), expected);
    }
}

TEST(FontRules, EmbeddingEntryJoinsItsFindings) {
    // Two identical findings on the same object collapse into one entry that keeps the object id,
    // while failed_checks still counts both.
    ValidationFailures same;
    validate_font_embedding({RuleFailure{"font object 7 0", PdfObjectId{7, 0}},
                             RuleFailure{"font object 7 0", PdfObjectId{7, 0}}},
                            same);
    ASSERT_EQ(same.entries.size(), 1u);
    EXPECT_EQ(same.entries[0].message, "font program is not embedded for font object 7 0");
    EXPECT_EQ(same.entries[0].object_id, (PdfObjectId{7, 0}));
    EXPECT_EQ(same.failed_checks, 2u);

    ValidationFailures different;
    validate_font_embedding({RuleFailure{"font object 7 0", PdfObjectId{7, 0}},
                             RuleFailure{"font object 8 0", PdfObjectId{8, 0}}},
                            different);
    // Findings on objects 7 and 8 still give one entry, but with no single object to point at,
    // that entry's object_id stays empty.
    ASSERT_EQ(different.entries.size(), 1u);
    EXPECT_EQ(different.entries[0].object_id, std::nullopt);
}

TEST(FontRules, PdfUa1Table) {
    FontEmbeddingSummary s = every_list_filled();
    // The glyph-presence entry reads both lists together, ordered by object id.
    s.missing_truetype_glyphs = {RuleFailure{"truetype", PdfObjectId{9, 0}}};
    s.missing_type1_glyphs = {RuleFailure{"type1", PdfObjectId{3, 0}}};
    ValidationFailures out;
    // validate_pdfua1_fonts takes no profile and picks its own lists. For example, it reads the
    // _pdfa2 CIDToGIDMap and symbolic cmap lists, and unembedded_cmaps rather than the predefined
    // one.
    validate_pdfua1_fonts(s, out);
    // The glyph-presence message is just "type1": the object 3 finding orders before the object 9
    // one, and the entry shows that first description without joining the other.
    const Entries expected = {
        {"PDFUA1-TYPE0-CID-SYSTEM-INFO-001", "incompatible_type0_system_info_pdfua1"},
        {"PDFUA1-FONT-EMBEDDING-001", "failures"},
        {"PDFUA1-FONT-TYPE1-CHARSET-001", "invalid_type1_charsets_pdfua1"},
        {"PDFUA1-CID-SUBSET-CIDSET-001", "invalid_cid_subset_cidsets_pdfua1"},
        {"PDFUA1-FONT-GLYPH-PRESENCE-001", "type1"},
        {"PDFUA1-FONT-GLYPH-WIDTH-001", "inconsistent_truetype_widths"},
        {"PDFUA1-TRUETYPE-NONSYMBOLIC-CMAP-001", "invalid_nonsymbolic_truetype_cmaps"},
        {"PDFUA1-TRUETYPE-NONSYMBOLIC-ENCODING-001",
         "invalid_nonsymbolic_truetype_encodings_pdfua1"},
        {"PDFUA1-TRUETYPE-SYMBOLIC-ENCODING-001", "invalid_symbolic_truetype_encodings"},
        {"PDFUA1-TRUETYPE-SYMBOLIC-CMAP-001", "invalid_symbolic_truetype_cmaps_pdfa2"},
        {"PDFUA1-FONT-UNICODE-MAPPING-001", "invalid_unicode_mappings_pdfua1"},
        {"PDFUA1-FONT-UNICODE-VALUE-001", "invalid_unicode_values_pdfua1"},
        {"PDFUA1-NOTDEF-GLYPH-001", "notdef_glyphs_pdfua1"},
        {"PDFUA1-CIDTOGIDMAP-001", "invalid_cid_to_gid_maps_pdfa2"},
        {"PDFUA1-CMAP-EMBEDDING-001", "unembedded_cmaps"},
        {"PDFUA1-CMAP-WMODE-001", "invalid_cmap_wmodes"},
        {"PDFUA1-CMAP-REFERENCE-001", "invalid_cmap_references"},
    };
    EXPECT_EQ(entries(out), expected);

    // The profile-dependent PDF/A functions add nothing for PDF/UA-1.
    ValidationFailures pdfa;
    // ContentExecutionSummary{} holds no nesting finding, so an empty result means none of the
    // font lists produced a PDF/A row for this profile.
    validate_font_dictionaries(ValidationProfile::PdfUa1, s, ContentExecutionSummary{}, pdfa);
    validate_unicode_mappings(ValidationProfile::PdfUa1, s, pdfa);
    validate_unicode_pua_and_notdef(ValidationProfile::PdfUa1, s, pdfa);
    EXPECT_TRUE(pdfa.is_empty());
}

}  // namespace
}  // namespace vorn
