/*
 * Executes the content of each page, its annotation appearances, and every form, pattern, image
 * XObject and Type 3 glyph procedure that content reaches, recording what it finds into a
 * ContentExecutionSummary. ContentExecutor::run walks the pages; execute_page builds a
 * ResourceContext, execute_contents joins a Contents array into one stream, and execute_stream and
 * execute_bytes decode through the shared DecodedStreamCache, split out inline images, check
 * syntax and parse operations before execute_operations sends each operator to its family handler.
 * Nested content re-enters execute_stream through NestedScope, which keeps the marked-content
 * stack, form stack and active set consistent across the recursion. Two flags, glyph_context_read_
 * and page_resources_read_, are saved and cleared around each Type 3 glyph execution to decide
 * whether its recorded outcome may be replayed for later shows. The first error from any lookup or
 * limit ends the whole run.
 */
#include "vorn/content/executor.hpp"

#include <algorithm>
#include <array>
#include <bitset>
#include <memory>
#include <tuple>
#include <utility>

#include "vorn/content/glyph_outcomes.hpp"
#include "vorn/content/marked_content.hpp"
#include "vorn/content/operand_limits.hpp"
#include "vorn/content/resources.hpp"
#include "vorn/content/tokenizer.hpp"
#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"
#include "vorn/model/font_encodings.hpp"
#include "vorn/structure/language.hpp"

namespace vorn {

// Appends the bytes of every string operand in order and walks into arrays, so the numbers of a TJ
// array are skipped: [(Ab) -120 (c)] gives "Abc". Operands of any other kind add nothing.
void collect_shown_text_bytes(std::span<const RawValue> operands, ByteString& out) {
    for (const RawValue& v : operands) {
        if (const RawString* s = v.string()) {
            out += s->bytes;
        } else if (const RawArray* a = v.array()) {
            collect_shown_text_bytes(a->items, out);
        }
    }
}

namespace {

// A q that leaves more saved states than this on the stack records a finding, and each further q
// at that depth or deeper records another: the q reaching depth 29 reports "nesting depth 29".
constexpr std::size_t kGraphicsNestingFindingDepth = 28;

// An exact, case-sensitive match on the four standard intent names, so /perceptual is reported as
// invalid. Used both for the ri operator and for an inline image's intent.
bool is_standard_rendering_intent(ByteView name) {
    return name == "Perceptual" || name == "Saturation" || name == "RelativeColorimetric" ||
           name == "AbsoluteColorimetric";
}

// Formats an object id as its number and generation separated by a space, as in "12 0", for font
// descriptions.
std::string id_text(PdfObjectId id) {
    return format_text("{} {}", id.object_number, id.generation);
}

// The part of the graphics state the checks depend on. It is copied whole onto the stack by q and
// restored by Q. The pattern flags decide whether scn paints a pattern; a colour_space_selected
// flag still false means painting on that side uses the initial DeviceGray; ICC CMYK, overprint
// and a nonzero overprint mode together raise the overprint finding.
struct GraphicsState {
    bool stroking_pattern = false;
    bool nonstroking_pattern = false;
    std::optional<SelectedFont> font;
    std::int64_t rendering_mode = 0;
    bool stroking_overprint = false;
    bool nonstroking_overprint = false;
    std::int64_t overprint_mode = 0;
    bool stroking_icc_cmyk = false;
    bool nonstroking_icc_cmyk = false;
    bool stroking_color_space_selected = false;
    bool nonstroking_color_space_selected = false;
};

// The outcome of resolving one colour-space operand; a selection that is not valid leaves cs and
// CS without effect on the graphics state.
struct ColorSpaceSelection {
    // Operators that name something other than a colour space change nothing.
    bool valid = false;
    bool is_pattern = false;
    bool is_icc_cmyk = false;
};

// The circumstances of a Type 3 show that a glyph procedure's execution can depend on, apart
// from the page's resources (see GlyphSlot): two shows with equal keys execute each glyph
// procedure alike.
struct Type3ShowKey {
    ResourceKey font;
    std::uint64_t depth = 0;
    std::optional<ResourceKey> state_font;
    std::int64_t rendering_mode = 0;
    std::int64_t overprint_mode = 0;
    // One bit per entry of the list built in type3_show_key, bit i for the i-th entry, so twelve
    // circumstances fit in the low bits.
    std::uint32_t flags = 0;

    // The ordering lets the key index the std::map of glyph tables, and equality lets two shows
    // share one table.
    friend auto operator<=>(const Type3ShowKey&, const Type3ShowKey&) = default;
    friend bool operator==(const Type3ShowKey&, const Type3ShowKey&) = default;
};

// Which page resources a show had, for glyphs that looked a name up in them.
struct PageResourcesIdentity {
    // The page Resources dictionary's own object id when it is an indirect object; pages sharing
    // it compare equal.
    std::optional<PdfObjectId> id;
    // Direct page resources are told apart by their page only.
    std::uint32_t page = 0;
    // False when the stream had no page resources; such identities equal each other regardless of
    // page.
    bool present = false;

    friend bool operator==(const PageResourcesIdentity&, const PageResourcesIdentity&) = default;
};

// What is known of one byte shown in a Type 3 font under one show key.
struct GlyphSlot {
    // Unknown until the byte is first shown under this key; NoGlyph draws nothing; Cached holds a
    // replayable outcome; Uncacheable is executed again at every show, without recording.
    enum class Kind : std::uint8_t { Unknown, NoGlyph, Cached, Uncacheable };
    Kind kind = Kind::Unknown;
    // Null for an execution that added nothing.
    std::shared_ptr<const GlyphOutcome> outcome;
    // Set when the execution read the page's resources; the outcome is then replayed only under an
    // equal page identity.
    bool page_dependent = false;
    PageResourcesIdentity page;
};

// What one content stream is executed with.
// A resource lookup of a stream run, and whether it had to consult the page's resources.
struct CachedResource {
    // Absent when the name was looked up and not found; that absence is cached too, so a missing
    // name is searched for once per run.
    std::optional<FoundResource> found;
    bool page_consulted = false;
};

// A device space resolved in a stream run: the selection, the space recorded for it and
// whether resolving it read the page's resources.
struct DeviceSelection {
    // The selection returned for the family, replayed for every later use of the same device name
    // in this run.
    ColorSpaceSelection selection;
    // The resolved space, which for a device name may be its Default space.
    PdfObject value;
    DefaultColorSpaces defaults;
    // Read back on every cached use so that page_resources_read_ is set as if the lookup had been
    // made again.
    bool page_consulted = false;
    // The device family of `value` when it is a plain device name without Default spaces:
    // such a selection is recorded once per family (see record_selected_color_space).
    std::optional<DeviceFamily> plain_family;
};

// The per-execution state of one content stream: it lives only for that execution, and nested
// content builds its own, so caches here never cross streams.
struct StreamRun {
    const ResourceContext& resources;
    std::string context;
    std::optional<PdfObjectId> object_id;
    // Sorted names found only in the page's resources, reported as one finding when the run ends
    // (see execute_operations).
    std::set<std::string> inherited_names;
    // The graphics state the stream started with, which its tiling patterns are painted in;
    // none for a run that executes no operators of its own.
    const GraphicsState* initial_state;
    // Resources found by (category, name) in this run: a page that selects the same font or
    // graphics state hundreds of times resolves it once. Names found inherited were added to
    // `inherited_names` on the first lookup.
    std::map<std::pair<std::string, std::string>, CachedResource, std::less<>> found_resources = {};
    // The stream's inline images in order; the n-th BI operator paints the n-th.
    const std::vector<InlineImage>* inline_images = nullptr;
    // Advanced by every BI, even past the end of the list, so a stream with more BI operators than
    // tokenised images matches the extra ones with nothing.
    std::size_t next_inline_image = 0;
    // Painting in the initial colour was recorded: the stream's resources decide it once.
    bool initial_gray_recorded = false;
    // What each device family name resolved to in this run, by DeviceFamily.
    std::array<std::optional<DeviceSelection>, 3> device_selections = {};
};

// One executor serves one call of execute_content; `summary` is public so the caller can move it
// out after run returns.
class ContentExecutor {
public:
    ContentExecutor(const LoadedDocument& document, const SafetyLimits& limits,
                    DecodedStreamCache& cache, const ContentExecutionInputs& inputs)
        : document_(document), limits_(limits), cache_(cache), inputs_(inputs) {}

    // Executes every page in order, stopping at the first error.
    Status run(const std::vector<PageEntry>& pages);
    ContentExecutionSummary summary;

private:
    const LoadedDocument& document_;
    const SafetyLimits& limits_;
    DecodedStreamCache& cache_;
    // The operations of content streams drawn again and again (a form or pattern on every
    // page), parsed once: kept from the first parse after the decoded bytes are kept (their
    // second use), for streams in which the raw pass found nothing and that hold no inline
    // image, within a budget of decoded bytes.
    struct ParsedStream {
        DecodedBytes bytes;  // the operations view into them
        ContentOperations operations;
    };
    // A stream is kept only if it is at most 64 KiB and the kept total stays within 256 KiB: with
    // 200 KiB kept, a 60 KiB stream would reach 260 KiB and is parsed again on each use.
    static constexpr std::uint64_t kParsedStreamLimit = 64u << 10;
    static constexpr std::uint64_t kParsedTotalLimit = 256u << 10;
    // Parsed operations by stream object id; streams without an id are never kept.
    std::map<PdfObjectId, ParsedStream> parsed_streams_;
    // The decoded bytes already kept here, tested against kParsedTotalLimit.
    std::uint64_t parsed_bytes_ = 0;
    const ContentExecutionInputs& inputs_;
    // What recording a font's shows needs beyond the summary's FontUse.
    struct FontRecording {
        // Position of this font's FontUse in summary.fonts, which only grows, so the index stays
        // valid.
        std::size_t index = 0;
        // Codes are single bytes: shows are merged and bytes kept once (see FontTextRun).
        bool single_byte_codes = false;
        // The font's resolved /Subtype is Type3, read once: a key names one font object.
        bool type3 = false;
        // Bytes already added to the FontUse's shown_bytes.
        std::bitset<256> shown;
        // The merged run of each key, with the bytes it holds.
        struct Run {
            std::size_t index = 0;
            std::bitset<256> shown;
        };
        using RunKey = std::tuple<bool, bool, std::optional<PdfObjectId>,
                                  std::optional<std::int64_t>>;
        std::map<RunKey, Run> runs;
    };
    // One FontUse per font key across the whole run, so a font selected on many pages is listed
    // once.
    std::map<ResourceKey, FontRecording> font_indices_;
    // Device families, and with every place kept (family, place) pairs, already recorded as
    // plain selections (see record_selected_color_space).
    std::bitset<3> plain_device_families_;
    // Used instead of the family bits when every place is kept: a family is skipped only for a
    // place string it already recorded.
    std::set<std::pair<std::size_t, std::string>> plain_device_places_;
    // Glyph procedures being executed with a SummaryMark open.
    std::uint32_t recorded_glyphs_ = 0;
    // Ids of the forms being executed, outermost first; a form without an id is not pushed.
    std::vector<PdfObjectId> form_stack_;
    // Ids of every form, pattern and glyph procedure being executed; meeting one of them again
    // skips it, which stops self-reference from recursing.
    std::set<PdfObjectId> active_forms_;
    // The marked-content sequences open at the current point, cleared at the start of each page's
    // contents and each appearance.
    MarkedContentStack marked_;
    // Counted over all pages and appearances of the run, not per page.
    std::uint64_t form_invocations_ = 0;
    // The 1-based number of the page being executed, used in contexts and in the transparency set.
    std::uint32_t current_page_ = 0;
    std::optional<PdfObjectId> current_page_object_id_;
    // Type 3 glyph procedures run once per glyph and show key; later shows replay what the
    // first execution added. An execution that read circumstances outside its key (the page,
    // marked content beyond the key's flags, the forms being executed) is never replayed.
    std::map<Type3ShowKey, std::unique_ptr<std::array<GlyphSlot, 256>>> type3_glyphs_;
    // Set by anything that reads circumstances outside a Type 3 show key (page number, marked
    // content, form stack, xobject counts); cleared before a glyph execution and merged back after
    // it.
    bool glyph_context_read_ = false;
    // Set when a resource lookup consulted the page's resources; saved and merged around glyph
    // executions and colour-space resolution in the same way.
    bool page_resources_read_ = false;

    // Nested content (a form, pattern or glyph procedure) opens and closes marked content of
    // its own and must not execute itself again while it runs: for the scope's lifetime the
    // object is active (and on the form stack, for a form), and the marked-content stack is
    // restored when it ends.
    class NestedScope {
    public:
        // Pushes onto the form stack only for a form with an id, and copies the whole
        // marked-content stack so whatever the nested content opens or leaves open is undone.
        NestedScope(ContentExecutor& executor, std::optional<PdfObjectId> id, bool is_form)
            : executor_(executor), id_(id), on_form_stack_(is_form && id.has_value()) {
            if (on_form_stack_) executor_.form_stack_.push_back(*id_);
            if (id_) executor_.active_forms_.insert(*id_);
            saved_marked_ = executor_.marked_;
        }
        // Runs on every exit, error returns included, and undoes the constructor in reverse order.
        ~NestedScope() {
            executor_.marked_ = std::move(saved_marked_);
            if (on_form_stack_) executor_.form_stack_.pop_back();
            if (id_) executor_.active_forms_.erase(*id_);
        }
        NestedScope(const NestedScope&) = delete;
        NestedScope& operator=(const NestedScope&) = delete;

    private:
        ContentExecutor& executor_;
        std::optional<PdfObjectId> id_;
        bool on_form_stack_;
        MarkedContentStack saved_marked_;
    };

    // One limit bounds reference chains, nested content depth and q nesting alike.
    std::uint64_t depth_limit() const { return limits_.max_reference_depth; }
    // Resolves a reference with the run's depth limit; an empty result means the value resolved to
    // nothing usable.
    Result<std::optional<PdfObject>> resolve_value(const PdfObject& value) {
        return resolve_optional(document_, value, depth_limit());
    }

    Status execute_page(const PageEntry& page);
    Status execute_contents(const PdfObject& value, const ResourceContext& resources,
                            const GraphicsState& state, const std::string& context,
                            std::uint64_t depth);
    Status collect_content_streams(const PdfObject& value, std::uint64_t depth,
                                   std::vector<PdfObject>& streams);
    Status execute_stream(const PdfObject& stream, const ResourceContext& resources,
                          const GraphicsState& state, const std::string& context,
                          std::uint64_t depth, bool standalone_glyph);
    // `decoded`, when given, holds `bytes`: the parsed operations may then be kept (see
    // parsed_streams_).
    Status execute_bytes(ByteView bytes, std::optional<PdfObjectId> object_id,
                         const ResourceContext& resources, const GraphicsState& state,
                         const std::string& context, std::uint64_t depth, bool standalone_glyph,
                         const DecodedBytes* decoded = nullptr);
    Status execute_operations(const ContentOperations& operations, StreamRun& run,
                              const GraphicsState& initial, const std::string& context,
                              std::uint64_t depth);
    Status execute_operation(const ContentOperation& op, StreamRun& run, GraphicsState& state,
                             std::vector<GraphicsState>& stack, std::uint64_t depth);
    // The operator families, each answering only the operators execute_operation sends it.
    Status graphics_state_operation(std::uint32_t code, const ContentOperation& op,
                                    StreamRun& run, GraphicsState& state,
                                    std::vector<GraphicsState>& stack);
    Status color_operation(std::uint32_t code, const ContentOperation& op, StreamRun& run,
                           GraphicsState& state, std::uint64_t depth);
    Status painting_operation(std::uint32_t code, const ContentOperation& op, StreamRun& run,
                              GraphicsState& state);
    Status text_operation(std::uint32_t code, const ContentOperation& op, StreamRun& run,
                          GraphicsState& state, std::uint64_t depth);
    Status xobject_operation(std::uint32_t code, const ContentOperation& op, StreamRun& run,
                             GraphicsState& state, std::uint64_t depth);
    Status marked_content_operation(std::uint32_t code, const ContentOperation& op,
                                    StreamRun& run);

    Result<std::optional<FoundResource>> resource(StreamRun& run, ByteView category,
                                                  ByteView name) {
        // Names found only in the page's resources go straight into the run's inherited set.
        return cached_resource(run, category, name, category, run.inherited_names);
    }
    // A Default colour space, which content never names: it counts as taken from the page only
    // for a stream without a Resources dictionary of its own, whose rendering then depends on
    // the page's (ISO 19005-2 6.2.2 asks for an explicitly associated Resources dictionary).
    Result<std::optional<FoundResource>> default_color_space(StreamRun& run, ByteView name) {
        // Collects inherited names apart, so they count only for a stream whose resources are the
        // page's.
        std::set<std::string> taken;
        auto found = cached_resource(run, "ColorSpace", name, "Default ColorSpace", taken);
        // A stream with no resources, or with resources inherited from the page, draws its Default
        // spaces from the page; only then are the names kept.
        if (!run.resources.resources || run.resources.resources_are_inherited) {
            run.inherited_names.merge(taken);
        }
        return found;
    }
    // `cache_category` keeps lookups that record inherited names apart from those that do not.
    Result<std::optional<FoundResource>> cached_resource(StreamRun& run, ByteView category,
                                                         ByteView name, ByteView cache_category,
                                                         std::set<std::string>& inherited) {
        // Keyed by the cache category, not the lookup category, so Default lookups and ordinary
        // ColorSpace lookups of one name stay apart.
        auto key = std::make_pair(std::string(cache_category), std::string(name));
        if (const auto known = run.found_resources.find(key); known != run.found_resources.end()) {
            // A repeated lookup reads what the first one read, the page's resources included.
            if (known->second.page_consulted) page_resources_read_ = true;
            return known->second.found;
        }
        bool page_consulted = false;
        // The first lookup of a key; `inherited` receives names found only in the page's
        // resources.
        auto found = find_resource(document_, run.resources, category, name, inherited,
                                   depth_limit(), &page_consulted);
        if (page_consulted) page_resources_read_ = true;
        // Only successful lookups are cached; an error has already been returned and ends the run.
        if (found)
            run.found_resources.emplace(std::move(key), CachedResource{*found, page_consulted});
        return found;
    }
    // The page number is outside a glyph's show key, so marking transparency also makes a glyph
    // execution that does so unreplayable.
    void mark_page_transparent() {
        glyph_context_read_ = true;
        summary.pages_with_transparency.emplace(current_page_);
    }
    // Indirect page resources are identified by their object id, direct ones by the page: pages
    // sharing resources object 7 0 compare equal, while direct resources on pages 3 and 4 differ.
    PageResourcesIdentity page_resources_identity(const ResourceContext& resources) const {
        PageResourcesIdentity identity;
        if (!resources.page_resources) return identity;
        identity.present = true;
        identity.id = resources.page_resources->own_id();
        if (!identity.id) identity.page = current_page_;
        return identity;
    }
    Type3ShowKey type3_show_key(const StreamRun& run, const SelectedFont& font,
                                const GraphicsState& state, std::uint64_t depth) const;

    Result<ColorSpaceSelection> record_color_space(StreamRun& run, const PdfObject& value,
                                                   const std::string& context);
    // `remember`, when given, receives the space recorded for a valid selection.
    Result<ColorSpaceSelection> resolve_and_record_color_space(StreamRun& run,
                                                               const PdfObject& value,
                                                               const std::string& context,
                                                               DeviceSelection* remember = nullptr);
    // A device space named as itself, with no Default space to stand in anywhere: all the
    // colour inspection does with its selection is note the family and the place. A repeated
    // place adds nothing, nor, when no caller asks for every place, does any place after the
    // family's first.
    void record_selected_color_space(SelectedColorSpace selected) {
        // A plain selection is a bare device name with no Default space for any family; only those
        // are deduplicated, everything else is pushed each time.
        const DefaultColorSpaces& defaults = selected.defaults;
        if (selected.value.kind() == ObjectKind::Name && !defaults.gray && !defaults.rgb &&
            !defaults.cmyk) {
            if (const auto family = device_family(selected.value)) {
                const auto bit = static_cast<std::size_t>(*family);
                // Without keep_occurrences only the family's first plain selection in the whole
                // run is recorded: DeviceRGB on page 1 and again on page 2 records one entry.
                if (!inputs_.keep_occurrences) {
                    if (plain_device_families_.test(bit)) return;
                    plain_device_families_.set(bit);
                } else if (!plain_device_places_.emplace(bit, selected.context).second) {
                    return;
                }
            }
        }
        summary.selected_color_spaces.push_back(std::move(selected));
    }
    // Painting without a colour of its own: the initial DeviceGray, or its Default space.
    Status record_initial_gray(StreamRun& run);
    // True only when a side being painted uses ICC CMYK with overprinting on and the mode is not
    // 0: filling with op true and OPM 1 is true, with OPM 0 it is false.
    static bool overprints_icc_cmyk(const GraphicsState& state, bool filling, bool stroking) {
        const bool overprinting =
            (stroking && state.stroking_icc_cmyk && state.stroking_overprint) ||
            (filling && state.nonstroking_icc_cmyk && state.nonstroking_overprint);
        return overprinting && state.overprint_mode != 0;
    }
    void record_icc_cmyk_overprint(const StreamRun& run, const GraphicsState& state, bool filling,
                                   bool stroking) {
        if (overprints_icc_cmyk(state, filling, stroking)) {
            record_finding(summary.icc_cmyk_overprint,
                           format_text("{} paints ICCBased CMYK with overprint mode {} and "
                                       "enabled overprinting",
                                       run.context, state.overprint_mode),
                           run);
        }
    }
    // The lambda holds references to this executor and to `run`, so it is used only within the
    // call that creates it.
    ColorSpaceLookup color_space_lookup(StreamRun& run) {
        return [this, &run](ByteView name, bool is_default) {
            // Default spaces go through default_color_space so their inherited names are counted
            // only where they apply.
            return is_default ? default_color_space(run, name) : resource(run, "ColorSpace", name);
        };
    }
    Status record_group_color_space(StreamRun* run, const PdfObject& dictionary,
                                    const std::string& context);

    // Each finding carries the stream's object id, which is empty for joined Contents arrays and
    // appearance runs.
    void record_finding(std::vector<RuleFailure>& list, std::string text, const StreamRun& run) {
        list.push_back(RuleFailure{std::move(text), run.object_id});
    }
    void record_untagged_content(const StreamRun& run, const char* what) {
        vorn::record_untagged_content(marked_, run.context, run.object_id, what,
                                      summary.untagged_content, summarise_findings());
    }
    // Lists whose rule only aggregates them are summarised as push_finding does, unless the
    // caller asked for every place, or a glyph procedure is being recorded for replay (its
    // outcome is the tail of each list, which merging into earlier entries would lose).
    bool summarise_findings() const {
        // False while any glyph procedure is recorded, since recorded_glyphs_ counts those
        // executions.
        return !inputs_.keep_occurrences && recorded_glyphs_ == 0;
    }
    void record_artifact_if_nested(const StreamRun& run) {
        vorn::record_artifact_if_nested(marked_, run.context, run.object_id,
                                        summary.artifacts_inside_tagged_content);
    }
    void record_tagged_content_if_nested_in_artifact(const StreamRun& run) {
        vorn::record_tagged_content_if_nested_in_artifact(marked_, run.context, run.object_id,
                                                          summary.tagged_content_inside_artifacts);
    }
    void record_form_mcid();
    // Records the reference of the property-list entry itself, then each referenced element when
    // its value is an array; direct elements add nothing.
    void record_associated_files(const FoundResource& found) {
        if (found.entry.is_reference()) summary.associated_files.insert(found.entry.reference_id());
        if (!found.value.is_array()) return;
        for (std::size_t i = 0; i < found.value.size(); ++i) {
            const PdfObject item = found.value.at(i);
            if (item.is_reference()) summary.associated_files.insert(item.reference_id());
        }
    }
    // Whether the font is a Type 3 font, whose glyph procedures the show runs.
    Result<bool> record_font_use(const SelectedFont& font, std::int64_t rendering_mode,
                           const ByteString& shown);
    // The property list's /Lang tag under each grammar.
    void check_property_list_language(const StreamRun& run,
                                      const std::optional<std::string>& language) {
        // No /Lang string means nothing to check.
        if (!language) return;
        const std::string context = format_text("{} marked-content property list", run.context);
        const std::pair<LanguageGrammar, std::vector<RuleFailure>*> checks[] = {
            {LanguageGrammar::PdfA1, &summary.language_failures},
            {LanguageGrammar::PdfA23, &summary.language_failures_pdfa23},
            {LanguageGrammar::PdfUa1, &summary.language_failures_pdfua1},
        };
        // Each grammar is checked on its own, so one tag can add a failure to up to three lists.
        for (const auto& [grammar, list] : checks) {
            if (auto failure = language_tag_failure(*language, grammar, context, run.object_id)) {
                list->push_back(std::move(*failure));
            }
        }
    }
    // The answer depends on the open marked content and the current page, which a glyph's show key
    // does not capture.
    bool language_applies() {
        glyph_context_read_ = true;
        return marked_.language_applies(current_page_object_id_, inputs_.tagged_text_language,
                                        inputs_.catalog_has_language);
    }

    Status execute_xobject(StreamRun& run, const PdfObject& entry, XObjectUseKind role,
                           const std::string& context, const GraphicsState& state,
                           std::uint64_t depth);
    Status execute_pattern(StreamRun& run, const PdfObject& entry, const std::string& context,
                           const GraphicsState& state, std::uint64_t depth);
    Status execute_type3_glyphs(StreamRun& run, const SelectedFont& font, const ByteString& shown,
                                const GraphicsState& state, std::uint64_t depth);
    Status execute_type3_glyph(const SelectedFont& font, const PdfObject& entry,
                               const std::string& name, const ResourceContext& glyph_resources,
                               const GraphicsState& state, std::uint64_t depth, GlyphSlot& slot);
    Status execute_appearance_entry(const PdfObject& entry, const ResourceContext& resources,
                                    const std::string& context, std::uint64_t depth);
    // Fails once the run has made max_form_invocations form executions; with a limit of 0 the
    // first form fails.
    Status reserve_form_invocation();
    Result<bool> transparency_group_present(const PdfObject& dictionary);
    Result<bool> extgstate_has_transparency(const PdfObject& dictionary);
};

// Page numbers count from 1 and stop growing at UINT32_MAX.
Status ContentExecutor::run(const std::vector<PageEntry>& pages) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
        current_page_ = static_cast<std::uint32_t>(std::min<std::size_t>(i + 1, UINT32_MAX));
        current_page_object_id_ = pages[i].object_id();
        // Pages are executed strictly in order because per-page state (current page, its id) is
        // set just before each one.
        if (Status s = execute_page(pages[i]); !s) return s;
    }
    // The cache's running total, which also counts whatever else decoded through the same cache in
    // this validation.
    summary.decoded_content_bytes = cache_.total;
    return {};
}

// A page entry that does not resolve to a page is skipped without error.
Status ContentExecutor::execute_page(const PageEntry& entry) {
    const auto page = entry.resolve(document_);
    if (!page) return {};
    auto resources = inherited_page_resources(document_, *page, limits_);
    if (!resources) return std::move(resources).error();
    ResourceContext context;
    context.resources = *resources;
    context.page_resources = *resources;
    // A page without its own Resources key uses what it inherited, so names found there count as
    // inherited.
    context.resources_are_inherited = !page->has_key("Resources");
    context.inspect_pdfua_content = inputs_.inspect_pdfua_content;
    if (contains_key(*page, "AA")) summary.has_page_or_annotation_actions = true;

    const std::string page_context = format_text("page {}", current_page_);
    // A StreamRun only for recording the page group's colour space; it has no initial state
    // because it runs no operators.
    StreamRun group_run{context, page_context + "/Group", entry.object_id(), {}, nullptr};
    if (Status s = record_group_color_space(&group_run, *page, page_context + "/Group"); !s) {
        return s;
    }
    if (const auto contents = page->get("Contents")) {
        // Marked content left open by an earlier page or appearance must not count as enclosing
        // this page's content.
        marked_.clear();
        if (Status s = execute_contents(*contents, context, GraphicsState{}, page_context, 0); !s) {
            return s;
        }
    }

    auto annots = resolved_entry(document_, *page, "Annots", depth_limit());
    if (!annots) return std::move(annots).error();
    // Missing or non-array Annots ends the page's work successfully.
    if (!annots->has_value() || !(*annots)->is_array()) return {};
    const PdfObject& array = **annots;
    for (std::size_t index = 0; index < array.size(); ++index) {
        auto annotation = resolve_value(array.at(index));
        if (!annotation) return std::move(annotation).error();
        // Null or non-dictionary entries in Annots are skipped.
        if (!annotation->has_value() || !(*annotation)->is_dictionary()) continue;
        const PdfObject& annot = **annotation;
        summary.has_annotations = true;
        const auto subtype = resolved_name(document_, annot, "Subtype", depth_limit());
        if (!subtype) return std::move(subtype).error();
        if (*subtype == "Widget") summary.has_widget_annotations = true;
        if (contains_key(annot, "A") || contains_key(annot, "AA")) {
            summary.has_page_or_annotation_actions = true;
        }
        auto appearance = resolved_entry(document_, annot, "AP", depth_limit());
        if (!appearance) return std::move(appearance).error();
        if (!appearance->has_value() || !(*appearance)->is_dictionary()) continue;
        // Only the normal, rollover and down appearances are executed.
        for (const char* state : {"N", "R", "D"}) {
            const auto value = (*appearance)->get(state);
            if (!value) continue;
            // Each appearance starts with no open marked content.
            marked_.clear();
            const std::string ctx =
                format_text("page {}/annotation {}/appearance /{}", current_page_, index, state);
            // An appearance belongs to its annotation, which the structure tags as a whole;
            // its content is not checked for tagging and language like page content.
            ResourceContext appearance_context = context;
            appearance_context.inspect_pdfua_content = false;
            // Nor is it drawn inside the page's content, so it takes nothing from the
            // page's resources.
            appearance_context.resources.reset();
            appearance_context.page_resources.reset();
            appearance_context.resources_are_inherited = false;
            if (Status s = execute_appearance_entry(*value, appearance_context, ctx, 0); !s) {
                return s;
            }
        }
    }
    return {};
}

Status ContentExecutor::collect_content_streams(const PdfObject& value, std::uint64_t depth,
                                                std::vector<PdfObject>& streams) {
    // Tested before resolving, so a Contents value at depth beyond the limit fails even if it is a
    // plain stream.
    if (depth > depth_limit()) return PdfError::reference_depth(depth_limit());
    auto resolved = resolve_value(value);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return {};
    const PdfObject& object = **resolved;
    // Array elements are walked at one more depth: Contents [10 0 R 11 0 R] at depth 0 checks each
    // element at depth 1, and an array inside it at depth 2.
    if (object.is_array()) {
        for (std::size_t i = 0; i < object.size(); ++i) {
            if (Status s = collect_content_streams(object.at(i), depth + 1, streams); !s) return s;
        }
    } else if (object.is_stream()) {
        streams.push_back(object);
    }
    return {};
}

Status ContentExecutor::execute_contents(const PdfObject& value, const ResourceContext& resources,
                                         const GraphicsState& state, const std::string& context,
                                         std::uint64_t depth) {
    std::vector<PdfObject> streams;
    if (Status s = collect_content_streams(value, depth, streams); !s) return s;
    // A single stream is executed by itself so it keeps its object id and may use the
    // parsed-operation cache; an empty list comes here too and executes nothing.
    if (streams.size() == 1) {
        return execute_stream(streams.front(), resources, state, context, depth, false);
    }
    // The streams of a Contents array form one content stream: writers split them anywhere
    // between tokens, even inside an operation, so each part alone may not make sense.
    ByteString joined;
    for (const PdfObject& stream : streams) {
        auto decoded =
            decode_content_stream_cached(document_, stream, stream.own_id(), cache_, limits_);
        if (!decoded) return std::move(decoded).error();
        // The newline keeps tokens at a boundary apart: without it a stream ending in Q followed
        // by one starting with q would read as the one word Qq.
        joined += **decoded;
        joined += '\n';
    }
    // The joined bytes belong to no object, so they are never kept as parsed operations and their
    // findings carry no id.
    return execute_bytes(joined, std::nullopt, resources, state, context, depth, false);
}

Status ContentExecutor::execute_stream(const PdfObject& stream, const ResourceContext& resources,
                                       const GraphicsState& initial, const std::string& context,
                                       std::uint64_t depth, bool standalone_glyph) {
    auto decoded =
        decode_content_stream_cached(document_, stream, stream.own_id(), cache_, limits_);
    if (!decoded) return std::move(decoded).error();
    const auto id = stream.own_id();
    // A standalone glyph is never taken from the cache because its first tokens decide the
    // resources it runs with (see execute_bytes).
    if (id && !standalone_glyph) {
        if (const auto it = parsed_streams_.find(*id); it != parsed_streams_.end()) {
            // What the raw pass would add for these bytes is nothing, and there are no
            // inline images: only the operations remain to be executed.
            static const std::vector<InlineImage> kNoImages;
            // A fresh run still gets the caller's resources, context and state; only the parsing
            // is reused.
            StreamRun run{resources, context, id, {}, &initial};
            run.inline_images = &kNoImages;
            return execute_operations(it->second.operations, run, initial, context, depth);
        }
    }
    // Passing the shared pointer lets a kept ParsedStream hold the decoded bytes its operations
    // view.
    return execute_bytes(**decoded, id, resources, initial, context, depth, standalone_glyph,
                         &*decoded);
}

Status ContentExecutor::execute_bytes(ByteView bytes, std::optional<PdfObjectId> object_id,
                                      const ResourceContext& resources,
                                      const GraphicsState& initial, const std::string& context,
                                      std::uint64_t depth, bool standalone_glyph,
                                      const DecodedBytes* decoded) {
    // When inline images are found, their data is taken out and the ordinary content is parsed
    // without it.
    auto images = tokenize_inline_images(bytes);
    const ByteView ordinary = images.changed ? ByteView(images.ordinary_content) : bytes;

    // A glyph procedure that starts with d1 (after its numbers) describes only a shape: its
    // colour operators are ignored, the glyph takes the colour of the text.
    ResourceContext effective = resources;
    // Already-uncoloured resources stay uncoloured; only an undecided glyph procedure is
    // inspected.
    if (standalone_glyph && !resources.uncolored_type3_glyph) {
        std::uint64_t pos = 0;
        // Leading number-like tokens are skipped and the first other token decides: "0 0 0 0 10 10
        // d1" is a shape only, "750 0 d0" is not.
        while (auto token = next_content_token(ordinary, pos)) {
            pos = token->end;
            const ByteView word = ordinary.substr(token->start, token->end - token->start);
            const bool number =
                token->kind == ContentTokenKind::Bare &&
                std::all_of(word.begin(), word.end(), [](char c) {
                    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
                });
            if (number) continue;
            // Any other first token, or none at all, leaves the glyph coloured.
            effective.uncolored_type3_glyph = token->kind == ContentTokenKind::Bare && word == "d1";
            break;
        }
    }
    StreamRun run{effective, context, object_id, {}, &initial};
    run.inline_images = &images.images;

    // Every inline image of the stream is inspected here, in order, before any operator runs.
    for (const InlineImage& image : images.images) {
        const std::string image_context = context + "/inline image";
        // An uncoloured glyph takes its colour from the text, so its images select no colour
        // space.
        if (image.color_space && !effective.uncolored_type3_glyph) {
            auto selection =
                record_color_space(run, PdfObject::name(*image.color_space), image_context);
            if (!selection) return std::move(selection).error();
        }
        // Only the first place with an LZW-encoded inline image is kept; the same holds for the
        // next two findings.
        if (image.has_lzw && !summary.inline_image_lzw_context) {
            summary.inline_image_lzw_context = image_context;
        }
        if (image.has_invalid_pdfa2_filter &&
            !summary.stream_findings.inline_image_invalid_filter_context) {
            summary.stream_findings.inline_image_invalid_filter_context = image_context;
        }
        if (image.has_interpolate && !summary.inline_image_interpolate_context) {
            summary.inline_image_interpolate_context = image_context;
        }
        if (image.rendering_intent && !is_standard_rendering_intent(*image.rendering_intent)) {
            summary.invalid_rendering_intents.emplace(utf8_lossy(*image.rendering_intent),
                                                      image_context);
        }
    }
    ContentSyntaxFindings findings;
    // When the inspection returns false the stream's operations are neither parsed nor executed,
    // and the run goes on with the next content.
    if (!inspect_balanced_content_syntax(ordinary, context, findings)) return {};
    auto append = [](std::vector<RuleFailure>& to, std::vector<RuleFailure>& from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()),
                  std::make_move_iterator(from.end()));
    };
    // Whether the raw pass found anything in these bytes; a kept stream skips that pass on later
    // uses, which is right only when it would add nothing.
    const bool found_nothing =
        findings.overlong_strings.empty() && findings.overlong_strings_pdfa_2.empty() &&
        findings.underflow_reals_pdfa_2.empty() && findings.overlong_names.empty() &&
        !findings.has_odd_hex_string && !findings.has_non_hex_character;
    append(summary.implementation_limits.overlong_strings, findings.overlong_strings);
    append(summary.implementation_limits.overlong_strings_pdfa_2, findings.overlong_strings_pdfa_2);
    append(summary.implementation_limits.underflow_reals_pdfa_2, findings.underflow_reals_pdfa_2);
    append(summary.implementation_limits.overlong_names, findings.overlong_names);
    summary.stream_findings.has_odd_hex_string |= findings.has_odd_hex_string;
    summary.stream_findings.has_non_hex_character |= findings.has_non_hex_character;

    // When normalisation changes the bytes, the operations view this local buffer, so they cannot
    // be kept.
    const auto normalized = normalize_digit_suffixed_operators(ordinary);
    const ByteView parsed_bytes = normalized.changed ? ByteView(normalized.bytes) : ordinary;
    auto operations = parse_content_operations(parsed_bytes, depth_limit());

    // Kept only when the operations view the decoded bytes themselves and a later run of the
    // stream would differ in nothing but its operations (see execute_stream).
    const bool keep = decoded != nullptr && object_id && found_nothing && !images.changed &&
                      !normalized.changed && !standalone_glyph &&
                      cache_.streams.count(*object_id) != 0 &&
                      bytes.size() <= kParsedStreamLimit &&
                      parsed_bytes_ + bytes.size() <= kParsedTotalLimit;
    if (keep) {
        // Counted once, when kept; kept entries are never removed during the run.
        parsed_bytes_ += bytes.size();
        auto& entry = parsed_streams_
                          .emplace(*object_id, ParsedStream{*decoded, std::move(operations)})
                          .first->second;
        // Executes from the kept entry, since `operations` has been moved into it.
        return execute_operations(entry.operations, run, initial, context, depth);
    }
    return execute_operations(operations, run, initial, context, depth);
}

Status ContentExecutor::execute_operations(const ContentOperations& operations, StreamRun& run,
                                           const GraphicsState& initial,
                                           const std::string& context, std::uint64_t depth) {
    StreamRun& active = run;
    GraphicsState state = initial;
    std::vector<GraphicsState> stack;
    for (const ContentOperation& op : operations) {
        // Each operand that may exceed an implementation limit is checked before its operator
        // runs.
        for (const RawValue& operand : op.operands) {
            if (!operand_may_exceed_limits(operand)) continue;
            collect_operand_limit_findings(operand, context, op.op, run.object_id,
                                           summary.implementation_limits);
        }
        // Operators outside PDF 1.4 are recorded with the stream's context, recognised or not.
        if (!is_pdf_1_4_operator(op.op)) {
            summary.undefined_operators.emplace(utf8_lossy(op.op), context);
        }
        // The first failing operator ends the stream and the run.
        if (Status s = execute_operation(op, active, state, stack, depth); !s) return s;
    }
    // Inherited names are reported once per stream run, in sorted order: "page 2 refers to
    // resources inherited from its page: F1, GS0".
    if (!active.inherited_names.empty()) {
        std::string names;
        for (const auto& n : active.inherited_names) {
            if (!names.empty()) names += ", ";
            names += n;
        }
        record_finding(
            summary.inherited_resources,
            format_text("{} refers to resources inherited from its page: {}", context, names),
            active);
    }
    return {};
}

Result<ColorSpaceSelection> ContentExecutor::record_color_space(StreamRun& run,
                                                                const PdfObject& value,
                                                                const std::string& context) {
    // The colour operators name a device space thousands of times per page; what it resolves
    // to depends only on the stream's resources.
    constexpr std::size_t kNoDevice = 3;
    std::size_t device = kNoDevice;
    if (value.kind() == ObjectKind::Name) {
        if (const auto family = device_family(value)) device = static_cast<std::size_t>(*family);
    }
    if (device < run.device_selections.size()) {
        // A cached selection replays its recording, so each use still counts as a selection at
        // this context.
        const auto& known = run.device_selections[device];
        if (known) {
            if (known->page_consulted) page_resources_read_ = true;
            // An invalid selection recorded nothing the first time, so it records nothing now.
            if (known->selection.valid) {
                record_selected_color_space(
                    SelectedColorSpace{known->value, context, known->defaults});
            }
            return known->selection;
        }
    }
    // Cleared so this resolution's own page reads can be told apart: with the flag already true
    // and no page read here, it stays true while the selection is stored with page_consulted
    // false.
    const bool page_read_before = std::exchange(page_resources_read_, false);
    DeviceSelection remembered;
    auto selection = resolve_and_record_color_space(run, value, context, &remembered);
    const bool page_consulted = page_resources_read_;
    page_resources_read_ = page_read_before || page_consulted;
    // Only successful resolutions of device family names are cached; arrays and named resources
    // are resolved at every use.
    if (selection && device < run.device_selections.size()) {
        remembered.selection = *selection;
        remembered.page_consulted = page_consulted;
        const DefaultColorSpaces& defaults = remembered.defaults;
        if (remembered.value.kind() == ObjectKind::Name && !defaults.gray && !defaults.rgb &&
            !defaults.cmyk) {
            // Kept only for a plain selection, for the fast path in color_operation.
            remembered.plain_family = device_family(remembered.value);
        }
        run.device_selections[device] = std::move(remembered);
    }
    return selection;
}

Result<ColorSpaceSelection> ContentExecutor::resolve_and_record_color_space(
    StreamRun& run, const PdfObject& value, const std::string& context,
    DeviceSelection* remember) {
    // Names are looked up through this run's resources, with Default spaces substituted for device
    // spaces.
    auto resolved = resolve_color_space(document_, color_space_lookup(run), value, depth_limit());
    if (!resolved) return std::move(resolved).error();
    ColorSpaceSelection selection;
    // An invalid space records nothing and leaves `remember` untouched.
    if (!resolved->valid) return selection;
    selection.valid = true;
    const PdfObject& space = resolved->value;
    // Both the bare Pattern name and a [/Pattern base] array select patterns.
    if (space.is_name("Pattern")) selection.is_pattern = true;
    if (space.is_array() && space.size() > 0) {
        const PdfObject family = space.at(0);
        if (family.is_name("Pattern")) selection.is_pattern = true;
        // An ICCBased space is CMYK when its stream's /N is 4; a missing /N or a stream without a
        // dictionary is not.
        if (family.is_name("ICCBased") && space.size() > 1) {
            auto stream = resolve_value(space.at(1));
            if (!stream) return std::move(stream).error();
            if (stream->has_value() && (*stream)->has_dictionary()) {
                auto n = resolved_integer(document_, **stream, "N", depth_limit());
                if (!n) return std::move(n).error();
                selection.is_icc_cmyk = *n == 4;
            }
        }
    }
    if (remember) {
        remember->value = space;
        remember->defaults = resolved->defaults;
    }
    // Deduplication, if any, happens inside record_selected_color_space.
    record_selected_color_space(SelectedColorSpace{space, context, std::move(resolved->defaults)});
    return selection;
}

// Once per stream run: whichever painting operator first needs the initial colour resolves it.
Status ContentExecutor::record_initial_gray(StreamRun& run) {
    if (run.initial_gray_recorded) return {};
    run.initial_gray_recorded = true;
    auto resolved = resolve_color_space(document_, color_space_lookup(run),
                                        PdfObject::name("DeviceGray"), depth_limit());
    if (!resolved) return std::move(resolved).error();
    // With no Default space applied only the summary flag is set; otherwise the substituted space
    // is recorded at a context ending in /DefaultGray.
    if (resolved->applied_defaults == 0) {
        summary.uses_default_gray = true;
        return {};
    }
    record_selected_color_space(SelectedColorSpace{
        resolved->value, format_text("{}/DefaultGray", run.context), std::move(resolved->defaults)});
    return {};
}

// `run` must not be null. Only a dictionary /Group with a /CS entry records anything.
Status ContentExecutor::record_group_color_space(StreamRun* run, const PdfObject& dictionary,
                                                 const std::string& context) {
    auto group = resolved_entry(document_, dictionary, "Group", depth_limit());
    if (!group) return std::move(group).error();
    if (!group->has_value() || !(*group)->is_dictionary()) return {};
    const auto cs = (*group)->get("CS");
    if (!cs) return {};
    auto selection = record_color_space(*run, *cs, context);
    if (!selection) return std::move(selection).error();
    return {};
}

// An MCID marks every form on the stack, outer ones included: page, form A, form B with a BDC
// carrying an MCID marks both A and B.
void ContentExecutor::record_form_mcid() {
    if (!form_stack_.empty()) glyph_context_read_ = true;
    for (const PdfObjectId& id : form_stack_) summary.form_xobjects[id].contains_mcid = true;
}

Result<bool> ContentExecutor::record_font_use(const SelectedFont& font,
                                              std::int64_t rendering_mode,
                                              const ByteString& shown) {
    // The run records the page and the marked content around it.
    glyph_context_read_ = true;
    // The font's first use adds its FontUse and reads its Subtype; later uses only add text.
    auto it = font_indices_.find(font.key);
    if (it == font_indices_.end()) {
        // Read as the font rules read it (and as the Type 3 execution that follows every show
        // reads it, with the same error): only a Type 0 font decodes multi-byte codes.
        bool single_byte_codes = false;
        bool type3 = false;
        if (font.object.is_dictionary()) {
            auto subtype = resolved_name(document_, font.object, "Subtype", depth_limit());
            if (!subtype) return std::move(subtype).error();
            // A font without a Subtype, or that is not a dictionary, takes the multi-byte path,
            // where every show is kept whole.
            single_byte_codes = subtype->has_value() && **subtype != "Type0";
            type3 = *subtype == "Type3";
        }
        FontUse use;
        use.key = font.key;
        use.object = font.object;
        use.description = font.description;
        use.rendering_mode = rendering_mode;
        use.first_page_object_id = current_page_object_id_;
        summary.fonts.push_back(std::move(use));
        FontRecording recording;
        recording.index = summary.fonts.size() - 1;
        recording.single_byte_codes = single_byte_codes;
        recording.type3 = type3;
        it = font_indices_.emplace(font.key, std::move(recording)).first;
    }
    FontRecording& recording = it->second;
    FontUse& use = summary.fonts[recording.index];
    FontTextRun text_run;
    text_run.invisible = rendering_mode == 3;
    text_run.actual_text_present = marked_.actual_text_present();
    text_run.page_object_id = current_page_object_id_;
    text_run.marked_content_id = marked_.innermost_mcid();
    // Multi-byte fonts keep every show in full, each as a text run of its own.
    if (!recording.single_byte_codes) {
        use.shown_bytes += shown;
        text_run.shown_bytes = shown;
        use.text_runs.push_back(std::move(text_run));
        return recording.type3;
    }
    // Page and marked-content id matter only to a run outside /ActualText that has both.
    const bool located = !text_run.actual_text_present && text_run.page_object_id &&
                         text_run.marked_content_id;
    FontRecording::RunKey key{text_run.invisible, text_run.actual_text_present,
                              located ? text_run.page_object_id : std::nullopt,
                              located ? text_run.marked_content_id : std::nullopt};
    auto run = recording.runs.find(key);
    if (run == recording.runs.end()) {
        // An unlocated run drops its page and MCID so a merged run carries no location that
        // belongs to one show only.
        if (!located) {
            text_run.page_object_id.reset();
            text_run.marked_content_id.reset();
        }
        use.text_runs.push_back(std::move(text_run));
        run = recording.runs.emplace(std::move(key), FontRecording::Run{use.text_runs.size() - 1, {}})
                  .first;
    }
    // Codes as a set: a page of text adds only bytes no earlier show had. A run's bytes are
    // all in its font's set as well, since both sets grow only here, so a byte the run has
    // already costs one test: most glyphs of a page of text are such bytes.
    std::bitset<256>& run_seen = run->second.shown;
    ByteString& run_bytes = use.text_runs[run->second.index].shown_bytes;
    // Shows "abca" then "bd" under one key give the run "abcd": the second a is skipped by the run
    // set, and b costs one test.
    for (const char c : shown) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (run_seen[byte]) continue;
        run_seen[byte] = true;
        run_bytes += c;
        if (recording.shown[byte]) continue;
        recording.shown[byte] = true;
        use.shown_bytes += c;
    }
    return recording.type3;
}

Status ContentExecutor::reserve_form_invocation() {
    // Checked before counting, so the invocation that would exceed the limit fails with
    // FormInvocationLimit and is not counted.
    if (form_invocations_ >= limits_.max_form_invocations) {
        return PdfError::form_invocation_limit(limits_.max_form_invocations);
    }
    ++form_invocations_;
    return {};
}

// True only for a dictionary /Group whose /S is Transparency.
Result<bool> ContentExecutor::transparency_group_present(const PdfObject& dictionary) {
    auto group = resolved_entry(document_, dictionary, "Group", depth_limit());
    if (!group) return std::move(group).error();
    if (!group->has_value() || !(*group)->is_dictionary()) return false;
    auto s = resolved_name(document_, **group, "S", depth_limit());
    if (!s) return std::move(s).error();
    return *s == "Transparency";
}

Result<bool> ContentExecutor::extgstate_has_transparency(const PdfObject& dictionary) {
    // A numeric constant alpha below 1 for stroking or filling means transparency; a non-numeric
    // value is ignored.
    for (const char* key : {"CA", "ca"}) {
        auto value = resolved_entry(document_, dictionary, key, depth_limit());
        if (!value) return std::move(value).error();
        if (value->has_value()) {
            const auto n = (*value)->as_number();
            if (n && *n < 1) return true;
        }
    }
    auto mask = resolved_entry(document_, dictionary, "SMask", depth_limit());
    if (!mask) return std::move(mask).error();
    // Any soft mask other than null or /None.
    if (mask->has_value() && !(*mask)->is_null() && !(*mask)->is_name("None")) return true;
    auto blend = resolved_name(document_, dictionary, "BM", depth_limit());
    if (!blend) return std::move(blend).error();
    // Any blend mode other than Normal or Compatible; no /BM means none.
    return blend->has_value() && *blend != "Normal" && *blend != "Compatible";
}

namespace {

// Null when the operand is missing or is not a name.
const RawName* name_operand(const ContentOperation& op, std::size_t index) {
    return index < op.operands.size() ? op.operands[index].name() : nullptr;
}

}  // namespace

// Each operator goes to the handler of its family; operators this executor has no use for
// (path construction, text positioning, the colour values themselves) record nothing.
Status ContentExecutor::execute_operation(const ContentOperation& op, StreamRun& run,
                                          GraphicsState& state, std::vector<GraphicsState>& stack,
                                          std::uint64_t depth) {
    // The operator's code is computed once; each case is a compile-time code, so the switch does
    // no string comparisons.
    const std::uint32_t code = operator_code(op.op);
    switch (code) {
        case operator_code_of("q"):
        case operator_code_of("Q"):
        case operator_code_of("gs"):
        case operator_code_of("ri"):
            return graphics_state_operation(code, op, run, state, stack);
        case operator_code_of("g"):
        case operator_code_of("G"):
        case operator_code_of("rg"):
        case operator_code_of("RG"):
        case operator_code_of("k"):
        case operator_code_of("K"):
        case operator_code_of("cs"):
        case operator_code_of("CS"):
        case operator_code_of("scn"):
        case operator_code_of("SCN"):
            return color_operation(code, op, run, state, depth);
        case operator_code_of("f"):
        case operator_code_of("F"):
        case operator_code_of("f*"):
        case operator_code_of("B"):
        case operator_code_of("B*"):
        case operator_code_of("b"):
        case operator_code_of("b*"):
        case operator_code_of("S"):
        case operator_code_of("s"):
        case operator_code_of("sh"):
            return painting_operation(code, op, run, state);
        case operator_code_of("Tf"):
        case operator_code_of("Tr"):
        case operator_code_of("Tj"):
        case operator_code_of("TJ"):
        case operator_code_of("'"):
        case operator_code_of("\""):
            return text_operation(code, op, run, state, depth);
        case operator_code_of("Do"):
        case operator_code_of("BI"):
            return xobject_operation(code, op, run, state, depth);
        case operator_code_of("BMC"):
        case operator_code_of("BDC"):
        case operator_code_of("DP"):
        case operator_code_of("EMC"):
            return marked_content_operation(code, op, run);
        default:
            return {};
    }
}

Status ContentExecutor::graphics_state_operation(std::uint32_t code, const ContentOperation& op,
                                                 StreamRun& run, GraphicsState& state,
                                                 std::vector<GraphicsState>& stack) {
    const auto& operands = op.operands;
    const bool uncolored = run.resources.uncolored_type3_glyph;
    switch (code) {
        case operator_code_of("q"): {
            // A q or Q with operands is malformed and ignored.
            if (!operands.empty()) return {};
            // Nesting deeper than max_reference_depth is an error that ends the whole run, not a
            // finding.
            if (stack.size() >= depth_limit()) return PdfError::reference_depth(depth_limit());
            stack.push_back(state);
            if (stack.size() > kGraphicsNestingFindingDepth) {
                record_finding(summary.excessive_graphics_state_nesting,
                               format_text("{} reaches graphics-state nesting depth {}",
                                           run.context, stack.size()),
                               run);
            }
            return {};
        }
        case operator_code_of("Q"): {
            if (!operands.empty()) return {};
            // An unbalanced Q leaves the state as it is.
            if (!stack.empty()) {
                state = std::move(stack.back());
                stack.pop_back();
            }
            return {};
        }
        case operator_code_of("gs"): {
            if (operands.size() != 1 || !name_operand(op, 0)) return {};
            const ByteString& key = name_operand(op, 0)->bytes;
            auto found = resource(run, "ExtGState", key);
            if (!found) return std::move(found).error();
            if (!found->has_value() || !(*found)->value.is_dictionary()) return {};
            const PdfObject& dict = (*found)->value;
            // Recorded before the transparency test and before the uncoloured check, so glyphs
            // that describe only their shape still list the ExtGState.
            summary.extgstates.push_back(ExtGStateUse{
                dict, resource_key((*found)->entry,
                                   format_text("{}/ExtGState /{}", run.context, utf8_lossy(key)))});
            auto transparent = extgstate_has_transparency(dict);
            if (!transparent) return std::move(transparent).error();
            if (*transparent) mark_page_transparent();
            // A glyph that describes only its shape takes every colour-related parameter from the
            // text it draws, overprinting included (ISO 32000-1 9.6.5).
            if (uncolored) return {};
            auto op_stroke = resolved_bool(document_, dict, "OP", depth_limit());
            if (!op_stroke) return std::move(op_stroke).error();
            auto op_fill = resolved_bool(document_, dict, "op", depth_limit());
            if (!op_fill) return std::move(op_fill).error();
            // A missing OP leaves the stroking overprint unchanged.
            if (*op_stroke) state.stroking_overprint = **op_stroke;
            // Without op, OP sets the overprint for painting other than stroking as well
            // (ISO 32000-1 Table 58).
            if (*op_fill) {
                state.nonstroking_overprint = **op_fill;
            } else if (*op_stroke) {
                state.nonstroking_overprint = **op_stroke;
            }
            auto opm = resolved_integer(document_, dict, "OPM", depth_limit());
            if (!opm) return std::move(opm).error();
            // A missing OPM leaves the mode unchanged.
            if (*opm) state.overprint_mode = **opm;
            return {};
        }
        case operator_code_of("ri"): {
            if (operands.size() != 1 || !name_operand(op, 0)) return {};
            const ByteString& intent = name_operand(op, 0)->bytes;
            if (!is_standard_rendering_intent(intent)) {
                summary.invalid_rendering_intents.emplace(utf8_lossy(intent), run.context);
            }
            return {};
        }
        default:
            return {};
    }
}

// Colour operators select a space, or a pattern to paint with; a glyph that describes only
// its shape takes its colour from the text it draws, so inside one they select nothing.
Status ContentExecutor::color_operation(std::uint32_t code, const ContentOperation& op,
                                        StreamRun& run, GraphicsState& state, std::uint64_t depth) {
    if (run.resources.uncolored_type3_glyph) return {};
    const ByteView name = op.op;
    const auto& operands = op.operands;
    switch (code) {
        case operator_code_of("g"):
        case operator_code_of("G"):
        case operator_code_of("rg"):
        case operator_code_of("RG"):
        case operator_code_of("k"):
        case operator_code_of("K"): {
            // Setting bit 0x20 lower-cases the first letter, so RG and rg both give 'r', K and k
            // give 'k'.
            const char family = static_cast<char>(name[0] | 0x20);
            const ByteView default_name = family == 'g'   ? "DefaultGray"
                                          : family == 'r' ? "DefaultRGB"
                                                          : "DefaultCMYK";
            const ByteView device_name = family == 'g'   ? "DeviceGray"
                                         : family == 'r' ? "DeviceRGB"
                                                         : "DeviceCMYK";
            const DeviceFamily device = family == 'g'   ? DeviceFamily::Gray
                                        : family == 'r' ? DeviceFamily::Rgb
                                                        : DeviceFamily::Cmyk;
            // Pages set colours thousands of times; once the stream's selection of this
            // family is known and recording it again would add nothing, no context is built.
            std::optional<ColorSpaceSelection> selection;
            const auto& known = run.device_selections[static_cast<std::size_t>(device)];
            // The fast path applies when this family's selection is cached and recording it again
            // would add nothing: it is invalid, or plain and already recorded, and not every place
            // is kept.
            if (known && !inputs_.keep_occurrences &&
                (!known->selection.valid ||
                 (known->plain_family &&
                  plain_device_families_.test(static_cast<std::size_t>(*known->plain_family))))) {
                if (known->page_consulted) page_resources_read_ = true;
                selection = known->selection;
            } else {
                auto recorded =
                    record_color_space(run, PdfObject::name(device_name),
                                       format_text("{}/{}", run.context, default_name));
                if (!recorded) return std::move(recorded).error();
                selection = *recorded;
            }
            // The device space these operators select is replaced by its Default space, which
            // for k and K may be an ICCBased CMYK space.
            const bool stroking = name[0] >= 'A' && name[0] <= 'Z';
            if (stroking) {
                state.stroking_color_space_selected = true;
                state.stroking_pattern = false;
                state.stroking_icc_cmyk = selection->is_icc_cmyk;
            } else {
                state.nonstroking_color_space_selected = true;
                state.nonstroking_pattern = false;
                state.nonstroking_icc_cmyk = selection->is_icc_cmyk;
            }
            return {};
        }
        case operator_code_of("cs"):
        case operator_code_of("CS"): {
            // A cs or CS without a single name operand is ignored.
            if (operands.size() != 1 || !name_operand(op, 0)) return {};
            auto selection = record_color_space(run, PdfObject::name(name_operand(op, 0)->bytes),
                                                format_text("{}/{}", run.context, name));
            if (!selection) return std::move(selection).error();
            // Naming no colour space is an error that leaves the current one in place.
            if (!selection->valid) return {};
            if (code == operator_code_of("CS")) {
                state.stroking_pattern = selection->is_pattern;
                state.stroking_icc_cmyk = selection->is_icc_cmyk;
                state.stroking_color_space_selected = true;
            } else {
                state.nonstroking_pattern = selection->is_pattern;
                state.nonstroking_icc_cmyk = selection->is_icc_cmyk;
                state.nonstroking_color_space_selected = true;
            }
            return {};
        }
        case operator_code_of("scn"):
        case operator_code_of("SCN"): {
            // The pattern name is the last operand; an scn ending in a number sets only a colour
            // and runs nothing.
            if (operands.empty() || !operands.back().name()) return {};
            const bool pattern = code == operator_code_of("SCN") ? state.stroking_pattern
                                                                 : state.nonstroking_pattern;
            // Only a current Pattern space makes the name a pattern; otherwise nothing is looked
            // up.
            if (!pattern) return {};
            const ByteString& pattern_name = operands.back().name()->bytes;
            auto found = resource(run, "Pattern", pattern_name);
            if (!found) return std::move(found).error();
            if (!found->has_value()) return {};
            return execute_pattern(
                run, (*found)->entry,
                format_text("{}/Pattern /{}", run.context, utf8_lossy(pattern_name)), state, depth);
        }
        default:
            return {};
    }
}

Status ContentExecutor::painting_operation(std::uint32_t code, const ContentOperation& op,
                                           StreamRun& run, GraphicsState& state) {
    const auto& operands = op.operands;
    const bool pdfua = run.resources.inspect_pdfua_content;
    if (code == operator_code_of("sh")) {
        // Inside an uncoloured glyph a shading selects no colour and is not looked up.
        if (operands.size() != 1 || !name_operand(op, 0) || run.resources.uncolored_type3_glyph) {
            return {};
        }
        const ByteString& key = name_operand(op, 0)->bytes;
        auto found = resource(run, "Shading", key);
        if (!found) return std::move(found).error();
        if (!found->has_value()) return {};
        // Recorded once the name is found, even when the shading is not a dictionary.
        if (pdfua) record_untagged_content(run, "shading");
        if (!(*found)->value.has_dictionary()) return {};
        if (const auto cs = (*found)->value.get("ColorSpace")) {
            auto selection = record_color_space(
                run, *cs, format_text("{}/Shading /{}", run.context, utf8_lossy(key)));
            if (!selection) return std::move(selection).error();
        }
        return {};
    }
    // Painting operators with operands are malformed and ignored.
    if (!operands.empty()) return {};
    // f, F and f* fill, S and s stroke, B, B*, b and b* do both.
    const bool filling = code != operator_code_of("S") && code != operator_code_of("s");
    const bool stroking = code != operator_code_of("f") && code != operator_code_of("F") &&
                          code != operator_code_of("f*");
    // Painting on a side whose space was never selected uses the initial gray: S with nothing
    // selected records it, once per stream run.
    if ((filling && !state.nonstroking_color_space_selected) ||
        (stroking && !state.stroking_color_space_selected)) {
        if (Status s = record_initial_gray(run); !s) return s;
    }
    record_icc_cmyk_overprint(run, state, filling, stroking);
    if (pdfua) record_untagged_content(run, "path painting");
    return {};
}

Status ContentExecutor::text_operation(std::uint32_t code, const ContentOperation& op,
                                       StreamRun& run, GraphicsState& state, std::uint64_t depth) {
    const auto& operands = op.operands;
    const bool pdfua = run.resources.inspect_pdfua_content;
    switch (code) {
        case operator_code_of("Tf"): {
            if (operands.size() != 2 || !name_operand(op, 0)) return {};
            const ByteString& key = name_operand(op, 0)->bytes;
            auto found = resource(run, "Font", key);
            if (!found) return std::move(found).error();
            // An unknown font clears the current one, so later shows record no font use.
            if (!found->has_value()) {
                state.font.reset();
                return {};
            }
            const PdfObject& entry = (*found)->entry;
            SelectedFont font;
            font.object = (*found)->value;
            if (entry.is_reference()) {
                // Indirect fonts share one key across all content that uses the object.
                font.key = ResourceKey::indirect(entry.reference_id());
                font.description = "font object " + id_text(entry.reference_id());
            } else {
                // Direct fonts are told apart by name within their content.
                const std::string font_context = format_text("{}/Font", run.context);
                // A direct font /F1 on page 1 gets the key "page 1/Font /F1", so each content
                // stream's direct fonts count apart.
                font.key =
                    ResourceKey::direct(format_text("{} /{}", font_context, utf8_lossy(key)));
                font.description =
                    format_text("direct font /{} in {}", utf8_lossy(key), font_context);
            }
            state.font = std::move(font);
            return {};
        }
        case operator_code_of("Tr"): {
            if (operands.size() != 1) return {};
            // A non-integer operand leaves the mode unchanged; integers beyond the int64 range are
            // clamped.
            if (const auto v = operands[0].integer()) {
                state.rendering_mode =
                    static_cast<std::int64_t>(std::clamp<RawInteger>(*v, INT64_MIN, INT64_MAX));
            }
            return {};
        }
        case operator_code_of("Tj"):
        case operator_code_of("TJ"):
        case operator_code_of("'"):
        case operator_code_of("\""): {
            // Checked before the shown bytes are collected, so even an empty show records the
            // initial gray.
            if (!state.nonstroking_color_space_selected) {
                if (Status s = record_initial_gray(run); !s) return s;
            }
            ByteString shown;
            collect_shown_text_bytes(operands, shown);
            // An empty show records no font use, tagging or language finding.
            if (shown.empty()) return {};
            // Glyphs are filled, stroked or both as the text rendering mode says; a Type 3 glyph
            // paints through its own procedure, which is judged as it runs.
            const std::int64_t mode = state.rendering_mode;
            // Modes 3 and 7 neither fill nor stroke, so they cannot raise the overprint finding.
            const bool fills_glyphs = mode == 0 || mode == 2 || mode == 4 || mode == 6;
            const bool strokes_glyphs = mode == 1 || mode == 2 || mode == 5 || mode == 6;
            if (overprints_icc_cmyk(state, fills_glyphs, strokes_glyphs)) {
                bool type3 = false;
                // A Type 3 font paints through its glyph procedures, which report overprinting
                // themselves.
                if (state.font && state.font->object.has_dictionary()) {
                    auto subtype =
                        resolved_name(document_, state.font->object, "Subtype", depth_limit());
                    if (!subtype) return std::move(subtype).error();
                    type3 = *subtype == "Type3";
                }
                if (!type3) record_icc_cmyk_overprint(run, state, fills_glyphs, strokes_glyphs);
            }
            if (pdfua && !marked_.inside_artifact()) {
                if (!language_applies()) {
                    push_finding_parts(
                        summary.text_language_failures,
                        {run.context, " text has no local, inherited, or catalog /Lang"},
                        run.object_id, summarise_findings());
                }
                record_untagged_content(run, "text");
            }
            if (state.font) {
                // Recording happens before glyph execution, and a font that is not Type 3 ends the
                // show here.
                auto type3 = record_font_use(*state.font, state.rendering_mode, shown);
                if (!type3) return std::move(type3).error();
                if (!*type3) return {};
                return execute_type3_glyphs(run, *state.font, shown, state, depth);
            }
            return {};
        }
        default:
            return {};
    }
}

Status ContentExecutor::xobject_operation(std::uint32_t code, const ContentOperation& op,
                                          StreamRun& run, GraphicsState& state,
                                          std::uint64_t depth) {
    const auto& operands = op.operands;
    const bool pdfua = run.resources.inspect_pdfua_content;
    if (code == operator_code_of("BI")) {
        // The index advances at each BI whether or not an image matches it.
        const std::size_t index = run.next_inline_image++;
        const bool stencil = run.inline_images != nullptr && index < run.inline_images->size() &&
                             (*run.inline_images)[index].image_mask;
        // A stencil mask paints with the current fill colour (ISO 32000-1 8.9.6.2).
        if (stencil && !state.nonstroking_color_space_selected) {
            if (Status s = record_initial_gray(run); !s) return s;
        }
        // Recorded only for a BI with no operands.
        if (pdfua && operands.empty()) record_untagged_content(run, "inline image");
        return {};
    }
    // A Do without a single name operand is ignored, as is a name the resources lack.
    if (operands.size() != 1 || !name_operand(op, 0)) return {};
    const ByteString& key = name_operand(op, 0)->bytes;
    auto found = resource(run, "XObject", key);
    if (!found) return std::move(found).error();
    if (!found->has_value()) return {};
    return execute_xobject(run, (*found)->entry, XObjectUseKind::Painted,
                           format_text("{}/XObject /{}", run.context, utf8_lossy(key)), state,
                           depth);
}

Status ContentExecutor::marked_content_operation(std::uint32_t code, const ContentOperation& op,
                                                 StreamRun& run) {
    const auto& operands = op.operands;
    const bool pdfua = run.resources.inspect_pdfua_content;
    switch (code) {
        case operator_code_of("BMC"): {
            // A BMC without its tag is ignored and opens nothing.
            if (operands.empty()) return {};
            MarkedContent m;
            m.is_artifact = operands[0].is_name("Artifact");
            if (m.is_artifact) record_artifact_if_nested(run);
            marked_.push(m);
            return {};
        }
        case operator_code_of("EMC"): {
            marked_.pop();
            return {};
        }
        case operator_code_of("BDC"):
        case operator_code_of("DP"): {
            // A BDC or DP needs a tag and a property list; with fewer operands nothing is opened.
            if (operands.size() < 2) return {};
            PropertyList properties;
            const RawValue& last = operands.back();
            // An inline dictionary is read directly; a name is looked up under Properties.
            if (const RawDictionary* d = last.dictionary()) {
                properties.inline_dictionary = d;
            } else if (const RawName* n = last.name()) {
                auto found = resource(run, "Properties", n->bytes);
                if (!found) return std::move(found).error();
                if (found->has_value() && (*found)->value.is_dictionary()) {
                    properties.resource = (*found)->value;
                }
                // /AF /Name BDC: the property list is an array of /Filespec dictionaries, which
                // the sequence associates with its content (ISO 19005-3 6.8).
                if (found->has_value() && code == operator_code_of("BDC") &&
                    operands[0].is_name("AF")) {
                    record_associated_files(**found);
                }
            }
            const auto language = properties.language_text(document_, depth_limit());
            check_property_list_language(run, language);
            // DP only marks a point, so after the language check it opens no sequence.
            if (code == operator_code_of("DP")) return {};
            MarkedContent m;
            m.is_artifact = operands[0].is_name("Artifact");
            if (m.is_artifact) record_artifact_if_nested(run);
            m.actual_text_present = properties.has("ActualText");
            const bool alt = properties.has("Alt");
            const bool expansion = properties.has("E");
            // A /Lang that is not a string names no language; a malformed tag still does, and is
            // reported as malformed.
            m.lang_present = language.has_value();
            // An inline MCID is used only when it is an integer, clamped to the int64 range.
            if (properties.inline_dictionary) {
                if (const RawValue* mcid = last.dictionary_value("MCID")) {
                    if (const auto v = mcid->integer()) {
                        m.mcid = static_cast<std::int64_t>(
                            std::clamp<RawInteger>(*v, INT64_MIN, INT64_MAX));
                    }
                }
            } else if (properties.resource) {
                auto mcid =
                    resolved_integer(document_, *properties.resource, "MCID", depth_limit());
                if (!mcid) return std::move(mcid).error();
                // A named property list's MCID is resolved, and absent when missing.
                m.mcid = *mcid;
            }
            if (pdfua && operands[0].is_name("Span") && !marked_.inside_artifact() &&
                !m.lang_present) {
                // Pushed and popped so language_applies sees the span's own MCID, then the stack
                // is back as it was.
                marked_.push(m);  // the span's own MCID counts for the language test
                const bool language = language_applies();
                marked_.pop();
                if (!language) {
                    if (m.actual_text_present) {
                        record_finding(
                            summary.span_actual_text_language_failures,
                            format_text("{} Span marked content /ActualText has no local, "
                                        "inherited, or catalog /Lang",
                                        run.context),
                            run);
                    }
                    if (alt) {
                        record_finding(summary.span_alt_text_language_failures,
                                       format_text("{} Span marked content /Alt has no local, "
                                                   "inherited, or catalog /Lang",
                                                   run.context),
                                       run);
                    }
                    if (expansion) {
                        record_finding(summary.span_expansion_text_language_failures,
                                       format_text("{} Span marked content /E has no local, "
                                                   "inherited, or catalog /Lang",
                                                   run.context),
                                       run);
                    }
                }
            }
            // Only content with an MCID counts as tagged content.
            if (m.mcid) {
                record_form_mcid();
                m.is_tagged_content = true;
                record_tagged_content_if_nested_in_artifact(run);
            }
            marked_.push(m);
            return {};
        }
        default:
            return {};
    }
}

Status ContentExecutor::execute_xobject(StreamRun& run, const PdfObject& entry, XObjectUseKind role,
                                        const std::string& context, const GraphicsState& state,
                                        std::uint64_t depth) {
    // XObject counts, form invocations and the forms being executed are the whole run's.
    glyph_context_read_ = true;
    // Checked after marking the context read, so a failing nested run still marks it.
    if (depth > depth_limit()) return PdfError::reference_depth(depth_limit());
    auto resolved = resolve_value(entry);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return {};
    const PdfObject& object = **resolved;
    // The key tells uses of the same XObject apart from direct ones by context.
    const ResourceKey key = resource_key(entry, context);
    XObjectUse& use = summary.xobjects[key];
    // The first use, in whatever role, fixes the object and page recorded.
    if (use.occurrences == 0) {
        use.key = key;
        use.object = object;
        use.first_page_object_id = current_page_object_id_;
    }
    // Saturates rather than wrapping, so very many uses cannot reset the count.
    use.occurrences = saturating_add(use.occurrences, 1);
    switch (role) {
        case XObjectUseKind::Painted:
            use.painted = true;
            break;
        case XObjectUseKind::Appearance:
            use.appearance = true;
            break;
        case XObjectUseKind::Alternate:
            use.alternate = true;
            break;
        case XObjectUseKind::ExplicitMask:
            use.explicit_mask = true;
            break;
        case XObjectUseKind::SoftMask:
            use.soft_mask = true;
            break;
    }
    if (!object.has_dictionary()) return {};
    auto subtype = resolved_name(document_, object, "Subtype", depth_limit());
    if (!subtype) return std::move(subtype).error();
    std::optional<ByteString> kind = *subtype;
    // An appearance stream without a Subtype is executed as a form.
    if (!kind && object.is_stream() && role == XObjectUseKind::Appearance) kind = "Form";

    if (kind == "Image") {
        if (run.resources.inspect_pdfua_content && role == XObjectUseKind::Painted) {
            record_untagged_content(run, "image XObject");
        }
        auto smask = has_non_null_entry(document_, object, "SMask", depth_limit());
        if (!smask) return std::move(smask).error();
        if (*smask) mark_page_transparent();
        auto image_mask = resolved_bool(document_, object, "ImageMask", depth_limit());
        if (!image_mask) return std::move(image_mask).error();
        // Only painted and alternate images that are not stencil masks record their colour space.
        const bool records_space = role != XObjectUseKind::Appearance &&
                                   role != XObjectUseKind::ExplicitMask &&
                                   role != XObjectUseKind::SoftMask && *image_mask != true;
        // A stencil mask paints with the current fill colour (ISO 32000-1 8.9.6.2).
        if (role == XObjectUseKind::Painted && *image_mask == true &&
            !state.nonstroking_color_space_selected) {
            if (Status s = record_initial_gray(run); !s) return s;
        }
        if (records_space && !run.resources.uncolored_type3_glyph) {
            if (const auto cs = object.get("ColorSpace")) {
                auto selection = record_color_space(run, *cs, context);
                if (!selection) return std::move(selection).error();
            }
        }
        // Masks that resolve to streams are executed as XObjects one level deeper, with the
        // image's context and /Mask or /SMask appended.
        for (const auto& [mask_key, mask_role] :
             {std::pair<const char*, XObjectUseKind>{"Mask", XObjectUseKind::ExplicitMask},
              {"SMask", XObjectUseKind::SoftMask}}) {
            const auto mask = object.get(mask_key);
            if (!mask) continue;
            auto mask_object = resolve_value(*mask);
            if (!mask_object) return std::move(mask_object).error();
            if (!mask_object->has_value() || !(*mask_object)->is_stream()) continue;
            if (Status s =
                    execute_xobject(run, *mask, mask_role, format_text("{}/{}", context, mask_key),
                                    state, depth + 1);
                !s) {
                return s;
            }
        }
        auto alternates = resolved_entry(document_, object, "Alternates", depth_limit());
        if (!alternates) return std::move(alternates).error();
        // Each alternate with an /Image entry is executed as its own use, one level deeper.
        if (alternates->has_value() && (*alternates)->is_array()) {
            const PdfObject& list = **alternates;
            for (std::size_t i = 0; i < list.size(); ++i) {
                auto alternate = resolve_value(list.at(i));
                if (!alternate) return std::move(alternate).error();
                if (!alternate->has_value() || !(*alternate)->is_dictionary()) continue;
                const auto image = (*alternate)->get("Image");
                if (!image) continue;
                if (Status s = execute_xobject(run, *image, XObjectUseKind::Alternate,
                                               format_text("{}/Alternate {}", context, i), state,
                                               depth + 1);
                    !s) {
                    return s;
                }
            }
        }
        return {};
    }
    if (kind == "Form" && object.is_stream()) {
        // A form's id is its reference, or the stream's own id when given directly.
        const auto id = entry.is_reference() ? std::optional<PdfObjectId>(entry.reference_id())
                                             : object.own_id();
        // Tested before reserving, so skipping a form that paints itself costs no invocation.
        if (id && active_forms_.count(*id)) return {};  // a form that paints itself
        if (Status s = reserve_form_invocation(); !s) return s;
        if (id) {
            FormXObjectUse& form = summary.form_xobjects[*id];
            form.references = saturating_add(form.references, 1);
        }
        auto transparent = transparency_group_present(object);
        if (!transparent) return std::move(transparent).error();
        if (*transparent) mark_page_transparent();
        // Recorded in the caller's run, whose resources resolve the group's space names.
        if (Status s = record_group_color_space(&run, object, context + "/Group"); !s) return s;

        auto form_resources =
            child_resource_context(document_, object, run.resources, std::nullopt, depth_limit());
        if (!form_resources) return std::move(form_resources).error();
        // Opened after the resources are built, so the form is active only while its stream runs;
        // it starts from the caller's current graphics state.
        NestedScope scope(*this, id, true);
        return execute_stream(object, *form_resources, state, context, depth + 1, false);
    }
    return {};
}

Status ContentExecutor::execute_pattern(StreamRun& run, const PdfObject& entry,
                                        const std::string& context, const GraphicsState& state,
                                        std::uint64_t depth) {
    // A tiling cell is painted in the state its stream began with, and may be being painted.
    glyph_context_read_ = true;
    if (depth > depth_limit()) return PdfError::reference_depth(depth_limit());
    auto resolved = resolve_value(entry);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value() || !(*resolved)->has_dictionary()) return {};
    const PdfObject& pattern = **resolved;
    const auto id =
        entry.is_reference() ? std::optional<PdfObjectId>(entry.reference_id()) : pattern.own_id();
    // A pattern already being executed is skipped, which stops a pattern that paints itself.
    if (id && active_forms_.count(*id)) return {};
    auto type = resolved_integer(document_, pattern, "PatternType", depth_limit());
    if (!type) return std::move(type).error();
    // A shading pattern executes nothing; only its shading's colour space is recorded.
    if (*type == 2) {
        auto shading = resolved_entry(document_, pattern, "Shading", depth_limit());
        if (!shading) return std::move(shading).error();
        if (shading->has_value() && (*shading)->has_dictionary()) {
            if (const auto cs = (*shading)->get("ColorSpace")) {
                auto selection = record_color_space(run, *cs, context + "/Shading");
                if (!selection) return std::move(selection).error();
            }
        }
        return {};
    }
    // Only a tiling pattern that is a stream has content to execute.
    if (*type != 1 || !pattern.is_stream()) return {};
    auto pattern_resources =
        child_resource_context(document_, pattern, run.resources, std::nullopt, depth_limit());
    if (!pattern_resources) return std::move(pattern_resources).error();
    // A tiling cell is painted with the graphics state in effect when the content stream
    // that defines the pattern began, not with the state at the moment it is selected:
    // overprinting or a font set before the scn does not reach the cell.
    GraphicsState cell = run.initial_state ? *run.initial_state : state;
    auto paint_type = resolved_integer(document_, pattern, "PaintType", depth_limit());
    if (!paint_type) return std::move(paint_type).error();
    if (*paint_type == 2) {
        // An uncoloured cell is painted in the colour given with the scn, never in the
        // default gray.
        cell.stroking_color_space_selected = true;
        cell.nonstroking_color_space_selected = true;
    }
    NestedScope scope(*this, id, false);
    return execute_stream(pattern, *pattern_resources, cell, context, depth + 1, false);
}

Type3ShowKey ContentExecutor::type3_show_key(const StreamRun& run, const SelectedFont& font,
                                             const GraphicsState& state,
                                             std::uint64_t depth) const {
    // The depth is part of the key, so a show at a different nesting depth executes its glyphs
    // again.
    Type3ShowKey key;
    key.font = font.key;
    key.depth = depth;
    if (state.font) key.state_font = state.font->key;
    key.rendering_mode = state.rendering_mode;
    key.overprint_mode = state.overprint_mode;
    const bool bits[] = {
        state.stroking_pattern, state.nonstroking_pattern, state.stroking_overprint,
        state.nonstroking_overprint, state.stroking_icc_cmyk, state.nonstroking_icc_cmyk,
        state.stroking_color_space_selected, state.nonstroking_color_space_selected,
        run.resources.uncolored_type3_glyph, run.resources.inspect_pdfua_content,
        // All that the tagging checks of nested content ask of the sequences
        // open around it.
        marked_.inside_artifact(), marked_.inside_tagged_content()};
    for (std::size_t i = 0; i < std::size(bits); ++i) {
        if (bits[i]) key.flags |= 1u << i;
    }
    return key;
}

Status ContentExecutor::execute_type3_glyphs(StreamRun& run, const SelectedFont& font,
                                             const ByteString& shown, const GraphicsState& state,
                                             std::uint64_t depth) {
    const PdfObject& dict = font.object;
    if (!dict.is_dictionary()) return {};
    auto subtype = resolved_name(document_, dict, "Subtype", depth_limit());
    if (!subtype) return std::move(subtype).error();
    if (*subtype != "Type3") return {};

    // One table of 256 slots per show key, created on first use.
    auto& table = type3_glyphs_[type3_show_key(run, font, state, depth)];
    if (!table) table = std::make_unique<std::array<GlyphSlot, 256>>();
    // Computed once per show and stored in each slot cached by it.
    const PageResourcesIdentity page = page_resources_identity(run.resources);

    // Read on the first byte that is not known yet: the glyph procedures, the names the
    // encoding gives the bytes, and the resources the glyphs see (the font's or none; a name
    // they use that only the page has counts as inherited from the page).
    struct Glyphs {
        PdfObject procs;
        SimpleFontEncoding encoding;
        ResourceContext resources;
    };
    std::optional<Glyphs> glyphs;
    bool without_procs = false;
    for (const char c : shown) {
        GlyphSlot& slot = (*table)[static_cast<std::uint8_t>(c)];
        if (slot.kind == GlyphSlot::Kind::NoGlyph) continue;
        // A cached slot is replayed when it read no page resources, or read them from a page with
        // equal identity; otherwise it is executed again.
        if (slot.kind == GlyphSlot::Kind::Cached && (!slot.page_dependent || slot.page == page)) {
            if (slot.outcome) slot.outcome->replay(summary);
            continue;
        }
        // Once CharProcs is found missing, the remaining unknown bytes of this show are skipped;
        // only the first one's slot is marked NoGlyph.
        if (without_procs) continue;
        // Read lazily, so a show whose bytes are all known reads nothing.
        if (!glyphs) {
            auto procs = resolved_entry(document_, dict, "CharProcs", depth_limit());
            if (!procs) return std::move(procs).error();
            if (!procs->has_value() || !(*procs)->is_dictionary()) {
                // No byte of this font draws anything.
                without_procs = true;
                slot.kind = GlyphSlot::Kind::NoGlyph;
                continue;
            }
            auto encoding = simple_font_encoding(document_, dict, limits_);
            if (!encoding) return std::move(encoding).error();
            auto resources =
                child_resource_context(document_, dict, run.resources, std::nullopt, depth_limit());
            if (!resources) return std::move(resources).error();
            glyphs = Glyphs{**procs, std::move(*encoding), std::move(*resources)};
        }
        // Codes without a name, or a name without a procedure, draw nothing.
        const auto name = glyphs->encoding.glyph_name(static_cast<std::uint8_t>(c));
        const auto entry = name ? glyphs->procs.get(*name) : std::nullopt;
        if (!entry) {
            slot.kind = GlyphSlot::Kind::NoGlyph;
            continue;
        }
        if (Status s =
                execute_type3_glyph(font, *entry, *name, glyphs->resources, state, depth, slot);
            !s) {
            return s;
        }
        // Only a newly cached slot takes this show's page identity.
        if (slot.kind == GlyphSlot::Kind::Cached) slot.page = page;
    }
    return {};
}

Status ContentExecutor::execute_type3_glyph(const SelectedFont& font, const PdfObject& entry,
                                            const std::string& name,
                                            const ResourceContext& glyph_resources,
                                            const GraphicsState& state, std::uint64_t depth,
                                            GlyphSlot& slot) {
    auto proc = resolve_value(entry);
    if (!proc) return std::move(proc).error();
    // An entry that is not a stream draws nothing, and that is remembered for the slot.
    if (!proc->has_value() || !(*proc)->is_stream()) {
        slot.kind = GlyphSlot::Kind::NoGlyph;
        return {};
    }
    const auto id =
        entry.is_reference() ? std::optional<PdfObjectId>(entry.reference_id()) : std::nullopt;
    // Only glyph procedures given by reference can be recognised as already running.
    if (id && active_forms_.count(*id)) {
        // A glyph that draws itself: skipped here, which holds only inside itself.
        glyph_context_read_ = true;
        return {};
    }
    // A glyph procedure with resources of its own uses those.
    auto proc_resources = child_resource_context(document_, **proc, glyph_resources,
                                                 glyph_resources.resources, depth_limit());
    if (!proc_resources) return std::move(proc_resources).error();

    // Cleared so only what this execution reads decides whether it can be replayed; the outer
    // values are merged back afterwards.
    const bool outer_context_read = std::exchange(glyph_context_read_, false);
    const bool outer_page_read = std::exchange(page_resources_read_, false);
    // An uncacheable slot is executed plainly, without opening a SummaryMark.
    const bool record = slot.kind != GlyphSlot::Kind::Uncacheable;
    std::optional<SummaryMark> mark;
    if (record) mark.emplace(summary);
    Status executed;
    {
        NestedScope scope(*this, id, false);
        // Raising the count turns off summarising while the outcome is recorded.
        if (record) ++recorded_glyphs_;
        executed =
            execute_stream(**proc, *proc_resources, state,
                           format_text("{}/CharProc /{}", font.description, name), depth + 1, true);
        if (record) --recorded_glyphs_;
    }
    const bool context_read = glyph_context_read_;
    const bool page_read = page_resources_read_;
    glyph_context_read_ = outer_context_read || context_read;
    page_resources_read_ = outer_page_read || page_read;
    // On error, or when not recording, the slot is left as it was.
    if (!executed || !record) return executed;

    // An execution that read its context cannot be replayed; one whose mark yields no outcome
    // cannot either.
    auto outcome = context_read ? std::nullopt : mark->outcome(summary);
    if (!outcome) {
        slot.kind = GlyphSlot::Kind::Uncacheable;
        slot.outcome.reset();
        return {};
    }
    slot.kind = GlyphSlot::Kind::Cached;
    // An outcome that added nothing is stored as null, and replay then skips it.
    slot.outcome =
        outcome->empty() ? nullptr : std::make_shared<const GlyphOutcome>(std::move(*outcome));
    slot.page_dependent = page_read;
    return {};
}

Status ContentExecutor::execute_appearance_entry(const PdfObject& entry,
                                                 const ResourceContext& resources,
                                                 const std::string& context, std::uint64_t depth) {
    // An appearance is either one stream or a dictionary of streams by appearance state.
    auto resolved = resolve_value(entry);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return {};
    // No object id and no initial state: findings carry no id, and patterns in it start from the
    // current state.
    StreamRun run{resources, context, std::nullopt, {}, nullptr};
    if ((*resolved)->is_stream()) {
        return execute_xobject(run, entry, XObjectUseKind::Appearance, context, GraphicsState{},
                               depth + 1);
    }
    if (!(*resolved)->is_dictionary()) return {};
    // Copied so the loop walks a value that lives through the loop.
    const PdfObject states = **resolved;
    for (const ByteString& state_name : states.keys()) {
        const auto value = states.get(state_name);
        if (!value) continue;
        auto state_stream = resolve_value(*value);
        if (!state_stream) return std::move(state_stream).error();
        if (!state_stream->has_value() || !(*state_stream)->is_stream()) continue;
        const std::string state_context = format_text("{}/{}", context, utf8_lossy(state_name));
        StreamRun state_run{resources, state_context, std::nullopt, {}, nullptr};
        // Each state stream gets its own run and a fresh graphics state.
        if (Status s = execute_xobject(state_run, *value, XObjectUseKind::Appearance, state_context,
                                       GraphicsState{}, depth + 1);
            !s) {
            return s;
        }
    }
    return {};
}

}  // namespace

// Runs every page through one executor and returns its summary, or the first error met.
Result<ContentExecutionSummary> execute_content(const LoadedDocument& document,
                                                const std::vector<PageEntry>& pages,
                                                const SafetyLimits& limits,
                                                DecodedStreamCache& cache,
                                                const ContentExecutionInputs& inputs) {
    ContentExecutor executor(document, limits, cache, inputs);
    if (Status s = executor.run(pages); !s) return std::move(s).error();
    return std::move(executor.summary);
}

}  // namespace vorn
