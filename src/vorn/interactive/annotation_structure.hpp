#pragma once
// Where an annotation or a form field sits in the logical structure: the structure element
// its /StructParent names through the structure tree's parent tree, the standard type that
// element's /S reaches through the role map (Link, Form or Annot), and whether that element
// gives the annotation a language.
//
// The parent tree is a number tree searched depth first, /Nums before /Kids, the first match
// winning and /Limits ignored (they cannot be trusted). Searching it once per annotation costs
// its whole size each time, so a lookup reads an index built by one walk in that same order.
// The walk records where it failed (a kid that is its own ancestor, nesting beyond the depth
// limit, more nodes than the object limit), and a lookup whose key the search would only
// have reached after that point fails with that error, exactly as the search itself would.

#include <cstdint>
#include <map>
#include <optional>

#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

// The keys of one number tree in search order.
class NumberTreeIndex {
public:
    static NumberTreeIndex build(const LoadedDocument& doc, const PdfObject& root,
                                 const SafetyLimits& limits);

    // The value (unresolved) the search for `key` returns, or the error it fails with.
    Result<std::optional<PdfObject>> find(std::int64_t key) const;

private:
    struct Entry {
        std::uint64_t order = 0;
        PdfObject value;
    };
    struct Walk;

    std::map<std::int64_t, Entry> entries_;
    // The error that ended the walk, and where in the search order it happened.
    std::optional<std::pair<std::uint64_t, PdfError>> failure_;
};

// Structure lookups for the annotations and fields of one inspection. The catalog, the
// structure tree root, its role map and the parent-tree index are read once, at first need.
class StructureParents {
public:
    StructureParents(const LoadedDocument& doc, const SafetyLimits& limits)
        : doc_(doc), limits_(limits) {}

    // The structure element (a dictionary) that the /StructParent of the annotation or field
    // names, if any.
    Result<std::optional<PdfObject>> element_of(const PdfObject& annotation);
    // Link, Form or Annot, when the element's /S is one of them or reaches one through the
    // role map.
    Result<std::optional<ByteString>> standard_type(const std::optional<PdfObject>& element);
    // The annotation's structure element has a non-null /Lang.
    Result<bool> has_language(const PdfObject& annotation);

private:
    struct Tree {
        std::optional<PdfObject> root;           // the StructTreeRoot dictionary
        std::optional<NumberTreeIndex> parents;  // of its ParentTree
    };
    Result<const Tree*> tree();

    const LoadedDocument& doc_;
    const SafetyLimits& limits_;
    std::optional<Result<Tree>> tree_;
};

}  // namespace vorn
