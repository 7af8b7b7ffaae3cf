/*
 * Keeps findings at two levels. Inspectors append RuleFailure values with push_finding or
 * push_finding_parts, which in summarised mode keep only a first finding and one differing
 * finding, each with a count, and finding_count totals them. A rule's ValidationFailure then goes
 * through a ValidationFailures push method, which appends the entry and adds its check count with
 * saturation. With keep_occurrences set, the push also records one occurrence per place.
 */
#include "vorn/core/findings.hpp"

#include "vorn/core/text_format.hpp"

namespace vorn {

namespace {

// Findings match on text and object only; page and times are ignored, so repeats on other pages
// fold together.
bool same_finding(const RuleFailure& a, const RuleFailure& b) {
    return a.description == b.description && a.object_id == b.object_id;
}

bool is_joined(std::string_view text, std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) {
        if (!text.starts_with(part)) return false;
        text.remove_prefix(part.size());
    }
    return text.empty();
}

}  // namespace

void push_finding(std::vector<RuleFailure>& list, RuleFailure finding, bool summarise) {
    if (summarise && !list.empty()) {
        // The aggregation reads the first finding and whether every other one is like it.
        RuleFailure& first = list.front();
        if (same_finding(finding, first)) {
            first.times = saturating_add(first.times, finding.times);
            return;
        }
        // Any finding unlike the first is counted on the last entry, whatever its own text, so a
        // summarised list stops at two: A, A, B, C, A gives A with times 3 and B with times 2. The
        // check fails only for a single entry or a last entry equal to the first, and then the
        // finding is appended.
        if (list.size() > 1 && !same_finding(list.back(), first)) {
            list.back().times = saturating_add(list.back().times, finding.times);
            return;
        }
    }
    list.push_back(std::move(finding));
}

void push_finding_parts(std::vector<RuleFailure>& list,
                        std::initializer_list<std::string_view> parts,
                        std::optional<PdfObjectId> object_id, bool summarise) {
    // As push_finding does with a finding that stands for one.
    if (summarise && !list.empty()) {
        RuleFailure& first = list.front();
        // Compares the parts with the stored description piece by piece, so a counted repeat never
        // builds a string; parts {"font ", "F1"} match "font F1".
        if (first.object_id == object_id && is_joined(first.description, parts)) {
            first.times = saturating_add(first.times, 1);
            return;
        }
        if (list.size() > 1 && !same_finding(list.back(), first)) {
            list.back().times = saturating_add(list.back().times, 1);
            return;
        }
    }
    std::string description;
    std::size_t size = 0;
    for (const std::string_view part : parts) size += part.size();
    description.reserve(size);
    for (const std::string_view part : parts) description += part;
    list.push_back(RuleFailure{std::move(description), object_id});
}

std::uint64_t finding_count(std::span<const RuleFailure> findings) {
    std::uint64_t n = 0;
    // Sums times rather than entries, so a summarised list reports every finding it absorbed; an
    // empty list gives 0.
    for (const RuleFailure& f : findings) n = saturating_add(n, f.times);
    return n;
}

std::string ValidationFailure::display() const {
    // Gives text shaped like "[R] Conformance: bad (object 12 0)", with the object part only when
    // an id is set.
    std::string out = format_text("[{}] {}: {}", rule_id, category_text(category), message);
    if (object_id) {
        out += format_text(" (object {} {})", object_id->object_number, object_id->generation);
    }
    return out;
}

ValidationFailure failure(std::string rule_id, std::string message,
                          std::optional<PdfObjectId> object_id, FailureCategory category) {
    return ValidationFailure{std::move(rule_id), std::move(message), object_id, category,
                             std::nullopt};
}

void ValidationFailures::push_with_check_count(ValidationFailure f, std::uint64_t n) {
    if (keep_occurrences) {
        // The occurrence is recorded before the entry is appended, so entries.size() is the index
        // the entry is about to take; reversing the two steps would point each occurrence one past
        // its entry.
        occurrences.push_back(ValidationOccurrence{f.rule_id, f.message, f.object_id, f.page,
                                                   f.category, entries.size()});
    }
    entries.push_back(std::move(f));
    failed_checks = saturating_add(failed_checks, n);
}

void ValidationFailures::push_findings(ValidationFailure f, std::uint64_t n,
                                       std::span<const RuleFailure> findings,
                                       std::optional<std::string_view> no_id_label) {
    // With occurrences off, or no findings to spread them over, the entry becomes its own single
    // occurrence.
    if (!keep_occurrences || findings.empty()) {
        push_with_check_count(std::move(f), n);
        return;
    }
    for (const RuleFailure& finding : findings) {
        // A finding with no object, given a label, reads "label: description"; otherwise the
        // description is used as is.
        std::string message = no_id_label && !finding.object_id
                                  ? format_text("{}: {}", *no_id_label, finding.description)
                                  : finding.description;
        occurrences.push_back(ValidationOccurrence{f.rule_id, std::move(message),
                                                   finding.object_id, finding.page, f.category,
                                                   entries.size()});
    }
    entries.push_back(std::move(f));
    failed_checks = saturating_add(failed_checks, n);
}

void ValidationFailures::push_objects(ValidationFailure f, std::uint64_t n,
                                      std::span<const PdfObjectId> ids) {
    if (!keep_occurrences || ids.empty()) {
        push_with_check_count(std::move(f), n);
        return;
    }
    for (const PdfObjectId& id : ids) {
        occurrences.push_back(
            ValidationOccurrence{f.rule_id, f.message, id, std::nullopt, f.category, entries.size()});
    }
    entries.push_back(std::move(f));
    failed_checks = saturating_add(failed_checks, n);
}

}  // namespace vorn
