// Saving the grids: CSV and RTF of the checked view, the fixed HTML page of Grid 3 line by line,
// and the HTML batch: its folder, its file names (distinct also where entries share their first
// 11 characters) and its progress instead of a message per page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/codepage/codepage.h"
#include "tests/app/app_fixture.h"
#include "tests/app/dbf_reader.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testsupport::ReadFileText;

// The table an independent RTF reader (unrtf, from the system packages) finds in a file: the
// cell texts of each row, as it converts them to HTML (entities decoded, blanks trimmed).
std::vector<std::vector<std::string>> RtfTable(const std::string& rtf, const std::string& html) {
  // unrtf writes letters outside ASCII as HTML entities; python's html module decodes them.
  const std::string cmd = "unrtf --html '" + rtf + "' 2>/dev/null | " + AGEMILL_PYTHON +
                          " -c 'import html,sys; sys.stdout.write(html.unescape(sys.stdin.read()))' > '" +
                          html + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  const std::string text = ReadFileText(html);
  std::vector<std::vector<std::string>> rows;
  size_t pos = 0;
  while ((pos = text.find("<tr>", pos)) != std::string::npos) {
    const size_t end = text.find("</tr>", pos);
    std::vector<std::string> cells;
    size_t c = pos;
    while ((c = text.find("<td>", c)) != std::string::npos && c < end) {
      const size_t close = text.find("</td>", c);
      std::string cell = text.substr(c + 4, close - c - 4);
      const size_t first = cell.find_first_not_of(' ');
      cells.push_back(first == std::string::npos ? "" : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
      c = close;
    }
    rows.push_back(cells);
    pos = end;
  }
  return rows;
}

class ExportTest : public apptest::DatasetTest {
 protected:
  void SetUp() override {
    std::vector<apptest::FfArea> areas = apptest::SampleAreas();
    // two tracts whose entries share their first 11 characters (14001001020)
    areas.push_back(apptest::MakeArea("140", "01001020300", "Census Tract 203, Do\xF1" "a Ana", 8));
    CreateAndOpen(areas);
  }
  void View(int v) {
    w->RadioGroup1.ItemIndex = v - 1;
    w->RadioButton1Click();
  }
  void Go(const std::vector<int>& entries) {
    w->Button3Click();
    for (int e : entries) w->ListBox1.Selected[static_cast<size_t>(e)] = true;
    w->Button2Click();
  }
  // The HTML page's lines without their CR LF ends.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t end = text.find("\r\n", pos);
      EXPECT_NE(end, std::string::npos) << "a line without CR LF";
      if (end == std::string::npos) break;
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 2;
    }
    return lines;
  }
};

TEST_F(ExportTest, CsvAndRtfOfTheCheckedView) {
  Go({1, 6});  // the second area's name is not plain ASCII
  for (int view = 1; view <= 3; ++view) {
    SCOPED_TRACE(view);
    View(view);
    const std::string g = "g" + std::to_string(view);
    ui.QueueSaveFile(dir.file(g));  // typed without extension: the dialog adds it
    ui.ExpectMessage("done.");
    ASSERT_TRUE(w->SaveAsGrid1Click());
    auto request = ui.FileDialogs().back().request;
    EXPECT_EQ(request.title, "Save Grid" + std::to_string(view) + " to CSV");
    EXPECT_EQ(request.fileName, g + ".csv");
    EXPECT_EQ(request.filter, "CSV files (*.csv)|*.csv");
    EXPECT_EQ(request.defaultExt, "csv");
    EXPECT_EQ(request.initialDir, Folder());
    EXPECT_EQ(ReadFileText(dir.file(g + ".csv")), w->Grid(view).ToCSV());

    ui.QueueSaveFile(dir.file(g));
    ui.ExpectMessage("done.");
    ASSERT_TRUE(w->SaveGrid2As1Click());
    request = ui.FileDialogs().back().request;
    EXPECT_EQ(request.title, "Save Grid" + std::to_string(view) + " to RTF");
    EXPECT_EQ(request.fileName, g + ".rtf");
    EXPECT_EQ(request.filter, "RTF files (*.rtf)|*.rtf");
    EXPECT_EQ(ReadFileText(dir.file(g + ".rtf")), w->Grid(view).ToRTF());
  }
  // An independent reader sees one table with the grid's cells (the cells a merge covers empty;
  // it leaves rows without any text out, so those are compared without them).
  for (int view = 1; view <= 3; ++view) {
    SCOPED_TRACE(view);
    const platform::grid::ReportGrid& grid = w->Grid(view);
    std::vector<std::vector<std::string>> expected;
    for (int r = 0; r < grid.RowCount(); ++r) {
      std::vector<std::string> row;
      bool any = false;
      for (int c = 0; c < grid.ColCount(); ++c) {
        const auto m = grid.MergeAt(c, r);
        const bool covered = m && (m->col != c || m->row != r);
        std::string text = covered ? "" : apptest::TrimLeft(apptest::TrimRight(grid.Cell(c, r)));
        text = platform::codepage::AnsiToUtf8(text);
        for (size_t at; (at = text.find("  ")) != std::string::npos;) text.erase(at, 1);
        any = any || !text.empty();
        row.push_back(text);
      }
      if (any) expected.push_back(row);
    }
    auto table = RtfTable(dir.file("g" + std::to_string(view) + ".rtf"), dir.file("g.html"));
    std::erase_if(table, [](const std::vector<std::string>& row) {
      return std::all_of(row.begin(), row.end(), [](const std::string& c) { return c.empty(); });
    });
    EXPECT_EQ(table, expected);
  }
  // the grid's counts arrive in the CSV quoted, as they hold commas
  const std::string csv = ReadFileText(dir.file("g1.csv"));
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "Kestrelon Agemill,,,,,,");
  // cancelled dialogs write nothing
  ui.QueueSaveFile(std::nullopt);
  EXPECT_FALSE(w->SaveAsGrid1Click());
  ui.QueueSaveFile(std::nullopt);
  EXPECT_FALSE(w->SaveGrid2As1Click());
}

TEST_F(ExportTest, TheHtmlPageOfGrid3) {
  View(1);
  ui.ExpectMessage("Not available this version.");
  EXPECT_FALSE(w->SaveGridtoHTML1Click());
  View(3);
  for (size_t areas : {1u, 2u, 5u}) {
    SCOPED_TRACE(areas);
    std::vector<int> entries;
    for (size_t i = 0; i < areas; ++i) entries.push_back(static_cast<int>(i));
    Go(entries);
    const std::string file = dir.file("page" + std::to_string(areas) + ".htm");
    ui.QueueSaveFile(file);
    ASSERT_TRUE(w->SaveGridtoHTML1Click());
    EXPECT_EQ(ui.FileDialogs().back().request.fileName, "g3.htm");
    EXPECT_EQ(ui.FileDialogs().back().request.filter, "HTML files (*.htm)|*.htm");
    EXPECT_EQ(w->StatusText(), "Saved to file: " + file);
    const std::vector<std::string> lines = Lines(ReadFileText(file));
    const platform::grid::ReportGrid& g = w->grid3;
    ASSERT_EQ(lines.size(), 11u + 4 + 2 + 54 * 2 + 4);
    EXPECT_EQ(lines[0], "<HTML>");
    EXPECT_EQ(lines[1], "<HEAD> ");
    EXPECT_EQ(lines[2], "<TITLE>Multicultural Gender by Age Group Demographic Profile</TITLE> ");
    EXPECT_EQ(lines[8], "</HEAD>    ");
    EXPECT_EQ(lines[9], "<BODY >");
    EXPECT_EQ(lines[10],
              "<table width=700 cellspacing=0 cellpadding=1 border=1 style=\"text-indent:0;\">");
    EXPECT_EQ(lines[11], "<tr><td class=\"ws8b\" width=700 colspan=7>Kestrelon Agemill");
    EXPECT_EQ(lines[12], "</td></tr>");
    EXPECT_EQ(lines[15], "<tr><td class=\"ws8b\" width=220>Area Name/Code->");
    // the three area headers and the closing of row 2 on one line
    std::string headers;
    for (int j = 1; j <= 3; ++j) {
      headers += "</td><td class=\"ws8b\" width=160 align=left colspan=2>" + g.Cell(2 * j - 1, 2);
    }
    EXPECT_EQ(lines[16], headers + "</td></tr>");
    // row 3: the total block's header, bold on beige, no indent
    EXPECT_EQ(lines[17], "<tr><td class=\"ws8b\" width=220 bgcolor=\"beige\"><b>Total Population</b>");
    // row 4: the total block's age row, indented one step before its own two blanks
    EXPECT_EQ(lines[19], "<tr><td class=\"ws8b\" width=220> &nbsp;   Age 0-0 years");
    std::string row4;
    for (int j = 1; j <= 3; ++j) {
      row4 += "</td><td class=\"ws8b\" width=100 align=right>" + g.Cell(2 * j - 1, 4) +
              "</td><td class=\"ws8b\" width=60 align=right>" + g.Cell(2 * j, 4);
    }
    EXPECT_EQ(lines[20], row4 + "</td></tr>");
    // row 9: block A's header, one step
    EXPECT_EQ(lines[29], "<tr><td class=\"ws8b\" width=220 bgcolor=\"beige\"> &nbsp; <b>White alone</b>");
    // row 12: a per-gender age row of block A, three steps
    EXPECT_EQ(lines[35], "<tr><td class=\"ws8b\" width=220> &nbsp; &nbsp; &nbsp;     Age 0-0 years");
    EXPECT_THAT(lines[lines.size() - 4], HasSubstr("Data source: <a href="));
    EXPECT_THAT(lines[lines.size() - 4], HasSubstr("target=_blank>Census 2010 Summary File 1</a>"));
    EXPECT_THAT(lines[lines.size() - 3], HasSubstr("Additional information: <a href="));
    EXPECT_EQ(lines[lines.size() - 2], "</table>");
    EXPECT_EQ(lines[lines.size() - 1], "</body></html> ");
    if (areas == 1) {
      EXPECT_THAT(lines[16], HasSubstr("colspan=2></td><td class=\"ws8b\" width=160 align=left "
                                       "colspan=2></td></tr>"));
    }
    if (areas == 2) {
      EXPECT_THAT(lines[16], HasSubstr("Summary for Areas"));
    }
    if (areas == 5) {
      EXPECT_THAT(lines[16], ::testing::Not(HasSubstr("Summary for Areas")));
    }
  }
  ui.QueueSaveFile(std::nullopt);
  EXPECT_FALSE(w->SaveGridtoHTML1Click());
}

TEST_F(ExportTest, TheHtmlBatchWritesOnePagePerEntryWithDistinctNames) {
  View(3);
  const std::string out = dir.file("pages");
  fs::create_directories(out);
  w->settings.optfile2 = out;
  ui.QueueFolder(out);
  ui.ExpectMessage("7 pages written to " + out + "/. 2 entries share the first 11 characters of "
                   "an earlier entry; their pages have names ending in -2, -3 and so on.");
  ASSERT_TRUE(w->HTMLBatch1Click());
  EXPECT_EQ(ui.FolderDialogs().back(), out);  // starts at the output folder setting
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"f04001.htm", "f05001001.htm", "f05001003.htm",
                                              "f05002013.htm", "f14001001020-2.htm",
                                              "f14001001020-3.htm", "f14001001020.htm"}));
  // the first page of a shared name keeps the plain name; each page is its own area's
  EXPECT_THAT(ReadFileText(out + "/f14001001020.htm"), HasSubstr("Census Tract 201"));
  EXPECT_THAT(ReadFileText(out + "/f14001001020-2.htm"), HasSubstr("Census Tract 202"));
  EXPECT_THAT(ReadFileText(out + "/f14001001020-3.htm"), HasSubstr("Census Tract 203"));
  // the last entry stays selected; progress was shown in a window, not in messages
  EXPECT_EQ(w->SelectedEntries(), std::vector<int>{6});
  ASSERT_FALSE(ui.ProgressSurfaces().empty());
  EXPECT_EQ(ui.ProgressSurfaces().back()->caption, "HTML Batch");
  EXPECT_EQ(ui.ProgressSurfaces().back()->text, "7 of 7");
  EXPECT_EQ(w->BatchPages(), 7);
  EXPECT_EQ(w->BatchSharedNames(), 2);

  // a cancelled folder dialog writes nothing; another view writes nothing and says so once
  ui.QueueFolder(std::nullopt);
  EXPECT_FALSE(w->HTMLBatch1Click());
  View(1);
  ui.ExpectMessage("Not available this version.");
  EXPECT_FALSE(w->HTMLBatch1Click());
  // without an output folder setting the dialog starts in the program folder
  View(3);
  w->settings.optfile2.clear();
  ui.QueueFolder(std::nullopt);
  w->HTMLBatch1Click();
  EXPECT_EQ(ui.FolderDialogs().back(), Folder());
}

}  // namespace

namespace {

TEST_F(ExportTest, SaveProfileAsHtmlWritesThePyramidAndIndicatorsOfTheCurrentEntry) {
  ui.ExpectMessage("Select an area in the list first.");
  EXPECT_FALSE(w->SaveProfileHTML1Click());
  w->ListBox1.ItemIndex = 6;  // the tract with a name outside ASCII
  w->racecombo.ItemIndex = 2;
  ui.QueueSaveFile(dir.file("profile"));
  ASSERT_TRUE(w->SaveProfileHTML1Click());
  const std::string page = ReadFileText(dir.file("profile.html"));
  EXPECT_THAT(page, HasSubstr("<meta charset=\"utf-8\"/>"));
  EXPECT_THAT(page, HasSubstr("Census Tract 203, Do\xC3\xB1" "a Ana"));
  EXPECT_THAT(page, HasSubstr("Black alone"));
  EXPECT_EQ(std::count(page.begin(), page.end(), '<') > 42, true);
  size_t bars = 0;
  for (size_t at = 0; (at = page.find("<rect class=", at)) != std::string::npos; ++at) ++bars;
  EXPECT_EQ(bars, 42u);
  // a cancelled dialog writes nothing
  ui.QueueSaveFile(std::nullopt);
  EXPECT_FALSE(w->SaveProfileHTML1Click());
}

}  // namespace
