#include "vorn/content/resources.hpp"

#include "vorn/core/quoted.hpp"

namespace vorn {

Result<std::optional<FoundResource>> lookup_resource(const LoadedDocument& document,
                                                     const std::optional<PdfObject>& resources,
                                                     ByteView category, ByteView name,
                                                     std::uint64_t depth_limit) {
    using R = std::optional<FoundResource>;
    if (!resources) return R();
    auto group = resolved_entry(document, *resources, category, depth_limit);
    if (!group) return std::move(group).error();
    if (!group->has_value() || !(*group)->is_dictionary()) return R();
    const auto entry = (*group)->get(name);
    if (!entry) return R();
    auto value = resolve_optional(document, *entry, depth_limit);
    if (!value) return std::move(value).error();
    if (!value->has_value()) return R();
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
        if (context.resources_are_inherited) inherited_names.insert(utf8_lossy(name));
        return own;
    }
    if (page_consulted != nullptr && context.page_resources) *page_consulted = true;
    auto page = lookup_resource(document, context.page_resources, category, name, depth_limit);
    if (!page) return page;
    if (page->has_value()) inherited_names.insert(utf8_lossy(name));
    return page;
}

ResourceKey resource_key(const PdfObject& entry, const std::string& context) {
    if (entry.is_reference()) return ResourceKey::indirect(entry.reference_id());
    return ResourceKey::direct(context);
}

Result<PdfObject> resolve_color_space(const LoadedDocument& document,
                                      const ResourceContext& context,
                                      std::set<std::string>& inherited_names,
                                      const PdfObject& value, std::uint64_t depth_limit,
                                      bool* page_consulted) {
    if (const auto name = value.as_name()) {
        ByteView lookup = *name;
        if (*name == "DeviceGray" || *name == "G") lookup = "DefaultGray";
        if (*name == "DeviceRGB" || *name == "RGB") lookup = "DefaultRGB";
        if (*name == "DeviceCMYK" || *name == "CMYK") lookup = "DefaultCMYK";
        auto found = find_resource(document, context, "ColorSpace", lookup, inherited_names,
                                   depth_limit, page_consulted);
        if (!found) return std::move(found).error();
        if (!found->has_value()) return value;
        auto again = resolve_optional(document, (*found)->value, depth_limit);
        if (!again) return std::move(again).error();
        return again->has_value() ? **again : value;
    }
    auto resolved = resolve_optional(document, value, depth_limit);
    if (!resolved) return std::move(resolved).error();
    return resolved->has_value() ? **resolved : value;
}

Result<ResourceContext> child_resource_context(const LoadedDocument& document,
                                               const PdfObject& owner,
                                               const ResourceContext& parent,
                                               std::optional<PdfObject> fallback,
                                               std::uint64_t depth_limit) {
    auto own = resolved_entry(document, owner, "Resources", depth_limit);
    if (!own) return std::move(own).error();
    ResourceContext child;
    if (own->has_value() && (*own)->is_dictionary()) {
        child.resources = **own;
    } else {
        child.resources = std::move(fallback);
    }
    child.page_resources = parent.page_resources;
    child.uncolored_type3_glyph = parent.uncolored_type3_glyph;
    child.inspect_pdfua_content = parent.inspect_pdfua_content;
    return child;
}

}  // namespace vorn
