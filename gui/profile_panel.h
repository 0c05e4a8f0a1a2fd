// The profile panel beside the report grids: the age pyramid and the standard indicators of the
// list's current area for the chosen race, as app::Ttract1f::CurrentProfile gives them. The panel
// only shows what it is given; the main window decides when to ask again (after a handler, and
// when the user moves through the list).
#pragma once

#include <QWidget>

#include "app/tract1/tract1.h"

class QLabel;
class QTableWidget;

namespace gui {

// The pyramid drawing painted to fit the widget, keeping its proportions, on white.
class PyramidView : public QWidget {
 public:
  explicit PyramidView(QWidget* parent = nullptr);
  // nullptr: nothing is drawn but the background.
  void SetDrawing(const app::profile::PyramidDrawing* drawing);
  bool HasDrawing() const { return has_; }
  const app::profile::PyramidDrawing& Drawing() const { return drawing_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  app::profile::PyramidDrawing drawing_;
  bool has_ = false;
};

// The size the panel's pyramid is built at (CurrentProfile's argument); it is scaled to fit.
app::profile::PyramidSize ProfileDrawingSize();

class ProfilePanel : public QWidget {
 public:
  explicit ProfilePanel(QWidget* parent = nullptr);
  // Shows `view`: its caption always; the pyramid and the indicator rows when it has a profile,
  // else an empty pyramid and table.
  void Show(const app::Ttract1f::ProfileView& view);

  QLabel* Caption() const { return caption_; }
  PyramidView* Pyramid() const { return pyramid_; }
  QTableWidget* Indicators() const { return table_; }

 private:
  QLabel* caption_ = nullptr;
  PyramidView* pyramid_ = nullptr;
  QTableWidget* table_ = nullptr;
};

}  // namespace gui
