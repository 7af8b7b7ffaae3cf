/*
 * Checks TrueType and CIDFontType2 fonts against their embedded programs, and finds .notdef use in
 * simple and Type 0 fonts. inspect_truetype_font runs as a font is recorded and judges the
 * symbolic flag against /Encoding and the cmap subtables of /FontFile2. The four inspect_rendered
 * and notdef passes walk the recorded uses, reading each use's unique byte and CID sets, its
 * rendered_cids_state and its text runs. They report bytes or CIDs that reach .notdef, glyphs the
 * program lacks, and widths more than one unit away from /Widths or /W. Program bytes come through
 * scanner.cached_font_stream, so a program read by several passes is decoded and counted once.
 */
#include "vorn/fonts/truetype_fonts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>

#include "vorn/core/text_format.hpp"
#include "vorn/fonts/cff_cidfont_glyphs.hpp"
#include "vorn/fonts/cff_glyphs.hpp"
#include "vorn/fonts/truetype_programs.hpp"
#include "vorn/fonts/unicode_mapping.hpp"
#include "vorn/model/font_encodings.hpp"
#include "vorn/model/resolution.hpp"
#include "vorn/model/generated/standard_encodings.hpp"

namespace vorn {
namespace {

// Each message is a fixed string, so repeated .notdef findings for one font are exact duplicates
// of each other.
constexpr std::string_view kNotdefByte = "references the .notdef glyph for a rendered byte";
constexpr std::string_view kNotdefCid = "references the .notdef glyph for a rendered CID";
constexpr std::string_view kNotdefPdfua1 =
    "references the .notdef glyph from a PDF/UA-1 text showing operator";
// The two PDF/A lists share this wording; the PDF/UA-1 list uses the longer one below.
constexpr std::string_view kNonsymbolicEncoding =
    "is non-symbolic but lacks an unmodified MacRomanEncoding or WinAnsiEncoding";
constexpr std::string_view kNonsymbolicEncodingPdfua1 =
    "is non-symbolic but does not define a correct MacRomanEncoding or WinAnsiEncoding mapping "
    "to the Adobe Glyph List and Microsoft Unicode cmap";

// Widths further apart than this are inconsistent; a difference of exactly one unit is not.
constexpr double kWidthTolerance = 1.0;

// Only these two names pass; a missing /Encoding, StandardEncoding or any other name fails.
bool is_latin_text_encoding(const std::optional<ByteString>& name) {
    return name && (*name == "MacRomanEncoding" || *name == "WinAnsiEncoding");
}

// Re-resolves the entry recorded for the use. A missing or non-dictionary font gives an empty
// result, which the passes skip.
Result<std::optional<PdfObject>> use_font(const Scanner& scanner, const Scanner::FontUse& use) {
    auto font = resolve_optional(scanner.document, use.object, scanner.depth_limit());
    if (!font) return std::move(font).error();
    if (!font->has_value() || !(*font)->is_dictionary()) return std::optional<PdfObject>();
    return std::move(*font);
}

// Bit 3 (value 4) of the descriptor's /Flags.
Result<bool> is_symbolic(const Scanner& scanner, const std::optional<PdfObject>& descriptor) {
    // Without a descriptor, or without /Flags, a font counts as non-symbolic. /Flags 36 has the
    // value 4 set and is symbolic; /Flags 32 does not and is not.
    if (!descriptor) return false;
    auto flags = resolved_integer(scanner.document, *descriptor, "Flags", scanner.depth_limit());
    if (!flags) return std::move(flags).error();
    return flags->has_value() && (**flags & 4) != 0;
}

// /FontFile2 of a descriptor: the entry as written and the stream it resolves to.
struct ProgramStream {
    // The entry is kept as written, so cached_font_stream can key the bytes by its reference id.
    PdfObject entry;
    PdfObject stream;
};

Result<std::optional<ProgramStream>> font_file2(const Scanner& scanner,
                                                const PdfObject& descriptor) {
    std::optional<ProgramStream> none;
    const auto entry = descriptor.get("FontFile2");
    // A missing /FontFile2, or one that does not resolve to a stream, gives no program rather than
    // an error.
    if (!entry) return none;
    auto stream = resolve_optional(scanner.document, *entry, scanner.depth_limit());
    if (!stream) return std::move(stream).error();
    if (!stream->has_value() || !(*stream)->is_stream()) return none;
    return std::optional<ProgramStream>(ProgramStream{*entry, std::move(**stream)});
}

// The decoded bytes of the descriptor's /FontFile2 program, kept by the scanner.
Result<std::shared_ptr<const ByteString>> font_file2_bytes(Scanner& scanner,
                                                           const PdfObject& descriptor) {
    auto program = font_file2(scanner, descriptor);
    if (!program) return std::move(program).error();
    // A null pointer means there is no /FontFile2 program, and callers then skip the font.
    if (!program->has_value()) return std::shared_ptr<const ByteString>();
    return scanner.cached_font_stream((*program)->entry, (*program)->stream);
}

// The Unicode character a simple-font encoding gives a byte: its glyph name read through the
// Adobe Glyph List, when that stands for exactly one character.
std::optional<std::uint32_t> encoded_character(const SimpleFontEncoding& encoding,
                                               std::uint8_t byte) {
    const auto name = encoding.glyph_name(byte);
    if (!name) return std::nullopt;
    const auto text = glyph_name_unicode(*name);
    // A name with no Adobe Glyph List value, or one standing for two or more characters, gives no
    // character, and the caller then takes the Mac OS Roman route.
    if (!text || text->size() != 1) return std::nullopt;
    return static_cast<std::uint32_t>((*text)[0]);
}

// The code MacRomanEncoding gives a glyph name.
std::optional<std::uint8_t> mac_roman_code(std::string_view name) {
    // This is a linear search over all 256 codes, and the lowest code carrying the name wins.
    for (int code = 0; code < 256; ++code) {
        if (glyph_name(PredefinedEncoding::MacRoman, static_cast<std::uint8_t>(code)) == name) {
            return static_cast<std::uint8_t>(code);
        }
    }
    return std::nullopt;
}

// A non-symbolic font's glyph for a byte: the byte's character through a Unicode cmap, else
// its glyph name's Mac OS Roman code through a (1,0) cmap.
std::optional<std::uint16_t> nonsymbolic_glyph(const RawTrueType& program,
                                               const SimpleFontEncoding& encoding,
                                               std::uint8_t byte) {
    if (const auto character = encoded_character(encoding, byte)) {
        // A character that the Unicode cmap does not map still falls through to the name route
        // below, rather than ending the lookup.
        if (const auto glyph = program.glyph_index(*character)) return glyph;
    }
    const auto name = encoding.glyph_name(byte);
    if (!name) return std::nullopt;
    const auto code = mac_roman_code(*name);
    if (!code) return std::nullopt;
    return program.glyph_index_for_mac_roman_code(*code);
}

// The distinct bytes painted through a simple font: invisible text (rendering mode 3) draws
// no glyph whose presence or width could matter.
std::set<std::uint8_t> visible_bytes(const Scanner::FontUse& use) {
    const auto& runs = use.shown_text_actual_text;
    // With no invisible run, the precomputed set is used as it is; otherwise the set is rebuilt
    // from the visible runs alone.
    if (std::none_of(runs.begin(), runs.end(), [](const FontTextRun& r) { return r.invisible; })) {
        return use.unique_shown_bytes;
    }
    std::set<std::uint8_t> bytes;
    for (const FontTextRun& run : runs) {
        if (run.invisible) continue;
        for (const char c : run.shown_bytes) bytes.insert(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

// The distinct CIDs painted through a Type 0 font whose shown bytes were decoded.
Result<std::set<std::uint16_t>> visible_cids(Scanner& scanner, const Scanner::FontUse& use,
                                             const PdfObject& font) {
    const auto& runs = use.shown_text_actual_text;
    if (std::none_of(runs.begin(), runs.end(), [](const FontTextRun& r) { return r.invisible; })) {
        return use.unique_rendered_cids;
    }
    std::set<std::uint16_t> cids;
    const auto encoding = font.get("Encoding");
    // Without /Encoding nothing can be decoded, and an empty set means no CID counts as painted.
    if (!encoding) return cids;
    auto decoder = scanner.cached_cmap_decoder(*encoding);
    if (!decoder) return std::move(decoder).error();
    ByteString painted;
    for (const FontTextRun& run : runs) {
        if (!run.invisible) painted += run.shown_bytes;
    }
    // The visible runs are decoded as one byte string. If the decoder rejects it, the set stays
    // empty and presence and widths go unchecked for this font.
    if (const auto decoded = (*decoder)->decode(painted)) {
        cids.insert(decoded->begin(), decoded->end());
    }
    return cids;
}

// Program widths are in glyph units; /Widths and /W in thousandths of text space.
double program_width(std::uint16_t advance, std::uint16_t units_per_em) {
    // An advance of 1229 in a 2048-unit em gives 1229 × 1000 / 2048 ≈ 600.098 thousandths.
    return static_cast<double>(advance) * 1000.0 / static_cast<double>(units_per_em);
}

bool widths_differ(double program, double pdf) {
    // 600.098 against 600 differs by 0.098 and agrees; 602 against 600 differs by 2 and is
    // reported.
    return std::fabs(program - pdf) > kWidthTolerance;
}

// A byte whose glyph name is .notdef, through a simple font's /Encoding.
std::array<bool, 256> notdef_bytes(const SimpleFontEncoding& encoding) {
    // The table is built once per font, so each shown byte costs a single lookup.
    std::array<bool, 256> notdef{};
    for (int byte = 0; byte < 256; ++byte) {
        notdef[byte] = encoding.glyph_name(static_cast<std::uint8_t>(byte)) == ".notdef";
    }
    return notdef;
}

// These subtypes name glyphs through /Encoding. TrueType glyphs are found through the program's
// cmaps in inspect_rendered_truetype_glyphs instead.
bool names_glyphs_by_encoding(const std::optional<ByteString>& subtype) {
    return subtype == ByteString("Type1") || subtype == ByteString("MMType1") ||
           subtype == ByteString("Type3");
}

}  // namespace

std::string format_width(double value) {
    char buffer[64];
    // Three decimals, so 600 prints as "600.000". An output error, or a value too long for the
    // buffer, falls back to format_float.
    const int written = std::snprintf(buffer, sizeof buffer, "%.3f", value);
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof buffer) {
        return format_float(value);
    }
    return std::string(buffer, static_cast<std::size_t>(written));
}

// The result is empty when there is no /FontFile2, when the sfnt is rejected or does not parse, or
// when it has no cmap table.
Result<std::optional<TrueTypeCmapSummary>> truetype_cmap_summary(Scanner& scanner,
                                                                 const PdfObject& descriptor) {
    std::optional<TrueTypeCmapSummary> none;
    auto bytes = font_file2_bytes(scanner, descriptor);
    if (!bytes) return std::move(bytes).error();
    if (!*bytes) return none;
    const ByteView data(**bytes);
    if (!scanner.programs.accepts_sfnt(data)) return none;
    const auto font = RawTrueType::parse(data);
    if (!font || !font->cmap) return none;
    const SfntCmap& cmap = *font->cmap;
    // Every declared record must lie inside the table.
    if (cmap.records.size() != cmap.declared_count) return none;
    TrueTypeCmapSummary summary;
    summary.record_count = cmap.declared_count;
    for (const CmapEncodingRecord& record : cmap.records) {
        // Platform 3 encoding 0 is the Microsoft Symbol cmap and platform 3 encoding 1 the
        // Microsoft Unicode cmap; other records only add to the count.
        if (record.platform == 3 && record.encoding == 0) summary.has_symbol = true;
        if (record.platform == 3 && record.encoding == 1) summary.has_unicode = true;
    }
    return std::optional<TrueTypeCmapSummary>(summary);
}

// A name sets only the base name, and a dictionary adds /BaseEncoding and /Differences. Any other
// value, or no /Encoding at all, leaves the default with no base name.
Result<TrueTypeEncoding> truetype_encoding(Scanner& scanner, const PdfObject& font) {
    const std::uint64_t depth = scanner.depth_limit();
    TrueTypeEncoding encoding;
    auto value = resolved_entry(scanner.document, font, "Encoding", depth);
    if (!value) return std::move(value).error();
    if (!value->has_value()) return encoding;
    const PdfObject& entry = **value;
    if (const auto name = entry.as_name()) {
        encoding.base_name = *name;
        return encoding;
    }
    if (!entry.is_dictionary()) return encoding;
    auto base = resolved_name(scanner.document, entry, "BaseEncoding", depth);
    if (!base) return std::move(base).error();
    encoding.base_name = std::move(*base);
    auto differences = resolved_entry(scanner.document, entry, "Differences", depth);
    if (!differences) return std::move(differences).error();
    // An explicit null /Differences counts as none.
    encoding.has_differences = differences->has_value() && !(*differences)->is_null();
    // Compliance is judged even without /Differences; inspect_truetype_font reads it only when
    // has_differences is set.
    auto compliant = differences_are_unicode_compliant(scanner.document, font, entry,
                                                       scanner.limits, scanner.programs);
    if (!compliant) return std::move(compliant).error();
    encoding.differences_compliant = *compliant;
    return encoding;
}

Result<CidToGidMap> resolve_cid_to_gid_map(Scanner& scanner, const PdfObject& cid_font) {
    CidToGidMap map;
    // The entry is read as written, so cached_font_stream can key a referenced table by its id.
    const auto entry = cid_font.get("CIDToGIDMap");
    if (!entry) return map;
    auto value = resolve_optional(scanner.document, *entry, scanner.depth_limit());
    if (!value) return std::move(value).error();
    if (!value->has_value()) return map;
    // The name Identity gives the identity map, and a stream gives a table of its decoded bytes.
    // Any other value leaves the map as it was constructed.
    if ((*value)->is_name("Identity")) {
        map.kind = CidToGidMap::Kind::Identity;
    } else if ((*value)->is_stream()) {
        auto bytes = scanner.cached_font_stream(*entry, **value);
        if (!bytes) return std::move(bytes).error();
        map.kind = CidToGidMap::Kind::Table;
        map.table = std::move(*bytes);
    }
    return map;
}

Status inspect_truetype_font(Scanner& scanner, const PdfObject& font,
                             const std::optional<PdfObjectId>& object_id,
                             const std::string& description) {
    FontEmbeddingSummary& found = scanner.found;
    auto fail = [&](std::vector<RuleFailure>& list, std::string_view message) {
        list.push_back(font_failure(object_id, description, message));
    };
    auto descriptor = font_descriptor_dictionary(scanner.document, font, scanner.limits);
    if (!descriptor) return std::move(descriptor).error();
    // The symbolic flag decides which rules apply. The cmap summary stays empty when there is no
    // descriptor or no readable program.
    auto symbolic = is_symbolic(scanner, *descriptor);
    if (!symbolic) return std::move(symbolic).error();
    std::optional<TrueTypeCmapSummary> cmaps;
    if (descriptor->has_value()) {
        auto summary = truetype_cmap_summary(scanner, **descriptor);
        if (!summary) return std::move(summary).error();
        cmaps = *summary;
    }
    auto encoding = truetype_encoding(scanner, font);
    if (!encoding) return std::move(encoding).error();

    // A symbolic font has two rules: no /Encoding, and exactly one cmap subtable. It returns here,
    // so none of the non-symbolic rules below apply to it.
    if (*symbolic) {
        if (encoding->base_name) {
            fail(found.invalid_symbolic_truetype_encodings,
                 "is symbolic but specifies an /Encoding");
        }
        // With two subtables including (3,0), the finding goes to the first list only; with two
        // and no (3,0), it goes to both. An unreadable program raises neither.
        if (cmaps && cmaps->record_count != 1) {
            const std::string message = format_text(
                "is symbolic but its embedded TrueType program contains {} cmap "
                "subtables",
                cmaps->record_count);
            fail(found.invalid_symbolic_truetype_cmaps, message);
            if (!cmaps->has_symbol) fail(found.invalid_symbolic_truetype_cmaps_pdfa2, message);
        }
        return {};
    }

    auto embedded = scanner.font_is_embedded(font);
    if (!embedded) return std::move(embedded).error();
    // The cmap rule needs an embedded, readable program. Zero records is the "none" case, and a
    // single (3,0) subtable is the "only symbol" case; a single (3,1) subtable passes.
    if (*embedded && cmaps) {
        const bool none = !cmaps->has_symbol && cmaps->record_count == 0;
        const bool only_symbol = cmaps->has_symbol && cmaps->record_count < 2;
        if (none || only_symbol) {
            fail(found.invalid_nonsymbolic_truetype_cmaps,
                 format_text("is non-symbolic but its embedded TrueType program has {} cmap "
                             "subtables{}",
                             cmaps->record_count,
                             none ? " and no Microsoft Symbol cmap"
                                  : " including a Microsoft Symbol cmap"));
        }
    }
    // Any base encoding other than MacRoman or WinAnsi fails all three lists and ends the checks.
    if (!is_latin_text_encoding(encoding->base_name)) {
        fail(found.invalid_nonsymbolic_truetype_encodings, kNonsymbolicEncoding);
        fail(found.invalid_nonsymbolic_truetype_encodings_pdfa2, kNonsymbolicEncoding);
        fail(found.invalid_nonsymbolic_truetype_encodings_pdfua1, kNonsymbolicEncodingPdfua1);
        return {};
    }
    // Any /Differences fails the first list. The PDF/A-2 and PDF/UA-1 lists fail only when the
    // differences are not Unicode compliant, and that case also ends the checks.
    if (encoding->has_differences) {
        fail(found.invalid_nonsymbolic_truetype_encodings, kNonsymbolicEncoding);
        if (!encoding->differences_compliant) {
            fail(found.invalid_nonsymbolic_truetype_encodings_pdfa2, kNonsymbolicEncoding);
            fail(found.invalid_nonsymbolic_truetype_encodings_pdfua1, kNonsymbolicEncodingPdfua1);
            return {};
        }
    }
    // PDF/UA-1 also needs an embedded program with a (3,1) cmap, and an unreadable program counts
    // as lacking one.
    if (*embedded && (!cmaps || !cmaps->has_unicode)) {
        fail(found.invalid_nonsymbolic_truetype_encodings_pdfua1, kNonsymbolicEncodingPdfua1);
    }
    return {};
}

Status inspect_rendered_notdef_glyphs(Scanner& scanner) {
    for (const auto& [key, use] : scanner.uses) {
        // Uses without shown bytes, such as a descendant recorded under its Type 0 parent, have
        // nothing to check.
        if (use.shown_bytes.empty()) continue;
        if (use.subtype == ByteString("Type0")) {
            // A Type 0 font gives at most one finding here, taken from its decoded CIDs.
            if (use.unique_rendered_cids.count(0) != 0) {
                scanner.found.notdef_glyphs.push_back(
                    font_failure(use.object_id, use.description, kNotdefCid));
            }
            continue;
        }
        // TrueType and the CIDFont subtypes are not judged here; simple TrueType .notdef bytes are
        // found by inspect_rendered_truetype_glyphs.
        if (!names_glyphs_by_encoding(use.subtype)) continue;
        auto font = use_font(scanner, use);
        if (!font) return std::move(font).error();
        if (!font->has_value()) continue;
        auto encoding = simple_font_encoding(scanner.document, **font, scanner.limits);
        if (!encoding) return std::move(encoding).error();
        const auto notdef = notdef_bytes(*encoding);
        // Each shown .notdef byte adds a finding, all with the same text.
        for (const std::uint8_t byte : use.unique_shown_bytes) {
            if (notdef[byte]) {
                scanner.found.notdef_glyphs.push_back(
                    font_failure(use.object_id, use.description, kNotdefByte));
            }
        }
    }
    return {};
}

Status inspect_pdfua1_notdef_glyphs(Scanner& scanner) {
    for (const auto& [key, use] : scanner.uses) {
        // Unlike the pass above, this one reads the text runs, invisible ones included, rather
        // than the unique byte sets.
        if (use.shown_text_actual_text.empty()) continue;
        auto font = use_font(scanner, use);
        if (!font) return std::move(font).error();
        if (!font->has_value()) continue;
        bool reached = false;
        if (use.subtype == ByteString("Type0")) {
            // The entry is taken as written, since cached_cmap_decoder resolves a reference
            // itself. A font without /Encoding is skipped.
            const auto encoding = (*font)->get("Encoding");
            if (!encoding) continue;
            auto decoder = scanner.cached_cmap_decoder(*encoding);
            if (!decoder) return std::move(decoder).error();
            for (const FontTextRun& run : use.shown_text_actual_text) {
                // Each run is decoded on its own. A run the decoder rejects is passed over, and
                // the first run that contains CID 0 ends the search.
                const auto cids = (*decoder)->decode(run.shown_bytes);
                if (cids && std::find(cids->begin(), cids->end(), 0) != cids->end()) {
                    reached = true;
                    break;
                }
            }
        } else if (names_glyphs_by_encoding(use.subtype)) {
            auto encoding = simple_font_encoding(scanner.document, **font, scanner.limits);
            if (!encoding) return std::move(encoding).error();
            const auto notdef = notdef_bytes(*encoding);
            reached = std::any_of(
                use.shown_text_actual_text.begin(), use.shown_text_actual_text.end(),
                [&](const FontTextRun& run) {
                    return std::any_of(run.shown_bytes.begin(), run.shown_bytes.end(), [&](char c) {
                        return notdef[static_cast<std::uint8_t>(c)];
                    });
                });
        }
        // Every run that reaches .notdef gives the same finding, which is kept once.
        if (reached) {
            scanner.found.notdef_glyphs_pdfua1.push_back(
                font_failure(use.object_id, use.description, kNotdefPdfua1));
        }
    }
    return {};
}

Status inspect_rendered_truetype_glyphs(Scanner& scanner) {
    const std::uint64_t depth = scanner.depth_limit();
    FontEmbeddingSummary& found = scanner.found;
    for (const auto& [key, use] : scanner.uses) {
        // Only embedded TrueType fonts with shown bytes are checked.
        if (use.subtype != ByteString("TrueType") || !use.embedded || use.shown_bytes.empty()) {
            continue;
        }
        auto font = use_font(scanner, use);
        if (!font) return std::move(font).error();
        if (!font->has_value()) continue;
        auto descriptor = font_descriptor_dictionary(scanner.document, **font, scanner.limits);
        if (!descriptor) return std::move(descriptor).error();
        if (!descriptor->has_value()) continue;
        auto symbolic = is_symbolic(scanner, *descriptor);
        if (!symbolic) return std::move(symbolic).error();
        auto encoding = truetype_encoding(scanner, **font);
        if (!encoding) return std::move(encoding).error();
        // Fonts whose encoding inspect_truetype_font already reports are skipped: symbolic fonts
        // with /Encoding, and non-symbolic fonts with a non-Latin base or non-compliant
        // /Differences.
        if (*symbolic) {
            if (encoding->base_name) continue;
        } else if (!is_latin_text_encoding(encoding->base_name) ||
                   (encoding->has_differences && !encoding->differences_compliant)) {
            continue;
        }
        auto bytes = font_file2_bytes(scanner, **descriptor);
        if (!bytes) return std::move(bytes).error();
        if (!*bytes) continue;
        const auto program = RawTrueType::parse(**bytes);
        if (!program) continue;
        auto first_char = resolved_integer(scanner.document, **font, "FirstChar", depth);
        if (!first_char) return std::move(first_char).error();
        auto widths = resolved_entry(scanner.document, **font, "Widths", depth);
        if (!widths) return std::move(widths).error();
        // A /Widths that is not an array is treated as absent.
        if (widths->has_value() && !(*widths)->is_array()) widths->reset();
        auto missing = missing_width(scanner, **font);
        if (!missing) return std::move(missing).error();
        // The characters of a non-symbolic font's bytes, its /Differences included.
        SimpleFontEncoding characters;
        // A symbolic font maps bytes straight through its cmap, so only a non-symbolic font needs
        // its encoding read.
        if (!*symbolic) {
            auto read = simple_font_encoding(scanner.document, **font, scanner.limits);
            if (!read) return std::move(read).error();
            characters = std::move(*read);
        }

        // .notdef counts whatever the rendering mode; presence and widths only where painted.
        const std::set<std::uint8_t> painted = visible_bytes(use);
        for (const std::uint8_t byte : use.unique_shown_bytes) {
            auto glyph = *symbolic ? program->glyph_index_for_symbolic_byte(byte)
                                   : nonsymbolic_glyph(*program, characters, byte);
            if (!glyph) {
                found.notdef_glyphs.push_back(
                    font_failure(use.object_id, use.description, kNotdefByte));
                // The byte shows glyph 0, whose width still has to agree with /Widths.
                glyph = 0;
            }
            if (painted.count(byte) == 0) continue;
            // Glyph 0 is never reported missing. Any other index must be below the glyph count:
            // with 100 glyphs, 99 passes and 100 is reported. Without a known count, every nonzero
            // glyph is reported, and a missing glyph skips the width check.
            if (*glyph != 0 && (!program->glyph_count || *glyph >= *program->glyph_count)) {
                found.missing_truetype_glyphs.push_back(
                    font_failure(use.object_id, use.description,
                                 format_text("has no embedded TrueType glyph for rendered byte {}",
                                             static_cast<unsigned>(byte))));
                continue;
            }
            const auto advance = program->glyph_hor_advance(*glyph);
            // Without unitsPerEm, or without an advance for the glyph, no width can be compared.
            if (!program->units_per_em || !advance) continue;
            auto declared = widths_entry(scanner, *widths, *first_char, byte, *missing);
            if (!declared) return std::move(declared).error();
            // A byte for which widths_entry finds no declared width is not compared.
            if (!*declared) continue;
            const double from_program = program_width(*advance, *program->units_per_em);
            const double from_pdf = **declared;
            // An advance of 1229 in 2048 units gives 600.098, which agrees with a /Widths entry of
            // 600.
            if (widths_differ(from_program, from_pdf)) {
                found.inconsistent_truetype_widths.push_back(font_failure(
                    use.object_id, use.description,
                    format_text("has rendered byte {} width {} in its embedded TrueType program "
                                "but {} in /Widths",
                                static_cast<unsigned>(byte), format_width(from_program),
                                format_width(from_pdf))));
            }
        }
    }
    return {};
}

Status inspect_rendered_cidfont_glyphs(Scanner& scanner) {
    FontEmbeddingSummary& found = scanner.found;
    for (const auto& [key, use] : scanner.uses) {
        // Only Type 0 uses with shown bytes whose CIDs were decoded are checked.
        if (use.subtype != ByteString("Type0") || use.shown_bytes.empty() ||
            use.rendered_cids_state != Scanner::RenderedCids::Decoded) {
            continue;
        }
        auto font = use_font(scanner, use);
        if (!font) return std::move(font).error();
        if (!font->has_value()) continue;
        auto descendant = first_descendant_dictionary(scanner.document, **font, scanner.limits);
        if (!descendant) return std::move(descendant).error();
        if (!descendant->has_value()) continue;
        const PdfObject& cid_font = **descendant;
        auto subtype = resolved_name(scanner.document, cid_font, "Subtype", scanner.depth_limit());
        if (!subtype) return std::move(subtype).error();
        // A CIDFontType0 descendant goes to the CFF check. Any other subtype than these two is
        // skipped.
        if (*subtype == ByteString("CIDFontType0")) {
            if (auto checked = inspect_rendered_cff_cidfont_glyphs(scanner, use, cid_font);
                !checked) {
                return checked;
            }
            continue;
        }
        if (*subtype != ByteString("CIDFontType2")) continue;

        auto descriptor = font_descriptor_dictionary(scanner.document, cid_font, scanner.limits);
        if (!descriptor) return std::move(descriptor).error();
        if (!descriptor->has_value()) continue;
        auto bytes = font_file2_bytes(scanner, **descriptor);
        if (!bytes) return std::move(bytes).error();
        if (!*bytes) continue;
        const auto program = RawTrueType::parse(**bytes);
        if (!program) continue;
        // The CIDToGIDMap and the CID widths are read once per font, before the CID loop.
        auto map = resolve_cid_to_gid_map(scanner, cid_font);
        if (!map) return std::move(map).error();
        auto widths = parse_cid_widths(scanner.document, cid_font, scanner.limits);
        if (!widths) return std::move(widths).error();

        // This set holds the CIDs painted in visible runs; the loop below still walks every
        // rendered CID.
        auto cids = visible_cids(scanner, use, **font);
        if (!cids) return std::move(cids).error();
        // .notdef counts whatever the rendering mode; presence and widths only where painted.
        for (const std::uint16_t cid : use.unique_rendered_cids) {
            // CID 0 is .notdef whatever glyph it maps to; its width is compared all the same.
            if (cid == 0) {
                found.notdef_glyphs.push_back(
                    font_failure(use.object_id, use.description, kNotdefCid));
            }
            // A CID for which the map gives no glyph is skipped altogether. CID 0 mapped to glyph
            // 0 adds two findings with the same text.
            const auto glyph = map->glyph_for(cid);
            if (!glyph) continue;
            if (*glyph == 0) {
                found.notdef_glyphs.push_back(
                    font_failure(use.object_id, use.description, kNotdefCid));
            }
            if (cids->count(cid) == 0) continue;
            // The count is only trusted when the program states a nonzero glyph count. Without it,
            // every nonzero glyph is reported missing, and the width comparison is skipped even
            // for glyph 0.
            const bool counted = program->glyph_count && *program->glyph_count != 0;
            // With 50 glyphs, a CID mapped to glyph 60 is reported missing, while one mapped to
            // glyph 49 goes on to the width check.
            if (*glyph != 0 && (!counted || *glyph >= *program->glyph_count)) {
                found.missing_truetype_glyphs.push_back(font_failure(
                    use.object_id, use.description,
                    format_text("has no embedded CIDFontType2 glyph for rendered CID {}", cid)));
                continue;
            }
            if (!counted) continue;
            const auto advance = program->glyph_hor_advance(*glyph);
            // A CID with no parsed width is not compared, nor is one whose program lacks
            // unitsPerEm or an advance.
            const auto from_pdf = widths->width_for(cid);
            if (!program->units_per_em || !advance || !from_pdf) continue;
            const double from_program = program_width(*advance, *program->units_per_em);
            if (widths_differ(from_program, *from_pdf)) {
                found.inconsistent_truetype_widths.push_back(font_failure(
                    use.object_id, use.description,
                    format_text("has rendered CID {} width {} in its embedded CIDFontType2 "
                                "program but {} in /DW",
                                cid, format_width(from_program), format_width(*from_pdf))));
            }
        }
    }
    return {};
}

}  // namespace vorn
