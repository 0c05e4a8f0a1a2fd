// The three report grids, checked cell by cell against values computed from the download's own
// counts (never from the dataset), in the user's number formats; the selection and geography list
// files; and an area whose record is missing, which must never show another area's figures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/app/app_fixture.h"
#include "tests/app/dbf_reader.h"

namespace {

namespace fs = std::filesystem;
using apptest::FfArea;
using platform::grid::MergedRange;
using platform::grid::ReportGrid;
using ::testing::HasSubstr;

// The number formats written out independently: a count with thousands separators right-aligned
// in 12, a percentage n / d * 100 rounded half away from zero to two decimals, exactly.
std::string Count(int64_t v, char thousands = ',') {
  // Digits of the absolute value get a separator every three places from the right. k starts at
  // size - 3 and stops above 0, so no separator leads. For example, 1234567 gives k = 4 →
  // "1234,567", then k = 1 → "1,234,567", then k = -2 ends the loop.
  std::string digits = std::to_string(v < 0 ? -v : v);
  for (int k = static_cast<int>(digits.size()) - 3; k > 0; k -= 3) digits.insert(k, 1, thousands);
  if (v < 0) digits.insert(0, 1, '-');
  // Left-padded to 12 characters, so "1,234,567" gets three spaces; longer text is not cut.
  return std::string(digits.size() < 12 ? 12 - digits.size() : 0, ' ') + digits;
}
std::string Pct(int64_t n, int64_t d, char decimal = '.') {
  // Computes round(n * 10000 / d) hundredths, with halves rounded up, by adding d before dividing
  // by 2d. For example, n = 1, d = 20000 is exactly 0.5 hundredth: (20000 + 20000) / 40000 = 1,
  // giving "0.01". Callers pass d > 0 only; a zero total gets an empty cell instead.
  const int64_t hundredths = (n * 10000 * 2 + d) / (2 * d);  // half away from zero, n >= 0
  std::string text = std::to_string(hundredths / 100) + decimal;
  const int64_t cents = hundredths % 100;
  // Cents below 10 get a leading zero, so 5 hundredths shows as "0.05".
  text += (cents < 10 ? "0" : "") + std::to_string(cents);
  return std::string(text.size() < 12 ? 12 - text.size() : 0, ' ') + text;
}

// Grid 2's rows: the age-category fields L each sums.
struct Group {
  // row is the Grid 2 row, and first..last is an inclusive range of age-category numbers L, where
  // L = age + 6. For example, {4, 6, 10} is ages 0 to 4.
  int row, first, last;
  const char* label;
};
// Rows 4 to 26 cover disjoint ranges, with 100 and over one category each. Rows 28 to 34 are
// overlapping totals over the same categories. Rows 27 and 31 have no group.
const Group kGroups[] = {
    {4, 6, 10, " 0 - 4 years"},     {5, 11, 15, " 5 - 9 years"},  {6, 16, 20, "10 -14 years"},
    {7, 21, 25, "15 -19 years"},    {8, 26, 30, "20 -24 years"},  {9, 31, 35, "25 -29 years"},
    {10, 36, 40, "30 -34 years"},   {11, 41, 45, "35 -39 years"}, {12, 46, 50, "40 -44 years"},
    {13, 51, 55, "45 -49 years"},   {14, 56, 60, "50 -54 years"}, {15, 61, 65, "55 -59 years"},
    {16, 66, 70, "60 -64 years"},   {17, 71, 75, "65 -69 years"}, {18, 76, 80, "70 -74 years"},
    {19, 81, 85, "75 -79 years"},   {20, 86, 90, "80 -84 years"}, {21, 91, 95, "85 -89 years"},
    {22, 96, 100, "90 -94 years"},  {23, 101, 105, "95 -99 years"}, {24, 106, 106, "100-104 years"},
    {25, 107, 107, "105-109 years"}, {26, 108, 108, "110 years or more"},
    {28, 11, 23, " 5 -17 years"},   {29, 24, 30, "18 -24 years"}, {30, 24, 40, "18 -34 years"},
    {32, 71, 108, "65 years or more"}, {33, 81, 108, "75 years or more"},
    {34, 91, 108, "85 years or more"},
};

// v(L) of an area's iteration: male plus female count of age category L.
int64_t V(const FfArea& a, int it, int L) { return a.Field(it, L) + a.Field(it, L + 104); }

// areas holds the counts the dataset was created from. Every expected cell is computed from them.
class TablesTest : public apptest::DatasetTest {
 protected:
  void SetUp() override {
    areas = apptest::SampleAreas();
    // an area whose counts are all 0
    FfArea empty = apptest::MakeArea("050", "01005", "Barbour County, Alabama", 0);
    // MakeArea with seed 0 still gives nonzero counts, since ages below 100 add a constant, so
    // each iteration's cells are cleared by hand.
    for (auto& cells : empty.cells) cells.fill(0);
    areas.push_back(empty);
    CreateAndOpen(areas);
  }
  // The area of list entry `entry`.
  const FfArea& AreaOf(int entry) const {
    // An entry matches an area when its first three characters equal the summary level in id1 and
    // the code follows at offset 3. For codes shorter than 11 characters, the next character must
    // be a padding dot, so a short code cannot match the start of a longer one. Throws when no
    // area matches.
    const std::string& e = w->ListBox1.Items[static_cast<size_t>(entry)];
    for (const FfArea& a : areas) {
      if (e.compare(3, a.geocode.size(), a.geocode) == 0 && e.substr(0, 3) == a.id1.substr(0, 3) &&
          (a.geocode.size() == 11 || e[3 + a.geocode.size()] == '.')) {
        return a;
      }
    }
    throw std::runtime_error("no area for " + e);
  }
  // Clears the selection first, so only `entries` are shown.
  void Go(const std::vector<int>& entries) {
    w->Button3Click();
    for (int e : entries) w->ListBox1.Selected[static_cast<size_t>(e)] = true;
    w->Button2Click();
  }
  int Entry(const std::string& prefix) const {
    for (int i = 0; i < w->ListBox1.Count(); ++i) {
      // rfind with position 0 tests whether the entry starts with the prefix.
      if (w->ListBox1.Items[static_cast<size_t>(i)].rfind(prefix, 0) == 0) return i;
    }
    throw std::runtime_error("no entry " + prefix);
  }

  // Checks Grid 1 and Grid 2 for the areas of `entries` and iteration `it`.
  void ExpectGrids12(const std::vector<int>& entries, int it, const std::string& raceLabel) {
    const int n = static_cast<int>(entries.size());
    const ReportGrid& g1 = w->grid1;
    const ReportGrid& g2 = w->grid2;
    // Column 0 holds labels. Area k has its count in column 2k-1 and its percentage in column 2k.
    // Two more columns follow for the summary, which are present even for one area, where they
    // stay empty.
    ASSERT_EQ(g1.ColCount(), 2 * n + 3);
    ASSERT_EQ(g1.RowCount(), 110);
    ASSERT_EQ(g2.ColCount(), 2 * n + 3);
    ASSERT_EQ(g2.RowCount(), 40);
    EXPECT_EQ(g1.Cell(0, 0), "Kestrelon Agemill");
    EXPECT_EQ(g1.Cell(0, 1),
              "Grid 1: Total Population Single Year of Age - Census 2010 - " + raceLabel);
    EXPECT_EQ(g2.Cell(0, 1), "Grid 2: Population by Age Group -- Census 2010");
    EXPECT_EQ(g1.MergeAt(0, 1), (MergedRange{0, 1, 7, 1}));
    EXPECT_EQ(g1.Cell(0, 2), "Area Name/Code->");
    EXPECT_EQ(g1.Cell(0, 3), "Total Population");
    EXPECT_EQ(g1.Cell(0, 4), "Under 1 year");
    EXPECT_EQ(g1.Cell(0, 5), "1 year");
    EXPECT_EQ(g1.Cell(0, 6), "2 years");
    EXPECT_EQ(g1.Cell(0, 103), "99 years");
    EXPECT_EQ(g1.Cell(0, 104), "100-104 years");
    EXPECT_EQ(g1.Cell(0, 105), "105-109 years");
    EXPECT_EQ(g1.Cell(0, 106), "110+ years");
    EXPECT_EQ(g1.Cell(0, 107), "");
    for (const Group& gr : kGroups) EXPECT_EQ(g2.Cell(0, gr.row), gr.label);
    EXPECT_EQ(g2.Cell(0, 27), "");
    // ST sums the selected areas' totals, and SV[L] sums category L over them; SV is sized 109 so
    // index 108 fits.
    int64_t ST = 0;
    std::vector<int64_t> SV(109, 0);
    for (int k = 1; k <= n; ++k) {
      const FfArea& a = AreaOf(entries[static_cast<size_t>(k - 1)]);
      SCOPED_TRACE(a.name);
      const int64_t total = a.Field(it, 4);
      ST += total;
      std::string code = a.geocode;
      const std::string entry = w->ListBox1.Items[static_cast<size_t>(entries[k - 1])];
      EXPECT_EQ(g1.Cell(2 * k - 1, 2), code + " " + a.name);
      EXPECT_EQ(g1.MergeAt(2 * k - 1, 2), (MergedRange{2 * k - 1, 2, 2, 1}));
      EXPECT_EQ(g2.Cell(2 * k - 1, 2), code + " " + a.name);
      for (const ReportGrid* g : {&g1, &g2}) {
        EXPECT_EQ(g->Cell(2 * k - 1, 3), Count(total));
        // The total row's percentage is 100.00 even for an area whose total is 0, while its other
        // percentages are empty.
        EXPECT_EQ(g->Cell(2 * k, 3), "      100.00");
      }
      for (int L = 6; L <= 108; ++L) {
        const int64_t v = V(a, it, L);
        SV[static_cast<size_t>(L)] += v;
        // Category L is in row L - 2. For example, L = 6 (under 1 year) is row 4, and L = 108 is
        // row 106.
        EXPECT_EQ(g1.Cell(2 * k - 1, L - 2), Count(v)) << "row " << L - 2;
        EXPECT_EQ(g1.Cell(2 * k, L - 2), total > 0 ? Pct(v, total) : "") << "row " << L - 2;
      }
      for (const Group& gr : kGroups) {
        int64_t sum = 0;
        for (int L = gr.first; L <= gr.last; ++L) sum += V(a, it, L);
        EXPECT_EQ(g2.Cell(2 * k - 1, gr.row), Count(sum)) << gr.label;
        EXPECT_EQ(g2.Cell(2 * k, gr.row), total > 0 ? Pct(sum, total) : "") << gr.label;
      }
    }
    const int m = n;
    if (n > 1) {
      for (const ReportGrid* g : {&g1, &g2}) {
        EXPECT_EQ(g->Cell(2 * m + 1, 2), "Summary for Areas");
        EXPECT_EQ(g->MergeAt(2 * m + 1, 2), (MergedRange{2 * m + 1, 2, 2, 1}));
        EXPECT_EQ(g->Cell(2 * m + 1, 3), Count(ST));
        EXPECT_EQ(g->Cell(2 * m + 2, 3), "      100.00");
      }
      for (int L = 6; L <= 108; ++L) {
        EXPECT_EQ(g1.Cell(2 * m + 1, L - 2), Count(SV[static_cast<size_t>(L)]));
        EXPECT_EQ(g1.Cell(2 * m + 2, L - 2), ST > 0 ? Pct(SV[static_cast<size_t>(L)], ST) : "");
      }
      for (const Group& gr : kGroups) {
        int64_t sum = 0;
        for (int L = gr.first; L <= gr.last; ++L) sum += SV[static_cast<size_t>(L)];
        EXPECT_EQ(g2.Cell(2 * m + 1, gr.row), Count(sum));
        EXPECT_EQ(g2.Cell(2 * m + 2, gr.row), ST > 0 ? Pct(sum, ST) : "");
      }
    } else {
      // With one area, the summary columns stay empty.
      EXPECT_EQ(g1.Cell(3, 2), "");
    }
  }

  // Checks Grid 3 for the areas of `entries` with ages lo..hi.
  void ExpectGrid3(const std::vector<int>& entries, int lo, int hi) {
    const int n = static_cast<int>(entries.size());
    const ReportGrid& g = w->grid3;
    ASSERT_EQ(g.RowCount(), 60);
    ASSERT_EQ(g.ColCount(), 2 * n + 3);
    EXPECT_EQ(g.Cell(0, 1),
              "Grid 3: Multicultural Gender by Age Group Demographic Profile -- Census 2010");
    const std::string range = std::to_string(lo) + "-" + std::to_string(hi) + " years";
    const char* labels[] = {"Total Population", "White alone", "Black alone",
                            "Am Indian/Al Native alone", "Asian alone",
                            "Native Hawaiian OPI alone", "Other Race alone",
                            "Two or More Races", "Hispanic"};
    // B[row] sums that row's counts over all selected areas, for the summary columns.
    std::vector<int64_t> B(60, 0);
    for (int block = 0; block < 9; ++block) {
      // Block b starts at row 6b + 3, with one block per iteration. For example, block 2 covers
      // rows 15 to 20. The six rows are: total, both sexes aged lo..hi, male total, male aged
      // lo..hi, female total, female aged lo..hi.
      const int r = 6 * block + 3;
      EXPECT_EQ(g.Cell(0, r), labels[block]);
      EXPECT_EQ(g.Cell(0, r + 1), "  Age " + range);
      EXPECT_EQ(g.Cell(0, r + 2), "  Male ");
      EXPECT_EQ(g.Cell(0, r + 3), "    Age " + range);
      EXPECT_EQ(g.Cell(0, r + 4), "  Female ");
      EXPECT_EQ(g.Cell(0, r + 5), "    Age " + range);
    }
    for (int k = 1; k <= n; ++k) {
      const FfArea& a = AreaOf(entries[static_cast<size_t>(k - 1)]);
      SCOPED_TRACE(a.name);
      // Every block's percentages divide by the iteration-0 total T, so only block 0's first row
      // is fixed at 100.00.
      const int64_t T = a.Field(0, 4);
      for (int block = 0; block < 9; ++block) {
        const int r = 6 * block + 3;
        int64_t male = 0, female = 0;
        // A male of age a is field a + 6 and a female field a + 110. With lo > hi the loop does
        // not run and both sums are 0.
        for (int age = lo; age <= hi; ++age) {
          male += a.Field(block, age + 6);
          female += a.Field(block, age + 110);
        }
        const int64_t counts[6] = {a.Field(block, 4), male + female, a.Field(block, 5),
                                   male,              a.Field(block, 109), female};
        for (int i = 0; i < 6; ++i) {
          B[static_cast<size_t>(r + i)] += counts[i];
          EXPECT_EQ(g.Cell(2 * k - 1, r + i), Count(counts[i])) << "row " << r + i;
          const std::string pct = (block == 0 && i == 0) ? "      100.00"
                                  : T > 0                ? Pct(counts[i], T)
                                                         : "";
          EXPECT_EQ(g.Cell(2 * k, r + i), pct) << "row " << r + i;
        }
      }
    }
    if (n > 1) {
      EXPECT_EQ(g.Cell(2 * n + 1, 2), "Summary for Areas");
      EXPECT_EQ(g.Cell(2 * n + 1, 3), Count(B[3]));
      EXPECT_EQ(g.Cell(2 * n + 2, 3), "      100.00");
      // Block 8 ends at row 6·8 + 3 + 5 = 56.
      for (int row = 4; row <= 56; ++row) {
        EXPECT_EQ(g.Cell(2 * n + 1, row), Count(B[static_cast<size_t>(row)])) << row;
        EXPECT_EQ(g.Cell(2 * n + 2, row), B[3] > 0 ? Pct(B[static_cast<size_t>(row)], B[3]) : "")
            << row;
      }
    }
  }

  std::vector<FfArea> areas;
};

TEST_F(TablesTest, OneTwoAndFiveAreas) {
  w->settings.SetAge1(0);
  w->settings.SetAge2(17);
  const std::vector<std::vector<int>> selections = {{1}, {1, 2}, {0, 1, 2, 3, 4}};
  // An unchanged message count means no grid update showed any message.
  const size_t messages = ui.Messages().size();
  for (const auto& s : selections) {
    SCOPED_TRACE(s.size());
    Go(s);
    ExpectGrids12(s, 0, " Total Population");
    ExpectGrid3(s, 0, 17);
    EXPECT_EQ(ui.Messages().size(), messages);
  }
  const std::string& last = w->ListBox1.Items[4];
  // The status names the last entry shown by its first 14 characters (level and padded code),
  // followed by the race code, which is a space for the total iteration.
  EXPECT_EQ(w->StatusText(), "Last area displayed ... [" + last.substr(0, 14) + " ]");
}

TEST_F(TablesTest, AnAreaWhoseTotalIsZero) {
  const int zero = Entry("05001005");  // listed after Autauga, so its columns are 3 and 4
  Go({zero, 1});
  // Columns follow list order, not selection order, so Autauga (entry 1) is first even though
  // Barbour was passed first.
  ExpectGrids12({1, zero}, 0, " Total Population");
  ExpectGrid3({1, zero}, 0, 0);
  EXPECT_EQ(w->grid1.Cell(3, 4), "           0");
  EXPECT_EQ(w->grid1.Cell(4, 4), "");
  EXPECT_EQ(w->grid1.Cell(4, 3), "      100.00");
}

// The race item index equals the iteration number. Grid 3 shows all nine blocks whatever race is
// chosen, but it follows the age range from the settings.
TEST_F(TablesTest, TheChosenRaceAndTheAgeRange) {
  struct Case {
    int raceItem, iteration, lo, hi;
    const char* label;
  } cases[] = {
      {8, 8, 5, 17, "Hispanic"},
      {1, 1, 0, 0, "White alone"},
      {3, 3, 20, 10, "Am Indian/Al Native alone "},  // low above high: no ages, sums 0
      {0, 0, 0, 100, " Total Population"},           // 100 takes the 100-104 category only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    w->racecombo.ItemIndex = c.raceItem;
    w->settings.SetAge1(c.lo);
    w->settings.SetAge2(c.hi);
    Go({2, 4});
    ExpectGrids12({2, 4}, c.iteration, c.label);
    ExpectGrid3({2, 4}, c.lo, c.hi);
    if (c.lo > c.hi) {
      // With lo > hi, the count is 0 and, because T > 0, its percentage is "0.00" rather than
      // empty.
      EXPECT_EQ(w->grid3.Cell(1, 4), "           0");
      EXPECT_EQ(w->grid3.Cell(2, 4), "        0.00");
    }
    const std::string code = std::string(1, " ABCDEFGH"[c.iteration]);
    EXPECT_EQ(w->StatusText(),
              "Last area displayed ... [" + w->ListBox1.Items[4].substr(0, 14) + code + "]");
  }
}

// Lines are matched against the first 11 characters of the entries, and reading stops at "####",
// so the Baldwin line after it is ignored. "14001001020" is the start of both tracts, so it
// selects both. The selection comes out in list order.
TEST_F(TablesTest, TheGeographyListFileSelectsWhenNothingIsSelected) {
  // Lines name areas by the first 11 characters of their entries: both Autauga tracts, then
  // Alabama; "####" ends the list.
  testsupport::WriteFileText(dir.file("geo.txt"),
                             "14001001020\r\n04001......\r\n####\r\n05001003...\r\n");
  w->settings.optfile3 = dir.file("geo.txt");
  w->Button3Click();
  w->Button2Click();
  const std::vector<int> expected = {0, Entry("14001001020100"), Entry("14001001020200")};
  EXPECT_EQ(w->SelectedEntries(), expected);
  ExpectGrids12(expected, 0, " Total Population");

  // a first line "####": nothing selected, 3 columns
  testsupport::WriteFileText(dir.file("none.txt"), "####\n05001001...\n");
  w->settings.optfile3 = dir.file("none.txt");
  w->Button3Click();
  w->Button2Click();
  EXPECT_EQ(w->grid1.ColCount(), 3);
  EXPECT_EQ(w->StatusText(), "Last area displayed ... [ ]");

  // a file that cannot be opened: an error, and no grid is changed
  w->settings.optfile3 = dir.file("missing.txt");
  const std::string before = w->grid1.ToCSV();
  ui.ExpectMessageContaining("missing.txt");
  // Run carries the click, and the error becomes the message registered above; the comparison of
  // grid 1's CSV text shows that no grid changed.
  w->Run([&] { w->Button2Click(); });
  EXPECT_EQ(w->grid1.ToCSV(), before);
}

// With savetofile1 checked, showing the grids first asks for a file. The selected entries are then
// written, one per line with CRLF, ending in "####". The extension txt is added to "picked". A
// cancelled dialog still shows the grids: one area gives 2·1 + 3 = 5 columns.
TEST_F(TablesTest, SaveToFileWritesTheSelectionAsAGeographyList) {
  w->savetofile1.Checked = true;
  ui.QueueSaveFile(dir.file("picked"));
  ui.ExpectMessage("done.");
  Go({1, 4});
  const auto& dialog = ui.FileDialogs().back();
  EXPECT_EQ(dialog.request.defaultExt, "txt");
  EXPECT_EQ(dialog.request.filter, "TXT files (*.txt)|*.txt");
  EXPECT_EQ(dialog.request.fileName, "*.txt");
  EXPECT_EQ(testsupport::ReadFileText(dir.file("picked.txt")),
            w->ListBox1.Items[1] + "\r\n" + w->ListBox1.Items[4] + "\r\n####\r\n");
  // the file is a valid geography list
  w->savetofile1.Checked = false;
  w->settings.optfile3 = dir.file("picked.txt");
  w->Button3Click();
  w->Button2Click();
  EXPECT_EQ(w->SelectedEntries(), (std::vector<int>{1, 4}));
  // a cancelled dialog goes on without writing
  w->savetofile1.Checked = true;
  ui.QueueSaveFile(std::nullopt);
  Go({2});
  EXPECT_EQ(w->grid1.ColCount(), 5);
}

TEST_F(TablesTest, AMissingRecordLeavesItsCellsEmptyAndIsNamed) {
  // Take the Baldwin County record of iteration B out of the index: its race byte becomes "Z".
  w->dbf1.Close();
  const std::string path = dir.file("ax.dbf");
  apptest::RawTable t = apptest::ReadRawTable(path);
  const size_t areaCount = areas.size();
  // Records go by iteration and then by area in file order. With 7 areas, Baldwin's iteration-B
  // record is 2·7 + 1 = 15.
  const size_t record = 2 * areaCount + 1;  // iteration B, second area (Baldwin)
  ASSERT_EQ(t.Text(record, "GEOCODE"), "01003......");
  testsupport::Bytes bytes = testsupport::ReadFileBytes(path);
  // The dBASE header keeps the header length in bytes 8-9 and the record length in bytes 10-11,
  // low byte first; the race is the record's last byte.
  const size_t headerLength = bytes[8] | (bytes[9] << 8), recordLength = bytes[10] | (bytes[11] << 8);
  bytes[headerLength + record * recordLength + recordLength - 1] = 'Z';
  testsupport::WriteFileBytes(path, bytes);
  // The index is removed so that Open builds it again from the changed record.
  fs::remove(dir.file("ax.mdx"));
  ASSERT_TRUE(Open(path));

  const int baldwin = Entry("05001003"), autauga = Entry("05001001");
  w->racecombo.ItemIndex = 2;  // B
  ui.ExpectMessage(
      "These records are not in the dataset; their cells are left empty:\n"
      "05001003...... B Black alone");
  Go({autauga, baldwin});
  // Baldwin's columns in Grids 1 and 2 hold nothing but its header; the summary is Autauga's.
  EXPECT_EQ(w->grid1.Cell(3, 2), "01003 Baldwin County, Alabama");
  for (int row = 3; row <= 106; ++row) {
    EXPECT_EQ(w->grid1.Cell(3, row), "") << row;
    EXPECT_EQ(w->grid1.Cell(4, row), "") << row;
  }
  const FfArea& a = AreaOf(autauga);
  EXPECT_EQ(w->grid1.Cell(5, 3), Count(a.Field(2, 4)));
  // Grid 3: Baldwin's block B is empty, its other blocks are its own
  for (int row = 15; row <= 20; ++row) EXPECT_EQ(w->grid3.Cell(3, row), "") << row;
  const FfArea& b = AreaOf(baldwin);
  EXPECT_EQ(w->grid3.Cell(3, 9), Count(b.Field(1, 4)));
  EXPECT_EQ(w->grid3.Cell(3, 21), Count(b.Field(3, 4)));

  // The profile panel names the missing record and shows no other area's figures.
  w->ListBox1.ItemIndex = baldwin;
  const app::Ttract1f::ProfileView missing = w->CurrentProfile();
  EXPECT_FALSE(missing.shown);
  EXPECT_TRUE(missing.rows.empty());
  EXPECT_EQ(missing.caption, "05001003 Baldwin County, Alabama \x97 Black alone: not in the dataset");
  w->racecombo.ItemIndex = 1;  // A: Baldwin's own record
  const app::Ttract1f::ProfileView found = w->CurrentProfile();
  ASSERT_TRUE(found.shown);
  const std::string total = Count(b.Field(1, 4));
  // The profile shows the count text without its left padding.
  EXPECT_EQ(found.rows.front().value, total.substr(total.find_first_not_of(' ')));
  EXPECT_EQ(found.pyramid.bars.size(), 42u);
}

TEST_F(TablesTest, GermanNumberFormats) {
  // The engine takes its separators from the user's language at start-up.
  w.reset();
  app::ProgramShutdown();
  apptest::ScopedEnv german("LC_ALL", "de_DE.UTF-8");
  app::ProgramStartup(ui);
  morvane::SetRaiseErrors(true);
  w = std::make_unique<app::Ttract1f>(ui);
  w->FormShow();
  ASSERT_TRUE(Open(dir.file("ax.dbf")));
  // an area big enough for thousands: the summary of every area
  w->Button1Click();
  w->Button2Click();
  int64_t total = 0;
  for (const FfArea& a : areas) total += a.Field(0, 4);
  const int m = w->ListBox1.Count();
  EXPECT_EQ(w->grid1.Cell(2 * m + 1, 3), Count(total, '.'));
  const int64_t under1 = [&] {
    int64_t s = 0;
    for (const FfArea& a : areas) s += V(a, 0, 6);
    return s;
  }();
  // The summary percentage of the under-1 row uses a comma as the decimal separator.
  EXPECT_EQ(w->grid1.Cell(2 * m + 2, 4), Pct(under1, total, ','));
  ui.QueueSaveFile(dir.file("de.csv"));
  ui.ExpectMessage("done.");
  w->SaveAsGrid1Click();
  // In the saved CSV, the percentage is quoted because it contains a comma.
  EXPECT_THAT(testsupport::ReadFileText(dir.file("de.csv")),
              HasSubstr(Count(total, '.') + ",\"      100,00\""));
}

}  // namespace

namespace {

TEST_F(TablesTest, TooManyAreasAreRefusedBeforeAnyGridChanges) {
  Go({1});
  const std::string before = w->grid1.ToCSV();
  // kMaxAreasShown + 1 made-up entries are added to the seven dataset entries. With a limit of
  // 10,000, select all then gives the 10,008 the message names.
  for (int i = 0; i <= app::Ttract1f::kMaxAreasShown; ++i) {
    w->ListBox1.Add("140990" + std::to_string(100000 + i) + " Made-up tract");
  }
  w->Button1Click();
  ui.ExpectMessage("10,008 areas are selected; the grids show at most 10,000 at a time. Select "
                   "fewer areas (Tools > HTML Batch and agemill profile work through every area).");
  w->Button2Click();
  EXPECT_EQ(w->grid1.ToCSV(), before);
}

}  // namespace
