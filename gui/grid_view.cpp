/*
 * Shows a read-only report grid in a table view. ReportGridModel answers counts, texts, alignment
 * and a word-wrap role straight from the grid it refers to, keeping no copy, so its Reset only
 * tells views to ask again. ReportGridView adds a delegate that turns wrapping on or off per cell
 * from that role. Refresh must follow any change to the grid: it resets the model first, then
 * rebuilds spans and section sizes against the new counts. The copy key puts SelectionText on the
 * clipboard.
 */
#include "gui/grid_view.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <algorithm>

#include "gui/text.h"

namespace gui {

using platform::grid::Alignment;

int ReportGridModel::rowCount(const QModelIndex& parent) const {
  // A flat table has no children, so any valid parent gets zero rows.
  return parent.isValid() ? 0 : grid_.RowCount();
}

int ReportGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : grid_.ColCount();
}

QVariant ReportGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int c = index.column(), r = index.row();
  switch (role) {
    case Qt::DisplayRole:
      // The grid takes the column first and the row second, the reverse of the order of a Qt
      // index.
      return FromAnsi(grid_.Cell(c, r));
    case Qt::TextAlignmentRole: {
      Qt::Alignment h = Qt::AlignLeft;
      // Any alignment other than Right or Center shows as left.
      if (grid_.CellAlignment(c, r) == Alignment::Right) h = Qt::AlignRight;
      if (grid_.CellAlignment(c, r) == Alignment::Center) h = Qt::AlignHCenter;
      // wrapped cells start at the top, single lines sit in the middle
      return QVariant::fromValue(h | (grid_.CellWordWrap(c, r) ? Qt::AlignTop : Qt::AlignVCenter));
    }
    case kWordWrapRole:
      return grid_.CellWordWrap(c, r);
    default:
      return {};
  }
}

void ReportGridModel::Reset() {
  beginResetModel();
  endResetModel();
}

namespace {

// Wraps the text of cells that ask for it and of no other cell.
class WrapDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    // The flag is cleared as well as set because the view's setWordWrap(true) can already have put
    // WrapText into the option for every cell.
    if (index.data(ReportGridModel::kWordWrapRole).toBool()) {
      option->features |= QStyleOptionViewItem::WrapText;
    } else {
      option->features &= ~QStyleOptionViewItem::WrapText;
    }
  }
};

}  // namespace

ReportGridView::ReportGridView(const platform::grid::ReportGrid& grid, QWidget* parent)
    : QTableView(parent), grid_(grid), model_(new ReportGridModel(grid, this)) {
  setModel(model_);
  setItemDelegate(new WrapDelegate(this));
  horizontalHeader()->hide();
  verticalHeader()->hide();
  // A minimum of zero lets the grid's widths and heights, even very small ones, apply as given
  // rather than being raised to the style's minimum.
  horizontalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setMinimumSectionSize(0);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(true);
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  Refresh();
}

void ReportGridView::Refresh() {
  // The model is reset before spans and sizes are set, because the counts may have changed.
  model_->Reset();
  // Without this, spans of merges that no longer exist would stay.
  clearSpans();
  const int cols = grid_.ColCount(), rows = grid_.RowCount();
  for (const auto& m : grid_.Merges()) {
    // Merges that start outside the grid are skipped.
    if (m.col >= cols || m.row >= rows) continue;
    // A merge that runs past the edge is cut there; with 5 columns, a merge at column 3 that is 4
    // wide gets 2.
    const int spanCols = std::min(m.cols, cols - m.col);
    const int spanRows = std::min(m.rows, rows - m.row);
    // A one-by-one range needs no span.
    if (spanCols > 1 || spanRows > 1) setSpan(m.row, m.col, spanRows, spanCols);
  }
  for (int c = 0; c < cols; ++c) setColumnWidth(c, grid_.ColWidth(c));
  for (int r = 0; r < rows; ++r) setRowHeight(r, grid_.RowHeight(r));
}

QString ReportGridView::SelectionText() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  if (selected.isEmpty()) return {};
  // The loop finds the bounding rectangle of the selected cells, which need not be contiguous.
  int top = selected.first().row(), bottom = top, left = selected.first().column(), right = left;
  for (const QModelIndex& i : selected) {
    top = std::min(top, i.row());
    bottom = std::max(bottom, i.row());
    left = std::min(left, i.column());
    right = std::max(right, i.column());
  }
  const QItemSelectionModel* selection = selectionModel();
  QString text;
  for (int r = top; r <= bottom; ++r) {
    for (int c = left; c <= right; ++c) {
      // Every column after the first gets a tab, even when its cell is unselected, so cells stay
      // in their columns.
      if (c > left) text += '\t';
      if (selection->isSelected(model_->index(r, c))) {
        QString cell = FromAnsi(grid_.Cell(c, r)).trimmed();
        // Tabs and line feeds inside a cell would split it into extra columns or rows.
        cell.replace('\t', ' ').replace('\n', ' ');
        text += cell;
      }
    }
    // Every row, the last included, ends with a line feed.
    text += '\n';
  }
  return text;
}

void ReportGridView::keyPressEvent(QKeyEvent* event) {
  // The event is accepted and not passed on, so the table view's own copy handling does not run.
  if (event->matches(QKeySequence::Copy)) {
    QApplication::clipboard()->setText(SelectionText());
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

}  // namespace gui
