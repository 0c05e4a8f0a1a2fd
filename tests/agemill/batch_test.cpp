// agemill create / list / report / html-batch as a script runs them: exit statuses, what goes to
// standard output and standard error, usage errors, and the files written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/app/factfinder_fixture.h"
#include "tests/cli/cli_run.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::ReadFileText;

// Each test runs the agemill executable as a separate process, with a fresh per-user folder (home)
// and a fresh working folder (dir).
class BatchTest : public ::testing::Test {
 protected:
  // AGEMILL_HOME points at the test's private temporary folder and AGEMILL_SHARE at the build's
  // shipped files. A run therefore never touches a real user folder.
  clitest::RunResult Agemill(const std::vector<std::string>& args) {
    return clitest::Run(AGEMILL_EXE, args,
                        {{"AGEMILL_HOME", home.path()}, {"AGEMILL_SHARE", AGEMILL_TEST_SHARE_DIR}});
  }
  // A dataset of the sample areas at <dir>/ax.dbf.
  std::string MakeDataset() {
    const std::string templ = dir.file("dl");
    apptest::WriteFactFinder(templ, apptest::SampleAreas());
    // A failed create only records a failure here; the path is returned anyway, and the caller's
    // later runs show the effect.
    const clitest::RunResult r = Agemill({"create", templ, dir.file("ax.dbf")});
    EXPECT_EQ(r.status, 0) << r.err;
    return dir.file("ax.dbf");
  }

  testsupport::TempDir home, dir;
};

TEST_F(BatchTest, CreateThenList) {
  const std::string templ = dir.file("dl");
  apptest::WriteFactFinder(templ, apptest::SampleAreas());
  clitest::RunResult r = Agemill({"create", templ, dir.file("ax.dbf")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(r.err, HasSubstr("agemill: done.\n"));
  // create writes an index file beside the .dbf, with the same stem.
  EXPECT_TRUE(fs::exists(dir.file("ax.mdx")));
  EXPECT_TRUE(fs::exists(home.file("$$temp.csv")));  // the work file in the per-user folder

  r = Agemill({"list", dir.file("ax.dbf")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "04001......... Alabama\n"
            "05001001...... Autauga County, Alabama\n"
            "05001003...... Baldwin County, Alabama\n"
            "05002013...... Aleutians East Borough, Alaska\n"
            "14001001020100 Census Tract 201, Autauga County, Alabama\n"
            "14001001020200 Census Tract 202, Autauga County, Alabama\n");
  // --sorted orders by name rather than key: the Alaska borough (key 05002013) comes right after
  // Alabama, ahead of the Alabama counties.
  r = Agemill({"list", dir.file("ax.dbf"), "--sorted"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("04001......... Alabama\n05002013...... Aleutians East Borough"));
}

// Each case gives the arguments, the exit status (2 for misuse of the command line, 1 for a run
// that fails on its input or files) and a piece of the standard error text. A failure must write
// nothing to standard output.
TEST_F(BatchTest, FailuresAndUsage) {
  const std::string ds = MakeDataset();
  testsupport::WriteFileText(dir.file("notes.txt"), "not a table\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{"create", dir.file("nothing"), dir.file("x.dbf")}, 1, "Required file not found: "},
      {{"create", dir.file("dl")}, 2, "usage:"},
      {{"list"}, 2, "list needs a dataset"},
      {{"list", dir.file("notes.txt")}, 1, "Invalid file type."},
      {{"list", ds, "--wrong"}, 2, "unknown option --wrong"},
      {{"report", ds}, 2, "one of --area KEY..., --geolist FILE and --all"},
      {{"report", ds, "--area", "05009999"}, 1, "area 05009999 is not in the dataset"},
      {{"report", ds, "--all", "--ages", "5-170"}, 2, "--ages takes LO-HI"},
      {{"report", ds, "--all", "--race", "Z"}, 2, "--race takes total or a letter A to H"},
      {{"report", ds, "--all", "-o", dir.file("x.htm")}, 2, "grid 3 only"},
      {{"html-batch", ds}, 2, "--out DIR"},
      {{"html-batch", ds, "--out", dir.file("notes.txt") + "/pages"}, 1, "Cannot create the folder"},
      {{"frobnicate"}, 2, "unknown command"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the command and its last argument, e.g. "list --wrong".
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args.back() : ""));
    const clitest::RunResult r = Agemill(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_EQ(r.out, "");
  }
  // Help is not an error: status 0, with the usage text on standard output rather than standard
  // error.
  const clitest::RunResult help = Agemill({"report", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, HasSubstr("agemill report DATASET.dbf"));
}

TEST_F(BatchTest, ReportWritesTheGridToStandardOutputOrAFile) {
  const std::string ds = MakeDataset();
  // the key with or without its padding; areas come in list order whatever the argument order
  clitest::RunResult r = Agemill({"report", ds, "--area", "05001003......", "--area", "05001001",
                                  "--grid", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The grid is CSV with CRLF line ends, written to standard output when there is no -o. Autauga
  // (05001001) comes first although it was named second.
  EXPECT_THAT(r.out, StartsWith("Kestrelon Agemill,,,,,,\r\nGrid 2: Population by Age Group -- "
                                "Census 2010,,,,,,\r\nArea Name/Code->,\"01001 Autauga County, "));
  EXPECT_THAT(r.out, HasSubstr("Summary for Areas"));

  // An HTML file needs grid 3 (see the "grid 3 only" case). The lowercase race letter "h" is
  // accepted.
  r = Agemill({"report", ds, "--all", "--grid", "3", "--ages", "5-17", "--race", "h", "-o",
               dir.file("all.htm")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(ReadFileText(dir.file("all.htm")), HasSubstr("Age 5-17 years"));

  // The output format follows the -o extension: .rtf gives an RTF document.
  r = Agemill({"report", ds, "--area", "04001", "-o", dir.file("state.rtf")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(ReadFileText(dir.file("state.rtf")), StartsWith("{\\rtf1"));

  // The geolist line is shorter than a full tract key. The report must still include tract 201.
  testsupport::WriteFileText(dir.file("geo.txt"), "14001001020\n");
  r = Agemill({"report", ds, "--geolist", dir.file("geo.txt"), "-o", dir.file("tracts.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(ReadFileText(dir.file("tracts.csv")), HasSubstr("020100 Census Tract 201"));
}

TEST_F(BatchTest, HtmlBatchWritesEveryPageIntoTheFolderGiven) {
  const std::string ds = MakeDataset();
  // the folder is made when it is not there, parents included
  const std::string folder = dir.file("out/pages");
  const clitest::RunResult r = Agemill({"html-batch", ds, "--out", folder, "--ages", "0-4"});
  ASSERT_EQ(r.status, 0) << r.err;
  // One page per area of the six-area sample dataset.
  EXPECT_THAT(r.err, HasSubstr("6 pages written to " + folder + "/."));
  int pages = 0;
  // Every file in the folder counts, so a stray extra file would break the count of 6.
  for (const auto& e : fs::directory_iterator(folder)) {
    ++pages;
    EXPECT_THAT(ReadFileText(e.path()), HasSubstr("Age 0-4 years"));
  }
  EXPECT_EQ(pages, 6);
}

}  // namespace

namespace {

// The indicators of the issue, computed here from the download's own counts.
struct Expected {
  int64_t total, males, females;
  double sexRatio, youth, old, under18, over65;
};
// The cell layout used here: c[0] is the total, c[1] the males, c[2..104] the male age categories
// 0 to 102, c[105] the females and c[106..208] the female categories. With 980 males and 1000
// females, sexRatio is 98.0.
Expected ExpectedOf(const apptest::Cells& c) {
  Expected e{c[0], c[1], c[105], 0, 0, 0, 0, 0};
  auto ages = [&](int from, int to) {  // age categories from..to, both sexes
    int64_t n = 0;
    for (int k = from; k <= to; ++k) n += c[2 + k] + c[106 + k];
    return static_cast<double>(n);
  };
  const double all = ages(0, 102), working = ages(15, 64);
  e.sexRatio = 100.0 * c[1] / c[105];
  // Dependency ratios divide by categories 15 to 64 of both sexes. For example, 300 in categories
  // 0 to 14 against 600 working gives youth = 50.
  e.youth = 100 * ages(0, 14) / working;
  e.old = 100 * ages(65, 102) / working;
  e.under18 = 100 * ages(0, 17) / all;
  e.over65 = 100 * ages(65, 102) / all;
  return e;
}

TEST_F(BatchTest, ProfileGivesTheIndicatorsOfEveryIterationOfEveryArea) {
  const std::string ds = MakeDataset();
  const std::vector<apptest::FfArea> areas = apptest::SampleAreas();
  const clitest::RunResult r = Agemill({"profile", ds, "--area", "05001003", "--area", "04001"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  // Splits standard output at each '\n'. Text after the last newline is not collected.
  for (size_t pos = 0, end; (end = r.out.find('\n', pos)) != std::string::npos; pos = end + 1) {
    lines.push_back(r.out.substr(pos, end - pos));
  }
  // A header, then 9 rows per area (the total and the eight race iterations), for the 2 areas
  // requested.
  ASSERT_EQ(lines.size(), 1u + 2 * 9);
  EXPECT_EQ(lines[0],
            "key,name,race,total,males,females,median_age,sex_ratio,youth_dependency,"
            "old_age_dependency,total_dependency,under_18_pct,over_65_pct");
  // list order: the state first, then Baldwin County
  const apptest::FfArea* order[] = {&areas[5], &areas[1]};
  const char* keys[] = {"04001.........", "05001003......"};
  for (int a = 0; a < 2; ++a) {
    for (int it = 0; it < 9; ++it) {
      const std::string& line = lines[1 + a * 9 + it];
      SCOPED_TRACE(line);
      // Splits one CSV line at commas outside double quotes, so a quoted name such as "Baldwin
      // County, Alabama" stays one field. The quote characters themselves are dropped.
      const std::vector<std::string> f = [&] {
        std::vector<std::string> fields;
        std::string field;
        bool quoted = false;
        for (char ch : line) {
          if (ch == '"') quoted = !quoted;
          else if (ch == ',' && !quoted) fields.push_back(std::exchange(field, ""));
          else field += ch;
        }
        fields.push_back(field);
        return fields;
      }();
      ASSERT_EQ(f.size(), 13u);
      const Expected e = ExpectedOf(order[a]->cells[it]);
      EXPECT_EQ(f[0], keys[a]);
      EXPECT_EQ(f[1], order[a]->name);
      // Iteration 0 is labelled "total"; the others use that iteration's letter from kRaces.
      EXPECT_EQ(f[2], it == 0 ? "total" : std::string(1, apptest::kRaces[it]));
      EXPECT_EQ(f[3], std::to_string(e.total));
      EXPECT_EQ(f[4], std::to_string(e.males));
      EXPECT_EQ(f[5], std::to_string(e.females));
      // The tolerance is just over 0.05, so a value printed rounded to one decimal still passes.
      EXPECT_NEAR(std::stod(f[7]), e.sexRatio, 0.051);
      EXPECT_NEAR(std::stod(f[8]), e.youth, 0.051);
      EXPECT_NEAR(std::stod(f[9]), e.old, 0.051);
      EXPECT_NEAR(std::stod(f[10]), e.youth + e.old, 0.051);
      EXPECT_NEAR(std::stod(f[11]), e.under18, 0.051);
      EXPECT_NEAR(std::stod(f[12]), e.over65, 0.051);
      // The median age is not recomputed here; it only has to lie strictly between 0 and 111.
      EXPECT_GT(std::stod(f[6]), 0);
      EXPECT_LT(std::stod(f[6]), 111);
    }
  }
}

TEST_F(BatchTest, PyramidAsSvgAndPng) {
  const std::string ds = MakeDataset();
  clitest::RunResult r = Agemill({"pyramid", ds, "--area", "05001001", "--race", "b"});
  ASSERT_EQ(r.status, 0) << r.err;
  size_t bars = 0;
  // Counts occurrences of "<rect class="; moving one past each hit finds the next one.
  for (size_t at = 0; (at = r.out.find("<rect class=", at)) != std::string::npos; ++at) ++bars;
  EXPECT_EQ(bars, 42u);
  EXPECT_THAT(r.out, HasSubstr("Autauga County, Alabama"));
  EXPECT_THAT(r.out, HasSubstr("Black alone"));
  r = Agemill({"pyramid", ds, "--area", "05001001", "-o", dir.file("p.png")});
  // PNG output depends on the build. It either writes a file starting with the PNG signature or
  // fails with status 1 and says why.
  if (r.status == 0) {
    EXPECT_THAT(ReadFileText(dir.file("p.png")), StartsWith("\x89PNG"));
  } else {  // a build without the window toolkit says so
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("no window toolkit"));
  }
  // A pyramid is drawn for one area only, so naming two areas is a usage error.
  r = Agemill({"pyramid", ds, "--area", "05001001", "--area", "04001"});
  EXPECT_EQ(r.status, 2);
}

}  // namespace
