/*
 * Judges each XObject the content used against the PDF/A image, mask, form and PostScript rules.
 * inspect_xobjects feeds every use to one Inspector, whose inspect picks the checks by subtype and
 * by the roles the use recorded; each check appends RuleFailures to the Inspector's shared
 * summary. The first error from resolving an entry or decoding JPEG 2000 data ends the whole run,
 * and the findings gathered so far are dropped.
 */
#include "vorn/color/xobjects.hpp"

#include "vorn/color/jpeg2000.hpp"
#include "vorn/core/aggregation.hpp"
#include "vorn/core/text_format.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

bool is_one_of(std::int64_t value, std::initializer_list<std::int64_t> allowed) {
    for (std::int64_t a : allowed) {
        if (value == a) return true;
    }
    return false;
}

// Holds the document and limits for one run and accumulates findings in summary across all the
// uses it is given.
class Inspector {
public:
    Inspector(const LoadedDocument& document, const SafetyLimits& limits)
        : document_(document), limits_(limits) {}

    Status inspect(const XObjectUse& use);
    XObjectSummary summary;

private:
    std::uint64_t depth() const { return limits_.max_reference_depth; }
    Status inspect_image(const PdfObject& image, std::optional<PdfObjectId> id, bool bit_depth_test,
                         bool mask_test);
    Status inspect_form(const PdfObject& form, std::optional<PdfObjectId> id);
    Status inspect_jpeg2000(const PdfObject& image, std::optional<PdfObjectId> id);

    const LoadedDocument& document_;
    const SafetyLimits& limits_;
};

// The position of JPXDecode among the stream's filters; none when it is not one of them.
std::optional<std::size_t> jpx_filter_index(const PdfObject& image) {
    const auto filter = image.get("Filter");
    if (!filter) return std::nullopt;
    // A single /Filter name counts as position 0; in an array the first JPXDecode found is taken.
    if (filter->is_name("JPXDecode")) return 0;
    for (std::size_t i = 0; i < filter->size(); ++i) {
        if (filter->at(i).is_name("JPXDecode")) return i;
    }
    return std::nullopt;
}

Status Inspector::inspect_jpeg2000(const PdfObject& image, std::optional<PdfObjectId> id) {
    const auto index = jpx_filter_index(image);
    if (!index || !image.is_stream()) return {};
    // Only the filters ahead of JPXDecode are applied, so data holds the JPEG 2000 bytes
    // themselves, at most max_decoded_stream_size of them.
    auto data = document_.decode_stream_prefix(image, *index, limits_.max_decoded_stream_size);
    if (!data) {
        // A decode that outgrew the ceiling is reported as the content decode limit; any other
        // failure as a parse error carrying the decoder's message.
        if (data.error().ceiling_exceeded) {
            return PdfError::content_decode_limit(limits_.max_decoded_stream_size);
        }
        return PdfError::parse(ReaderError{data.error().message, false, false});
    }
    const Jpeg2000Facts facts = read_jpeg2000(*data);
    if (!facts.judged) return {};
    Jpeg2000Failures& out = summary.jpeg2000_failures;
    if (facts.channels && !is_one_of(*facts.channels, {1, 3, 4})) {
        out.channels.push_back(
            RuleFailure{format_text("has {} colour channels", *facts.channels), id});
    }
    // Several colour specifications are allowed when exactly one is marked as the one that
    // approximates the image best.
    if (facts.color_specifications > 1 && facts.approx_one != 1) {
        out.color_specifications.push_back(
            RuleFailure{"has an invalid number of APPROX=1 colour specifications", id});
    }
    // One invalid method is enough: the loop stops so each image is reported once, whatever the
    // number of bad boxes.
    for (std::uint8_t method : facts.methods) {
        if (!is_one_of(method, {1, 2, 3})) {
            out.color_method.push_back(RuleFailure{"has an invalid JPEG2000 colour method", id});
            break;
        }
    }
    // Only the last enumerated colour space read from the data is checked.
    if (facts.enumerated_color_space == 19) {
        out.color_space.push_back(RuleFailure{"uses enumerated colour space 19 (CIEJab)", id});
    }
    bool bad_depth = false;
    // Every depth must lie in 1 to 38 and equal the first: depths 8, 8, 16 fail as inconsistent,
    // and a single 128 (an ihdr with BPC 255) fails as out of range.
    for (unsigned d : facts.bit_depths) {
        if (d < 1 || d > 38 || d != facts.bit_depths.front()) bad_depth = true;
    }
    if (bad_depth) {
        out.bit_depth.push_back(RuleFailure{"has an invalid or inconsistent bit depth", id});
    }
    return {};
}

Status Inspector::inspect_image(const PdfObject& image, std::optional<PdfObjectId> id,
                                bool bit_depth_test, bool mask_test) {
    if (contains_key(image, "OPI")) {
        summary.image_opi.push_back(RuleFailure{"image dictionary contains /OPI", id});
    }
    if (contains_key(image, "Alternates")) {
        summary.image_alternates.push_back(
            RuleFailure{"image dictionary contains /Alternates", id});
    }
    // Only a value resolving to true is a finding; an entry that cannot be resolved ends the run.
    if (contains_key(image, "Interpolate")) {
        auto interpolate = resolved_bool(document_, image, "Interpolate", depth());
        if (!interpolate) return std::move(interpolate).error();
        if (*interpolate == true) {
            summary.image_interpolate.push_back(
                RuleFailure{"image dictionary /Interpolate is not false", id});
        }
    }
    auto bits = resolved_integer(document_, image, "BitsPerComponent", depth());
    if (!bits) return std::move(bits).error();
    const auto image_mask_entry = image.get("ImageMask");
    const bool image_mask = image_mask_entry && image_mask_entry->as_bool() == true;
    // Without /BitsPerComponent no depth rule applies; the /OPI, /Alternates and /Interpolate
    // findings above stay.
    if (!*bits) return {};
    const std::int64_t value = **bits;
    if (mask_test && value != 1) {
        summary.mask_bits_per_component.push_back(
            RuleFailure{format_text("image mask dictionary has /BitsPerComponent {}", value), id});
    }
    // Stencil masks (/ImageMask true) are exempt from both image depth sets. A depth of 16 is a
    // finding for PDF/A-1 only; 12 is one for both.
    if (bit_depth_test && !image_mask) {
        const std::string text = format_text("image dictionary has /BitsPerComponent {}", value);
        if (!is_one_of(value, {1, 2, 4, 8})) {
            summary.image_bits_per_component.push_back(RuleFailure{text, id});
        }
        if (!is_one_of(value, {1, 2, 4, 8, 16})) {
            summary.image_bits_per_component_pdfa2.push_back(RuleFailure{text, id});
        }
    }
    return {};
}

Status Inspector::inspect_form(const PdfObject& form, std::optional<PdfObjectId> id) {
    if (contains_key(form, "OPI")) {
        summary.form_opi.push_back(RuleFailure{"Form dictionary contains /OPI", id});
    }
    auto subtype2 = resolved_name(document_, form, "Subtype2", depth());
    if (!subtype2) return std::move(subtype2).error();
    auto postscript = resolved_entry(document_, form, "PS", depth());
    if (!postscript) return std::move(postscript).error();
    // /PS counts only when it resolves to a stream; /Subtype2 only when it is the name PS.
    if (*subtype2 == "PS" || (postscript->has_value() && (*postscript)->is_stream())) {
        summary.form_postscript.push_back(
            RuleFailure{"Form dictionary contains /PS or /Subtype2 /PS", id});
    }
    if (contains_key(form, "Ref")) {
        summary.form_reference.push_back(RuleFailure{"Form dictionary contains /Ref", id});
    }
    return {};
}

Status Inspector::inspect(const XObjectUse& use) {
    const auto dict = dictionary_based(use.object);
    if (!dict) return {};
    const std::optional<PdfObjectId> id = use.key.object_id();
    auto subtype = resolved_name(document_, *dict, "Subtype", depth());
    if (!subtype) return std::move(subtype).error();
    // rendered covers the roles in which an image's pixels are shown or blended; drawn adds
    // explicit masks, which matter for forms and PostScript XObjects.
    const bool rendered = use.painted || use.alternate || use.soft_mask;
    const bool drawn = rendered || use.explicit_mask;
    if (*subtype == "Image") {
        if (rendered) {
            // The JPEG 2000 data is judged first, so a decode error returns before any dictionary
            // finding for this image.
            if (Status s = inspect_jpeg2000(use.object, id); !s) return s;
            return inspect_image(*dict, id, true, use.explicit_mask);
        }
        // A mask only decides where paint goes: only its depth matters.
        if (use.explicit_mask) return inspect_image(*dict, id, false, true);
        return {};
    }
    // An appearance use sends any subtype other than Image, not only Form, to the form checks.
    if ((*subtype == "Form" && drawn) || use.appearance) return inspect_form(*dict, id);
    if (*subtype == "PS" && drawn) {
        summary.postscript_xobject.push_back(RuleFailure{"XObject has /Subtype /PS", id});
    }
    return {};
}

}  // namespace

Result<XObjectSummary> inspect_xobjects(const LoadedDocument& document,
                                        const ContentExecutionSummary& content,
                                        const SafetyLimits& limits, bool run) {
    Inspector inspector(document, limits);
    if (!run) return std::move(inspector.summary);
    // Uses are visited in the map's key order, so findings come out in that order.
    for (const auto& [key, use] : content.xobjects) {
        if (Status s = inspector.inspect(use); !s) return std::move(s).error();
    }
    return std::move(inspector.summary);
}

}  // namespace vorn
