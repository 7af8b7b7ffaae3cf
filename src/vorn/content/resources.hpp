#pragma once
// Resource lookup for executed content: which resource dictionaries a content stream sees,
// how a name is found in them (the stream's own resources first, then the page's, which
// counts as inheriting the name), the key a used resource is recorded under, colour-space
// resolution through the Default spaces, and the context nested content (forms, patterns,
// glyph procedures) is executed with.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "vorn/core/bytes.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

// The resources one content stream is executed with.
struct ResourceContext {
    std::optional<PdfObject> resources;
    // The page's resources: names the stream's own resources lack are looked up here.
    std::optional<PdfObject> page_resources;
    // The stream's own resources are the page's, taken from a parent in the page tree.
    bool resources_are_inherited = false;
    bool inspect_pdfua_content = false;
    bool uncolored_type3_glyph = false;
};

// A resource found by name: the entry as written (for its key) and the resolved value.
struct FoundResource {
    PdfObject entry;
    PdfObject value;
};

// The entry `name` of the `category` dictionary of `resources`, resolved; absent when any
// step is missing or resolves to nothing.
Result<std::optional<FoundResource>> lookup_resource(const LoadedDocument& document,
                                                     const std::optional<PdfObject>& resources,
                                                     ByteView category, ByteView name,
                                                     std::uint64_t depth_limit);

// The stream's own resources first, then the page's. A name found only in the page's
// resources, or in own resources that are inherited, is added to `inherited_names`.
// `page_consulted`, when given, is set when the answer depended on the page's resources.
Result<std::optional<FoundResource>> find_resource(const LoadedDocument& document,
                                                   const ResourceContext& context,
                                                   ByteView category, ByteView name,
                                                   std::set<std::string>& inherited_names,
                                                   std::uint64_t depth_limit,
                                                   bool* page_consulted = nullptr);

// A resource is recorded under its object id, or under its content context when direct.
ResourceKey resource_key(const PdfObject& entry, const std::string& context);

// The device colour families. CalCMYK belongs to DeviceCMYK: it is rendered as DeviceCMYK
// (ISO 32000-1 8.6.5.1).
enum class DeviceFamily : std::uint8_t { Gray, Rgb, Cmyk };

// Families as bits of a mask: the Default spaces already applied on the way to a space.
constexpr std::uint8_t device_family_bit(DeviceFamily family) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(family));
}

// The family a resolved colour space stands for: the device names (with the inline-image
// abbreviations G, RGB and CMYK), a device name as the first element of an array, and a
// CalCMYK array.
std::optional<DeviceFamily> device_family(const PdfObject& space);

// The Default colour spaces (ISO 32000-1 8.6.5.6) that replace device spaces used inside a
// selected space, as the base of an Indexed space or the alternate of a Separation or DeviceN
// space. Only a valid space with the device space's number of components replaces one.
struct DefaultColorSpaces {
    std::optional<PdfObject> gray;
    std::optional<PdfObject> rgb;
    std::optional<PdfObject> cmyk;

    const std::optional<PdfObject>& of(DeviceFamily family) const;
    std::optional<PdfObject>& of(DeviceFamily family);
};

// The number of colour components of a well-formed colour space (resolved), none for a
// malformed one, an unknown family and Pattern (whose colour has no components of its own).
Result<std::optional<std::uint64_t>> color_space_components(const LoadedDocument& document,
                                                            const PdfObject& space,
                                                            std::uint64_t depth_limit);

// A colour space content can select: one with components, an ICCBased space with a profile
// stream (whatever its /N says; the ICC rules judge that) or a pattern space.
Result<bool> is_valid_color_space(const LoadedDocument& document, const PdfObject& space,
                                  std::uint64_t depth_limit);

struct ResolvedColorSpace {
    // The space after name and Default resolution.
    PdfObject value;
    // A colour space content can select; operators that name anything else change nothing.
    bool valid = false;
    // The families whose Default spaces stand in `value` itself.
    std::uint8_t applied_defaults = 0;
    // For device spaces nested in `value`.
    DefaultColorSpaces defaults;
};

// Finds a ColorSpace resource by name, as the content being run sees it; `is_default` for the
// Default spaces, which content uses without naming them.
using ColorSpaceLookup =
    std::function<Result<std::optional<FoundResource>>(ByteView name, bool is_default)>;

// A colour-space operand resolved: a name becomes its ColorSpace resource (device family and
// Pattern names stand for themselves); a device space, thus found or written, becomes its
// Default space when the resources hold a valid one with as many components. The Defaults
// of device spaces nested in the result are looked up as well, so that they replace those
// too; a Default never replaces a space of its own family within itself. `applied_defaults`
// names families whose Defaults must not apply again (the operand is itself a Default).
Result<ResolvedColorSpace> resolve_color_space(const LoadedDocument& document,
                                               const ColorSpaceLookup& lookup,
                                               const PdfObject& value, std::uint64_t depth_limit,
                                               std::uint8_t applied_defaults = 0);

// The context for content nested in `owner` (a form, pattern, Type 3 font or glyph
// procedure): the owner's own Resources dictionary, or `fallback` when it has none; the
// page's resources and the parent's inspection flags carry over.
Result<ResourceContext> child_resource_context(const LoadedDocument& document,
                                               const PdfObject& owner,
                                               const ResourceContext& parent,
                                               std::optional<PdfObject> fallback,
                                               std::uint64_t depth_limit);

}  // namespace vorn
