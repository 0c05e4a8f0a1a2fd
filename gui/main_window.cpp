/*
 * Builds the main window from the form models of app::Ttract1f and keeps widgets and models in
 * step. Each event goes through Dispatch: ReadWidgets copies widget values into the models, the
 * handler runs through tract_, and SyncFromModel pushes the models back into the widgets. syncing_
 * is set while SyncFromModel runs, so the signals that its own changes raise dispatch nothing.
 * busy_ turns away a second handler and makes a close wait. RefreshProfile redraws the profile
 * panel only when neither flag is set.
 */
#include "gui/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedLayout>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/tract1/program.h"
#include "engine/util/errors.h"
#include "gui/grid_view.h"
#include "gui/list_model.h"
#include "gui/options_dialog.h"
#include "gui/profile_panel.h"
#include "gui/text.h"

namespace gui {

namespace {

// Geometry of the left panel's upper part (178 x 208 pixels), top to bottom.
constexpr int kPanelWidth = app::Ttract1f::kLeftPanelWidth;
// Each rectangle is in the controls panel's coordinates: x, y, width, height.
constexpr QRect kViewGroup{0, 0, kPanelWidth, 58};
constexpr QRect kGenderGroup{0, 60, kPanelWidth, 38};
constexpr QRect kRaceLabel{2, 100, kPanelWidth - 4, 14};
constexpr QRect kRaceCombo{0, 114, kPanelWidth, 22};
constexpr QRect kClearButton{0, 140, 54, 22};
constexpr QRect kSelectAllButton{58, 140, 64, 22};
constexpr QRect kGoButton{126, 140, 52, 22};
constexpr QRect kFindLabel{2, 166, 62, 20};
constexpr QRect kFindEdit{64, 166, kPanelWidth - 64, 20};
constexpr QRect kSaveToFile{2, 188, kPanelWidth - 4, 18};
// The profile panel's width at start, at the window's right edge.
constexpr int kProfileWidth = 250;

// Radio buttons of a group in columns filled top down, as a radio group lays them out; `columnX`
// holds the left edge of each column inside the box.
QButtonGroup* AddRadios(QGroupBox* box, const app::TRadioGroup& model, std::vector<int> columnX) {
  auto* group = new QButtonGroup(box);
  const int n = static_cast<int>(model.Items.size());
  const int columns = static_cast<int>(columnX.size());
  // Items per column, rounded up; 5 items in 2 columns give 3, so items 0 to 2 fill the first
  // column and 3 to 4 the second.
  const int perColumn = (n + columns - 1) / columns;
  // An extra edge at the box's right side gives the last column its width.
  columnX.push_back(box->width() - 2);
  for (int i = 0; i < n; ++i) {
    auto* b = new QRadioButton(FromAnsi(model.Items[static_cast<size_t>(i)]), box);
    b->setObjectName(QString::fromStdString(model.Name) + "_" + QString::number(i));
    b->setStyleSheet("QRadioButton { spacing: 3px; }");
    const int col = i / perColumn;
    // Rows start 15 pixels down and are 19 pixels apart, each 18 pixels high.
    b->setGeometry(columnX[col], 15 + (i % perColumn) * 19, columnX[col + 1] - columnX[col], 18);
    // The button's id is its item index, so checkedId reads back as the model's ItemIndex.
    group->addButton(b, i);
  }
  return group;
}

}  // namespace

void StartProgram(QtUi& ui) {
  app::ProgramStartup(ui);
  // Engine failures become exceptions, which Ttract1f::Run reports, rather than ending the
  // program.
  morvane::SetRaiseErrors(true);
}

void ApplyApplicationFont() {
  QFont font("Liberation Sans");
  // The style hint picks the system's sans serif when the named family is missing.
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  QApplication::setFont(font);
}

MainWindow::MainWindow(app::Ttract1f& tract, QtUi& ui) : tract_(tract), ui_(ui) {
  setObjectName("tract1f");
  setWindowTitle(app::Ttract1f::kCaption);
  resize(app::Ttract1f::kWidth, app::Ttract1f::kHeight);
  // Centred on the primary screen when there is one; otherwise the window keeps its size alone.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                    screen->availableGeometry()));
  }
  BuildMenus();

  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName("Splitter1");
  splitter_->setChildrenCollapsible(false);
  splitter_->addWidget(BuildLeftPanel());
  splitter_->addWidget(BuildRightPanel());
  profile_ = new ProfilePanel;
  profile_->setMinimumWidth(160);
  splitter_->addWidget(profile_);
  // Only the middle pane, the grids, takes extra width when the window grows.
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes(
      {kPanelWidth, app::Ttract1f::kWidth - kPanelWidth - kProfileWidth, kProfileWidth});
  setCentralWidget(splitter_);

  auto* bar = new QStatusBar(this);
  bar->setObjectName("StatusBar1");
  bar->setSizeGripEnabled(true);
  status_ = new QLabel(bar);
  status_->setObjectName("StatusText");
  bar->addWidget(status_, 1);
  setStatusBar(bar);

  ui_.SetOwner(this);
  ui_.SetStatusSink([this](const QString& text) {
    status_->setText(text);
    // Shown at once, though at most every 50 ms: a handler may change it for each of thousands
    // of areas, and the last text is painted with the next repaint anyway.
    if (!statusPainted_.isValid() || statusPainted_.elapsed() >= 50) {
      status_->repaint();
      statusPainted_.restart();
    }
  });
  // A close asked for by a handler arrives while busy_ is set, so closeEvent defers it until
  // Dispatch ends.
  tract_.OnCloseRequest = [this] { close(); };
  tract_.OnShowOptions = [this] { ShowOptionsDialog(tract_, ui_, this); };
  tract_.OnShowAbout = [this] { ShowAboutBox(ui_, this); };
  SyncFromModel();
}

void MainWindow::BuildMenus() {
  menuBar()->setObjectName("MainMenu1");
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName("ToolBar1");
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Hides the drop-down arrow, so each toolbar button shows only its caption.
  toolBar_->setStyleSheet("QToolButton::menu-indicator { image: none; width: 0px; }");
  addToolBar(Qt::TopToolBarArea, toolBar_);
  for (const app::TMenuItem& top : tract_.MainMenu1) {
    QMenu* menu = menuBar()->addMenu(FromAnsi(top.Caption));
    menu->setObjectName(QString::fromStdString(top.Name));
    for (const app::TMenuItem& item : top.Items) {
      if (item.IsSeparator()) {
        menu->addSeparator()->setObjectName(QString::fromStdString(item.Name));
        continue;
      }
      QAction* action = menu->addAction(FromAnsi(item.Caption));
      action->setObjectName(QString::fromStdString(item.Name));
      const std::string name = item.Name;
      // The name is copied into the lambda because item belongs to the loop.
      connect(action, &QAction::triggered, this, [this, name] { DispatchMenu(name); });
      // SyncFromModel finds actions by name here; a repeated name keeps only the last action.
      actions_[name] = action;
    }
    // The toolbar shows the same menu: one button per menu, dropping the same items.
    auto* button = new QToolButton(toolBar_);
    button->setObjectName("ToolButton_" + QString::fromStdString(top.Name));
    button->setText(FromAnsi(top.Caption));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    toolBar_->addWidget(button);
  }
}

QWidget* MainWindow::BuildLeftPanel() {
  auto* panel = new QWidget;
  panel->setObjectName("LeftPanel");
  panel->setMinimumWidth(kPanelWidth);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* controls = new QWidget(panel);
  controls->setObjectName("ControlsPanel");
  controls->setFixedSize(kPanelWidth, app::Ttract1f::kControlsHeight);
  layout->addWidget(controls);

  viewGroup_ = new QGroupBox(FromAnsi(tract_.RadioGroup1.Caption), controls);
  viewGroup_->setObjectName(QString::fromStdString(tract_.RadioGroup1.Name));
  viewGroup_->setGeometry(kViewGroup);
  viewButtons_ = AddRadios(viewGroup_, tract_.RadioGroup1, {2, 89});
  // The clicked id is not used: ReadWidgets reads the checked button before the handler runs.
  connect(viewButtons_, &QButtonGroup::idClicked, this, [this](int) {
    Dispatch(tract_.RadioGroup1.OnClick);
  });

  genderGroup_ = new QGroupBox(FromAnsi(tract_.Radiogroup2.Caption), controls);
  genderGroup_->setObjectName(QString::fromStdString(tract_.Radiogroup2.Name));
  genderGroup_->setGeometry(kGenderGroup);
  genderButtons_ = AddRadios(genderGroup_, tract_.Radiogroup2, {3, 60, 116});
  connect(genderButtons_, &QButtonGroup::idClicked, this, [this](int) {
    Dispatch(tract_.Radiogroup2.OnClick);
  });

  auto* raceLabel = new QLabel(FromAnsi(tract_.racecombo.Label), controls);
  raceLabel->setObjectName("racelabel");
  raceLabel->setGeometry(kRaceLabel);
  raceCombo_ = new QComboBox(controls);
  raceCombo_->setObjectName(QString::fromStdString(tract_.racecombo.Name));
  raceCombo_->setGeometry(kRaceCombo);
  for (const std::string& item : tract_.racecombo.Items) raceCombo_->addItem(FromAnsi(item));
  connect(raceCombo_, &QComboBox::activated, this, [this](int) {
    Dispatch(tract_.racecombo.OnChange);
  });

  auto makeButton = [&](app::TButton& model, const QRect& geometry) {
    auto* b = new QPushButton(FromAnsi(model.Caption), controls);
    b->setObjectName(QString::fromStdString(model.Name));
    b->setGeometry(geometry);
    b->setToolTip(FromAnsi(model.Hint));
    // The model is captured by reference; it is a member of tract_, which outlives the window.
    connect(b, &QPushButton::clicked, this, [this, &model] { Dispatch(model.OnClick); });
    return b;
  };
  clearButton_ = makeButton(tract_.Button3, kClearButton);
  selectAllButton_ = makeButton(tract_.Button1, kSelectAllButton);
  goButton_ = makeButton(tract_.Button2, kGoButton);

  auto* findLabel = new QLabel(FromAnsi(tract_.Edit1.Label), controls);
  findLabel->setObjectName("findlabel");
  findLabel->setGeometry(kFindLabel);
  findEdit_ = new QLineEdit(controls);
  findEdit_->setObjectName(QString::fromStdString(tract_.Edit1.Name));
  findEdit_->setGeometry(kFindEdit);
  findEdit_->setToolTip(FromAnsi(tract_.Edit1.Hint));
  // A line edit has no double-click signal, so eventFilter watches its mouse events.
  findEdit_->installEventFilter(this);

  saveToFile_ = new QCheckBox(FromAnsi(tract_.savetofile1.Caption), controls);
  saveToFile_->setObjectName(QString::fromStdString(tract_.savetofile1.Name));
  saveToFile_->setGeometry(kSaveToFile);
  saveToFile_->setToolTip(FromAnsi(tract_.savetofile1.Hint));

  list_ = new QListView(panel);
  list_->setObjectName(QString::fromStdString(tract_.ListBox1.Name));
  listModel_ = new EntryListModel(tract_.ListBox1, list_);
  list_->setModel(listModel_);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Uniform item sizes let the view skip measuring each row of a long list.
  list_->setUniformItemSizes(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(list_, &QListView::doubleClicked, this, [this](const QModelIndex&) {
    Dispatch(tract_.ListBox1.OnDblClick);
  });
  // The profile follows the user through the list (keys, clicks, selection).
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex&, const QModelIndex&) { RefreshProfile(); });
  connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection&, const QItemSelection&) { RefreshProfile(); });
  layout->addWidget(list_, 1);
  return panel;
}

QWidget* MainWindow::BuildRightPanel() {
  // The grids lie on each other, each filling the panel; only the current one is shown.
  auto* panel = new QWidget;
  panel->setObjectName("RightPanel");
  gridStack_ = new QStackedLayout(panel);
  gridStack_->setContentsMargins(0, 0, 0, 0);
  for (int g = 1; g <= 3; ++g) {
    auto* view = new ReportGridView(tract_.Grid(g), panel);
    view->setObjectName("grid" + QString::number(g));
    gridStack_->addWidget(view);
    grids_.push_back(view);
  }
  return panel;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The event is passed on afterwards, so the line edit still handles the double-click itself.
  if (watched == findEdit_ && event->type() == QEvent::MouseButtonDblClick) {
    Dispatch(tract_.Edit1.OnDblClick);
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The form's own set-up runs once, on the first show, and its results are then shown.
  if (!tract_.SetUpDone()) {
    tract_.Run([this] { tract_.FormShow(); });
    SyncFromModel();
  }
}

void MainWindow::ReadWidgets() {
  if (syncing_) return;
  tract_.RadioGroup1.ItemIndex = viewButtons_->checkedId();
  tract_.Radiogroup2.ItemIndex = genderButtons_->checkedId();
  tract_.racecombo.ItemIndex = raceCombo_->currentIndex();
  tract_.Edit1.Text = ToAnsi(findEdit_->text());
  tract_.savetofile1.Checked = saveToFile_->isChecked();
  app::TListBox& lb = tract_.ListBox1;
  // Only when the view shows the model's current entries; otherwise its selection belongs to older
  // entries and would corrupt the flags.
  if (listShown_ == lb.Items) {
    lb.Selected = SelectedFlags(list_->selectionModel()->selection(), lb.Count());
    // Recording what the view shows keeps SyncFromModel from selecting the same rows again.
    selectionShown_ = lb.Selected;
    const QModelIndex current = list_->currentIndex();
    lb.ItemIndex = current.isValid() ? current.row() : -1;
    // The top visible row is the one at the viewport's top-left corner; an empty list gives 0.
    const QModelIndex top = list_->indexAt(QPoint(0, 0));
    lb.TopIndex = top.isValid() ? top.row() : 0;
  }
}

void MainWindow::Dispatch(const app::TNotifyEvent& handler) {
  // Events while syncing or while another handler runs are dropped, as is an empty handler.
  if (syncing_ || busy_ || !handler) return;
  busy_ = true;
  {
    // The busy cursor ends with this block, before the profile is redrawn.
    BusyCursor busy;
    ReadWidgets();
    tract_.Run(handler);
    SyncFromModel();
  }
  // busy_ is cleared before RefreshProfile, which returns at once while it is set.
  busy_ = false;
  RefreshProfile();
  // A close that arrived during the handler is carried out now.
  if (closePending_) {
    closePending_ = false;
    close();
  }
}

void MainWindow::DispatchMenu(const std::string& name) {
  Dispatch([this, name] { tract_.Click(name); });
}

void MainWindow::RefreshProfile() {
  if (busy_ || syncing_ || !profile_) return;
  ReadWidgets();
  // The drawing is sized by ProfileDrawingSize, so the profile fits the panel.
  profile_->Show(tract_.CurrentProfile(ProfileDrawingSize()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open; Dispatch closes it when the handler ends.
  if (busy_) {
    closePending_ = true;
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void MainWindow::SyncFromModel() {
  syncing_ = true;
  // A std::function rather than an auto lambda, so the lambda can call itself for submenus.
  std::function<void(const std::vector<app::TMenuItem>&)> menus =
      [&](const std::vector<app::TMenuItem>& items) {
        for (const app::TMenuItem& item : items) {
          if (auto it = actions_.find(item.Name); it != actions_.end()) {
            it->second->setEnabled(item.Enabled);
            it->second->setText(FromAnsi(item.Caption));
          }
          menus(item.Items);
        }
      };
  menus(tract_.MainMenu1);

  auto syncRadios = [](QGroupBox* box, QButtonGroup* buttons, const app::TRadioGroup& m) {
    box->setTitle(FromAnsi(m.Caption));
    box->setEnabled(m.Enabled);
    box->setVisible(m.Visible);
    for (size_t i = 0; i < m.Items.size(); ++i) {
      QAbstractButton* b = buttons->button(static_cast<int>(i));
      if (!b) continue;
      b->setText(FromAnsi(m.Items[i]));
      // A button with no ItemEnabled entry is enabled.
      b->setEnabled(i < m.ItemEnabled.size() ? m.ItemEnabled[i] : true);
      b->setChecked(static_cast<int>(i) == m.ItemIndex);
    }
  };
  syncRadios(viewGroup_, viewButtons_, tract_.RadioGroup1);
  syncRadios(genderGroup_, genderButtons_, tract_.Radiogroup2);

  raceCombo_->setEnabled(tract_.racecombo.Enabled);
  raceCombo_->setCurrentIndex(tract_.racecombo.ItemIndex);
  for (auto [widget, model] : {std::pair<QWidget*, const app::TControl*>{clearButton_, &tract_.Button3},
                               {selectAllButton_, &tract_.Button1},
                               {goButton_, &tract_.Button2},
                               {findEdit_, &tract_.Edit1},
                               {saveToFile_, &tract_.savetofile1}}) {
    widget->setEnabled(model->Enabled);
    widget->setVisible(model->Visible);
  }
  // The text is set only when it differs, so the user's cursor position is not reset each time.
  if (findEdit_->text() != FromAnsi(tract_.Edit1.Text)) findEdit_->setText(FromAnsi(tract_.Edit1.Text));
  saveToFile_->setChecked(tract_.savetofile1.Checked);

  const app::TListBox& lb = tract_.ListBox1;
  // Comparing the entries avoids resetting the model when they are unchanged; clearing
  // selectionShown_ forces the selection to be applied again after a reset.
  if (listShown_ != lb.Items) {
    listModel_->Reset();
    listShown_ = lb.Items;
    selectionShown_.clear();
  }
  if (selectionShown_ != lb.Selected) {
    list_->selectionModel()->select(listModel_->SelectionOf(lb.Selected),
                                    QItemSelectionModel::ClearAndSelect);
    selectionShown_ = lb.Selected;
  }
  if (lb.ItemIndex >= 0 && lb.ItemIndex < lb.Count() && list_->currentIndex().row() != lb.ItemIndex) {
    // NoUpdate moves the current row without changing the selection.
    list_->selectionModel()->setCurrentIndex(listModel_->index(lb.ItemIndex),
                                             QItemSelectionModel::NoUpdate);
  }
  if (lb.TopIndex >= 0 && lb.TopIndex < lb.Count()) {
    list_->scrollTo(listModel_->index(lb.TopIndex), QAbstractItemView::PositionAtTop);
  }
  list_->setEnabled(lb.Enabled);
  list_->setVisible(lb.Visible);

  // Every grid is refreshed; if more than one is visible, the highest number ends up shown.
  for (int g = 1; g <= 3; ++g) {
    GridView(g)->Refresh();
    if (tract_.GridVisible(g)) gridStack_->setCurrentWidget(GridView(g));
  }
  status_->setText(FromShown(tract_.StatusText()));

  const std::string& focus = tract_.FocusedControl();
  // The radio group has no widget of its own name that takes focus, so its checked button gets it.
  if (!focus.empty()) {
    if (focus == tract_.RadioGroup1.Name) {
      if (QAbstractButton* checked = viewButtons_->checkedButton()) checked->setFocus();
    } else if (auto* w = findChild<QWidget*>(QString::fromStdString(focus))) {
      w->setFocus();
    }
  }
  syncing_ = false;
  // The profile is redrawn only after syncing_ is cleared, since RefreshProfile does nothing while
  // it is set.
  RefreshProfile();
}

}  // namespace gui
