#include "gui/options_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "app/tract1/program.h"
#include "gui/text.h"

namespace gui {
namespace {

// Centres `dialog` (of client size w x h) on the screen, with a fixed border.
void FixAndCentre(QDialog* dialog, int w, int h) {
  dialog->setFixedSize(w, h);
  if (QScreen* screen = dialog->screen()) {
    dialog->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, dialog->size(),
                                            screen->availableGeometry()));
  }
}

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
  spin->setRange(app::Toptionsf::kMinAge, app::Toptionsf::kMaxAge);
  spin->setSingleStep(1);
  spin->setGeometry(190, y, 70, 22);
  label->setBuddy(spin);
  return spin;
}

}  // namespace

OptionsDialog::OptionsDialog(app::Toptionsf& options, QWidget* owner)
    : QDialog(owner), options_(options) {
  setObjectName("optionsf");
  setWindowTitle(app::Toptionsf::kCaption);
  auto* menu = new QMenuBar(this);
  menu->setObjectName("OptionsMenu");
  for (const app::TMenuItem& top : options_.MainMenu1) {
    QMenu* m = menu->addMenu(FromAnsi(top.Caption));
    for (const app::TMenuItem& item : top.Items) {
      QAction* action = m->addAction(FromAnsi(item.Caption));
      action->setObjectName(QString::fromStdString(item.Name));
      const app::TNotifyEvent handler = item.OnClick;
      connect(action, &QAction::triggered, this, [this, handler] { Dispatch(handler); });
    }
  }
  const int top = menu->sizeHint().height();
  auto* body = new QWidget(this);
  body->setGeometry(0, top, app::Toptionsf::kClientWidth, app::Toptionsf::kClientHeight);
  datasets_ = AddEdit(body, options_.Edit1, 16);
  output_ = AddEdit(body, options_.Edit2, 48);
  geoList_ = AddEdit(body, options_.edit3, 80, 380);
  auto* open = new QPushButton(FromAnsi(options_.Button2.Caption), body);
  open->setObjectName(QString::fromStdString(options_.Button2.Name));
  open->setGeometry(580, 80, 80, 22);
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
  options_.OnCloseRequest = [this] { reject(); };
  FixAndCentre(this, app::Toptionsf::kClientWidth, app::Toptionsf::kClientHeight + top);
  SyncFromModel();
}

void OptionsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  options_.FormShow();
  SyncFromModel();
}

void OptionsDialog::ReadWidgets() {
  options_.Edit1.Text = ToAnsi(datasets_->text());
  options_.Edit2.Text = ToAnsi(output_->text());
  options_.edit3.Text = ToPath(geoList_->text());
  options_.AdvLUEdit1.Text = ToAnsi(findDefault_->text());
  options_.loage = lowAge_->value();
  options_.hiage = highAge_->value();
}

void OptionsDialog::Dispatch(const std::function<void()>& handler) {
  if (!handler) return;
  ReadWidgets();
  try {
    handler();
  } catch (const std::exception& e) {
    QMessageBox::critical(this, app::kApplicationTitle, FromAnsi(e.what()));
  }
  SyncFromModel();
}

void OptionsDialog::SyncFromModel() {
  syncing_ = true;
  datasets_->setText(FromAnsi(options_.Edit1.Text));
  output_->setText(FromAnsi(options_.Edit2.Text));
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
  ok->setGeometry((app::TAboutf::kClientWidth - 75) / 2, 8, 75, 25);
  connect(ok, &QPushButton::clicked, this, [this, &about] {
    about.Button1Click();
    accept();
  });
  layout->addWidget(bottom);
  FixAndCentre(this, app::TAboutf::kClientWidth, app::TAboutf::kClientHeight);
}

void ShowOptionsDialog(app::Ttract1f& main, QWidget* owner) {
  app::Toptionsf options(main);
  OptionsDialog dialog(options, owner);
  dialog.exec();
}

void ShowAboutBox(QWidget* owner) {
  app::TAboutf about;
  AboutBox box(about, owner);
  box.exec();
}

}  // namespace gui
