/*
 * Resolves named resources and colour spaces for the content executor. find_resource tries the
 * context's own resources first, then the page's, via lookup_resource, and notes names that came
 * from inherited resources. resolve_color_space turns a colour-space operand into a concrete space
 * through the caller's ColorSpaceLookup and replaces a device space with its Default space when
 * that has the right component count. It judges validity by counting components and gathers
 * Defaults for device spaces nested as bases or alternates. A bit mask, one bit per device family,
 * stops a Default from being applied again inside its own substitution. Resolution errors
 * propagate as Result errors; missing or wrong-kind objects give an empty optional instead.
 */
#include "vorn/content/resources.hpp"

#include <utility>

#include "vorn/core/quoted.hpp"

namespace vorn {

Result<std::optional<FoundResource>> lookup_resource(const LoadedDocument& document,
                                                     const std::optional<PdfObject>& resources,
                                                     ByteView category, ByteView name,
                                                     std::uint64_t depth_limit) {
    using R = std::optional<FoundResource>;
    // A missing resources object, a missing or non-dictionary category, a missing name, or an
    // entry resolving to nothing all give an empty result rather than an error.
    if (!resources) return R();
    auto group = resolved_entry(document, *resources, category, depth_limit);
    if (!group) return std::move(group).error();
    if (!group->has_value() || !(*group)->is_dictionary()) return R();
    const auto entry = (*group)->get(name);
    if (!entry) return R();
    auto value = resolve_optional(document, *entry, depth_limit);
    if (!value) return std::move(value).error();
    if (!value->has_value()) return R();
    // Keeps the entry as written, possibly a reference, beside the resolved value; resource_key
    // relies on the unresolved form.
    return R(FoundResource{*entry, std::move(**value)});
}

Result<std::optional<FoundResource>> find_resource(const LoadedDocument& document,
                                                   const ResourceContext& context,
                                                   ByteView category, ByteView name,
                                                   std::set<std::string>& inherited_names,
                                                   std::uint64_t depth_limit,
                                                   bool* page_consulted) {
    auto own = lookup_resource(document, context.resources, category, name, depth_limit);
    if (!own) return own;
    if (own->has_value()) {
        // A hit in the context's own resources counts as inherited only when those resources
        // themselves were inherited.
        if (context.resources_are_inherited) inherited_names.insert(utf8_lossy(name));
        return own;
    }
    // Set before the page lookup whenever page resources exist, even when that lookup then fails
    // or finds nothing.
    if (page_consulted != nullptr && context.page_resources) *page_consulted = true;
    auto page = lookup_resource(document, context.page_resources, category, name, depth_limit);
    if (!page) return page;
    // Any hit in the page resources counts as inherited.
    if (page->has_value()) inherited_names.insert(utf8_lossy(name));
    return page;
}

ResourceKey resource_key(const PdfObject& entry, const std::string& context) {
    // An indirect entry is keyed by its object id, so one object reached under two names shares a
    // key. A direct entry is keyed by the context string.
    if (entry.is_reference()) return ResourceKey::indirect(entry.reference_id());
    return ResourceKey::direct(context);
}

namespace {

std::optional<DeviceFamily> family_of_name(ByteView name) {
    // Also accepts the abbreviated forms that PDF allows for inline images.
    if (name == "DeviceGray" || name == "G") return DeviceFamily::Gray;
    if (name == "DeviceRGB" || name == "RGB") return DeviceFamily::Rgb;
    if (name == "DeviceCMYK" || name == "CMYK") return DeviceFamily::Cmyk;
    return std::nullopt;
}

std::uint64_t family_components(DeviceFamily family) {
    switch (family) {
        case DeviceFamily::Gray:
            return 1;
        case DeviceFamily::Rgb:
            return 3;
        case DeviceFamily::Cmyk:
            return 4;
    }
    // Reached only with a value outside the three enumerators.
    return 0;
}

ByteView default_name(DeviceFamily family) {
    switch (family) {
        case DeviceFamily::Gray:
            return "DefaultGray";
        case DeviceFamily::Rgb:
            return "DefaultRGB";
        case DeviceFamily::Cmyk:
            return "DefaultCMYK";
    }
    return {};
}

ByteString family_name(const PdfObject& space) {
    // A non-array, an empty array or a non-name first element gives an empty result, which matches
    // none of the family names compared by the callers.
    if (!space.is_array() || space.size() == 0) return {};
    return space.at(0).as_name().value_or(ByteString());
}

Result<bool> element_is(const LoadedDocument& document, const PdfObject& space,
                        std::size_t index, ObjectKind kind, std::uint64_t depth_limit) {
    // An index past the end is a plain false, not an error.
    if (space.size() <= index) return false;
    auto element = resolve_optional(document, space.at(index), depth_limit);
    if (!element) return std::move(element).error();
    return element->has_value() && (*element)->kind() == kind;
}

// The Default space of `family` the content sees, when it is a valid space with as many
// components as the device space: anything else leaves the device space standing.
Result<std::optional<PdfObject>> default_space(const LoadedDocument& document,
                                               const ColorSpaceLookup& lookup,
                                               DeviceFamily family, std::uint64_t depth_limit) {
    using R = std::optional<PdfObject>;
    auto found = lookup(default_name(family), true);
    if (!found) return std::move(found).error();
    if (!found->has_value()) return R();
    auto components = color_space_components(document, (*found)->value, depth_limit);
    if (!components) return std::move(components).error();
    // A Default whose component count differs from the device space's, or cannot be counted, is
    // ignored. For example, a DefaultRGB that is ICCBased with /N 4 gives 4, not 3, so DeviceRGB
    // stays.
    if (*components != family_components(family)) return R();
    return R((*found)->value);
}

// The Defaults of the device spaces used as bases and alternates below `space`, each family
// looked up once. A Default is searched in turn, without its own family.
Status collect_nested_defaults(const LoadedDocument& document, const ColorSpaceLookup& lookup,
                               const PdfObject& space, std::uint8_t applied, std::uint64_t depth,
                               std::uint64_t depth_limit, std::uint8_t& looked_up,
                               DefaultColorSpaces& defaults) {
    // Deeper nesting (a cycle of Indexed bases, say) is left to the colour inspection.
    if (depth > depth_limit || !space.is_array()) return {};
    const ByteString family = family_name(space);
    std::size_t index = 0;
    // Indexed keeps its base at element 1; Separation and DeviceN keep their alternate at element
    // 2. Any other family has nothing nested.
    if (family == "Indexed") {
        index = 1;
    } else if (family == "Separation" || family == "DeviceN") {
        index = 2;
    } else {
        return {};
    }
    if (space.size() <= index) return {};
    auto nested = resolve_optional(document, space.at(index), depth_limit);
    if (!nested) return std::move(nested).error();
    if (!nested->has_value()) return {};
    const auto device = device_family(**nested);
    // A non-device nested space is followed further, as in Indexed over Separation over
    // DeviceCMYK, one depth step each time.
    if (!device) {
        return collect_nested_defaults(document, lookup, **nested, applied, depth + 1,
                                       depth_limit, looked_up, defaults);
    }
    const std::uint8_t bit = device_family_bit(*device);
    // Skips a family whose Default is already applied, meaning this space lies inside that
    // Default, or one already looked up in this walk. Each family is looked up at most once.
    if ((applied & bit) != 0 || (looked_up & bit) != 0) return {};
    // Marked before the lookup, so a family with no usable Default is not looked up again.
    looked_up |= bit;
    auto found = default_space(document, lookup, *device, depth_limit);
    if (!found) return std::move(found).error();
    if (!*found) return {};
    defaults.of(*device) = **found;
    // Recurses into the Default with its own bit added to the mask, so a device space of that same
    // family nested in the Default is not replaced again.
    return collect_nested_defaults(document, lookup, **found, applied | bit, depth + 1,
                                   depth_limit, looked_up, defaults);
}

}  // namespace

std::optional<DeviceFamily> device_family(const PdfObject& space) {
    // Names map through family_of_name. Arrays whose first element is a device family name, and
    // CalCMYK, count as device spaces too.
    if (const auto name = space.as_name()) return family_of_name(*name);
    const ByteString family = family_name(space);
    if (family == "CalCMYK" || family == "DeviceCMYK") return DeviceFamily::Cmyk;
    if (family == "DeviceGray") return DeviceFamily::Gray;
    if (family == "DeviceRGB") return DeviceFamily::Rgb;
    return std::nullopt;
}

const std::optional<PdfObject>& DefaultColorSpaces::of(DeviceFamily family) const {
    switch (family) {
        case DeviceFamily::Gray:
            return gray;
        case DeviceFamily::Rgb:
            return rgb;
        case DeviceFamily::Cmyk:
            // CMYK falls through to the final return, so every path returns a reference.
            break;
    }
    return cmyk;
}

std::optional<PdfObject>& DefaultColorSpaces::of(DeviceFamily family) {
    // Reuses the const overload. *this is non-const here, so writing through the returned
    // reference is allowed.
    return const_cast<std::optional<PdfObject>&>(std::as_const(*this).of(family));
}

Result<std::optional<std::uint64_t>> color_space_components(const LoadedDocument& document,
                                                            const PdfObject& space,
                                                            std::uint64_t depth_limit) {
    using R = std::optional<std::uint64_t>;
    const ByteString family = family_name(space);
    // Tested before device_family, which maps CalCMYK to CMYK. Because of this order, CalCMYK
    // counts only when element 1 is a dictionary.
    if (family == "CalCMYK") {
        // Its parameters are those of the other CIE-based spaces, a dictionary.
        auto parameters = element_is(document, space, 1, ObjectKind::Dictionary, depth_limit);
        if (!parameters) return std::move(parameters).error();
        return *parameters ? R(4) : R();
    }
    if (const auto device = device_family(space)) return R(family_components(*device));
    if (family == "CalGray" || family == "CalRGB" || family == "Lab") {
        auto parameters = element_is(document, space, 1, ObjectKind::Dictionary, depth_limit);
        if (!parameters) return std::move(parameters).error();
        if (!*parameters) return R();
        return R(family == "CalGray" ? 1 : 3);
    }
    if (family == "ICCBased") {
        if (space.size() < 2) return R();
        auto profile = resolve_optional(document, space.at(1), depth_limit);
        if (!profile) return std::move(profile).error();
        if (!profile->has_value() || !(*profile)->is_stream()) return R();
        // /N must be a positive integer: /N 3 gives 3, while /N 0 or a missing /N gives none.
        auto n = resolved_integer(document, **profile, "N", depth_limit);
        if (!n) return std::move(n).error();
        if (!*n || **n <= 0) return R();
        return R(static_cast<std::uint64_t>(**n));
    }
    if (family == "Indexed" || family == "Separation") {
        // Both always have one component; only the element count (at least 4) is checked, not the
        // elements themselves.
        return space.size() >= 4 ? R(1) : R();
    }
    if (family == "DeviceN") {
        if (space.size() < 4) return R();
        auto names = resolve_optional(document, space.at(1), depth_limit);
        if (!names) return std::move(names).error();
        if (!names->has_value() || !(*names)->is_array() || (*names)->size() == 0) return R();
        // The count is the number of colorant names. For example, [/DeviceN [/Cyan /Magenta]
        // /DeviceCMYK tint] gives 2.
        return R(std::uint64_t{(*names)->size()});
    }
    return R();
}

Result<bool> is_valid_color_space(const LoadedDocument& document, const PdfObject& space,
                                  std::uint64_t depth_limit) {
    // Pattern is valid without a component count.
    if (space.is_name("Pattern")) return true;
    const ByteString family = family_name(space);
    if (family == "Pattern") return true;
    // ICCBased is valid whenever element 1 is a stream, whatever its /N, whereas
    // color_space_components needs a positive /N.
    if (family == "ICCBased") return element_is(document, space, 1, ObjectKind::Stream, depth_limit);
    auto components = color_space_components(document, space, depth_limit);
    if (!components) return std::move(components).error();
    return components->has_value();
}

Result<ResolvedColorSpace> resolve_color_space(const LoadedDocument& document,
                                               const ColorSpaceLookup& lookup,
                                               const PdfObject& value, std::uint64_t depth_limit,
                                               std::uint8_t applied_defaults) {
    ResolvedColorSpace out;
    out.value = value;
    const auto name = value.as_name();
    // A name that is neither a device family nor Pattern is looked up in the resources. An
    // undefined name returns before the Default and validity steps, with the value left as the
    // name.
    if (name && !family_of_name(*name) && *name != "Pattern") {
        auto found = lookup(*name, false);
        if (!found) return std::move(found).error();
        if (!found->has_value()) return out;  // a name the resources do not define
        out.value = (*found)->value;
    } else if (!name) {
        // Non-name values such as arrays or references are resolved; device names and Pattern are
        // kept as written.
        auto resolved = resolve_optional(document, value, depth_limit);
        if (!resolved) return std::move(resolved).error();
        if (!resolved->has_value()) return out;
        out.value = **resolved;
    }
    if (const auto device = device_family(out.value)) {
        const std::uint8_t bit = device_family_bit(*device);
        // Example: DeviceRGB with its bit clear and a DefaultRGB that is ICCBased with /N 3. The
        // value becomes that ICCBased space and the RGB bit is set. With the bit already set, as
        // when resolving inside a Default, the device space stays.
        if ((applied_defaults & bit) == 0) {
            auto found = default_space(document, lookup, *device, depth_limit);
            if (!found) return std::move(found).error();
            if (*found) {
                out.value = **found;
                applied_defaults |= bit;
            }
        }
    }
    // Stored after any substitution, so the caller can pass the mask on to nested resolutions.
    out.applied_defaults = applied_defaults;
    auto valid = is_valid_color_space(document, out.value, depth_limit);
    if (!valid) return std::move(valid).error();
    out.valid = *valid;
    // Nested Defaults are collected only for valid spaces.
    if (!out.valid) return out;
    // Fresh for each resolution, so each family is looked up at most once per space resolved.
    std::uint8_t looked_up = 0;
    if (Status s = collect_nested_defaults(document, lookup, out.value, applied_defaults, 0,
                                           depth_limit, looked_up, out.defaults);
        !s) {
        return std::move(s).error();
    }
    return out;
}

Result<ResourceContext> child_resource_context(const LoadedDocument& document,
                                               const PdfObject& owner,
                                               const ResourceContext& parent,
                                               std::optional<PdfObject> fallback,
                                               std::uint64_t depth_limit) {
    auto own = resolved_entry(document, owner, "Resources", depth_limit);
    if (!own) return std::move(own).error();
    ResourceContext child;
    // A Resources entry that is missing or not a dictionary gives way to `fallback`, which may
    // itself be empty. The parent's own resources are never taken over unless passed as the
    // fallback.
    if (own->has_value() && (*own)->is_dictionary()) {
        child.resources = **own;
    } else {
        child.resources = std::move(fallback);
    }
    // Page resources and the two flags are carried down from the parent; resources_are_inherited
    // is not copied from it.
    child.page_resources = parent.page_resources;
    child.uncolored_type3_glyph = parent.uncolored_type3_glyph;
    child.inspect_pdfua_content = parent.inspect_pdfua_content;
    return child;
}

}  // namespace vorn
