// The main window on screen: binds Qt widgets to the window logic of app::Ttract1f — the menu bar
// and the toolbar showing the same menu, the left panel's controls and list, the splitter, the
// right panel with the three report grids (one visible), and the status line. The widgets hold
// no state of their own: before an event their values go into the models, the handler runs, and
// the widgets are then refreshed from the models. One handler runs at a time, under the busy
// cursor; the window keeps painting while it works, and closing the window waits for it.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <map>
#include <string>
#include <vector>

#include "app/tract1/tract1.h"
#include "gui/qt_ui.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QSplitter;
class QStackedLayout;
class QToolBar;

namespace gui {

class EntryListModel;
class ProfilePanel;
class ReportGridView;

class MainWindow : public QMainWindow {
 public:
  // `tract` and `ui` must outlive the window. Widgets carry the models' names as object names
  // ("RadioGroup1", "ListBox1", "grid1", menu actions "Open1", ...).
  MainWindow(app::Ttract1f& tract, QtUi& ui);

  // Refreshes every widget from the models.
  void SyncFromModel();
  // The list's view (tests drive it).
  QListView* ListView() const { return list_; }
  ReportGridView* GridView(int number) const { return grids_.at(static_cast<size_t>(number - 1)); }
  ProfilePanel* Profile() const { return profile_; }
  // True while a handler runs.
  bool Busy() const { return busy_; }
  // Runs `handler` as the window runs the handlers of its events: widgets to models, the handler
  // under the busy cursor, models to widgets; nothing while another handler runs.
  void RunHandler(const app::TNotifyEvent& handler) { Dispatch(handler); }

 protected:
  void showEvent(QShowEvent* event) override;
  // While a handler runs the window stays open; it closes when the handler has ended.
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  QWidget* BuildLeftPanel();
  QWidget* BuildRightPanel();
  // Copies what the user may have changed in the widgets into the models.
  void ReadWidgets();
  // An event: widgets to models, the handler (under the busy cursor), models to widgets. An event
  // that arrives while another handler runs is dropped.
  void Dispatch(const app::TNotifyEvent& handler);
  void DispatchMenu(const std::string& name);
  // Shows the profile of the list's current entry (or of the first selected) for the chosen race
  // in the profile panel. Not while a handler runs: it reads through the dataset the handler uses.
  void RefreshProfile();

  app::Ttract1f& tract_;
  QtUi& ui_;
  bool syncing_ = false;
  bool busy_ = false;          // a handler runs
  bool closePending_ = false;  // the window was asked to close while a handler ran
  std::map<std::string, QAction*> actions_;
  QToolBar* toolBar_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QGroupBox* viewGroup_ = nullptr;
  QButtonGroup* viewButtons_ = nullptr;
  QGroupBox* genderGroup_ = nullptr;
  QButtonGroup* genderButtons_ = nullptr;
  QComboBox* raceCombo_ = nullptr;
  QPushButton* clearButton_ = nullptr;
  QPushButton* selectAllButton_ = nullptr;
  QPushButton* goButton_ = nullptr;
  QLineEdit* findEdit_ = nullptr;
  QCheckBox* saveToFile_ = nullptr;
  QListView* list_ = nullptr;
  EntryListModel* listModel_ = nullptr;
  std::vector<std::string> listShown_;  // the entries the list view shows
  std::vector<bool> selectionShown_;    // the selection it shows
  QStackedLayout* gridStack_ = nullptr;  // the three grids, one shown
  std::vector<ReportGridView*> grids_;
  ProfilePanel* profile_ = nullptr;
  QLabel* status_ = nullptr;
  QElapsedTimer statusPainted_;  // since the status line was last painted at once
};

// The window's font: Liberation Sans (else the system's sans serif), 11 pixels.
void ApplyApplicationFont();

// The program's start as the window runs it: app::ProgramStartup with `ui`, with the engine's
// failures raised as exceptions, so that a failed handler ends in an error box (Ttract1f::Run) and
// the user's window, list and grids stay, rather than the program ending. app::ProgramShutdown
// ends it.
void StartProgram(QtUi& ui);

}  // namespace gui
