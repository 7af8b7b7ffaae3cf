/*
 * Turns the content execution's PDF/UA-1 findings into validation failures, each finding list
 * under its own rule id.
 */
#include "vorn/content/content_rules.hpp"

#include "vorn/core/aggregation.hpp"
#include "vorn/structure/structure_rules.hpp"

namespace vorn {

void validate_pdfua_content_tagging(const ContentExecutionSummary& content,
                                    ValidationFailures& failures) {
    // Each row pairs one list of content findings with the rule id it is reported under.
    const FindingsRow rows[] = {
        {content.artifacts_inside_tagged_content, "PDFUA1-ARTIFACT-NESTED-001"},
        {content.tagged_content_inside_artifacts, "PDFUA1-TAGGED-CONTENT-INSIDE-ARTIFACT-001"},
        {content.untagged_content, "PDFUA1-CONTENT-TAGGING-001"},
    };
    aggregate_rows_with_location(rows, failures);
}

void validate_pdfua_content_languages(const ContentExecutionSummary& content,
                                      bool catalog_contains_lang, ValidationFailures& failures) {
    // The same catalog flag goes to all four checks, one per kind of text, so a catalog /Lang
    // counts for each.
    const bool lang = catalog_contains_lang;
    validate_missing_language("PDFUA1-SPAN-ACTUAL-TEXT-LANGUAGE-001", lang,
                              content.span_actual_text_language_failures, failures);
    validate_missing_language("PDFUA1-SPAN-ALT-TEXT-LANGUAGE-001", lang,
                              content.span_alt_text_language_failures, failures);
    validate_missing_language("PDFUA1-SPAN-E-TEXT-LANGUAGE-001", lang,
                              content.span_expansion_text_language_failures, failures);
    validate_missing_language("PDFUA1-TEXT-LANGUAGE-001", lang, content.text_language_failures,
                              failures);
}

}  // namespace vorn
