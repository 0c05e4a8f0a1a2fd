// File > Open and the geography list: the list of areas a dataset gives, the refusals, an index
// that is missing or damaged being built again, and the list tools (find, select all, clear, sort,
// the race list).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/codepage/codepage.h"
#include "tests/app/app_fixture.h"
#include "tests/app/dbf_reader.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class OpenTest : public apptest::DatasetTest {};

const std::vector<std::string> kSampleEntries = {
    // index order: summary level, then code
    "04001......... Alabama",
    "05001001...... Autauga County, Alabama",
    "05001003...... Baldwin County, Alabama",
    "05002013...... Aleutians East Borough, Alaska",
    "14001001020100 Census Tract 201, Autauga County, Alabama",
    "14001001020200 Census Tract 202, Autauga County, Alabama",
};

// Beyond the list itself, the test checks the state an open leaves. Nothing is selected and the
// table is active. The status bar shows the path and the Total Population filter. Grids 1 and 2
// are reset to two rows with the prompt. The last dialog recorded is an open dialog for *.dbf that
// starts in Folder().
TEST_F(OpenTest, ListsOneEntryPerAreaInIndexOrder) {
  const std::string path = CreateAndOpen(apptest::SampleAreas());
  EXPECT_EQ(w->ListBox1.Items, kSampleEntries);
  EXPECT_TRUE(w->ListBox1.Visible);
  EXPECT_EQ(w->ListBox1.SelCount(), 0);
  EXPECT_TRUE(w->dbf1.Active());
  EXPECT_EQ(w->datasetFileName, path);
  EXPECT_EQ(w->StatusText(), path + " ... filter:    Total Population");
  for (int g : {1, 2}) {
    EXPECT_EQ(w->Grid(g).RowCount(), 2);
    EXPECT_EQ(w->Grid(g).Cell(0, 1), "Dataset open; select geography using listbox at left ...");
  }
  // Grid 3 is not reset by an open
  EXPECT_EQ(w->grid3.Cell(0, 1),
            "No dataset open; File>Open to use existing dataset or File>Create to create new "
            "dataset");
  const auto& open = ui.FileDialogs().back();
  EXPECT_FALSE(open.save);
  EXPECT_EQ(open.request.fileName, "*.dbf");
  EXPECT_EQ(open.request.filter, "DBF files (*.dbf)");
  EXPECT_EQ(open.request.defaultExt, "dbf");
  EXPECT_EQ(open.request.initialDir, Folder());
}

// Three refusals are checked, each after an open dataset: a cancelled dialog, a file named
// PCT12.DBF in another folder or in either letter case, and a file that is not a .dbf. Each must
// make Open1Click return false with the table closed, yet the list keeps the old dataset's six
// entries.
TEST_F(OpenTest, RefusalsCloseTheOldDatasetAndKeepTheList) {
  const std::string path = CreateAndOpen(apptest::SampleAreas());
  testsupport::WriteFileText(dir.file("notes.txt"), "x");
  fs::create_directories(dir.file("other"));
  fs::copy_file(path, dir.file("other/PCT12.DBF"));
  struct Case {
    std::optional<std::string> chosen;
    const char* message;  // "" for none
  } cases[] = {
      {std::nullopt, ""},
      {dir.file("other/PCT12.DBF"), "File selected is reserved for AX use only."},
      {Folder() + "pct12.dbf", "File selected is reserved for AX use only."},
      {dir.file("notes.txt"), "Invalid file type."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.value_or("cancelled"));
    // Reopened for every case, so each refusal itself must close a dataset that was active.
    ASSERT_TRUE(Open(path));
    ui.QueueOpenFile(c.chosen);
    // An empty message means no message is expected, as for the cancelled dialog; the expectation
    // is registered before the click that shows it.
    if (*c.message) ui.ExpectMessage(c.message);
    EXPECT_FALSE(w->Open1Click());
    EXPECT_FALSE(w->dbf1.Active());
    EXPECT_EQ(w->ListBox1.Items, kSampleEntries);
  }
}

// The index ax.mdx is damaged three ways: removed, cut to 700 bytes, and overwritten with one
// repeated byte at its full length. After each damage, Open must build it again, so that the list
// and a keyed Find give the same results as before.
TEST_F(OpenTest, AMissingOrDamagedIndexIsBuiltAgain) {
  const std::string path = CreateAndOpen(apptest::SampleAreas());
  // Closed first so the index can be damaged while no open table holds it.
  w->dbf1.Close();
  // Only the size of the good index is used, so the overwritten file keeps its length and just its
  // contents are wrong.
  const testsupport::Bytes good = testsupport::ReadFileBytes(dir.file("ax.mdx"));
  struct Case {
    const char* what;
    std::function<void()> damage;
  } cases[] = {
      {"deleted", [&] { fs::remove(dir.file("ax.mdx")); }},
      {"cut short", [&] { fs::resize_file(dir.file("ax.mdx"), 700); }},
      {"overwritten", [&] {
         testsupport::WriteFileBytes(dir.file("ax.mdx"), testsupport::Bytes(good.size(), 0x5A));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.damage();
    ASSERT_TRUE(Open(path));
    EXPECT_EQ(w->ListBox1.Items, kSampleEntries);
    // The key is summary level, dot-padded code and a space; the record found must be Baldwin's,
    // whose geocode field holds "01003" padded with six dots to 11 characters.
    EXPECT_TRUE(w->dbf1.Find("05001003...... "));
    EXPECT_EQ(w->dbf1.GetFieldStr("geocode"), "01003......");
    w->dbf1.Close();
  }
}

// Each case starts with every entry selected. The double click must deselect all, select only the
// first entry containing the text and scroll it to the top. The match is case-sensitive and can be
// anywhere in the entry. For example, "0200" occurs first in entry 5, because entry 4 ends
// "020100". Empty text finds nothing. Focus ends on RadioGroup1 either way.
TEST_F(OpenTest, FindInListSelectsTheFirstEntryHoldingTheText) {
  CreateAndOpen(apptest::SampleAreas());
  struct Case {
    const char* text;
    int found;  // -1: "Not found."
  } cases[] = {
      {"1400", 4},              // at the start of an entry...
      {"0200", 5},              // ...or anywhere in it
      {"Baldwin", 2},
      {"baldwin", -1},          // case counts
      {"Alabama", 0},
      {"", -1},
      {"14001001020200 Census", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    w->Button1Click();  // everything selected before: find deselects all first
    // Focus is put on the list first, so the check on RadioGroup1 shows that the find moved it.
    w->SetFocus("ListBox1");
    w->Edit1.Text = c.text;
    if (c.found < 0) ui.ExpectMessage("Not found.");
    w->Edit1DblClick();
    if (c.found >= 0) {
      EXPECT_EQ(w->SelectedEntries(), std::vector<int>{c.found});
      EXPECT_EQ(w->ListBox1.TopIndex, c.found);
    } else {
      EXPECT_EQ(w->ListBox1.SelCount(), 0);
    }
    EXPECT_EQ(w->FocusedControl(), "RadioGroup1");
  }
}

// TopIndex is set away from 0 before select all (Button1Click) and before clear (Button3Click), so
// the scroll back to the top that each does is visible. Race item 8 changes only the status filter
// text and the focus; the list keeps all six entries.
TEST_F(OpenTest, SelectAllClearAndTheRaceList) {
  const std::string path = CreateAndOpen(apptest::SampleAreas());
  w->ListBox1.TopIndex = 4;
  w->Button1Click();
  EXPECT_EQ(w->ListBox1.SelCount(), 6);
  EXPECT_EQ(w->ListBox1.TopIndex, 0);
  w->ListBox1.TopIndex = 3;
  w->Button3Click();
  EXPECT_EQ(w->ListBox1.SelCount(), 0);
  EXPECT_EQ(w->ListBox1.TopIndex, 0);
  w->racecombo.ItemIndex = 8;
  w->Run(w->racecombo.OnChange);
  EXPECT_EQ(w->StatusText(), path + " ... filter: H-Hispanic");
  EXPECT_EQ(w->FocusedControl(), "RadioGroup1");
  EXPECT_EQ(w->ListBox1.Count(), 6);  // the race does not restrict the list
}

// Sorting orders entries by summary level and then by name. So within level 050, Aleutians East
// Borough (code 02013) comes before Autauga (01001). Every entry is padded to 95 characters: 3 for
// the level, 11 for the code, 1 space and 80 for the name. The sort drops the selection, closes
// dbfa and leaves $$listbox.dbf with six records and its index.
TEST_F(OpenTest, SortListboxOrdersBySummaryLevelAndName) {
  CreateAndOpen(apptest::SampleAreas());
  w->ListBox1.Selected[1] = true;
  w->SortListbox1Click();
  std::vector<std::string> trimmed;
  for (const std::string& e : w->ListBox1.Items) {
    EXPECT_EQ(e.size(), 3u + 11u + 1u + 80u) << e;  // padded to the sort table's widths
    trimmed.push_back(apptest::TrimRight(e));
  }
  EXPECT_THAT(trimmed, ElementsAre("04001......... Alabama",
                                   "05002013...... Aleutians East Borough, Alaska",
                                   "05001001...... Autauga County, Alabama",
                                   "05001003...... Baldwin County, Alabama",
                                   "14001001020100 Census Tract 201, Autauga County, Alabama",
                                   "14001001020200 Census Tract 202, Autauga County, Alabama"));
  EXPECT_EQ(w->ListBox1.SelCount(), 0);  // selections are lost
  EXPECT_FALSE(w->dbfa.Active());
  EXPECT_EQ(apptest::ReadRawTable(Folder() + "$$listbox.dbf").records.size(), 6u);
  EXPECT_TRUE(fs::exists(Folder() + "$$listbox.mdx"));
  // the padded entries still work as keys of the grids
  w->ListBox1.Selected[2] = true;
  w->Button2Click();
  EXPECT_EQ(w->grid1.Cell(1, 2), "01001 Autauga County, Alabama");
  // sorting needs no open dataset, and sorts again from what the list holds
  w->dbf1.Close();
  w->SortListbox1Click();
  EXPECT_EQ(w->ListBox1.Count(), 6);
}

}  // namespace
