#pragma once
// The font scanner: one per inspection. It records each font that content selected once per
// resource key (later uses only add shown bytes and text runs), checks the font dictionary
// and whether a program is embedded, and keeps the caches every later step shares: decoded
// font streams (counted against the run's decoded-data budget), CMap decoders and ToUnicode
// maps. The composite-font and Unicode steps are composite_fonts' and unicode_mapping's.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vorn/content/executor.hpp"
#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/fonts/cmaps.hpp"
#include "vorn/fonts/font_embedding.hpp"
#include "vorn/fonts/font_programs.hpp"
#include "vorn/fonts/type1_programs.hpp"
#include "vorn/fonts/unicode_cmap.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

// "{font description} {message}" with the font's object id.
RuleFailure font_failure(std::optional<PdfObjectId> object_id, const std::string& description,
                         std::string_view message);

// Six capital letters and a plus sign: the name of a font subset.
bool is_subset_font_name(ByteView name);

// The standard 14 names, exactly.
bool is_standard_14_font_name(ByteView name);

// Orders findings by object id (absent first), then description; drops exact repeats.
void sort_and_deduplicate(std::vector<RuleFailure>& failures);

// /FontDescriptor or the first of /DescendantFonts, resolved to a dictionary.
Result<std::optional<PdfObject>> font_descriptor_dictionary(const LoadedDocument& document,
                                                            const PdfObject& font,
                                                            const SafetyLimits& limits);
Result<std::optional<PdfObject>> first_descendant_dictionary(const LoadedDocument& document,
                                                             const PdfObject& font,
                                                             const SafetyLimits& limits);

// A stream decoded for inspection: the size limit is an error, any other decoding failure
// leaves the stored bytes in place of the decoded ones (`decoded`, when given, tells which).
Result<ByteString> decode_font_stream(const LoadedDocument& document, const PdfObject& stream,
                                      const SafetyLimits& limits, bool* decoded = nullptr);

struct Scanner {
    enum class RenderedCids : std::uint8_t { NotComputed, Undecodable, Decoded };

    struct FontUse {
        PdfObject object;
        std::optional<PdfObjectId> object_id;
        std::string description;
        std::optional<ByteString> subtype;
        bool embedded = false;
        // The first recorded use drew its text (rendering mode other than 3).
        bool visible = false;
        ByteString shown_bytes;
        std::set<std::uint8_t> unique_shown_bytes;
        std::vector<FontTextRun> shown_text_actual_text;
        RenderedCids rendered_cids_state = RenderedCids::NotComputed;
        std::vector<std::uint16_t> rendered_cids;
        std::set<std::uint16_t> unique_rendered_cids;
    };

    Scanner(const LoadedDocument& document, const SafetyLimits& limits,
            std::uint64_t decoded_content_bytes);

    const LoadedDocument& document;
    const SafetyLimits& limits;
    std::map<PdfObjectId, std::shared_ptr<const CmapDecoder>> cmap_decoders;
    // Predefined CMaps named by fonts, parsed once per inspection rather than once per use.
    std::map<ByteString, std::shared_ptr<const CmapDecoder>> named_cmap_decoders;
    std::map<PdfObjectId, std::shared_ptr<const ByteString>> decoded_font_streams;
    std::uint64_t total_decoded_stream_bytes = 0;
    // Kept font files whose bytes are their decoded data (not the stored bytes standing in
    // for data that failed to decode), by the stream's own object id: the embedding test
    // reads these instead of decoding the same file again.
    std::map<PdfObjectId, std::shared_ptr<const ByteString>> decoded_programs;
    // The program the embedding test decoded last, by its object id: the inspection of the
    // same font often asks for it next, and takes it from here instead of decoding again.
    std::optional<std::pair<PdfObjectId, std::shared_ptr<const ByteString>>> tested_program;
    std::map<PdfObjectId, std::shared_ptr<const UnicodeCmap>> unicode_cmaps;
    // Embedded Type 1 and CFF programs by font file object id.
    std::map<PdfObjectId, std::shared_ptr<const CachedType1Program>> type1_programs;
    std::map<PdfObjectId, std::shared_ptr<const CachedCffProgram>> cff_programs;
    std::map<ResourceKey, FontUse> uses;
    std::set<ResourceKey> active_descendant_fonts;
    // Embedding answers by font object id.
    std::map<PdfObjectId, bool> embedded_fonts;
    FontTableReader programs;
    // The finding lists; `failures` is filled last, from the recorded uses.
    FontEmbeddingSummary found;

    std::uint64_t depth_limit() const { return limits.max_reference_depth; }

    Status record_font(const SelectedFont& selected, std::int64_t rendering_mode,
                       ByteView shown_bytes, const std::vector<FontTextRun>& text_runs);
    Status inspect_font_dictionary(const PdfObject& font, ByteView subtype,
                                   const std::optional<PdfObjectId>& object_id,
                                   const std::string& description);
    Result<bool> font_is_embedded(const PdfObject& font);
    Result<bool> program_is_embedded(const PdfObject& font);
    Result<bool> valid_font_program(ByteView key, const PdfObject& stream);
    // The decoded data of a font file under the stream size limit; null when its filters
    // fail, an error when the limit is reached.
    Result<std::shared_ptr<const ByteString>> decode_program(const PdfObject& stream);
    void record_unembedded_visible_fonts();
    // `object` is the entry as written (a reference caches the bytes by its id).
    Result<std::shared_ptr<const ByteString>> cached_font_stream(const PdfObject& object,
                                                                 const PdfObject& stream);

    // Decoders of /Encoding values: by object id for references, by name for predefined
    // CMaps (the same name always stands for the same resource), anew for anything else.
    Result<std::shared_ptr<const CmapDecoder>> cached_cmap_decoder(const PdfObject& encoding);
    // A parsed ToUnicode map; only successful parses are kept, by the entry's object id.
    Result<std::optional<std::shared_ptr<const UnicodeCmap>>> cached_unicode_cmap(
        const PdfObject& object, const PdfObject& stream);
};

// A font program parsed once per inspection: `object` is the font file entry as written; a
// reference keeps the program in `cache` under its id, a direct stream is parsed on each use.
template <typename Program>
Result<std::shared_ptr<const Program>> cached_font_program(
    Scanner& scanner, std::map<PdfObjectId, std::shared_ptr<const Program>>& cache,
    const PdfObject& object, const PdfObject& stream) {
    const std::optional<PdfObjectId> id =
        object.is_reference() ? std::optional<PdfObjectId>(object.reference_id()) : std::nullopt;
    if (id) {
        if (const auto it = cache.find(*id); it != cache.end()) return it->second;
    }
    auto bytes = scanner.cached_font_stream(object, stream);
    if (!bytes) return std::move(bytes).error();
    auto program = std::make_shared<const Program>(std::move(*bytes));
    if (id) cache.emplace(*id, program);
    return program;
}

}  // namespace vorn
