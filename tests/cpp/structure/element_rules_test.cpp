/*
 * Tests the structure-element rules by building small tagged documents from object texts keyed by
 * object number, running the feature summary on them, and comparing how many findings each rule
 * name produced. Object 10 is always the structure root, and each element names its parent object
 * number, so every case spells out the tree it means. Most tests run a table of cases through
 * `check`. Two tests also compare the full failure records, with their descriptions and object
 * ids, for duplicate Note IDs and for skipped heading levels.
 */
#include "vorn/structure/element_rules.hpp"

#include <gtest/gtest.h>

#include "structure_fixture.hpp"

namespace vorn {
namespace {

using testing::element;
using testing::features_ok;
using testing::finding_counts;
using testing::root;
using testing::tagged_document;
using Counts = std::map<std::string, std::size_t>;

// One table row. `objects` maps object numbers to the PDF text of each object. `counts` maps rule
// names to the number of findings expected; an empty map expects no finding at all.
struct Case {
    std::string_view name;
    std::map<int, std::string> objects;
    Counts counts;
};

// The whole map is compared with EXPECT_EQ, so a rule that fires without being listed fails the
// case just as a missing or miscounted one does.
void check(const Case& c) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(finding_counts(features_ok(tagged_document(c.objects))), c.counts);
}

// Placement rules: an element needs a non-null /P, and table, list and TOC parts need the right
// kind of parent or kids. For L, a Caption is accepted before the LI but reported after it. In
// "TOC kids" the TOCI and the MCID 0 pass, P and Span give toc_kids 2, and the Caption gives its
// own toc_caption finding.
TEST(ElementRules, ParentsAndKids) {
    const Case cases[] = {
        {"no /P entry", {{10, root("11 0 R")}, {11, "<< /S /P >>"}}, {{"missing_parent", 1}}},
        {"/P null", {{10, root("11 0 R")}, {11, "<< /S /P /P null >>"}}, {{"missing_parent", 1}}},
        {"TR under the root", {{10, root("11 0 R")}, {11, element("TR", 10)}}, {{"tr_parent", 1}}},
        {"TOCI in a Div",
         {{10, root("11 0 R")}, {11, element("Div", 10, "/K 12 0 R")}, {12, element("TOCI", 11)}},
         {{"toci_parent", 1}}},
        // Only the written type counts for TOCI.
        {"custom type mapped to TOCI in a Div",
         {{10, root("11 0 R", "/RoleMap << /Entry /TOCI >>")},
          {11, element("Div", 10, "/K 12 0 R")},
          {12, element("Entry", 11)}},
         {}},
        {"list parts in place",
         {{10, root("11 0 R")},
          {11, element("L", 10, "/K 12 0 R")},
          {12, element("LI", 11, "/K [13 0 R 14 0 R]")},
          {13, element("Lbl", 12)},
          {14, element("LBody", 12)}},
         {}},
        {"LI and LBody out of place",
         {{10, root("[11 0 R 12 0 R]")}, {11, element("LI", 10)}, {12, element("LBody", 10)}},
         {{"li_parent", 1}, {"lbody_parent", 1}}},
        {"cells and sections out of place",
         {{10, root("11 0 R")},
          {11, element("Div", 10, "/K [12 0 R 13 0 R 14 0 R 15 0 R]")},
          {12, element("TH", 11)},
          {13, element("TD", 11)},
          {14, element("THead", 11)},
          {15, element("TFoot", 11)}},
         {{"th_parent", 1}, {"td_parent", 1}, {"thead_parent", 1}, {"tfoot_parent", 1}}},
        {"L with [LI, Caption]",
         {{10, root("11 0 R")},
          {11, element("L", 10, "/K [12 0 R 13 0 R]")},
          {12, element("LI", 11)},
          {13, element("Caption", 11)}},
         {{"l_caption", 1}}},
        {"L with [Caption, LI]",
         {{10, root("11 0 R")},
          {11, element("L", 10, "/K [12 0 R 13 0 R]")},
          {12, element("Caption", 11)},
          {13, element("LI", 11)}},
         {}},
        {"L kid of a type that does not resolve",
         {{10, root("11 0 R")}, {11, element("L", 10, "/K 12 0 R")}, {12, element("Item", 11)}},
         {{"l_kids", 1}}},
        {"LI with a P",
         {{10, root("11 0 R")},
          {11, element("L", 10, "/K 12 0 R")},
          {12, element("LI", 11, "/K 13 0 R")},
          {13, element("P", 12)}},
         {{"li_kids", 1}}},
        // Reported on each offending kid; an MCID kid is never reported.
        {"TOC kids",
         {{10, root("11 0 R")},
          {11, element("TOC", 10, "/K [0 12 0 R 13 0 R 14 0 R 15 0 R]")},
          {12, element("TOCI", 11)},
          {13, element("P", 11)},
          {14, element("Span", 11)},
          {15, element("Caption", 11)}},
         {{"toc_kids", 2}, {"toc_caption", 1}}},
    };
    // Each case runs under its own SCOPED_TRACE, so a failure names the case that broke.
    for (const Case& c : cases) check(c);
}

// An empty Alt gives both figure_alt and alt_text_language, while a Formula with Alt and its own
// /Lang gives nothing. A Note /ID that is an empty string or a number counts as missing. With IDs
// n1, n1, n2, n1, each of the three n1 Notes is reported and the single n2 is not.
TEST(ElementRules, AlternativeTextAndNotes) {
    const Case cases[] = {
        {"Figure with an empty Alt",
         {{10, root("11 0 R")}, {11, element("Figure", 10, "/Alt ()")}},
         {{"figure_alt", 1}, {"alt_text_language", 1}}},
        {"Figure with an empty ActualText",
         {{10, root("11 0 R")}, {11, element("Figure", 10, "/ActualText ()")}},
         {{"actual_text_language", 1}}},
        {"custom type mapped to Figure",
         {{10, root("11 0 R", "/RoleMap << /Chart /Figure >>")}, {11, element("Chart", 10)}},
         {{"figure_alt", 1}}},
        {"Formula with Alt",
         {{10, root("11 0 R")}, {11, element("Formula", 10, "/Alt (x) /Lang (en)")}},
         {}},
        {"Formula without alternative text",
         {{10, root("11 0 R")}, {11, element("Formula", 10)}},
         {{"formula_alt", 1}}},
        {"Notes without IDs",
         {{10, root("[11 0 R 12 0 R]")},
          {11, element("Note", 10, "/ID ()")},
          {12, element("Note", 10, "/ID 7")}},
         {{"note_id", 2}}},
        {"three Notes with one ID",
         {{10, root("[11 0 R 12 0 R 13 0 R 14 0 R]")},
          {11, element("Note", 10, "/ID (n1)")},
          {12, element("Note", 10, "/ID (n1)")},
          {13, element("Note", 10, "/ID (n2)")},
          {14, element("Note", 10, "/ID (n1)")}},
         {{"note_id_unique", 3}}},
    };
    for (const Case& c : cases) check(c);

    // The records themselves: each Note that shares an ID gets its own failure with its own object
    // id, listed in object order 11, 12, 13.
    const DocumentFeatureSummary s =
        features_ok(tagged_document({{10, root("[11 0 R 12 0 R 13 0 R]")},
                                     {11, element("Note", 10, "/ID (n)")},
                                     {12, element("Note", 10, "/ID (n)")},
                                     {13, element("Note", 10, "/ID (n)")}}));
    const std::string shared = "a Note structure element has an ID shared with another Note";
    EXPECT_EQ(s.note_elements_with_duplicate_id,
              (std::vector<RuleFailure>{{shared, PdfObjectId{11, 0}},
                                        {shared, PdfObjectId{12, 0}},
                                        {shared, PdfObjectId{13, 0}}}));
}

// Headings are laid out as siblings under the root, so their order in the document is the order of
// the list.
TEST(ElementRules, Headings) {
    // Builds a flat tree: types[i] becomes object 11+i with parent 10. For {"H1", "H3"} that gives
    // 11 = H1, 12 = H3 and a root whose kids are "[11 0 R 12 0 R ]".
    auto headings = [](std::vector<std::string> types) {
        std::map<int, std::string> objects;
        std::string kids;
        for (std::size_t i = 0; i < types.size(); ++i) {
            const int n = 11 + static_cast<int>(i);
            objects[n] = element(types[i], 10);
            kids += std::to_string(n) + " 0 R ";
        }
        // The root is written last because its /K needs the full list of kid references.
        objects[10] = root("[" + kids + "]");
        return objects;
    };
    // Going back up (H3 then H2) is allowed, and so is a run of plain H. Skipping down a level, or
    // starting at H2, is reported once. Mixing H with numbered headings reports each H, here 2. A
    // Sect with two H kids is reported once for the Sect.
    const Case cases[] = {
        {"H1 H2 H3 H2", headings({"H1", "H2", "H3", "H2"}), {}},
        {"H1 H3", headings({"H1", "H3"}), {{"heading_nesting", 1}}},
        {"first heading H2", headings({"H2", "H3"}), {{"heading_nesting", 1}}},
        {"two H only", headings({"H", "H"}), {}},
        // Reported whatever the order, also for H before the first numbered heading.
        {"H then H1", headings({"H", "H1", "H"}), {{"heading_structure", 2}}},
        {"Sect with two H kids",
         {{10, root("11 0 R")},
          {11, element("Sect", 10, "/K [12 0 R 13 0 R]")},
          {12, element("H", 11)},
          {13, element("H", 11)}},
         {{"heading_child_count", 1}}},
    };
    for (const Case& c : cases) check(c);

    // The skip record points at the heading that skips, object 12 (the H3), and not at the H1
    // before it.
    const DocumentFeatureSummary s = features_ok(tagged_document(headings({"H1", "H3"})));
    EXPECT_EQ(s.heading_elements_with_invalid_nesting,
              (std::vector<RuleFailure>{
                  {"heading level H3 skips an intervening heading level", PdfObjectId{12, 0}}}));
}

// A Form passes when it has a PrintField attribute with a Role, given directly or through a class
// in /C, or when it has exactly one OBJR kid for a widget. Two OBJR kids (even for the same
// widget), an annotation written inline, and a Link annotation are each reported once.
TEST(ElementRules, FormElements) {
    // The same widget text serves as indirect object 12 in some cases and is pasted inline as the
    // /Obj value in another.
    const std::string widget = "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] >>";
    const Case cases[] = {
        {"PrintField with a Role",
         {{10, root("11 0 R")},
          {11, element("Form", 10, "/A << /O /PrintField /Role /tv >> /K [0 1]")}},
         {}},
        {"Role through the class map",
         {{10, root("11 0 R", "/ClassMap << /field << /O /PrintField /Role /cb >> >>")},
          {11, element("Form", 10, "/C [/other /field]")}},
         {}},
        {"one OBJR kid for a widget",
         {{10, root("11 0 R")},
          {11, element("Form", 10, "/K [<< /Type /OBJR /Obj 12 0 R >>]")},
          {12, widget}},
         {}},
        {"two OBJR kids",
         {{10, root("11 0 R")},
          {11,
           element("Form", 10, "/K [<< /Type /OBJR /Obj 12 0 R >> << /Type /OBJR /Obj 12 0 R >>]")},
          {12, widget}},
         {{"form_children", 1}}},
        {"annotation written directly",
         {{10, root("11 0 R")},
          {11, element("Form", 10, "/K << /Type /OBJR /Obj " + widget + " >>")}},
         {{"form_children", 1}}},
        {"a link is no widget",
         {{10, root("11 0 R")},
          {11, element("Form", 10, "/K << /Type /OBJR /Obj 12 0 R >>")},
          {12, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>"}},
         {{"form_children", 1}}},
    };
    for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace vorn
