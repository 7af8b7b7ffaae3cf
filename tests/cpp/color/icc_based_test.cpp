#include "vorn/color/icc_based.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "../model/pdf_builder_fixture.hpp"
#include "vorn/engine/driver.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

PdfObjectId id_of(int number) { return PdfObjectId{static_cast<std::uint32_t>(number), 0}; }

std::string spot_names(int count) {
    std::string names;
    for (int i = 1; i <= count; ++i) names += " /Spot" + std::to_string(i);
    return names;
}

IccBasedSummary inspect_ok(const Loaded& doc, std::vector<SelectedColorSpace> selections,
                           const SafetyLimits& limits = {}) {
    ContentExecutionSummary content;
    content.selected_color_spaces = std::move(selections);
    auto summary = inspect_icc_based(doc.get(), content, limits);
    EXPECT_TRUE(summary) << summary.error().display();
    return summary ? *summary : IccBasedSummary{};
}

TEST(DeviceNComponents, LimitsPerProfileFamily) {
    for (const int n : {8, 9, 32, 33}) {
        SCOPED_TRACE(n);
        PdfBuilder b;
        b.minimal_document({.resources = "<< /ColorSpace << /CS0 5 0 R >> >>"});
        b.set(5, "[/DeviceN [" + spot_names(n) + "] /DeviceCMYK 6 0 R]");
        b.set(6, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
        const Loaded doc = load_ok(b.build());
        const IccBasedSummary s =
            inspect_ok(doc, {SelectedColorSpace{PdfObject::reference(id_of(5)), "page 1/cs"}});

        // The selection and the object walk each report the array, by its id.
        const std::vector<RuleFailure> expected = {
            {"page 1/cs uses a DeviceN colour space with " + std::to_string(n) + " components",
             id_of(5)},
            {"an object uses a DeviceN colour space with " + std::to_string(n) + " components",
             id_of(5)},
        };
        EXPECT_EQ(s.invalid_devicen_components, n > 8 ? expected : std::vector<RuleFailure>{});
        EXPECT_EQ(s.invalid_devicen_components_pdfa2,
                  n > 32 ? expected : std::vector<RuleFailure>{});
    }
}

TEST(DeviceNComponents, NestedSpacesAndColorants) {
    // Nine colorants inside an Indexed base; the four process colorants need no entry.
    const std::string names = "/Cyan /Magenta /Yellow /Black" + spot_names(5);
    for (const bool all_described : {true, false}) {
        SCOPED_TRACE(all_described ? "every spot colour described" : "one missing");
        std::string colorants;
        for (int i = 1; i <= (all_described ? 5 : 4); ++i) {
            colorants += " /Spot" + std::to_string(i) + " [/Separation /Spot" + std::to_string(i) +
                         " /DeviceCMYK 6 0 R]";
        }
        PdfBuilder b;
        b.minimal_document();
        b.set(5, "[/Indexed [/DeviceN [" + names +
                     "] /DeviceCMYK 6 0 R << /Colorants 7 0 R >>]"
                     " 1 <00ff00ff00ff00ff00ff00ff00ff00ff00ff>]");
        b.set(6, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
        b.set(7, "<<" + colorants + " >>");
        const Loaded doc = load_ok(b.build());
        const IccBasedSummary s =
            inspect_ok(doc, {SelectedColorSpace{PdfObject::reference(id_of(5)), "page 1/cs"}});

        // The DeviceN array is written inside object 5, so it has no id of its own.
        EXPECT_EQ(s.invalid_devicen_components,
                  (std::vector<RuleFailure>{
                      {"page 1/cs/alternate or base uses a DeviceN colour space with 9 components",
                       std::nullopt},
                      {"an object uses a DeviceN colour space with 9 components", std::nullopt},
                  }));
        EXPECT_TRUE(s.invalid_devicen_components_pdfa2.empty());
        const std::vector<RuleFailure> missing = {
            {"page 1/cs/alternate or base uses a spot colour without a matching DeviceN "
             "/Colorants entry",
             std::nullopt},
            {"a DeviceN colour space has a spot colour without a matching /Colorants entry",
             std::nullopt},
        };
        EXPECT_EQ(s.invalid_devicen_colorants,
                  all_described ? std::vector<RuleFailure>{} : missing);
    }
}

TEST(DeviceNComponents, SelectionDepthLimit) {
    // Each Indexed level is one step deeper; the DeviceGray at the bottom sits at depth 3.
    PdfBuilder b;
    b.minimal_document();
    b.set(5, "[/Indexed [/Indexed [/Indexed /DeviceGray 0 <00>] 0 <00>] 0 <00>]");
    const Loaded doc = load_ok(b.build());
    ContentExecutionSummary content;
    content.selected_color_spaces = {SelectedColorSpace{PdfObject::reference(id_of(5)), "c"}};
    SafetyLimits limits;
    limits.max_reference_depth = 3;
    EXPECT_TRUE(inspect_icc_based(doc.get(), content, limits));
    limits.max_reference_depth = 2;
    auto over = inspect_icc_based(doc.get(), content, limits);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, PdfErrorKind::ReferenceDepth);
}

TEST(DeviceNComponents, ObjectWalkFollowsReferencesOnce) {
    PdfBuilder b;
    b.minimal_document();
    // A self-referencing array holding a direct DeviceN space, and a chain of dictionaries far
    // longer than any recursion could follow, ending in another one.
    b.set(5, "[5 0 R [/DeviceN [" + spot_names(9) + "] /DeviceCMYK 6 0 R]]");
    b.set(6, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
    constexpr int chain = 20000;
    for (int i = 7; i < 7 + chain; ++i) b.set(i, "<< /Next " + std::to_string(i + 1) + " 0 R >>");
    b.set(7 + chain, "[/DeviceN [" + spot_names(10) + "] /DeviceCMYK 6 0 R]");
    const Loaded doc = load_ok(b.build());
    const IccBasedSummary s = inspect_ok(doc, {});
    EXPECT_EQ(s.invalid_devicen_components,
              (std::vector<RuleFailure>{
                  {"an object uses a DeviceN colour space with 9 components", std::nullopt},
                  {"an object uses a DeviceN colour space with 10 components", id_of(7 + chain)},
              }));
}

TEST(DeviceNComponents, RuleInAWholeRun) {
    for (const int n : {9, 33}) {
        PdfBuilder b;
        b.minimal_document({
            .contents = {"/CS0 cs 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 "
                         "1 1 scn 0 0 10 10 re f\n"},
            .resources =
                "<< /ColorSpace << /CS0 [/DeviceN [" + spot_names(n) + "] /DeviceCMYK 5 0 R] >> >>",
        });
        b.set(5, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
        const std::string bytes = b.build();
        for (const ValidationProfile profile :
             {ValidationProfile::PdfA1b, ValidationProfile::PdfA2b}) {
            SCOPED_TRACE(std::string(as_str(profile)) + " " + std::to_string(n));
            auto report = validate_bytes_with_mode(bytes, profile, {}, ValidationMode::Exhaustive);
            ASSERT_TRUE(report) << report.error().display();
            const std::string rule_id = profile == ValidationProfile::PdfA1b
                                            ? "PDFA1B-DEVICEN-COMPONENTS-001"
                                            : "PDFA2B-DEVICEN-COMPONENTS-001";
            const auto hit =
                std::find_if(report->failures.begin(), report->failures.end(),
                             [&](const ValidationFailure& f) { return f.rule_id == rule_id; });
            if (profile == ValidationProfile::PdfA2b && n <= 32) {
                EXPECT_EQ(hit, report->failures.end());
                continue;
            }
            ASSERT_NE(hit, report->failures.end());
            // The space is written inside the page: the label says so, and the selection's
            // finding and the walk's finding differ, so no object id.
            EXPECT_EQ(hit->message,
                      "direct DeviceN space: page 1/cs uses a DeviceN colour "
                      "space with " +
                          std::to_string(n) + " components");
            EXPECT_EQ(hit->object_id, std::nullopt);
        }
    }
}

}  // namespace
}  // namespace vorn
