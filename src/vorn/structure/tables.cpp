/*
 * Checks the table parts of a PDF structure tree: Table, its THead, TBody and TFoot sections, TR
 * rows and TH or TD cells, with every size held to the SafetyLimits in the context. Rows are
 * collected from the table and its sections, and cell spans and header data come from the cells'
 * /Table attribute objects. Cells are then laid on a TableGrid whose width is the first row's
 * width, to find overlapping cells and data cells whose headers cannot be found. A separate
 * free-flowing layout measures row widths and column heights. check_table_element is the entry
 * point, and it caches Table results keyed by the ids of the table's kids.
 */
#include "vorn/structure/tables.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "vorn/core/quoted.hpp"
#include "vorn/core/text_format.hpp"
#include "vorn/model/resolution.hpp"

namespace vorn {
namespace {

using Visit = std::function<Result<bool>(const TableStructureKid&)>;

// Callers that know only a row count pass 1 for the columns. The error carries both offending
// sizes and all three configured grid limits.
PdfError grid_limit(const SafetyLimits& limits, std::uint64_t rows, std::uint64_t columns) {
    return PdfError::table_grid_limit(rows, columns, limits.max_table_grid_rows,
                                      limits.max_table_grid_columns, limits.max_table_grid_cells);
}

// Callers pass resolved standard types, so role-mapped custom types count as sections too.
bool is_section(std::string_view type) {
    return type == "THead" || type == "TBody" || type == "TFoot";
}
bool is_cell(std::string_view type) { return type == "TH" || type == "TD"; }

// The kids whose type resolves to a standard type. `bounded` takes at most
// max_table_grid_rows of them and fails on one more: the row-width and column-height check
// reads every kid of the table, its sections and its rows, not only what fits a grid.
Result<bool> for_each_table_kid(const StructureCheckContext& context, const PdfObject& element,
                                bool bounded, const Visit& visit) {
    // Only kids whose type resolves are counted. With bounded set, exactly max_table_grid_rows of
    // them are visited, and the next one fails with a row count of taken + 1, saturated.
    std::uint64_t taken = 0;
    return for_each_structure_kid(
        context.document, element, context.limits, [&](const StructureKid& kid) -> Result<bool> {
            const auto type = context.types.resolved_standard_type(kid.structure_type);
            // A kid whose type does not resolve gets no visit and does not count toward the bound.
            if (!type) return false;
            // The bound covers every resolved kid, Captions included, not only rows.
            if (bounded && taken >= context.limits.max_table_grid_rows) {
                return grid_limit(context.limits, saturating_add(taken, 1), 1);
            }
            ++taken;
            return visit(TableStructureKid{*type, kid.dictionary, kid.object_id});
        });
}

// Rows are TR kids of the table and TR kids of its THead, TBody and TFoot sections, in document
// order. Other kids are skipped, and nothing deeper is searched. For example, the kids TR,
// Caption, TBody[TR, TR] give three rows.
Result<std::vector<TableStructureKid>> collect_rows(const StructureCheckContext& context,
                                                    const PdfObject& table, bool bounded) {
    std::vector<TableStructureKid> rows;
    const std::uint64_t max_rows = context.limits.max_table_grid_rows;
    auto add = [&](const TableStructureKid& row) -> Result<bool> {
        // This cap applies even when bounded is false, so no caller ever receives more than
        // max_table_grid_rows rows.
        if (rows.size() >= max_rows) return grid_limit(context.limits, rows.size() + 1, 1);
        rows.push_back(row);
        return false;
    };
    auto walked = for_each_table_kid(
        context, table, bounded, [&](const TableStructureKid& kid) -> Result<bool> {
            // A TR placed directly in the table counts the same as one inside a section.
            if (kid.standard_type == "TR") return add(kid);
            if (!is_section(kid.standard_type)) return false;
            return for_each_table_kid(context, kid.dictionary, bounded,
                                      [&](const TableStructureKid& row) -> Result<bool> {
                                          if (row.standard_type != "TR") return false;
                                          return add(row);
                                      });
        });
    if (!walked) return std::move(walked).error();
    return rows;
}

// The TH and TD kids of a row with their spans.
struct RowCell {
    TableStructureKid kid;
    std::uint64_t row_span = 1;
    std::uint64_t column_span = 1;
};
using CellVisit = std::function<Result<bool>(const RowCell&)>;

// Only TH and TD kids are visited. A span read error, such as a span above max_table_span, ends
// the walk with that error.
Result<bool> for_each_row_cell(const StructureCheckContext& context, const PdfObject& row,
                               bool bounded, const CellVisit& visit) {
    return for_each_table_kid(context, row, bounded,
                              [&](const TableStructureKid& kid) -> Result<bool> {
                                  if (!is_cell(kid.standard_type)) return false;
                                  auto spans = table_cell_spans(context, kid.dictionary);
                                  if (!spans) return std::move(spans).error();
                                  return visit(RowCell{kid, spans->first, spans->second});
                              });
}

// The attribute objects of a cell that belong to tables (/O /Table), in order.
using AttributeVisit = std::function<Status(const PdfObject&)>;
// /A may hold one object or an array. Each item is resolved, and only dictionaries whose /O is the
// name Table reach visit. At most max_object_count array entries are read, and the first failing
// visit ends the loop with its status.
Status for_each_table_attribute(const StructureCheckContext& context, const PdfObject& cell,
                                const AttributeVisit& visit) {
    const std::uint64_t depth = context.limits.max_reference_depth;
    auto attributes = resolved_entry(context.document, cell, "A", depth);
    if (!attributes) return std::move(attributes).error();
    // A cell without /A has no attribute objects, which counts as success.
    if (!attributes->has_value()) return {};
    auto visit_item = [&](const PdfObject& item) -> Status {
        auto resolved = resolve_optional(context.document, item, depth);
        if (!resolved) return std::move(resolved).error();
        // Nulls, unresolvable optionals and non-dictionaries are skipped rather than reported.
        if (!resolved->has_value() || !(*resolved)->is_dictionary()) return {};
        auto owner = resolved_name(context.document, **resolved, "O", depth);
        if (!owner) return std::move(owner).error();
        if (*owner != ByteString("Table")) return {};
        return visit(**resolved);
    };
    const PdfObject& value = **attributes;
    if (!value.is_array()) return visit_item(value);
    for (std::uint64_t i = 0; i < value.size() && i < context.limits.max_object_count; ++i) {
        auto status = visit_item(value.at(static_cast<std::size_t>(i)));
        if (!status) return status;
    }
    return {};
}

// Any other name maps to Other. Other still counts as a scope in table_header_failures, but
// ConnectedHeaders treats it as covering neither rows nor columns.
HeaderScope scope_of(ByteView name) {
    if (name == "Row") return HeaderScope::Row;
    if (name == "Column") return HeaderScope::Column;
    if (name == "Both") return HeaderScope::Both;
    return HeaderScope::Other;
}

// The record is shared by every grid position the cell covers. Headers strings are appended from
// each table attribute object in order, while Scope is taken from the first object that has one.
Result<TableCellInfo> cell_info(const StructureCheckContext& context,
                                const TableStructureKid& kid) {
    const std::uint64_t depth = context.limits.max_reference_depth;
    TableCellInfo info;
    info.is_header = kid.standard_type == "TH";
    info.object_id = kid.object_id;
    // /ID is read from the cell dictionary itself, not from its attribute objects.
    auto id = resolved_entry(context.document, kid.dictionary, "ID", depth);
    if (!id) return std::move(id).error();
    if (id->has_value()) info.id = (*id)->as_string();
    auto status =
        for_each_table_attribute(context, kid.dictionary, [&](const PdfObject& a) -> Status {
            auto headers = resolved_entry(context.document, a, "Headers", depth);
            if (!headers) return std::move(headers).error();
            // A /Headers value that is not an array is ignored. Inside an array, entries that
            // resolve to nothing or are not strings are skipped.
            if (headers->has_value() && (*headers)->is_array()) {
                const PdfObject& list = **headers;
                for (std::uint64_t i = 0; i < list.size() && i < context.limits.max_object_count;
                     ++i) {
                    auto entry = resolve_optional(context.document,
                                                  list.at(static_cast<std::size_t>(i)), depth);
                    if (!entry) return std::move(entry).error();
                    if (!entry->has_value()) continue;
                    if (auto text = (*entry)->as_string()) info.headers.push_back(std::move(*text));
                }
            }
            // Once a scope is set, /Scope in later attribute objects is not read.
            if (info.scope == HeaderScope::None) {
                auto scope = resolved_name(context.document, a, "Scope", depth);
                if (!scope) return std::move(scope).error();
                if (*scope) info.scope = scope_of(**scope);
            }
            return {};
        });
    if (!status) return std::move(status).error();
    return info;
}

// Rows x columns within the grid limits and addressable by the grid's 32-bit indices.
Status check_grid_size(const SafetyLimits& limits, std::uint64_t rows, std::uint64_t columns) {
    // Division replaces rows * columns so the product cannot overflow. For example, with a
    // 1000-cell limit and 30 columns, 33 rows (990 cells) pass and 34 rows fail. The 32-bit cap
    // keeps every cell number storable in the grid's 32-bit slots. Zero columns skip this test.
    const bool cells_exceeded =
        columns != 0 && rows > std::min(limits.max_table_grid_cells,
                                        std::uint64_t{std::numeric_limits<std::uint32_t>::max()}) /
                                   columns;
    if (rows > limits.max_table_grid_rows || columns > limits.max_table_grid_columns ||
        cells_exceeded || rows > std::numeric_limits<std::uint32_t>::max() ||
        columns > std::numeric_limits<std::uint32_t>::max()) {
        return grid_limit(limits, rows, columns);
    }
    return {};
}

// The width of the first row: the column spans of its cells, added with saturation.
Result<std::uint64_t> first_row_columns(const StructureCheckContext& context,
                                        const TableStructureKid& row) {
    std::uint64_t columns = 0;
    auto walked =
        for_each_row_cell(context, row.dictionary, false, [&](const RowCell& cell) -> Result<bool> {
            columns = saturating_add(columns, cell.column_span);
            return false;
        });
    if (!walked) return std::move(walked).error();
    return columns;
}

// For every position: whether the nearest run of header cells above it (in its column) or to
// its left (in its row) holds a header with a scope over it. Computed in one sweep, so the
// check per data cell costs its span rather than a walk to the grid's edge.
class ConnectedHeaders {
public:
    explicit ConnectedHeaders(const TableGrid& grid) : columns_(grid.columns()) {
        const std::size_t size = std::size_t{grid.rows()} * grid.columns();
        above_.assign(size, 0);
        left_.assign(size, 0);
        // Per position: a header cell, and whether it (or the header cells before it in the
        // same column, respectively row, without a gap) has a scope over the column (row).
        std::vector<std::uint8_t> header(size, 0);
        std::vector<std::uint8_t> column_run(size, 0);
        std::vector<std::uint8_t> row_run(size, 0);
        for (std::uint32_t r = 0; r < grid.rows(); ++r) {
            for (std::uint32_t c = 0; c < grid.columns(); ++c) {
                // Spanned cells cover several positions with the same info, so each of those
                // positions counts as a header.
                const TableCellInfo& here = grid.info(*grid.at(r, c));
                const std::size_t i = index(r, c);
                if (here.is_header) {
                    header[i] = 1;
                    const bool over_column =
                        here.scope == HeaderScope::Column || here.scope == HeaderScope::Both;
                    const bool over_row =
                        here.scope == HeaderScope::Row || here.scope == HeaderScope::Both;
                    // A run carries through adjacent headers. For example, a Column-scoped TH in
                    // row 0 and an unscoped TH in row 1 both get column_run 1.
                    column_run[i] = over_column || (r > 0 && column_run[index(r - 1, c)]);
                    row_run[i] = over_row || (c > 0 && row_run[index(r, c - 1)]);
                }
                // Walking up from the position above: data cells are skipped until the first
                // header, whose run decides.
                if (r > 0) {
                    const std::size_t up = index(r - 1, c);
                    // For example, in a column holding TH(Column), TD, TD: row 1 copies row 0's
                    // run (1), and row 2 copies above_ of row 1 (1), so both TDs are connected
                    // from above.
                    above_[i] = header[up] ? column_run[up] : above_[up];
                }
                if (c > 0) {
                    const std::size_t back = index(r, c - 1);
                    left_[i] = header[back] ? row_run[back] : left_[back];
                }
            }
        }
    }

    // A cell counts as connected if any column it spans passes the upward test at its top row, or
    // any row it spans passes the leftward test at its first column. The upward test is skipped in
    // row 0 and the leftward test in column 0.
    bool connected(const TableGridCell& cell) const {
        if (cell.row > 0) {
            for (std::uint32_t c = cell.column; c < cell.column + cell.column_span; ++c) {
                if (above_[index(cell.row, c)]) return true;
            }
        }
        if (cell.column > 0) {
            for (std::uint32_t r = cell.row; r < cell.row + cell.row_span; ++r) {
                if (left_[index(r, cell.column)]) return true;
            }
        }
        return false;
    }

private:
    // Positions are stored row-major. The row is widened to size_t before the multiply so large
    // grids do not wrap in 32 bits.
    std::size_t index(std::uint32_t r, std::uint32_t c) const {
        return std::size_t{r} * columns_ + c;
    }
    std::uint32_t columns_;
    // One byte per position. above_ is 1 when the nearest header run above the position covers its
    // column; left_ is the same for the row, looking left.
    std::vector<std::uint8_t> above_;
    std::vector<std::uint8_t> left_;
};

void add_if(bool condition, std::vector<RuleFailure>& list, const char* message,
            std::optional<PdfObjectId> object_id) {
    if (condition) list.push_back(RuleFailure{message, object_id});
}

}  // namespace

// Every entry of positions_ starts at 0, meaning empty. place later stores the 1-based number of
// the cell covering that position.
TableGrid::TableGrid(std::uint32_t rows, std::uint32_t columns)
    : rows_(rows), columns_(columns), positions_(std::size_t{rows} * columns, 0) {}

// Returns the first empty position at or after column in that row, or columns_ when there is none
// or column is already past the end. For example, with the slots [3,0,5] it returns 1 from column
// 0.
std::uint32_t TableGrid::next_free_column(std::uint32_t row, std::uint32_t column) const {
    if (column >= columns_) return columns_;
    const auto begin =
        positions_.begin() + static_cast<std::ptrdiff_t>(std::size_t{row} * columns_);
    const auto free = std::find(begin + column, begin + columns_, 0u);
    return static_cast<std::uint32_t>(free - begin);
}

// The rectangle is scanned row by row, leftmost first, so the first occupied position found
// decides. Callers must keep the rectangle inside the grid. The pointer refers into cells_, so a
// later place can move it.
const TableGridCell* TableGrid::first_occupant(std::uint32_t row, std::uint32_t column,
                                               std::uint32_t row_span,
                                               std::uint32_t column_span) const {
    for (std::uint32_t r = row; r < row + row_span; ++r) {
        const auto begin =
            positions_.begin() + static_cast<std::ptrdiff_t>(std::size_t{r} * columns_ + column);
        const auto taken =
            std::find_if(begin, begin + column_span, [](std::uint32_t slot) { return slot != 0; });
        // Slots are 1-based so that 0 can mean empty; subtracting 1 gives the index in cells_.
        if (taken != begin + column_span) return &cells_[*taken - 1];
    }
    return nullptr;
}

// Overlap is not checked here; callers test first_occupant before placing. The cell's number is
// cells_.size() after the push, which makes it 1-based.
void TableGrid::place(TableGridCell cell) {
    cells_.push_back(cell);
    const auto slot = static_cast<std::uint32_t>(cells_.size());
    for (std::uint32_t r = cell.row; r < cell.row + cell.row_span; ++r) {
        const auto begin = positions_.begin() +
                           static_cast<std::ptrdiff_t>(std::size_t{r} * columns_ + cell.column);
        std::fill(begin, begin + cell.column_span, slot);
    }
}

// Cells refer to their info by this index, so one record can be shared by several placements.
std::uint32_t TableGrid::add_info(TableCellInfo info) {
    infos_.push_back(std::move(info));
    return static_cast<std::uint32_t>(infos_.size() - 1);
}

Result<std::vector<TableStructureKid>> table_rows(const StructureCheckContext& context,
                                                  const PdfObject& table) {
    return collect_rows(context, table, false);
}

// Each table attribute object with a positive RowSpan or ColSpan overrides the previous value, so
// the last one wins. For example, /A [<</O/Table/ColSpan 2>> <</O/Table/ColSpan 3>>] gives a
// column span of 3.
Result<std::pair<std::uint64_t, std::uint64_t>> table_cell_spans(
    const StructureCheckContext& context, const PdfObject& cell) {
    const std::uint64_t depth = context.limits.max_reference_depth;
    std::pair<std::uint64_t, std::uint64_t> spans{1, 1};
    auto read = [&](const PdfObject& attributes, ByteView key, std::uint64_t& span) -> Status {
        auto value = resolved_integer(context.document, attributes, key, depth);
        if (!value) return std::move(value).error();
        // An absent value or a non-positive one leaves the span as it was, so zero and negative
        // spans act as 1.
        if (!*value || **value <= 0) return {};
        const auto actual = static_cast<std::uint64_t>(**value);
        if (actual > context.limits.max_table_span) {
            return PdfError::table_span_limit(actual, context.limits.max_table_span);
        }
        span = actual;
        return {};
    };
    auto status = for_each_table_attribute(context, cell, [&](const PdfObject& a) -> Status {
        auto rows = read(a, "RowSpan", spans.first);
        if (!rows) return rows;
        return read(a, "ColSpan", spans.second);
    });
    if (!status) return std::move(status).error();
    return spans;
}

// Gives no grid, rather than an error, when there are no rows, when a cell runs past the bottom or
// right edge, when a cell overlaps another, or when any position stays empty. Errors are kept for
// failed reads and exceeded limits.
Result<std::optional<TableGrid>> table_grid(const StructureCheckContext& context,
                                            const PdfObject& table) {
    using Out = std::optional<TableGrid>;
    auto rows = table_rows(context, table);
    if (!rows) return std::move(rows).error();
    if (rows->empty()) return Out{};
    auto columns = first_row_columns(context, rows->front());
    if (!columns) return std::move(columns).error();
    auto size = check_grid_size(context.limits, rows->size(), *columns);
    if (!size) return std::move(size).error();

    // check_grid_size has already bounded both counts by the 32-bit maximum, so these casts keep
    // their values.
    TableGrid grid(static_cast<std::uint32_t>(rows->size()), static_cast<std::uint32_t>(*columns));
    // A cell object drawn more than once shares its record.
    std::map<PdfObjectId, std::uint32_t> infos;
    bool complete = true;
    // The loop ends as soon as a cell fails to fit, since the table will give no grid in any case.
    for (std::uint32_t r = 0; r < grid.rows() && complete; ++r) {
        std::uint32_t cursor = 0;
        auto walked = for_each_row_cell(
            context, (*rows)[r].dictionary, false, [&](const RowCell& cell) -> Result<bool> {
                // Positions already covered by row spans from earlier rows are skipped. For
                // example, if row 0 starts with a TD of row span 2, row 1's first cell lands in
                // column 1.
                cursor = grid.next_free_column(r, cursor);
                if (std::uint64_t{r} + cell.row_span > grid.rows() ||
                    std::uint64_t{cursor} + cell.column_span > grid.columns() ||
                    grid.first_occupant(r, cursor, static_cast<std::uint32_t>(cell.row_span),
                                        static_cast<std::uint32_t>(cell.column_span))) {
                    complete = false;
                    // Marks the grid as incomplete; the row loop stops on that flag, and the
                    // function returns no grid.
                    return true;
                }
                std::optional<std::uint32_t> info;
                if (cell.kid.object_id) {
                    if (const auto known = infos.find(*cell.kid.object_id); known != infos.end()) {
                        info = known->second;
                    }
                }
                // Cells without an object id, such as direct dictionaries, always get a record of
                // their own.
                if (!info) {
                    auto read = cell_info(context, cell.kid);
                    if (!read) return std::move(read).error();
                    info = grid.add_info(std::move(*read));
                    if (cell.kid.object_id) infos.emplace(*cell.kid.object_id, *info);
                }
                grid.place(TableGridCell{r, cursor, static_cast<std::uint32_t>(cell.row_span),
                                         static_cast<std::uint32_t>(cell.column_span), *info});
                // The cursor moves past this cell, and the next call to next_free_column skips any
                // positions spanned from above.
                cursor += static_cast<std::uint32_t>(cell.column_span);
                return false;
            });
        if (!walked) return std::move(walked).error();
    }
    if (!complete) return Out{};
    // A row with a gap, such as a row shorter than the first, leaves a position empty, and the
    // table gives no grid.
    for (std::uint32_t r = 0; r < grid.rows(); ++r) {
        if (grid.next_free_column(r, 0) < grid.columns()) return Out{};
    }
    return Out{std::move(grid)};
}

// Unlike table_grid, this layout has no fixed width. Cells flow left to right, skipping columns
// still covered by row spans from earlier rows. column_heights records the first row below each
// column's last cell, and row_widths records the rightmost column each row reaches, counting spans
// from above.
Result<TableSpans> table_grid_spans(const StructureCheckContext& context, const PdfObject& table) {
    const SafetyLimits& limits = context.limits;
    auto rows = collect_rows(context, table, true);
    if (!rows) return std::move(rows).error();
    // Rows are already capped by the bounded walk. A zero column limit, or more rows than the cell
    // limit, fails before any cell is laid out.
    if (!(rows->size() <= limits.max_table_grid_cells &&
          rows->size() <= limits.max_table_grid_rows && limits.max_table_grid_columns > 0)) {
        return grid_limit(limits, rows->size(), 1);
    }
    TableSpans spans;
    std::vector<std::uint64_t>& heights = spans.column_heights;
    std::uint64_t cells = 0;
    for (std::uint64_t y = 0; y < rows->size(); ++y) {
        std::uint64_t width = 0;
        // A row starts as wide as the rightmost column still covered from above. A row with no
        // cells of its own still gets that width.
        for (std::uint64_t c = heights.size(); c > 0; --c) {
            if (heights[c - 1] > y) {
                width = c;
                break;
            }
        }
        // Columns before this one are taken in this row; heights only grow, so they stay so.
        std::uint64_t first_free = 0;
        auto free = [&](std::uint64_t c) { return c >= heights.size() || heights[c] <= y; };
        auto walked = for_each_row_cell(
            context, (*rows)[y].dictionary, true, [&](const RowCell& cell) -> Result<bool> {
                while (!free(first_free)) ++first_free;
                std::uint64_t p = first_free;
                // Looks for the first start from which all column_span columns are free. When a
                // taken column interrupts, the search restarts just past it. For example, with
                // only column 1 taken and a span of 2, the search tries 0, meets 1, and places the
                // cell at 2 and 3.
                for (std::uint64_t c = p; c < p + cell.column_span;) {
                    if (free(c)) {
                        ++c;
                        continue;
                    }
                    p = c + 1;
                    while (!free(p)) ++p;
                    c = p;
                }
                // The cell count runs over the whole table, not per row.
                cells = saturating_add(cells, 1);
                // The error reports the offending cell's bottom and right edges, not the table's
                // size.
                if (p + cell.column_span > limits.max_table_grid_columns ||
                    y + cell.row_span > limits.max_table_grid_rows ||
                    cells > limits.max_table_grid_cells) {
                    return grid_limit(limits, y + cell.row_span, p + cell.column_span);
                }
                // New columns start at height 0, which means free in every row.
                if (heights.size() < p + cell.column_span) heights.resize(p + cell.column_span, 0);
                for (std::uint64_t c = p; c < p + cell.column_span; ++c) {
                    // The chosen columns were free, so each height becomes y + row_span. For
                    // example, a TD with row span 2 in row 0 sets its column's height to 2.
                    heights[c] = std::max(heights[c], y + cell.row_span);
                }
                width = std::max(width, p + cell.column_span);
                return false;
            });
        if (!walked) return std::move(walked).error();
        spans.row_widths.push_back(width);
    }
    return spans;
}

// Unlike table_grid, cells may run below the last row, and a cell that overlaps is recorded but
// not placed. If any cell runs past the first row's width, the result is an empty list, not a
// partial one.
Result<std::vector<RuleFailure>> table_cell_intersection_failures(
    const StructureCheckContext& context, const PdfObject& table) {
    using Out = std::vector<RuleFailure>;
    auto rows = table_rows(context, table);
    if (!rows) return std::move(rows).error();
    if (rows->empty()) return Out{};
    auto columns = first_row_columns(context, rows->front());
    if (!columns) return std::move(columns).error();
    auto size = check_grid_size(context.limits, rows->size(), *columns);
    if (!size) return std::move(size).error();

    // Cells may reach below the last row here; the grid is made tall enough for them.
    std::uint64_t height = rows->size();
    for (const TableStructureKid& row : *rows) {
        // top is this row's index, found from its offset in the vector.
        const std::uint64_t top = static_cast<std::uint64_t>(&row - rows->data());
        auto walked = for_each_row_cell(context, row.dictionary, false,
                                        [&](const RowCell& cell) -> Result<bool> {
                                            height = std::max(height, top + cell.row_span);
                                            return false;
                                        });
        if (!walked) return std::move(walked).error();
    }
    // The taller grid must also pass the limits before it is allocated.
    size = check_grid_size(context.limits, height, *columns);
    if (!size) return std::move(size).error();

    TableGrid grid(static_cast<std::uint32_t>(height), static_cast<std::uint32_t>(*columns));
    std::vector<std::optional<PdfObjectId>> ids;  // of placed cells, by grid cell index
    // Kept in a set, so a cell is reported once however many overlaps it has. Every cell without
    // an object id shares the single empty entry.
    std::set<std::optional<PdfObjectId>> overlapping;
    bool beyond = false;
    for (std::uint32_t r = 0; r < rows->size() && !beyond; ++r) {
        std::uint32_t cursor = 0;
        auto walked = for_each_row_cell(
            context, (*rows)[r].dictionary, false, [&](const RowCell& cell) -> Result<bool> {
                // For example, take row 0 as TD, TD with row span 2, and row 1 as TD with column
                // span 2. In row 1 the cursor is 0 and the span fits the width, but position (1,1)
                // is taken, so both cells are recorded.
                cursor = grid.next_free_column(r, cursor);
                // A cell past the right edge ends the scan of rows, and the function returns no
                // failures at all.
                if (std::uint64_t{cursor} + cell.column_span > grid.columns()) {
                    beyond = true;
                    return true;
                }
                if (const TableGridCell* occupant =
                        grid.first_occupant(r, cursor, static_cast<std::uint32_t>(cell.row_span),
                                            static_cast<std::uint32_t>(cell.column_span))) {
                    // The occupant's index in cells() finds its id, because ids grows in step with
                    // placed cells.
                    overlapping.insert(ids[occupant - grid.cells().data()]);
                    overlapping.insert(cell.kid.object_id);
                    // An overlapping cell is not placed, and the cursor stays put, so the next
                    // cell searches again from the same column.
                    return false;
                }
                grid.place(TableGridCell{r, cursor, static_cast<std::uint32_t>(cell.row_span),
                                         static_cast<std::uint32_t>(cell.column_span), 0});
                ids.push_back(cell.kid.object_id);
                cursor += static_cast<std::uint32_t>(cell.column_span);
                return false;
            });
        if (!walked) return std::move(walked).error();
    }
    Out failures;
    if (beyond) return failures;
    for (const auto& id : overlapping) {
        failures.push_back(
            RuleFailure{"a table cell has an intersection with another table cell", id});
    }
    return failures;
}

// A full sweep is built on each call, so each call costs the size of the grid.
bool table_has_connected_header(const TableGrid& grid, const TableGridCell& cell) {
    return ConnectedHeaders(grid).connected(cell);
}

// Without a complete grid there are no findings. Header IDs count as defined only when they come
// from TH cells and are non-empty.
Result<TableHeaderFailures> table_header_failures(const StructureCheckContext& context,
                                                  const PdfObject& table) {
    TableHeaderFailures failures;
    auto grid = table_grid(context, table);
    if (!grid) return std::move(grid).error();
    if (!*grid) return failures;
    const TableGrid& g = **grid;

    std::set<ByteString> defined;
    bool every_header_scoped = true;
    for (const TableGridCell& cell : g.cells()) {
        const TableCellInfo& info = g.info(cell);
        if (!info.is_header) continue;
        if (info.scope == HeaderScope::None) every_header_scoped = false;
        if (info.id && !info.id->empty()) defined.insert(*info.id);
    }
    // When every TH has some scope, Other included, nothing is reported. A table with no TH cells
    // also returns here with no findings.
    if (every_header_scoped) return failures;

    const ConnectedHeaders connected(g);
    for (const TableGridCell& cell : g.cells()) {
        const TableCellInfo& info = g.info(cell);
        // TH cells and the top-left position are exempt. A cell placed in more than one spot is
        // checked at each placement.
        if (info.is_header || (cell.row == 0 && cell.column == 0)) continue;
        if (!info.headers.empty()) {
            std::vector<std::string> undefined;
            for (const ByteString& header : info.headers) {
                if (!defined.count(header)) undefined.push_back(utf8_lossy(header));
            }
            // A TD whose /Headers names only defined IDs passes. One that names undefined IDs
            // still passes if a scoped header run reaches it.
            if (undefined.empty() || connected.connected(cell)) continue;
            std::string joined;
            for (const std::string& id : undefined) {
                if (!joined.empty()) joined += ", ";
                joined += id;
            }
            failures.undefined.push_back(RuleFailure{
                format_text("a TD references undefined header(s) {} and its headers cannot be "
                            "determined algorithmically",
                            joined),
                info.object_id});
        } else if (!connected.connected(cell)) {
            failures.undetermined.push_back(
                RuleFailure{"a TD has no /Headers attribute and its headers cannot be determined "
                            "algorithmically",
                            info.object_id});
        }
    }
    return failures;
}

namespace {

// The ids of the table's kids, when every kid is given by reference; those decide everything
// the Table checks find.
std::optional<std::vector<PdfObjectId>> kid_ids(const StructureCheckContext& context,
                                                const PdfObject& table) {
    const auto entry = table.get("K");
    if (!entry) return std::vector<PdfObjectId>{};
    auto kids = resolve_optional(context.document, *entry, context.limits.max_reference_depth);
    if (!kids || !kids->has_value()) return std::nullopt;
    if (!(*kids)->is_array()) {
        if (!entry->is_reference()) return std::nullopt;
        return std::vector<PdfObjectId>{entry->reference_id()};
    }
    std::vector<PdfObjectId> ids;
    const PdfObject& array = **kids;
    for (std::size_t i = 0; i < array.size() && i < context.limits.max_object_count; ++i) {
        const PdfObject item = array.at(i);
        if (!item.is_reference()) return std::nullopt;
        ids.push_back(item.reference_id());
    }
    return ids;
}

// Every check reads only the table's subtree. Rows are collected again for the spans, the
// intersection and the header checks.
Result<TableCheckResult> check_table(const StructureCheckContext& context, const PdfObject& table) {
    TableCheckResult result;
    auto any_kid = [&](const StructureTypePredicate& predicate) {
        return any_direct_structure_kid(context.document, table, context.types, context.limits,
                                        predicate);
    };
    // Kids whose type does not resolve count as invalid here, unlike in TR.
    auto invalid = any_kid([](std::optional<std::string_view> type) {
        return !type || !(*type == "TR" || is_section(*type) || *type == "Caption");
    });
    if (!invalid) return std::move(invalid).error();
    result.invalid_kids = *invalid;

    // Kid counts by type, and the order of the kids whose type resolves.
    std::map<std::string_view, std::uint64_t> counts;
    // The predicate always returns false, so every direct kid is counted.
    auto counted = any_kid([&](std::optional<std::string_view> type) {
        if (type) ++counts[*type];
        return false;
    });
    if (!counted) return std::move(counted).error();
    std::vector<std::string_view> resolved;
    // Uses the bounded walk, so a table with more than max_table_grid_rows resolved kids fails
    // with a grid-limit error.
    auto listed =
        for_each_table_kid(context, table, true, [&](const TableStructureKid& kid) -> Result<bool> {
            resolved.push_back(kid.standard_type);
            return false;
        });
    if (!listed) return std::move(listed).error();
    // operator[] adds a zero count for a missing type, which the comparisons here treat as absent.
    result.multiple_captions = counts["Caption"] > 1;
    // A Caption at any position other than the first or last is flagged. For example, Caption, TR,
    // Caption sets multiple_captions but not caption_inside.
    for (std::size_t i = 1; i + 1 < resolved.size(); ++i) {
        if (resolved[i] == "Caption") result.caption_inside = true;
    }
    result.multiple_theads = counts["THead"] > 1;
    result.multiple_tfoots = counts["TFoot"] > 1;
    result.tfoot_without_tbody = counts["TFoot"] > 0 && counts["TBody"] == 0;
    result.thead_without_tbody = counts["THead"] > 0 && counts["TBody"] == 0;

    auto spans = table_grid_spans(context, table);
    if (!spans) return std::move(spans).error();
    // True when any two neighbours differ, which means not all values are equal. An empty list or
    // a single value gives false.
    auto unequal = [](const std::vector<std::uint64_t>& values) {
        return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) !=
               values.end();
    };
    result.unequal_column_row_spans = unequal(spans->column_heights);
    result.unequal_row_column_spans = unequal(spans->row_widths);

    auto intersections = table_cell_intersection_failures(context, table);
    if (!intersections) return std::move(intersections).error();
    result.intersections = std::move(*intersections);
    auto headers = table_header_failures(context, table);
    if (!headers) return std::move(headers).error();
    result.headers = std::move(*headers);
    return result;
}

void append(std::vector<RuleFailure>& to, const std::vector<RuleFailure>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// Each flag adds one failure carrying the table's id. Intersection and header failures keep the
// ids of their cells, even when the result is reused from the cache.
void report_table(const TableCheckResult& r, std::optional<PdfObjectId> id, StructureFindings& f) {
    add_if(r.invalid_kids, f.table_elements_with_invalid_children,
           "a Table structure element contains a child other than TR, THead, TBody, TFoot, or "
           "Caption",
           id);
    add_if(r.multiple_captions, f.table_elements_with_multiple_captions,
           "a Table structure element contains more than one Caption child", id);
    add_if(r.caption_inside, f.table_elements_with_caption_not_first_or_last,
           "a Table structure element contains a Caption child that is neither first nor last", id);
    add_if(r.multiple_theads, f.table_elements_with_multiple_theads,
           "a Table structure element contains more than one THead child", id);
    add_if(r.multiple_tfoots, f.table_elements_with_multiple_tfoots,
           "a Table structure element contains more than one TFoot child", id);
    add_if(r.tfoot_without_tbody, f.table_elements_with_tfoot_without_tbody,
           "a Table structure element contains a TFoot child but no TBody child", id);
    add_if(r.thead_without_tbody, f.table_elements_with_thead_without_tbody,
           "a Table structure element contains a THead child but no TBody child", id);
    add_if(r.unequal_column_row_spans, f.table_elements_with_unequal_column_row_spans,
           "a Table structure element has columns spanning different numbers of rows", id);
    add_if(r.unequal_row_column_spans, f.table_elements_with_unequal_row_column_spans,
           "a Table structure element has rows spanning different numbers of columns", id);
    append(f.table_cells_with_intersections, r.intersections);
    append(f.table_cells_with_undetermined_headers, r.headers.undetermined);
    append(f.table_cells_with_undefined_headers, r.headers.undefined);
}

}  // namespace

// Dispatches on the resolved standard type. TR and section elements only get their kids checked,
// Table gets the full check, and every other type is ignored.
Status check_table_element(const StructureCheckContext& context, const PdfObject& element,
                           std::optional<PdfObjectId> object_id, std::string_view standard_type,
                           TableCheckCache& cache, StructureFindings& findings) {
    auto any_kid = [&](const StructureTypePredicate& predicate) {
        return any_direct_structure_kid(context.document, element, context.types, context.limits,
                                        predicate);
    };
    if (standard_type == "TR") {
        // Kids whose type does not resolve are left to the role-map rule.
        auto invalid =
            any_kid([](std::optional<std::string_view> type) { return type && !is_cell(*type); });
        if (!invalid) return std::move(invalid).error();
        add_if(*invalid, findings.tr_elements_with_invalid_children,
               "a TR structure element contains a child other than TH or TD", object_id);
        return {};
    }
    if (is_section(standard_type)) {
        // Section kids whose type does not resolve count as invalid, unlike TR kids.
        auto invalid =
            any_kid([](std::optional<std::string_view> type) { return !type || *type != "TR"; });
        if (!invalid) return std::move(invalid).error();
        if (standard_type == "THead") {
            add_if(*invalid, findings.thead_elements_with_invalid_children,
                   "a THead structure element contains a child other than TR", object_id);
        } else if (standard_type == "TBody") {
            add_if(*invalid, findings.tbody_elements_with_invalid_children,
                   "a TBody structure element contains a child other than TR", object_id);
        } else {
            add_if(*invalid, findings.tfoot_elements_with_invalid_children,
                   "a TFoot structure element contains a child other than TR", object_id);
        }
        return {};
    }
    if (standard_type != "Table") return {};

    // Tables whose kids have the same ids have the same results, so the cache reuses them under
    // the current element's id. Without a key, the table is checked every time and nothing is
    // stored.
    auto key = kid_ids(context, element);
    if (key) {
        if (const auto known = cache.find(*key); known != cache.end()) {
            report_table(known->second, object_id, findings);
            return {};
        }
    }
    auto result = check_table(context, element);
    if (!result) return std::move(result).error();
    report_table(*result, object_id, findings);
    // Only a successful check is stored; an error returns earlier and leaves the cache unchanged.
    if (key) cache.emplace(std::move(*key), std::move(*result));
    return {};
}

}  // namespace vorn
