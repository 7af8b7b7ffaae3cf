/*
 * Walks the graphics-state objects a document uses and fills a GraphicsSummary with findings that
 * the colour rules later turn into report entries. inspect_graphics drives a private Inspector in
 * a fixed order: rendering intents found while executing content, then each distinct ExtGState use
 * (its own keys and then its halftone), each invoked XObject, each page's group, and last a scan
 * of every object for halftone and /HTP keys. Findings are only recorded here; which list counts
 * for PDF/A-1 or PDF/A-2/3 is left to the caller. A failed resolution stops the walk, and its
 * error is returned instead of the summary.
 */
#include "vorn/color/graphics.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <set>

#include "vorn/color/icc_based.hpp"
#include "vorn/core/aggregation.hpp"
#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"

namespace vorn {
namespace {

// Any rendering intent name other than these four is recorded as a finding.
bool is_standard_rendering_intent(ByteView name) {
    return name == "Perceptual" || name == "Saturation" || name == "RelativeColorimetric" ||
           name == "AbsoluteColorimetric";
}

// PDF/A-1 allows only these two blend modes; anything else goes into the PDF/A-1 list.
bool is_pdfa_1_blend_mode(ByteView name) { return name == "Normal" || name == "Compatible"; }

bool is_pdfa_2_blend_mode(ByteView name) {
    // Built once on first call; membership is a lookup in the set.
    static const std::set<ByteView> kModes = {
        "Normal",    "Compatible", "Multiply",   "Screen",    "Overlay",    "Darken",
        "Lighten",   "ColorDodge", "ColorBurn",  "HardLight", "SoftLight",  "Difference",
        "Exclusion", "Hue",        "Saturation", "Color",     "Luminosity",
    };
    return kModes.count(name) > 0;
}

// The shortest decimal that reads back as the same single-precision value: alpha values are
// single precision in every consumer, so 0.999 is shown as written, not as its double.
std::string format_alpha(float value) {
    char buf[64];
    // Scientific format with no precision asks for the shortest digits that read back as the same
    // float, so 0.999f prints as 9.99e-01, and strtod then yields 0.999 rather than 0.99900001287…
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    *res.ptr = '\0';
    return format_float(std::strtod(buf, nullptr));
}

// A value that is not a number, as a message shows it: a name with its slash, anything else
// by its kind.
std::string non_number_text(const PdfObject& value) {
    // Only called for values that are not numbers; any kind not listed below, null included, reads
    // as "null".
    if (const auto name = value.as_name()) return "/" + utf8_lossy(*name);
    if (const auto flag = value.as_bool()) return *flag ? "true" : "false";
    switch (value.kind()) {
        case ObjectKind::String:
            return "a string";
        case ObjectKind::Array:
            return "an array";
        case ObjectKind::Dictionary:
            return "a dictionary";
        case ObjectKind::Stream:
            return "a stream";
        default:
            return "null";
    }
}

// Holds references to the document and limits, which must outlive it; summary is public so that
// inspect_graphics can fill parts of it directly and move it out at the end.
class Inspector {
public:
    Inspector(const LoadedDocument& document, const SafetyLimits& limits)
        : document_(document), limits_(limits) {}

    Status inspect_extgstate(const PdfObject& dictionary, std::optional<PdfObjectId> id);
    Status inspect_extgstate_halftone(const PdfObject& dictionary, std::optional<PdfObjectId> id);
    Status inspect_xobject(const XObjectUse& use);
    Status inspect_page(const PageEntry& page, std::uint32_t number,
                        const ContentExecutionSummary& content);
    void inspect_all_halftones_and_extgstates();

    GraphicsSummary summary;

private:
    // Every reference resolution below is bounded by the configured maximum reference depth.
    std::uint64_t depth() const { return limits_.max_reference_depth; }
    void push(std::vector<RuleFailure>& list, std::string text, std::optional<PdfObjectId> id) {
        list.push_back(RuleFailure{std::move(text), id});
    }
    Status inspect_halftone_dictionary(const PdfObject& halftone, std::optional<PdfObjectId> id);
    Status inspect_halftone_transfer_function(const PdfObject& halftone,
                                              std::optional<PdfObjectId> id,
                                              const std::optional<ByteString>& key);
    Status inspect_alpha(const PdfObject& dictionary, ByteView key, std::optional<PdfObjectId> id,
                         const char* label, std::vector<RuleFailure>& target);
    Status inspect_group(const PdfObject& dictionary, std::optional<PdfObjectId> id,
                         const char* context);
    Status inspect_rendering_intent(const PdfObject& dictionary, std::optional<PdfObjectId> id,
                                    const char* context);
    Result<bool> page_has_group_cs(const PdfObject& page);

    const LoadedDocument& document_;
    const SafetyLimits& limits_;
};

// /HTP and /TR are flagged merely for being present; /TR2, /SMask and /BM are resolved to names
// first, and resolution errors are returned at once.
Status Inspector::inspect_extgstate(const PdfObject& dict, std::optional<PdfObjectId> id) {
    if (contains_key(dict, "HTP")) {
        push(summary.extgstate_htp, "a used ExtGState dictionary contains /HTP", id);
    }
    // Even /Identity: PDF/A leaves transfer functions to the output device alone.
    if (contains_key(dict, "TR")) {
        push(summary.transfer_functions, "used ExtGState dictionary contains /TR", id);
    }
    if (contains_key(dict, "TR2")) {
        // A /TR2 that resolves to something other than a name, such as a function, leaves an empty
        // optional, which also compares unequal to "Default" and is flagged.
        auto tr2 = resolved_name(document_, dict, "TR2", depth());
        if (!tr2) return std::move(tr2).error();
        if (*tr2 != "Default") {
            push(summary.transfer_functions_2,
                 "used ExtGState dictionary has /TR2 other than /Default", id);
        }
    }
    if (contains_key(dict, "SMask")) {
        auto mask = resolved_name(document_, dict, "SMask", depth());
        if (!mask) return std::move(mask).error();
        // In the same way, a soft-mask dictionary is flagged, and only the name /None passes.
        if (*mask != "None") {
            push(summary.extgstate_soft_masks,
                 "used ExtGState dictionary has /SMask other than /None", id);
        }
    }
    if (contains_key(dict, "BM")) {
        auto blend = resolved_name(document_, dict, "BM", depth());
        if (!blend) return std::move(blend).error();
        // A blend-mode array lists alternatives for the consumer to choose from; only a
        // single name commits the document to one.
        if (*blend) {
            const std::string shown = utf8_lossy(**blend);
            // One name is checked against both sets and may land in both lists: /Multiply is
            // recorded only for PDF/A-1, while an unknown mode is recorded in both.
            if (!is_pdfa_1_blend_mode(**blend)) {
                push(summary.blend_modes,
                     format_text("used ExtGState dictionary has /BM /{} outside PDF/A-1's "
                                 "allowed set",
                                 shown),
                     id);
            }
            if (!is_pdfa_2_blend_mode(**blend)) {
                push(summary.blend_modes_pdfa2,
                     format_text("used ExtGState dictionary has unsupported blend mode /{}", shown),
                     id);
            }
        }
    }
    // Stroke alpha is checked before fill alpha, and the first error stops the rest, the rendering
    // intent included.
    if (Status s = inspect_alpha(dict, "CA", id, "stroke", summary.stroke_alpha); !s) return s;
    if (Status s = inspect_alpha(dict, "ca", id, "fill", summary.fill_alpha); !s) return s;
    // The rendering intent is checked last.
    return inspect_rendering_intent(dict, id, "used ExtGState");
}

Status Inspector::inspect_alpha(const PdfObject& dict, ByteView key, std::optional<PdfObjectId> id,
                                const char* label, std::vector<RuleFailure>& target) {
    auto value = resolved_entry(document_, dict, key, depth());
    if (!value) return std::move(value).error();
    // An absent /CA or /ca is not a finding.
    if (!value->has_value()) return {};
    const auto number = (*value)->as_number();
    if (!number) {
        // The value must be the number 1.0 (ISO 19005-1 6.4): a name such as /1.0 is not.
        push(target,
             format_text("used ExtGState dictionary has {} alpha {} instead of 1", label,
                         non_number_text(**value)),
             id);
        return {};
    }
    // The value is compared in single precision with a tolerance of 0.000001: 0.9999995 passes,
    // while 0.999 is flagged and shown as 0.999.
    const auto alpha = static_cast<float>(*number);
    if (std::fabs(alpha - 1.0f) >= 0.000001f) {
        push(target,
             format_text("used ExtGState dictionary has {} alpha {} instead of 1", label,
                         format_alpha(alpha)),
             id);
    }
    return {};
}

Status Inspector::inspect_rendering_intent(const PdfObject& dict, std::optional<PdfObjectId> id,
                                           const char* context) {
    // /RI is used when present, otherwise /Intent; an absent or non-name intent gives no finding.
    const ByteView key = dict.has_key("RI") ? ByteView("RI") : ByteView("Intent");
    auto intent = resolved_name(document_, dict, key, depth());
    if (!intent) return std::move(intent).error();
    if (*intent && !is_standard_rendering_intent(**intent)) {
        push(summary.rendering_intents,
             format_text("{} uses rendering intent /{}", context, utf8_lossy(**intent)), id);
    }
    return {};
}

// Only a /Group that is a dictionary with /S /Transparency is recorded; any other group, or none,
// passes silently.
Status Inspector::inspect_group(const PdfObject& dict, std::optional<PdfObjectId> id,
                                const char* context) {
    auto group = resolved_entry(document_, dict, "Group", depth());
    if (!group) return std::move(group).error();
    if (!group->has_value() || !(*group)->is_dictionary()) return {};
    auto s = resolved_name(document_, **group, "S", depth());
    if (!s) return std::move(s).error();
    if (*s == "Transparency") {
        push(summary.transparency_groups, format_text("{} contains a transparency group", context),
             id);
    }
    return {};
}

// Only an /HT entry that has a dictionary is inspected; any other /HT value passes here.
Status Inspector::inspect_extgstate_halftone(const PdfObject& dict, std::optional<PdfObjectId> id) {
    auto halftone = resolved_entry(document_, dict, "HT", depth());
    if (!halftone) return std::move(halftone).error();
    if (!halftone->has_value() || !(*halftone)->has_dictionary()) return {};
    // Findings name the graphics state that selected the halftone.
    return inspect_halftone_dictionary(**halftone, id);
}

Status Inspector::inspect_halftone_dictionary(const PdfObject& halftone,
                                              std::optional<PdfObjectId> id) {
    // The type is read with get and as_integer, without the resolve step used elsewhere; a missing
    // or non-integer type gives no type finding and also skips the type-5 walk below.
    const auto type = halftone.get("HalftoneType");
    const std::optional<std::int64_t> halftone_type = type ? type->as_integer() : std::nullopt;
    // /HalftoneType 6 is recorded, while types 1 and 5 pass.
    if (halftone_type && *halftone_type != 1 && *halftone_type != 5) {
        push(summary.halftone_types,
             format_text("a halftone dictionary has /HalftoneType {} instead of 1 or 5",
                         *halftone_type),
             id);
    }
    if (contains_key(halftone, "HalftoneName")) {
        push(summary.halftone_names, "a halftone dictionary contains /HalftoneName", id);
    }
    // The root halftone is checked with no key, so any non-null /TransferFunction there is a
    // finding.
    if (Status s = inspect_halftone_transfer_function(halftone, id, std::nullopt); !s) return s;
    if (halftone_type != 5) return {};
    // A type 5 halftone holds one halftone per colorant, keyed by the colorant's name.
    for (const ByteString& key : halftone.keys()) {
        const auto value = halftone.get(key);
        if (!value) continue;
        auto component = resolve_optional(document_, *value, depth());
        if (!component) return std::move(component).error();
        if (!component->has_value() || !(*component)->has_dictionary()) continue;
        if (Status s = inspect_halftone_transfer_function(**component, id, key); !s) return s;
    }
    return {};
}

// Primary colorants have their transfer functions in the graphics state, which PDF/A
// forbids; a spot colorant's halftone needs its own, since nothing else supplies it.
Status Inspector::inspect_halftone_transfer_function(const PdfObject& halftone,
                                                     std::optional<PdfObjectId> id,
                                                     const std::optional<ByteString>& key) {
    auto function = resolved_entry(document_, halftone, "TransferFunction", depth());
    if (!function) return std::move(function).error();
    const bool present = function->has_value() && !(*function)->is_null();
    // By default a function is valid only when absent; the /Default entry is always valid, and a
    // key that is_process_colorant rejects must have one: a spot halftone keyed /Gold without one
    // gives "a /Gold halftone has an invalid /TransferFunction entry".
    bool valid = !present;
    if (key && *key == "Default") {
        valid = true;
    } else if (key && !is_process_colorant(*key)) {
        valid = present;
    }
    if (!valid) {
        const std::string which = key ? format_text(" /{}", utf8_lossy(*key)) : " root";
        push(summary.halftone_transfer_functions,
             format_text("a{} halftone has an invalid /TransferFunction entry", which), id);
    }
    return {};
}

// XObjects that are not dictionary-based are skipped; findings use the object id of the resource
// key.
Status Inspector::inspect_xobject(const XObjectUse& use) {
    const auto dict = dictionary_based(use.object);
    if (!dict) return {};
    const std::optional<PdfObjectId> id = use.key.object_id();
    // /SMask is flagged by its presence on any invoked XObject, whatever its subtype.
    if (contains_key(*dict, "SMask")) {
        push(summary.xobject_soft_masks, "invoked XObject dictionary contains /SMask", id);
    }
    auto subtype = resolved_name(document_, *dict, "Subtype", depth());
    if (!subtype) return std::move(subtype).error();
    // Painting, alternates and soft masks count as ordinary image roles; an explicit mask adds
    // only to the roles that make a Form's group count.
    const bool ordinary_image = use.painted || use.alternate || use.soft_mask;
    const bool declared_role = ordinary_image || use.explicit_mask;
    // Any use as an appearance has its group checked whatever its subtype; other Forms only when
    // invoked in one of the declared roles.
    if ((*subtype == "Form" && declared_role) || use.appearance) {
        if (Status s = inspect_group(*dict, id, "invoked Form"); !s) return s;
    }
    // The rendering intent of an image used only as an explicit mask or an appearance is not
    // checked.
    if (*subtype == "Image" && ordinary_image) {
        return inspect_rendering_intent(*dict, id, "invoked image");
    }
    return {};
}

// True only for a dictionary group with /S /Transparency that also has a /CS key.
Result<bool> Inspector::page_has_group_cs(const PdfObject& page) {
    auto group = resolved_entry(document_, page, "Group", depth());
    if (!group) return std::move(group).error();
    if (!group->has_value() || !(*group)->is_dictionary()) return false;
    auto s = resolved_name(document_, **group, "S", depth());
    if (!s) return std::move(s).error();
    return *s == "Transparency" && contains_key(**group, "CS");
}

// A page that does not resolve to a dictionary is skipped without error; number is the 1-based
// page number used by the content summary.
Status Inspector::inspect_page(const PageEntry& page, std::uint32_t number,
                               const ContentExecutionSummary& content) {
    const auto dict = page.resolve(document_);
    if (!dict || !dict->is_dictionary()) return {};
    const std::optional<PdfObjectId> id = page.object_id();
    if (Status s = inspect_group(*dict, id, "page"); !s) return s;
    // The blending-space check runs only for pages the content execution marked as containing
    // transparency.
    if (!content.pages_with_transparency.count(number)) return {};
    auto has_cs = page_has_group_cs(*dict);
    if (!has_cs) return std::move(has_cs).error();
    if (!*has_cs) {
        push(summary.pages_with_transparency_missing_cs,
             "page contains transparency without a /Group /CS blending colour space", id);
    }
    return {};
}

// Halftones and HTP are forbidden wherever they are written, used or not.
void Inspector::inspect_all_halftones_and_extgstates() {
    // Every stored object is scanned, used or not, and resolution failures are skipped because
    // this pass returns no status.
    for (const PdfObjectId& id : document_.object_ids()) {
        const auto object = document_.object(id);
        // Only objects that are dictionaries are examined here.
        if (!object || !object->is_dictionary()) continue;
        if (contains_key(*object, "HTP")) {
            push(summary.extgstate_htp, "an ExtGState dictionary contains /HTP", id);
        }
        const auto type = object->get("HalftoneType");
        const auto halftone_type = type ? type->as_integer() : std::nullopt;
        if (halftone_type && *halftone_type != 1 && *halftone_type != 5) {
            push(summary.halftone_types,
                 format_text("a halftone dictionary has /HalftoneType {} instead of 1 or 5",
                             *halftone_type),
                 id);
        }
        if (contains_key(*object, "HalftoneName")) {
            push(summary.halftone_names, "a halftone dictionary contains /HalftoneName", id);
        }
    }
}

}  // namespace

Result<GraphicsSummary> inspect_graphics(const LoadedDocument& document,
                                         const ContentExecutionSummary& content,
                                         const std::vector<PageEntry>& pages,
                                         const SafetyLimits& limits) {
    Inspector inspector(document, limits);
    // Intents found in content operators carry only their context and no object id.
    for (const auto& [intent, context] : content.invalid_rendering_intents) {
        inspector.summary.rendering_intents.push_back(RuleFailure{
            format_text("content in {} uses rendering intent /{}", context, intent), std::nullopt});
    }
    // Each ExtGState resource key is inspected once, however many times the content used it.
    std::set<ResourceKey> seen;
    for (const ExtGStateUse& use : content.extgstates) {
        if (!seen.insert(use.key).second) continue;
        const std::optional<PdfObjectId> id = use.key.object_id();
        if (Status s = inspector.inspect_extgstate(use.dictionary, id); !s) {
            return std::move(s).error();
        }
        if (Status s = inspector.inspect_extgstate_halftone(use.dictionary, id); !s) {
            return std::move(s).error();
        }
    }
    // Each XObject entry of the content summary is inspected in turn, and the first error stops
    // the walk.
    for (const auto& [key, use] : content.xobjects) {
        if (Status s = inspector.inspect_xobject(use); !s) return std::move(s).error();
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // Pages are numbered from 1 to match the content summary, so index 0 is page 1; the number
        // is capped at UINT32_MAX.
        const auto number = static_cast<std::uint32_t>(std::min<std::size_t>(i + 1, UINT32_MAX));
        if (Status s = inspector.inspect_page(pages[i], number, content); !s) {
            return std::move(s).error();
        }
    }
    // The full object scan runs last and cannot fail.
    inspector.inspect_all_halftones_and_extgstates();
    // The summary is moved out; the inspector is not used after this.
    return std::move(inspector.summary);
}

}  // namespace vorn
