#pragma once
// What executing one Type 3 glyph procedure adds to the execution summary, kept so that the
// next show of the same glyph in the same circumstances adds exactly that again instead of
// parsing and executing the procedure anew. Text in Type 3 fonts shows the same few glyphs
// thousands of times; their findings must still come out as if each show had run.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "vorn/content/executor.hpp"
#include "vorn/core/findings.hpp"

namespace vorn {

struct GlyphOutcome {
    // Per finding list of the summary (in the order summary_finding_lists() gives), the
    // entries the execution appended.
    std::vector<std::vector<RuleFailure>> findings;
    std::vector<SelectedColorSpace> color_spaces;
    std::vector<ExtGStateUse> extgstates;
    // First-occurrence facts the execution set; a later show sets them only when still unset,
    // as executing again would.
    bool uses_default_gray = false;
    bool has_odd_hex_string = false;
    bool has_non_hex_character = false;
    std::optional<std::string> inline_image_lzw_context;
    std::optional<std::string> inline_image_interpolate_context;
    std::optional<std::string> inline_image_invalid_filter_context;

    bool empty() const;
    void replay(ContentExecutionSummary& summary) const;
};

// The summary's size before an execution; `outcome` takes what the execution added. Maps whose
// entries are only ever inserted with first-wins semantics (undefined operators, rendering
// intents) need no replay: the entry is there for good after the first execution.
class SummaryMark {
public:
    explicit SummaryMark(const ContentExecutionSummary& summary);
    // None when the execution changed records a replay cannot repeat faithfully (fonts and
    // their text runs, XObjects, forms, pages with transparency).
    std::optional<GlyphOutcome> outcome(const ContentExecutionSummary& summary) const;

private:
    std::vector<std::size_t> findings_;
    std::size_t color_spaces_;
    std::size_t extgstates_;
    std::size_t fonts_;
    std::size_t xobjects_;
    std::size_t form_xobjects_;
    std::size_t transparency_pages_;
    bool uses_default_gray_;
    bool has_odd_hex_string_;
    bool has_non_hex_character_;
    bool inline_image_lzw_context_;
    bool inline_image_interpolate_context_;
    bool inline_image_invalid_filter_context_;
};

}  // namespace vorn
