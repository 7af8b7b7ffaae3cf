#pragma once
// Resource lookup for executed content: which resource dictionaries a content stream sees,
// how a name is found in them (the stream's own resources first, then the page's, which
// counts as inheriting the name), the key a used resource is recorded under, colour-space
// resolution through the Default spaces, and the context nested content (forms, patterns,
// glyph procedures) is executed with.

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

// A colour-space operand resolved: a device family name becomes its Default space when the
// resources define one, another name its ColorSpace resource, anything else its value.
Result<PdfObject> resolve_color_space(const LoadedDocument& document,
                                      const ResourceContext& context,
                                      std::set<std::string>& inherited_names,
                                      const PdfObject& value, std::uint64_t depth_limit,
                                      bool* page_consulted = nullptr);

// The context for content nested in `owner` (a form, pattern, Type 3 font or glyph
// procedure): the owner's own Resources dictionary, or `fallback` when it has none; the
// page's resources and the parent's inspection flags carry over.
Result<ResourceContext> child_resource_context(const LoadedDocument& document,
                                               const PdfObject& owner,
                                               const ResourceContext& parent,
                                               std::optional<PdfObject> fallback,
                                               std::uint64_t depth_limit);

}  // namespace vorn
