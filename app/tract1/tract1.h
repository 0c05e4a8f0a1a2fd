// The main window's logic, free of any toolkit: the application state every handler shares (the
// program folder, dataset names, gender word, settings, the three report grids and the hidden
// one), the menu and the left-panel controls, the set-up run when the window is first shown, and
// the handlers of the shell itself. The user is reached only through the UI port; a front end
// shows the models and forwards events to them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/profile/census_cells.h"
#include "app/profile/indicator_rows.h"
#include "app/profile/pyramid.h"
#include "app/tract1/controls.h"
#include "app/tract1/report_layout.h"
#include "app/tract1/settings.h"
#include "dataset/uxqfds.h"
#include "platform/grid/report_grid.h"
#include "platform/ui/ui.h"

namespace app {

// The web addresses of the Help menu.
inline constexpr const char* kFactFinderUrl = "https://data.census.gov/";
// The user guide, a page among the shipped files.
inline constexpr const char* kGuideFileName = "guide.html";
// The maker's pages that the HTML page of Grid 3 links to.
inline constexpr const char* kSf1InfoUrl =
    "https://www.census.gov/data/datasets/2010/dec/summary-file-1.html";

inline constexpr const char* kNoDatasetStatus = "No AX dataset open; use File>Open to start ...";

// The HTML page of Grid 3 (CR LF line ends, cells as they stand, Windows-1252 bytes).
std::string Grid3Html(const platform::grid::ReportGrid& grid3);

// The index file of a dataset: its path with the extension "mdx", cased as the engine names a
// table's own index (us.dbf: us.mdx; US.DBF: US.MDX), so that the application and the table
// component always mean the same file.
std::string IndexFileOf(const std::string& datasetPath);

class Ttract1f {
 public:
  // The most areas one table computation shows (two columns of each grid per area).
  static constexpr int kMaxAreasShown = 10000;
  // The window as the front end must show it.
  static constexpr const char* kCaption = "Agemill";
  static constexpr int kWidth = 873, kHeight = 593;
  static constexpr int kLeftPanelWidth = 178;
  static constexpr int kControlsHeight = 208;  // the upper part of the left panel

  // Builds the window's models (menu, controls, empty grids). Nothing is read or shown until
  // FormShow. `ui` must outlive the window.
  explicit Ttract1f(platform::ui::Ui& ui);
  Ttract1f(const Ttract1f&) = delete;
  Ttract1f& operator=(const Ttract1f&) = delete;

  platform::ui::Ui& Ui() { return ui_; }

  // --- application state ---
  morvane::TXqDbf dbf1;         // the open AX dataset (exclusive, OEM, index on open if missing)
  morvane::TXqDbf dbfa;         // the sort table of Sort Listbox
  std::string programFolder;    // the per-user folder, with trailing "/"; set by set-up
  std::string shippedFolder;    // the shipped files (guide), with trailing "/"; set by set-up
  std::string datasetFileName;  // the open or last created AX dataset
  std::string indexFileName;    // datasetFileName with extension ".mdx"
  std::string genderWord = "Total";
  TSettings settings;
  platform::grid::ReportGrid grid1, grid2, grid3;  // single year, age group, multicultural
  platform::grid::ReportGrid DBAdvGrid1;           // hidden; counts the lines of CSV files

  // --- window parts ---
  std::vector<TMenuItem> MainMenu1;  // the menu bar (the toolbar shows the same menu)
  TRadioGroup RadioGroup1;           // "View/Grid"
  TRadioGroup Radiogroup2;           // "Gender"
  TComboBox racecombo;               // "Race/Ethnicity"
  TButton Button3, Button1, Button2; // "Clear", "SelectAll", "Go"
  TEdit Edit1;                       // "Find in List"
  TCheckBox savetofile1;             // "Save to File"
  TListBox ListBox1;                 // the areas

  // The menu item named `name` anywhere in the menu, or nullptr.
  TMenuItem* FindMenuItem(const std::string& name);
  // The left-panel controls from top to bottom.
  std::vector<const TControl*> LeftPanelControls() const;

  // The control that has the input focus (its Name).
  const std::string& FocusedControl() const { return focused_; }
  void SetFocus(const std::string& controlName) { focused_ = controlName; }

  // The status line's text; SetStatusText also shows it through the UI port.
  const std::string& StatusText() const { return status_; }
  void SetStatusText(const std::string& text);

  // The visible report grid: 1, 2 or 3 (exactly one is visible), and its model.
  int VisibleGrid() const { return visibleGrid_; }
  platform::grid::ReportGrid& Grid(int number);  // 1..3; throws std::out_of_range otherwise
  bool GridVisible(int number) const { return number == visibleGrid_; }

  // --- events ---
  // The window is shown; runs the set-up the first time, nothing afterwards.
  void FormShow();
  bool SetUpDone() const { return setUpDone_; }
  // Runs an event's handler: nothing when it is empty; an exception it throws is shown in an
  // error box captioned with the application title (the handler has ended) and goes no further.
  void Run(const TNotifyEvent& handler);
  // A click on the menu item `name`: runs its handler when the item exists and is enabled.
  void Click(const std::string& name);

  // The selected entries in list order (indexes into ListBox1).
  std::vector<int> SelectedEntries() const;
  // When no entry is selected: selects every entry whose first 11 characters a line of the
  // geography list file (setting optfile3) names, up to a line that begins with "####". Throws
  // platform::Exception when the file cannot be read (nothing is changed then).
  void SelectFromGeographyList();
  // The entry the profile shows: the current entry, else the first selected one; -1 for none.
  int ProfileEntry() const;
  // The race code (' ' or 'A'..'H') and label ("Total Population", "White alone", ...) of the
  // race list's current item.
  char RaceCode() const;
  std::string RaceLabel() const;
  // The 209 census cells of the record of an entry's key prefix and a race code, read through
  // dbf1 (fields 4 to 212); nullopt when the dataset has no such record.
  std::optional<app::profile::CensusCells> ReadCells(const std::string& keyPrefix, char race);

  // --- handlers ---
  // Every handler runs to completion; the user is reached only through the UI port. Those that
  // return bool report whether their job was done (false: cancelled, refused or failed, with the
  // message already shown), so that the batch commands can set their exit status.

  // File > Create AX Dataset: nine FactFinder files into a new, indexed AX dataset.
  bool Load1Click();
  // File > Open AX Dataset: opens a dataset and lists its areas. The second form is the same with
  // the open dialog's answer given (a front end that names the file on its command line).
  bool Open1Click();
  bool Open1Click(const std::string& chosen);
  // Options > Sort Listbox: the list ordered by summary level and name, through the sort table.
  void SortListbox1Click();
  // A double-click on the "Find in List" edit: selects the first entry containing its text.
  void Edit1DblClick();
  // "SelectAll" / "Clear".
  void Button1Click();
  void Button3Click();
  // A new item in the race list.
  void racecomboChange();
  // A double-click on the list, and "Go": the three report grids for the selected areas.
  void ListBox1DblClick();
  void Button2Click() { ListBox1DblClick(); }
  // File > SaveGrid as CSV / RTF / HTML: the checked view's grid into a file the user names.
  bool SaveAsGrid1Click();
  bool SaveGrid2As1Click();
  bool SaveGridtoHTML1Click();
  // Tools > HTML Batch: one HTML page of Grid 3 per list entry, into a folder the user chooses.
  bool HTMLBatch1Click();
  // File > Save profile as HTML: the age pyramid and the indicators of the current entry
  // (ProfileEntry) for the chosen race, as a page the user names.
  bool SaveProfileHTML1Click();
  // What the window's profile panel shows: the pyramid and the indicator rows of the profile
  // entry (ProfileEntry) for the chosen race, or, when there is none to show, why (`caption`
  // alone). Reads one record through dbf1; never throws and changes nothing the user sees.
  struct ProfileView {
    std::string caption;  // "<key> <area name> \x97 <race label>", or the reason
    bool shown = false;   // a record was found: `pyramid` and `rows` hold its profile
    app::profile::PyramidDrawing pyramid;
    std::vector<app::profile::IndicatorRow> rows;
  };
  ProfileView CurrentProfile(app::profile::PyramidSize size = {});
  // Options > Set Options / Help > About: the front end shows the dialogs (OnShowOptions,
  // OnShowAbout); without one nothing happens.
  void Year1Click();
  void About1Click();

  // --- handlers of the shell ---
  // File > Exit: asks the front end to close the main window (OnCloseRequest), which ends the
  // program.
  void Exit1Click();
  // Help > Web: opens the user guide (program folder + "guide.html") in the default browser.
  void Web1Click();
  // Help > FactFinder2: opens the Census Bureau's data site in the default browser.
  void FactFinder21Click();
  // A click on "1-Single year", "2-Grouped" or "3-Multicultural": shows that grid, hides the
  // others.
  void RadioButton1Click();

  // Set by the front end: closes the main window.
  TNotifyEvent OnCloseRequest;
  // Set by the front end: shows the Options dialog / the About box modally.
  TNotifyEvent OnShowOptions;
  TNotifyEvent OnShowAbout;

  // What the last table computation could not find: one line per area and iteration whose
  // record is missing ("<key prefix> <race label>"), empty when every record was there.
  const std::vector<std::string>& MissingRecords() const { return missing_; }
  // Pages written and batch file names shared by the last HTML batch.
  int BatchPages() const { return batchPages_; }
  int BatchSharedNames() const { return batchShared_; }
  // The folder of the last HTML batch (chosen in the folder dialog).
  const std::string& BatchFolder() const { return batchFolder_; }
  bool CloseRequested() const { return closeRequested_; }

 private:
  void BuildMenu();
  void BuildControls();
  // The tag definitions of the index dbf1 / dbfa keep with their table: a table component opening
  // one builds it when it is missing, damaged or was left half-changed by a crash.
  void UseIndexList(morvane::TXqDbf& dbf, const char* keyExpr);
  // Open1Click after its dialog: the checks of the chosen name, then OpenDataset.
  bool OpenChosen(const std::string& path);
  // Open1Click from step 7 on: opens `path` in dbf1 with its index and fills the list.
  bool OpenDataset(const std::string& path);
  // The table computation of the three grids.
  void ComputeTables(bool fromBatch);
  // Writes the HTML page of Grid 3 to `file`.
  void WriteGrid3Html(const std::string& file) const;
  // The grid of the checked view (1..3).
  platform::grid::ReportGrid& CheckedGrid();
  int CheckedView() const;
  // A leaf item is enabled exactly when it has a handler (menus with items stay enabled).
  static void UpdateEnabled(std::vector<TMenuItem>& items);

  platform::ui::Ui& ui_;
  std::string status_;
  std::string focused_;
  int visibleGrid_ = 1;
  bool setUpDone_ = false;
  bool closeRequested_ = false;
  std::vector<std::string> missing_;
  // Where dbf1's fields 4..212 are among its field objects (Fields(i)); empty until the first
  // read after an open. Reading by position spares 209 name lookups a record.
  std::vector<size_t> cellFields_;
  bool batchSender_ = false;        // SaveGridtoHTML1Click runs for the batch
  std::string batchFileName_;       // the batch's file for the current entry
  std::string batchFolder_;
  int batchPages_ = 0, batchShared_ = 0;
};

}  // namespace app
