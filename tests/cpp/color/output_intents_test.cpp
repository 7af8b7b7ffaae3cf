/*
 * Unit tests for the output-intent checks. They cover which PDF/A output colour space a list of
 * intents yields, which destination-profile problems each validation profile reports, whether
 * intents agree on one profile, and how device colour spaces are judged against the output colour
 * space. Small builders make dictionary-based intents whose profile is a stream with a chosen
 * header and object id, and a document whose catalog 1 0 holds them as an array. The validators
 * append to a ValidationFailures, and the tests read its rule ids, messages, object ids and
 * failed-check count.
 */
#include "vorn/color/output_intents.hpp"

#include <gtest/gtest.h>

#include "color_fixture.hpp"
#include "vorn/color/color_rules.hpp"

namespace vorn {
namespace {

// Minor version is always 0, so a major of 2 prints as "version 2.0" in messages; the colour space
// keeps its four-byte padding, as in "RGB ".
IccHeader header(std::string device_class, std::string space, std::uint8_t major) {
    return IccHeader{std::move(device_class), std::move(space), major, 0};
}

// Every intent made here has a destination profile present as a stream; only the subtype, decoded
// header and object id vary, and a missing subtype also clears subtype_present. Tests that need
// another shape change fields afterwards, as not_stream and pdfx do.
OutputIntentSummary intent(std::optional<std::string> subtype, std::optional<IccHeader> profile,
                           std::optional<PdfObjectId> profile_id = PdfObjectId{9, 0}) {
    OutputIntentSummary s;
    s.is_dictionary_based = true;
    s.subtype_present = subtype.has_value();
    s.subtype = std::move(subtype);
    s.dest_output_profile_present = true;
    s.dest_output_profile_is_stream = true;
    s.dest_output_profile_id = profile_id;
    s.dest_output_profile_header = std::move(profile);
    return s;
}

// Catalog 1 0 is the object that identity failures point at; the intents are marked present and
// stored as an array so the validators walk them.
PdfDocument with_intents(std::vector<OutputIntentSummary> intents) {
    PdfDocument d;
    d.catalog_reference = PdfObjectId{1, 0};
    d.output_intents_summary.present = true;
    d.output_intents_summary.is_array = true;
    d.output_intents_summary.entries = std::move(intents);
    return d;
}

TEST(OutputIntents, OutputColourSpaceOfTheLastPdfAIntent) {
    const auto cmyk = header("prtr", "CMYK", 2);
    const auto rgb = header("mntr", "RGB ", 2);
    auto summary = [](std::vector<OutputIntentSummary> v) {
        OutputIntentsSummary s;
        s.entries = std::move(v);
        return s;
    };
    // GTS_PDFA1 then GTS_PDFA2: both count as PDF/A, and the later one wins, giving the CMYK
    // profile's space.
    EXPECT_EQ(
        pdfa_output_color_space(summary({intent("GTS_PDFA1", rgb), intent("GTS_PDFA2", cmyk)})),
        "CMYK");
    // GTS_PDFX does not count, so the earlier RGB intent gives the answer, padding space included.
    EXPECT_EQ(
        pdfa_output_color_space(summary({intent("GTS_PDFA1", rgb), intent("GTS_PDFX", cmyk)})),
        "RGB ");
    // An intent whose header could not be read gives no colour space, even with a PDF/A subtype.
    EXPECT_EQ(pdfa_output_color_space(summary({intent("GTS_PDFA1", std::nullopt)})), std::nullopt);
    // GTS_PDFA4 is not treated as a PDF/A subtype by this function.
    EXPECT_EQ(pdfa_output_color_space(summary({intent("GTS_PDFA4", rgb)})), std::nullopt);
    // A valid header is not enough: once the profile is marked as not a stream, no colour space is
    // returned.
    auto not_stream = intent("GTS_PDFA1", rgb);
    not_stream.dest_output_profile_is_stream = false;
    EXPECT_EQ(pdfa_output_color_space(summary({not_stream})), std::nullopt);
}

TEST(OutputIntents, ProfileProblems) {
    // Input-only classes and Lab do not describe an output device.
    auto scanner = intent("GTS_PDFA1", header("scnr", "RGB ", 2), PdfObjectId{9, 0});
    auto v4 = intent("GTS_PDFA1", header("mntr", "RGB ", 4), PdfObjectId{9, 0});
    auto short_profile = intent("GTS_PDFA1", std::nullopt, std::nullopt);
    auto undecodable = intent("GTS_PDFA1", std::nullopt, PdfObjectId{9, 0});
    undecodable.dest_output_profile_decode_error = "could not decode ICC output profile stream: x";

    ValidationFailures one;
    // The input-only scanner profile gives one failure whose message is "<profile id>: ICC output
    // profile has class ..., colour space ..., and version M.m" and which points at the profile
    // object 9 0.
    validate_output_intents(ValidationProfile::PdfA1b, with_intents({scanner}), one);
    ASSERT_EQ(one.entries.size(), 1u);
    EXPECT_EQ(one.entries[0].rule_id, "PDFA1B-OUTPUTINTENT-001");
    EXPECT_EQ(one.entries[0].message,
              R"(9 0: ICC output profile has class "scnr", colour space "RGB ", and version 2.0)");
    EXPECT_EQ(one.entries[0].object_id, (PdfObjectId{9, 0}));

    // A version 4 profile fails under PDF/A-1b but is accepted from PDF/A-2b on.
    ValidationFailures v4_pdfa1;
    validate_output_intents(ValidationProfile::PdfA1b, with_intents({v4}), v4_pdfa1);
    EXPECT_EQ(v4_pdfa1.entries.size(), 1u);
    ValidationFailures v4_pdfa2;
    validate_output_intents(ValidationProfile::PdfA2b, with_intents({v4}), v4_pdfa2);
    EXPECT_TRUE(v4_pdfa2.is_empty());

    // Two bad profiles give a single entry that joins both descriptions with "; ". A profile with
    // neither header nor id is called "direct profile"; one with an id is prefixed by it and
    // carries its decode error. The entry has no object id and counts as one failed check.
    ValidationFailures two;
    validate_output_intents(ValidationProfile::PdfA2b, with_intents({short_profile, undecodable}),
                            two);
    ASSERT_EQ(two.entries.size(), 1u);
    EXPECT_EQ(two.entries[0].message,
              "direct profile: ICC output profile is shorter than the 20-byte header prefix "
              "required by this check; 9 0: could not decode ICC output profile stream: x");
    EXPECT_EQ(two.entries[0].object_id, std::nullopt);
    EXPECT_EQ(two.failed_checks, 1u);
}

TEST(OutputIntents, IdentityAndProfileReference) {
    const auto rgb = header("mntr", "RGB ", 2);
    // Intents with different subtypes that name the same profile object raise nothing.
    ValidationFailures same;
    validate_output_intents(ValidationProfile::PdfA2b,
                            with_intents({intent("GTS_PDFA1", rgb, PdfObjectId{9, 0}),
                                          intent("GTS_PDFX", rgb, PdfObjectId{9, 0})}),
                            same);
    EXPECT_TRUE(same.is_empty());

    // The intent without an id is skipped. The message names the first two distinct ids, 9 0 and
    // 12 0, and the third id 13 0 adds no second entry. The failure points at the catalog, 1 0.
    ValidationFailures different;
    validate_output_intents(ValidationProfile::PdfA1b,
                            with_intents({intent("GTS_PDFA1", rgb, PdfObjectId{9, 0}),
                                          intent("GTS_PDFX", rgb, std::nullopt),
                                          intent("GTS_PDFX", rgb, PdfObjectId{12, 0}),
                                          intent("GTS_PDFX", rgb, PdfObjectId{13, 0})}),
                            different);
    ASSERT_EQ(different.entries.size(), 1u);
    EXPECT_EQ(different.entries[0].rule_id, "PDFA1B-OUTPUTINTENT-IDENTITY-001");
    EXPECT_EQ(different.entries[0].message,
              "output intents reference different indirect destination profiles: 9 0 and 12 0");
    EXPECT_EQ(different.entries[0].object_id, (PdfObjectId{1, 0}));

    // A profile given by reference but not as a stream, used twice. PDF/A-1b accepts it, while
    // PDF/A-3b reports the reference rule, whose id still carries the PDFA1B prefix.
    auto pdfx = intent("GTS_PDFX", std::nullopt, std::nullopt);
    pdfx.dest_output_profile_is_stream = false;
    pdfx.dest_output_profile_ref_present = true;
    for (const auto profile : {ValidationProfile::PdfA1b, ValidationProfile::PdfA3b}) {
        ValidationFailures out;
        validate_output_intents(profile, with_intents({pdfx, pdfx}), out);
        EXPECT_EQ(rule_ids(out),
                  profile == ValidationProfile::PdfA1b
                      ? std::vector<std::string>{}
                      : std::vector<std::string>{"PDFA1B-OUTPUTINTENT-PROFILE-REF-001"});
    }
}

TEST(DeviceColour, RulesAgainstTheOutputColourSpace) {
    IccBasedSummary s;
    s.device_rgb_context = "page 1/DefaultRGB";
    s.device_cmyk_context = "page 2/cs";
    s.device_gray_context = "content default DeviceGray";
    ValidationFailures none;
    // With no output colour space all three device families fail. The RGB message prints the
    // optional as None, while the Gray message says no space is defined.
    validate_device_color_spaces(std::nullopt, s, none);
    ASSERT_EQ(none.entries.size(), 3u);
    EXPECT_EQ(none.entries[0].message,
              "DeviceRGB is selected in page 1/DefaultRGB, but the PDF/A-1 output colour space is "
              "None");
    EXPECT_EQ(none.entries[1].rule_id, "PDFA1B-DEVICE-CMYK-001");
    EXPECT_EQ(none.entries[2].message,
              "DeviceGray is selected in content default DeviceGray, but no PDF/A-1 output "
              "colour space is defined");

    ValidationFailures cmyk;
    // With a CMYK output only DeviceRGB fails, and its message prints the optional as
    // Some("CMYK"). DeviceCMYK and DeviceGray pass against a CMYK output.
    validate_device_color_spaces(std::string("CMYK"), s, cmyk);
    ASSERT_EQ(cmyk.entries.size(), 1u);
    EXPECT_EQ(cmyk.entries[0].message,
              "DeviceRGB is selected in page 1/DefaultRGB, but the PDF/A-1 output colour space is "
              "Some(\"CMYK\")");
}

}  // namespace
}  // namespace vorn
