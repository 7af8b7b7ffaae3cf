#pragma once
// Table structure: the allowed kids of tables, their sections and rows, caption placement,
// one header and footer section, and the cell grid built from rows, cells and their
// RowSpan/ColSpan attributes: rows and columns of equal extent, cells that do not overlap,
// and data cells whose header cells can be determined (Headers/ID or Scope).
//
// The grid is the one place in the structure checks with limits of its own: spans are checked
// against max_table_span as they are read, and rows, columns and cells against the grid limits
// before anything is allocated. The grid holds cell indices, not cell copies, so a cell that
// spans many positions costs one record.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/core/bytes.hpp"
#include "vorn/core/findings.hpp"
#include "vorn/core/result.hpp"
#include "vorn/structure/structure_findings.hpp"
#include "vorn/structure/structure_kids.hpp"

namespace vorn {

// A structure kid of a table element whose type resolves to a standard type.
struct TableStructureKid {
    std::string_view standard_type;
    PdfObject dictionary;
    std::optional<PdfObjectId> object_id;
};

// The rows of a table in order: its TR kids, and the TR kids of its THead, TBody and TFoot
// kids where they stand (sections are not reordered). At most max_table_grid_rows rows.
Result<std::vector<TableStructureKid>> table_rows(const StructureCheckContext& context,
                                                  const PdfObject& table);

// (row span, column span) from the cell's Table attribute objects; (1, 1) by default.
Result<std::pair<std::uint64_t, std::uint64_t>> table_cell_spans(
    const StructureCheckContext& context, const PdfObject& cell);

enum class HeaderScope : std::uint8_t { None, Row, Column, Both, Other };

// What the header check needs to know of a TH or TD cell. A cell object drawn at several
// places of a grid has one record.
struct TableCellInfo {
    bool is_header = false;  // TH; otherwise TD
    std::optional<PdfObjectId> object_id;
    // The cell's ID string (an empty one counts as present) and its Headers entries.
    std::optional<ByteString> id;
    std::vector<ByteString> headers;
    HeaderScope scope = HeaderScope::None;
};

// One cell placed in the grid, at its top-left position.
struct TableGridCell {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    std::uint32_t row_span = 1;
    std::uint32_t column_span = 1;
    std::uint32_t info = 0;  // index into TableGrid::infos()
};

// A complete rectangular grid: every position is covered by exactly one cell. Positions hold
// cell indices, so a spanning cell costs one record; the size is checked against the limits
// (and against what 32-bit indices address) before it is allocated.
class TableGrid {
public:
    TableGrid(std::uint32_t rows, std::uint32_t columns);

    std::uint32_t rows() const { return rows_; }
    std::uint32_t columns() const { return columns_; }
    // Cells in the order they were placed: row by row, left to right.
    const std::vector<TableGridCell>& cells() const { return cells_; }
    const std::vector<TableCellInfo>& infos() const { return infos_; }
    const TableCellInfo& info(const TableGridCell& cell) const { return infos_[cell.info]; }
    // The cell covering a position; none while it is empty.
    const TableGridCell* at(std::uint32_t row, std::uint32_t column) const {
        const std::uint32_t slot = positions_[std::size_t{row} * columns_ + column];
        return slot == 0 ? nullptr : &cells_[slot - 1];
    }
    // The first free column of `row` at or after `column`; columns() when there is none.
    std::uint32_t next_free_column(std::uint32_t row, std::uint32_t column) const;
    // The first cell (row by row) covering part of an area that lies in the grid.
    const TableGridCell* first_occupant(std::uint32_t row, std::uint32_t column,
                                        std::uint32_t row_span, std::uint32_t column_span) const;
    // Places a cell whose area lies in the grid and is free.
    void place(TableGridCell cell);
    std::uint32_t add_info(TableCellInfo info);

private:
    std::uint32_t rows_ = 0;
    std::uint32_t columns_ = 0;
    std::vector<TableGridCell> cells_;
    std::vector<TableCellInfo> infos_;
    std::vector<std::uint32_t> positions_;  // index + 1 into cells_, 0 for empty
};

// The grid of the table's TH and TD cells; none when there are no rows or the cells do not
// form a complete rectangle (an overlap, a cell beyond the first row's width, a gap).
Result<std::optional<TableGrid>> table_grid(const StructureCheckContext& context,
                                            const PdfObject& table);

struct TableSpans {
    std::vector<std::uint64_t> row_widths;
    std::vector<std::uint64_t> column_heights;
};
Result<TableSpans> table_grid_spans(const StructureCheckContext& context, const PdfObject& table);

// One finding per distinct cell that overlaps another.
Result<std::vector<RuleFailure>> table_cell_intersection_failures(
    const StructureCheckContext& context, const PdfObject& table);

struct TableHeaderFailures {
    std::vector<RuleFailure> undetermined;
    std::vector<RuleFailure> undefined;
};
Result<TableHeaderFailures> table_header_failures(const StructureCheckContext& context,
                                                  const PdfObject& table);

// A header cell with a suitable Scope above the cell in one of its columns, or to its left in
// one of its rows, in the nearest run of header cells in that direction.
bool table_has_connected_header(const TableGrid& grid, const TableGridCell& cell);

// What the checks of a Table element found, kept to be repeated for another Table element
// with the same kids.
struct TableCheckResult {
    bool invalid_kids = false;
    bool multiple_captions = false;
    bool caption_inside = false;
    bool multiple_theads = false;
    bool multiple_tfoots = false;
    bool tfoot_without_tbody = false;
    bool thead_without_tbody = false;
    bool unequal_column_row_spans = false;
    bool unequal_row_column_spans = false;
    std::vector<RuleFailure> intersections;
    TableHeaderFailures headers;
};

// Results by the ids of a table's kids (tables whose kids are all given by reference). The
// checks cost up to the whole grid, which spans make far larger than the kids the walk counts,
// so a table drawn again, or another table over the same rows, is checked once per walk.
using TableCheckCache = std::map<std::vector<PdfObjectId>, TableCheckResult>;

// The checks of an element whose resolved type is Table, TR, THead, TBody or TFoot; other
// types are left alone. Findings of the element's own checks carry its id.
Status check_table_element(const StructureCheckContext& context, const PdfObject& element,
                           std::optional<PdfObjectId> object_id, std::string_view standard_type,
                           TableCheckCache& cache, StructureFindings& findings);

}  // namespace vorn
