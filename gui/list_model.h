// The geography list on screen: a Qt list model over the entries of app::TListBox, so that a
// national dataset's 73,000 areas are shown without a widget item each, and the conversion of the
// list's selection to and from the model's selected flags in runs of entries (not one call per
// entry), which keeps selecting, clearing and finding instant at that size.
#pragma once

#include <QAbstractListModel>
#include <QItemSelection>

#include "app/tract1/controls.h"

namespace gui {

class EntryListModel : public QAbstractListModel {
 public:
  explicit EntryListModel(const app::TListBox& list, QObject* parent = nullptr)
      : QAbstractListModel(parent), list_(list) {}
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Tells the views that the entries changed.
  void Reset();

  // The selection that shows `selected` (one range per run of selected entries).
  QItemSelection SelectionOf(const std::vector<bool>& selected) const;

 private:
  const app::TListBox& list_;
};

// The selected flags of `count` entries from a view's selection.
std::vector<bool> SelectedFlags(const QItemSelection& selection, int count);

}  // namespace gui
