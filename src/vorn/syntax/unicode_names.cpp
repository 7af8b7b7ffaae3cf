/*
 * Walks everything reachable from each page's resources and records a finding wherever a font's
 * /BaseFont name, or a Separation or DeviceN colourant name, fails is_valid_utf8.
 * inspect_unicode_names resolves each page, takes its own or inherited resources and hands them to
 * inspect_unicode_name_object. That function pushes dictionary values, array items and resolved
 * reference targets onto an explicit stack, and runs each dictionary through inspect_font and each
 * array through inspect_colourants along the way. A single visited set of reference ids is shared
 * by every page, so each indirect object is entered at most once per run. The findings are then
 * sorted and repeated entries are dropped.
 */
#include "vorn/syntax/unicode_names.hpp"

#include <algorithm>
#include <string>
#include <tuple>

#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"

namespace vorn {
namespace {

// A name reached through `value` that is not UTF-8 becomes a finding with this label.
Status inspect_name(const LoadedDocument& document, const PdfObject& value,
                    std::optional<PdfObjectId> current, const SafetyLimits& limits,
                    std::string_view label, std::vector<RuleFailure>& failures) {
    // A failed resolution aborts the whole walk. A value that resolves to nothing, or to anything
    // but a name, gives no finding.
    auto resolved = resolve_optional(document, value, limits.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    if (!resolved->has_value()) return {};
    const auto name = (*resolved)->as_name();
    if (name && !is_valid_utf8(*name)) {
        failures.push_back(
            RuleFailure{format_text("a {} name is not valid UTF-8", label), current});
    }
    return {};
}

Status inspect_colourants(const LoadedDocument& document, const PdfObject& array,
                          std::optional<PdfObjectId> current, const SafetyLimits& limits,
                          std::vector<RuleFailure>& failures) {
    // A colour space needs a family and a second entry, so a one-item array such as [/DeviceRGB]
    // is passed over here.
    if (array.size() < 2) return {};
    const PdfObject family = array.at(0);
    if (family.is_name("Separation")) {
        return inspect_name(document, array.at(1), current, limits, "Separation colourant",
                            failures);
    }
    // Any other family, such as ICCBased, is left to the generic walk, which still visits its
    // items.
    if (!family.is_name("DeviceN")) return {};
    auto names = resolve_optional(document, array.at(1), limits.max_reference_depth);
    if (!names) return std::move(names).error();
    // Only a DeviceN names entry that resolves to an array is checked. Each item goes through
    // inspect_name, so indirect names count too. The first error stops the loop, and findings
    // already pushed stay in the list.
    if (!names->has_value() || !(*names)->is_array()) return {};
    for (std::size_t i = 0; i < (*names)->size(); ++i) {
        Status s =
            inspect_name(document, (*names)->at(i), current, limits, "DeviceN colourant", failures);
        if (!s) return s;
    }
    return {};
}

Status inspect_font(const LoadedDocument& document, const PdfObject& dictionary,
                    std::optional<PdfObjectId> current, const SafetyLimits& limits,
                    std::vector<RuleFailure>& failures) {
    auto type = resolved_name(document, dictionary, "Type", limits.max_reference_depth);
    if (!type) return std::move(type).error();
    // A dictionary without /Type /Font, including one with no /Type at all, is not treated as a
    // font even if it has /BaseFont.
    if (*type != ByteString("Font")) return {};
    auto base_font = resolved_name(document, dictionary, "BaseFont", limits.max_reference_depth);
    if (!base_font) return std::move(base_font).error();
    // An absent /BaseFont gives no finding.
    if (*base_font && !is_valid_utf8(**base_font)) {
        failures.push_back(RuleFailure{"a font /BaseFont name is not valid UTF-8", current});
    }
    return {};
}

// The resources a page uses: its own, or the nearest ones up the page tree.
}  // namespace

Status inspect_unicode_name_object(const LoadedDocument& document, const PdfObject& value,
                                   std::optional<PdfObjectId> current, const SafetyLimits& limits,
                                   std::uint64_t depth, std::set<PdfObjectId>& visited,
                                   std::vector<RuleFailure>& failures) {
    // Depth-first in document order with an explicit stack: long reference chains would
    // otherwise nest as deep as the limit allows, however large that is.
    struct Pending {
        // The value is held by value so that it outlives the parent it was taken from once that
        // parent is popped.
        PdfObject value;
        // Id of the nearest indirect object that holds this value, or the page for direct
        // resources; findings are reported under it.
        std::optional<PdfObjectId> current;
        std::uint64_t depth = 0;
    };
    std::vector<Pending> stack;
    stack.push_back(Pending{value, current, depth});
    while (!stack.empty()) {
        Pending item = std::move(stack.back());
        stack.pop_back();
        // The check runs on pop, so items at exactly the limit are still inspected. With a limit
        // of 3, depths 0 to 3 are walked, and the first item at depth 4 that is popped fails the
        // whole run.
        if (item.depth > limits.max_reference_depth) {
            return PdfError::reference_depth(limits.max_reference_depth);
        }
        // Saturating, so a depth near the top of uint64 cannot wrap to a small number and slip
        // past the check above.
        const std::uint64_t next = saturating_add(item.depth, 1);
        const PdfObject& object = item.value;
        if (object.has_dictionary()) {
            // A failing font check ends the walk before the children are pushed.
            Status s = inspect_font(document, object, item.current, limits, failures);
            if (!s) return s;
            std::vector<PdfObject> children = object.values();
            // Pushed in reverse so the first value is popped first, which keeps the walk in
            // document order.
            for (auto child = children.rbegin(); child != children.rend(); ++child) {
                stack.push_back(Pending{std::move(*child), item.current, next});
            }
        } else if (object.is_array()) {
            Status s = inspect_colourants(document, object, item.current, limits, failures);
            if (!s) return s;
            for (std::size_t i = object.size(); i > 0; --i) {
                stack.push_back(Pending{object.at(i - 1), item.current, next});
            }
        } else if (object.is_reference()) {
            const PdfObjectId id = object.reference_id();
            // A reference seen anywhere earlier in the run is skipped. This breaks cycles and
            // stops resources shared by several pages from being reported again.
            if (!visited.insert(id).second) continue;
            auto target = resolve_optional(document, object, limits.max_reference_depth);
            if (!target) return std::move(target).error();
            // The target carries its own id as `current`, so findings inside it name that object
            // rather than the referrer. Names, numbers and other scalars fall through all three
            // branches untouched.
            if (target->has_value()) stack.push_back(Pending{std::move(**target), id, next});
        }
    }
    return {};
}

Result<UnicodeNameSummary> inspect_unicode_names(const LoadedDocument& document,
                                                 const std::vector<PageEntry>& pages,
                                                 const SafetyLimits& limits) {
    UnicodeNameSummary summary;
    std::set<PdfObjectId> visited;
    for (const PageEntry& entry : pages) {
        const auto page = entry.resolve(document);
        // A page entry that does not resolve is skipped rather than treated as an error.
        if (!page) continue;
        auto resources = inherited_page_resources(document, *page, limits);
        if (!resources) return std::move(resources).error();
        if (!resources->has_value()) continue;
        // Starts at depth 0 with the page id as `current`, so a bad name in direct resources is
        // reported under the page.
        Status s = inspect_unicode_name_object(document, **resources, entry.id, limits, 0, visited,
                                               summary.failures);
        if (!s) return std::move(s).error();
    }

    auto& failures = summary.failures;
    // std::tie compares the optional ids too, so an entry with no id sorts before any entry with
    // an id under the same description.
    std::sort(failures.begin(), failures.end(), [](const RuleFailure& a, const RuleFailure& b) {
        return std::tie(a.description, a.object_id) < std::tie(b.description, b.object_id);
    });
    // std::unique removes only adjacent equal entries, which the sort above guarantees. For
    // example, two bad colourants in one DeviceN array held by object 7 collapse into one entry.
    failures.erase(std::unique(failures.begin(), failures.end()), failures.end());
    return summary;
}

}  // namespace vorn
