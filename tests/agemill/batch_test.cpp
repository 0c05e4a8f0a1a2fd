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

class BatchTest : public ::testing::Test {
 protected:
  clitest::RunResult Agemill(const std::vector<std::string>& args) {
    return clitest::Run(AGEMILL_EXE, args,
                        {{"AGEMILL_HOME", home.path()}, {"AGEMILL_SHARE", AGEMILL_TEST_SHARE_DIR}});
  }
  // A dataset of the sample areas at <dir>/ax.dbf.
  std::string MakeDataset() {
    const std::string templ = dir.file("dl");
    apptest::WriteFactFinder(templ, apptest::SampleAreas());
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
  r = Agemill({"list", dir.file("ax.dbf"), "--sorted"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("04001......... Alabama\n05002013...... Aleutians East Borough"));
}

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
      {{"frobnicate"}, 2, "unknown command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args.back() : ""));
    const clitest::RunResult r = Agemill(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_THAT(r.err, HasSubstr(c.err));
    EXPECT_EQ(r.out, "");
  }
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
  EXPECT_THAT(r.out, StartsWith("Kestrelon Agemill,,,,,,\r\nGrid 2: Population by Age Group -- "
                                "Census 2010,,,,,,\r\nArea Name/Code->,\"01001 Autauga County, "));
  EXPECT_THAT(r.out, HasSubstr("Summary for Areas"));

  r = Agemill({"report", ds, "--all", "--grid", "3", "--ages", "5-17", "--race", "h", "-o",
               dir.file("all.htm")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(ReadFileText(dir.file("all.htm")), HasSubstr("Age 5-17 years"));

  r = Agemill({"report", ds, "--area", "04001", "-o", dir.file("state.rtf")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(ReadFileText(dir.file("state.rtf")), StartsWith("{\\rtf1"));

  testsupport::WriteFileText(dir.file("geo.txt"), "14001001020\n");
  r = Agemill({"report", ds, "--geolist", dir.file("geo.txt"), "-o", dir.file("tracts.csv")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(ReadFileText(dir.file("tracts.csv")), HasSubstr("020100 Census Tract 201"));
}

TEST_F(BatchTest, HtmlBatchWritesEveryPageIntoTheFolderGiven) {
  const std::string ds = MakeDataset();
  fs::create_directories(dir.file("pages"));
  const clitest::RunResult r = Agemill({"html-batch", ds, "--out", dir.file("pages"), "--ages", "0-4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("6 pages written to " + dir.file("pages") + "/."));
  int pages = 0;
  for (const auto& e : fs::directory_iterator(dir.file("pages"))) {
    ++pages;
    EXPECT_THAT(ReadFileText(e.path()), HasSubstr("Age 0-4 years"));
  }
  EXPECT_EQ(pages, 6);
}

}  // namespace
