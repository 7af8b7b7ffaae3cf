/*
 * Runs a built PDF through load, catalog resolution, page collection and content execution, as the
 * pipeline does before the colour inspectors. It also offers helpers that reduce findings to
 * descriptions and failures to rule ids for comparison.
 */
#pragma once
// A built document loaded, its pages collected and its content executed, as the colour,
// graphics and XObject inspectors receive it in the pipeline.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../model/pdf_builder_fixture.hpp"
#include "vorn/content/executor.hpp"

namespace vorn {

struct ExecutedDocument {
    Loaded doc;
    std::vector<PageEntry> pages;
    ContentExecutionSummary content;
};

inline ExecutedDocument execute_document(std::string bytes, const SafetyLimits& limits = {}) {
    // Pages and content start out empty, so an early return still hands back a usable value.
    ExecutedDocument out{load_ok(std::move(bytes)), {}, {}};
    auto catalog = resolve_catalog(out.doc.get(), limits);
    // A resolution error and a missing catalog both become one recorded test failure, not an
    // exception.
    if (!catalog || !catalog->has_value()) {
        ADD_FAILURE() << "no catalog";
        return out;
    }
    auto pages = collect_pages(out.doc.get(), **catalog, limits);
    if (!pages) {
        ADD_FAILURE() << pages.error().display();
        return out;
    }
    out.pages = std::move(*pages);
    // A fresh cache on each call, so no decoded stream carries over from one test to the next.
    DecodedStreamCache cache;
    auto content = execute_content(out.doc.get(), out.pages, limits, cache, {});
    if (!content) {
        ADD_FAILURE() << content.error().display();
        return out;
    }
    out.content = std::move(*content);
    return out;
}

// Order is kept, so tests compare both the set of findings and their order.
inline std::vector<std::string> descriptions(const std::vector<RuleFailure>& findings) {
    std::vector<std::string> out;
    for (const RuleFailure& f : findings) out.push_back(f.description);
    return out;
}

inline std::vector<std::string> rule_ids(const ValidationFailures& failures) {
    std::vector<std::string> out;
    for (const ValidationFailure& f : failures.entries) out.push_back(f.rule_id);
    return out;
}

}  // namespace vorn
