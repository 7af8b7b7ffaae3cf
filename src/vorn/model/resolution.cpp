/*
 * Follows indirect references through a LoadedDocument under a depth bound, reads typed entries of
 * dictionaries, and uses these to find the catalog, a page's inherited resources and the list of
 * pages. Every typed reader goes through resolved_entry, so a missing target reads like an absent
 * key. Only a cycle or a chain longer than the bound comes back as an error. The page walk keeps
 * the ids on its current path and a count of nodes, and stops on a cycle, on nesting as deep as
 * the reference-depth limit, or on more nodes than the object-count limit.
 */
#include "vorn/model/resolution.hpp"

#include <algorithm>
#include <set>

namespace vorn {

// Once the set has spilled, the vector holds every id, including those first kept inline, so only
// it is searched; before that, only the first inline_size_ slots are live.
bool Visited::contains(PdfObjectId id) const {
    if (!spilled_.empty()) return std::find(spilled_.begin(), spilled_.end(), id) != spilled_.end();
    return std::find(inline_.begin(), inline_.begin() + static_cast<std::ptrdiff_t>(inline_size_),
                     id) != inline_.begin() + static_cast<std::ptrdiff_t>(inline_size_);
}

// Returns false for an id already present. The first inline_.size() ids go inline; the next one
// copies them all into spilled_ and appends, and from then on inline_ is never read or written
// again.
bool Visited::insert(PdfObjectId id) {
    if (contains(id)) return false;
    if (spilled_.empty() && inline_size_ < inline_.size()) {
        inline_[inline_size_++] = id;
        return true;
    }
    if (spilled_.empty()) {
        spilled_.reserve(inline_.size() * 2);
        spilled_.assign(inline_.begin(), inline_.end());
    }
    spilled_.push_back(id);
    return true;
}

// Only a key holding an object id answers; any other alternative of the variant gives nothing.
std::optional<PdfObjectId> ResourceKey::object_id() const {
    if (const auto* id = std::get_if<PdfObjectId>(&key)) return *id;
    return std::nullopt;
}

namespace {

// Shared by resolve and resolve_optional: a missing object is either an error or nothing.
Result<std::optional<PdfObject>> follow(const LoadedDocument& doc, const PdfObject& object,
                                        std::uint64_t maximum_depth, bool missing_is_error) {
    // A direct value comes back unchanged, with no lookup. Each hop looks up the current
    // reference's target, which may itself be a reference when an object's whole value is one.
    if (!object.is_reference()) return std::optional<PdfObject>(object);
    Visited visited;
    std::uint64_t hops = 0;
    PdfObject current = object;
    while (current.is_reference()) {
        const PdfObjectId id = current.reference_id();
        // Meeting an id twice is a cycle, reported as the same depth error as an over-long chain.
        if (!visited.insert(id)) return PdfError::reference_depth(maximum_depth);
        auto found = doc.object(id);
        if (!found) {
            if (missing_is_error) return PdfError::unexpected_object("missing indirect object");
            return std::optional<PdfObject>();
        }
        ++hops;
        // hops counts successful lookups, so a maximum_depth of 0 fails any reference and 1 allows
        // exactly one: a reference to an object whose value is itself a reference fails on the
        // second hop.
        if (hops > maximum_depth) return PdfError::reference_depth(maximum_depth);
        current = std::move(*found);
    }
    return std::optional<PdfObject>(std::move(current));
}

}  // namespace

Result<PdfObject> resolve(const LoadedDocument& doc, const PdfObject& object,
                          std::uint64_t maximum_depth) {
    auto r = follow(doc, object, maximum_depth, true);
    if (!r) return std::move(r).error();
    // With missing_is_error set, follow never succeeds without a value, so the double dereference
    // holds.
    return std::move(**r);
}

Result<std::optional<PdfObject>> resolve_optional(const LoadedDocument& doc,
                                                  const PdfObject& object,
                                                  std::uint64_t maximum_depth) {
    return follow(doc, object, maximum_depth, false);
}

// An absent key, or one written as direct null (which get reports as absent), gives nothing
// without touching the document.
Result<std::optional<PdfObject>> resolved_entry(const LoadedDocument& doc,
                                                const PdfObject& dictionary, ByteView key,
                                                std::uint64_t maximum_depth) {
    const auto value = dictionary.get(key);
    if (!value) return std::optional<PdfObject>();
    return resolve_optional(doc, *value, maximum_depth);
}

// Checks presence without resolving: a reference to a null or missing object counts as present
// here, unlike in has_non_null_entry.
bool contains_key(const PdfObject& dictionary, ByteView key) {
    const auto value = dictionary.get(key);
    return value && !value->is_null();
}

Result<bool> has_non_null_entry(const LoadedDocument& doc, const PdfObject& dictionary,
                                ByteView key, std::uint64_t maximum_depth) {
    auto v = resolved_entry(doc, dictionary, key, maximum_depth);
    if (!v) return std::move(v).error();
    return v->has_value() && !(*v)->is_null();
}

// A value of another type, or a string of zero bytes, gives false; only resolution can fail.
Result<bool> has_non_empty_string_entry(const LoadedDocument& doc, const PdfObject& dictionary,
                                        ByteView key, std::uint64_t maximum_depth) {
    auto v = resolved_entry(doc, dictionary, key, maximum_depth);
    if (!v) return std::move(v).error();
    if (!v->has_value()) return false;
    const auto s = (*v)->as_string();
    return s && !s->empty();
}

// As with resolved_integer and resolved_bool: an absent key, a missing target or a value of
// another kind all give nothing, and only a cycle or over-long chain is an error.
Result<std::optional<ByteString>> resolved_name(const LoadedDocument& doc,
                                                const PdfObject& dictionary, ByteView key,
                                                std::uint64_t maximum_depth) {
    auto v = resolved_entry(doc, dictionary, key, maximum_depth);
    if (!v) return std::move(v).error();
    if (!v->has_value()) return std::optional<ByteString>();
    return (*v)->as_name();
}

Result<std::optional<std::int64_t>> resolved_integer(const LoadedDocument& doc,
                                                     const PdfObject& dictionary, ByteView key,
                                                     std::uint64_t maximum_depth) {
    auto v = resolved_entry(doc, dictionary, key, maximum_depth);
    if (!v) return std::move(v).error();
    if (!v->has_value()) return std::optional<std::int64_t>();
    return (*v)->as_integer();
}

Result<std::optional<bool>> resolved_bool(const LoadedDocument& doc, const PdfObject& dictionary,
                                          ByteView key, std::uint64_t maximum_depth) {
    auto v = resolved_entry(doc, dictionary, key, maximum_depth);
    if (!v) return std::move(v).error();
    if (!v->has_value()) return std::optional<bool>();
    return (*v)->as_bool();
}

std::optional<double> object_number(const PdfObject& value) { return value.as_number(); }

std::optional<PdfObject> dictionary_based(const PdfObject& object) {
    if (object.has_dictionary()) return object;
    return std::nullopt;
}

// A Root written directly rather than as a reference gives nothing.
std::optional<PdfObjectId> root_reference_id(const LoadedDocument& doc) {
    const auto root = doc.trailer().get("Root");
    if (!root || !root->is_reference()) return std::nullopt;
    return root->reference_id();
}

// Requires the trailer's Root to be a reference resolving to a dictionary with /Type /Catalog; any
// other shape gives nothing rather than an error, and the catalog keeps the Root reference's own
// id.
Result<std::optional<Catalog>> resolve_catalog(const LoadedDocument& doc,
                                               const SafetyLimits& limits) {
    const auto root = doc.trailer().get("Root");
    if (!root || !root->is_reference()) return std::optional<Catalog>();
    auto resolved = resolve_optional(doc, *root, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return std::optional<Catalog>();
    const PdfObject& dict = **resolved;
    if (!dict.is_dictionary()) return std::optional<Catalog>();
    const auto type = dict.get("Type");
    if (!type || !type->is_name("Catalog")) return std::optional<Catalog>();
    return std::optional<Catalog>(Catalog{dict, root->reference_id()});
}

// The target is looked up once and not followed further, so an object whose whole value is a
// reference, or a stream, gives nothing.
std::optional<PdfObject> PageEntry::resolve(const LoadedDocument& doc) const {
    if (!id) return direct;
    auto found = doc.object(*id);
    if (found && found->is_dictionary()) return found;
    return std::nullopt;
}

Result<std::optional<PdfObject>> inherited_page_resources(const LoadedDocument& doc,
                                                          const PdfObject& page,
                                                          const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    PdfObject node = page;
    // step runs from 0 to depth inclusive, so at most depth+1 nodes are read; with a depth limit
    // of 3, a /Parent cycle stops after four nodes and gives nothing.
    for (std::uint64_t step = 0; step <= depth; ++step) {
        auto resources = resolved_entry(doc, node, "Resources", depth);
        if (!resources) return std::move(resources).error();
        // The nearest /Resources decides: if it is not a dictionary the result is nothing, and
        // ancestors further up are not consulted.
        if (resources->has_value()) {
            if ((*resources)->is_dictionary()) return *resources;
            return std::optional<PdfObject>();
        }
        auto parent = resolved_entry(doc, node, "Parent", depth);
        if (!parent) return std::move(parent).error();
        if (!parent->has_value() || !(*parent)->is_dictionary()) break;
        node = **parent;
    }
    return std::optional<PdfObject>();
}

namespace {

struct PageWalk {
    const LoadedDocument& doc;
    const SafetyLimits& limits;
    // Ids of the references on the path from the root to the node being walked, not of every node
    // seen: a subtree shared by two parents is walked, and its pages listed, once per parent.
    std::set<PdfObjectId> ancestors;
    std::uint64_t steps = 0;
    std::vector<PageEntry> pages;

    Status walk(const PdfObject& node, std::uint64_t depth);
    Status visit(const PdfObject& node, std::uint64_t depth);
};

Status PageWalk::walk(const PdfObject& node, std::uint64_t depth) {
    // The root is at depth 0, so with a limit of 4, nodes at depth 3 are walked and any kid of
    // theirs is an error.
    if (depth >= limits.max_reference_depth) {
        return PdfError::reference_depth(limits.max_reference_depth);
    }
    // Counts every node walked across the whole tree, direct or by reference, saturating rather
    // than wrapping.
    steps = saturating_add(steps, 1);
    if (steps > limits.max_object_count) {
        return PdfError::too_many_objects(steps, limits.max_object_count);
    }
    if (!node.is_reference()) return visit(node, depth);
    const PdfObjectId id = node.reference_id();
    // Erasing after the visit keeps the set to the current path.
    if (!ancestors.insert(id).second) return PdfError::reference_depth(limits.max_reference_depth);
    Status status = visit(node, depth);
    ancestors.erase(id);
    return status;
}

Status PageWalk::visit(const PdfObject& node, std::uint64_t depth) {
    auto resolved = resolve_optional(doc, node, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    // Nodes that resolve to nothing or to a non-dictionary are skipped without error.
    if (!resolved->has_value()) return {};
    const PdfObject& dict = **resolved;
    if (!dict.is_dictionary()) return {};
    const auto type = dict.get("Type");
    if (type && type->is_name("Page")) {
        // A page named by reference keeps only the id its kid entry wrote; a page written in place
        // keeps its dictionary, having no id to look up.
        if (node.is_reference()) {
            pages.push_back(PageEntry{node.reference_id(), {}});
        } else {
            pages.push_back(PageEntry{std::nullopt, dict});
        }
        return {};
    }
    if (type && type->is_name("Pages")) {
        auto kids = resolved_entry(doc, dict, "Kids", limits.max_reference_depth);
        if (!kids) return std::move(kids).error();
        if (!kids->has_value() || !(*kids)->is_array()) return {};
        const PdfObject& array = **kids;
        const std::size_t n = array.size();
        for (std::size_t i = 0; i < n; ++i) {
            // The first failing kid ends the whole walk, and collect_pages then discards the pages
            // gathered so far.
            Status s = walk(array.at(i), depth + 1);
            if (!s) return s;
        }
        return {};
    }
    // A dictionary whose /Type is absent or neither Page nor Pages ends the walk with an error
    // rather than being skipped.
    return PdfError::unexpected_object("page tree node has a missing or unrecognized /Type");
}

}  // namespace

Result<std::vector<PageEntry>> collect_pages(const LoadedDocument& doc, const Catalog& catalog,
                                             const SafetyLimits& limits) {
    const auto pages_root = catalog.dictionary.get("Pages");
    // A catalog without /Pages gives an empty list rather than an error.
    if (!pages_root) return std::vector<PageEntry>();
    PageWalk w{doc, limits, {}, 0, {}};
    Status s = w.walk(*pages_root, 0);
    if (!s) return std::move(s).error();
    return std::move(w.pages);
}

}  // namespace vorn
