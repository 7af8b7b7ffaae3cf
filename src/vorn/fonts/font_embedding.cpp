/*
 * Runs the font inspection of a document. Each font use that content execution recorded is handed
 * to a Scanner. Once all uses are recorded, each use's shown bytes are reduced to their distinct
 * values, and Type 0 uses are decoded to CIDs. The rule steps then run in a fixed order, each
 * reading the scanner's recorded uses and adding to its findings, and the first step that fails
 * ends the inspection with its error. Lists that several steps feed are sorted and deduplicated
 * between stages, and the findings are returned as the summary.
 */
#include "vorn/fonts/font_embedding.hpp"

#include "vorn/fonts/cff_glyphs.hpp"
#include "vorn/fonts/cmaps.hpp"
#include "vorn/fonts/composite_fonts.hpp"
#include "vorn/fonts/font_scanner.hpp"
#include "vorn/fonts/truetype_fonts.hpp"
#include "vorn/fonts/type1_glyphs.hpp"
#include "vorn/fonts/unicode_mapping.hpp"

namespace vorn {

// A strict ordering for sorts: a finding without an object id comes before any finding with one.
// Two findings with equal ids, or both without one, fall through to a bytewise comparison of their
// descriptions.
bool font_finding_less(const RuleFailure& a, const RuleFailure& b) {
    if (a.object_id != b.object_id) {
        if (!a.object_id) return true;
        if (!b.object_id) return false;
        return *a.object_id < *b.object_id;
    }
    return a.description < b.description;
}

Result<FontEmbeddingSummary> inspect_font_embedding(const LoadedDocument& document,
                                                    const ContentExecutionSummary& execution,
                                                    const SafetyLimits& limits,
                                                    bool inspect_fonts) {
    // Without font inspection only the file-wide scan of embedded CMap streams runs, and every
    // other list of the summary stays empty.
    if (!inspect_fonts) {
        FontEmbeddingSummary summary;
        auto oversized = inspect_all_embedded_cmap_cids(document, limits);
        if (!oversized) return std::move(oversized).error();
        summary.oversized_cmap_cids = std::move(*oversized);
        return summary;
    }

    Scanner scanner(document, limits, execution.decoded_content_bytes);
    for (const FontUse& use : execution.fonts) {
        const SelectedFont selected{use.key, use.object, use.description};
        if (auto recorded =
                scanner.record_font(selected, use.rendering_mode, use.shown_bytes, use.text_runs);
            !recorded) {
            return std::move(recorded).error();
        }
    }
    // Filled only after every use is recorded. The cast to uint8_t keeps bytes above 0x7F positive
    // where char is signed; e.g. shown bytes "aab" give the set {0x61, 0x62}.
    for (auto& [key, use] : scanner.uses) {
        for (const char c : use.shown_bytes) {
            use.unique_shown_bytes.insert(static_cast<std::uint8_t>(c));
        }
    }
    // CIDs are cached before any step that reads them, so later steps do not decode the shown
    // bytes again.
    if (auto cids = cache_rendered_cids(scanner); !cids) return std::move(cids).error();
    auto oversized = inspect_all_embedded_cmap_cids(document, limits);
    if (!oversized) return std::move(oversized).error();
    scanner.found.oversized_cmap_cids = std::move(*oversized);
    for (Status (*step)(Scanner&) :
         {inspect_rendered_notdef_glyphs, inspect_pdfua1_notdef_glyphs}) {
        if (auto done = step(scanner); !done) return std::move(done).error();
    }
    // invalid_cmap_cids is sorted and deduplicated once the notdef steps have run, before the
    // glyph-presence steps.
    sort_and_deduplicate(scanner.found.invalid_cmap_cids);
    for (Status (*step)(Scanner&) :
         {inspect_rendered_truetype_glyphs, inspect_rendered_type1_glyphs,
          inspect_rendered_type3_glyphs}) {
        if (auto done = step(scanner); !done) return std::move(done).error();
    }
    // Both notdef lists are deduplicated here and again after the CFF and CIDFont steps, which can
    // add to notdef_glyphs.
    sort_and_deduplicate(scanner.found.notdef_glyphs);
    sort_and_deduplicate(scanner.found.notdef_glyphs_pdfua1);
    // The CIDFont glyph check hands CIDFontType0 descendants to the CFF check.
    for (Status (*step)(Scanner&) :
         {inspect_rendered_cff_type1_glyphs, inspect_rendered_cidfont_glyphs}) {
        if (auto done = step(scanner); !done) return std::move(done).error();
    }
    // The CIDFont glyphs repeat the CID .notdef finding of the Type 0 font; it is kept once.
    sort_and_deduplicate(scanner.found.notdef_glyphs);

    for (Status (*step)(Scanner&) :
         {inspect_rendered_unicode_mappings, inspect_unicode_values,
          inspect_unicode_pua_actual_text, inspect_rendered_type1_subset_charsets,
          inspect_rendered_cid_subset_sets, inspect_cid_subset_sets_pdfua1}) {
        if (auto done = step(scanner); !done) return std::move(done).error();
    }
    // Unembedded visible fonts are recorded last, after every glyph, mapping and subset step.
    scanner.record_unembedded_visible_fonts();
    return std::move(scanner.found);
}

}  // namespace vorn
