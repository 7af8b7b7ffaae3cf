/*
 * Checks a PDF's colour spaces against the PDF/A colour rules. inspect_icc_based seeds a
 * DeviceGray use when content relies on the default gray, then walks each colour space that
 * executed content selected, twice. The device walk records where plain device families end up and
 * checks DeviceN arrays. The ICC walk reaches ICCBased profiles and checks their headers and /N. A
 * last walk over every object in the file checks each DeviceN array and compares Separation arrays
 * that share a colorant name, and finish, called last, moves the keyed failure maps into the
 * summary.
 */
#include "vorn/color/icc_based.hpp"

#include <set>
#include <utility>

#include "vorn/core/aggregation.hpp"
#include "vorn/core/document.hpp"
#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"
#include "vorn/model/decoders.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

// Compared with a strict greater-than, so a DeviceN with exactly 8 components passes PDF/A-1 and
// one with 9 fails.
constexpr std::uint64_t kPdfA1MaximumColorants = 8;
// A DeviceN with 33 components fails both this limit and the PDF/A-1 one; with 32 it fails only
// PDF/A-1.
constexpr std::uint64_t kPdfA2MaximumColorants = 32;

// The family is the name in element 0. An empty array, or a first element that is not a name,
// gives an empty name, which matches none of the families tested below.
ByteString family_of(const PdfObject& space) {
    if (space.size() == 0) return {};
    return space.at(0).as_name().value_or(ByteString());
}

// The profile colour space is the four-byte header field with its trailing space, so RGB is "RGB
// ". A missing /N never matches. Example: /N 3 with "CMYK" gives false.
bool components_match(std::optional<std::int64_t> n, const std::string& color_space) {
    if (!n) return false;
    return (*n == 1 && color_space == "GRAY") ||
           (*n == 3 && (color_space == "RGB " || color_space == "Lab ")) ||
           (*n == 4 && color_space == "CMYK");
}

// Moves each finding out in key order, so the map's values are left moved-from. Only finish calls
// it, once per map.
std::vector<RuleFailure> flatten(std::map<ResourceKey, RuleFailure>& findings) {
    std::vector<RuleFailure> out;
    out.reserve(findings.size());
    for (auto& [key, finding] : findings) out.push_back(std::move(finding));
    return out;
}

// The alternate space and tint transform a Separation colorant name was first seen with.
struct SeparationMeaning {
    // Stored as written in the array, references included; check_separation hands both values to
    // equivalent_pdf_objects, which resolves references as it compares.
    PdfObject alternate;
    PdfObject tint;
};

// Holds state shared by every walk: the profiles already decoded, the places already recorded per
// list, the keyed failures, and the first meaning of each Separation name. inspect_icc_based
// writes to the public summary directly, before the walks begin.
class Inspector {
public:
    // Only references are kept, so the document and the limits must outlive the inspector.
    Inspector(const LoadedDocument& document, const SafetyLimits& limits)
        : document_(document), limits_(limits) {}

    // `defaults` replace the device spaces met below, except those of families already
    // replaced on the way (`applied`): a Default does not replace its own family in itself.
    Status inspect_device_color_space_at_depth(const PdfObject& value, const std::string& context,
                                               std::uint64_t depth,
                                               const DefaultColorSpaces& defaults = {},
                                               std::uint8_t applied = 0);
    // Mirrors the device walk. It follows Default replacements, the alternates of Separation and
    // DeviceN, and Indexed bases, and stops at an ICCBased profile, which goes to inspect_profile.
    Status inspect_icc_color_space_at_depth(const PdfObject& value, const std::string& context,
                                            std::uint64_t depth,
                                            const DefaultColorSpaces& defaults = {},
                                            std::uint8_t applied = 0);
    // Shares one visited set across all roots, so an indirect object reached from an earlier root
    // is not walked again.
    Status inspect_all_objects();
    // Moves the summary out, so the inspector holds nothing useful afterwards.
    IccBasedSummary finish();

    IccBasedSummary summary;

private:
    // One DeviceN array against both size limits and the colorants rule; `context` names
    // where content selected it, none when the object walk found it.
    Status check_devicen(const PdfObject& space, const std::optional<std::string>& context);
    // The first array seen with a colorant name fixes that name's meaning; later arrays with the
    // same name are compared against that first one.
    Status check_separation(const PdfObject& space);
    Status inspect_object(PdfObject root, std::set<PdfObjectId>& visited);
    Status inspect_profile(const PdfObject& profile_entry, const std::string& context);
    // The slot keeps only the first context ever seen. The places list gains each distinct context
    // once, and places_seen_ is keyed by the list's address, so the same context still enters each
    // family's list separately.
    void record_device(std::optional<std::string>& slot, std::vector<std::string>& places,
                       const std::string& context) {
        if (!slot) slot = context;
        if (places_seen_.insert(std::pair(&places, context)).second) places.push_back(context);
    }

    const LoadedDocument& document_;
    const SafetyLimits& limits_;
    // Holds indirect profiles by object id and direct ones by context string, so a direct profile
    // met in two contexts is decoded twice.
    std::set<ResourceKey> inspected_profiles_;
    std::set<std::pair<const std::vector<std::string>*, std::string>> places_seen_;
    // Because these maps are keyed by profile, each profile yields at most one finding per map,
    // and emplace keeps the first text.
    std::map<ResourceKey, RuleFailure> failures_;
    std::map<ResourceKey, RuleFailure> failures_pdfa2_;
    std::map<ResourceKey, RuleFailure> component_failures_;
    // Keyed by colorant name, with a value per name of the alternate and tint transform from its
    // first array.
    std::map<ByteString, SeparationMeaning> separations_;
};

// The component count is checked against both limits independently; then colorant coverage is
// checked. Any resolution error stops the check before later findings are added. own_id() supplies
// the object for each failure.
Status Inspector::check_devicen(const PdfObject& space, const std::optional<std::string>& context) {
    auto n = devicen_component_count(document_, space, limits_);
    if (!n) return std::move(n).error();
    const std::optional<PdfObjectId> id = space.own_id();
    // The message is built only when a limit is exceeded, and the same text goes to both lists.
    const auto components = [&] {
        return context
                   ? format_text("{} uses a DeviceN colour space with {} components", *context, *n)
                   : format_text("an object uses a DeviceN colour space with {} components", *n);
    };
    if (*n > kPdfA1MaximumColorants) {
        summary.invalid_devicen_components.push_back(RuleFailure{components(), id});
    }
    if (*n > kPdfA2MaximumColorants) {
        summary.invalid_devicen_components_pdfa2.push_back(RuleFailure{components(), id});
    }
    auto present = devicen_colorants_present(document_, space, limits_);
    if (!present) return std::move(present).error();
    if (!*present) {
        summary.invalid_devicen_colorants.push_back(RuleFailure{
            context
                ? format_text("{} uses a spot colour without a matching DeviceN /Colorants entry",
                              *context)
                : std::string("a DeviceN colour space has a spot colour without a "
                              "matching /Colorants entry"),
            id});
    }
    return {};
}

// Each step through a Default, alternate or base adds one to depth, and passing
// max_reference_depth is an error rather than a silent stop. A value that resolves to nothing ends
// the walk without a finding.
Status Inspector::inspect_device_color_space_at_depth(const PdfObject& value,
                                                      const std::string& context,
                                                      std::uint64_t depth,
                                                      const DefaultColorSpaces& defaults,
                                                      std::uint8_t applied) {
    if (depth > limits_.max_reference_depth) {
        return PdfError::reference_depth(limits_.max_reference_depth);
    }
    auto resolved = resolve_optional(document_, value, limits_.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return {};
    const PdfObject& space = **resolved;
    // Inline images abbreviate the device spaces; content resolves the abbreviations to the
    // Default spaces where those exist and leaves them as written otherwise. CalCMYK is
    // rendered as DeviceCMYK.
    if (const auto family = device_family(space)) {
        // Following a family's Default sets that family's bit. Example: DeviceRGB whose DefaultRGB
        // is [/Indexed /DeviceRGB ...] is replaced once; the Indexed base DeviceRGB then has its
        // bit set and is recorded as DeviceRGB. This also keeps the walk from looping forever.
        const std::uint8_t bit = device_family_bit(*family);
        if ((applied & bit) == 0 && defaults.of(*family)) {
            return inspect_device_color_space_at_depth(*defaults.of(*family), context, depth + 1,
                                                       defaults, applied | bit);
        }
        switch (*family) {
            case DeviceFamily::Gray:
                record_device(summary.device_gray_context, summary.device_gray_places, context);
                break;
            case DeviceFamily::Rgb:
                record_device(summary.device_rgb_context, summary.device_rgb_places, context);
                break;
            case DeviceFamily::Cmyk:
                record_device(summary.device_cmyk_context, summary.device_cmyk_places, context);
                break;
        }
        return {};
    }
    // Non-array spaces that are not device families, such as the Pattern name, end here without a
    // record.
    if (!space.is_array()) return {};
    // One label serves the DeviceN alternate, the Separation alternate and the Indexed base alike.
    const std::string nested = format_text("{}/alternate or base", context);
    // DeviceN is matched by is_devicen_array, which requires at least three elements, so the
    // alternate at index 2 exists when it is read.
    if (is_devicen_array(space)) {
        Status s = check_devicen(space, context);
        if (!s) return s;
        return inspect_device_color_space_at_depth(space.at(2), nested, depth + 1, defaults,
                                                   applied);
    }
    const ByteString family = family_of(space);
    if (family == "Separation" && space.size() > 2) {
        return inspect_device_color_space_at_depth(space.at(2), nested, depth + 1, defaults,
                                                   applied);
    }
    // The Indexed base sits at index 1. Any other array family, ICCBased and Pattern included,
    // ends the walk unrecorded.
    if (family == "Indexed" && space.size() > 1) {
        return inspect_device_color_space_at_depth(space.at(1), nested, depth + 1, defaults,
                                                   applied);
    }
    return {};
}

Status Inspector::inspect_icc_color_space_at_depth(const PdfObject& value,
                                                   const std::string& context,
                                                   std::uint64_t depth,
                                                   const DefaultColorSpaces& defaults,
                                                   std::uint8_t applied) {
    if (depth > limits_.max_reference_depth) {
        return PdfError::reference_depth(limits_.max_reference_depth);
    }
    auto resolved = resolve_optional(document_, value, limits_.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return {};
    const PdfObject& space = **resolved;
    if (const auto device = device_family(space)) {
        const std::uint8_t bit = device_family_bit(*device);
        // A device family that was already replaced on this path, or that has no Default, cannot
        // lead to a profile, so the walk ends there.
        if ((applied & bit) != 0 || !defaults.of(*device)) return {};
        return inspect_icc_color_space_at_depth(*defaults.of(*device), context, depth + 1,
                                                defaults, applied | bit);
    }
    if (!space.is_array()) return {};
    const ByteString family = family_of(space);
    // DeviceN is recognised by its family name here, unlike the device walk. Both families keep
    // their alternate at index 2.
    if ((family == "Separation" || family == "DeviceN") && space.size() > 2) {
        return inspect_icc_color_space_at_depth(space.at(2), format_text("{}/alternate", context),
                                                depth + 1, defaults, applied);
    }
    if (family == "Indexed" && space.size() > 1) {
        return inspect_icc_color_space_at_depth(
            space.at(1), format_text("{}/Indexed base", context), depth + 1, defaults, applied);
    }
    // The profile stream sits at index 1 of the ICCBased array.
    if (family == "ICCBased" && space.size() > 1) return inspect_profile(space.at(1), context);
    return {};
}

// The first call for a key does all the work; any later call with the same key returns at once,
// even when it comes from another context.
Status Inspector::inspect_profile(const PdfObject& profile_entry, const std::string& context) {
    const ResourceKey key = profile_entry.is_reference()
                                ? ResourceKey::indirect(profile_entry.reference_id())
                                : ResourceKey::direct(context);
    // A profile shared by many spaces and pages is decoded once.
    if (!inspected_profiles_.insert(key).second) return {};
    const std::optional<PdfObjectId> id = key.object_id();
    // emplace leaves an existing entry in place, so a key that already has a failure in a map
    // keeps its first text.
    auto record = [&](std::map<ResourceKey, RuleFailure>& list, std::string text) {
        list.emplace(key, RuleFailure{std::move(text), id});
    };

    auto resolved = resolve_optional(document_, profile_entry, limits_.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return {};
    const PdfObject& stream = **resolved;
    // Exceeding the decoded-size ceiling aborts the whole inspection. Any other decode failure
    // falls through to the hexadecimal fallback below.
    auto bytes = document_.decode_stream(stream, limits_.max_decoded_stream_size);
    if (!bytes && bytes.error().ceiling_exceeded) {
        return PdfError::icc_decode_limit(
            format_text("ICCBased profile: {}", bytes.error().message));
    }
    std::optional<ByteString> data;
    std::string decode_error;
    if (bytes) {
        data = std::move(*bytes);
    } else {
        decode_error = bytes.error().message;
        // Writers that store profiles hex-encoded with parameters the reader refuses: the
        // plain hexadecimal decoder still gets at the header, as for output intents.
        auto hex = decode_ascii_hex_stream(document_, stream, limits_.max_decoded_stream_size);
        // The fallback is used only when it both succeeds and yields data. Its own error is
        // dropped, so decode_error keeps the first decoder's message.
        if (hex && *hex) data = std::move(**hex);
    }
    // An undecodable profile fails both the profile rule and the component rule, and nothing
    // further is checked for it.
    if (!data) {
        record(failures_,
               format_text("could not decode ICCBased profile stream: {}", decode_error));
        record(component_failures_, "could not decode the ICCBased profile colour space");
        return {};
    }
    // Parsing fails on data too short for the header prefix the checks read.
    const auto header = IccHeader::parse(*data);
    if (!header) {
        record(failures_,
               "ICCBased profile is shorter than the 20-byte header prefix required by this check");
        record(component_failures_,
               "ICCBased profile is too short to determine its data colour space");
        return {};
    }
    const std::string description =
        format_text("ICCBased profile has class {}, colour space {}, and version {}.{}",
                    quote_text(header->device_class), quote_text(header->color_space),
                    header->version_major, header->version_minor);
    // PDF/A-1 and PDF/A-2 acceptance are judged separately, and a failure of either records the
    // same description.
    if (!header->conforms_to_pdfa_1_input_profile()) record(failures_, description);
    if (!header->conforms_to_pdfa_2_input_profile()) record(failures_pdfa2_, description);

    std::optional<std::int64_t> n;
    // /N is read only from a stream dictionary. A resolution error aborts the inspection;
    // otherwise components_match decides against n as read.
    if (stream.has_dictionary()) {
        auto value = resolved_integer(document_, stream, "N", limits_.max_reference_depth);
        if (!value) return std::move(value).error();
        n = *value;
    }
    // Example: /N 4 with colour space "RGB " records a message that shows /N as Some(4); a missing
    // /N shows as None.
    if (!components_match(n, header->color_space)) {
        record(component_failures_,
               format_text("ICCBased profile has /N {} and data colour space {}",
                           n ? format_text("Some({})", *n) : std::string("None"),
                           quote_text(header->color_space)));
    }
    return {};
}

// Arrays with fewer than four elements or a non-name colorant are ignored. The tint transform is
// compared only when the alternates match. Each later array that differs from the first one
// appends its own failure, so three arrays that each differ give two failures.
Status Inspector::check_separation(const PdfObject& space) {
    if (space.size() < 4 || family_of(space) != "Separation") return {};
    const auto name = space.at(1).as_name();
    if (!name) return {};
    const auto seen = separations_.find(*name);
    if (seen == separations_.end()) {
        separations_.emplace(*name, SeparationMeaning{space.at(2), space.at(3)});
        return {};
    }
    auto same_alternate =
        equivalent_pdf_objects(document_, seen->second.alternate, space.at(2), limits_);
    if (!same_alternate) return std::move(same_alternate).error();
    bool same = *same_alternate;
    if (same) {
        auto same_tint = equivalent_pdf_objects(document_, seen->second.tint, space.at(3), limits_);
        if (!same_tint) return std::move(same_tint).error();
        same = *same_tint;
    }
    if (!same) {
        summary.inconsistent_separations.push_back(RuleFailure{
            format_text("Separation /{} has inconsistent alternate space or tint transform",
                        utf8_lossy(*name)),
            space.own_id()});
    }
    return {};
}

// Depth first, in element and key order, with an explicit stack: reference chains through
// the file (outline items, page trees) can be far longer than any recursion limit.
Status Inspector::inspect_object(PdfObject root, std::set<PdfObjectId>& visited) {
    // Children are pushed in reverse so that element 0, or the first value, is popped first.
    std::vector<PdfObject> stack;
    stack.push_back(std::move(root));
    while (!stack.empty()) {
        PdfObject node = std::move(stack.back());
        stack.pop_back();
        if (node.is_reference()) {
            // Each referenced object is walked once across the whole file, and a reference that
            // cannot be loaded is skipped silently.
            if (!visited.insert(node.reference_id()).second) continue;
            auto target = document_.object(node.reference_id());
            if (!target) continue;
            node = std::move(*target);
        }
        // Every array anywhere in the file is checked, not only those that content selected;
        // DeviceN arrays here get the context-free message.
        if (node.is_array()) {
            if (is_devicen_array(node)) {
                Status s = check_devicen(node, std::nullopt);
                if (!s) return s;
            }
            if (Status s = check_separation(node); !s) return s;
            for (std::size_t i = node.size(); i > 0; --i) stack.push_back(node.at(i - 1));
        } else if (node.has_dictionary()) {
            std::vector<PdfObject> values = node.values();
            for (auto value = values.rbegin(); value != values.rend(); ++value) {
                stack.push_back(std::move(*value));
            }
        }
    }
    return {};
}

// Each top-level object id is marked visited before its walk, so a reference to it found later is
// skipped.
Status Inspector::inspect_all_objects() {
    std::set<PdfObjectId> visited;
    for (const PdfObjectId& id : document_.object_ids()) {
        if (!visited.insert(id).second) continue;
        auto object = document_.object(id);
        if (!object) continue;
        Status s = inspect_object(std::move(*object), visited);
        if (!s) return s;
    }
    return {};
}

// Must run after every walk, because it empties the failure maps into the summary.
IccBasedSummary Inspector::finish() {
    summary.failures = flatten(failures_);
    summary.failures_pdfa2 = flatten(failures_pdfa2_);
    summary.component_failures = flatten(component_failures_);
    return std::move(summary);
}

// Pairs of objects already being compared: meeting one again means a cycle, which cannot
// tell the two apart.
using ComparedPairs = std::set<std::pair<PdfObjectId, PdfObjectId>>;

// Storage entries: the same data written with other filters is the same object.
bool is_storage_key(ByteView key) {
    // These keys are removed from both key lists when streams are compared, so two streams
    // differing only in storage compare by their bytes.
    return key == "Filter" || key == "DecodeParms" || key == "Length" || key == "DL";
}

// Two references to one object are equal. An ordered pair of ids already under comparison counts
// as equal, which ends cycles. Each nesting level adds one to depth, and passing the limit is an
// error.
Result<bool> equivalent_at_depth(const LoadedDocument& document, const PdfObject& a,
                                 const PdfObject& b, const SafetyLimits& limits,
                                 std::uint64_t depth, ComparedPairs& compared) {
    const std::uint64_t max_depth = limits.max_reference_depth;
    if (depth > max_depth) return PdfError::reference_depth(max_depth);
    if (a.is_reference() && b.is_reference()) {
        if (a.reference_id() == b.reference_id()) return true;
        if (!compared.insert({a.reference_id(), b.reference_id()}).second) return true;
    }
    auto ra = resolve_optional(document, a, max_depth);
    if (!ra) return std::move(ra).error();
    auto rb = resolve_optional(document, b, max_depth);
    if (!rb) return std::move(rb).error();
    // Unresolvable values become null objects, so two missing entries compare equal.
    const PdfObject x = ra->value_or(PdfObject());
    const PdfObject y = rb->value_or(PdfObject());
    // If either side is a number, both must yield the same as_number value; a number against a
    // non-number is unequal.
    if (x.as_number() || y.as_number()) return x.as_number() == y.as_number();
    if (x.kind() != y.kind()) return false;
    switch (x.kind()) {
        case ObjectKind::Null:
            return true;
        case ObjectKind::Boolean:
            return x.as_bool() == y.as_bool();
        case ObjectKind::Name:
            return x.as_name() == y.as_name();
        case ObjectKind::String:
            return x.as_string() == y.as_string();
        case ObjectKind::Array: {
            // Elements are compared in order, and the first error or inequality is returned at
            // once.
            if (x.size() != y.size()) return false;
            for (std::size_t i = 0; i < x.size(); ++i) {
                auto same =
                    equivalent_at_depth(document, x.at(i), y.at(i), limits, depth + 1, compared);
                if (!same || !*same) return same;
            }
            return true;
        }
        case ObjectKind::Dictionary:
        case ObjectKind::Stream: {
            const bool streams = x.is_stream();
            std::vector<ByteString> keys_x = x.keys();
            std::vector<ByteString> keys_y = y.keys();
            if (streams) {
                std::erase_if(keys_x, [](const ByteString& k) { return is_storage_key(k); });
                std::erase_if(keys_y, [](const ByteString& k) { return is_storage_key(k); });
            }
            // The key lists are compared as the vectors keys() returns, including their order.
            if (keys_x != keys_y) return false;
            for (const ByteString& key : keys_x) {
                // Each key came from keys_x and equals keys_y, so both get calls find it.
                auto same = equivalent_at_depth(document, *x.get(key), *y.get(key), limits,
                                                depth + 1, compared);
                if (!same || !*same) return same;
            }
            if (!streams) return true;
            const auto raw_x = document.raw_stream_data(x);
            const auto raw_y = document.raw_stream_data(y);
            // Identical stored bytes with equivalent Filter and DecodeParms settle equality
            // without decoding; otherwise both sides are decoded.
            if (raw_x && raw_y && *raw_x == *raw_y) {
                // The same stored bytes with the same filters decode alike.
                bool same_storage = true;
                for (const char* key : {"Filter", "DecodeParms"}) {
                    const PdfObject fx = x.get(key).value_or(PdfObject());
                    const PdfObject fy = y.get(key).value_or(PdfObject());
                    auto same = equivalent_at_depth(document, fx, fy, limits, depth + 1, compared);
                    if (!same) return same;
                    same_storage = same_storage && *same;
                }
                if (same_storage) return true;
            }
            auto data_x = document.decode_stream(x, limits.max_decoded_stream_size);
            auto data_y = document.decode_stream(y, limits.max_decoded_stream_size);
            // A failed decode on either side is an error, not an inequality, and it aborts the
            // inspection.
            if (!data_x || !data_y) {
                return PdfError::unexpected_object("could not decode Separation stream");
            }
            return *data_x == *data_y;
        }
        // Any other kind of object is treated as unequal.
        default:
            return false;
    }
}

}  // namespace

// The three elements required are the family, the names and the alternate, so callers may read
// index 2.
bool is_devicen_array(const PdfObject& space) {
    return space.is_array() && space.size() >= 3 && space.at(0).is_name("DeviceN");
}

// The count is the length of the names array at index 1. A short array, or names that are missing
// or not an array, counts as 0, which exceeds no limit.
Result<std::uint64_t> devicen_component_count(const LoadedDocument& document,
                                              const PdfObject& space, const SafetyLimits& limits) {
    if (space.size() < 2) return std::uint64_t{0};
    auto names = resolve_optional(document, space.at(1), limits.max_reference_depth);
    if (!names) return std::move(names).error();
    if (!names->has_value() || !(*names)->is_array()) return std::uint64_t{0};
    return std::uint64_t{(*names)->size()};
}

bool is_process_colorant(ByteView name) {
    return name == "Cyan" || name == "Magenta" || name == "Yellow" || name == "Black";
}

// Returns true whenever there is nothing to check. Otherwise the first spot name missing from
// /Colorants gives false. Example: [/DeviceN [/Cyan /Spot1 /None] /DeviceCMYK fn] without
// attributes gives false because of Spot1.
Result<bool> devicen_colorants_present(const LoadedDocument& document, const PdfObject& space,
                                       const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    if (space.size() < 2) return true;
    auto names = resolve_optional(document, space.at(1), depth);
    if (!names) return std::move(names).error();
    if (!names->has_value() || !(*names)->is_array()) return true;

    // Only spot colorants need a /Colorants entry (ISO 19005-2 6.2.4.4): the process colorants,
    // those the attributes' /Process dictionary names in /Components, and None, which paints
    // nothing, do not.
    std::optional<PdfObject> colorants;
    std::set<ByteString> process;
    // The attributes dictionary is the optional fifth element, index 4.
    if (space.size() > 4) {
        auto attributes = resolve_optional(document, space.at(4), depth);
        if (!attributes) return std::move(attributes).error();
        if (attributes->has_value() && (*attributes)->has_dictionary()) {
            auto entry = resolved_entry(document, **attributes, "Colorants", depth);
            if (!entry) return std::move(entry).error();
            if (entry->has_value() && (*entry)->has_dictionary()) colorants = std::move(**entry);
            auto process_entry = resolved_entry(document, **attributes, "Process", depth);
            if (!process_entry) return std::move(process_entry).error();
            if (process_entry->has_value() && (*process_entry)->has_dictionary()) {
                auto components = resolved_entry(document, **process_entry, "Components", depth);
                if (!components) return std::move(components).error();
                if (components->has_value() && (*components)->is_array()) {
                    for (std::size_t i = 0; i < (*components)->size(); ++i) {
                        if (auto name = (*components)->at(i).as_name()) process.insert(*name);
                    }
                }
            }
        }
    }
    for (std::size_t i = 0; i < (*names)->size(); ++i) {
        const auto name = (*names)->at(i).as_name();
        // Non-name entries are skipped along with None, the four process names and any names
        // listed in /Process /Components.
        if (!name || *name == "None" || is_process_colorant(*name) || process.count(*name) != 0) {
            continue;
        }
        if (!colorants || !colorants->has_key(*name)) return false;
    }
    return true;
}

// Each top-level comparison starts with an empty set of pairs, so results of earlier comparisons
// do not carry over.
Result<bool> equivalent_pdf_objects(const LoadedDocument& document, const PdfObject& a,
                                    const PdfObject& b, const SafetyLimits& limits) {
    ComparedPairs compared;
    return equivalent_at_depth(document, a, b, limits, 0, compared);
}

Result<IccBasedSummary> inspect_icc_based(const LoadedDocument& document,
                                          const ContentExecutionSummary& content,
                                          const SafetyLimits& limits) {
    Inspector inspector(document, limits);
    // A content default of DeviceGray counts as a DeviceGray use that no selected array shows.
    if (content.uses_default_gray) {
        inspector.summary.device_gray_context = "content default DeviceGray";
        inspector.summary.device_gray_places.push_back("content default DeviceGray");
    }
    // Both walks start at depth 0, with the Defaults in force where content selected the space and
    // with no families already applied. Any error aborts the inspection.
    for (const SelectedColorSpace& selected : content.selected_color_spaces) {
        Status s = inspector.inspect_device_color_space_at_depth(selected.value, selected.context,
                                                                 0, selected.defaults);
        if (!s) return std::move(s).error();
        s = inspector.inspect_icc_color_space_at_depth(selected.value, selected.context, 0,
                                                       selected.defaults);
        if (!s) return std::move(s).error();
    }
    // The whole-file walk runs last, after both content walks have run.
    Status s = inspector.inspect_all_objects();
    if (!s) return std::move(s).error();
    return inspector.finish();
}

}  // namespace vorn
