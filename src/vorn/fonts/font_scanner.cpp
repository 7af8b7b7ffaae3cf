/*
 * Records, once per resource key, each font that content selects, together with the findings its
 * dictionary and program give. For a new key, record_font resolves the font, checks its
 * dictionary, runs its Type 0, TrueType or Type 1 inspection and tests its embedding before
 * storing a FontUse; a Type 0 font then records its first descendant the same way. A key seen
 * before only gains shown bytes and text runs. Decoded font streams, embedding answers, CMap
 * decoders and ToUnicode maps are cached on the Scanner by object id or name. Retained stream
 * bytes are charged to the budget that the content streams started. The embedding test hands the
 * program it just decoded to the next cached_font_stream call through tested_program, and
 * record_unembedded_visible_fonts reads the finished uses.
 */
#include "vorn/fonts/font_scanner.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"
#include "vorn/fonts/composite_fonts.hpp"
#include "vorn/fonts/truetype_fonts.hpp"
#include "vorn/fonts/truetype_programs.hpp"
#include "vorn/fonts/type1_glyphs.hpp"

namespace vorn {
namespace {

// record_font stores nothing, and raises no finding, for a font whose /Subtype is not one of these
// seven names.
constexpr std::array<std::string_view, 7> kRecordedSubtypes = {
    "Type0", "Type1", "Type3", "MMType1", "TrueType", "CIDFontType0", "CIDFontType2"};

// Each name is compared byte for byte with the whole font name, so a subset prefix or any suffix
// makes a name non-standard.
constexpr std::array<std::string_view, 14> kStandard14 = {
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats"};

// These are the descriptor keys of an embedded program, tried in this order by both the embedding
// test and the font-file subtype check.
constexpr std::array<std::string_view, 3> kFontFileKeys = {"FontFile", "FontFile2", "FontFile3"};

// Whether the CharStrings-less checks of FirstChar, LastChar and Widths apply.
bool needs_first_char_checks(ByteView subtype, const std::optional<ByteString>& base_font) {
    // Type 3 and TrueType always need the checks. Type 1 and MMType1 need them unless /BaseFont
    // names a standard 14 font, and a missing /BaseFont counts as non-standard. Type0 and the
    // CIDFont subtypes never do.
    if (subtype == "Type3" || subtype == "TrueType") return true;
    if (subtype == "Type1" || subtype == "MMType1") {
        return !base_font || !is_standard_14_font_name(*base_font);
    }
    return false;
}

}  // namespace

RuleFailure font_failure(std::optional<PdfObjectId> object_id, const std::string& description,
                         std::string_view message) {
    // The description "font object 12 0" and the message "has a missing or invalid /FirstChar"
    // give "font object 12 0 has a missing or invalid /FirstChar".
    return RuleFailure{description + " " + std::string(message), object_id};
}

bool is_subset_font_name(ByteView name) {
    // "ABCDEF+Arial" passes and so does the bare tag "ABCDEF+". "ABCDE+Arial" fails because its
    // seventh byte is 'A', and "abcdef+Arial" fails because the tag must be capital letters.
    if (name.size() < 7 || name[6] != '+') return false;
    return std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool is_standard_14_font_name(ByteView name) {
    return std::find(kStandard14.begin(), kStandard14.end(), name) != kStandard14.end();
}

void sort_and_deduplicate(std::vector<RuleFailure>& failures) {
    // std::unique removes only neighbouring equal findings, so the sort must come first to bring
    // each repeat next to its twin. The stable sort keeps the first-found order among findings
    // that rank equal.
    std::stable_sort(failures.begin(), failures.end(), font_finding_less);
    failures.erase(std::unique(failures.begin(), failures.end()), failures.end());
}

Result<std::optional<PdfObject>> font_descriptor_dictionary(const LoadedDocument& document,
                                                            const PdfObject& font,
                                                            const SafetyLimits& limits) {
    // A resolution error is passed on; a missing or non-dictionary descriptor gives an empty
    // result, not an error.
    auto descriptor = resolved_entry(document, font, "FontDescriptor", limits.max_reference_depth);
    if (!descriptor) return std::move(descriptor).error();
    if (!descriptor->has_value() || !(*descriptor)->is_dictionary()) {
        return std::optional<PdfObject>();
    }
    return std::move(*descriptor);
}

Result<std::optional<PdfObject>> first_descendant_dictionary(const LoadedDocument& document,
                                                             const PdfObject& font,
                                                             const SafetyLimits& limits) {
    auto list = resolved_entry(document, font, "DescendantFonts", limits.max_reference_depth);
    if (!list) return std::move(list).error();
    // A missing, non-array or empty /DescendantFonts gives an empty result. Only element 0 is ever
    // resolved, and a non-dictionary there is empty too.
    if (!list->has_value() || !(*list)->is_array() || (*list)->size() == 0) {
        return std::optional<PdfObject>();
    }
    auto first = resolve_optional(document, (*list)->at(0), limits.max_reference_depth);
    if (!first) return std::move(first).error();
    if (!first->has_value() || !(*first)->is_dictionary()) return std::optional<PdfObject>();
    return std::move(*first);
}

Result<ByteString> decode_font_stream(const LoadedDocument& document, const PdfObject& stream,
                                      const SafetyLimits& limits, bool* decoded) {
    // Font streams go through the same decoding as CMap streams, with the same fallback to stored
    // bytes.
    return decode_cmap_stream(document, stream, limits, decoded);
}

Scanner::Scanner(const LoadedDocument& document_, const SafetyLimits& limits_,
                 std::uint64_t decoded_content_bytes)
    : document(document_), limits(limits_), total_decoded_stream_bytes(decoded_content_bytes) {}

Result<std::shared_ptr<const ByteString>> Scanner::cached_font_stream(const PdfObject& object,
                                                                      const PdfObject& stream) {
    // The cache key is the id of the entry as written, not of the resolved stream. An entry
    // written directly has no key, so its bytes are neither cached nor counted against the budget.
    const std::optional<PdfObjectId> id =
        object.is_reference() ? std::optional<PdfObjectId>(object.reference_id()) : std::nullopt;
    if (id) {
        if (const auto it = decoded_font_streams.find(*id); it != decoded_font_streams.end()) {
            return it->second;
        }
    }
    std::shared_ptr<const ByteString> bytes;
    bool decoded_data = false;
    // The kept program is used only when it is this very stream, judged by its own object id.
    // Moving it out clears the slot either way.
    if (tested_program && stream.own_id() == tested_program->first) {
        bytes = std::move(tested_program->second);
        decoded_data = true;
        tested_program.reset();
    } else {
        // A kept program is handed on to the next request only; it is not held while
        // another stream is decoded, so it never adds to the memory of a decode.
        tested_program.reset();
        auto decoded = decode_font_stream(document, stream, limits, &decoded_data);
        if (!decoded) return std::move(decoded).error();
        bytes = std::make_shared<const ByteString>(std::move(*decoded));
    }
    if (!id) return bytes;
    // Retained font data shares one budget with the decoded content streams.
    const std::uint64_t total = saturating_add(total_decoded_stream_bytes, bytes->size());
    if (total == kUnlimited || total > limits.max_total_decoded_content_size) {
        return PdfError::total_decoded_stream_limit(limits.max_total_decoded_content_size);
    }
    total_decoded_stream_bytes = total;
    decoded_font_streams.emplace(*id, bytes);
    // Only bytes that were truly decoded go to decoded_programs, so the embedding test never
    // judges stored bytes that stood in for a failed decode.
    if (decoded_data && stream.own_id()) decoded_programs.emplace(*stream.own_id(), bytes);
    return bytes;
}

Result<std::shared_ptr<const ByteString>> Scanner::decode_program(const PdfObject& stream) {
    const std::uint64_t limit = limits.max_decoded_stream_size;
    auto decoded = document.decode_stream(stream, limit);
    if (!decoded) {
        // Hitting the ceiling while decoding is an error for the whole inspection. Any other
        // filter failure gives a null pointer, which valid_font_program reads as no valid program.
        if (decoded.error().ceiling_exceeded) return PdfError::font_decode_limit(limit);
        return std::shared_ptr<const ByteString>();
    }
    // A decode that returns more than the limit is refused the same way.
    if (decoded->size() > limit) return PdfError::font_decode_limit(limit);
    return std::make_shared<const ByteString>(std::move(*decoded));
}

Result<bool> Scanner::valid_font_program(ByteView key, const PdfObject& stream) {
    // The program is looked up by the stream's own id, under which only bytes from a real decode
    // are stored.
    const std::optional<PdfObjectId> own_id = stream.own_id();
    std::shared_ptr<const ByteString> kept;
    if (own_id) {
        if (const auto it = decoded_programs.find(*own_id); it != decoded_programs.end()) {
            kept = it->second;
        }
    }
    if (!kept) {
        // The previous kept program is released before this decode, as in cached_font_stream.
        tested_program.reset();
        auto decoded = decode_program(stream);
        if (!decoded) return std::move(decoded).error();
        if (!*decoded) return false;
        kept = std::move(*decoded);
        // These are the bytes decoding the font file for its inspection gives (the same
        // decoding under the same limit), so they are kept for it.
        if (own_id) tested_program.emplace(*own_id, kept);
    }
    const ByteView data(*kept);
    // /FontFile must hold a Type 1 program and /FontFile2 an sfnt; /FontFile3 is judged by its
    // stream's /Subtype below.
    if (key == "FontFile") return is_valid_type1_program(data);
    if (key == "FontFile2") return programs.accepts_sfnt(data);
    auto subtype = resolved_name(document, stream, "Subtype", depth_limit());
    if (!subtype) return std::move(subtype).error();
    const ByteString name = subtype->value_or(ByteString{});
    // A Type1C or CIDFontType0C program that the CFF reader rejects falls through to the next
    // line. It is refused there, since its subtype is not OpenType.
    if ((name == "Type1C" || name == "CIDFontType0C") && programs.accepts_cff(data)) return true;
    if (name != "OpenType" || !programs.accepts_sfnt(data)) return false;
    // CFF outlines must be a CFF program the reader opens, as they would be on their own.
    const auto sfnt = RawTrueType::parse(data);
    // When the sfnt does not parse here, or has no CFF table, acceptance of the sfnt alone
    // decides.
    return !sfnt || !sfnt->cff || programs.accepts_cff(*sfnt->cff);
}

Result<bool> Scanner::font_is_embedded(const PdfObject& font) {
    // A CIDFont is tested for its Type 0 parent and again when it is recorded itself.
    const auto id = font.own_id();
    if (id) {
        if (const auto it = embedded_fonts.find(*id); it != embedded_fonts.end()) return it->second;
    }
    auto embedded = program_is_embedded(font);
    if (embedded && id) embedded_fonts.emplace(*id, *embedded);
    return embedded;
}

Result<bool> Scanner::program_is_embedded(const PdfObject& font) {
    auto descriptor = font_descriptor_dictionary(document, font, limits);
    if (!descriptor) return std::move(descriptor).error();
    // A font without a descriptor has no program and is reported as not embedded rather than as an
    // error.
    if (!descriptor->has_value()) return false;
    for (const std::string_view key : kFontFileKeys) {
        auto stream = resolved_entry(document, **descriptor, key, depth_limit());
        if (!stream) return std::move(stream).error();
        // An invalid program under one key does not end the search, because a later key can still
        // supply a valid one. The first valid program answers true.
        if (!stream->has_value() || !(*stream)->is_stream()) continue;
        auto valid = valid_font_program(key, **stream);
        if (!valid) return std::move(valid).error();
        if (*valid) return true;
    }
    return false;
}

Status Scanner::inspect_font_dictionary(const PdfObject& font, ByteView subtype,
                                        const std::optional<PdfObjectId>& object_id,
                                        const std::string& description) {
    auto fail = [&](std::vector<RuleFailure>& list, std::string_view message) {
        list.push_back(font_failure(object_id, description, message));
    };
    auto type = resolved_name(document, font, "Type", depth_limit());
    if (!type) return std::move(type).error();
    // A missing /Type is an empty optional, which never equals "Font", so a missing /Type is
    // reported as well as a wrong one.
    if (*type != ByteString("Font")) {
        fail(found.invalid_types, "has a missing or invalid /Type instead of /Font");
    }
    auto base_font = resolved_name(document, font, "BaseFont", depth_limit());
    if (!base_font) return std::move(base_font).error();
    // Type 3 fonts are exempt, as /BaseFont is not required of them.
    if (!base_font->has_value() && subtype != "Type3") {
        fail(found.invalid_base_fonts, "has a missing or invalid /BaseFont");
    }

    if (needs_first_char_checks(subtype, *base_font)) {
        // All three entries are resolved before any of them is judged, so a resolution error in
        // any one returns before these findings are added.
        auto first = resolved_integer(document, font, "FirstChar", depth_limit());
        if (!first) return std::move(first).error();
        auto last = resolved_integer(document, font, "LastChar", depth_limit());
        if (!last) return std::move(last).error();
        auto widths = resolved_entry(document, font, "Widths", depth_limit());
        if (!widths) return std::move(widths).error();
        if (!first->has_value())
            fail(found.invalid_first_chars, "has a missing or invalid /FirstChar");
        if (!last->has_value())
            fail(found.invalid_last_chars, "has a missing or invalid /LastChar");
        bool widths_match = false;
        if (first->has_value() && last->has_value() && widths->has_value() &&
            (*widths)->is_array()) {
            // The expected count is LastChar - FirstChar + 1: FirstChar 32 and LastChar 126 need
            // 95 widths, and FirstChar 32 with LastChar 31 needs an empty array. The match stays
            // false when the subtraction overflows, when the difference is the largest int64 (so
            // +1 would overflow), or when LastChar is more than one below FirstChar.
            std::int64_t difference = 0;
            if (!__builtin_sub_overflow(**last, **first, &difference) &&
                difference != std::numeric_limits<std::int64_t>::max()) {
                const std::int64_t expected = difference + 1;
                widths_match =
                    expected >= 0 && static_cast<std::uint64_t>(expected) == (*widths)->size();
            }
        }
        // A missing /FirstChar or /LastChar also raises this finding, besides its own.
        if (!widths_match) {
            fail(found.invalid_widths,
                 "has a missing /Widths array or a size different from /LastChar - /FirstChar + 1");
        }
    }

    auto descriptor = font_descriptor_dictionary(document, font, limits);
    if (!descriptor) return std::move(descriptor).error();
    if (!descriptor->has_value()) return {};
    // Only the /Subtype of each program stream is checked here, and a stream without /Subtype
    // passes. The loop stops at the first unsupported subtype, so a font gives at most one finding
    // per list.
    for (const std::string_view key : kFontFileKeys) {
        auto stream = resolved_entry(document, **descriptor, key, depth_limit());
        if (!stream) return std::move(stream).error();
        if (!stream->has_value() || !(*stream)->is_stream()) continue;
        auto file_subtype = resolved_name(document, **stream, "Subtype", depth_limit());
        if (!file_subtype) return std::move(file_subtype).error();
        if (!file_subtype->has_value()) continue;
        const ByteString& name = **file_subtype;
        if (name == "Type1C" || name == "CIDFontType0C") continue;
        const std::string message =
            format_text("uses unsupported embedded font subtype /{}", utf8_lossy(name));
        fail(found.invalid_font_file_subtypes, message);
        // OpenType is reported only in the first list; the PDF/A-2 list accepts it.
        if (name != "OpenType") fail(found.invalid_font_file_subtypes_pdfa2, message);
        break;
    }
    return {};
}

Status Scanner::record_font(const SelectedFont& selected, std::int64_t rendering_mode,
                            ByteView shown_bytes, const std::vector<FontTextRun>& text_runs) {
    // A repeat key only gains text runs and, unless the use is invisible (rendering mode 3), shown
    // bytes. The checks and the visible flag stay as the first use left them.
    if (const auto it = uses.find(selected.key); it != uses.end()) {
        FontUse& use = it->second;
        use.shown_text_actual_text.insert(use.shown_text_actual_text.end(), text_runs.begin(),
                                          text_runs.end());
        if (rendering_mode != 3) use.shown_bytes.append(shown_bytes);
        return {};
    }
    auto resolved = resolve_optional(document, selected.object, depth_limit());
    if (!resolved) return std::move(resolved).error();
    // A font that does not resolve to a dictionary, or lacks a recorded subtype, leaves no
    // FontUse, so a later use of the same key runs through this path again.
    if (!resolved->has_value() || !(*resolved)->is_dictionary()) return {};
    const PdfObject& font = **resolved;
    auto subtype = resolved_name(document, font, "Subtype", depth_limit());
    if (!subtype) return std::move(subtype).error();
    if (!subtype->has_value()) return {};
    const ByteString& kind = **subtype;
    if (std::find(kRecordedSubtypes.begin(), kRecordedSubtypes.end(), kind) ==
        kRecordedSubtypes.end()) {
        return {};
    }
    const std::optional<PdfObjectId> object_id = selected.key.object_id();

    // The dictionary checks come before the subtype-specific inspection, and any error returns
    // before the use is stored.
    if (auto checked = inspect_font_dictionary(font, kind, object_id, selected.description);
        !checked) {
        return checked;
    }
    if (kind == "Type0") {
        if (auto checked = inspect_composite_font(*this, font, object_id, selected.description,
                                                  rendering_mode);
            !checked) {
            return checked;
        }
    }
    if (kind == "TrueType") {
        if (auto checked = inspect_truetype_font(*this, font, object_id, selected.description);
            !checked) {
            return checked;
        }
    }
    if (kind == "Type1" || kind == "MMType1") {
        if (auto checked = inspect_type1_subset_font(*this, font, object_id, selected.description);
            !checked) {
            return checked;
        }
    }
    bool embedded = false;
    // Type 0 and Type 3 fonts are never tested and stay not embedded;
    // record_unembedded_visible_fonts skips both subtypes.
    if (kind != "Type0" && kind != "Type3") {
        auto test = font_is_embedded(font);
        if (!test) return std::move(test).error();
        embedded = *test;
    }

    FontUse use;
    use.object = selected.object;
    use.object_id = object_id;
    use.description = selected.description;
    use.subtype = kind;
    use.embedded = embedded;
    use.visible = rendering_mode != 3;
    use.shown_bytes = ByteString(shown_bytes);
    use.shown_text_actual_text = text_runs;
    uses.emplace(selected.key, std::move(use));
    // Only a Type 0 font goes on to its descendant. Repeat uses of it return at the top, so its
    // descendant is recorded once, on the first use.
    if (kind != "Type0") return {};

    // A descendant chain that leads back to a font being recorded is recorded once.
    if (!active_descendant_fonts.insert(selected.key).second) return {};
    if (active_descendant_fonts.size() > depth_limit()) {
        return PdfError::reference_depth(depth_limit());
    }
    auto finish = [&](Status status) {
        active_descendant_fonts.erase(selected.key);
        return status;
    };
    auto descendants = resolved_entry(document, font, "DescendantFonts", depth_limit());
    if (!descendants) return finish(std::move(descendants).error());
    if (!descendants->has_value() || !(*descendants)->is_array() || (*descendants)->size() == 0) {
        return finish({});
    }
    // Only descendant 0 is followed. A referenced descendant is keyed by its object id, so a
    // CIDFont shared by two Type 0 fonts is recorded once. A direct one is keyed by the parent's
    // description, so "F1" gives "F1/descendant 0/direct".
    const PdfObject element = (*descendants)->at(0);
    const std::string path = format_text("{}/descendant 0", selected.description);
    SelectedFont descendant;
    descendant.object = element;
    if (element.is_reference()) {
        const PdfObjectId id = element.reference_id();
        descendant.key = ResourceKey::indirect(id);
        descendant.description =
            format_text("descendant font object {} {}", id.object_number, id.generation);
    } else {
        descendant.key = ResourceKey::direct(format_text("{}/{}", path, "direct"));
        descendant.description = format_text("direct descendant font of {}", selected.description);
    }
    // The descendant takes the parent's rendering mode but no shown bytes or text runs. finish
    // removes the parent from the active set on every path from here.
    return finish(record_font(descendant, rendering_mode, ByteView(), {}));
}

Result<std::shared_ptr<const CmapDecoder>> Scanner::cached_cmap_decoder(const PdfObject& encoding) {
    // Errors are not cached, so a reference that failed is parsed again on its next request.
    if (encoding.is_reference()) {
        const PdfObjectId id = encoding.reference_id();
        if (const auto it = cmap_decoders.find(id); it != cmap_decoders.end()) return it->second;
        auto decoder = resolve_cmap_decoder(document, encoding, limits);
        if (!decoder) return std::move(decoder).error();
        auto shared = std::make_shared<const CmapDecoder>(std::move(*decoder));
        cmap_decoders.emplace(id, shared);
        return shared;
    }
    // A predefined name always stands for the same resource, so its parse is shared too.
    const auto name = encoding.as_name();
    if (name) {
        if (const auto it = named_cmap_decoders.find(*name); it != named_cmap_decoders.end()) {
            return it->second;
        }
    }
    // Anything that is neither a reference nor a name, such as a direct stream, is parsed anew on
    // each call.
    auto decoder = resolve_cmap_decoder(document, encoding, limits);
    if (!decoder) return std::move(decoder).error();
    auto shared = std::make_shared<const CmapDecoder>(std::move(*decoder));
    if (name) named_cmap_decoders.emplace(*name, shared);
    return shared;
}

Result<std::optional<std::shared_ptr<const UnicodeCmap>>> Scanner::cached_unicode_cmap(
    const PdfObject& object, const PdfObject& stream) {
    using Cached = std::optional<std::shared_ptr<const UnicodeCmap>>;
    const std::optional<PdfObjectId> id =
        object.is_reference() ? std::optional<PdfObjectId>(object.reference_id()) : std::nullopt;
    // The cache is keyed by the written entry's object id. The bytes come through
    // cached_font_stream, so they are decoded once and counted against the budget.
    if (id) {
        if (const auto it = unicode_cmaps.find(*id); it != unicode_cmaps.end()) {
            return Cached(it->second);
        }
    }
    auto bytes = cached_font_stream(object, stream);
    if (!bytes) return std::move(bytes).error();
    auto parsed = UnicodeCmap::parse(**bytes, limits);
    if (!parsed) return std::move(parsed).error();
    // A parse that yields no map gives an empty result and is not cached, though its bytes stay
    // cached.
    if (!parsed->has_value()) return Cached();
    auto shared = std::make_shared<const UnicodeCmap>(std::move(**parsed));
    if (id) unicode_cmaps.emplace(*id, shared);
    return Cached(std::move(shared));
}

void Scanner::record_unembedded_visible_fonts() {
    // Iteration follows the map's key order and gives at most one finding per recorded key. A
    // CIDFont recorded as a descendant has its own subtype, so it can be reported here while its
    // Type 0 parent is not.
    for (const auto& [key, use] : uses) {
        if (!use.visible || use.embedded) continue;
        if (use.subtype == ByteString("Type3") || use.subtype == ByteString("Type0")) continue;
        // The finding carries only the font's description, with no message appended.
        found.failures.push_back(RuleFailure{use.description, use.object_id});
    }
}

}  // namespace vorn
