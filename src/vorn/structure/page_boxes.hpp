#pragma once
// Page-level entries PDF/A-2 and PDF/A-3 restrict: the size of every boundary box (between 3
// and 14,400 units in each direction) and presentation steps. Boxes are looked up through the
// page tree as they are inherited.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

// What a boundary box is, for the size rule: absent, written so that it is no box at all, or
// a width and a height in single precision. A box with an element that is not a number has
// no size to judge and counts as absent.
struct PageBoundary {
    enum class Kind : std::uint8_t { Absent, Malformed, Sized };
    Kind kind = Kind::Absent;
    float width = 0;
    float height = 0;

    bool is_invalid() const;
};

Result<PageBoundary> page_boundary_size(const LoadedDocument& doc, const PdfObject& page,
                                        std::string_view key, const SafetyLimits& limits);

struct PageBoxFindings {
    std::vector<RuleFailure> invalid_page_boundaries;
    std::vector<RuleFailure> pages_with_pres_steps;
};

// Every page in page-list order, numbered from 1: its presentation steps and its five boxes.
Status inspect_page_boxes(const LoadedDocument& doc, const std::vector<PageEntry>& pages,
                          const SafetyLimits& limits, PageBoxFindings& out);

}  // namespace vorn
