// The Options dialog and the About box on screen: modal Qt dialogs bound to the logic of
// app::Toptionsf and app::TAboutf (fields, handlers, sizes). The widgets hold no state of their
// own: before a handler runs their values go into the model, afterwards the widgets show the model.
#pragma once

#include <QDialog>

#include "app/about/about.h"
#include "app/options/options.h"

class QLineEdit;
class QSpinBox;

namespace gui {

class OptionsDialog : public QDialog {
 public:
  // `options` must outlive the dialog.
  OptionsDialog(app::Toptionsf& options, QWidget* owner);
  // Shows the model's values.
  void SyncFromModel();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // Widget texts into the model, then the handler (errors shown in a box), then the widgets.
  void Dispatch(const std::function<void()>& handler);
  void ReadWidgets();

  app::Toptionsf& options_;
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

// Opens the Options dialog of `main` modally (a fresh dialog each time).
void ShowOptionsDialog(app::Ttract1f& main, QWidget* owner);
// Opens the About box modally.
void ShowAboutBox(QWidget* owner);

}  // namespace gui
