/*
 * Stores a report table as one row-major vector of cells, with per-column widths and per-row
 * heights beside it. Merged ranges are kept twice: in a flat list for callers, and in a per-row
 * map keyed by first column for lookups. Reads outside the grid return defaults, while writes
 * throw std::out_of_range through CheckInside. Resizing rebuilds or resizes the cell vector but
 * leaves merges untouched. MergeCells removes every range it overlaps before inserting, so ranges
 * in a row never overlap and MergeAt only needs to check the nearest range starting at or left of
 * a column.
 */
#include "platform/grid/report_grid.h"

#include <algorithm>
#include <stdexcept>

namespace platform::grid {
namespace {

const std::string kEmpty;

std::string CellName(int col, int row) {
  return "(" + std::to_string(col) + ", " + std::to_string(row) + ")";
}

// Half-open intervals on both axes: a range at column 0 spanning 2 columns and one starting at
// column 2 do not overlap, because 2 < 2 fails.
bool Overlap(const MergedRange& a, const MergedRange& b) {
  return a.col < b.col + b.cols && b.col < a.col + a.cols && a.row < b.row + b.rows &&
         b.row < a.row + a.rows;
}

}  // namespace

ReportGrid::ReportGrid(int cols, int rows) {
  SetColCount(cols);
  SetRowCount(rows);
}

void ReportGrid::SetColCount(int cols) {
  cols = std::max(cols, 0);
  if (cols == cols_) return;
  // A new column count changes the row stride, so cells are copied into a fresh vector rather than
  // resized in place. For example, going from 3 to 2 columns moves cell (0, 1) from index 3 to
  // index 2, and column 2 of every row is dropped.
  std::vector<CellData> cells(static_cast<size_t>(cols) * static_cast<size_t>(rows_));
  const int keep = std::min(cols, cols_);
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < keep; ++c) {
      cells[static_cast<size_t>(r) * cols + c] = std::move(At(c, r));
    }
  }
  cells_ = std::move(cells);
  cols_ = cols;
  colWidths_.resize(static_cast<size_t>(cols), kDefaultColWidth);
}

void ReportGrid::SetRowCount(int rows) {
  rows = std::max(rows, 0);
  rows_ = rows;
  // No copy is needed here, because rows lie end to end: resizing appends or drops whole rows at
  // the end of the vector.
  cells_.resize(static_cast<size_t>(rows) * static_cast<size_t>(cols_));
  rowHeights_.resize(static_cast<size_t>(rows), kDefaultRowHeight);
}

ReportGrid::CellData& ReportGrid::At(int col, int row) {
  // Has no bounds check; callers first check with Inside or CheckInside, or, as in SetColCount,
  // stay within the old bounds.
  return cells_[static_cast<size_t>(row) * cols_ + col];
}

void ReportGrid::CheckInside(int col, int row, const char* what) const {
  if (!Inside(col, row)) {
    throw std::out_of_range(std::string(what) + ": cell " + CellName(col, row) +
                            " is outside the grid of " + std::to_string(cols_) + " columns and " +
                            std::to_string(rows_) + " rows");
  }
}

const std::string& ReportGrid::Cell(int col, int row) const {
  if (!Inside(col, row)) return kEmpty;
  return cells_[static_cast<size_t>(row) * cols_ + col].text;
}

void ReportGrid::SetCell(int col, int row, std::string text) {
  CheckInside(col, row, "SetCell");
  At(col, row).text = std::move(text);
}

Alignment ReportGrid::CellAlignment(int col, int row) const {
  if (!Inside(col, row)) return Alignment::Left;
  return cells_[static_cast<size_t>(row) * cols_ + col].alignment;
}

void ReportGrid::SetCellAlignment(int col, int row, Alignment a) {
  CheckInside(col, row, "SetCellAlignment");
  At(col, row).alignment = a;
}

bool ReportGrid::CellWordWrap(int col, int row) const {
  if (!Inside(col, row)) return false;
  return cells_[static_cast<size_t>(row) * cols_ + col].wordWrap;
}

void ReportGrid::SetCellWordWrap(int col, int row, bool wrap) {
  CheckInside(col, row, "SetCellWordWrap");
  At(col, row).wordWrap = wrap;
}

int ReportGrid::ColWidth(int col) const {
  if (col < 0 || col >= cols_) return kDefaultColWidth;
  return colWidths_[static_cast<size_t>(col)];
}

int ReportGrid::RowHeight(int row) const {
  if (row < 0 || row >= rows_) return kDefaultRowHeight;
  return rowHeights_[static_cast<size_t>(row)];
}

void ReportGrid::SetColWidth(int col, int width) {
  if (col < 0 || col >= cols_) {
    throw std::out_of_range("SetColWidth: column " + std::to_string(col) + " is outside the grid");
  }
  colWidths_[static_cast<size_t>(col)] = std::max(width, 0);
}

void ReportGrid::SetRowHeight(int row, int height) {
  if (row < 0 || row >= rows_) {
    throw std::out_of_range("SetRowHeight: row " + std::to_string(row) + " is outside the grid");
  }
  rowHeights_[static_cast<size_t>(row)] = std::max(height, 0);
}

void ReportGrid::MergeCells(int col, int row, int cols, int rows) {
  CheckInside(col, row, "MergeCells");
  if (cols < 1 || rows < 1) {
    throw std::invalid_argument("MergeCells: a merged range needs at least one column and row");
  }
  MergedRange range{col, row, cols, rows};
  // The ranges it overlaps: in each of its rows, those starting before its end and ending after
  // its start.
  std::vector<MergedRange> overlapped;
  for (int r = row; r < row + rows; ++r) {
    auto byCol = mergesByRow_.find(r);
    if (byCol == mergesByRow_.end()) continue;
    // lower_bound finds the first range starting at or after the new block's end. Walking back
    // visits ranges by falling start, and since a row's ranges do not overlap, the first one that
    // misses means every earlier one misses too.
    auto it = byCol->second.lower_bound(col + cols);
    while (it != byCol->second.begin()) {
      --it;
      if (!Overlap(it->second, range)) break;
      // A range spanning several rows is found once per row, so it is listed only once.
      if (std::find(overlapped.begin(), overlapped.end(), it->second) == overlapped.end()) {
        overlapped.push_back(it->second);
      }
    }
  }
  for (const MergedRange& m : overlapped) RemoveMerge(m);
  // A 1 x 1 block is never stored, so merging one cell only splits what it overlapped.
  if (cols > 1 || rows > 1) {
    merges_.push_back(range);
    for (int r = row; r < row + rows; ++r) mergesByRow_[r][col] = range;
  }
}

void ReportGrid::RemoveMerge(const MergedRange& m) {
  std::erase(merges_, m);
  for (int r = m.row; r < m.row + m.rows; ++r) {
    auto byCol = mergesByRow_.find(r);
    if (byCol == mergesByRow_.end()) continue;
    byCol->second.erase(m.col);
    // Drops a row's map once it is empty, so MergeAt's find fails fast for rows without ranges.
    if (byCol->second.empty()) mergesByRow_.erase(byCol);
  }
}

void ReportGrid::SplitCell(int col, int row) {
  if (const std::optional<MergedRange> m = MergeAt(col, row)) RemoveMerge(*m);
}

void ReportGrid::SplitAllCells() {
  merges_.clear();
  mergesByRow_.clear();
}

std::optional<MergedRange> ReportGrid::MergeAt(int col, int row) const {
  auto byCol = mergesByRow_.find(row);
  if (byCol == mergesByRow_.end()) return std::nullopt;
  // Stepping back from upper_bound gives the range with the largest start at or before col.
  // Contains then checks that it reaches col: a range at column 2 spanning 3 columns covers column
  // 4 but not column 5.
  auto it = byCol->second.upper_bound(col);
  if (it == byCol->second.begin()) return std::nullopt;
  --it;
  if (it->second.Contains(col, row)) return it->second;
  return std::nullopt;
}

void ReportGrid::Clear() {
  for (CellData& c : cells_) c = CellData{};
  SplitAllCells();
}

}  // namespace platform::grid
