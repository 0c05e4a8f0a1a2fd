/*
 * Builds the main window's models and runs the shell's own handlers. The constructor configures
 * the two table components, then fills the menu tree and left-panel controls with handlers bound
 * to this window. FormShow does the one-time set-up. Menu clicks arrive by name at Click, which
 * finds the item anywhere in the tree and hands its handler to Run, where a thrown std::exception
 * becomes an error box. The view radio group picks which of the three report grids, numbered 1 to
 * 3, is visible.
 */
#include "app/tract1/tract1.h"

#include <exception>
#include <stdexcept>

#include "app/tract1/folders.h"
#include "platform/os/files.h"
#include "platform/ui/file_dialogs.h"

namespace app {

using platform::ui::MessageBoxRequest;
using platform::ui::MessageButtons;
using platform::ui::MessageIcon;

namespace {

// An item made without a handler keeps an empty OnClick, which UpdateEnabled later turns into a
// disabled entry.
TMenuItem Item(const char* name, const char* caption, TNotifyEvent onClick = {}) {
  TMenuItem item;
  item.Name = name;
  item.Caption = caption;
  item.OnClick = std::move(onClick);
  return item;
}

// A separator gets no handler, so it is never enabled.
TMenuItem Separator(const char* name) { return Item(name, "-"); }

TMenuItem Menu(const char* name, const char* caption, std::vector<TMenuItem> items) {
  TMenuItem menu = Item(name, caption);
  menu.Items = std::move(items);
  return menu;
}

// Searches depth-first in menu order, checking an item before its children, so the first of
// repeated names wins; the returned pointer lasts only while MainMenu1's vectors are not rebuilt
// or resized.
TMenuItem* Find(std::vector<TMenuItem>& items, const std::string& name) {
  for (TMenuItem& item : items) {
    if (item.Name == name) return &item;
    if (TMenuItem* found = Find(item.Items, name)) return found;
  }
  return nullptr;
}

}  // namespace

Ttract1f::Ttract1f(platform::ui::Ui& ui) : dbf1("dbf1"), dbfa("dbfa"), ui_(ui) {
  // The two table components as the window holds them at start (closed).
  dbf1.SetExclusive(true);
  dbf1.SetTableLanguage(morvane::tlOem);
  dbf1.SetHideDeletedRecs(false);
  dbf1.SetShowProgress(false);
  dbf1.SetReadOnly(false);
  // Opening dbf1 then builds its index when the index is missing.
  dbf1.SetCreateIndex(morvane::ciNotFound);
  // The sort table is opened shared rather than exclusive, and is not given the progress or
  // read-only settings dbf1 gets.
  dbfa.SetExclusive(false);
  dbfa.SetTableLanguage(morvane::tlOem);
  dbfa.SetHideDeletedRecs(false);
  // The handlers these install capture this, which is why the window can be neither copied nor
  // moved.
  BuildMenu();
  BuildControls();
}

void Ttract1f::BuildMenu() {
  // "&Specifications" has no handler: it is shown disabled.
  MainMenu1 = {
      Menu("File1", "&File",
           {Item("Load1", "&Create AX Dataset", [this] { Load1Click(); }),
            Item("Open1", "&Open AX Dataset", [this] { Open1Click(); }), Separator("N1"),
            Item("SaveAsGrid1", "&SaveGrid as CSV", [this] { SaveAsGrid1Click(); }),
            Item("SaveGridtoHTML1", "SaveGrid as HTML", [this] { SaveGridtoHTML1Click(); }),
            Item("SaveGrid2As1", "SaveGrid as RTF", [this] { SaveGrid2As1Click(); }),
            Item("SaveProfileHTML1", "Save profile as HTML", [this] { SaveProfileHTML1Click(); }),
            Separator("N2"), Item("Exit1", "&Exit", [this] { Exit1Click(); })}),
      Menu("Tools1", "&Tools",
           {Item("HTMLBatch1", "HTML Batch", [this] { HTMLBatch1Click(); }),
            Item("Specifications1", "&Specifications")}),
      Menu("Options1", "&Options",
           {Item("Year1", "Set &Options", [this] { Year1Click(); }),
            Item("SortListbox1", "&Sort Listbox", [this] { SortListbox1Click(); })}),
      Menu("Help1", "&Help",
           {Item("Web1", "&Web", [this] { Web1Click(); }),
            Item("FactFinder21", "&FactFinder2", [this] { FactFinder21Click(); }),
            Item("About1", "&About", [this] { About1Click(); })}),
  };
  UpdateEnabled(MainMenu1);
}

// Submenus stay enabled and are walked; a leaf is enabled only with a handler, so Specifications1
// ends disabled while File1 stays enabled.
void Ttract1f::UpdateEnabled(std::vector<TMenuItem>& items) {
  for (TMenuItem& item : items) {
    if (!item.Items.empty()) {
      item.Enabled = true;
      UpdateEnabled(item.Items);
    } else {
      item.Enabled = !item.IsSeparator() && static_cast<bool>(item.OnClick);
    }
  }
}

void Ttract1f::BuildControls() {
  RadioGroup1.Name = "RadioGroup1";
  RadioGroup1.Caption = "View/Grid";
  RadioGroup1.Items = {"1-Single year", "2-Grouped", "3-Multicultural", "4-Projections"};
  // Projections is shown but disabled; RadioButton1Click would ignore its index 3 anyway.
  RadioGroup1.ItemEnabled = {true, true, true, false};
  RadioGroup1.ItemIndex = 0;
  RadioGroup1.OnClick = [this] { RadioButton1Click(); };

  Radiogroup2.Name = "Radiogroup2";
  Radiogroup2.Caption = "Gender";
  Radiogroup2.Items = {"Total", "Male", "Female"};
  Radiogroup2.ItemEnabled = {true, true, true};
  Radiogroup2.ItemIndex = 0;

  racecombo.Name = "racecombo";
  racecombo.Label = "Race/Ethnicity";
  racecombo.Items = {"   Total Population", "A-White alone", "B-Black alone",
                     "C-Am Indian/Al Native alone ", "D-Asian alone",
                     "E-Native Hawaiian OPI alone", "F-Other race alone",
                     "G-Two or more races", "H-Hispanic"};
  racecombo.ItemIndex = 0;
  racecombo.OnChange = [this] { racecomboChange(); };

  Button3.Name = "Button3";
  Button3.Caption = "Clear";
  Button3.Hint = "Clear selections";
  Button3.OnClick = [this] { Button3Click(); };
  Button1.Name = "Button1";
  Button1.Caption = "SelectAll";
  Button1.Hint = "Select all items in listbox";
  Button1.OnClick = [this] { Button1Click(); };
  Button2.Name = "Button2";
  Button2.Caption = "Go";
  Button2.OnClick = [this] { Button2Click(); };

  Edit1.Name = "Edit1";
  Edit1.Label = "Find in List";
  Edit1.Text = "14015003001903";
  Edit1.Hint = "dbl-click to find matches";
  Edit1.OnDblClick = [this] { Edit1DblClick(); };

  savetofile1.Name = "savetofile1";
  savetofile1.Caption = "Save to File";
  savetofile1.Hint = "... save selections to file";
  savetofile1.Checked = false;

  ListBox1.Name = "ListBox1";
  ListBox1.OnDblClick = [this] { ListBox1DblClick(); };
}

TMenuItem* Ttract1f::FindMenuItem(const std::string& name) { return Find(MainMenu1, name); }

std::vector<const TControl*> Ttract1f::LeftPanelControls() const {
  return {&RadioGroup1, &Radiogroup2, &racecombo, &Button3, &Button1,
          &Button2,     &Edit1,       &savetofile1, &ListBox1};
}

// status_ keeps the text so StatusText can return what the UI port was last given.
void Ttract1f::SetStatusText(const std::string& text) {
  status_ = text;
  ui_.SetStatusText(text);
}

platform::grid::ReportGrid& Ttract1f::Grid(int number) {
  switch (number) {
    case 1: return grid1;
    case 2: return grid2;
    case 3: return grid3;
    // Any number outside 1..3, including 0, throws; callers such as FormShow pass only 1 to 3.
    default: throw std::out_of_range("there is no grid " + std::to_string(number));
  }
}

void Ttract1f::FormShow() {
  // The window may be shown many times; only the first show reads settings and seeds the folder.
  if (setUpDone_) return;
  setUpDone_ = true;
  // 1. the settings (the age texts follow the ages)
  ReadSettingsFile(SettingsFileName(ConfigFolder()), settings);
  // 2. the program folder: the per-user folder, seeded with the shipped tables. A folder that
  //    cannot be made is said at once; the operations that need it report it again.
  programFolder = UserFolder();
  shippedFolder = ShippedFolder();
  // A seeding failure is reported but does not stop the rest of the set-up.
  try {
    SeedUserFolder(programFolder, shippedFolder);
  } catch (const std::exception& e) {
    ui_.MessageBox(MessageBoxRequest{e.what(), ui_.ApplicationTitle(), MessageIcon::Error,
                                     MessageButtons::Ok});
  }
  // 3. the view group; checking the first option shows Grid 1
  RadioGroup1.Caption = "View/Grid";
  RadioGroup1.ItemEnabled = {true, true, true, false};
  RadioGroup1.ItemIndex = 0;
  // With ItemIndex 0 this sets visibleGrid_ to 1.
  RadioButton1Click();
  // 4. the gender group, disabled as a whole so that "Total" stays selected
  Radiogroup2.Caption = "Gender";
  Radiogroup2.ItemIndex = 0;
  Radiogroup2.Enabled = false;
  // 5. the race list
  racecombo.ItemIndex = 0;
  // 6. focus
  SetFocus(RadioGroup1.Name);
  // 7. status text
  SetStatusText(kNoDatasetStatus);
  // 8. the grids' message state
  for (int g = 1; g <= 3; ++g) SetMessageState(Grid(g), kNoDatasetMessage);
}

void Ttract1f::Run(const TNotifyEvent& handler) {
  if (!handler) return;
  const TNotifyEvent run = handler;  // the handler may replace the event it was attached to
  try {
    run();
  } catch (const std::exception& e) {
    ui_.MessageBox(MessageBoxRequest{e.what(), ui_.ApplicationTitle(), MessageIcon::Error,
                                     MessageButtons::Ok});
  }
}

void Ttract1f::Click(const std::string& name) {
  TMenuItem* item = FindMenuItem(name);
  // Unknown names, disabled items and submenu headers do nothing, so only enabled leaves run.
  if (item == nullptr || !item->Enabled || !item->Items.empty()) return;
  Run(item->OnClick);
}

void Ttract1f::Exit1Click() {
  // The flag is set even when no front end listens, so CloseRequested still reports the request.
  closeRequested_ = true;
  if (OnCloseRequest) OnCloseRequest();
}

void Ttract1f::Web1Click() {
  // A page the system cannot open shows nothing.
  ui_.OpenUrl(platform::ui::FileUrl(platform::os::ExpandPath(shippedFolder + kGuideFileName)));
}

void Ttract1f::FactFinder21Click() { ui_.OpenUrl(kFactFinderUrl); }

void Ttract1f::RadioButton1Click() {
  int index = RadioGroup1.ItemIndex;
  // Indexes 0 to 2 map to grids 1 to 3 (index 2 shows Grid 3); index 3 or -1 leaves the visible
  // grid as it was.
  if (index >= 0 && index <= 2) visibleGrid_ = index + 1;
}

int Ttract1f::CheckedView() const { return visibleGrid_; }

platform::grid::ReportGrid& Ttract1f::CheckedGrid() { return Grid(visibleGrid_); }

std::vector<int> Ttract1f::SelectedEntries() const {
  std::vector<int> selected;
  for (int i = 0; i < ListBox1.Count(); ++i) {
    // Selected is read for each of the Count entries in turn, so the result is ascending.
    if (ListBox1.Selected[static_cast<size_t>(i)]) selected.push_back(i);
  }
  return selected;
}

void Ttract1f::Year1Click() {
  if (OnShowOptions) OnShowOptions();
}

void Ttract1f::About1Click() {
  if (OnShowAbout) OnShowAbout();
}

}  // namespace app
