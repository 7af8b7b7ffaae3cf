/*
 * Builds small tagged PDF documents for the structure tests and runs them through the same
 * catalog, page and feature steps the inspection uses, giving back the feature summary.
 * tagged_document assembles the bytes from object text that element and root produce.
 * inspect_features and features_ok load and inspect those bytes. finding_lists and finding_counts
 * turn a summary's many finding vectors into one name-to-count map that a case table can compare
 * in a single step. The object numbers here must agree with the ones the tests write into their
 * cases, such as element parents pointing at 10.
 */
#pragma once
// Tagged documents for the structure tests: a one-page document whose catalog points at a
// structure tree given as object text, inspected as the document-feature stage does it.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../model/pdf_builder_fixture.hpp"
#include "vorn/structure/document_features.hpp"

namespace vorn::testing {

// Object numbers the fixtures use: the page is 3, the structure tree root 10, elements from 11.
inline constexpr int kPage = 3;
inline constexpr int kRoot = 10;

// The catalog gets `catalog_extra`; `objects` are set by number. Without a StructTreeRoot
// entry in `catalog_extra`, the root 10 0 R is added.
inline std::string tagged_document(const std::map<int, std::string>& objects,
                                   std::string catalog_extra = "") {
    PdfBuilder b;
    MinimalOptions options;
    // This is a plain substring search, so any mention of the key, such as "/StructTreeRoot null"
    // or "/StructTreeRoot 99 0 R", suppresses the default and lets a test write a missing or
    // broken root.
    if (catalog_extra.find("/StructTreeRoot") == std::string::npos) {
        catalog_extra += " /StructTreeRoot 10 0 R";
    }
    options.catalog_extra = std::move(catalog_extra);
    b.minimal_document(options);
    // Runs after minimal_document, so the objects go into a document that already has its catalog
    // and page; the ordered map hands them over in ascending object number.
    for (const auto& [number, text] : objects) b.set(number, text);
    return b.build();
}

// A structure element of type `type` whose parent is object `parent`.
inline std::string element(std::string_view type, int parent, std::string_view extra = "") {
    // For element("P", 10) this gives "<< /Type /StructElem /S /P /P 10 0 R  >>"; the extra space
    // left by an empty `extra` is harmless PDF whitespace.
    return "<< /Type /StructElem /S /" + std::string(type) + " /P " + std::to_string(parent) +
           " 0 R " + std::string(extra) + " >>";
}

// The root with kids `kids` (PDF text) and further entries.
inline std::string root(std::string_view kids, std::string_view extra = "") {
    // `kids` is pasted as written, so it may be an array such as "[11 0 R]" or a bare reference
    // such as "11 0 R".
    return "<< /Type /StructTreeRoot /K " + std::string(kids) + " " + std::string(extra) + " >>";
}

inline Result<DocumentFeatureSummary> inspect_features(const std::string& bytes,
                                                       FeatureDemand demand = 0x0333,
                                                       const SafetyLimits& limits = {}) {
    // The steps run in the order the feature stage uses: resolve the catalog, collect the pages,
    // then inspect the document features.
    const Loaded doc = load_ok(bytes);
    auto catalog = resolve_catalog(doc.get(), limits);
    // A failed resolve and a catalog that resolves to nothing both stop here; the gtest failure is
    // recorded and an error is returned, so the caller gets no summary.
    if (!catalog || !catalog->has_value()) {
        ADD_FAILURE() << "no catalog";
        return PdfError::unexpected_object("no catalog");
    }
    auto pages = collect_pages(doc.get(), **catalog, limits);
    // A page-collection error is passed on unchanged, so limit errors raised there still reach
    // tests that check the error kind.
    if (!pages) return std::move(pages).error();
    return inspect_document_features(doc.get(), *pages, limits, demand);
}

inline DocumentFeatureSummary features_ok(const std::string& bytes, FeatureDemand demand = 0x0333) {
    auto features = inspect_features(bytes, demand);
    // On error the failure is recorded and a default summary is returned, so the calling test
    // keeps running and its expectations fail against empty values.
    if (!features) {
        ADD_FAILURE() << features.error().display();
        return {};
    }
    return std::move(*features);
}

// The finding lists by name, for comparing whole summaries in case tables.
inline const std::vector<std::pair<const char*, std::vector<RuleFailure> StructureFindings::*>>&
finding_lists() {
    using S = StructureFindings;
    // This function-local static is built once, on the first call. The table's order is the order
    // in which ElementRulesInTableOrder fills the lists, and its names are the keys that
    // finding_counts and the case tables use.
    static const std::vector<std::pair<const char*, std::vector<RuleFailure> S::*>> lists = {
        {"missing_parent", &S::structure_elements_missing_parent},
        {"form_children", &S::form_elements_without_role_with_invalid_children},
        {"toci_parent", &S::toci_elements_not_contained_in_toc},
        {"tr_parent", &S::tr_elements_not_contained_in_table_section},
        {"li_parent", &S::li_elements_not_contained_in_list},
        {"lbody_parent", &S::lbody_elements_not_contained_in_li},
        {"thead_parent", &S::thead_elements_not_contained_in_table},
        {"tbody_parent", &S::tbody_elements_not_contained_in_table},
        {"tfoot_parent", &S::tfoot_elements_not_contained_in_table},
        {"th_parent", &S::th_elements_not_contained_in_tr},
        {"td_parent", &S::td_elements_not_contained_in_tr},
        {"tr_kids", &S::tr_elements_with_invalid_children},
        {"toc_kids", &S::toc_elements_with_invalid_children},
        {"toc_caption", &S::toc_elements_with_caption_not_first},
        {"l_caption", &S::list_elements_with_caption_not_first},
        {"l_kids", &S::list_elements_with_invalid_children},
        {"li_kids", &S::list_items_with_invalid_children},
        {"figure_alt", &S::figure_elements_missing_alternative_text},
        {"formula_alt", &S::formula_elements_missing_alternative_text},
        {"note_id", &S::note_elements_missing_id},
        {"note_id_unique", &S::note_elements_with_duplicate_id},
        {"heading_nesting", &S::heading_elements_with_invalid_nesting},
        {"heading_child_count", &S::structure_elements_with_multiple_h_children},
        {"heading_structure", &S::heading_elements_with_h_in_presence_of_hn},
        {"table_kids", &S::table_elements_with_invalid_children},
        {"thead_kids", &S::thead_elements_with_invalid_children},
        {"tbody_kids", &S::tbody_elements_with_invalid_children},
        {"tfoot_kids", &S::tfoot_elements_with_invalid_children},
        {"caption_count", &S::table_elements_with_multiple_captions},
        {"caption_position", &S::table_elements_with_caption_not_first_or_last},
        {"thead_count", &S::table_elements_with_multiple_theads},
        {"tfoot_count", &S::table_elements_with_multiple_tfoots},
        {"tfoot_tbody", &S::table_elements_with_tfoot_without_tbody},
        {"thead_tbody", &S::table_elements_with_thead_without_tbody},
        {"column_rowspan", &S::table_elements_with_unequal_column_row_spans},
        {"row_columnspan", &S::table_elements_with_unequal_row_column_spans},
        {"cell_intersection", &S::table_cells_with_intersections},
        {"headers_scope", &S::table_cells_with_undetermined_headers},
        {"headers_undefined", &S::table_cells_with_undefined_headers},
        {"actual_text_language", &S::actual_text_language_failures},
        {"alt_text_language", &S::alt_text_language_failures},
        {"e_text_language", &S::expansion_text_language_failures},
        {"language", &S::language_failures},
        {"language_pdfa23", &S::language_failures_pdfa23},
        {"language_pdfua1", &S::language_failures_pdfua1},
        {"unicode_types", &S::invalid_unicode_structure_types},
    };
    return lists;
}

// Name -> number of findings, for the non-empty lists only.
inline std::map<std::string, std::size_t> finding_counts(const StructureFindings& findings) {
    std::map<std::string, std::size_t> counts;
    for (const auto& [name, list] : finding_lists()) {
        // Empty lists are left out, so a case that expects no findings compares against an empty
        // map; the keys come out sorted by name.
        if (!(findings.*list).empty()) counts[name] = (findings.*list).size();
    }
    return counts;
}

}  // namespace vorn::testing
