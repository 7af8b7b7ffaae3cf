/*
 * Captures what a stretch of content execution added to a ContentExecutionSummary so that it can
 * be appended again to a summary later. A SummaryMark is taken before the stretch and records the
 * size of every list and the state of every flag and context. outcome() compares the summary after
 * the stretch with that record and returns the additions as a GlyphOutcome. Its replay() then adds
 * them to a summary. Findings are matched by position, so finding_lists must give the same lists
 * in the same order on every call.
 */
#include "vorn/content/glyph_outcomes.hpp"

#include <array>

namespace vorn {
namespace {

using Summary = ContentExecutionSummary;

// Every vector of findings the executor appends to. A list missing here would be left out
// of replays: new finding lists of the summary belong here.
template <class S>
auto finding_lists(S& s) {
    // Returns pointers so callers can read or append through them; when S is const they point to
    // const vectors.
    auto& limits = s.implementation_limits;
    return std::array{&s.excessive_graphics_state_nesting,
                      &s.language_failures,
                      &s.language_failures_pdfa23,
                      &s.language_failures_pdfua1,
                      &s.text_language_failures,
                      &s.span_actual_text_language_failures,
                      &s.span_alt_text_language_failures,
                      &s.span_expansion_text_language_failures,
                      &s.artifacts_inside_tagged_content,
                      &s.tagged_content_inside_artifacts,
                      &s.untagged_content,
                      &s.inherited_resources,
                      &s.icc_cmyk_overprint,
                      &limits.out_of_range_integers,
                      &limits.out_of_range_reals,
                      &limits.out_of_range_reals_pdfa_2,
                      &limits.underflow_reals_pdfa_2,
                      &limits.overlong_names,
                      &limits.overlong_strings,
                      &limits.overlong_strings_pdfa_2};
}

template <class T>
std::vector<T> tail(const std::vector<T>& items, std::size_t from) {
    // Copies the elements from index `from` to the end, and `from` must not exceed the size. For
    // example, a list of 5 with a mark of 3 gives elements 3 and 4.
    return std::vector<T>(items.begin() + static_cast<std::ptrdiff_t>(from), items.end());
}

template <class T>
void append(std::vector<T>& to, const std::vector<T>& items) {
    to.insert(to.end(), items.begin(), items.end());
}

// The first context recorded is kept, and a later value never replaces it.
void set_if_unset(std::optional<std::string>& slot, const std::optional<std::string>& value) {
    if (!slot && value) slot = value;
}

}  // namespace

bool GlyphOutcome::empty() const {
    for (const auto& list : findings) {
        if (!list.empty()) return false;
    }
    // Flags and contexts count only when set, since outcome() records one only if it became set
    // after the mark.
    return color_spaces.empty() && extgstates.empty() && !uses_default_gray &&
           !has_odd_hex_string && !has_non_hex_character && !inline_image_lzw_context &&
           !inline_image_interpolate_context && !inline_image_invalid_filter_context;
}

void GlyphOutcome::replay(Summary& summary) const {
    const auto lists = finding_lists(summary);
    // The loop is bounded by both sizes, so an outcome holding fewer lists than finding_lists
    // replays only the ones it has.
    for (std::size_t i = 0; i < findings.size() && i < lists.size(); ++i) {
        append(*lists[i], findings[i]);
    }
    append(summary.selected_color_spaces, color_spaces);
    append(summary.extgstates, extgstates);
    // Flags are ORed in, so replaying never clears one the summary already has.
    summary.uses_default_gray |= uses_default_gray;
    summary.stream_findings.has_odd_hex_string |= has_odd_hex_string;
    summary.stream_findings.has_non_hex_character |= has_non_hex_character;
    set_if_unset(summary.inline_image_lzw_context, inline_image_lzw_context);
    set_if_unset(summary.inline_image_interpolate_context, inline_image_interpolate_context);
    set_if_unset(summary.stream_findings.inline_image_invalid_filter_context,
                 inline_image_invalid_filter_context);
}

SummaryMark::SummaryMark(const Summary& s)
    : color_spaces_(s.selected_color_spaces.size()),
      extgstates_(s.extgstates.size()),
      fonts_(s.fonts.size()),
      xobjects_(s.xobjects.size()),
      form_xobjects_(s.form_xobjects.size()),
      transparency_pages_(s.pages_with_transparency.size()),
      uses_default_gray_(s.uses_default_gray),
      has_odd_hex_string_(s.stream_findings.has_odd_hex_string),
      has_non_hex_character_(s.stream_findings.has_non_hex_character),
      inline_image_lzw_context_(s.inline_image_lzw_context.has_value()),
      inline_image_interpolate_context_(s.inline_image_interpolate_context.has_value()),
      inline_image_invalid_filter_context_(
          s.stream_findings.inline_image_invalid_filter_context.has_value()) {
    for (const auto* list : finding_lists(s)) findings_.push_back(list->size());
}

std::optional<GlyphOutcome> SummaryMark::outcome(const Summary& s) const {
    // An outcome does not carry fonts, XObjects, form XObjects or transparency pages. A change in
    // any of their counts means the stretch cannot be replayed, so no outcome is given.
    if (s.fonts.size() != fonts_ || s.xobjects.size() != xobjects_ ||
        s.form_xobjects.size() != form_xobjects_ ||
        s.pages_with_transparency.size() != transparency_pages_) {
        return std::nullopt;
    }
    GlyphOutcome outcome;
    const auto lists = finding_lists(s);
    outcome.findings.resize(lists.size());
    for (std::size_t i = 0; i < lists.size(); ++i) {
        outcome.findings[i] = tail(*lists[i], findings_[i]);
    }
    outcome.color_spaces = tail(s.selected_color_spaces, color_spaces_);
    outcome.extgstates = tail(s.extgstates, extgstates_);
    // This is true only when the flag turned on after the mark; a flag that was already set
    // belongs to the earlier part of the summary.
    outcome.uses_default_gray = !uses_default_gray_ && s.uses_default_gray;
    outcome.has_odd_hex_string = !has_odd_hex_string_ && s.stream_findings.has_odd_hex_string;
    outcome.has_non_hex_character =
        !has_non_hex_character_ && s.stream_findings.has_non_hex_character;
    // A context is taken only if none existed at the mark, because set_if_unset on replay would
    // keep the earlier one anyway.
    if (!inline_image_lzw_context_) outcome.inline_image_lzw_context = s.inline_image_lzw_context;
    if (!inline_image_interpolate_context_) {
        outcome.inline_image_interpolate_context = s.inline_image_interpolate_context;
    }
    if (!inline_image_invalid_filter_context_) {
        outcome.inline_image_invalid_filter_context =
            s.stream_findings.inline_image_invalid_filter_context;
    }
    return outcome;
}

}  // namespace vorn
