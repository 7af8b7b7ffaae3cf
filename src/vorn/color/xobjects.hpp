#pragma once
// Image and form XObject findings, for every XObject the content used and in the role it was
// used in: images painted, used as alternates or as soft masks are judged as images; images
// used only as explicit masks only for their mask depth; forms and PostScript XObjects when
// they are drawn. JPEG 2000 image data is read by our own parser (jpeg2000.hpp).

#include <vector>

#include "vorn/content/executor.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/profile.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

struct Jpeg2000Failures {
    std::vector<RuleFailure> channels;
    std::vector<RuleFailure> color_specifications;
    std::vector<RuleFailure> color_method;
    std::vector<RuleFailure> color_space;
    std::vector<RuleFailure> bit_depth;
};

struct XObjectSummary {
    std::vector<RuleFailure> image_alternates;
    std::vector<RuleFailure> image_opi;
    std::vector<RuleFailure> image_interpolate;
    // Outside 1, 2, 4 and 8.
    std::vector<RuleFailure> image_bits_per_component;
    // Outside 1, 2, 4, 8 and 16.
    std::vector<RuleFailure> image_bits_per_component_pdfa2;
    Jpeg2000Failures jpeg2000_failures;
    std::vector<RuleFailure> mask_bits_per_component;
    std::vector<RuleFailure> form_opi;
    std::vector<RuleFailure> form_postscript;
    std::vector<RuleFailure> form_reference;
    std::vector<RuleFailure> postscript_xobject;
};

// Nothing to do when the content used no XObject (`run` false). JPEG 2000 data that cannot
// be had within max_decoded_stream_size, or whose leading filters fail, ends the run.
Result<XObjectSummary> inspect_xobjects(const LoadedDocument& document,
                                        const ContentExecutionSummary& content,
                                        const SafetyLimits& limits, bool run);

}  // namespace vorn
