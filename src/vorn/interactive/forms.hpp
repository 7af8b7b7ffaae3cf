#pragma once
// The interactive-form inspection: the catalog's AcroForm (appearance regeneration, dynamic
// XFA, field descriptions and their language) and every widget annotation of the pages
// (appearances, tagging under Form, descriptions). It also owns the walk over the field tree,
// which the action inspection reuses with a visitor of its own.
//
// The field tree is walked from /Fields through /Kids; a kid without /T is a pure widget, not
// a field, and is skipped with whatever hangs below it. Each indirect field is visited once,
// and nesting deeper than the depth limit ends the walk with the depth error.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vorn/core/findings.hpp"
#include "vorn/core/limits.hpp"
#include "vorn/core/result.hpp"
#include "vorn/model/reader.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {

struct FormSummary {
    std::vector<RuleFailure> invalid_need_appearances;
    std::vector<RuleFailure> widgets_without_appearances;
    std::vector<RuleFailure> widgets_missing_tu_or_alt;
    std::vector<RuleFailure> widgets_not_nested_in_form;
    std::vector<RuleFailure> tu_language_failures;
    std::vector<RuleFailure> dynamic_xfa_forms;
};

// `run` false (no AcroForm and no widget) returns the empty summary at once.
Result<FormSummary> inspect_forms(const LoadedDocument& doc, const std::vector<PageEntry>& pages,
                                  const SafetyLimits& limits, bool run);

// One field as the walk meets it: "AcroForm field {i}" for the entries of /Fields and
// "{parent} child {j}" below them, with the nesting depth from 0.
struct FormField {
    const PdfObject* dictionary = nullptr;
    const std::string* label = nullptr;
    std::optional<PdfObjectId> object_id;
    std::uint64_t depth = 0;
};

using FieldVisitor = std::function<Status(const FormField&)>;

Status for_each_form_field(const LoadedDocument& doc, const PdfObject& acro_form,
                           const SafetyLimits& limits, const FieldVisitor& visitor);

// The AcroForm's /XFA value (none when absent) holds a form whose configuration asks for
// dynamic rendering.
Result<bool> xfa_is_dynamic(const LoadedDocument& doc, const std::optional<PdfObject>& value,
                            const SafetyLimits& limits);
Result<bool> xfa_stream_is_dynamic(const LoadedDocument& doc, const PdfObject& stream,
                                   const SafetyLimits& limits);

// The widget, or the field it belongs to, has a non-empty /TU of its own or inherited.
Result<bool> widget_has_non_empty_tu(const LoadedDocument& doc, const PdfObject& widget,
                                     const SafetyLimits& limits);

}  // namespace vorn
