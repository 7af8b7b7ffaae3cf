#pragma once
// The rules over the content execution's PDF/UA-1 findings: content tagged, marked as an
// artifact or neither, and the natural language of text and of the descriptions of spans.
// The rule frame calls them at their places. The content findings that PDF/A rules read are
// reported by the family that owns their subject (syntax_rules, color_rules, font_rules).

#include "vorn/content/executor.hpp"
#include "vorn/core/findings.hpp"

namespace vorn {

// PDF/UA-1: no artifact inside tagged content, no tagged content inside an artifact, and no
// content that is neither.
void validate_pdfua_content_tagging(const ContentExecutionSummary& content,
                                    ValidationFailures& failures);

// PDF/UA-1: the language of span descriptions (ActualText, Alt, E) and of text must be
// determinable; a catalog /Lang decides for all of them.
void validate_pdfua_content_languages(const ContentExecutionSummary& content,
                                      bool catalog_contains_lang, ValidationFailures& failures);

}  // namespace vorn
