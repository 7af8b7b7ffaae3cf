/*
 * Checks the composite-font (Type 0) rules of PDF/A and PDF/UA and records each finding in the
 * scanner's summary lists. inspect_composite_font works on one font at a time: it reads the
 * descendant CIDFont, then the /Encoding as a name or as an embedded CMap stream.
 * cache_rendered_cids decodes each Type 0 use's shown bytes through a cached CMap decoder and
 * stores the CIDs on that use. inspect_rendered_cid_subset_sets reads only uses marked Decoded, so
 * it must run after cache_rendered_cids. inspect_cid_subset_sets_pdfua1 instead compares a
 * subset's CIDSet with the CIDs its embedded program holds, whatever was shown.
 */
#include "vorn/fonts/composite_fonts.hpp"

#include <algorithm>
#include <limits>

#include "vorn/core/text_format.hpp"
#include "vorn/fonts/cff_glyphs.hpp"
#include "vorn/model/generated/predefined_cmaps.hpp"

namespace vorn {
namespace {

// One message serves both unembedded lists; which list a font lands in is what separates the rule
// sets.
constexpr std::string_view kUnembeddedCmap = "uses a non-Identity CMap that is not embedded";

// Exact byte comparison, so any other spelling or case is treated as a non-Identity CMap.
bool is_identity_cmap_name(ByteView name) { return name == "Identity-H" || name == "Identity-V"; }

// References into the scanner's summary, so the struct can be passed by value while each push
// still reaches the summary's own lists.
struct SystemInfoFindings {
    std::vector<RuleFailure>& pdfa1;
    std::vector<RuleFailure>& pdfa2;
    std::vector<RuleFailure>& pdfua1;
};

// A missing CIDSystemInfo on either side, or a Registry or Ordering mismatch, fails all three
// lists and returns at once, so nothing is reported twice. A supplement problem alone fails only
// PDF/A-2 and PDF/UA-1. For example, font supplement 4 with CMap supplement 6 passes; with CMap
// supplement 2, 2 >= 4 is false and both later lists fail.
void compare_system_info(const std::optional<CidSystemInfo>& cid_font,
                         const std::optional<CidSystemInfo>& cmap,
                         const std::optional<PdfObjectId>& object_id,
                         const std::string& description, SystemInfoFindings out) {
    const std::string_view strict =
        "has incompatible CIDSystemInfo Registry, Ordering, or Supplement values in its CIDFont "
        "and CMap";
    if (!cid_font || !cmap || cid_font->registry != cmap->registry ||
        cid_font->ordering != cmap->ordering) {
        out.pdfa1.push_back(font_failure(
            object_id, description,
            "has incompatible CIDSystemInfo Registry or Ordering values in its CIDFont and CMap"));
        out.pdfa2.push_back(font_failure(object_id, description, strict));
        out.pdfua1.push_back(font_failure(object_id, description, strict));
        return;
    }
    // A CMap of a later supplement than its font is fine; of an earlier one, or without a
    // supplement to compare, it is not.
    if (cid_font->supplement && cmap->supplement && *cmap->supplement >= *cid_font->supplement) {
        return;
    }
    out.pdfa2.push_back(font_failure(object_id, description, strict));
    out.pdfua1.push_back(font_failure(object_id, description, strict));
}

// Bit c of a CIDSet, most significant bit first.
bool cid_set_contains(ByteView set, std::uint16_t cid) {
    // For example, CID 9 reads byte 1 with mask 0x80 >> 1 = 0x40. A CID past the end of the stream
    // reads as absent, so a short CIDSet omits high CIDs rather than being read beyond its end.
    const std::size_t byte = cid / 8;
    if (byte >= set.size()) return false;
    return (static_cast<unsigned char>(set[byte]) & (0x80 >> (cid % 8))) != 0;
}

}  // namespace

// The descendant checks (CIDSet of a subset, CIDToGIDMap of an embedded Type 2 CIDFont) run first
// and do not stop the /Encoding checks. Each resolve or read error is returned at once, so the
// findings for this font may be left partly recorded.
Status inspect_composite_font(Scanner& scanner, const PdfObject& font,
                              const std::optional<PdfObjectId>& object_id,
                              const std::string& description, std::int64_t rendering_mode) {
    const LoadedDocument& document = scanner.document;
    const SafetyLimits& limits = scanner.limits;
    const std::uint64_t depth = scanner.depth_limit();
    FontEmbeddingSummary& found = scanner.found;
    // Every finding names this font through the captured object id and description.
    auto fail = [&](std::vector<RuleFailure>& list, std::string_view message) {
        list.push_back(font_failure(object_id, description, message));
    };
    const SystemInfoFindings system_info{found.incompatible_type0_system_info,
                                         found.incompatible_type0_system_info_pdfa2,
                                         found.incompatible_type0_system_info_pdfua1};

    // The result is kept: its presence later decides whether CIDSystemInfo can be compared at all.
    auto descendant = first_descendant_dictionary(document, font, limits);
    if (!descendant) return std::move(descendant).error();
    if (descendant->has_value()) {
        const PdfObject& cid_font = **descendant;
        auto base_font = resolved_name(document, cid_font, "BaseFont", depth);
        if (!base_font) return std::move(base_font).error();
        // Only fonts whose /BaseFont reads as a subset name need a CIDSet; a CIDFont without a
        // descriptor counts as having none.
        if (base_font->has_value() && is_subset_font_name(**base_font)) {
            auto descriptor = font_descriptor_dictionary(document, cid_font, limits);
            if (!descriptor) return std::move(descriptor).error();
            bool has_cid_set = false;
            if (descriptor->has_value()) {
                auto set = resolved_entry(document, **descriptor, "CIDSet", depth);
                if (!set) return std::move(set).error();
                has_cid_set = set->has_value() && (*set)->is_stream();
            }
            if (!has_cid_set) {
                fail(found.missing_cid_subset_cidsets,
                     "has a CIDFont subset without a descriptor /CIDSet stream");
            }
        }
        auto subtype = resolved_name(document, cid_font, "Subtype", depth);
        if (!subtype) return std::move(subtype).error();
        // Checked only for an embedded Type 2 CIDFont, where a missing /CIDToGIDMap or a value
        // that is neither /Identity nor a stream fails. The PDF/A-2 list always gets the finding;
        // the other list gets it only when the rendering mode is not 3.
        if (*subtype == ByteString("CIDFontType2")) {
            auto embedded = scanner.font_is_embedded(cid_font);
            if (!embedded) return std::move(embedded).error();
            if (*embedded) {
                auto map = resolved_entry(document, cid_font, "CIDToGIDMap", depth);
                if (!map) return std::move(map).error();
                const bool valid =
                    map->has_value() && ((*map)->is_name("Identity") || (*map)->is_stream());
                if (!valid) {
                    const std::string_view message =
                        "has a used Type 2 CIDFont descendant without a valid /CIDToGIDMap";
                    fail(found.invalid_cid_to_gid_maps_pdfa2, message);
                    if (rendering_mode != 3) fail(found.invalid_cid_to_gid_maps, message);
                }
            }
        }
    }

    const auto written = font.get("Encoding");
    // No /Encoding key means there is no CMap to check. A key that resolves to nothing is treated
    // below as an unembedded CMap in both lists.
    if (!written) return {};
    auto encoding = resolve_optional(document, *written, depth);
    if (!encoding) return std::move(encoding).error();
    if (!encoding->has_value()) {
        fail(found.unembedded_cmaps, kUnembeddedCmap);
        fail(found.unembedded_predefined_cmaps, kUnembeddedCmap);
        return {};
    }
    const PdfObject& cmap = **encoding;
    const auto name = cmap.as_name();
    // Identity-H and Identity-V by name end the checks, including the CIDSystemInfo comparison.
    if (name && is_identity_cmap_name(*name)) return {};

    if (cmap.is_stream()) {
        auto cmap_name = resolved_name(document, cmap, "CMapName", depth);
        if (!cmap_name) return std::move(cmap_name).error();
        // A stream whose /CMapName is an Identity name is treated like the name itself and skips
        // every embedded-CMap check below.
        if (cmap_name->has_value() && is_identity_cmap_name(**cmap_name)) return {};
        // With `cmap` set, the CMap side may also hold its CIDSystemInfo in a one-element array.
        if (descendant->has_value()) {
            auto font_info = cid_system_info(document, **descendant, limits);
            if (!font_info) return std::move(font_info).error();
            auto cmap_info = cid_system_info(document, cmap, limits, true);
            if (!cmap_info) return std::move(cmap_info).error();
            compare_system_info(*font_info, *cmap_info, object_id, description, system_info);
        }
        // A filter failure falls back to the stored bytes, so an error returned here comes from
        // the size limit.
        auto program = decode_cmap_stream(document, cmap, limits);
        if (!program) return std::move(program).error();
        // A program outside the CMap format is not the embedded CMap ISO 32000-1 9.7.5 asks for.
        if (!cmap_uses_only_cmap_operators(*program)) {
            fail(found.unembedded_cmaps, kUnembeddedCmap);
            fail(found.unembedded_predefined_cmaps, kUnembeddedCmap);
        }

        // Both the program's usecmap operand and the stream's /UseCMap are checked. Either one
        // naming a CMap outside Table 118 fails; when both are absent, the font passes.
        auto reference = resolved_cmap_reference_name(document, cmap, limits);
        if (!reference) return std::move(reference).error();
        const auto base = cmap_usecmap_name(*program);
        const bool outside_base = base && !is_pdfa_2_3_predefined_cmap(*base);
        const bool outside_reference =
            reference->has_value() && !is_pdfa_2_3_predefined_cmap(**reference);
        if (outside_base || outside_reference) {
            fail(found.invalid_cmap_references,
                 "references a CMap outside the ISO 32000-1:2008 Table 118 predefined CMap set");
        }

        // The maximum includes entries the parser would drop and saturates range ends. For
        // example, a range <0000> <FFFF> starting at CID 65000 contributes 65000 + 65535 = 130535
        // and fails.
        const auto maximum = cmap_maximal_cid(*program);
        if (maximum && *maximum > kMaximumCid) {
            fail(found.invalid_cmap_cids, "uses an embedded CMap with a CID greater than 65,535");
        }

        // Both sides default to 0, so a program and a dictionary that both lack WMode agree. A
        // program with "/WMode 1 def" under a dictionary without /WMode reports content 1 against
        // dictionary 0.
        auto dictionary_wmode = resolved_integer(document, cmap, "WMode", depth);
        if (!dictionary_wmode) return std::move(dictionary_wmode).error();
        const std::int64_t declared = dictionary_wmode->value_or(0);
        const std::int64_t content = cmap_content_wmode(*program);
        if (content != declared) {
            fail(found.invalid_cmap_wmodes,
                 format_text("has embedded CMap WMode {} but dictionary /WMode {}", content,
                             declared));
        }
        return {};
    }

    // PDF/A-1 (ISO 19005-1 6.3.3) wants every CMap but Identity-H and Identity-V embedded;
    // PDF/A-2 and 3 and PDF/UA-1 let the names of ISO 32000-1 Table 118 stand alone. A name
    // outside that table (/WinAnsiEncoding, say) names no CMap at all and fails both.
    const bool predefined = name && is_pdfa_2_3_predefined_cmap(*name);
    // Every non-Identity CMap given by a name fails the predefined list. A name outside Table 118,
    // or an /Encoding that is neither a name nor a stream, also fails the other list.
    fail(found.unembedded_predefined_cmaps, kUnembeddedCmap);
    if (!predefined) fail(found.unembedded_cmaps, kUnembeddedCmap);
    if (predefined && descendant->has_value()) {
        // A predefined CMap's CIDSystemInfo comes from its bundled program text; a name without
        // bundled text skips the comparison. Text lacking any of Registry, Ordering or Supplement
        // gives nothing, which fails all three lists.
        if (const auto text = predefined_cmaps::get(*name)) {
            auto font_info = cid_system_info(document, **descendant, limits);
            if (!font_info) return std::move(font_info).error();
            compare_system_info(*font_info, cmap_bytes_system_info(*text), object_id, description,
                                system_info);
        }
    }
    return {};
}

// Only Type 0 uses with shown bytes are decoded; any other use keeps the state it already had.
// Decoders are cached per /Encoding value, so uses sharing a CMap share one decoder. A use whose
// bytes match no code space, or whose code space gives no CID, is marked Undecodable and keeps no
// CIDs.
Status cache_rendered_cids(Scanner& scanner) {
    const LoadedDocument& document = scanner.document;
    const std::uint64_t depth = scanner.depth_limit();
    using RenderedCids = Scanner::RenderedCids;
    for (auto& [key, use] : scanner.uses) {
        if (use.subtype != ByteString("Type0") || use.shown_bytes.empty()) continue;
        auto font = resolve_optional(document, use.object, depth);
        if (!font) return std::move(font).error();
        if (!font->has_value() || !(*font)->is_dictionary()) continue;
        const auto encoding = (*font)->get("Encoding");
        if (!encoding) continue;
        auto decoder = scanner.cached_cmap_decoder(*encoding);
        if (!decoder) return std::move(decoder).error();
        auto cids = (*decoder)->decode(use.shown_bytes);
        if (!cids) {
            use.rendered_cids_state = RenderedCids::Undecodable;
            continue;
        }
        use.rendered_cids_state = RenderedCids::Decoded;
        // The set of distinct CIDs is what the rendered-CID CIDSet check reads; the full sequence
        // keeps the order the CIDs were shown in.
        use.unique_rendered_cids.insert(cids->begin(), cids->end());
        use.rendered_cids = std::move(*cids);
    }
    return {};
}

namespace {

// A Type 0 use whose CIDFont is a subset with a CIDSet stream: the pieces the CIDSet checks
// read.
struct SubsetCidFont {
    PdfObject cid_font;
    ByteString subtype;
    PdfObject descriptor;
    PdfObject cid_set_entry;
    PdfObject cid_set;
};

// Gives nothing at any break in the chain: a non-Type0 use, no font dictionary, no descendant, a
// CIDFont subtype other than 0 or 2, a non-subset /BaseFont, no descriptor, or a /CIDSet that is
// missing or not a stream. Only resolution errors are returned as errors. The unresolved /CIDSet
// entry is kept next to the resolved stream because cached_font_stream takes both.
Result<std::optional<SubsetCidFont>> subset_cid_font(const LoadedDocument& document,
                                                     const Scanner::FontUse& use,
                                                     const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    std::optional<SubsetCidFont> none;
    if (use.subtype != ByteString("Type0")) return none;
    auto font = resolve_optional(document, use.object, depth);
    if (!font) return std::move(font).error();
    if (!font->has_value() || !(*font)->is_dictionary()) return none;
    auto descendant = first_descendant_dictionary(document, **font, limits);
    if (!descendant) return std::move(descendant).error();
    if (!descendant->has_value()) return none;
    auto subtype = resolved_name(document, **descendant, "Subtype", depth);
    if (!subtype) return std::move(subtype).error();
    if (*subtype != ByteString("CIDFontType0") && *subtype != ByteString("CIDFontType2")) {
        return none;
    }
    auto base_font = resolved_name(document, **descendant, "BaseFont", depth);
    if (!base_font) return std::move(base_font).error();
    if (!base_font->has_value() || !is_subset_font_name(**base_font)) return none;
    auto descriptor = font_descriptor_dictionary(document, **descendant, limits);
    if (!descriptor) return std::move(descriptor).error();
    if (!descriptor->has_value()) return none;
    const auto entry = (*descriptor)->get("CIDSet");
    if (!entry) return none;
    auto set = resolve_optional(document, *entry, depth);
    if (!set) return std::move(set).error();
    if (!set->has_value() || !(*set)->is_stream()) return none;
    return std::optional<SubsetCidFont>(
        SubsetCidFont{**descendant, **subtype, **descriptor, *entry, **set});
}

}  // namespace

// Must follow cache_rendered_cids. CID 0 is exempt, so shown .notdef codes need no bit. For
// example, a one-byte CIDSet 0x40 with rendered CIDs {0, 1, 9} holds CID 1, but CID 9 falls in
// byte 1, beyond the stream, so the font fails.
Status inspect_rendered_cid_subset_sets(Scanner& scanner) {
    for (const auto& [key, use] : scanner.uses) {
        if (use.rendered_cids_state != Scanner::RenderedCids::Decoded) continue;
        // ISO 19005-1 6.3.5 asks the CIDSet of subsets to hold the glyphs they use.
        auto subset = subset_cid_font(scanner.document, use, scanner.limits);
        if (!subset) return std::move(subset).error();
        if (!subset->has_value()) continue;
        auto set = scanner.cached_font_stream((*subset)->cid_set_entry, (*subset)->cid_set);
        if (!set) return std::move(set).error();
        const ByteView bits(**set);
        const bool absent = std::any_of(
            use.unique_rendered_cids.begin(), use.unique_rendered_cids.end(),
            [&](std::uint16_t cid) { return cid != 0 && !cid_set_contains(bits, cid); });
        if (absent) {
            scanner.found.invalid_cid_subset_cidsets.push_back(
                font_failure(use.object_id, use.description,
                             "has a rendered CID absent from its descriptor /CIDSet"));
        }
    }
    return {};
}

namespace {

// The CIDs an embedded CIDFont program holds glyphs for, CID 0 left out. `certain` are those
// whose glyph has an outline of its own. `possible` adds those whose glyph is in the program
// but empty (a subset empties the glyphs it drops; a full font has empty glyphs such as the
// space) or is glyph 0, the .notdef glyph a CIDToGIDMap gives CIDs without one: whether such
// a CID is "present" the standards leave open, so a CIDSet may list it or not.
struct ProgramCids {
    std::set<std::uint16_t> certain;
    std::set<std::uint16_t> possible;
};

// Nothing when the program cannot be read.
Result<std::optional<ProgramCids>> cid_font_program_cids(Scanner& scanner,
                                                         const SubsetCidFont& font) {
    const std::uint64_t depth = scanner.depth_limit();
    std::optional<ProgramCids> none;
    ProgramCids cids;
    // CFF programs give no empty-glyph information, so certain and possible end up equal.
    if (font.subtype == "CIDFontType0") {
        auto program = descriptor_cff_program(scanner, font.descriptor, "CIDFontType0C");
        if (!program) return std::move(program).error();
        if (!program->has_value()) return none;
        const auto& parsed = (**program)->parsed(scanner.programs);
        if (!parsed) return none;
        if (parsed->cid_keyed) {
            for (const auto& [cid, glyph] : parsed->glyph_by_cid) cids.certain.insert(cid);
        } else {
            // Without ROS the CIDs are the glyph indexes.
            const std::uint32_t count = std::min<std::uint32_t>(parsed->glyph_count, 65536);
            for (std::uint32_t glyph = 0; glyph < count; ++glyph) {
                cids.certain.insert(static_cast<std::uint16_t>(glyph));
            }
        }
        // CID 0 is removed only after filling, so the copy into `possible` also lacks it.
        cids.certain.erase(0);
        cids.possible = cids.certain;
        return std::optional<ProgramCids>(std::move(cids));
    }
    const auto entry = font.descriptor.get("FontFile2");
    if (!entry) return none;
    auto stream = resolve_optional(scanner.document, *entry, depth);
    if (!stream) return std::move(stream).error();
    if (!stream->has_value() || !(*stream)->is_stream()) return none;
    auto bytes = scanner.cached_font_stream(*entry, **stream);
    if (!bytes) return std::move(bytes).error();
    const auto facts = scanner.programs.sfnt_facts(**bytes);
    if (!facts) return none;
    const auto map_entry = font.cid_font.get("CIDToGIDMap");
    if (!map_entry) return none;
    auto map = resolve_optional(scanner.document, *map_entry, depth);
    if (!map) return std::move(map).error();
    if (!map->has_value()) return none;
    // Without a loca table every glyph below the count has data.
    const auto add = [&](std::uint32_t cid, std::uint32_t glyph) {
        if (glyph >= facts->glyph_count) return;
        cids.possible.insert(static_cast<std::uint16_t>(cid));
        const auto& data = facts->glyph_has_data;
        const bool has_data = data.empty() || (glyph < data.size() && data[glyph]);
        if (glyph != 0 && has_data) cids.certain.insert(static_cast<std::uint16_t>(cid));
    };
    // With /Identity the CID equals the glyph index, from 1 up to the smaller of the glyph count
    // and 65536, minus one.
    if ((*map)->is_name("Identity")) {
        const std::uint32_t count = std::min<std::uint32_t>(facts->glyph_count, 65536);
        for (std::uint32_t cid = 1; cid < count; ++cid) add(cid, cid);
        return std::optional<ProgramCids>(std::move(cids));
    }
    if (!(*map)->is_stream()) return none;
    auto table = scanner.cached_font_stream(*map_entry, **map);
    if (!table) return std::move(table).error();
    const ByteString& glyphs = **table;
    // The stream holds a big-endian glyph index for each CID at byte 2 × CID. The bound on 2 × CID
    // + 1 stops before a half entry. For example, bytes 00 05 at offsets 2 and 3 map CID 1 to
    // glyph 5.
    for (std::size_t cid = 1; cid <= 0xFFFF && 2 * cid + 1 < glyphs.size(); ++cid) {
        add(static_cast<std::uint32_t>(cid), (static_cast<std::uint8_t>(glyphs[2 * cid]) << 8) |
                                                 static_cast<std::uint8_t>(glyphs[2 * cid + 1]));
    }
    return std::optional<ProgramCids>(std::move(cids));
}

// The CIDs a CIDSet stream identifies, CID 0 left out.
std::vector<std::uint16_t> cid_set_members(ByteView set) {
    std::vector<std::uint16_t> cids;
    for (std::size_t byte = 0; byte < set.size() && byte < 8192; ++byte) {
        const auto bits = static_cast<unsigned char>(set[byte]);
        for (int bit = 0; bit < 8 && bits != 0; ++bit) {
            const auto cid = static_cast<std::uint16_t>(byte * 8 + static_cast<std::size_t>(bit));
            if (cid != 0 && (bits & (0x80 >> bit)) != 0) cids.push_back(cid);
        }
    }
    return cids;
}

}  // namespace

// Independent of what was rendered: every use whose subset CIDFont has a CIDSet stream is checked.
// A program that cannot be read gives no verdict. A CID that is only possible may be listed or
// left out.
Status inspect_cid_subset_sets_pdfua1(Scanner& scanner) {
    for (const auto& [key, use] : scanner.uses) {
        // ISO 19005-2/3 6.2.11.4.2 and ISO 14289-1 7.21.4.2: the CIDSet of a subset identifies
        // the CIDs present in its program, used or not.
        auto subset = subset_cid_font(scanner.document, use, scanner.limits);
        if (!subset) return std::move(subset).error();
        if (!subset->has_value()) continue;
        auto set = scanner.cached_font_stream((*subset)->cid_set_entry, (*subset)->cid_set);
        if (!set) return std::move(set).error();
        auto cids = cid_font_program_cids(scanner, **subset);
        if (!cids) return std::move(cids).error();
        if (!cids->has_value()) continue;
        const ByteView bits(**set);
        const auto& program = **cids;
        // Every CID with a glyph of its own is identified, and nothing the program lacks
        // (ISO 19005-2 6.2.11.4.2 asks for the CIDs present, no more and no fewer).
        const bool omitted =
            std::any_of(program.certain.begin(), program.certain.end(),
                        [&](std::uint16_t cid) { return !cid_set_contains(bits, cid); });
        const auto members = cid_set_members(bits);
        const bool foreign = std::any_of(members.begin(), members.end(), [&](std::uint16_t cid) {
            return program.possible.count(cid) == 0;
        });
        if (omitted || foreign) {
            // The same finding goes to both the PDF/UA-1 and the PDF/A-2 list.
            const RuleFailure finding =
                font_failure(use.object_id, use.description,
                             "does not identify every CID present in its embedded font program");
            scanner.found.invalid_cid_subset_cidsets_pdfua1.push_back(finding);
            scanner.found.invalid_cid_subset_cidsets_pdfa2.push_back(finding);
        }
    }
    return {};
}

}  // namespace vorn
