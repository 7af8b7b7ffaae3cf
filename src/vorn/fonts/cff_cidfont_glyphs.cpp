/*
 * Checks each distinct rendered CID of a Type 0 font whose descendant embeds a CIDFontType0C
 * program. It resolves the descriptor and program, maps each CID to a glyph, records .notdef use
 * and missing glyphs, and compares the program's width with the /W or /DW width. A missing
 * descriptor or program, or a program that does not parse, ends the check without findings; only
 * resolution errors are returned.
 */
#include "vorn/fonts/cff_cidfont_glyphs.hpp"

#include <cmath>

#include "vorn/core/text_format.hpp"
#include "vorn/fonts/cff_glyphs.hpp"
#include "vorn/fonts/cid_metrics.hpp"

namespace vorn {

Status inspect_rendered_cff_cidfont_glyphs(Scanner& scanner, const Scanner::FontUse& use,
                                           const PdfObject& descendant) {
    auto descriptor = font_descriptor_dictionary(scanner.document, descendant, scanner.limits);
    if (!descriptor) return std::move(descriptor).error();
    if (!descriptor->has_value()) return {};
    auto program = descriptor_cff_program(scanner, **descriptor, "CIDFontType0C");
    if (!program) return std::move(program).error();
    if (!program->has_value()) return {};
    const CachedCffProgram& cff = ***program;
    const auto& parsed = cff.parsed(scanner.programs);
    if (!parsed) return {};
    auto widths = parse_cid_widths(scanner.document, descendant, scanner.limits);
    if (!widths) return std::move(widths).error();

    for (const std::uint16_t cid : use.unique_rendered_cids) {
        // CID 0 is .notdef; its width is compared all the same (PDF/A-1 has no .notdef rule,
        // but its width rule covers every rendered glyph).
        if (cid == 0) {
            scanner.found.notdef_glyphs.push_back(font_failure(
                use.object_id, use.description, "references the .notdef glyph for a rendered CID"));
        }
        // A program without ROS takes the CID as its glyph index (ISO 32000-1, 9.7.4.2).
        std::optional<std::uint16_t> glyph;
        // A CID-keyed program maps CIDs through its charset, so a CID absent from glyph_by_cid has
        // no glyph; otherwise the CID must be below the glyph count.
        if (parsed->cid_keyed) {
            if (const auto it = parsed->glyph_by_cid.find(cid); it != parsed->glyph_by_cid.end()) {
                glyph = it->second;
            }
        } else if (cid < parsed->glyph_count) {
            glyph = cid;
        }
        if (!glyph) {
            scanner.found.missing_truetype_glyphs.push_back(font_failure(
                use.object_id, use.description,
                format_text("has no embedded CIDFontType0C glyph for rendered CID {}", int{cid})));
            continue;
        }
        // The width is read from the CID-keyed or name-keyed table, matching how the glyph was
        // found; when either side lacks a width, the comparison is skipped.
        const auto program_width = parsed->cid_keyed ? cff.cid_glyph_width(*glyph)
                                                     : cff.name_keyed_glyph_width(*glyph);
        const auto pdf_width = widths->width_for(cid);
        if (!program_width || !pdf_width) continue;
        // Differences up to one unit pass: a program width of 500.4 against a /W width of 500 is
        // accepted, while 502 against 500 is recorded.
        if (std::fabs(*program_width - *pdf_width) > 1.0) {
            scanner.found.inconsistent_truetype_widths.push_back(font_failure(
                use.object_id, use.description,
                format_text("has rendered CID {} width {} in its embedded CIDFontType0C program "
                            "but {} in /W or /DW",
                            int{cid}, format_width(*program_width), format_width(*pdf_width))));
        }
    }
    return {};
}

}  // namespace vorn
