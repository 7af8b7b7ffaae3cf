#pragma once
// Which page each object is first used on, so that a failure found on an object can name its
// page. Built only for a caller who asks where failures are: it walks what every page uses
// once (resources, content, annotations and their appearances), the structure elements
// through their /Pg, and form fields through their widgets.
//
// The walk from a page never crosses into another page: links that lead elsewhere in the
// document (Parent, destinations, actions, structure parents) are not followed, and every
// page is known before any walk starts, so a reference to a page ends the path. An object
// shared by several pages names the first. The index is best effort: an object it cannot
// reach, or one past the object-count limit, simply has no page.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "vorn/core/limits.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

class PageIndex {
public:
    // `catalog` leads to the structure tree and the form fields; without it only what pages
    // use is indexed.
    static PageIndex build(const LoadedDocument& doc, const std::optional<Catalog>& catalog,
                           const std::vector<PageEntry>& pages, const SafetyLimits& limits);

    // The first page (counted from 1) that uses the object.
    std::optional<std::uint32_t> page_of(PdfObjectId id) const;
    std::size_t size() const { return first_page_.size(); }

private:
    static std::uint64_t key(PdfObjectId id) {
        return (static_cast<std::uint64_t>(id.object_number) << 16) | id.generation;
    }
    // Records the page unless the object has one; true when it was new.
    bool assign(PdfObjectId id, std::uint32_t page);
    void index_structure(const LoadedDocument& doc, const PdfObject& root,
                         const SafetyLimits& limits);
    std::optional<std::uint32_t> index_field(const LoadedDocument& doc, const PdfObject& field,
                                             std::uint64_t depth, const SafetyLimits& limits,
                                             std::uint64_t& steps);

    std::unordered_map<std::uint64_t, std::uint32_t> first_page_;
};

}  // namespace vorn
