/*
 * Tests for the XObject inspector and its rules. Documents are built with PdfBuilder, their
 * content is executed, and the result goes to inspect_xobjects, whose summary keeps one
 * RuleFailure list per kind of finding, each holding a description and the object it came from.
 * The tests check how an image's role (painted, soft mask, explicit mask or stencil mask) decides
 * which bit-depth list it lands in. They also cover which image and form entries are reported, how
 * JPEG 2000 data is read behind other filters and under size limits, and which rule ids
 * validate_xobjects emits per profile and in what order.
 */
#include "vorn/color/xobjects.hpp"

#include <gtest/gtest.h>

#include "color_fixture.hpp"
#include "jpeg2000_samples.hpp"
#include "vorn/color/color_rules.hpp"
#include "vorn/engine/driver.hpp"

namespace vorn {
namespace {

using testing::MinimalOptions;
using testing::PdfBuilder;

// An image dictionary left open: callers append their entries and the closing " >>".
constexpr const char* kImage = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 ";

// The content is executed first, so the inspector knows how each XObject was used (painted, soft
// mask or mask); the same limits reach both steps.
Result<XObjectSummary> inspect(const std::string& bytes, const SafetyLimits& limits = {}) {
    const ExecutedDocument d = execute_document(bytes, limits);
    return inspect_xobjects(d.doc.get(), d.content, limits, true);
}

// On failure the error text is recorded and an empty summary returned, so the test keeps running
// and its later expectations fail rather than reading an error as a value.
XObjectSummary inspect_ok(const std::string& bytes) {
    auto s = inspect(bytes);
    EXPECT_TRUE(s) << s.error().display();
    return s ? *s : XObjectSummary{};
}

// A page painting /Im0 (object 10), which may name object 11 as a mask.
std::string painting(const std::string& image_dict, const std::string& mask_dict = "",
                     const std::string& content = "/Im0 Do") {
    // The page's only resource is /Im0 → 10 0 R, painted by the given content.
    PdfBuilder b;
    MinimalOptions options;
    options.contents = {content};
    options.resources = "<< /XObject << /Im0 10 0 R >> >>";
    b.minimal_document(options);
    // Both streams hold two zero bytes of data. Object 11 is written only when a mask dictionary
    // is given.
    b.set_stream(10, image_dict, std::string(2, '\0'));
    if (!mask_dict.empty()) b.set_stream(11, mask_dict, std::string(2, '\0'));
    return b.build();
}

TEST(XObjectInspector, ImageBitDepthsByRole) {
    // gray16 is the same 16-bit gray image, used first as a soft mask and then as an explicit
    // mask.
    const std::string gray16 = std::string(kImage) + "/ColorSpace /DeviceGray /BitsPerComponent 16";
    // Used only as a soft mask: judged as an image.
    const XObjectSummary soft =
        inspect_ok(painting(std::string(kImage) + "/ColorSpace /DeviceGray "
                                                  "/BitsPerComponent 8 /SMask 11 0 R >>",
                            gray16 + " >>"));
    // As a soft mask, the 16-bit image is judged like an image and reported against its own
    // object, 11 0. It appears only in the PDF/A-1 list, because the PDF/A-2 list accepts 16 bits.
    EXPECT_EQ(descriptions(soft.image_bits_per_component),
              std::vector<std::string>{"image dictionary has /BitsPerComponent 16"});
    EXPECT_EQ(soft.image_bits_per_component[0].object_id, (PdfObjectId{11, 0}));
    EXPECT_TRUE(soft.image_bits_per_component_pdfa2.empty());
    EXPECT_TRUE(soft.mask_bits_per_component.empty());

    // Used only as an explicit mask: only its mask depth counts.
    const XObjectSummary mask = inspect_ok(painting(
        std::string(kImage) + "/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 11 0 R >>",
        gray16 + " >>"));
    // As an explicit mask, the image appears only in the mask list, and the painted 8-bit image
    // adds nothing.
    EXPECT_TRUE(mask.image_bits_per_component.empty());
    EXPECT_EQ(descriptions(mask.mask_bits_per_component),
              std::vector<std::string>{"image mask dictionary has /BitsPerComponent 16"});

    // A stencil mask painted normally, and 16 bits allowed from PDF/A-2 on.
    EXPECT_TRUE(inspect_ok(painting(std::string(kImage) + "/ImageMask true /BitsPerComponent 8 >>"))
                    .image_bits_per_component.empty());
    // 3 bits per component is reported in the PDF/A-1 list and the PDF/A-2 list alike.
    const XObjectSummary odd = inspect_ok(
        painting(std::string(kImage) + "/ColorSpace /DeviceGray /BitsPerComponent 3 >>"));
    EXPECT_EQ(odd.image_bits_per_component.size(), 1u);
    EXPECT_EQ(odd.image_bits_per_component_pdfa2.size(), 1u);
}

TEST(XObjectInspector, ImageAndFormEntries) {
    // Image 10 has /OPI, /Interpolate true and /Alternates naming image 11. Each entry gives one
    // finding, and image 11's /Interpolate false adds none.
    const XObjectSummary image = inspect_ok(painting(
        std::string(kImage) +
            "/ColorSpace /DeviceGray /BitsPerComponent 8 /OPI << >> /Interpolate true "
            "/Alternates [<< /Image 11 0 R >>] >>",
        std::string(kImage) + "/ColorSpace /DeviceGray /BitsPerComponent 8 /Interpolate false >>"));
    EXPECT_EQ(descriptions(image.image_opi),
              std::vector<std::string>{"image dictionary contains /OPI"});
    EXPECT_EQ(descriptions(image.image_interpolate),
              std::vector<std::string>{"image dictionary /Interpolate is not false"});
    // The alternate image is examined too, in its own right.
    EXPECT_EQ(descriptions(image.image_alternates),
              std::vector<std::string>{"image dictionary contains /Alternates"});

    // The second document mixes a form with /PS, a PostScript XObject, an image that is listed but
    // never painted, an image written inline in the resources, and an annotation appearance.
    PdfBuilder b;
    MinimalOptions options;
    options.contents = {"/Fm0 Do /Ps0 Do /Im0 Do"};
    // Im1 is listed but never painted; Im0 is written directly in the resources.
    options.resources =
        "<< /XObject << /Fm0 10 0 R /Ps0 11 0 R /Im1 12 0 R "
        "/Im0 << /Subtype /Image /OPI << >> >> >> >>";
    // The annotation's normal appearance, object 13, is examined even though no page content
    // paints it.
    options.page_extra = "/Annots [<< /Subtype /Square /Rect [0 0 1 1] /AP << /N 13 0 R >> >>]";
    b.minimal_document(options);
    b.set_stream(10, "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /PS 14 0 R >>", "");
    b.set_stream(11, "<< /Type /XObject /Subtype /PS >>", "");
    b.set_stream(12, std::string(kImage) + "/OPI << >> >>", "");
    // Object 13 has /Subtype2 /PS and /Ref, so it gives the second PostScript finding and the only
    // reference finding.
    b.set_stream(13, "<< /BBox [0 0 1 1] /Ref << /F (x.pdf) /Page 0 >> /Subtype2 /PS >>", "");
    b.set_stream(14, "<< >>", "");
    const XObjectSummary forms = inspect_ok(b.build());
    // One PostScript finding comes from form 10's /PS entry and one from appearance 13's
    // /Subtype2.
    EXPECT_EQ(descriptions(forms.form_postscript),
              (std::vector<std::string>{"Form dictionary contains /PS or /Subtype2 /PS",
                                        "Form dictionary contains /PS or /Subtype2 /PS"}));
    EXPECT_EQ(descriptions(forms.form_reference),
              std::vector<std::string>{"Form dictionary contains /Ref"});
    EXPECT_EQ(forms.form_reference[0].object_id, (PdfObjectId{13, 0}));
    EXPECT_EQ(descriptions(forms.postscript_xobject),
              std::vector<std::string>{"XObject has /Subtype /PS"});
    // Only the inline Im0 is reported for /OPI, with no object id because it is a direct object.
    // Im1 (object 12) also has /OPI but is never painted, so it is not reported.
    ASSERT_EQ(forms.image_opi.size(), 1u);
    EXPECT_EQ(forms.image_opi[0].object_id, std::nullopt);
}

// The filter text is inserted as written, so a caller may pass an array such as [/FlateDecode
// /JPXDecode]; the data is stored exactly as given.
std::string jpx_page(const std::string& data, const std::string& filter = "/JPXDecode") {
    PdfBuilder b;
    MinimalOptions options;
    options.contents = {"/Im0 Do"};
    options.resources = "<< /XObject << /Im0 10 0 R >> >>";
    b.minimal_document(options);
    b.set_stream(10, std::string(kImage) + "/Filter " + filter + " >>", data);
    return b.build();
}

TEST(XObjectInspector, Jpeg2000Data) {
    using namespace jp2;
    const std::string head = signature() + file_type();
    // Gathers the descriptions of the five JPEG 2000 lists in a fixed order, so each case can
    // expect at most one failure.
    const auto all = [](const Jpeg2000Failures& f) {
        std::vector<std::string> out;
        for (const auto* list : {&f.channels, &f.color_specifications, &f.color_method,
                                 &f.color_space, &f.bit_depth}) {
            for (const RuleFailure& r : *list) out.push_back(r.description);
        }
        return out;
    };
    // Each case pairs the expected description, or "" for none, with the image data. A JP2 file
    // with enumerated space 16 passes, and a bare codestream with 2 channels fails. Enumerated
    // plus colr_icc() fails, but enumerated plus colr_icc(1) passes. Colour method 5 is invalid,
    // and space 19 is named CIEJab. Bit depth fails both from an ihdr value of 255 and from the
    // three-argument codestream.
    const std::pair<const char*, std::string> cases[] = {
        {"", head + box("jp2h", ihdr(3, 7) + colr_enumerated(16)) + box("jp2c", codestream(3, 7))},
        {"has 2 colour channels", codestream(2, 7)},
        {"has an invalid number of APPROX=1 colour specifications",
         head + box("jp2h", ihdr(3, 7) + colr_enumerated(16) + colr_icc())},
        {"", head + box("jp2h", ihdr(3, 7) + colr_enumerated(16) + colr_icc(1))},
        {"has an invalid JPEG2000 colour method",
         head + box("jp2h", ihdr(3, 7) + box("colr", std::string("\x05\x00\x00", 3)))},
        {"uses enumerated colour space 19 (CIEJab)",
         head + box("jp2h", ihdr(3, 7) + colr_enumerated(19))},
        {"has an invalid or inconsistent bit depth", head + box("jp2h", ihdr(3, 255))},
        {"has an invalid or inconsistent bit depth", codestream(3, 7, 15)},
    };
    // *expected is false only for the empty strings, which expect no failure at all.
    for (const auto& [expected, data] : cases) {
        SCOPED_TRACE(expected);
        const XObjectSummary s = inspect_ok(jpx_page(data));
        EXPECT_EQ(all(s.jpeg2000_failures),
                  *expected ? std::vector<std::string>{expected} : std::vector<std::string>{});
    }

    // The filters in front of JPXDecode are decoded; the JPEG 2000 data is read as stored.
    const XObjectSummary flated =
        inspect_ok(jpx_page(testing::flate_encode(codestream(2, 7)), "[/FlateDecode /JPXDecode]"));
    EXPECT_EQ(all(flated.jpeg2000_failures), std::vector<std::string>{"has 2 colour channels"});
    EXPECT_EQ(flated.jpeg2000_failures.channels[0].object_id, (PdfObjectId{10, 0}));

    // Data that Flate cannot decode fails the whole inspection with a parse error instead of
    // producing a finding.
    auto broken = inspect(jpx_page("not deflate data", "[/FlateDecode /JPXDecode]"));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind, PdfErrorKind::Parse);

    // The 20-channel codestream is over the 40-byte limit, so reading it fails with
    // ContentDecodeLimit. This happens both when it is stored raw behind JPXDecode alone and when
    // it is Flate-encoded, so the raw JPEG 2000 data counts against the per-stream limit too.
    SafetyLimits limits;
    limits.max_decoded_stream_size = 40;
    for (const std::string filter : {"/JPXDecode", "[/FlateDecode /JPXDecode]"}) {
        const std::string data = codestream(20, 7);
        auto over = inspect(
            jpx_page(filter == "/JPXDecode" ? data : testing::flate_encode(data), filter), limits);
        ASSERT_FALSE(over) << filter;
        EXPECT_EQ(over.error().kind, PdfErrorKind::ContentDecodeLimit);
    }
}

// Each list holds one failure whose text becomes the message. Under PDF/A-1b the order is form
// OPI, form PostScript, image OPI, then the PDF/A-1 bit depth. Form OPI and image OPI share one
// rule id, and neither the PDF/A-2 depth nor JPEG 2000 is checked.
TEST(XObjectRules, ProfilesAndOrder) {
    XObjectSummary s;
    const auto one = [](const char* text) {
        return std::vector<RuleFailure>{{text, std::nullopt}};
    };
    s.form_opi = one("form opi");
    s.form_postscript = one("form ps");
    s.image_opi = one("image opi");
    s.image_bits_per_component = one("bpc1");
    s.image_bits_per_component_pdfa2 = one("bpc2");
    s.jpeg2000_failures.channels = one("channels");
    ValidationFailures pdfa1;
    validate_xobjects(ValidationProfile::PdfA1b, s, pdfa1);
    EXPECT_EQ(rule_ids(pdfa1),
              (std::vector<std::string>{"PDFA1B-XOBJECT-OPI-001", "PDFA1B-FORM-POSTSCRIPT-001",
                                        "PDFA1B-XOBJECT-OPI-001", "PDFA1B-IMAGE-BPC-001"}));
    EXPECT_EQ(pdfa1.entries[3].message, "bpc1");
    // Under PDF/A-2b four entries come out. The first carries the PostScript rule id with the form
    // OPI text, and the JPEG 2000 channel check now runs. failed_checks reads 5, so it need not
    // equal the number of entries.
    ValidationFailures pdfa2;
    validate_xobjects(ValidationProfile::PdfA2b, s, pdfa2);
    EXPECT_EQ(rule_ids(pdfa2),
              (std::vector<std::string>{"PDFA1B-FORM-POSTSCRIPT-001", "PDFA1B-XOBJECT-OPI-001",
                                        "PDFA1B-IMAGE-BPC-001", "PDFA1B-JPEG2000-CHANNELS-001"}));
    EXPECT_EQ(pdfa2.entries[0].message, "form opi");
    EXPECT_EQ(pdfa2.failed_checks, 5u);
}

// Runs the whole validation in exhaustive mode for PDF/UA-1. Other rules may fire on this minimal
// document, so the test searches for the form-reference rule and then checks its message and
// object.
TEST(XObjectRules, FormReferenceUnderPdfUa) {
    PdfBuilder b;
    MinimalOptions options;
    options.contents = {"/Fm0 Do"};
    options.resources = "<< /XObject << /Fm0 10 0 R >> >>";
    b.minimal_document(options);
    b.set_stream(10, "<< /Subtype /Form /BBox [0 0 1 1] /Ref << /F (x.pdf) /Page 0 >> >>", "");
    auto report = validate_bytes_with_mode(b.build(), ValidationProfile::PdfUa1, {},
                                           ValidationMode::Exhaustive);
    ASSERT_TRUE(report) << report.error().display();
    const auto hit = std::find_if(
        report->failures.begin(), report->failures.end(),
        [](const ValidationFailure& f) { return f.rule_id == "PDFUA1-FORM-REFERENCE-001"; });
    ASSERT_NE(hit, report->failures.end());
    EXPECT_EQ(hit->message, "Form dictionary contains /Ref");
    EXPECT_EQ(hit->object_id, (PdfObjectId{10, 0}));
}

}  // namespace
}  // namespace vorn
