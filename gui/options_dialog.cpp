/*
 * Builds the Options dialog and the About box from their app models and runs each one modally for
 * a single call. The Options constructor turns the model's menu items into a menu bar, places
 * fixed label and field rows in a fixed-size client area, and fills them from the model. Every
 * menu action and the open button goes through Dispatch. Dispatch copies the widgets into the
 * model, runs the model's handler, shows any std::exception in a message box, and then copies the
 * model back into the widgets. The syncing_ flag keeps SyncFromModel's own setValue calls from
 * firing the age handlers.
 */
#include "gui/options_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "gui/qt_ui.h"
#include "gui/text.h"

namespace gui {
namespace {

// Centres `dialog` on the screen.
void Centre(QDialog* dialog) {
  // With no screen the dialog keeps the position it has.
  if (QScreen* screen = dialog->screen()) {
    // alignedRect centres the dialog's current size in the free area. For example, a 600x300
    // dialog in 1920x1040 available at the origin gets its top-left corner at (660, 370).
    dialog->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, dialog->size(),
                                            screen->availableGeometry()));
  }
}

// Places the label at x 16 and the field at x 190 on row y, both 22 high. With the default width
// the field ends at x 590. The buddy link lets the label's mnemonic focus the field.
QLineEdit* AddEdit(QWidget* parent, const app::TEdit& model, int y, int width = 400) {
  auto* label = new QLabel(FromAnsi(model.Label), parent);
  label->setGeometry(16, y, 170, 22);
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromStdString(model.Name));
  edit->setGeometry(190, y, width, 22);
  label->setBuddy(edit);
  return edit;
}

QSpinBox* AddAge(QWidget* parent, const char* name, const char* caption, int y) {
  auto* label = new QLabel(caption, parent);
  label->setGeometry(16, y, 170, 22);
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(name);
  // The range comes from the model, and QSpinBox clamps any value set outside it.
  spin->setRange(app::Toptionsf::kMinAge, app::Toptionsf::kMaxAge);
  spin->setSingleStep(1);
  spin->setGeometry(190, y, 70, 22);
  label->setBuddy(spin);
  return spin;
}

}  // namespace

OptionsDialog::OptionsDialog(app::Toptionsf& options, platform::ui::Ui& ui, QWidget* owner)
    : QDialog(owner), options_(options), ui_(ui) {
  setObjectName("optionsf");
  setWindowTitle(app::Toptionsf::kCaption);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* menu = new QMenuBar(this);
  menu->setObjectName("OptionsMenu");
  for (const app::TMenuItem& top : options_.MainMenu1) {
    QMenu* m = menu->addMenu(FromAnsi(top.Caption));
    m->setObjectName(QString::fromStdString(top.Name));
    for (const app::TMenuItem& item : top.Items) {
      QAction* action = m->addAction(FromAnsi(item.Caption));
      action->setObjectName(QString::fromStdString(item.Name));
      // The handler is copied into the lambda when the menu is built. If it is empty, Dispatch
      // returns without reading the widgets.
      const app::TNotifyEvent handler = item.OnClick;
      connect(action, &QAction::triggered, this, [this, handler] { Dispatch(handler); });
    }
  }
  layout->setMenuBar(menu);
  // The client area below the menu bar.
  auto* body = new QWidget(this);
  body->setObjectName("ClientArea");
  body->setFixedSize(app::Toptionsf::kClientWidth, app::Toptionsf::kClientHeight);
  layout->addWidget(body);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  datasets_ = AddEdit(body, options_.Edit1, 16);
  output_ = AddEdit(body, options_.Edit2, 48);
  // At 380 wide this field ends at x 570, which leaves room for the open button at x 580 to 660.
  geoList_ = AddEdit(body, options_.edit3, 80, 380);
  auto* open = new QPushButton(FromAnsi(options_.Button2.Caption), body);
  open->setObjectName(QString::fromStdString(options_.Button2.Name));
  open->setGeometry(580, 80, 80, 22);
  // Unlike the menu actions, this reads Button2.OnClick at click time, so a handler stored in the
  // model later is still used.
  connect(open, &QPushButton::clicked, this, [this] { Dispatch(options_.Button2.OnClick); });
  lowAge_ = AddAge(body, "loage", "Low Age", 124);
  highAge_ = AddAge(body, "hiage", "High Age", 156);
  findDefault_ = AddEdit(body, options_.AdvLUEdit1, 200, 200);
  // Ages take effect at once, as the user changes them.
  connect(lowAge_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!syncing_) options_.loageChange(v);
  });
  connect(highAge_, &QSpinBox::valueChanged, this, [this](int v) {
    if (!syncing_) options_.hiageChange(v);
  });
  // A close request from the model rejects the dialog, which ends the modal loop with
  // QDialog::Rejected.
  options_.OnCloseRequest = [this] { reject(); };
  // Applies the fixed-size constraint now so that Centre reads the final size.
  layout->activate();
  Centre(this);
  SyncFromModel();
}

void OptionsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FormShow runs after the dialog is shown and may change the model, so the widgets are filled
  // again.
  options_.FormShow();
  SyncFromModel();
}

void OptionsDialog::ReadWidgets() {
  // The three folder and file fields go through the path conversion. The find-default field is
  // converted as ANSI text.
  options_.Edit1.Text = ToPath(datasets_->text());
  options_.Edit2.Text = ToPath(output_->text());
  options_.edit3.Text = ToPath(geoList_->text());
  options_.AdvLUEdit1.Text = ToAnsi(findDefault_->text());
  options_.loage = lowAge_->value();
  options_.hiage = highAge_->value();
}

void OptionsDialog::Dispatch(const std::function<void()>& handler) {
  // An empty handler neither reads nor refreshes the widgets.
  if (!handler) return;
  ReadWidgets();
  try {
    handler();
  } catch (const std::exception& e) {
    ui_.MessageBox({e.what(), ui_.ApplicationTitle(), platform::ui::MessageIcon::Error,
                    platform::ui::MessageButtons::Ok});
  }
  // Runs after an error too, so the widgets always show what the model holds.
  SyncFromModel();
}

void OptionsDialog::SyncFromModel() {
  // Set while the spin boxes are written, so that their valueChanged signals do not call
  // loageChange or hiageChange.
  syncing_ = true;
  datasets_->setText(FromPath(options_.Edit1.Text));
  output_->setText(FromPath(options_.Edit2.Text));
  geoList_->setText(FromPath(options_.edit3.Text));
  findDefault_->setText(FromAnsi(options_.AdvLUEdit1.Text));
  lowAge_->setValue(options_.loage);
  highAge_->setValue(options_.hiage);
  syncing_ = false;
}

AboutBox::AboutBox(app::TAboutf& about, QWidget* owner) : QDialog(owner) {
  setObjectName("Aboutf");
  setWindowTitle(app::TAboutf::kCaption);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* text = new QPlainTextEdit(this);
  text->setObjectName("Memo1");
  text->setReadOnly(true);
  // three short lines: no scroll bars
  text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QStringList lines;
  for (const std::string& line : about.Lines) lines << FromAnsi(line);
  text->setPlainText(lines.join('\n'));
  layout->addWidget(text, 1);
  auto* bottom = new QWidget(this);
  bottom->setObjectName("Panel1");
  bottom->setFixedHeight(40);
  auto* ok = new QPushButton("OK", bottom);
  ok->setObjectName("Button1");
  ok->setDefault(true);
  // The 75-wide button is centred in the client width. A width of 300 gives x (300 - 75) / 2 =
  // 112.
  ok->setGeometry((app::TAboutf::kClientWidth - 75) / 2, 8, 75, 25);
  // The model is captured by reference; Button1Click runs before the box is accepted.
  connect(ok, &QPushButton::clicked, this, [this, &about] {
    about.Button1Click();
    accept();
  });
  layout->addWidget(bottom);
  setFixedSize(app::TAboutf::kClientWidth, app::TAboutf::kClientHeight);
  Centre(this);
}

void ShowOptionsDialog(app::Ttract1f& main, QtUi& ui, QWidget* owner) {
  // A fresh model and dialog live on the stack for this call only and are destroyed when RunModal
  // returns.
  app::Toptionsf options(main);
  OptionsDialog dialog(options, ui, owner);
  ui.RunModal(dialog);
}

void ShowAboutBox(QtUi& ui, QWidget* owner) {
  app::TAboutf about;
  AboutBox box(about, owner);
  ui.RunModal(box);
}

}  // namespace gui
