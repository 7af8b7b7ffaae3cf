/*
 * Drives the colour-space checks of inspect_icc_based over small documents built with PdfBuilder,
 * and checks the lists that they fill in IccBasedSummary. Each test writes objects by number and
 * loads the bytes. It then passes a ContentExecutionSummary whose selected colour spaces carry a
 * context label, and compares the findings with their labels and object ids. Findings come from
 * two sources, the selections and a walk over every object, so one fault is often listed twice.
 * Going past a SafetyLimits bound ends the run with an error rather than a finding, and other
 * tests run the content, a whole validation, or validate_color_spaces on a summary filled by hand.
 */
#include "vorn/color/icc_based.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "color_fixture.hpp"
#include "vorn/color/color_rules.hpp"
#include "vorn/engine/driver.hpp"

namespace vorn {
namespace {

using testing::PdfBuilder;

// Builds the id of object `number` with generation 0, the only generation these tests write.
PdfObjectId id_of(int number) { return PdfObjectId{static_cast<std::uint32_t>(number), 0}; }

// Returns distinct spot names, each after a space: for count 3 it is " /Spot1 /Spot2 /Spot3", and
// for 0 it is empty.
std::string spot_names(int count) {
    std::string names;
    for (int i = 1; i <= count; ++i) names += " /Spot" + std::to_string(i);
    return names;
}

// Runs the inspection with only the given selections and records a test failure if it returns an
// error. An empty summary is then returned, so the caller's own comparisons still run and fail on
// their own terms.
IccBasedSummary inspect_ok(const Loaded& doc, std::vector<SelectedColorSpace> selections,
                           const SafetyLimits& limits = {}) {
    ContentExecutionSummary content;
    content.selected_color_spaces = std::move(selections);
    auto summary = inspect_icc_based(doc.get(), content, limits);
    EXPECT_TRUE(summary) << summary.error().display();
    return summary ? *summary : IccBasedSummary{};
}

TEST(DeviceNComponents, LimitsPerProfileFamily) {
    // 8 and 32 sit on the PDF/A-1 and PDF/A-2 limits, and 9 and 33 sit just past them, so each
    // pair shows where one family starts to report.
    for (const int n : {8, 9, 32, 33}) {
        SCOPED_TRACE(n);
        PdfBuilder b;
        b.minimal_document({.resources = "<< /ColorSpace << /CS0 5 0 R >> >>"});
        // The DeviceN array is object 5 itself, so both findings carry id 5.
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
        // For n of 9 and 33 the PDF/A-1 list holds both findings, and for 8 it stays empty; the
        // PDF/A-2 list fills only at 33.
        EXPECT_EQ(s.invalid_devicen_components, n > 8 ? expected : std::vector<RuleFailure>{});
        EXPECT_EQ(s.invalid_devicen_components_pdfa2,
                  n > 32 ? expected : std::vector<RuleFailure>{});
    }
}

TEST(DeviceNComponents, NestedSpacesAndColorants) {
    // Nine colorants inside an Indexed base; the four process colorants need no entry.
    const std::string names = "/Cyan /Magenta /Yellow /Black" + spot_names(5);
    // Runs once with all five spot colorants described and once with /Spot5 left without an entry.
    for (const bool all_described : {true, false}) {
        SCOPED_TRACE(all_described ? "every spot colour described" : "one missing");
        std::string colorants;
        // When all_described is false the loop stops at 4, so /Spot5 is the one name with no
        // /Colorants entry.
        for (int i = 1; i <= (all_described ? 5 : 4); ++i) {
            colorants += " /Spot" + std::to_string(i) + " [/Separation /Spot" + std::to_string(i) +
                         " /DeviceCMYK 6 0 R]";
        }
        PdfBuilder b;
        b.minimal_document();
        // The DeviceN is the Indexed base, so the selection reaches it one level down and its
        // label gains "/alternate or base".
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
        // Nine components is within the PDF/A-2 limit of 32, so only the PDF/A-1 list reports.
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

// Only spot colorants need a /Colorants entry (ISO 19005-2 6.2.4.4): None paints nothing, and
// the process colorants are the standard four and those the attributes' /Process names.
TEST(DeviceNComponents, ColorantsOnlyForSpotColours) {
    struct Case {
        const char* names;
        const char* attributes;
        bool present;
    };
    // Each case pairs DeviceN names with an attributes dictionary and whether every spot colorant
    // is described. /Foo counts as a process colorant only when /Process /Components names it, so
    // [/Bar] leaves it a spot colorant with no entry, and /Spot without /Colorants fails the same
    // way.
    const Case cases[] = {
        {"/None /None /Spot", "<< /Colorants << /Spot 7 0 R >> >>", true},
        {"/None /Spot", "<< >>", false},
        {"/Cyan /Black", "", true},
        {"/Foo", "<< /Process << /ColorSpace /DeviceGray /Components [/Foo] >> >>", true},
        {"/Foo",
         "<< /Subtype /NChannel /Process << /ColorSpace /DeviceGray /Components [/Foo] >> >>",
         true},
        {"/Foo /Spot", "<< /Process << /ColorSpace /DeviceGray /Components [/Foo] >> >>", false},
        {"/Foo", "<< /Process << /ColorSpace /DeviceGray /Components [/Bar] >> >>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.names) + " " + c.attributes);
        PdfBuilder b;
        b.minimal_document();
        b.set(5, std::string("[/DeviceN [") + c.names + "] /DeviceCMYK 6 0 R " + c.attributes +
                     "]");
        b.set(6, "<< /FunctionType 2 /Domain [0 1] /N 1 >>");
        b.set(7, "[/Separation /Spot /DeviceCMYK 6 0 R]");
        const Loaded doc = load_ok(b.build());
        // Calls the predicate on object 5 with default limits; the result is checked for success
        // before its value is read.
        auto present = devicen_colorants_present(doc.get(), *doc.object(id_of(5)), {});
        ASSERT_TRUE(present);
        EXPECT_EQ(*present, c.present);
    }
}

TEST(DeviceNComponents, SelectionDepthLimit) {
    // Each Indexed level is one step deeper; the DeviceGray at the bottom sits at depth 3.
    PdfBuilder b;
    b.minimal_document();
    // The outer Indexed is at depth 0 and the inner two are at 1 and 2, which puts the DeviceGray
    // base at 3.
    b.set(5, "[/Indexed [/Indexed [/Indexed /DeviceGray 0 <00>] 0 <00>] 0 <00>]");
    const Loaded doc = load_ok(b.build());
    ContentExecutionSummary content;
    content.selected_color_spaces = {SelectedColorSpace{PdfObject::reference(id_of(5)), "c"}};
    SafetyLimits limits;
    // A limit equal to the deepest level passes, and one less fails with ReferenceDepth, an error
    // that ends the inspection rather than adding a finding.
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
    // 20000 dictionaries, each linking to the next through /Next, end at object 20007, which holds
    // a ten-name DeviceN.
    constexpr int chain = 20000;
    for (int i = 7; i < 7 + chain; ++i) b.set(i, "<< /Next " + std::to_string(i + 1) + " 0 R >>");
    b.set(7 + chain, "[/DeviceN [" + spot_names(10) + "] /DeviceCMYK 6 0 R]");
    const Loaded doc = load_ok(b.build());
    // With no selections, only the walk's "an object uses" findings can appear.
    const IccBasedSummary s = inspect_ok(doc, {});
    // The nine-component space is listed once despite the self reference, and the ten-component
    // one is found at the end of the chain under its own id.
    EXPECT_EQ(s.invalid_devicen_components,
              (std::vector<RuleFailure>{
                  {"an object uses a DeviceN colour space with 9 components", std::nullopt},
                  {"an object uses a DeviceN colour space with 10 components", id_of(7 + chain)},
              }));
}

TEST(DeviceNComponents, RuleInAWholeRun) {
    // Nine components breaks only the PDF/A-1 limit, and 33 breaks both.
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
            // Exhaustive mode runs every rule of the profile over the same bytes.
            auto report = validate_bytes_with_mode(bytes, profile, {}, ValidationMode::Exhaustive);
            ASSERT_TRUE(report) << report.error().display();
            const std::string rule_id = profile == ValidationProfile::PdfA1b
                                            ? "PDFA1B-DEVICEN-COMPONENTS-001"
                                            : "PDFA2B-DEVICEN-COMPONENTS-001";
            const auto hit =
                std::find_if(report->failures.begin(), report->failures.end(),
                             [&](const ValidationFailure& f) { return f.rule_id == rule_id; });
            // Under PDF/A-2 only n of 33 passes the limit, so for 9 the rule must be absent.
            if (profile == ValidationProfile::PdfA2b && n <= 32) {
                EXPECT_EQ(hit, report->failures.end());
                continue;
            }
            // The expected message joins the rule's "direct DeviceN space: " prefix with the
            // selection's finding.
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

// A 128-byte profile header: size, CMM, version, class and data colour space.
std::string icc_profile(const std::string& device_class, const std::string& space,
                        std::uint8_t major, std::uint8_t minor = 0, std::uint32_t size = 128) {
    // Starts from 128 zero bytes, so every field not set below stays zero.
    std::string p(128, '\0');
    // Writes the size big-endian into bytes 0 to 3; 0xFFFFFFFF gives four 0xFF bytes.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((size >> (24 - 8 * i)) & 0xFF);
    p[8] = static_cast<char>(major);
    // The minor version goes in the high nibble of byte 9, so version 4.2 gives byte 8 = 4 and
    // byte 9 = 0x20.
    p[9] = static_cast<char>(minor << 4);
    // Callers pass four-character codes such as "RGB " with its trailing space, so each replace
    // keeps the header at 128 bytes.
    p.replace(12, 4, device_class);
    p.replace(16, 4, space);
    // Writes the ICC profile file signature at offset 36.
    p.replace(36, 4, "acsp");
    return p;
}

// A page that fills with the ICCBased space of profile stream 10.
std::string icc_page(const std::string& profile_dict, const std::string& profile, int pages = 1) {
    // /CS0 is an ICCBased array referring to stream 20, which holds `profile` under the dictionary
    // `profile_dict`; the content selects /CS0 and fills a rectangle.
    PdfBuilder b;
    b.minimal_document({.pages = pages,
                        .contents = {"/CS0 cs 0 0 0 sc 0 0 10 10 re f"},
                        .resources = "<< /ColorSpace << /CS0 [/ICCBased 20 0 R] >> >>"});
    b.set_stream(20, profile_dict, profile);
    return b.build();
}

// The space /CS0 of the first page's resources, selected in `context`.
SelectedColorSpace page_space(const Loaded& doc, const std::string& context) {
    // Reads object 3's Resources, ColorSpace and CS0 with no checks between steps, so the document
    // must have that path, as icc_page documents do.
    return SelectedColorSpace{
        *doc.object(id_of(3))->get("Resources")->get("ColorSpace")->get("CS0"), context};
}

TEST(IccProfiles, HeadersAndComponents) {
    struct Case {
        const char* name;
        std::string dict;
        std::string profile;
        std::vector<std::string> pdfa1;
        std::vector<std::string> pdfa2;
        std::vector<std::string> components;
    };
    // Expected descriptions are prefixes, matched against the start of each finding by `starts`.
    const std::string v4_rgb =
        R"(ICCBased profile has class "mntr", colour space "RGB ", and version 4.2)";
    const std::string abstract =
        R"(ICCBased profile has class "abst", colour space "Lab ", and version 2.1)";
    // Each case lists the expected prefixes for failures (PDF/A-1), failures_pdfa2 and
    // component_failures. Version 4 is reported only for PDF/A-1, the abstract class is reported
    // for both, and an /N that disagrees with the data colour space goes to the component list
    // instead.
    const Case cases[] = {
        {"v2 RGB display profile", "<< /N 3 >>", icc_profile("mntr", "RGB ", 2), {}, {}, {}},
        {"v4 RGB display profile",
         "<< /N 3 >>",
         icc_profile("mntr", "RGB ", 4, 2),
         {v4_rgb},
         {},
         {}},
        {"abstract class",
         "<< /N 3 >>",
         icc_profile("abst", "Lab ", 2, 1),
         {abstract},
         {abstract},
         {}},
        {"N 3 for a gray profile",
         "<< /N 3 >>",
         icc_profile("mntr", "GRAY", 2),
         {},
         {},
         {R"(ICCBased profile has /N Some(3) and data colour space "GRAY")"}},
        {"no N",
         "<< >>",
         icc_profile("prtr", "CMYK", 2),
         {},
         {},
         {R"(ICCBased profile has /N None and data colour space "CMYK")"}},
        {"shorter than the header",
         "<< /N 3 >>",
         "0123456789",
         {"ICCBased profile is shorter than the 20-byte header prefix required by this check"},
         {},
         {"ICCBased profile is too short to determine its data colour space"}},
        {"undecodable",
         "<< /N 3 /Filter /FlateDecode >>",
         "not deflate data",
         {"could not decode ICCBased profile stream"},
         {},
         {"could not decode the ICCBased profile colour space"}},
        // Only the header is read: a size field claiming 4 GB costs nothing.
        {"size field claiming 4 GB",
         "<< /N 3 >>",
         icc_profile("mntr", "RGB ", 2, 0, 0xFFFFFFFF),
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Loaded doc = load_ok(icc_page(c.dict, c.profile));
        // The space is selected twice, from two places: the profile is examined once.
        const IccBasedSummary s =
            inspect_ok(doc, {page_space(doc, "page 1/cs"), page_space(doc, "page 2/cs")});
        // Checks the count first, then each description's prefix up to the expected length, and
        // requires id 20, the profile stream, on every finding.
        auto starts = [](const std::vector<RuleFailure>& found,
                         const std::vector<std::string>& expected) {
            ASSERT_EQ(found.size(), expected.size());
            for (std::size_t i = 0; i < found.size(); ++i) {
                EXPECT_EQ(found[i].description.substr(0, expected[i].size()), expected[i]);
                EXPECT_EQ(found[i].object_id, id_of(20));
            }
        };
        starts(s.failures, c.pdfa1);
        starts(s.failures_pdfa2, c.pdfa2);
        starts(s.component_failures, c.components);
    }
}

TEST(IccProfiles, DecodeLimitEndsTheRun) {
    // The 128-byte header plus 1000 spaces makes a 1128-byte stream.
    const std::string bytes =
        icc_page("<< /N 3 >>", icc_profile("mntr", "RGB ", 2) + std::string(1000, ' '));
    const Loaded doc = load_ok(bytes);
    ContentExecutionSummary content;
    content.selected_color_spaces = {page_space(doc, "page 1/cs")};
    SafetyLimits limits;
    // 1000 is below the stream length, so decoding stops with IccDecodeLimit and text that begins
    // "ICCBased profile: ".
    limits.max_decoded_stream_size = 1000;
    auto over = inspect_icc_based(doc.get(), content, limits);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, PdfErrorKind::IccDecodeLimit);
    EXPECT_EQ(over.error().text.rfind("ICCBased profile: ", 0), 0u);
    // 1128 equals the stream length and passes, so a stream exactly at the limit is accepted.
    limits.max_decoded_stream_size = 1128;
    EXPECT_TRUE(inspect_icc_based(doc.get(), content, limits));
}

TEST(DeviceColour, FirstContextPerDeviceSpace) {
    PdfBuilder b;
    // The content selects RGB twice with rg, selects an Indexed space with a DeviceCMYK base,
    // shows text, and draws an inline image with /CS /G.
    b.minimal_document({
        .contents = {"1 0 0 rg 0 0 1 rg /CS0 cs BT /F1 1 Tf (x) Tj ET "
                     "BI /W 1 /H 1 /CS /G /BPC 8 ID \x01 EI"},
        .resources = "<< /ColorSpace << /CS0 [/Indexed /DeviceCMYK 0 <00000000>] >> "
                     "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
    });
    ContentExecutionSummary content;
    {
        const Loaded doc = load_ok(b.build());
        auto catalog = resolve_catalog(doc.get(), {});
        auto pages = collect_pages(doc.get(), **catalog, {});
        DecodedStreamCache cache;
        // Runs the page content to collect the selections the real pipeline produces, instead of
        // writing them by hand.
        content = *execute_content(doc.get(), *pages, {}, cache, {});
        const IccBasedSummary s = inspect_ok(doc, content.selected_color_spaces);
        // Only the first of the two rg selections sets the RGB context.
        EXPECT_EQ(s.device_rgb_context, "page 1/DefaultRGB");
        EXPECT_EQ(s.device_cmyk_context, "page 1/cs/alternate or base");
        // The inline image abbreviates DeviceGray.
        EXPECT_EQ(s.device_gray_context, "page 1/inline image");
        // Text after a colour was selected does not imply the default gray.
        EXPECT_FALSE(content.uses_default_gray);
    }
    PdfBuilder text_only;
    text_only.minimal_document({
        .contents = {"BT /F1 1 Tf (x) Tj ET"},
        .resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>",
    });
    const Loaded doc = load_ok(text_only.build());
    content.uses_default_gray = true;
    // The old selections belong to the first document and are dropped; only uses_default_gray is
    // set, to show the label it yields on its own.
    content.selected_color_spaces.clear();
    auto s = inspect_icc_based(doc.get(), content, {});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->device_gray_context, "content default DeviceGray");
}

// Default spaces replace device spaces wherever content uses them (ISO 32000-1 8.6.5.6), as
// long as the Default is a valid space with as many components, and never within itself;
// CalCMYK is rendered as DeviceCMYK (8.6.5.1).
TEST(DeviceColour, DefaultSpacesWhereverADeviceSpaceIsUsed) {
    struct Case {
        const char* name;
        const char* content;
        const char* color_spaces;
        const char* gray;
        const char* rgb;
        const char* cmyk;
    };
    const char* separation_rgb = "/Sep [/Separation /Spot /DeviceRGB 6 0 R] ";
    const char* indexed_rgb = "/Ix [/Indexed /DeviceRGB 0 <000000>] ";
    // Each case gives content, /ColorSpace entries, and the first context expected for gray, RGB
    // and CMYK; nullptr means no device space of that family is left in use. Object 8 is a
    // four-component profile, so as /DefaultRGB it does not match three components and the
    // DeviceRGB alternate still counts.
    const Case cases[] = {
        {"a Separation alternate", "/Sep cs 1 sc 0 0 9 9 re f", separation_rgb, nullptr,
         "page 1/cs/alternate or base", nullptr},
        {"a Separation alternate with a Default", "/Sep cs 1 sc 0 0 9 9 re f",
         "/Sep [/Separation /Spot /DeviceRGB 6 0 R] /DefaultRGB [/ICCBased 7 0 R]", nullptr,
         nullptr, nullptr},
        {"a DeviceN alternate with a Default", "/DN cs 1 sc 0 0 9 9 re f",
         "/DN [/DeviceN [/Spot] /DeviceRGB 6 0 R] /DefaultRGB [/ICCBased 7 0 R]", nullptr,
         nullptr, nullptr},
        {"an Indexed base with a Default", "/Ix cs 0 sc 0 0 9 9 re f",
         "/Ix [/Indexed /DeviceRGB 0 <000000>] /DefaultRGB [/ICCBased 7 0 R]", nullptr, nullptr,
         nullptr},
        {"a Default with other components stays unused", "/DN cs 1 sc 0 0 9 9 re f",
         "/DN [/DeviceN [/Spot] /DeviceRGB 6 0 R] /DefaultRGB [/ICCBased 8 0 R]", nullptr,
         "page 1/cs/alternate or base", nullptr},
        {"an image in a Default", "/Im0 Do", "/DefaultRGB [/ICCBased 7 0 R]", nullptr, nullptr,
         nullptr},
        {"an image's Indexed base", "/Im1 Do", indexed_rgb, nullptr,
         "page 1/XObject /Im1/alternate or base", nullptr},
        {"CalCMYK", "/Cal cs 0 0 0 1 sc 0 0 9 9 re f", "/Cal [/CalCMYK << >>]", nullptr,
         nullptr, "page 1/cs"},
        {"CalCMYK with a Default", "/Cal cs 0 0 0 1 sc 0 0 9 9 re f",
         "/Cal [/CalCMYK << >>] /DefaultCMYK [/ICCBased 9 0 R]", nullptr, nullptr, nullptr},
        {"a CalCMYK Default stands for DeviceCMYK", "0 0 0 1 k 0 0 9 9 re f",
         "/DefaultCMYK [/CalCMYK << >>]", nullptr, nullptr, "page 1/DefaultCMYK"},
        {"a misspelt Default", "/DeviceCMYK cs 0 0 0 1 sc 0 0 9 9 re f",
         "/DefaultCMYK /DevicetCMYK", nullptr, nullptr, "page 1/cs"},
        {"a Default of another family", "/DeviceCMYK cs 0 0 0 1 sc 0 0 9 9 re f",
         "/DefaultCMYK /DeviceRGB", nullptr, nullptr, "page 1/cs"},
        {"a Default whose alternate is its own device space", "0 0 0 1 k 0 0 9 9 re f",
         "/DefaultCMYK [/DeviceN [/A /B /C /D] /DeviceCMYK 6 0 R]", nullptr, nullptr,
         "page 1/DefaultCMYK/alternate or base"},
        {"the initial gray", "0 0 9 9 re f", "", "content default DeviceGray", nullptr,
         nullptr},
        {"the initial gray through its Default", "0 0 9 9 re f",
         "/DefaultGray [/ICCBased 10 0 R]", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.minimal_document({.contents = {c.content},
                            .resources = std::string("<< /ColorSpace << ") + c.color_spaces +
                                         " >> /XObject << /Im0 11 0 R /Im1 12 0 R >> >>"});
        // The tint transform has three outputs, C0 and C1 each having three entries, to suit the
        // DeviceRGB alternates.
        b.set(6, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>");
        // Profiles 7 to 10 are valid version 2 profiles whose /N matches their data colour space:
        // RGB, CMYK twice, and gray.
        b.set_stream(7, "<< /N 3 >>", icc_profile("mntr", "RGB ", 2));
        b.set_stream(8, "<< /N 4 >>", icc_profile("prtr", "CMYK", 2));
        b.set_stream(9, "<< /N 4 >>", icc_profile("prtr", "CMYK", 2));
        b.set_stream(10, "<< /N 1 >>", icc_profile("mntr", "GRAY", 2));
        // "abc" is three bytes, one 8-bit RGB pixel; Im1 below takes one index byte.
        b.set_stream(11,
                     "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
                     "/BitsPerComponent 8 >>",
                     "abc");
        b.set_stream(12,
                     std::string("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 "
                                 "/ColorSpace [/Indexed /DeviceRGB 0 <000000>] "
                                 "/BitsPerComponent 8 >>"),
                     "a");
        const ExecutedDocument executed = execute_document(b.build());
        auto s = inspect_icc_based(executed.doc.get(), executed.content, {});
        ASSERT_TRUE(s) << s.error().display();
        // Turns nullptr into nullopt so the optional contexts compare directly.
        auto context = [](const char* text) {
            return text == nullptr ? std::nullopt : std::optional<std::string>(text);
        };
        EXPECT_EQ(s->device_gray_context, context(c.gray));
        EXPECT_EQ(s->device_rgb_context, context(c.rgb));
        EXPECT_EQ(s->device_cmyk_context, context(c.cmyk));
        // The profiles are valid, so no case may add a profile or component finding.
        EXPECT_TRUE(s->failures.empty());
        EXPECT_TRUE(s->component_failures.empty());
    }
}

TEST(SeparationConsistency, SameNameSameColour) {
    struct Case {
        const char* name;
        std::string second;
        bool inconsistent;
    };
    // /A always refers to function 6. Objects 6, 7 and 8 hold the same function body, 8 stored
    // compressed, while 9 differs. In the last case the name /Other differs, so the pair is not
    // compared at all.
    const Case cases[] = {
        {"the same array twice", "[/Separation /Spot /DeviceCMYK 6 0 R]", false},
        {"an equal function stored twice", "[/Separation /Spot /DeviceCMYK 7 0 R]", false},
        {"an equal function compressed", "[/Separation /Spot /DeviceCMYK 8 0 R]", false},
        {"another alternate", "[/Separation /Spot /DeviceRGB 6 0 R]", true},
        {"another tint transform", "[/Separation /Spot /DeviceCMYK 9 0 R]", true},
        {"another name", "[/Separation /Other /DeviceRGB 9 0 R]", false},
    };
    const std::string function = "{ 0 0 0 }";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfBuilder b;
        b.minimal_document();
        b.set(5, "<< /A [/Separation /Spot /DeviceCMYK 6 0 R] /B " + c.second + " >>");
        const std::string dict = "<< /FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] >>";
        b.set_stream(6, dict, function);
        b.set_stream(7, dict, function);
        // That the compressed copy counts as consistent shows the function streams are compared by
        // their decoded contents.
        b.set_stream(8, dict, function, {.filters = {"FlateDecode"}});
        b.set_stream(9, dict, "{ 1 0 0 }");
        const Loaded doc = load_ok(b.build());
        const IccBasedSummary s = inspect_ok(doc, {});
        EXPECT_EQ(descriptions(s.inconsistent_separations),
                  c.inconsistent ? std::vector<std::string>{"Separation /Spot has inconsistent "
                                                            "alternate space or tint transform"}
                                 : std::vector<std::string>{});
    }
}

TEST(SeparationConsistency, UndecodableTintTransformEndsTheRun) {
    PdfBuilder b;
    b.minimal_document();
    // Both Separations share the name /Spot, so they are compared, and stream 6 cannot be decoded.
    b.set(5, "[[/Separation /Spot /DeviceCMYK 6 0 R] [/Separation /Spot /DeviceCMYK 7 0 R]]");
    b.set_stream(6, "<< /FunctionType 4 /Filter /FlateDecode >>", "not deflate data");
    b.set_stream(7, "<< /FunctionType 4 >>", "{ 0 0 0 0 }");
    const Loaded doc = load_ok(b.build());
    // With no selections the pair is reached through the object walk, and the failed decode ends
    // the run as an error.
    auto s = inspect_icc_based(doc.get(), {}, {});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, PdfErrorKind::UnexpectedObject);
    EXPECT_EQ(s.error().text, "could not decode Separation stream");
}

TEST(SeparationConsistency, Equivalence) {
    PdfBuilder b;
    b.minimal_document();
    // Pairs by index: 0 and 1 are numbers, 2 and 3 a name and a string, 4 and 5 arrays, 6 and 7
    // dictionaries, 8 and 9 references.
    b.set(5, "[1 1.0 /N (N) [1 2] [1 2 3] << /A 1 >> << /A 1 /B 2 >> 6 0 R 7 0 R]");
    // Two dictionaries that refer to each other and to themselves: the comparison ends.
    b.set(6, "<< /Self 6 0 R /Other 7 0 R >>");
    b.set(7, "<< /Self 7 0 R /Other 6 0 R >>");
    const Loaded doc = load_ok(b.build());
    const PdfObject items = *doc.object(id_of(5));
    const auto same = [&](std::size_t i, std::size_t j) {
        auto r = equivalent_pdf_objects(doc.get(), items.at(i), items.at(j), {});
        EXPECT_TRUE(r) << r.error().display();
        return r && *r;
    };
    EXPECT_TRUE(same(0, 1));   // numbers by value
    EXPECT_FALSE(same(2, 3));  // a name is not a string
    // Arrays of different lengths differ, and so do dictionaries where one has an extra key.
    EXPECT_FALSE(same(4, 5));
    EXPECT_FALSE(same(6, 7));
    // The references are followed and compared by content, and the 6→7→6 cycle ends in a match
    // instead of recursing without end.
    EXPECT_TRUE(same(8, 9));
}

TEST(ColorSpaceRules, ProfilesAndLabels) {
    IccBasedSummary s;
    // One entry per list, so the order of the rules can be read from the output.
    s.failures = {{"v4", std::nullopt}};
    s.failures_pdfa2 = {{"abst", id_of(9)}};
    s.component_failures = {{"n", id_of(9)}};
    s.invalid_devicen_components = {{"nine", std::nullopt}};
    s.invalid_devicen_colorants = {{"spot", std::nullopt}};
    s.inconsistent_separations = {{"sep", std::nullopt}};
    ValidationFailures pdfa1;
    // Under PDF/A-1b, failures, component failures and DeviceN component findings are reported,
    // while failures_pdfa2, colorants and separations are not.
    validate_color_spaces(ValidationProfile::PdfA1b, s, pdfa1);
    EXPECT_EQ(rule_ids(pdfa1),
              (std::vector<std::string>{"PDFA1B-ICCBASED-001", "PDFA1B-ICCBASED-COMPONENTS-001",
                                        "PDFA1B-DEVICEN-COMPONENTS-001"}));
    // A finding without an object id gets a prefix marking it direct, such as "direct profile: ".
    EXPECT_EQ(pdfa1.entries[0].message, "direct profile: v4");
    EXPECT_EQ(pdfa1.entries[2].message, "direct DeviceN space: nine");
    ValidationFailures pdfa2;
    // PdfA2u reports failures_pdfa2 in place of failures, adds colorants and separations, and has
    // no DeviceN component entry because its PDF/A-2 list is empty here.
    validate_color_spaces(ValidationProfile::PdfA2u, s, pdfa2);
    EXPECT_EQ(rule_ids(pdfa2),
              (std::vector<std::string>{"PDFA1B-ICCBASED-001", "PDFA1B-ICCBASED-COMPONENTS-001",
                                        "PDFA1B-DEVICEN-COLORANTS-001",
                                        "PDFA1B-SEPARATION-CONSISTENCY-001"}));
    // "abst" carries id 9, so no direct prefix is added.
    EXPECT_EQ(pdfa2.entries[0].message, "abst");
    EXPECT_EQ(pdfa2.entries[0].object_id, id_of(9));
    EXPECT_EQ(pdfa2.entries[3].message, "sep");
}

}  // namespace
}  // namespace vorn
