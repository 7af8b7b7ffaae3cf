/*
 * Builds small tagged documents from compact Node trees and checks the table findings that the
 * structure inspection reports for them. number_nodes gives every node an object number in
 * pre-order and writes its structure element dictionary. document then adds the structure tree
 * root as object 10, and tagged_document turns the object map into a file. Most tests pass a list
 * of Cases through check, which compares finding_counts over the features_ok summary with the
 * expected counts. Other tests read single failure lists directly, and the limit test calls
 * inspect_features with its own SafetyLimits to see the errors.
 */
#include "vorn/structure/tables.hpp"

#include <gtest/gtest.h>

#include "structure_fixture.hpp"

namespace vorn {
namespace {

using testing::features_ok;
using testing::finding_counts;
using testing::inspect_features;
using testing::tagged_document;
using Counts = std::map<std::string, std::size_t>;

// A structure subtree written compactly; objects are numbered in pre-order from 11, under the
// root 10.
struct Node {
    std::string type;
    std::string extra;
    std::vector<Node> kids;
};

// The node takes its own number before recursing, so a parent is always numbered ahead of its
// kids. Each kid's returned number goes into this node's /K array, and this node's number becomes
// the kid's /P. Example: table({tr({td()})}) gives Table 11, TR 12 and TD 13, and the TR reads /P
// 11 0 R /K [13 0 R ].
int number_nodes(const Node& node, int parent, int& next, std::map<int, std::string>& objects) {
    const int number = next++;
    std::string kids;
    for (const Node& kid : node.kids) {
        kids += std::to_string(number_nodes(kid, number, next, objects)) + " 0 R ";
    }
    // extra is pasted after /K verbatim, so cell attributes such as /A << ... >> or /ID (h1) end
    // up inside the element dictionary.
    objects[number] = "<< /S /" + node.type + " /P " + std::to_string(parent) + " 0 R /K [" + kids +
                      "] " + node.extra + " >>";
    return number;
}

// next starts at 11, so the top node always gets 11, the number the root's /K points at;
// root_extra is appended to the root dictionary as written.
std::string document(const Node& top, const std::string& root_extra = "") {
    std::map<int, std::string> objects;
    int next = 11;
    number_nodes(top, 10, next, objects);
    objects[10] = "<< /Type /StructTreeRoot /K 11 0 R " + root_extra + " >>";
    return tagged_document(objects);
}

Node tr(std::vector<Node> cells) { return Node{"TR", "", std::move(cells)}; }
Node th(std::string extra = "") { return Node{"TH", std::move(extra), {}}; }
Node td(std::string extra = "") { return Node{"TD", std::move(extra), {}}; }
Node table(std::vector<Node> kids) { return Node{"Table", "", std::move(kids)}; }
// Wraps the entries in an attribute dictionary whose owner is Table, the owner under which the
// span, scope and header attributes are read.
std::string attributes(const std::string& entries) { return "/A << /O /Table " + entries + " >>"; }

struct Case {
    std::string_view name;
    Node table;
    Counts counts;
};

// An empty expected Counts passes only when finding_counts returns an empty map.
void check(const Case& c) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(finding_counts(features_ok(document(c.table))), c.counts);
}

TEST(Tables, KidsAndSections) {
    // The well-formed table still expects two headers_scope findings, because its header cells
    // carry no /Scope; it matches the no-scopes case of HeaderCells.
    const Case cases[] = {
        {"well-formed",
         table({Node{"THead", "", {tr({th(), th()})}}, Node{"TBody", "", {tr({td(), td()})}}}),
         {{"headers_scope", 2}}},
        {"a P in a table", table({tr({td()}), Node{"P", "", {}}}), {{"table_kids", 1}}},
        {"captions first and last",
         table({Node{"Caption", "", {}}, tr({td()}), Node{"Caption", "", {}}}),
         {{"caption_count", 1}}},
        {"caption in the middle",
         table({tr({td()}), Node{"Caption", "", {}}, tr({td()})}),
         {{"caption_position", 1}}},
        {"footer without body", table({Node{"TFoot", "", {tr({td()})}}}), {{"tfoot_tbody", 1}}},
        {"two headers",
         table({Node{"THead", "", {tr({td()})}}, Node{"THead", "", {tr({td()})}},
                Node{"TBody", "", {tr({td()})}}}),
         {{"thead_count", 1}}},
        // A kid whose type does not resolve is the role map's business in a row, not in a
        // section.
        {"unresolved kid of a row", table({tr({td(), Node{"Cell", "", {}}})}), {}},
        {"unresolved kid of a body",
         table({Node{"TBody", "", {tr({td()}), Node{"Row", "", {}}}}}),
         {{"tbody_kids", 1}}},
        {"P in a row", table({tr({td(), Node{"P", "", {}}})}), {{"tr_kids", 1}}},
    };
    for (const Case& c : cases) check(c);
}

TEST(Tables, SpansAndIntersections) {
    // In the attribute-array case, the first cell takes its last Table-owned ColSpan 2 and passes
    // over the Layout entry and the trailing 0. The three rejected spans count as one column each,
    // so the first row is 2+1+1+1 = 5 wide, the same as the five cells of the second row.
    const Case cases[] = {
        {"column span in the first row",
         table({tr({td(attributes("/ColSpan 2"))}), tr({td(), td()})}),
         {}},
        {"second row one cell wider",
         table({tr({td(), td()}), tr({td(), td(), td()})}),
         {{"row_columnspan", 1}}},
        {"row span in the last row",
         table({tr({td(), td()}), tr({td(attributes("/RowSpan 2")), td()})}),
         {{"column_rowspan", 1}}},
        // Later attribute objects win; zero, negative and real spans are ignored.
        {"attribute arrays",
         table({tr({td("/A [<< /O /Table /ColSpan 3 >> << /O /Layout /ColSpan 5 >> "
                       "<< /O /Table /ColSpan 2 >> 0]"),
                    td(attributes("/ColSpan 0")), td(attributes("/ColSpan -1")),
                    td(attributes("/ColSpan 2.0"))}),
                tr({td(), td(), td(), td(), td()})}),
         {}},
        {"overlapping cells",
         table({tr({td(), td(attributes("/RowSpan 2")), td()}),
                tr({td(attributes("/ColSpan 2")), td()})}),
         {{"cell_intersection", 2}, {"row_columnspan", 1}}},
    };
    // Each case runs under its own trace, so a failing expectation names the case.
    for (const Case& c : cases) check(c);

    // Both cells of the overlap are named.
    const DocumentFeatureSummary s =
        features_ok(document(table({tr({td(), td(attributes("/RowSpan 2")), td()}),
                                    tr({td(attributes("/ColSpan 2")), td()})})));
    const std::string message = "a table cell has an intersection with another table cell";
    // Numbering the overlap table gives TR 12, TDs 13, 14 and 15, TR 16, and TDs 17 and 18. TD 14
    // spans two rows down column 1, and TD 17 spans columns 0 and 1 of the second row, so those
    // two are the pair, listed in that order.
    EXPECT_EQ(
        s.table_cells_with_intersections,
        (std::vector<RuleFailure>{{message, PdfObjectId{14, 0}}, {message, PdfObjectId{17, 0}}}));
}

TEST(Tables, HeaderCells) {
    // Numbering gives Table 11, THead 12, TR 13, THs 14 and 15, TBody 16, TR 17, and TDs 18 and
    // 19. first and second go to the two header cells and data goes only to the first data cell,
    // so TD 19 never has /Headers.
    auto two_by_two = [](std::string first, std::string second, std::string data = "") {
        return table({Node{"THead", "", {tr({th(std::move(first)), th(std::move(second))})}},
                      Node{"TBody", "", {tr({td(data), td()})}}});
    };
    // A column scope on the first header leaves one headers_scope finding instead of two. A TD
    // that names an unknown ID is counted under headers_undefined. In the row-header cases, a
    // second-row TH gives its row's TDs a header only when it has /Scope /Row; unscoped, both TDs
    // are reported.
    const Case cases[] = {
        {"no scopes", two_by_two("", ""), {{"headers_scope", 2}}},
        {"one column scope", two_by_two(attributes("/Scope /Column"), ""), {{"headers_scope", 1}}},
        // Every header has a scope: nothing is reported, connected or not.
        {"all scoped", two_by_two(attributes("/Scope /Row"), attributes("/Scope /Row")), {}},
        {"Headers naming an unknown ID",
         two_by_two("/ID (h1)", "", attributes("/Headers [(x)]")),
         {{"headers_undefined", 1}, {"headers_scope", 1}}},
        {"Headers naming a known ID",
         two_by_two("/ID (h1)", "", attributes("/Headers [(h1)]")),
         {{"headers_scope", 1}}},
        {"row header across a data cell",
         table({tr({td(), th(), th()}), tr({th(attributes("/Scope /Row")), td(), td()})}),
         {}},
        {"no row header",
         table({tr({td(), th(), th()}), tr({th(), td(), td()})}),
         {{"headers_scope", 2}}},
        // The top-left cell is never judged.
        {"data cell at the top left", table({tr({td(), th()}), tr({th(), th()})}), {}},
    };
    for (const Case& c : cases) check(c);

    // Unknown IDs are listed in /Headers order, with repeats kept and the known h1 left out, so
    // [(x) (h1) (y) (x)] yields x, y, x. TD 19, which carries no /Headers, is the one undetermined
    // cell.
    const DocumentFeatureSummary s = features_ok(
        document(two_by_two("/ID (h1)", "", attributes("/Headers [(x) (h1) (y) (x)]"))));
    ASSERT_EQ(s.table_cells_with_undefined_headers.size(), 1u);
    EXPECT_EQ(s.table_cells_with_undefined_headers[0].description,
              "a TD references undefined header(s) x, y, x and its headers cannot be determined "
              "algorithmically");
    ASSERT_EQ(s.table_cells_with_undetermined_headers.size(), 1u);
    EXPECT_EQ(s.table_cells_with_undetermined_headers[0],
              (RuleFailure{"a TD has no /Headers attribute and its headers cannot be determined "
                           "algorithmically",
                           PdfObjectId{19, 0}}));
}

// Tables over the same kids are checked once, and reported for each table.
TEST(Tables, SharedKids) {
    // Tables 11 and 12 reach the rows through the array object 20, while table 13 lists them
    // itself. TR 21 names TH 23 twice and so is two cells wide, and TR 22 holds one TD, so the
    // rows of every table differ in width.
    const DocumentFeatureSummary s = features_ok(tagged_document({
        {10, "<< /Type /StructTreeRoot /K [11 0 R 12 0 R 13 0 R] >>"},
        {11, "<< /S /Table /P 10 0 R /K 20 0 R >>"},
        {12, "<< /S /Table /P 10 0 R /K 20 0 R >>"},
        {13, "<< /S /Table /P 10 0 R /K [21 0 R 22 0 R] >>"},
        {20, "[21 0 R 22 0 R]"},
        {21, "<< /S /TR /P 11 0 R /K [23 0 R 23 0 R] >>"},
        {22, "<< /S /TR /P 11 0 R /K 24 0 R >>"},
        {23, "<< /S /TH /P 21 0 R >>"},
        {24, "<< /S /TD /P 22 0 R >>"},
    }));
    const std::string widths =
        "a Table structure element has rows spanning different numbers of columns";
    EXPECT_EQ(s.table_elements_with_unequal_row_column_spans,
              (std::vector<RuleFailure>{{widths, PdfObjectId{11, 0}},
                                        {widths, PdfObjectId{12, 0}},
                                        {widths, PdfObjectId{13, 0}}}));
    // The second row leaves a gap: no grid, so no header findings; the columns differ in
    // height as well.
    EXPECT_EQ(finding_counts(s), (Counts{{"row_columnspan", 3}, {"column_rowspan", 3}}));
}

// Spans and grid sizes are checked at their limits and one past them.
TEST(Tables, Limits) {
    // error holds the exact display text of the expected safety-limit error, or nothing when the
    // inspection must succeed.
    struct LimitCase {
        std::string_view name;
        Node table;
        SafetyLimits limits;
        std::optional<std::string> error;
    };
    // Each SafetyLimits object changes one bound; the messages show the other bounds at 1024 rows,
    // 1024 columns and 1000000 cells, with 1024 as the span limit.
    SafetyLimits two_rows;
    two_rows.max_table_grid_rows = 2;
    SafetyLimits two_columns;
    two_columns.max_table_grid_columns = 2;
    SafetyLimits four_cells;
    four_cells.max_table_grid_cells = 4;
    const Node two_by_two = table({tr({td(), td()}), tr({td(), td()})});
    const Node three_rows = table({tr({td()}), tr({td()}), tr({td()})});
    const Node three_columns = table({tr({td(), td(), td()})});
    // Grid sizes read as rows by columns, with the widest row setting the width. So the last
    // case's rows of two and three cells make a 2x3 grid of 6 cells, against a limit of 4.
    const LimitCase cases[] = {
        {"span 1024", table({tr({td(attributes("/RowSpan 1024"))})}), {}, std::nullopt},
        {"span 1025",
         table({tr({td(attributes("/RowSpan 1025"))})}),
         {},
         "table cell span 1025 exceeds the configured 1024 span limit"},
        {"two rows of two", two_by_two, two_rows, std::nullopt},
        {"three rows of two", three_rows, two_rows,
         "table grid dimensions 3x1 violate configured limits: at most 2 rows, 1024 columns, "
         "and 1000000 cells"},
        {"two columns", two_by_two, two_columns, std::nullopt},
        {"three columns", three_columns, two_columns,
         "table grid dimensions 1x3 violate configured limits: at most 1024 rows, 2 columns, "
         "and 1000000 cells"},
        {"four cells", two_by_two, four_cells, std::nullopt},
        {"five cells", table({tr({td(), td()}), tr({td(), td(), td()})}), four_cells,
         "table grid dimensions 2x3 violate configured limits: at most 1024 rows, 1024 "
         "columns, and 4 cells"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is passed as given; the third supplies the case's limits in place of
        // the defaults.
        auto s = inspect_features(document(c.table), 0x0333, c.limits);
        if (!c.error) {
            // Streaming the error makes a failed success case print what went wrong.
            EXPECT_TRUE(s) << s.error().display();
            continue;
        }
        // ASSERT ends this case before s.error() would be read from a successful result.
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().display(), *c.error);
        EXPECT_TRUE(s.error().is_safety_limit());
    }
}

}  // namespace
}  // namespace vorn
