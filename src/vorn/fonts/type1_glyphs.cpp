/*
 * Checks Type 1 and Type 3 fonts for glyph-set and width rules, and adds findings to scanner.found
 * instead of failing. Each inspect function walks scanner.uses and resolves the font that a use
 * names. For each shown byte it gets a glyph name from the font's /Encoding (for Type 1, falling
 * back to the embedded program's own encoding). It then compares that name with the embedded
 * program's glyphs and widths, or with the /CharProcs. Any Result error from resolving an object
 * ends the whole pass and is returned. A missing or wrongly typed object only skips that font or
 * byte.
 */
#include "vorn/fonts/type1_glyphs.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>
#include <vector>

#include "vorn/core/text_format.hpp"
#include "vorn/fonts/cff_glyphs.hpp"
#include "vorn/fonts/unicode_mapping.hpp"
#include "vorn/model/font_encodings.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

// Shared by the Type 1 and Type 3 passes, so a byte that resolves to .notdef lands in the same
// findings list whichever kind of font renders it.
constexpr std::string_view kNotdefByte = "references the .notdef glyph for a rendered byte";

// MMType1 fonts go through exactly the same checks as Type1 ones.
bool is_type1(const std::optional<ByteString>& subtype) {
    return subtype == ByteString("Type1") || subtype == ByteString("MMType1");
}

bool is_pdf_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\0';
}

// A font object that is absent or not a dictionary is "no font" rather than an error, so the
// callers skip that use and go on with the others.
Result<std::optional<PdfObject>> use_font(Scanner& scanner, const Scanner::FontUse& use) {
    auto font = resolve_optional(scanner.document, use.object, scanner.depth_limit());
    if (!font) return std::move(font).error();
    if (!font->has_value() || !(*font)->is_dictionary()) return std::optional<PdfObject>();
    return std::move(*font);
}

// The first `count` tokens of a content stream, with comments removed.
std::vector<ByteView> leading_tokens(ByteView bytes, std::size_t count) {
    // Tokens are split only on white space and '%', not on PostScript delimiters, so "[0" or
    // "d0%x" splits differently than a full lexer would. This is enough for the leading numeric
    // operands of d0 and d1.
    std::vector<ByteView> tokens;
    std::size_t i = 0;
    while (i < bytes.size() && tokens.size() < count) {
        const char c = bytes[i];
        // A comment runs to the end of its line. The line break itself is then skipped as white
        // space on the next turn.
        if (c == '%') {
            while (i < bytes.size() && bytes[i] != '\n' && bytes[i] != '\r') ++i;
            continue;
        }
        if (is_pdf_white(c)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < bytes.size() && !is_pdf_white(bytes[i]) && bytes[i] != '%') ++i;
        tokens.push_back(bytes.substr(start, i - start));
    }
    return tokens;
}

// from_chars rejects a leading '+', so it is stripped first. The fixed format refuses exponents,
// and the whole token must be consumed: "+12.5" gives 12.5, while "5e2" and "12pt" give none.
std::optional<double> parse_decimal(ByteView token) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    if (token.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(token.data(), token.data() + token.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != token.data() + token.size()) return std::nullopt;
    return value;
}

// Glyph names of the program under /FontFile (a valid Type 1 program) or else /FontFile3
// (a Type1C program the reader opens); nothing when neither holds one.
Result<std::optional<std::set<std::string>>> program_glyph_names(Scanner& scanner,
                                                                 const PdfObject& descriptor) {
    using Names = std::optional<std::set<std::string>>;
    // /FontFile wins, but only when its program passes is_valid_type1_program. A stream that is
    // present but invalid falls through to the /FontFile3 Type1C lookup below.
    if (const auto entry = descriptor.get("FontFile")) {
        auto stream = resolve_optional(scanner.document, *entry, scanner.depth_limit());
        if (!stream) return std::move(stream).error();
        if (stream->has_value() && (*stream)->is_stream()) {
            auto program = cached_type1_program(scanner, *entry, **stream);
            if (!program) return std::move(program).error();
            if (is_valid_type1_program((*program)->bytes())) return Names((*program)->char_names());
        }
    }
    auto cff = descriptor_cff_program(scanner, descriptor, "Type1C");
    if (!cff) return std::move(cff).error();
    if (!cff->has_value()) return Names();
    // A CFF program the scanner's program set refuses, or one that fails to parse, counts as no
    // program, so the CharSet comparison is skipped rather than reported.
    if (!scanner.programs.accepts_cff((**cff)->bytes())) return Names();
    const auto& parsed = (**cff)->parsed(scanner.programs);
    if (!parsed) return Names();
    std::set<std::string> names;
    // Glyphs whose name is absent in the parsed CFF cannot be listed, so they are left out of the
    // set.
    for (const auto& name : parsed->glyph_names) {
        if (name) names.insert(*name);
    }
    return Names(std::move(names));
}

// The descriptor's /CharSet names, when it is a string.
Result<std::optional<std::set<std::string>>> charset_names(Scanner& scanner,
                                                           const PdfObject& descriptor) {
    auto charset = resolved_entry(scanner.document, descriptor, "CharSet", scanner.depth_limit());
    if (!charset) return std::move(charset).error();
    // A /CharSet of any type other than string, or none at all, is treated as no CharSet.
    const auto text = charset->has_value() ? (*charset)->as_string() : std::nullopt;
    if (!text) return std::optional<std::set<std::string>>();
    return std::optional<std::set<std::string>>(type1_charset_names(*text));
}

}  // namespace

Result<std::shared_ptr<const CachedType1Program>> cached_type1_program(Scanner& scanner,
                                                                       const PdfObject& object,
                                                                       const PdfObject& stream) {
    // All callers go through scanner.type1_programs, so later uses of the same /FontFile reference
    // reuse one cached program and its lazily computed names, widths and encoding.
    return cached_font_program(scanner, scanner.type1_programs, object, stream);
}

Result<std::optional<std::shared_ptr<const CachedType1Program>>> cached_embedded_type1_program(
    Scanner& scanner, const PdfObject& font) {
    using Found = std::optional<std::shared_ptr<const CachedType1Program>>;
    // Unlike program_glyph_names, this looks only at /FontFile and does not check
    // is_valid_type1_program. Any stream there is returned.
    auto descriptor = font_descriptor_dictionary(scanner.document, font, scanner.limits);
    if (!descriptor) return std::move(descriptor).error();
    if (!descriptor->has_value()) return Found();
    const auto entry = (*descriptor)->get("FontFile");
    if (!entry) return Found();
    auto stream = resolve_optional(scanner.document, *entry, scanner.depth_limit());
    if (!stream) return std::move(stream).error();
    if (!stream->has_value() || !(*stream)->is_stream()) return Found();
    auto program = cached_type1_program(scanner, *entry, **stream);
    if (!program) return std::move(program).error();
    return Found(std::move(*program));
}

Result<std::optional<double>> type3_charproc_width(const LoadedDocument& document,
                                                   const PdfObject& stream,
                                                   const SafetyLimits& limits) {
    auto bytes = decode_font_stream(document, stream, limits);
    if (!bytes) return std::move(bytes).error();
    // Seven tokens cover both forms. For "500 0 d0" the third token is d0. For "500 0 10 -20 480
    // 700 d1" the seventh is d1. Either way the advance is the first token, here 500.
    const auto tokens = leading_tokens(*bytes, 7);
    const bool d0 = tokens.size() >= 3 && tokens[2] == "d0";
    const bool d1 = tokens.size() >= 7 && tokens[6] == "d1";
    if (!d0 && !d1) return std::optional<double>();
    // Both flags require at least three tokens, so tokens[0] exists here. A non-numeric first
    // token gives none, which callers treat as width 0.
    return parse_decimal(tokens[0]);
}

Status inspect_type1_subset_font(Scanner& scanner, const PdfObject& font,
                                 const std::optional<PdfObjectId>& object_id,
                                 const std::string& description) {
    auto base_font = resolved_name(scanner.document, font, "BaseFont", scanner.depth_limit());
    if (!base_font) return std::move(base_font).error();
    // Only fonts whose /BaseFont is a subset name are checked. Any other Type 1 font returns with
    // no finding.
    if (!base_font->has_value() || !is_subset_font_name(**base_font)) return {};
    auto descriptor = font_descriptor_dictionary(scanner.document, font, scanner.limits);
    if (!descriptor) return std::move(descriptor).error();
    std::optional<std::set<std::string>> charset;
    if (descriptor->has_value()) {
        auto names = charset_names(scanner, **descriptor);
        if (!names) return std::move(names).error();
        charset = std::move(*names);
    }
    // Also reached when there is no font descriptor at all, since charset stays empty in that
    // case.
    if (!charset) {
        // ISO 19005-1 6.3.5: a Type 1 subset has a CharSet.
        scanner.found.invalid_type1_subset_charsets.push_back(font_failure(
            object_id, description, "is a Type1 subset without a descriptor /CharSet string"));
        return {};
    }
    // ISO 19005-2/3 6.2.11.4.2 and ISO 14289-1 7.21.4.2: a subset's CharSet lists every glyph
    // of its program, used or not (and nothing else).
    auto program = program_glyph_names(scanner, **descriptor);
    if (!program) return std::move(program).error();
    if (!program->has_value()) return {};
    std::set<std::string> in_program = std::move(**program);
    // .notdef is removed from both sides, so a CharSet that omits it, or a program that lacks it,
    // does not count as a mismatch.
    in_program.erase(".notdef");
    charset->erase(".notdef");
    // Plain set inequality: a name present on either side only, missing from the CharSet or extra
    // in it, gives the finding.
    if (in_program != *charset) {
        const RuleFailure finding =
            font_failure(object_id, description,
                         "has a descriptor /CharSet that omits a glyph from its embedded Type1 "
                         "program");
        // The same finding goes into both lists, one for each rule set that requires the full
        // glyph list.
        scanner.found.invalid_type1_charsets_pdfua1.push_back(finding);
        scanner.found.invalid_type1_subset_charsets_pdfa2.push_back(finding);
    }
    return {};
}

Status inspect_rendered_type1_glyphs(Scanner& scanner) {
    const std::uint64_t depth = scanner.depth_limit();
    for (const auto& [key, use] : scanner.uses) {
        // A use that shows no bytes renders no glyph, so there is nothing to check.
        if (!is_type1(use.subtype) || use.shown_bytes.empty()) continue;
        auto font = use_font(scanner, use);
        if (!font) return std::move(font).error();
        if (!font->has_value()) continue;
        auto found = cached_embedded_type1_program(scanner, **font);
        if (!found) return std::move(found).error();
        if (!found->has_value()) continue;
        const CachedType1Program& program = ***found;
        auto encoding = simple_font_encoding(scanner.document, **font, scanner.limits);
        if (!encoding) return std::move(encoding).error();
        auto first_char = resolved_integer(scanner.document, **font, "FirstChar", depth);
        if (!first_char) return std::move(first_char).error();
        auto widths = resolved_entry(scanner.document, **font, "Widths", depth);
        if (!widths) return std::move(widths).error();
        // A /Widths that is not an array is treated as absent and handed to widths_entry as such.
        if (widths->has_value() && !(*widths)->is_array()) widths->reset();
        auto missing = missing_width(scanner, **font);
        if (!missing) return std::move(missing).error();

        for (const std::uint8_t byte : use.unique_shown_bytes) {
            // The font's /Encoding decides first. Only a byte it leaves unnamed falls back to the
            // program's built-in encoding, and a byte neither names is taken as .notdef.
            std::optional<std::string> name = encoding->glyph_name(byte);
            if (!name) name = program.encoding().glyph_name(byte);
            if (!name) name = ".notdef";
            if (*name == ".notdef") {
                scanner.found.notdef_glyphs.push_back(
                    font_failure(use.object_id, use.description, kNotdefByte));
            }
            // Runs for .notdef too, so a byte that maps to .notdef in a program without that glyph
            // gives two findings.
            if (!program.char_names().contains(*name)) {
                scanner.found.missing_type1_glyphs.push_back(font_failure(
                    use.object_id, use.description,
                    format_text("has no embedded Type1 glyph for rendered byte {}", int{byte})));
            }
            // Without /FirstChar no /Widths slot can be found for the byte, so the width
            // comparison is skipped. The glyph checks above still run.
            if (!*first_char) continue;
            const auto& program_widths = program.charstring_widths();
            const auto it = program_widths.find(*name);
            // A glyph with no width in the program, whether missing or undecodable, compares as 0.
            // A declared width of 0 then matches it.
            const double program_width = it == program_widths.end() ? 0 : it->second;
            auto pdf_width = widths_entry(scanner, *widths, *first_char, byte, *missing);
            if (!pdf_width) return std::move(pdf_width).error();
            const double declared = pdf_width->value_or(0);
            // A tolerance of one unit accepts rounding. For example, a program width of 500.4
            // against a /Widths value of 501 passes, while 500 against 502 is reported.
            if (std::fabs(program_width - declared) > 1.0) {
                scanner.found.inconsistent_truetype_widths.push_back(font_failure(
                    use.object_id, use.description,
                    format_text("has rendered byte {} width {} in its embedded Type1 program but "
                                "{} in /Widths",
                                int{byte}, format_width(program_width), format_width(declared))));
            }
        }
    }
    return {};
}

Status inspect_rendered_type3_glyphs(Scanner& scanner) {
    const std::uint64_t depth = scanner.depth_limit();
    for (const auto& [key, use] : scanner.uses) {
        // Type 3 fonts have no embedded program; their glyphs are the /CharProcs streams looked up
        // by glyph name.
        if (use.subtype != ByteString("Type3") || use.shown_bytes.empty()) continue;
        auto font = use_font(scanner, use);
        if (!font) return std::move(font).error();
        if (!font->has_value()) continue;
        auto procedures = resolved_entry(scanner.document, **font, "CharProcs", depth);
        if (!procedures) return std::move(procedures).error();
        if (!procedures->has_value() || !(*procedures)->is_dictionary()) continue;
        auto encoding = simple_font_encoding(scanner.document, **font, scanner.limits);
        if (!encoding) return std::move(encoding).error();
        auto first_char = resolved_integer(scanner.document, **font, "FirstChar", depth);
        if (!first_char) return std::move(first_char).error();
        auto widths = resolved_entry(scanner.document, **font, "Widths", depth);
        if (!widths) return std::move(widths).error();
        if (widths->has_value() && !(*widths)->is_array()) widths->reset();
        auto missing = missing_width(scanner, **font);
        if (!missing) return std::move(missing).error();

        for (const std::uint8_t byte : use.unique_shown_bytes) {
            const auto name = encoding->glyph_name(byte);
            // Unlike the Type 1 pass, a byte with no name in /Encoding is skipped entirely, with
            // no .notdef finding.
            if (!name) continue;
            if (*name == ".notdef") {
                scanner.found.notdef_glyphs.push_back(
                    font_failure(use.object_id, use.description, kNotdefByte));
            }
            double program_width = 0;
            // A procedure that is not a stream, or that declares no width, leaves the width at 0
            // and is still compared against /Widths.
            if (const auto entry = (*procedures)->get(*name)) {
                auto procedure = resolve_optional(scanner.document, *entry, depth);
                if (!procedure) return std::move(procedure).error();
                if (procedure->has_value() && (*procedure)->is_stream()) {
                    auto width =
                        type3_charproc_width(scanner.document, **procedure, scanner.limits);
                    if (!width) return std::move(width).error();
                    program_width = width->value_or(0);
                }
            } else {
                // This goes into the Type 1 missing-glyph list even though the font is Type 3. The
                // width check still runs with width 0.
                scanner.found.missing_type1_glyphs.push_back(font_failure(
                    use.object_id, use.description,
                    format_text("has no Type3 /CharProcs entry for rendered byte {}", int{byte})));
            }
            auto pdf_width = widths_entry(scanner, *widths, *first_char, byte, *missing);
            if (!pdf_width) return std::move(pdf_width).error();
            // When widths_entry yields no value the byte is skipped here, whereas the Type 1 pass
            // compares against 0 instead.
            if (!*pdf_width) continue;
            if (std::fabs(program_width - **pdf_width) > 1.0) {
                scanner.found.inconsistent_truetype_widths.push_back(font_failure(
                    use.object_id, use.description,
                    format_text("has rendered Type3 byte {} width {} in its /CharProc but {} in "
                                "/Widths",
                                int{byte}, format_width(program_width),
                                format_width(**pdf_width))));
            }
        }
    }
    return {};
}

Status inspect_rendered_type1_subset_charsets(Scanner& scanner) {
    for (const auto& [key, use] : scanner.uses) {
        if (!is_type1(use.subtype) || use.shown_bytes.empty()) continue;
        auto font = use_font(scanner, use);
        if (!font) return std::move(font).error();
        if (!font->has_value()) continue;
        auto base_font = resolved_name(scanner.document, **font, "BaseFont", scanner.depth_limit());
        if (!base_font) return std::move(base_font).error();
        // Only subset fonts whose descriptor has a string /CharSet are checked. Anything less
        // skips the use without a finding.
        if (!base_font->has_value() || !is_subset_font_name(**base_font)) continue;
        auto descriptor = font_descriptor_dictionary(scanner.document, **font, scanner.limits);
        if (!descriptor) return std::move(descriptor).error();
        if (!descriptor->has_value()) continue;
        auto charset = charset_names(scanner, **descriptor);
        if (!charset) return std::move(charset).error();
        if (!charset->has_value()) continue;
        auto encoding = simple_font_encoding(scanner.document, **font, scanner.limits);
        if (!encoding) return std::move(encoding).error();

        std::optional<std::shared_ptr<const CachedType1Program>> type1;
        // A /FontFile stream is used as is, with no is_valid_type1_program check. Only when there
        // is none does the Type1C program under /FontFile3 take its place.
        if (const auto entry = (*descriptor)->get("FontFile")) {
            auto stream = resolve_optional(scanner.document, *entry, scanner.depth_limit());
            if (!stream) return std::move(stream).error();
            if (stream->has_value() && (*stream)->is_stream()) {
                auto program = cached_type1_program(scanner, *entry, **stream);
                if (!program) return std::move(program).error();
                type1 = std::move(*program);
            }
        }
        std::optional<std::shared_ptr<const CachedCffProgram>> cff;
        if (!type1) {
            auto program = descriptor_cff_program(scanner, **descriptor, "Type1C");
            if (!program) return std::move(program).error();
            cff = std::move(*program);
            // With neither program there is nothing to compare against.
            if (!cff) continue;
        }
        const std::optional<ParsedCffProgram>* parsed =
            cff ? &(*cff)->parsed(scanner.programs) : nullptr;
        // A CFF program that fails to parse skips the use. For a Type 1 program parsed stays null,
        // and the predicate below takes the type1 branch.
        if (parsed != nullptr && !*parsed) continue;

        const bool fails = std::any_of(
            use.unique_shown_bytes.begin(), use.unique_shown_bytes.end(), [&](std::uint8_t byte) {
                const auto name = encoding->glyph_name(byte);
                if (!name) return false;
                if (type1) {
                    // Only names the program actually has are checked. A rendered name absent from
                    // the program is left to the missing-glyph check.
                    return (*type1)->char_names().contains(*name) && !(*charset)->contains(*name);
                }
                const auto it = (**parsed).glyph_by_name.find(*name);
                if (it == (**parsed).glyph_by_name.end()) return false;
                // The CharSet is matched against the glyph's own name in the CFF, looked up by its
                // index. A glyph that has no name counts as absent from the CharSet.
                const auto& own = (**parsed).glyph_names[it->second];
                return !own || !(*charset)->contains(*own);
            });
        // any_of stops at the first failing byte, so each use gives at most one finding however
        // many bytes fail.
        if (fails) {
            scanner.found.invalid_type1_subset_charsets.push_back(
                font_failure(use.object_id, use.description,
                             "has a rendered Type1 glyph absent from its descriptor /CharSet"));
        }
    }
    return {};
}

}  // namespace vorn
