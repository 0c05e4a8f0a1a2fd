/*
 * Shows one profile view as a bold caption, a pyramid picture and a two-column indicator table.
 * PyramidView keeps its own copy of the drawing and paints it scaled uniformly to fit, centred
 * across. ProfilePanel::Show passes the pyramid only when the view is marked shown and rebuilds
 * the table rows on every call. The constructor starts the panel from a default view.
 */
#include "gui/profile_panel.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/pyramid_painter.h"
#include "gui/text.h"

namespace gui {

namespace {
// The pyramid is built at this size and scaled to the room the panel has: its texts stay in
// proportion to the bars at every width.
constexpr app::profile::PyramidSize kDrawingSize{400, 420};
// Used both as the rows' section size and in the table's fixed height, so the two always agree.
constexpr int kRowHeight = 17;
}  // namespace

PyramidView::PyramidView(QWidget* parent) : QWidget(parent) {
  setObjectName("ProfilePyramid");
  setMinimumSize(120, 120);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PyramidView::SetDrawing(const app::profile::PyramidDrawing* drawing) {
  has_ = drawing != nullptr;
  // The drawing is copied, so the caller's view need not outlive the call; nullptr resets it to a
  // default drawing.
  drawing_ = has_ ? *drawing : app::profile::PyramidDrawing{};
  update();
}

void PyramidView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  // A drawing with no width or height is skipped, which also avoids dividing by zero below.
  if (!has_ || drawing_.width <= 0 || drawing_.height <= 0) return;
  // The smaller ratio makes the whole drawing fit. For example, an 800x1260 widget and a 400x420
  // drawing give min(2, 3) = 2, so the drawing fills 800x840 from the top.
  const double scale = std::min(width() / drawing_.width, height() / drawing_.height);
  // Centred across, at the top.
  painter.translate((width() - drawing_.width * scale) / 2, 0);
  painter.scale(scale, scale);
  PaintPyramid(painter, drawing_);
}

ProfilePanel::ProfilePanel(QWidget* parent) : QWidget(parent) {
  setObjectName("ProfilePanel");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(4);

  caption_ = new QLabel(this);
  caption_->setObjectName("ProfileCaption");
  caption_->setWordWrap(true);
  caption_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont bold = caption_->font();
  bold.setBold(true);
  caption_->setFont(bold);
  layout->addWidget(caption_);

  pyramid_ = new PyramidView(this);
  layout->addWidget(pyramid_, 1);

  // The table starts with zero rows and two columns. The label column takes the spare width and
  // the value column fits its contents.
  table_ = new QTableWidget(0, 2, this);
  table_->setObjectName("ProfileIndicators");
  table_->horizontalHeader()->hide();
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(kRowHeight);
  table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setShowGrid(false);
  // The height is set to fit every row, so the scroll bars are not needed.
  table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(table_);
  Show(app::Ttract1f::ProfileView{});
}

void ProfilePanel::Show(const app::Ttract1f::ProfileView& view) {
  caption_->setText(FromAnsi(view.caption));
  // Without a shown profile the pyramid gets nullptr and paints only white.
  pyramid_->SetDrawing(view.shown ? &view.pyramid : nullptr);
  // Rows beyond the new count are dropped, and each setItem below replaces the old item of that
  // cell.
  table_->setRowCount(static_cast<int>(view.rows.size()));
  for (int r = 0; r < static_cast<int>(view.rows.size()); ++r) {
    const auto& row = view.rows[static_cast<size_t>(r)];
    auto* label = new QTableWidgetItem(FromAnsi(row.label));
    label->setToolTip(label->text());  // the whole label when the panel is too narrow for it
    auto* value = new QTableWidgetItem(FromAnsi(row.value));
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table_->setItem(r, 0, label);
    table_->setItem(r, 1, value);
  }
  // Every row shown without scrolling (ten rows for a profile; none otherwise).
  table_->setFixedHeight(table_->rowCount() * kRowHeight + 2 * table_->frameWidth());
  // An empty table is hidden so that it takes no room in the layout.
  table_->setVisible(table_->rowCount() > 0);
}

app::profile::PyramidSize ProfileDrawingSize() { return kDrawingSize; }

}  // namespace gui
