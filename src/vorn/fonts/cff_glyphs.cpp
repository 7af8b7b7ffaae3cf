/*
 * Checks the bytes each Type1 or MMType1 font renders against its embedded Type1C program, and
 * supplies helpers shared with the CIDFontType0C check: resolving /FontFile3 to a CFF program, the
 * descriptor's /MissingWidth and a byte's /Widths entry. For an OpenType /FontFile3 the extracted
 * CFF table is kept in the scanner's cff_programs under the reference id, and that map is
 * consulted first. Each rendered byte is mapped to a glyph, then its scaled program width is
 * compared with the width the font declares.
 */
#include "vorn/fonts/cff_glyphs.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "vorn/core/text_format.hpp"
#include "vorn/fonts/cff_cidfont_glyphs.hpp"
#include "vorn/fonts/truetype_programs.hpp"
#include "vorn/model/font_encodings.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

bool is_type1(const std::optional<ByteString>& subtype) {
    return subtype == ByteString("Type1") || subtype == ByteString("MMType1");
}

// A font that resolves to nothing or to a non-dictionary gives an empty result, which the caller
// skips; only resolution errors are passed up.
Result<std::optional<PdfObject>> use_font(Scanner& scanner, const Scanner::FontUse& use) {
    auto font = resolve_optional(scanner.document, use.object, scanner.depth_limit());
    if (!font) return std::move(font).error();
    if (!font->has_value() || !(*font)->is_dictionary()) return std::optional<PdfObject>();
    return std::move(*font);
}

}  // namespace

Result<std::optional<double>> widths_entry(Scanner& scanner, const std::optional<PdfObject>& widths,
                                           std::optional<std::int64_t> first_char,
                                           std::uint8_t byte, double missing_width) {
    // Without an integer /FirstChar no width is known, so the byte is skipped rather than given
    // /MissingWidth.
    if (!first_char) return std::optional<double>();
    std::int64_t index = 0;
    // The index is the byte minus /FirstChar, with overflow checked. FirstChar 32 and byte 65 give
    // index 33; byte 20 gives -12 and therefore the missing width, as does any index at or past
    // the array's end.
    if (!widths || __builtin_sub_overflow(std::int64_t{byte}, *first_char, &index) || index < 0 ||
        static_cast<std::uint64_t>(index) >= widths->size()) {
        return std::optional<double>(missing_width);
    }
    auto entry = resolve_optional(scanner.document, widths->at(static_cast<std::size_t>(index)),
                                  scanner.depth_limit());
    if (!entry) return std::move(entry).error();
    if (!entry->has_value()) return std::optional<double>();
    const auto number = (*entry)->as_number();
    if (!number) return std::optional<double>();
    // Narrowing through float makes the compared value the nearest 32-bit float to the written
    // number.
    return std::optional<double>(static_cast<float>(*number));
}

Result<double> missing_width(Scanner& scanner, const PdfObject& font) {
    auto descriptor = font_descriptor_dictionary(scanner.document, font, scanner.limits);
    if (!descriptor) return std::move(descriptor).error();
    if (!descriptor->has_value()) return 0.0;
    auto width = resolved_entry(scanner.document, **descriptor, "MissingWidth",
                                scanner.depth_limit());
    if (!width) return std::move(width).error();
    const auto number = width->has_value() ? (*width)->as_number() : std::nullopt;
    return static_cast<double>(static_cast<float>(number.value_or(0)));
}

Result<std::shared_ptr<const CachedCffProgram>> cached_cff_program(Scanner& scanner,
                                                                   const PdfObject& object,
                                                                   const PdfObject& stream,
                                                                   bool opentype) {
    // Only the OpenType path below extracts and stores the program itself.
    if (!opentype) return cached_font_program(scanner, scanner.cff_programs, object, stream);
    const std::optional<PdfObjectId> id =
        object.is_reference() ? std::optional<PdfObjectId>(object.reference_id()) : std::nullopt;
    // A direct, non-reference /FontFile3 has no id, so its program is rebuilt on each call and
    // never stored.
    if (id) {
        if (const auto it = scanner.cff_programs.find(*id); it != scanner.cff_programs.end()) {
            return it->second;
        }
    }
    auto bytes = scanner.cached_font_stream(object, stream);
    if (!bytes) return std::move(bytes).error();
    const auto sfnt = RawTrueType::parse(**bytes);
    // A stream that does not parse as an sfnt, or that has no CFF table, yields a null program,
    // which descriptor_cff_program turns into no program.
    if (!sfnt || !sfnt->cff) return std::shared_ptr<const CachedCffProgram>();
    auto program = std::make_shared<const CachedCffProgram>(std::move(*bytes), *sfnt->cff);
    if (id) scanner.cff_programs.emplace(*id, program);
    return program;
}

Result<std::optional<std::shared_ptr<const CachedCffProgram>>> descriptor_cff_program(
    Scanner& scanner, const PdfObject& descriptor, ByteView subtype) {
    using Found = std::optional<std::shared_ptr<const CachedCffProgram>>;
    const auto entry = descriptor.get("FontFile3");
    if (!entry) return Found();
    auto stream = resolve_optional(scanner.document, *entry, scanner.depth_limit());
    if (!stream) return std::move(stream).error();
    if (!stream->has_value() || !(*stream)->is_stream()) return Found();
    auto name = resolved_name(scanner.document, **stream, "Subtype", scanner.depth_limit());
    if (!name) return std::move(name).error();
    const bool opentype = *name == ByteString("OpenType");
    // An OpenType stream is accepted whatever subtype was asked for, so both the Type1C and the
    // CIDFontType0C checks read its CFF table.
    if (*name != ByteString(subtype) && !opentype) return Found();
    auto program = cached_cff_program(scanner, *entry, **stream, opentype);
    if (!program) return std::move(program).error();
    if (!*program) return Found();
    return Found(std::move(*program));
}

Status inspect_rendered_cff_type1_glyphs(Scanner& scanner) {
    const std::uint64_t depth = scanner.depth_limit();
    for (const auto& [key, use] : scanner.uses) {
        // Only Type1 and MMType1 fonts that rendered at least one byte are checked.
        if (!is_type1(use.subtype) || use.shown_bytes.empty()) continue;
        auto font = use_font(scanner, use);
        if (!font) return std::move(font).error();
        if (!font->has_value()) continue;
        auto descriptor = font_descriptor_dictionary(scanner.document, **font, scanner.limits);
        if (!descriptor) return std::move(descriptor).error();
        if (!descriptor->has_value()) continue;
        auto program = descriptor_cff_program(scanner, **descriptor, "Type1C");
        if (!program) return std::move(program).error();
        if (!program->has_value()) continue;
        const CachedCffProgram& cff = ***program;
        const auto& parsed = cff.parsed(scanner.programs);
        if (!parsed) continue;
        auto encoding = simple_font_encoding(scanner.document, **font, scanner.limits);
        if (!encoding) return std::move(encoding).error();
        auto first_char = resolved_integer(scanner.document, **font, "FirstChar", depth);
        if (!first_char) return std::move(first_char).error();
        auto widths = resolved_entry(scanner.document, **font, "Widths", depth);
        if (!widths) return std::move(widths).error();
        // A /Widths that is not an array is treated as absent, so every byte gets /MissingWidth,
        // provided there is an integer /FirstChar.
        if (widths->has_value() && !(*widths)->is_array()) widths->reset();
        auto missing = missing_width(scanner, **font);
        if (!missing) return std::move(missing).error();
        // Glyph units times this scale times 1000 give /Widths units; for example, scale 0.001 and
        // 556 units give 556.
        const double scale = cff_font_matrix_scale(cff.bytes());

        auto by_name = [&](const std::optional<std::string>& name) -> std::optional<std::uint16_t> {
            if (!name) return std::nullopt;
            const auto it = parsed->glyph_by_name.find(*name);
            if (it == parsed->glyph_by_name.end()) return std::nullopt;
            return it->second;
        };
        // The glyph comes first from the /Differences name, then from the base encoding's name for
        // the byte, and last from the program's own byte-to-glyph table. A name the program lacks
        // falls through to the next source.
        for (const std::uint8_t byte : use.unique_shown_bytes) {
            std::optional<std::uint16_t> glyph;
            if (const auto it = encoding->differences.find(byte);
                it != encoding->differences.end()) {
                glyph = by_name(it->second);
            }
            if (!glyph && encoding->base) {
                const auto base_name = glyph_name(*encoding->base, byte);
                if (base_name) glyph = by_name(std::string(*base_name));
            }
            if (!glyph) glyph = parsed->glyph_by_byte[byte];
            if (!glyph) {
                scanner.found.missing_type1_glyphs.push_back(font_failure(
                    use.object_id, use.description,
                    format_text("has no embedded Type1C glyph for rendered byte {}", int{byte})));
                continue;
            }
            // Glyph 0 is .notdef; it is recorded, and its width is still compared.
            if (*glyph == 0) {
                scanner.found.notdef_glyphs.push_back(
                    font_failure(use.object_id, use.description,
                                 "references the .notdef glyph for a rendered byte"));
            }
            const auto units = cff.type1_glyph_width(*glyph);
            if (!units) continue;
            auto pdf_width = widths_entry(scanner, *widths, *first_char, byte, *missing);
            if (!pdf_width) return std::move(pdf_width).error();
            // No declared width, such as a missing /FirstChar or a non-number entry, skips the
            // comparison.
            if (!*pdf_width) continue;
            const double program_width = *units * scale * 1000;
            // The same one-unit tolerance as the CID check.
            if (std::fabs(program_width - **pdf_width) > 1.0) {
                scanner.found.inconsistent_truetype_widths.push_back(font_failure(
                    use.object_id, use.description,
                    format_text("has rendered byte {} width {} in its embedded Type1C program but "
                                "{} in /Widths",
                                int{byte}, format_width(program_width),
                                format_width(**pdf_width))));
            }
        }
    }
    return {};
}

}  // namespace vorn
