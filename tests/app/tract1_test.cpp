// The main window's logic: its set-up, the menu and the left panel as built, the shell's
// handlers, the report layout convention, and the program start around the window.
#include "app/tract1/tract1.h"

#include <gtest/gtest.h>

#include <tuple>

#include "app/tract1/program.h"
#include "engine/util/errors.h"
#include "platform/os/exception.h"
#include "platform/ui/file_dialogs.h"
#include "tests/app/app_fixture.h"

namespace {

using app::Ttract1f;
using platform::grid::Alignment;
using platform::grid::MergedRange;
using platform::grid::ReportGrid;
using platform::ui::MessageIcon;

class Tract1Test : public apptest::AppTest {};

// Set-up happens on the first FormShow and not in the constructor. With no settings file, the
// settings stay empty and zero, grid 1 is the one shown, focus goes to the view group, and no
// message box is raised.
TEST_F(Tract1Test, SetUpWithoutSettingsFile) {
  Ttract1f w(ui);
  EXPECT_FALSE(w.SetUpDone());
  w.FormShow();
  EXPECT_TRUE(w.SetUpDone());
  EXPECT_EQ(w.programFolder, Folder());
  EXPECT_EQ(w.settings.optfile3, "");
  EXPECT_EQ(w.settings.age1(), 0);
  EXPECT_EQ(w.settings.age2(), 0);
  EXPECT_EQ(w.StatusText(), "No AX dataset open; use File>Open to start ...");
  EXPECT_EQ(ui.StatusText(), w.StatusText());  // shown on the status line too
  EXPECT_EQ(w.VisibleGrid(), 1);
  EXPECT_TRUE(w.GridVisible(1));
  EXPECT_FALSE(w.GridVisible(2));
  EXPECT_FALSE(w.GridVisible(3));
  EXPECT_EQ(w.FocusedControl(), "RadioGroup1");
  EXPECT_EQ(w.genderWord, "Total");
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(Tract1Test, SetUpReadsTheSettingsFileOfTheProgramFolder) {
  // The settings file sits in the program folder that the fixture provides. The age2 value is
  // written in hex, so it reads back as 17 (0x11), which shows that the reader accepts a 0x
  // prefix.
  testsupport::WriteFileText(dir.file("agemill.ini"),
                             "[Folders]\nOptfile3=/x/geo.txt\nage1=5\nage2=0x11\nDatabase1=3\n");
  Ttract1f w(ui);
  w.FormShow();
  EXPECT_EQ(w.settings.optfile3, "/x/geo.txt");
  EXPECT_EQ(w.settings.age1Text(), "5");
  EXPECT_EQ(w.settings.age2Text(), "17");
  EXPECT_EQ(w.settings.database1, 3);

  // the set-up runs once: a second show changes nothing
  testsupport::WriteFileText(dir.file("agemill.ini"), "[Folders]\nage1=9\n");
  // The status text is changed before the second show, so a set-up that ran again would overwrite
  // it. Finding "busy" still there, along with age1 still 5, proves the set-up ran once.
  w.SetStatusText("busy");
  w.FormShow();
  EXPECT_EQ(w.settings.age1(), 5);
  EXPECT_EQ(w.StatusText(), "busy");
}

TEST_F(Tract1Test, EveryGridStartsInTheMessageState) {
  Ttract1f w(ui);
  w.FormShow();
  // Column 0 is 120 wide, and the other six columns alternate 80 and 60.
  const int widths[] = {120, 80, 60, 80, 60, 80, 60};
  for (int g = 1; g <= 3; ++g) {
    SCOPED_TRACE("grid " + std::to_string(g));
    const ReportGrid& grid = w.Grid(g);
    EXPECT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.ColCount(), 7);
    for (int c = 0; c < 7; ++c) EXPECT_EQ(grid.ColWidth(c), widths[c]);
    EXPECT_EQ(grid.RowHeight(0), 17);
    EXPECT_EQ(grid.RowHeight(1), 17);
    EXPECT_EQ(grid.Cell(0, 0), "Kestrelon Agemill");
    EXPECT_EQ(grid.Cell(0, 1),
              "No dataset open; File>Open to use existing dataset or File>Create to create new "
              "dataset");
    // Each title row is a single range merged across all seven columns, which is why columns 1 to
    // 6 of both rows stay empty.
    EXPECT_EQ(grid.Merges(), (std::vector<MergedRange>{{0, 0, 7, 1}, {0, 1, 7, 1}}));
    for (int c = 1; c < 7; ++c) {
      EXPECT_EQ(grid.Cell(c, 0), "");
      EXPECT_EQ(grid.Cell(c, 1), "");
    }
  }
  // Grids are numbered 1 to 3, so grid 4 throws instead of returning a grid.
  EXPECT_THROW(w.Grid(4), std::out_of_range);
}

TEST_F(Tract1Test, LeftPanelAfterSetUp) {
  Ttract1f w(ui);
  w.FormShow();
  EXPECT_EQ(w.RadioGroup1.Caption, "View/Grid");
  EXPECT_EQ(w.RadioGroup1.Items, (std::vector<std::string>{"1-Single year", "2-Grouped",
                                                           "3-Multicultural", "4-Projections"}));
  // Only "4-Projections" is disabled, and ItemIndex 0 keeps "1-Single year" selected.
  EXPECT_EQ(w.RadioGroup1.ItemEnabled, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(w.RadioGroup1.ItemIndex, 0);
  EXPECT_TRUE(w.RadioGroup1.Enabled);

  // the gender group is disabled as a whole, so "Total" stays selected
  EXPECT_EQ(w.Radiogroup2.Caption, "Gender");
  EXPECT_EQ(w.Radiogroup2.Items, (std::vector<std::string>{"Total", "Male", "Female"}));
  EXPECT_EQ(w.Radiogroup2.ItemIndex, 0);
  EXPECT_FALSE(w.Radiogroup2.Enabled);
  // The gender group has no click handler, so it has nothing to do even if it were enabled.
  EXPECT_FALSE(w.Radiogroup2.OnClick);

  EXPECT_EQ(w.racecombo.Label, "Race/Ethnicity");
  ASSERT_EQ(w.racecombo.Items.size(), 9u);
  EXPECT_EQ(w.racecombo.ItemIndex, 0);
  EXPECT_EQ(w.racecombo.Text(), "   Total Population");
  EXPECT_EQ(w.racecombo.Items[3], "C-Am Indian/Al Native alone ");
  EXPECT_EQ(w.racecombo.Items[8], "H-Hispanic");

  // Each entry pairs a control with its expected name and hint. An empty hint means the control
  // shows none.
  struct Expect {
    const app::TControl* control;
    const char* name;
    const char* hint;
  } controls[] = {
      {&w.Button3, "Button3", "Clear selections"},
      {&w.Button1, "Button1", "Select all items in listbox"},
      {&w.Button2, "Button2", ""},
      {&w.Edit1, "Edit1", "dbl-click to find matches"},
      {&w.savetofile1, "savetofile1", "... save selections to file"},
      {&w.ListBox1, "ListBox1", ""},
  };
  for (const Expect& e : controls) {
    EXPECT_EQ(e.control->Name, e.name);
    EXPECT_EQ(e.control->Hint, e.hint) << e.name;
  }
  EXPECT_EQ(w.Button3.Caption, "Clear");
  EXPECT_EQ(w.Button1.Caption, "SelectAll");
  EXPECT_EQ(w.Button2.Caption, "Go");
  EXPECT_EQ(w.Edit1.Label, "Find in List");
  EXPECT_EQ(w.Edit1.Text, "14015003001903");
  EXPECT_EQ(w.savetofile1.Caption, "Save to File");
  EXPECT_FALSE(w.savetofile1.Checked);
  EXPECT_EQ(w.ListBox1.Count(), 0);

  // LeftPanelControls gives the controls in the panel's own order, so the order here is part of
  // what is tested.
  std::vector<std::string> order;
  for (const app::TControl* c : w.LeftPanelControls()) order.push_back(c->Name);
  EXPECT_EQ(order, (std::vector<std::string>{"RadioGroup1", "Radiogroup2", "racecombo", "Button3",
                                             "Button1", "Button2", "Edit1", "savetofile1",
                                             "ListBox1"}));
}

TEST_F(Tract1Test, MenuItemsWithTheirCaptionsAndStates) {
  // No FormShow is called here, because the menu already exists once the constructor has run.
  Ttract1f w(ui);
  struct Expect {
    const char* menu;
    const char* menuCaption;
    std::vector<std::tuple<std::string, std::string, bool>> items;  // name, caption, enabled
  } menus[] = {
      {"File1", "&File",
       {{"Load1", "&Create AX Dataset", true},
        {"Open1", "&Open AX Dataset", true},
        {"N1", "-", false},
        {"SaveAsGrid1", "&SaveGrid as CSV", true},
        {"SaveGridtoHTML1", "SaveGrid as HTML", true},
        {"SaveGrid2As1", "SaveGrid as RTF", true},
        {"SaveProfileHTML1", "Save profile as HTML", true},
        {"N2", "-", false},
        {"Exit1", "&Exit", true}}},
      {"Tools1", "&Tools",
       {{"HTMLBatch1", "HTML Batch", true}, {"Specifications1", "&Specifications", false}}},
      {"Options1", "&Options",
       {{"Year1", "Set &Options", true}, {"SortListbox1", "&Sort Listbox", true}}},
      {"Help1", "&Help",
       {{"Web1", "&Web", true}, {"FactFinder21", "&FactFinder2", true}, {"About1", "&About", true}}},
  };
  ASSERT_EQ(w.MainMenu1.size(), 4u);
  for (size_t m = 0; m < 4; ++m) {
    const app::TMenuItem& menu = w.MainMenu1[m];
    EXPECT_EQ(menu.Name, menus[m].menu);
    EXPECT_EQ(menu.Caption, menus[m].menuCaption);
    EXPECT_TRUE(menu.Enabled);
    ASSERT_EQ(menu.Items.size(), menus[m].items.size()) << menu.Name;
    for (size_t i = 0; i < menu.Items.size(); ++i) {
      const auto& [name, caption, enabled] = menus[m].items[i];
      EXPECT_EQ(menu.Items[i].Name, name);
      EXPECT_EQ(menu.Items[i].Caption, caption);
      EXPECT_EQ(menu.Items[i].Enabled, enabled) << name;
      // A separator is an item whose caption is "-". Every separator listed above is also
      // disabled.
      EXPECT_EQ(menu.Items[i].IsSeparator(), caption == "-");
    }
  }
  EXPECT_EQ(w.FindMenuItem("FactFinder21")->Caption, "&FactFinder2");
  // An unknown name gives nullptr rather than throwing.
  EXPECT_EQ(w.FindMenuItem("nothing"), nullptr);
}

TEST_F(Tract1Test, HelpMenuOpensTheGuideAndTheCensusSite) {
  Ttract1f w(ui);
  w.FormShow();
  w.Click("FactFinder21");
  w.Click("Web1");
  ASSERT_EQ(ui.OpenedUrls().size(), 2u);
  EXPECT_EQ(ui.OpenedUrls()[0], "https://data.census.gov/");
  // The guide is opened as a file URL built from the share folder, second in the order of the
  // clicks.
  EXPECT_EQ(ui.OpenedUrls()[1], platform::ui::FileUrl(ShareFolder() + "guide.html"));

  // a page the system cannot open shows nothing
  ui.SetOpenUrlResult(false);
  // With the URL opener reporting failure, clicking Web1 neither throws nor raises a message box.
  w.Click("Web1");
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(Tract1Test, ExitAsksTheFrontEndToCloseAndDisabledItemsDoNothing) {
  Ttract1f w(ui);
  w.FormShow();
  int closes = 0;
  w.OnCloseRequest = [&] { ++closes; };
  // None of these clicks acts: a disabled item, a top-level menu, a separator, and a name with no
  // item.
  for (const char* name : {"Specifications1", "File1", "N1", "unknown"}) {
    w.Click(name);
  }
  EXPECT_EQ(closes, 0);
  EXPECT_FALSE(w.CloseRequested());
  // Only Exit1 fires OnCloseRequest, and it also sets CloseRequested. The window itself does not
  // close.
  w.Click("Exit1");
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(w.CloseRequested());
}

TEST_F(Tract1Test, TheViewGroupShowsExactlyOneGrid) {
  Ttract1f w(ui);
  w.FormShow();
  struct Case {
    int item;
    int visible;
  } cases[] = {{1, 2}, {2, 3}, {0, 1}, {3, 1} /* "4-Projections" has no action */};
  for (const Case& c : cases) {
    w.RadioGroup1.ItemIndex = c.item;
    // The handler is run through Run, the same path that the shell's handlers take.
    w.Run(w.RadioGroup1.OnClick);
    EXPECT_EQ(w.VisibleGrid(), c.visible) << c.item;
    int shown = 0;
    // Each visible grid adds 1 to the sum, so a total of 1 means exactly one grid is shown.
    for (int g = 1; g <= 3; ++g) shown += w.GridVisible(g);
    EXPECT_EQ(shown, 1);
  }
}

TEST_F(Tract1Test, AHandlersErrorIsShownAndEndsOnlyThatHandler) {
  Ttract1f w(ui);
  // The fixture has to be told about a message before it appears.
  ui.ExpectMessage("Cannot open file \"/x/geo.txt\". No such file or directory");
  int after = 0;
  // Run catches the exception and shows its text as an error box. The handler ends there, but the
  // window carries on.
  w.Run([] { throw platform::Exception("Cannot open file \"/x/geo.txt\". No such file or directory"); });
  w.Run([&] { ++after; });
  // An empty handler does nothing and shows no message.
  w.Run({});
  EXPECT_EQ(after, 1);
  ASSERT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::Error);
  // Error boxes are captioned with the application name, "Agemill".
  EXPECT_EQ(ui.Messages()[0].caption, "Agemill");
}

TEST(ReportLayout, ReportTablesFollowTheConvention) {
  ReportGrid g;
  g.SetCell(0, 0, "old");
  g.MergeCells(3, 2, 2, 1);
  // The layout replaces the earlier contents and merges. The old text in cell (0,0) and the merge
  // at (3,2) are both gone afterwards.
  app::LayoutReportGrid(g, 5, 110, "Grid 1: title");
  EXPECT_EQ(g.ColCount(), 5);
  EXPECT_EQ(g.RowCount(), 110);
  EXPECT_EQ(g.Cell(0, 0), "Kestrelon Agemill");
  EXPECT_EQ(g.Cell(0, 1), "Grid 1: title");
  EXPECT_EQ(g.Cell(0, 2), "Area Name/Code->");
  // Only the two title merges remain, each spanning 7 columns even though the grid now has only 5.
  EXPECT_EQ(g.Merges(), (std::vector<MergedRange>{{0, 0, 7, 1}, {0, 1, 7, 1}}));
  const int widths[] = {120, 80, 60, 80, 60};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(g.ColWidth(c), widths[c]);
  for (int r : {0, 1, 3, 50, 109}) EXPECT_EQ(g.RowHeight(r), 17) << r;
  // Row 2 holds the column headers, so it is 40 high and word-wrapped, while every other row is
  // 17.
  EXPECT_EQ(g.RowHeight(2), 40);
  struct Cell {
    int col, row;
    Alignment align;
    bool wrap;
  } cells[] = {
      {0, 0, Alignment::Left, false},  {4, 1, Alignment::Left, false},
      {0, 2, Alignment::Left, true},   {3, 2, Alignment::Left, true},
      {0, 3, Alignment::Left, false},  {0, 109, Alignment::Left, false},
      {1, 3, Alignment::Right, false}, {4, 109, Alignment::Right, false},
  };
  // Column 0 and rows 0 to 2 are left-aligned. Data cells from column 1 and row 3 onward are
  // right-aligned.
  for (const Cell& c : cells) {
    EXPECT_EQ(g.CellAlignment(c.col, c.row), c.align) << c.col << "," << c.row;
    EXPECT_EQ(g.CellWordWrap(c.col, c.row), c.wrap) << c.col << "," << c.row;
  }
  // no areas: 3 columns, the titles still merge across 7
  app::LayoutReportGrid(g, 3, 40, "t");
  // MergeAt finds the range that covers column 2 of row 0, which is the title merge starting at
  // column 0.
  EXPECT_EQ(g.MergeAt(2, 0), (MergedRange{0, 0, 7, 1}));
}

TEST_F(Tract1Test, TheEnginesMessageBoxesGoThroughTheUiPort) {
  // ProgramStartup sets the application title and sends the engine's message boxes to this UI
  // port.
  app::ProgramStartup(ui);
  EXPECT_EQ(ui.ApplicationTitle(), "Agemill");
  // The fake answers this message with Ok, and the engine receives that answer as kIdOk.
  ui.ExpectMessage("Error # 215 (No database in use)", platform::ui::MessageResult::Ok);
  int button = morvane::EngineMessageBox("Error # 215 (No database in use)", "Program halted.",
                                         morvane::kMbOk | morvane::kMbIconError);
  EXPECT_EQ(button, morvane::kIdOk);
  ASSERT_EQ(ui.Messages().size(), 1u);
  // The engine's second argument becomes the caption of the box, and kMbIconError becomes the
  // error icon.
  EXPECT_EQ(ui.Messages()[0].caption, "Program halted.");
  EXPECT_EQ(ui.Messages()[0].icon, MessageIcon::Error);
  // After shut-down, engine message boxes no longer reach the port.
  app::ProgramShutdown();
  morvane::EngineMessageBox("after shut-down", "x", 0);  // no longer reaches the UI (stderr)
  // The count is still 1, so the message sent after shut-down never reached the UI.
  EXPECT_EQ(ui.Messages().size(), 1u);
}

}  // namespace
