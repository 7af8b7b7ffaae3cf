/*
 * Checks inspect_annotations, NumberTreeIndex and validate_annotations. inspect_annotations
 * collects findings into an AnnotationSummary, for PDF/A (subtype, flags, opacity, appearance
 * dictionaries, colour) and for PDF/UA (structure nesting, alternate text, language, TrapNet and
 * PrinterMark, tab order). NumberTreeIndex looks keys up in a number tree such as the structure
 * parent tree. validate_annotations turns a summary into rule failures for a profile and output
 * colour space. pdfa_lists and pdfua_lists split the summary's lists by standard, so each case
 * compares only the lists of one standard.
 */
#include "vorn/interactive/annotations.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "interactive_fixture.hpp"
#include "vorn/interactive/annotation_structure.hpp"
#include "vorn/interactive/interactive_rules.hpp"

namespace vorn {
namespace {

using testing::FindingTable;
using testing::interactive_document;
using testing::LoadedPages;

// The same limits govern both the load and the inspection. When catalog_lang is true, the last
// PdfuaCases check shows no /Contents language findings.
Result<AnnotationSummary> inspect(const std::string& bytes, bool catalog_lang = false,
                                  const SafetyLimits& limits = {}) {
    const LoadedPages loaded(bytes, limits);
    return inspect_annotations(loaded.doc.get(), loaded.pages, catalog_lang, limits, true);
}

// Records the error and returns an empty summary, so a failed load shows up as missing findings in
// the comparison that follows.
AnnotationSummary inspect_ok(const std::string& bytes, bool catalog_lang = false) {
    auto s = inspect(bytes, catalog_lang);
    if (!s) {
        ADD_FAILURE() << s.error().display();
        return {};
    }
    return std::move(*s);
}

const FindingTable<AnnotationSummary>& pdfa_lists() {
    using S = AnnotationSummary;
    static const FindingTable<S> table = {
        {"subtype", &S::invalid_subtypes},
        {"subtype_a2", &S::invalid_subtypes_pdfa2},
        {"opacity", &S::invalid_opacities},
        {"flags", &S::invalid_flags},
        {"flags_a2", &S::invalid_flags_pdfa2},
        {"flags_missing", &S::missing_flags_pdfa2},
        {"ap_missing", &S::missing_appearances_pdfa2},
        {"color", &S::color_uses},
        {"ap_entries", &S::invalid_appearance_entries},
        {"button_ap", &S::invalid_button_appearances},
        {"other_ap", &S::invalid_other_appearances},
    };
    return table;
}

const FindingTable<AnnotationSummary>& pdfua_lists() {
    using S = AnnotationSummary;
    static const FindingTable<S> table = {
        {"annot_tag", &S::annotations_not_nested_in_annot},
        {"link_tag", &S::links_not_nested_in_link},
        {"link_contents", &S::links_missing_contents},
        {"contents_alt", &S::annotations_missing_contents_or_alt},
        {"trapnet", &S::trapnet_annotations},
        {"printer_mark", &S::printer_mark_annotations},
        {"language", &S::contents_language_failures},
        {"tabs", &S::pages_missing_tabs},
    };
    return table;
}

// Expects exactly one finding in each named list, which is all the cases below need.
std::map<std::string, std::size_t> lists(std::initializer_list<const char*> names) {
    std::map<std::string, std::size_t> out;
    for (const char* name : names) out[name] = 1;
    return out;
}

// Object 30 is an appearance stream, 31 a check-box field, 32 a text field, 33 a push-button
// field.
std::string with_appearance(std::string_view annotation) {
    // The page lists annotation 10 and declares /Tabs /S, so the tab-order finding never fires in
    // these cases.
    testing::PdfBuilder b;
    b.minimal_document({.page_extra = "/Annots [10 0 R] /Tabs /S"});
    b.set(10, annotation);
    // An empty form XObject with a bounding box, used as the appearance stream that the other
    // entries point to.
    b.set_stream(30, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "");
    b.set(31, "<< /FT /Btn /T (box) >>");
    b.set(32, "<< /FT /Tx /T (name) >>");
    // 65536 is 1 << 16, the field flag at bit position 17 that marks a push button among /Btn
    // fields. Object 31 lacks it and so is a check box.
    b.set(33, "<< /FT /Btn /Ff 65536 /T (send) >>");
    return b.build();
}

// The flag cases use the bit values Hidden 2, Print 4, Locked 128 and ToggleNoView 256: 6 is Print
// with Hidden, 260 is Print with ToggleNoView, and 132 is Print with Locked. A Popup without /F
// only reaches the general flags list; a Text without /F also reaches the PDF/A-2 missing-flags
// list.
TEST(Annotations, PdfaCases) {
    struct Case {
        std::string_view name;
        std::string annotation;
        std::map<std::string, std::size_t> expected;
    };
    // Gives each case an appearance and a non-empty rectangle, so only the cases that leave it out
    // can reach ap_missing.
    const std::string ap = " /AP << /N 30 0 R >> /Rect [0 0 10 10]";
    const Case cases[] = {
        {"clean Text", "<< /Subtype /Text /F 4" + ap + " >>", {}},
        {"Polygon is PDF/A-2 only", "<< /Subtype /Polygon /F 4" + ap + " >>", lists({"subtype"})},
        {"Sound is never allowed", "<< /Subtype /Sound /F 4" + ap + " >>",
         lists({"subtype", "subtype_a2"})},
        {"missing Subtype", "<< /F 4" + ap + " >>", lists({"subtype", "subtype_a2"})},
        {"Subtype as a string", "<< /Subtype (Text) /F 4" + ap + " >>",
         lists({"subtype", "subtype_a2"})},
        {"Popup without F", "<< /Subtype /Popup" + ap + " >>", lists({"flags"})},
        {"Text without F", "<< /Subtype /Text" + ap + " >>", lists({"flags", "flags_missing"})},
        {"Print and Hidden", "<< /Subtype /Text /F 6" + ap + " >>", lists({"flags", "flags_a2"})},
        // ToggleNoView must be clear under PDF/A-2/3; PDF/A-1 does not know the flag.
        {"Print and ToggleNoView", "<< /Subtype /Text /F 260" + ap + " >>", lists({"flags_a2"})},
        {"Print and Locked", "<< /Subtype /Text /F 132" + ap + " >>", {}},
        {"no Print", "<< /Subtype /Text /F 0" + ap + " >>", lists({"flags", "flags_a2"})},
        {"CA 1 as an integer", "<< /Subtype /Text /F 4 /CA 1" + ap + " >>", {}},
        {"CA 0.5", "<< /Subtype /Text /F 4 /CA 0.5" + ap + " >>", lists({"opacity"})},
        {"CA as a name", "<< /Subtype /Text /F 4 /CA /Half" + ap + " >>", {}},
        {"Link without AP", "<< /Subtype /Link /F 4 /Rect [0 0 10 10] >>", {}},
        {"Text without AP, zero size", "<< /Subtype /Text /F 4 /Rect [10 10 10 10] >>", {}},
        {"Text without AP", "<< /Subtype /Text /F 4 /Rect [0 0 10 10] >>", lists({"ap_missing"})},
        {"AP with N and D", "<< /Subtype /Text /F 4 /AP << /N 30 0 R /D 30 0 R >> >>",
         lists({"ap_entries"})},
        {"AP as a stream", "<< /Subtype /Text /F 4 /AP 30 0 R >>", {}},
        {"N that is not a stream", "<< /Subtype /Text /F 4 /AP << /N << /On 30 0 R >> >> >>",
         lists({"other_ap"})},
        {"check box whose N is a stream",
         "<< /Subtype /Widget /Parent 31 0 R /F 4 /AP << /N 30 0 R >> >>", lists({"button_ap"})},
        {"check box with appearance states",
         "<< /Subtype /Widget /Parent 31 0 R /F 4 /AP << /N << /On 30 0 R /Off 30 0 R >> >> >>",
         {}},
        {"check box whose states are not streams",
         "<< /Subtype /Widget /Parent 31 0 R /F 4 /AP << /N << /On 1 >> >> >>",
         lists({"button_ap"})},
        // ISO 19005-1 6.5.3 and 19005-2 6.3.3 ask every Btn widget for a subdictionary, push
        // buttons included, though a push button has no appearance states.
        {"push button whose N is a stream",
         "<< /Subtype /Widget /Parent 33 0 R /F 4 /AP << /N 30 0 R >> >>", lists({"button_ap"})},
        {"text field whose N is a dictionary",
         "<< /Subtype /Widget /Parent 32 0 R /F 4 /AP << /N << /On 30 0 R >> >> >>",
         lists({"other_ap"})},
        {"C array", "<< /Subtype /Text /F 4 /C [1 0 0]" + ap + " >>", lists({"color"})},
        {"empty IC array", "<< /Subtype /Text /F 4 /IC []" + ap + " >>", lists({"color"})},
    };
    // The cases also show what passes: /CA given as a name, a Link or a zero-size annotation
    // without /AP, an /AP given as a stream, and a check box whose /N maps states to streams. A
    // push button is held to the check-box rule, and an empty /IC array still counts as a colour
    // use.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AnnotationSummary s = inspect_ok(with_appearance(c.annotation));
        EXPECT_EQ(testing::finding_counts(s, pdfa_lists()), c.expected);
    }
}

TEST(Annotations, LabelsNameTheFirstOccurrence) {
    // Two pages list the same indirect annotation and a direct one; the indirect one is
    // reported once, for page 1, with its id; the direct one on both pages, without an id.
    testing::PdfBuilder b;
    // Both pages get the same page_extra, so each one lists the direct Sound annotation and object
    // 10.
    b.minimal_document({.pages = 2, .page_extra = "/Annots [<< /Subtype /Sound >> 10 0 R]"});
    b.set(10, "<< /Subtype /Sound >>");
    const AnnotationSummary s = inspect_ok(b.build());
    const std::string phrase = " has a missing or forbidden /Subtype";
    // Three entries, not four: object 10 is not reported again for page 2, while the direct
    // annotation is reported for each page.
    const std::vector<RuleFailure> expected = {
        {"annotation 0 on page 1" + phrase, std::nullopt},
        {"annotation 1 on page 1" + phrase, PdfObjectId{10, 0}},
        {"annotation 0 on page 2" + phrase, std::nullopt},
    };
    EXPECT_EQ(s.invalid_subtypes, expected);
}

// A finding needs at least one annotation on the page and a /Tabs other than /S, including no
// /Tabs at all. The expected id shows that page 1 is object 3 in the documents
// interactive_document builds.
TEST(Annotations, TabOrder) {
    struct Case {
        std::string_view name;
        std::string page_extra;
        bool finding;
    };
    const Case cases[] = {
        {"no annotations", "", false},
        {"empty Annots", "/Annots []", false},
        {"Tabs R", "/Annots [<< /Subtype /Text >>] /Tabs /R", true},
        {"no Tabs", "/Annots [<< /Subtype /Text >>]", true},
        {"Tabs S", "/Annots [<< /Subtype /Text >>] /Tabs /S", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AnnotationSummary s = inspect_ok(interactive_document({}, "", "", c.page_extra));
        if (!c.finding) {
            EXPECT_TRUE(s.pages_missing_tabs.empty());
            continue;
        }
        EXPECT_EQ(s.pages_missing_tabs,
                  (std::vector<RuleFailure>{
                      {"page 1 has annotations but no /Tabs /S entry", PdfObjectId{3, 0}}}));
    }
}

// A tagged page whose annotation 10 has /StructParent 0, which the parent tree maps to the
// structure element 22.
std::string tagged(std::string_view annotation, std::string_view element,
                   std::string_view root_extra = "", std::string_view catalog_extra = "") {
    // root_extra carries extras such as /RoleMap into the structure tree root. The final /Tabs /S
    // keeps the tab finding out of these cases.
    return interactive_document({{10, std::string(annotation)},
                                 {20, "<< /Type /StructTreeRoot /K 22 0 R /ParentTree 21 0 R " +
                                          std::string(root_extra) + " >>"},
                                 {21, "<< /Nums [0 22 0 R] >>"},
                                 {22, std::string(element)}},
                                "[10 0 R]", "/StructTreeRoot 20 0 R " + std::string(catalog_extra),
                                "/Tabs /S");
}

TEST(Annotations, PdfuaCases) {
    struct Case {
        std::string_view name;
        std::string document;
        std::map<std::string, std::size_t> expected;
    };
    // The elements give a language, so /Contents needs no other.
    const std::string link_element = "<< /Type /StructElem /S /Link /P 20 0 R /Lang (en) >>";
    const std::string span_element = "<< /Type /StructElem /S /Span /P 20 0 R /Lang (en) >>";
    // Left open so that each case closes the dictionary, some adding a /Rect first.
    const std::string link = "<< /Subtype /Link /StructParent 0 /Contents (Home) ";
    // Role mapping turns Span into Link only when the chain ends there; the Span to A to Span
    // cycle leaves it unresolved. Without /StructParent a Link gets link_tag and, lacking an
    // element language, the language finding. A hidden Link (/F 6) and one whose /Rect passes the
    // 612 by 792 media box are exempt, but one lying exactly on the box edge is not.
    const Case cases[] = {
        {"Link under Link", tagged(link + "/Rect [0 0 10 10] >>", link_element), {}},
        {"Link under a Span mapped to Link",
         tagged(link + ">>", span_element, "/RoleMap << /Span /Link >>"),
         {}},
        {"Link under a Span", tagged(link + ">>", span_element), lists({"link_tag"})},
        {"role map cycle", tagged(link + ">>", span_element, "/RoleMap << /Span /A /A /Span >>"),
         lists({"link_tag"})},
        {"Link without Contents", tagged("<< /Subtype /Link /StructParent 0 >>", link_element),
         lists({"link_contents"})},
        {"Link without a structure parent",
         tagged("<< /Subtype /Link /Contents (x) >>", link_element),
         lists({"link_tag", "language"})},
        {"hidden Link", tagged("<< /Subtype /Link /F 6 >>", link_element), {}},
        {"Link past the media box",
         tagged("<< /Subtype /Link /Rect [0 0 613 10] >>", link_element),
         {}},
        {"Link on the media box edge",
         tagged("<< /Subtype /Link /Rect [0 0 612 792] /Contents (x) >>", link_element),
         lists({"link_tag", "language"})},
        {"Text under Annot with Alt",
         tagged("<< /Subtype /Text /StructParent 0 >>",
                "<< /Type /StructElem /S /Annot /P 20 0 R /Alt (note) >>"),
         {}},
        {"Text under Link", tagged("<< /Subtype /Text /StructParent 0 >>", link_element),
         lists({"annot_tag", "contents_alt"})},
        {"Text with Contents and no language",
         tagged("<< /Subtype /Text /StructParent 0 /Contents (x) >>",
                "<< /Type /StructElem /S /Annot /P 20 0 R >>"),
         lists({"language"})},
        {"Text with Contents in an element with Lang",
         tagged("<< /Subtype /Text /StructParent 0 /Contents (x) >>",
                "<< /Type /StructElem /S /Annot /P 20 0 R /Lang (en) >>"),
         {}},
        {"visible TrapNet",
         tagged("<< /Subtype /TrapNet /StructParent 0 /Contents (x) >>",
                "<< /Type /StructElem /S /Annot /P 20 0 R /Lang (en) >>"),
         lists({"trapnet"})},
        {"PrinterMark in the structure",
         tagged("<< /Subtype /PrinterMark /StructParent 0 >>", span_element),
         lists({"printer_mark"})},
        {"PrinterMark outside the structure",
         tagged("<< /Subtype /PrinterMark >>", span_element),
         {}},
        {"Widget", tagged("<< /Subtype /Widget >>", span_element), {}},
    };
    // A Text annotation needs an Annot element. Under a Link element it fails that check and,
    // having neither /Contents nor an /Alt on its element, the alternate description check too. A
    // PrinterMark is flagged only when it is in the structure, and an untagged Widget gives no
    // finding.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AnnotationSummary s = inspect_ok(c.document);
        EXPECT_EQ(testing::finding_counts(s, pdfua_lists()), c.expected);
    }
    // A catalog language covers every annotation's /Contents.
    const AnnotationSummary s =
        inspect_ok(tagged("<< /Subtype /Text /StructParent 0 /Contents (x) >>",
                          "<< /Type /StructElem /S /Annot /P 20 0 R >>"),
                   true);
    EXPECT_TRUE(s.contents_language_failures.empty());
}

// The element is given only /S, and the Link still fails the nesting check. The finding carries
// the annotation's object id, 10.
TEST(Annotations, PhrasesAndIds) {
    const AnnotationSummary s = inspect_ok(tagged("<< /Subtype /Link >>", "<< /S /Span >>"));
    EXPECT_EQ(s.links_not_nested_in_link,
              (std::vector<RuleFailure>{{"annotation 0 on page 1 is not nested within a Link "
                                         "structure element",
                                         PdfObjectId{10, 0}}}));
    EXPECT_EQ(s.links_missing_contents[0].description,
              "annotation 0 on page 1 does not include a non-empty /Contents alternate "
              "description");
}

// Key 7 is in no /Nums, so the search goes to 21, then 23, then 21 again. The whole inspection
// fails with ReferenceDepth instead of reporting findings.
TEST(Annotations, ParentTreeCycleFailsTheInspection) {
    // The parent tree's kid lists the tree again.
    const std::string bytes =
        interactive_document({{10, "<< /Subtype /Link /StructParent 7 >>"},
                              {20, "<< /Type /StructTreeRoot /ParentTree 21 0 R >>"},
                              {21, "<< /Kids [23 0 R] >>"},
                              {23, "<< /Kids [21 0 R] >>"}},
                             "[10 0 R]", "/StructTreeRoot 20 0 R");
    auto s = inspect(bytes);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind, PdfErrorKind::ReferenceDepth);
}

TEST(NumberTreeIndex, KeysBeforeAFailureAreFoundAndLaterOnesFail) {
    // Searched depth first: 40 holds key 0; under 41 the tree comes back to itself (21 is not
    // on the path when first entered as the root, but is when met again below 41's kid).
    const LoadedPages loaded(interactive_document({{21, "<< /Kids [40 0 R 41 0 R] >>"},
                                                   {40, "<< /Nums [0 (zero) (x) (skipped) 3] >>"},
                                                   {41, "<< /Kids [21 0 R] >>"},
                                                   {42, "<< /Nums [5 (five)] >>"}},
                                                  ""));
    const auto root = loaded.doc.object({21, 0});
    ASSERT_TRUE(root);
    // build reports nothing itself; errors surface from find. A key met before the cycle in the
    // depth-first order is still found.
    const NumberTreeIndex index = NumberTreeIndex::build(loaded.doc.get(), *root, {});
    auto zero = index.find(0);
    ASSERT_TRUE(zero);
    ASSERT_TRUE(zero->has_value());
    EXPECT_EQ((*zero)->as_string(), "zero");
    // The trailing unpaired element and the pair with a non-integer key are ignored, and
    // every other key ends at the cycle, as a search would.
    for (const std::int64_t key : {3, 5, 9}) {
        // Key 5 sits in object 42, which no kid names, and 3 and 9 appear nowhere as keys, so all
        // three searches run into the cycle.
        auto missing = index.find(key);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().kind, PdfErrorKind::ReferenceDepth);
    }
}

// Kids written as dictionaries straight into their parent are searched like referenced ones,
// in order, and bounded by the same depth.
TEST(NumberTreeIndex, DirectKids) {
    // Key 0 is in a direct kid, key 1 in the referenced object 40, and key 2 in a direct kid of a
    // direct kid.
    const LoadedPages loaded(interactive_document(
        {{21, "<< /Kids [<< /Nums [0 (zero)] >> 40 0 R << /Kids [<< /Nums [2 (two)] >>] >>] >>"},
         {40, "<< /Nums [1 (one)] >>"}},
        ""));
    const auto root = loaded.doc.object({21, 0});
    ASSERT_TRUE(root);
    const NumberTreeIndex index = NumberTreeIndex::build(loaded.doc.get(), *root, {});
    for (const auto& [key, value] : std::map<std::int64_t, std::string>{
             {0, "zero"}, {1, "one"}, {2, "two"}}) {
        SCOPED_TRACE(key);
        auto found = index.find(key);
        ASSERT_TRUE(found);
        ASSERT_TRUE(found->has_value());
        EXPECT_EQ((*found)->as_string(), value);
    }
    SafetyLimits shallow;
    // Key 2 lies two levels below the root through direct dictionaries only, yet a depth of 1
    // fails. Direct nesting therefore counts toward max_reference_depth.
    shallow.max_reference_depth = 1;
    auto deep = NumberTreeIndex::build(loaded.doc.get(), *root, shallow).find(2);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().kind, PdfErrorKind::ReferenceDepth);

    // A Link whose structure parent only a direct kid names is nested in its Link element.
    const std::string bytes = interactive_document(
        {{10, "<< /Subtype /Link /StructParent 0 /Contents (Home) >>"},
         {20, "<< /Type /StructTreeRoot /K 22 0 R /ParentTree 21 0 R >>"},
         {21, "<< /Kids [<< /Nums [0 22 0 R] >>] >>"},
         {22, "<< /Type /StructElem /S /Link /P 20 0 R /Lang (en) >>"}},
        "[10 0 R]", "/StructTreeRoot 20 0 R", "/Tabs /S");
    EXPECT_TRUE(inspect_ok(bytes).links_not_nested_in_link.empty());
}

// The chain has ten nodes, 40 to 49, and nine kid steps down. A depth limit of 9 and an object
// limit of 10 are just enough; one less of either fails with that limit's own error kind.
TEST(NumberTreeIndex, DepthAndNodeLimits) {
    // A chain of kids 40 -> 41 -> ... -> 49 with the key in the last one.
    std::map<int, std::string> objects;
    for (int n = 40; n < 49; ++n) objects[n] = "<< /Kids [" + std::to_string(n + 1) + " 0 R] >>";
    objects[49] = "<< /Nums [1 (deep)] >>";
    const LoadedPages loaded(interactive_document(objects, ""));
    const auto root = loaded.doc.object({40, 0});
    ASSERT_TRUE(root);
    struct Case {
        std::string_view name;
        SafetyLimits limits;
        std::optional<PdfErrorKind> error;
    };
    SafetyLimits depth_at = {};
    depth_at.max_reference_depth = 9;
    SafetyLimits depth_past = {};
    depth_past.max_reference_depth = 8;
    SafetyLimits nodes_at = {};
    nodes_at.max_object_count = 10;
    SafetyLimits nodes_past = {};
    nodes_past.max_object_count = 9;
    const Case cases[] = {
        {"depth at the limit", depth_at, std::nullopt},
        {"depth past the limit", depth_past, PdfErrorKind::ReferenceDepth},
        {"nodes at the limit", nodes_at, std::nullopt},
        {"nodes past the limit", nodes_past, PdfErrorKind::TooManyObjects},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limits are passed to build, so each case builds its own index.
        auto found = NumberTreeIndex::build(loaded.doc.get(), *root, c.limits).find(1);
        if (c.error) {
            ASSERT_FALSE(found);
            EXPECT_EQ(found.error().kind, *c.error);
        } else {
            ASSERT_TRUE(found) << found.error().display();
            EXPECT_TRUE(found->has_value());
        }
    }
}

// The colour rule depends on the output colour space: an output of "RGB " with a trailing space
// leaves it out, while CMYK or no output keeps it. PDF/A-1a reports the same rule ids as PDF/A-1b,
// and PDF/A-2b and PDF/UA-1 report none of these lists.
TEST(AnnotationRules, ListsAndColourByProfile) {
    AnnotationSummary s;
    const RuleFailure polygon{"annotation 0 on page 1 has a missing or forbidden /Subtype",
                              PdfObjectId{10, 0}};
    s.invalid_subtypes = {polygon};
    s.color_uses = {{"annotation 0 on page 1 contains /C or /IC", PdfObjectId{10, 0}},
                    {"annotation 1 on page 1 contains /C or /IC", PdfObjectId{11, 0}}};
    s.invalid_opacities = {{"annotation 0 on page 1 has /CA other than 1", std::nullopt}};
    struct Case {
        ValidationProfile profile;
        std::optional<std::string> output;
        std::vector<std::string> rules;
    };
    const Case cases[] = {
        {ValidationProfile::PdfA1b,
         "RGB ",
         {"PDFA1B-ANNOTATION-SUBTYPE-001", "PDFA1B-ANNOTATION-OPACITY-001"}},
        {ValidationProfile::PdfA1a,
         "CMYK",
         {"PDFA1B-ANNOTATION-SUBTYPE-001", "PDFA1B-ANNOTATION-OPACITY-001",
          "PDFA1B-ANNOTATION-COLOR-001"}},
        {ValidationProfile::PdfA1b,
         std::nullopt,
         {"PDFA1B-ANNOTATION-SUBTYPE-001", "PDFA1B-ANNOTATION-OPACITY-001",
          "PDFA1B-ANNOTATION-COLOR-001"}},
        {ValidationProfile::PdfA2b, std::nullopt, {}},
        {ValidationProfile::PdfUa1, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(as_str(c.profile));
        ValidationFailures out;
        validate_annotations(c.output, c.profile, s, out);
        std::vector<std::string> rules;
        for (const auto& f : out.entries) rules.push_back(f.rule_id);
        EXPECT_EQ(rules, c.rules);
        if (rules.size() == 3) {
            // Two different annotations: the first one's text, no object.
            EXPECT_EQ(out.entries[2].message, "annotation 0 on page 1 contains /C or /IC");
            EXPECT_EQ(out.entries[2].object_id, std::nullopt);
            // Four checks fail although only three entries are made.
            EXPECT_EQ(out.failed_checks, 4u);
        }
    }
}

}  // namespace
}  // namespace vorn
