#pragma once
// Following indirect references, typed dictionary getters, the catalog and the page tree.
// Every inspector reads the document through these: they are the single guard against
// reference cycles and pathological chains in hostile files.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"

namespace vorn {

// The ids met while following one chain. Chains are short (bounded by the depth limit), so
// the first eight live inline and membership is a linear scan.
class Visited {
public:
    bool insert(PdfObjectId id);
    bool contains(PdfObjectId id) const;
    std::size_t size() const { return spilled_.empty() ? inline_size_ : spilled_.size(); }

private:
    std::array<PdfObjectId, 8> inline_{};
    std::size_t inline_size_ = 0;
    std::vector<PdfObjectId> spilled_;
};

// How an inspector keys a resource it has seen: indirect resources by id, direct ones by a
// text the inspector chooses. Every indirect key sorts before every direct key.
struct ResourceKey {
    std::variant<PdfObjectId, std::string> key;

    static ResourceKey indirect(PdfObjectId id) { return ResourceKey{id}; }
    static ResourceKey direct(std::string text) { return ResourceKey{std::move(text)}; }
    std::optional<PdfObjectId> object_id() const;

    friend bool operator==(const ResourceKey&, const ResourceKey&) = default;
    friend auto operator<=>(const ResourceKey& a, const ResourceKey& b) { return a.key <=> b.key; }
};

Result<PdfObject> resolve(const LoadedDocument& doc, const PdfObject& object,
                          std::uint64_t maximum_depth);
// As resolve, but a reference to a missing object gives nothing instead of an error.
Result<std::optional<PdfObject>> resolve_optional(const LoadedDocument& doc,
                                                  const PdfObject& object,
                                                  std::uint64_t maximum_depth);
// The entry `key` resolved; nothing when absent or dangling.
Result<std::optional<PdfObject>> resolved_entry(const LoadedDocument& doc,
                                                const PdfObject& dictionary, ByteView key,
                                                std::uint64_t maximum_depth);

bool contains_key(const PdfObject& dictionary, ByteView key);
Result<bool> has_non_null_entry(const LoadedDocument& doc, const PdfObject& dictionary,
                                ByteView key, std::uint64_t maximum_depth);
Result<bool> has_non_empty_string_entry(const LoadedDocument& doc, const PdfObject& dictionary,
                                        ByteView key, std::uint64_t maximum_depth);
Result<std::optional<ByteString>> resolved_name(const LoadedDocument& doc,
                                                const PdfObject& dictionary, ByteView key,
                                                std::uint64_t maximum_depth);
Result<std::optional<std::int64_t>> resolved_integer(const LoadedDocument& doc,
                                                     const PdfObject& dictionary, ByteView key,
                                                     std::uint64_t maximum_depth);
Result<std::optional<bool>> resolved_bool(const LoadedDocument& doc, const PdfObject& dictionary,
                                          ByteView key, std::uint64_t maximum_depth);
std::optional<double> object_number(const PdfObject& value);
// A dictionary itself or a stream (whose dictionary lookups go to its dictionary).
std::optional<PdfObject> dictionary_based(const PdfObject& object);

struct Catalog {
    PdfObject dictionary;
    PdfObjectId object_id;
};

std::optional<PdfObjectId> root_reference_id(const LoadedDocument& doc);
Result<std::optional<Catalog>> resolve_catalog(const LoadedDocument& doc,
                                               const SafetyLimits& limits);

// One leaf of the page tree: by id when reached through a reference, else the dictionary
// written inline in a Kids array.
struct PageEntry {
    std::optional<PdfObjectId> id;
    PdfObject direct;

    std::optional<PdfObjectId> object_id() const { return id; }
    std::optional<PdfObject> resolve(const LoadedDocument& doc) const;
};

// A page's resource dictionary: its own, or the nearest ancestor's in the page tree (the walk
// up Parent links is bounded by the depth limit).
Result<std::optional<PdfObject>> inherited_page_resources(const LoadedDocument& doc,
                                                          const PdfObject& page,
                                                          const SafetyLimits& limits);

Result<std::vector<PageEntry>> collect_pages(const LoadedDocument& doc, const Catalog& catalog,
                                             const SafetyLimits& limits);

}  // namespace vorn
