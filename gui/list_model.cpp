/*
 * Gives a Qt list view the list box's entries as display text and converts between the box's
 * per-entry selected flags and Qt selections. The model reads the entries by reference, so Reset
 * must follow any change to them.
 */
#include "gui/list_model.h"

#include "gui/text.h"

namespace gui {

int EntryListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : list_.Count();
}

QVariant EntryListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole || index.row() >= list_.Count()) return {};
  return FromAnsi(list_.Items[static_cast<size_t>(index.row())]);
}

void EntryListModel::Reset() {
  beginResetModel();
  endResetModel();
}

QItemSelection EntryListModel::SelectionOf(const std::vector<bool>& selected) const {
  QItemSelection selection;
  const int n = std::min(static_cast<int>(selected.size()), list_.Count());
  // Each run of set flags becomes one range; for flags 0,1,1,0,1 the ranges are rows 1 to 2 and 4
  // to 4.
  for (int i = 0; i < n;) {
    if (!selected[static_cast<size_t>(i)]) {
      ++i;
      continue;
    }
    int end = i;
    while (end + 1 < n && selected[static_cast<size_t>(end + 1)]) ++end;
    selection.select(index(i), index(end));
    i = end + 1;
  }
  return selection;
}

std::vector<bool> SelectedFlags(const QItemSelection& selection, int count) {
  std::vector<bool> flags(static_cast<size_t>(count), false);
  for (const QItemSelectionRange& range : selection) {
    // Rows of a range that fall outside 0 to count-1 are ignored.
    for (int r = std::max(range.top(), 0); r <= range.bottom() && r < count; ++r) {
      flags[static_cast<size_t>(r)] = true;
    }
  }
  return flags;
}

}  // namespace gui
