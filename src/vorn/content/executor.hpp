#pragma once
// What executing the pages' content recorded: the fonts, XObjects and marked content it
// used, and the discovery facts that let the plan skip inspectors of absent subjects.

#include <cstdint>
#include <map>
#include <vector>

#include "vorn/core/findings.hpp"

namespace vorn {

struct FormXObjectUse {
    bool contains_mcid = false;
    std::uint64_t references = 0;
};

struct ContentExecutionSummary {
    std::map<PdfObjectId, FormXObjectUse> form_xobjects;
    std::uint64_t font_use_count = 0;
    std::uint64_t xobject_use_count = 0;
    bool has_annotations = false;
    bool has_widget_annotations = false;
    bool has_page_or_annotation_actions = false;
};

}  // namespace vorn
