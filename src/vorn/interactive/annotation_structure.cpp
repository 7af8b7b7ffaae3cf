/*
 * Finds, for one annotation or form field, the structure element its /StructParent selects, and
 * that element's standard type and language. StructureParents reads the catalog, StructTreeRoot
 * and ParentTree on the first call that needs them. It keeps the outcome, error included, for
 * every later lookup. One NumberTreeIndex::Walk flattens the parent tree into a key map tagged
 * with search order. element_of looks a key up in that map and resolves the value. standard_type
 * follows /S through the RoleMap, and has_language applies a /Lang test to the element found.
 */
#include "vorn/interactive/annotation_structure.hpp"

#include <set>
#include <utility>

namespace vorn {

namespace {

bool is_annotation_structure_type(ByteView name) {
    return name == "Link" || name == "Form" || name == "Annot";
}

}  // namespace

// One depth-first search over the whole tree, in the order a search for any single key
// takes. `order` counts the events of the search (nodes entered, keys met), so that a key and
// a failure can be compared by which one the search meets first.
struct NumberTreeIndex::Walk {
    const LoadedDocument& doc;
    const SafetyLimits& limits;
    NumberTreeIndex& index;
    std::set<PdfObjectId> path;
    std::uint64_t visits = 0;
    std::uint64_t order = 0;

    // Stamps the error with the next order number so find can tell which keys came before it.
    // Errors from nested visits are returned unchanged, so only the first failure is recorded.
    Status fail(PdfError error) {
        index.failure_ = std::make_pair(order++, error);
        return error;
    }

    // Depth is checked before the node is counted. The visit count covers the whole walk, so a
    // node reached through two parents counts twice.
    Status visit(const PdfObject& node, std::uint64_t depth) {
        const std::uint64_t max_depth = limits.max_reference_depth;
        if (depth > max_depth) return fail(PdfError::reference_depth(max_depth));
        visits = saturating_add(visits, 1);
        if (visits > limits.max_object_count) {
            return fail(PdfError::too_many_objects(visits, limits.max_object_count));
        }
        ++order;

        auto nums = resolved_entry(doc, node, "Nums", max_depth);
        if (!nums) return fail(std::move(nums).error());
        if (nums->has_value() && (*nums)->is_array()) {
            const PdfObject& array = **nums;
            // Entries are read in pairs, and a trailing unpaired element is dropped. A non-integer
            // key skips its value too. For /Nums [1 a 2 b 3], keys 1 and 2 are indexed and 3 is
            // not.
            for (std::size_t i = 0; i + 1 < array.size(); i += 2) {
                const auto key = array.at(i).as_integer();
                if (!key) continue;
                // try_emplace keeps the first value met for a key, so a repeat later in /Nums or
                // in a later kid never replaces it, as the first match wins in a search.
                const auto [it, inserted] = index.entries_.try_emplace(*key);
                if (inserted) it->second = Entry{order++, array.at(i + 1)};
            }
        }

        auto kids = resolved_entry(doc, node, "Kids", max_depth);
        if (!kids) return fail(std::move(kids).error());
        if (!kids->has_value() || !(*kids)->is_array()) return {};
        const PdfObject& array = **kids;
        for (std::size_t i = 0; i < array.size(); ++i) {
            const PdfObject kid = array.at(i);
            auto resolved = resolve_optional(doc, kid, max_depth);
            if (!resolved) return fail(std::move(resolved).error());
            if (!resolved->has_value() || !(*resolved)->is_dictionary()) continue;
            // A node written straight into its parent's Kids is a node all the same (ISO
            // 32000-1 7.9.7 asks for references, but readers accept both); it cannot come back
            // to itself, and the depth bound ends any nesting.
            if (!kid.is_reference()) {
                if (Status status = visit(**resolved, depth + 1); !status) return status;
                continue;
            }
            const PdfObjectId id = kid.reference_id();
            // path holds only the references on the current branch, so a kid that is its own
            // ancestor fails with the depth error. The same node reached from two separate
            // branches is visited again, because it is erased after each visit.
            if (!path.insert(id).second) return fail(PdfError::reference_depth(max_depth));
            Status status = visit(**resolved, depth + 1);
            path.erase(id);
            if (!status) return status;
        }
        return {};
    }
};

NumberTreeIndex NumberTreeIndex::build(const LoadedDocument& doc, const PdfObject& root,
                                       const SafetyLimits& limits) {
    NumberTreeIndex index;
    Walk walk{doc, limits, index, {}, 0, 0};
    // A failure is kept in the index; lookups decide whether they reach it.
    (void)walk.visit(root, 0);
    return index;
}

Result<std::optional<PdfObject>> NumberTreeIndex::find(std::int64_t key) const {
    const auto it = entries_.find(key);
    // An entry counts only if the search met it before the failure. With a failure at order 7, a
    // key stored at order 3 is returned.
    if (it != entries_.end() && (!failure_ || it->second.order < failure_->first)) {
        return std::optional<PdfObject>(it->second.value);
    }
    // A key not indexed returns the walk's error, because the search might have found it past that
    // point.
    if (failure_) return failure_->second;
    return std::optional<PdfObject>();
}

Result<const StructureParents::Tree*> StructureParents::tree() {
    // The lambda runs once, and its Result, success or error, stays in tree_. A broken catalog
    // therefore fails every lookup the same way.
    if (!tree_) {
        tree_.emplace([&]() -> Result<Tree> {
            const std::uint64_t depth = limits_.max_reference_depth;
            Tree tree;
            auto catalog = resolve_catalog(doc_, limits_);
            if (!catalog) return std::move(catalog).error();
            // With no catalog, or no StructTreeRoot dictionary, the Tree is empty, so lookups find
            // no element instead of failing.
            if (!catalog->has_value()) return tree;
            auto root = resolved_entry(doc_, (*catalog)->dictionary, "StructTreeRoot", depth);
            if (!root) return std::move(root).error();
            if (!root->has_value() || !(*root)->has_dictionary()) return tree;
            tree.root = **root;
            auto parent_tree = resolved_entry(doc_, **root, "ParentTree", depth);
            if (!parent_tree) return std::move(parent_tree).error();
            if (parent_tree->has_value() && (*parent_tree)->has_dictionary()) {
                tree.parents = NumberTreeIndex::build(doc_, **parent_tree, limits_);
            }
            return tree;
        }());
    }
    if (!*tree_) return tree_->error();
    return &**tree_;
}

Result<std::optional<PdfObject>> StructureParents::element_of(const PdfObject& annotation) {
    const std::uint64_t depth = limits_.max_reference_depth;
    auto key = resolved_integer(doc_, annotation, "StructParent", depth);
    if (!key) return std::move(key).error();
    if (!key->has_value()) return std::optional<PdfObject>();
    auto structure = tree();
    if (!structure) return std::move(structure).error();
    if (!(*structure)->parents) return std::optional<PdfObject>();
    auto found = (*structure)->parents->find(**key);
    if (!found) return std::move(found).error();
    if (!found->has_value()) return std::optional<PdfObject>();
    auto element = resolve_optional(doc_, **found, depth);
    if (!element) return std::move(element).error();
    // The index stores values unresolved, so the value is resolved here. A value that is not a
    // dictionary counts as no element.
    if (!element->has_value() || !(*element)->is_dictionary()) return std::optional<PdfObject>();
    return element;
}

Result<std::optional<ByteString>> StructureParents::standard_type(
    const std::optional<PdfObject>& element) {
    if (!element) return std::optional<ByteString>();
    const auto s = element->get("S");
    if (!s) return std::optional<ByteString>();
    auto name = s->as_name();
    if (!name) return std::optional<ByteString>();
    // A standard name is accepted before the structure tree is read, so a direct Link, Form or
    // Annot needs no role map.
    if (is_annotation_structure_type(*name)) return name;

    auto structure = tree();
    if (!structure) return std::move(structure).error();
    if (!(*structure)->root) return std::optional<ByteString>();
    const std::uint64_t depth = limits_.max_reference_depth;
    auto role_map = resolved_entry(doc_, *(*structure)->root, "RoleMap", depth);
    if (!role_map) return std::move(role_map).error();
    if (!role_map->has_value() || !(*role_map)->has_dictionary()) {
        return std::optional<ByteString>();
    }
    // A chain that comes back to a name it met never reaches Link, Form or Annot, so it is
    // cut there instead of being followed round the cycle until the step limit.
    std::set<ByteString> met;
    ByteString current = std::move(*name);
    // Example: /S /MyLink with RoleMap << /MyLink /Link >> maps to Link on step 0 and returns it
    // on step 1. With A mapped to B and B to A, step 2 meets A again and yields no type.
    for (std::uint64_t step = 0; step < limits_.max_object_count; ++step) {
        if (is_annotation_structure_type(current)) return std::optional<ByteString>(current);
        if (!met.insert(current).second) break;
        auto mapped = resolved_entry(doc_, **role_map, current, depth);
        if (!mapped) return std::move(mapped).error();
        // A name with no role-map entry, or mapped to a non-name, ends the chain with no type.
        if (!mapped->has_value()) break;
        auto next = (*mapped)->as_name();
        if (!next) break;
        current = std::move(*next);
    }
    return std::optional<ByteString>();
}

Result<bool> StructureParents::has_language(const PdfObject& annotation) {
    auto element = element_of(annotation);
    if (!element) return std::move(element).error();
    if (!element->has_value()) return false;
    return has_non_null_entry(doc_, **element, "Lang", limits_.max_reference_depth);
}

}  // namespace vorn
