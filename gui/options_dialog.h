// The Options dialog and the About box on screen: modal Qt dialogs bound to the logic of
// app::Toptionsf and app::TAboutf (fields, handlers, sizes: the sizes are of the client area, below
// the Options dialog's own menu bar). The widgets hold no state of their own: before a handler runs
// their values go into the model, afterwards the widgets show the model. The folder and file
// fields hold paths (bytes as the file system stores them).
#pragma once

#include <QDialog>

#include "app/about/about.h"
#include "app/options/options.h"
#include "gui/qt_ui.h"
#include "platform/ui/ui.h"

class QLineEdit;
class QSpinBox;

namespace gui {

class OptionsDialog : public QDialog {
 public:
  // `options` and `ui` (which shows the errors of the handlers) must outlive the dialog.
  OptionsDialog(app::Toptionsf& options, platform::ui::Ui& ui, QWidget* owner);
  // Shows the model's values.
  void SyncFromModel();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Widget texts into the model, then the handler (errors shown in a box), then the widgets.
  void Dispatch(const std::function<void()>& handler);
  void ReadWidgets();

  app::Toptionsf& options_;
  platform::ui::Ui& ui_;
  QLineEdit* datasets_ = nullptr;
  QLineEdit* output_ = nullptr;
  QLineEdit* geoList_ = nullptr;
  QSpinBox* lowAge_ = nullptr;
  QSpinBox* highAge_ = nullptr;
  QLineEdit* findDefault_ = nullptr;
  bool syncing_ = false;
};

class AboutBox : public QDialog {
 public:
  AboutBox(app::TAboutf& about, QWidget* owner);
};

// Opens the Options dialog of `main` modally through `ui` (a fresh dialog each time); `ui` also
// shows its errors.
void ShowOptionsDialog(app::Ttract1f& main, QtUi& ui, QWidget* owner);
// Opens the About box modally through `ui`.
void ShowAboutBox(QtUi& ui, QWidget* owner);

}  // namespace gui
