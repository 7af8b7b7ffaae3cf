/*
 * Builds the multi-line text form of a validation report: header lines naming the standard,
 * profile, result, rule and check counts and document facts, followed by one line per failure.
 */
#include "vorn/core/report.hpp"

#include "vorn/core/text_format.hpp"

namespace vorn {

std::string ValidationReport::display() const {
    std::string out;
    out += format_text("{} validation\n", is_pdfua(profile) ? "PDF/UA" : "PDF/A");
    out += format_text("Profile: {}\n", display_name(profile));
    // A compliant report claims only that no implemented check failed, not full conformance.
    out +=
        format_text("Result: {}\n", is_compliant ? "no failures in implemented checks" : "failed");
    out += format_text("Rules: {} passed, {} failed, {} total\n", rules.passed, rules.failed,
                       rules.total);
    out += format_text("Checks: {} failed\n", checks.failed);
    out += format_text("Document: PDF {}, {} page(s), {} object(s)\n", document.version,
                       document.page_count, document.object_count);
    // Each failure is written by its own display(), then a newline, in list order.
    for (const auto& f : failures) {
        out += f.display();
        out += '\n';
    }
    return out;
}

}  // namespace vorn
