// The table computation behind a double-click on the list and "Go": for every selected area,
// Grid 1 (population by single year of age), Grid 2 (by age group) for the chosen race, and
// Grid 3 (the multicultural gender-by-age profile of all nine iterations), each area a pair of
// count and percentage columns, with a summary pair when more than one area is shown. An area
// whose record is missing leaves that record's cells empty and is named once at the end: it never
// shows another area's figures.
#include <algorithm>
#include <array>
#include <fstream>
#include <string_view>
#include <unordered_map>

#include "app/tract1/ax_layout.h"
#include "app/tract1/number_format.h"
#include "app/tract1/tract1.h"
#include "engine/util/texts.h"
#include "platform/os/exception.h"

namespace app {
namespace {

using platform::grid::ReportGrid;

constexpr int kGrid1Rows = 110;
constexpr int kGrid2Rows = 40;
constexpr int kGrid3Rows = 60;
constexpr const char* kSummaryHeader = "Summary for Areas";
constexpr const char* kTotalPopulation = "Total Population";

// A Grid 2 row: its label and the age-category fields L it sums.
struct GroupRow {
  int row;
  const char* label;
  int firstL, lastL;
};
constexpr GroupRow kGroupRows[] = {
    {4, " 0 - 4 years", 6, 10},        {5, " 5 - 9 years", 11, 15},
    {6, "10 -14 years", 16, 20},       {7, "15 -19 years", 21, 25},
    {8, "20 -24 years", 26, 30},       {9, "25 -29 years", 31, 35},
    {10, "30 -34 years", 36, 40},      {11, "35 -39 years", 41, 45},
    {12, "40 -44 years", 46, 50},      {13, "45 -49 years", 51, 55},
    {14, "50 -54 years", 56, 60},      {15, "55 -59 years", 61, 65},
    {16, "60 -64 years", 66, 70},      {17, "65 -69 years", 71, 75},
    {18, "70 -74 years", 76, 80},      {19, "75 -79 years", 81, 85},
    {20, "80 -84 years", 86, 90},      {21, "85 -89 years", 91, 95},
    {22, "90 -94 years", 96, 100},     {23, "95 -99 years", 101, 105},
    {24, "100-104 years", 106, 106},   {25, "105-109 years", 107, 107},
    {26, "110 years or more", 108, 108}, {28, " 5 -17 years", 11, 23},
    {29, "18 -24 years", 24, 30},      {30, "18 -34 years", 24, 40},
    {32, "65 years or more", 71, 108}, {33, "75 years or more", 81, 108},
    {34, "85 years or more", 91, 108},
};
constexpr int kGroupCount = static_cast<int>(std::size(kGroupRows));

// Grid 3's blocks after the total block: race code and header label; block k (from 1) has its
// header in row 6k + 3.
constexpr const char* kBlockLabels[kIterationCount] = {
    kTotalPopulation,           "White alone",       "Black alone",
    "Am Indian/Al Native alone", "Asian alone",       "Native Hawaiian OPI alone",
    "Other Race alone",         "Two or More Races", "Hispanic"};

std::string Grid1Label(int row) {
  if (row == 3) return kTotalPopulation;
  if (row == 4) return "Under 1 year";
  if (row == 5) return "1 year";
  if (row <= 103) return std::to_string(row - 4) + " years";
  if (row == 104) return "100-104 years";
  if (row == 105) return "105-109 years";
  return "110+ years";
}

// The area header of a list entry: the geographic code without its "." characters, then the
// entry's text from character 15 without trailing blanks.
std::string AreaHeader(const std::string& entry) {
  std::string code = entry.substr(std::min<size_t>(3, entry.size()), kGeocodeWidth);
  code.erase(std::remove(code.begin(), code.end(), '.'), code.end());
  const std::string rest = entry.size() > 14 ? entry.substr(14) : std::string();
  return code + morvane::TrimRight(rest);
}

// The key prefix of an entry: its text up to its first blank.
std::string KeyPrefix(const std::string& entry) { return entry.substr(0, entry.find(' ')); }

void SetPair(ReportGrid& g, int k, int row, double count, double percentBase, bool percent) {
  g.SetCell(2 * k - 1, row, FormatCount(count));
  if (percent && percentBase > 0) g.SetCell(2 * k, row, FormatPercent(count * 100 / percentBase));
}

void SetHeader(ReportGrid& g, int col, const std::string& text) {
  g.SetCell(col, 2, text);
  g.MergeCells(col, 2, 2, 1);
}

}  // namespace

void Ttract1f::ListBox1DblClick() { ComputeTables(false); }

void Ttract1f::SelectFromGeographyList() {
  std::ifstream in(settings.optfile3, std::ios::binary);
  if (settings.optfile3.empty() || !in) {
    throw platform::Exception("Cannot open the geography list file \"" + settings.optfile3 + "\"");
  }
  std::vector<std::string> prefixes;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 4, "####") == 0) break;
    prefixes.push_back(line.substr(0, 11));
  }
  if (in.bad()) throw platform::Exception("Cannot read " + settings.optfile3);
  std::unordered_multimap<std::string, int> byPrefix;
  byPrefix.reserve(ListBox1.Items.size());
  for (int i = 0; i < ListBox1.Count(); ++i) {
    byPrefix.emplace(ListBox1.Items[static_cast<size_t>(i)].substr(0, 11), i);
  }
  for (const std::string& prefix : prefixes) {
    auto [from, to] = byPrefix.equal_range(prefix);
    for (auto it = from; it != to; ++it) ListBox1.Selected[static_cast<size_t>(it->second)] = true;
  }
}

void Ttract1f::ComputeTables(bool fromBatch) {
  // 1. Save the selection when asked (not for every entry of a batch).
  if (savetofile1.Checked && !fromBatch) {
    platform::ui::FileDialogRequest request;
    request.defaultExt = "txt";
    request.filter = "TXT files (*.txt)|*.txt";
    request.fileName = "*.txt";
    request.initialDir = programFolder;
    if (const std::optional<std::string> file = ui_.SaveFileDialog(request)) {
      const std::vector<int> selected = SelectedEntries();
      if (!selected.empty()) {
        std::string text;
        for (int i : selected) text += ListBox1.Items[static_cast<size_t>(i)] + "\r\n";
        text += "####\r\n";
        std::ofstream out(*file, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())).flush()) {
          throw platform::Exception("Cannot write " + *file);
        }
      }
      ui_.ShowMessage("done.");
    }
  }
  // 2. Nothing selected: select the areas of the geography list file.
  if (ListBox1.SelCount() == 0) SelectFromGeographyList();
  // 3. The gender word.
  static constexpr const char* kGenderWords[] = {"Total", "Male", "Female"};
  genderWord = kGenderWords[std::clamp(Radiogroup2.ItemIndex, 0, 2)];

  const std::string raceCode = racecombo.Text().empty() ? " " : racecombo.Text().substr(0, 1);
  const std::string raceLabel = racecombo.Text().size() > 2 ? racecombo.Text().substr(2) : "";
  const std::vector<int> selected = SelectedEntries();
  const int n = static_cast<int>(selected.size());
  // Every area takes two columns of every grid: past a limit the grids would take more memory
  // than a desktop has and minutes to fill. Such a choice is refused before anything changes.
  if (n > kMaxAreasShown) {
    ui_.ShowMessage(morvane::Trim(FormatCount(n)) + " areas are selected; the grids show at most " +
                    morvane::Trim(FormatCount(kMaxAreasShown)) +
                    " at a time. Select fewer areas (Tools > HTML Batch and agemill profile work "
                    "through every area).");
    return;
  }
  const int cols = 2 * n + 3;

  // 4. The three layouts; 5. Grid 1's row labels.
  LayoutReportGrid(grid1, cols, kGrid1Rows,
                   "Grid 1: " + genderWord + " Population Single Year of Age - Census 2010 - " +
                       raceLabel);
  LayoutReportGrid(grid2, cols, kGrid2Rows, "Grid 2: Population by Age Group -- Census 2010");
  LayoutReportGrid(grid3, cols, kGrid3Rows,
                   "Grid 3: Multicultural Gender by Age Group Demographic Profile -- Census 2010");
  for (int row = 4; row <= 106; ++row) grid1.SetCell(0, row, Grid1Label(row));
  for (const GroupRow& g : kGroupRows) grid2.SetCell(0, g.row, g.label);
  const int lo = settings.age1(), hi = settings.age2();
  const std::string range = settings.age1Text() + "-" + settings.age2Text() + " years";
  for (int k = 0; k < kIterationCount; ++k) {
    const int r = 6 * k + 3;
    grid3.SetCell(0, r, kBlockLabels[k]);
    grid3.SetCell(0, r + 1, "  Age " + range);
    grid3.SetCell(0, r + 2, "  Male ");
    grid3.SetCell(0, r + 3, "    Age " + range);
    grid3.SetCell(0, r + 4, "  Female ");
    grid3.SetCell(0, r + 5, "    Age " + range);
  }

  // The fields' names, read once: values are read by name with GetFieldNum.
  std::array<std::string, kFirstCellField + kCellCount> names;
  for (int f = kFirstCellField; f < kFirstCellField + kCellCount; ++f) names[f] = dbf1.Field(f);
  auto value = [&](int field) { return dbf1.GetFieldNum(names[static_cast<size_t>(field)]); };

  double ST = 0;
  std::array<double, kLastAgeField + 1> SV{};
  std::array<double, kGrid3Rows> B{};
  missing_.clear();
  // Each missing record is named once, though Grid 3 looks for it again.
  auto NoteMissing = [this](const std::string& record) {
    if (std::find(missing_.begin(), missing_.end(), record) == missing_.end()) {
      missing_.push_back(record);
    }
  };
  std::string p;
  int k = 0;
  for (int entry : selected) {
    ++k;
    const std::string& text = ListBox1.Items[static_cast<size_t>(entry)];
    p = KeyPrefix(text);
    SetStatusText("Getting ... [" + p + raceCode + "]");
    const std::string h = AreaHeader(text);

    // Grids 1 and 2: the record of the chosen race.
    SetHeader(grid1, 2 * k - 1, h);
    SetHeader(grid2, 2 * k - 1, h);
    grid1.SetCell(0, 3, kTotalPopulation);
    grid2.SetCell(0, 3, kTotalPopulation);
    if (dbf1.Find(p + raceCode)) {
      const double total = value(kTotalField);
      ST += total;
      for (ReportGrid* g : {&grid1, &grid2}) {
        g->SetCell(2 * k - 1, 3, FormatCount(total));
        g->SetCell(2 * k, 3, FormatPercent(100));
      }
      std::array<double, kGroupCount> groups{};
      for (int L = kFirstAgeField; L <= kLastAgeField; ++L) {
        const double v = value(L) + value(L + kFemaleOffset);
        SV[static_cast<size_t>(L)] += v;
        SetPair(grid1, k, L - 2, v, total, true);
        for (int gi = 0; gi < kGroupCount; ++gi) {
          if (L >= kGroupRows[gi].firstL && L <= kGroupRows[gi].lastL) groups[gi] += v;
        }
      }
      for (int gi = 0; gi < kGroupCount; ++gi) {
        SetPair(grid2, k, kGroupRows[gi].row, groups[gi], total, true);
      }
    } else {
      const int it = static_cast<int>(std::string_view(kRaceCodes).find(raceCode[0]));
      NoteMissing(p + " " + (it <= 0 ? std::string("Total Population")
                                     : raceCode + " " + kBlockLabels[it]));
    }

    // Grid 3: every iteration of the area.
    SetHeader(grid3, 2 * k - 1, h);
    grid3.SetCell(0, 3, kTotalPopulation);
    double T = 0;
    for (int block = 0; block < kIterationCount; ++block) {
      const int r = block == 0 ? 3 : 6 * block + 3;
      if (!dbf1.Find(p + kRaceCodes[block])) {
        NoteMissing(p + " " + (block == 0 ? std::string("Total Population")
                                          : std::string(1, kRaceCodes[block]) + " " +
                                                kBlockLabels[block]));
        continue;
      }
      double male = 0, female = 0;
      for (int a = lo; a <= hi; ++a) {
        male += value(a + kFirstAgeField);
        female += value(a + kFirstAgeField + kFemaleOffset);
      }
      const double counts[6] = {value(kTotalField), male + female,          value(kMaleTotalField),
                                male,               value(kFemaleTotalField), female};
      if (block == 0) {
        T = counts[0];
        grid3.SetCell(2 * k - 1, 3, FormatCount(T));
        grid3.SetCell(2 * k, 3, FormatPercent(100));
        B[3] += T;
      } else {
        SetPair(grid3, k, r, counts[0], T, true);
        B[static_cast<size_t>(r)] += counts[0];
      }
      for (int i = 1; i < 6; ++i) {
        SetPair(grid3, k, r + i, counts[i], T, true);
        B[static_cast<size_t>(r + i)] += counts[i];
      }
    }
    if ((k & 0xFF) == 0) ui_.ProcessMessages();  // many areas take a while
  }

  // 7. The summary pair.
  if (n > 1) {
    const int m = n;
    for (ReportGrid* g : {&grid1, &grid2, &grid3}) {
      SetHeader(*g, 2 * m + 1, kSummaryHeader);
    }
    for (ReportGrid* g : {&grid1, &grid2}) {
      g->SetCell(2 * m + 1, 3, FormatCount(ST));
      g->SetCell(2 * m + 2, 3, FormatPercent(100));
    }
    for (int L = kFirstAgeField; L <= kLastAgeField; ++L) {
      SetPair(grid1, m + 1, L - 2, SV[static_cast<size_t>(L)], ST, true);
    }
    for (const GroupRow& g : kGroupRows) {
      double sum = 0;
      for (int L = g.firstL; L <= g.lastL; ++L) sum += SV[static_cast<size_t>(L)];
      SetPair(grid2, m + 1, g.row, sum, ST, true);
    }
    grid3.SetCell(2 * m + 1, 3, FormatCount(B[3]));
    grid3.SetCell(2 * m + 2, 3, FormatPercent(100));
    for (int row = 4; row <= 56; ++row) SetPair(grid3, m + 1, row, B[static_cast<size_t>(row)], B[3], true);
  }

  // 8. The last area shown.
  SetStatusText("Last area displayed ... [" + p + raceCode + "]");
  if (!missing_.empty() && !fromBatch) {
    std::string message = "These records are not in the dataset; their cells are left empty:";
    for (const std::string& m : missing_) message += "\n" + m;
    ui_.ShowMessage(message);
  }
}

}  // namespace app
