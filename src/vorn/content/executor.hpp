#pragma once
// Executing the pages' content with a minimal graphics state and recording what it uses:
// fonts with the bytes they show, colour spaces (including device colour implied by the
// g/rg/k families), graphics-state dictionaries, XObjects, marked content and tagging, and
// the direct findings. It renders nothing. Font, colour, graphics, structure, language and
// interactive inspections all read its summary; its discovery facts let the plan skip
// inspectors of subjects that never occur.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vorn/content/content_streams.hpp"
#include "vorn/content/marked_content.hpp"
#include "vorn/content/resources.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"
#include "vorn/syntax/object_limits.hpp"
#include "vorn/syntax/stream_safety.hpp"

namespace vorn {

struct SelectedFont {
    ResourceKey key;
    PdfObject object;
    std::string description;
};

struct SelectedColorSpace {
    PdfObject value;
    std::string context;
    // The Default spaces that replace device spaces used inside `value`.
    DefaultColorSpaces defaults = {};
};

// A show of text, or for a font whose codes are single bytes, every show alike in what the
// font rules read of it: the same flags, and the same page and marked-content id where the
// run is judged by them (outside /ActualText, inside a marked-content sequence with an id).
// Such merged shows keep each byte they showed once, in the order first shown.
struct FontTextRun {
    ByteString shown_bytes;
    // Shown with text rendering mode 3: nothing is painted, though the glyphs are selected.
    bool invisible = false;
    bool actual_text_present = false;
    std::optional<PdfObjectId> page_object_id;
    std::optional<std::int64_t> marked_content_id;
};

struct FontUse {
    ResourceKey key;
    PdfObject object;
    std::string description;
    std::int64_t rendering_mode = 0;
    // Every byte shown, in order; for a font whose codes are single bytes (any font but
    // Type 0), each byte once, in the order first shown: its rules read the codes as a set.
    ByteString shown_bytes;
    std::vector<FontTextRun> text_runs;
    // The page whose content first showed text in the font.
    std::optional<PdfObjectId> first_page_object_id;
};

struct ExtGStateUse {
    PdfObject dictionary;
    ResourceKey key;
};

enum class XObjectUseKind : std::uint8_t { Painted, Appearance, Alternate, ExplicitMask, SoftMask };

struct XObjectUse {
    ResourceKey key;
    PdfObject object;
    bool painted = false;
    bool alternate = false;
    bool explicit_mask = false;
    bool soft_mask = false;
    bool appearance = false;
    std::uint64_t occurrences = 0;
    // The page whose content first drew it, so that a failure of a shared object names the
    // page it shows on rather than the first page whose resources list it.
    std::optional<PdfObjectId> first_page_object_id;
};

struct FormXObjectUse {
    bool contains_mcid = false;
    std::uint64_t references = 0;
};

struct ContentExecutionSummary {
    std::vector<SelectedColorSpace> selected_color_spaces;
    std::vector<ExtGStateUse> extgstates;
    std::vector<FontUse> fonts;
    std::map<ResourceKey, XObjectUse> xobjects;
    std::map<PdfObjectId, FormXObjectUse> form_xobjects;
    std::map<std::string, std::string> invalid_rendering_intents;
    std::map<std::string, std::string> undefined_operators;
    std::set<std::uint32_t> pages_with_transparency;
    // File specifications that /AF marked content associates with what it encloses.
    std::set<PdfObjectId> associated_files;
    std::uint64_t decoded_content_bytes = 0;

    bool has_annotations = false;
    bool has_widget_annotations = false;
    bool has_page_or_annotation_actions = false;
    bool uses_default_gray = false;

    std::optional<std::string> inline_image_lzw_context;
    std::optional<std::string> inline_image_interpolate_context;

    // Judged by the syntax inspector's limit and stream rules.
    ContentLimitFindings implementation_limits;
    ContentStreamFindings stream_findings;

    std::vector<RuleFailure> excessive_graphics_state_nesting;
    std::vector<RuleFailure> language_failures;
    std::vector<RuleFailure> language_failures_pdfa23;
    std::vector<RuleFailure> language_failures_pdfua1;
    std::vector<RuleFailure> text_language_failures;
    std::vector<RuleFailure> span_actual_text_language_failures;
    std::vector<RuleFailure> span_alt_text_language_failures;
    std::vector<RuleFailure> span_expansion_text_language_failures;
    std::vector<RuleFailure> artifacts_inside_tagged_content;
    std::vector<RuleFailure> tagged_content_inside_artifacts;
    std::vector<RuleFailure> untagged_content;
    std::vector<RuleFailure> inherited_resources;
    std::vector<RuleFailure> icc_cmyk_overprint;
};

struct ContentExecutionInputs {
    const TaggedTextLanguage* tagged_text_language = nullptr;
    bool catalog_has_language = false;
    bool inspect_pdfua_content = false;
    // The caller asked where failures are: records that only name another place of a
    // finding already made are kept (they are dropped otherwise).
    bool keep_occurrences = true;
};

Result<ContentExecutionSummary> execute_content(const LoadedDocument& document,
                                                const std::vector<PageEntry>& pages,
                                                const SafetyLimits& limits,
                                                DecodedStreamCache& cache,
                                                const ContentExecutionInputs& inputs);

// The bytes of every string operand in order, descending into arrays (the TJ form).
void collect_shown_text_bytes(std::span<const RawValue> operands, ByteString& out);

}  // namespace vorn
