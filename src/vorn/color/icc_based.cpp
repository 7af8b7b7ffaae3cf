#include "vorn/color/icc_based.hpp"

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "vorn/core/text_format.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

constexpr std::uint64_t kPdfA1MaximumColorants = 8;
constexpr std::uint64_t kPdfA2MaximumColorants = 32;

class Inspector {
public:
    Inspector(const LoadedDocument& document, const SafetyLimits& limits)
        : document_(document), limits_(limits) {}

    Status inspect_device_color_space_at_depth(const PdfObject& value, const std::string& context,
                                               std::uint64_t depth);
    Status inspect_devicen_objects();

    IccBasedSummary summary;

private:
    // One DeviceN array against both size limits and the colorants rule; `context` names
    // where content selected it, none when the object walk found it.
    Status check_devicen(const PdfObject& space, const std::optional<std::string>& context);
    Status inspect_devicen_object(PdfObject root, std::set<PdfObjectId>& visited);

    const LoadedDocument& document_;
    const SafetyLimits& limits_;
};

Status Inspector::check_devicen(const PdfObject& space, const std::optional<std::string>& context) {
    auto n = devicen_component_count(document_, space, limits_);
    if (!n) return std::move(n).error();
    const std::optional<PdfObjectId> id = space.own_id();
    const auto components = [&] {
        return context
                   ? format_text("{} uses a DeviceN colour space with {} components", *context, *n)
                   : format_text("an object uses a DeviceN colour space with {} components", *n);
    };
    if (*n > kPdfA1MaximumColorants) {
        summary.invalid_devicen_components.push_back(RuleFailure{components(), id});
    }
    if (*n > kPdfA2MaximumColorants) {
        summary.invalid_devicen_components_pdfa2.push_back(RuleFailure{components(), id});
    }
    auto present = devicen_colorants_present(document_, space, limits_);
    if (!present) return std::move(present).error();
    if (!*present) {
        summary.invalid_devicen_colorants.push_back(RuleFailure{
            context
                ? format_text("{} uses a spot colour without a matching DeviceN /Colorants entry",
                              *context)
                : std::string("a DeviceN colour space has a spot colour without a "
                              "matching /Colorants entry"),
            id});
    }
    return {};
}

Status Inspector::inspect_device_color_space_at_depth(const PdfObject& value,
                                                      const std::string& context,
                                                      std::uint64_t depth) {
    if (depth > limits_.max_reference_depth) {
        return PdfError::reference_depth(limits_.max_reference_depth);
    }
    auto resolved = resolve_optional(document_, value, limits_.max_reference_depth);
    if (!resolved) return std::move(resolved).error();
    // A device space named on its own is recorded here when the device colour rules land.
    if (!resolved->has_value() || !(*resolved)->is_array()) return {};
    const PdfObject& space = **resolved;
    const std::string nested = format_text("{}/alternate or base", context);
    if (is_devicen_array(space)) {
        Status s = check_devicen(space, context);
        if (!s) return s;
        return inspect_device_color_space_at_depth(space.at(2), nested, depth + 1);
    }
    const PdfObject family = space.size() > 0 ? space.at(0) : PdfObject();
    if (family.is_name("Separation") && space.size() > 2) {
        return inspect_device_color_space_at_depth(space.at(2), nested, depth + 1);
    }
    if (family.is_name("Indexed") && space.size() > 1) {
        return inspect_device_color_space_at_depth(space.at(1), nested, depth + 1);
    }
    return {};
}

// Depth first, in element and key order, with an explicit stack: reference chains through
// the file (outline items, page trees) can be far longer than any recursion limit.
Status Inspector::inspect_devicen_object(PdfObject root, std::set<PdfObjectId>& visited) {
    std::vector<PdfObject> stack;
    stack.push_back(std::move(root));
    while (!stack.empty()) {
        PdfObject node = std::move(stack.back());
        stack.pop_back();
        if (node.is_reference()) {
            if (!visited.insert(node.reference_id()).second) continue;
            auto target = document_.object(node.reference_id());
            if (!target) continue;
            node = std::move(*target);
        }
        if (node.is_array()) {
            if (is_devicen_array(node)) {
                Status s = check_devicen(node, std::nullopt);
                if (!s) return s;
            }
            for (std::size_t i = node.size(); i > 0; --i) stack.push_back(node.at(i - 1));
        } else if (node.has_dictionary()) {
            const std::vector<ByteString> keys = node.keys();
            for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
                if (auto value = node.get(*key)) stack.push_back(std::move(*value));
            }
        }
    }
    return {};
}

Status Inspector::inspect_devicen_objects() {
    std::set<PdfObjectId> visited;
    for (const PdfObjectId& id : document_.object_ids()) {
        if (!visited.insert(id).second) continue;
        auto object = document_.object(id);
        if (!object) continue;
        Status s = inspect_devicen_object(std::move(*object), visited);
        if (!s) return s;
    }
    return {};
}

}  // namespace

bool is_devicen_array(const PdfObject& space) {
    return space.is_array() && space.size() >= 3 && space.at(0).is_name("DeviceN");
}

Result<std::uint64_t> devicen_component_count(const LoadedDocument& document,
                                              const PdfObject& space, const SafetyLimits& limits) {
    if (space.size() < 2) return std::uint64_t{0};
    auto names = resolve_optional(document, space.at(1), limits.max_reference_depth);
    if (!names) return std::move(names).error();
    if (!names->has_value() || !(*names)->is_array()) return std::uint64_t{0};
    return std::uint64_t{(*names)->size()};
}

bool is_process_colorant(ByteView name) {
    return name == "Cyan" || name == "Magenta" || name == "Yellow" || name == "Black";
}

Result<bool> devicen_colorants_present(const LoadedDocument& document, const PdfObject& space,
                                       const SafetyLimits& limits) {
    const std::uint64_t depth = limits.max_reference_depth;
    if (space.size() < 2) return true;
    auto names = resolve_optional(document, space.at(1), depth);
    if (!names) return std::move(names).error();
    if (!names->has_value() || !(*names)->is_array()) return true;

    std::optional<PdfObject> colorants;
    if (space.size() > 4) {
        auto attributes = resolve_optional(document, space.at(4), depth);
        if (!attributes) return std::move(attributes).error();
        if (attributes->has_value() && (*attributes)->has_dictionary()) {
            auto entry = resolved_entry(document, **attributes, "Colorants", depth);
            if (!entry) return std::move(entry).error();
            if (entry->has_value() && (*entry)->has_dictionary()) colorants = std::move(**entry);
        }
    }
    for (std::size_t i = 0; i < (*names)->size(); ++i) {
        const auto name = (*names)->at(i).as_name();
        if (!name || is_process_colorant(*name)) continue;
        if (!colorants || !colorants->has_key(*name)) return false;
    }
    return true;
}

Result<IccBasedSummary> inspect_icc_based(const LoadedDocument& document,
                                          const ContentExecutionSummary& content,
                                          const SafetyLimits& limits) {
    Inspector inspector(document, limits);
    for (const SelectedColorSpace& selected : content.selected_color_spaces) {
        Status s =
            inspector.inspect_device_color_space_at_depth(selected.value, selected.context, 0);
        if (!s) return std::move(s).error();
    }
    Status s = inspector.inspect_devicen_objects();
    if (!s) return std::move(s).error();
    return std::move(inspector.summary);
}

}  // namespace vorn
