#include "vorn/model/page_index.hpp"

#include <memory>
#include <string_view>
#include <utility>

namespace vorn {

namespace {

// Entries that lead away from the page an object is used on: to the page tree, to other pages
// (destinations, actions, beads), to structure parents, or along chains of their own
// (outline and action siblings, replies to other annotations).
bool leads_elsewhere(ByteView key) {
    static constexpr std::string_view kKeys[] = {
        "Parent", "P", "Pg", "Dest", "D", "A", "AA", "PA", "Next", "Prev",
        "First", "Last", "IRT", "B", "StructParent", "StructParents", "Threads"};
    for (std::string_view k : kKeys) {
        if (key == k) return true;
    }
    return false;
}

struct Pending {
    PdfObject value;
    std::uint64_t depth = 0;
};

// Pushes the parts of a direct value that may hold references.
void push_parts(const PdfObject& value, std::uint64_t depth, std::vector<Pending>& stack) {
    if (value.has_dictionary()) {
        const std::vector<ByteString> keys = value.keys();
        const std::vector<PdfObject> values = value.values();
        for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i) {
            if (leads_elsewhere(keys[i])) continue;
            stack.push_back(Pending{values[i], depth + 1});
        }
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            stack.push_back(Pending{value.at(i), depth + 1});
        }
    }
}

bool is_page_node(const PdfObject& value) {
    if (!value.has_dictionary()) return false;
    const auto type = value.get("Type");
    return type && (type->is_name("Page") || type->is_name("Pages"));
}

}  // namespace

bool PageIndex::assign(PdfObjectId id, std::uint32_t page) {
    return first_page_.emplace(key(id), page).second;
}

std::optional<std::uint32_t> PageIndex::page_of(PdfObjectId id) const {
    const auto found = first_page_.find(key(id));
    if (found == first_page_.end()) return std::nullopt;
    return found->second;
}

// A structure element is on the page its /Pg names, else on its parent's, else (where no
// ancestor names one either) on the first page its content names; a marked-content or object
// reference without /Pg is on its element's.
void PageIndex::index_structure(const LoadedDocument& doc, const PdfObject& root,
                                const SafetyLimits& limits) {
    struct Node {
        PdfObject value;
        std::optional<std::uint32_t> page;
        std::uint64_t depth = 0;
        // The elements above this node that no /Pg placed yet.
        std::shared_ptr<const std::vector<PdfObjectId>> unplaced;
    };
    std::vector<Node> stack;
    if (const auto kids = root.get("K")) stack.push_back(Node{*kids, std::nullopt, 1, nullptr});
    std::unordered_map<std::uint64_t, bool> seen;
    std::uint64_t steps = 0;
    while (!stack.empty()) {
        Node node = std::move(stack.back());
        stack.pop_back();
        if (++steps > limits.max_object_count || node.depth > limits.max_reference_depth) return;
        std::optional<PdfObjectId> id;
        PdfObject value = node.value;
        if (value.is_reference()) {
            id = value.reference_id();
            if (!seen.emplace(key(*id), true).second) continue;
            const auto object = doc.object(*id);
            if (!object) continue;
            value = *object;
        }
        if (value.is_array()) {
            // Pushed last to first, so that the first kid is walked first.
            for (std::size_t i = value.size(); i-- > 0;) {
                stack.push_back(Node{value.at(i), node.page, node.depth + 1, node.unplaced});
            }
            continue;
        }
        if (!value.has_dictionary()) continue;
        std::optional<std::uint32_t> page = node.page;
        if (const auto pg = value.get("Pg"); pg && pg->is_reference()) {
            if (const auto named = page_of(pg->reference_id())) page = named;
        }
        auto unplaced = node.unplaced;
        if (page && unplaced) {
            for (const PdfObjectId& above : *unplaced) assign(above, *page);
            unplaced.reset();
        }
        if (id && page) assign(*id, *page);
        if (id && !page) {
            auto more = std::make_shared<std::vector<PdfObjectId>>();
            if (unplaced) *more = *unplaced;
            more->push_back(*id);
            unplaced = std::move(more);
        }
        if (const auto kids = value.get("K")) {
            stack.push_back(Node{*kids, page, node.depth + 1, std::move(unplaced)});
        }
    }
}

// A form field is on the page of its first widget that has one.
std::optional<std::uint32_t> PageIndex::index_field(const LoadedDocument& doc,
                                                    const PdfObject& field, std::uint64_t depth,
                                                    const SafetyLimits& limits,
                                                    std::uint64_t& steps) {
    if (++steps > limits.max_object_count || depth > limits.max_reference_depth) {
        return std::nullopt;
    }
    std::optional<PdfObjectId> id;
    PdfObject value = field;
    if (value.is_reference()) {
        id = value.reference_id();
        if (const auto known = page_of(*id)) return known;
        const auto object = doc.object(*id);
        if (!object || !object->has_dictionary()) return std::nullopt;
        value = *object;
    }
    if (!value.has_dictionary()) return std::nullopt;
    std::optional<std::uint32_t> page;
    if (const auto kids = value.get("Kids"); kids && kids->is_array()) {
        for (std::size_t i = 0; i < kids->size(); ++i) {
            const auto kid = index_field(doc, kids->at(i), depth + 1, limits, steps);
            if (!page) page = kid;
        }
    }
    if (id && page) assign(*id, *page);
    return page;
}

PageIndex PageIndex::build(const LoadedDocument& doc, const std::optional<Catalog>& catalog,
                           const std::vector<PageEntry>& pages, const SafetyLimits& limits) {
    PageIndex index;
    std::uint64_t steps = 0;
    const auto within_limits = [&](std::uint64_t depth) {
        return ++steps <= limits.max_object_count && depth <= limits.max_reference_depth;
    };
    // Every page first, so that a path from one page to another stops at the other.
    for (std::size_t i = 0; i < pages.size() && i < UINT32_MAX; ++i) {
        if (pages[i].id) index.assign(*pages[i].id, static_cast<std::uint32_t>(i + 1));
    }

    std::vector<Pending> stack;
    for (std::size_t i = 0; i < pages.size() && i < UINT32_MAX; ++i) {
        const auto number = static_cast<std::uint32_t>(i + 1);
        const auto page = pages[i].resolve(doc);
        if (!page || !page->has_dictionary()) continue;
        push_parts(*page, 0, stack);
        if (!page->has_key("Resources")) {
            // Resources inherited from the page tree are used by this page too.
            auto inherited = inherited_page_resources(doc, *page, limits);
            if (inherited && inherited->has_value()) stack.push_back(Pending{**inherited, 1});
        }
        while (!stack.empty()) {
            Pending next = std::move(stack.back());
            stack.pop_back();
            if (!within_limits(next.depth)) {
                stack.clear();
                break;
            }
            if (!next.value.is_reference()) {
                push_parts(next.value, next.depth, stack);
                continue;
            }
            const PdfObjectId id = next.value.reference_id();
            if (index.page_of(id)) continue;
            const auto object = doc.object(id);
            if (!object || is_page_node(*object)) continue;
            index.assign(id, number);
            push_parts(*object, next.depth, stack);
        }
        if (steps > limits.max_object_count) return index;
    }
    if (!catalog) return index;
    if (auto root = resolved_entry(doc, catalog->dictionary, "StructTreeRoot",
                                   limits.max_reference_depth);
        root && root->has_value() && (*root)->has_dictionary()) {
        index.index_structure(doc, **root, limits);
    }
    if (auto form = resolved_entry(doc, catalog->dictionary, "AcroForm", limits.max_reference_depth);
        form && form->has_value() && (*form)->has_dictionary()) {
        if (const auto fields = (*form)->get("Fields"); fields && fields->is_array()) {
            std::uint64_t field_steps = 0;
            for (std::size_t i = 0; i < fields->size(); ++i) {
                index.index_field(doc, fields->at(i), 1, limits, field_steps);
            }
        }
    }
    return index;
}

}  // namespace vorn
