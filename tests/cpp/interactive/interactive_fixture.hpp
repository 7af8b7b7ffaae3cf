#pragma once
// Documents with annotations, forms and actions for the interactive tests: one page (object
// 3) whose /Annots lists the annotation objects given, loaded with its page list the way the
// pipeline hands it to the inspectors.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../model/pdf_builder_fixture.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn::testing {

inline constexpr int kPageObject = 3;

// `objects` are set by number (from 10 on, say); `annots` is the page's /Annots value ("" for
// none).
inline std::string interactive_document(const std::map<int, std::string>& objects,
                                        std::string annots, std::string catalog_extra = "",
                                        std::string page_extra = "") {
    PdfBuilder b;
    MinimalOptions options;
    options.catalog_extra = std::move(catalog_extra);
    if (!annots.empty()) page_extra += " /Annots " + annots;
    options.page_extra = std::move(page_extra);
    b.minimal_document(options);
    for (const auto& [number, text] : objects) b.set(number, text);
    return b.build();
}

// A loaded document with its page list; the pages view the document, so they go first.
struct LoadedPages {
    explicit LoadedPages(std::string bytes, const SafetyLimits& limits = {})
        : doc(load_ok(std::move(bytes))) {
        if (!doc.ok()) return;
        auto catalog = resolve_catalog(doc.get(), limits);
        if (!catalog || !catalog->has_value()) {
            ADD_FAILURE() << "no catalog";
            return;
        }
        auto collected = collect_pages(doc.get(), **catalog, limits);
        if (!collected) {
            ADD_FAILURE() << collected.error().display();
            return;
        }
        pages = std::move(*collected);
    }
    Loaded doc;
    std::vector<PageEntry> pages;
};

// The non-empty lists of a summary by name, with their lengths, from a name -> member table.
template <class Summary>
using FindingTable = std::vector<std::pair<const char*, std::vector<RuleFailure> Summary::*>>;

template <class Summary>
std::map<std::string, std::size_t> finding_counts(const Summary& summary,
                                                  const FindingTable<Summary>& table) {
    std::map<std::string, std::size_t> counts;
    for (const auto& [name, list] : table) {
        if (!(summary.*list).empty()) counts[name] = (summary.*list).size();
    }
    return counts;
}

}  // namespace vorn::testing
