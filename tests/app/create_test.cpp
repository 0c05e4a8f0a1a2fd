// File > Create AX Dataset: nine FactFinder files become one AX dataset, checked record by record
// with a reader of our own and with an independent one; every refusal leaves nothing at the
// chosen name, and a failure or a kill never leaves a dataset that looks whole but is not.
#include <signal.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "app/tract1/ax_layout.h"
#include "platform/codepage/codepage.h"
#include "platform/os/fault_injection.h"
#include "tests/app/app_fixture.h"
#include "tests/app/dbf_reader.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using apptest::FfArea;
using apptest::RawTable;
using apptest::ReadRawTable;
using testsupport::ReadFileText;
using ::testing::HasSubstr;

class CreateTest : public apptest::DatasetTest {
 protected:
  // The files of the build folder that a creation may leave behind.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename().string().rfind(".agemill-new-", 0) == 0) found.push_back(e.path());
    }
    return found;
  }
};

// The records of a dataset made from `areas`: nine per area, iteration by iteration, each with its
// key fields filled and its counts as in the files.
void ExpectDataset(const RawTable& t, const std::vector<FfArea>& areas) {
  ASSERT_EQ(t.fields.size(), 214u);
  EXPECT_EQ(t.fields[0].name, "ID1");
  EXPECT_EQ(t.fields[1].name, "GEOCODE");
  EXPECT_EQ(t.fields[1].width, 11);
  EXPECT_EQ(t.fields[3].name, "HD01_S001");
  EXPECT_EQ(t.fields[211].name, "HD01_S209");
  EXPECT_EQ(t.fields[212].name, "SUMLEV");
  EXPECT_EQ(t.fields[213].name, "RACE");
  ASSERT_EQ(t.records.size(), areas.size() * 9);
  for (int it = 0; it < 9; ++it) {
    for (size_t a = 0; a < areas.size(); ++a) {
      const size_t r = it * areas.size() + a;
      SCOPED_TRACE("record " + std::to_string(r + 1));
      std::string geocode = areas[a].geocode;
      if (geocode.size() < 11) geocode.append(11 - geocode.size(), '.');
      EXPECT_EQ(t.Text(r, "RACE"), std::string(1, apptest::kRaces[it]));
      EXPECT_EQ(t.Text(r, "GEOCODE"), geocode);
      EXPECT_EQ(t.Text(r, "SUMLEV"), areas[a].id1.substr(0, 3));
      EXPECT_EQ(apptest::TrimRight(t.Text(r, "ID1")), areas[a].id1);
      for (int f = 4; f <= 212; f += 13) {
        EXPECT_EQ(apptest::TrimLeft(t.records[r][static_cast<size_t>(f - 1)]),
                  std::to_string(areas[a].Field(it, f)))
            << "field " << f;
      }
      EXPECT_EQ(apptest::TrimLeft(t.records[r][211]), std::to_string(areas[a].Field(it, 212)));
    }
  }
}

TEST_F(CreateTest, NineFilesBecomeOneIndexedDataset) {
  const std::vector<FfArea> areas = apptest::SampleAreas();
  const std::string out = dir.file("ax.dbf");
  Create(Download(areas), out);
  ExpectDataset(ReadRawTable(out), areas);
  EXPECT_TRUE(fs::exists(dir.file("ax.mdx")));
  EXPECT_EQ(w->datasetFileName, out);
  EXPECT_EQ(w->indexFileName, dir.file("ax.mdx"));
  EXPECT_EQ(w->StatusText(), "Dataset created ... optionally File>Open to use.");
  EXPECT_FALSE(w->dbf1.Active());  // left closed; the list is not changed
  EXPECT_EQ(w->ListBox1.Count(), 0);
  EXPECT_TRUE(Leftovers().empty());
  // the work file holds the data lines of the nine files, total population first
  const std::string work = ReadFileText(Folder() + "$$temp.csv");
  EXPECT_EQ(std::count(work.begin(), work.end(), '\n'), 9 * static_cast<long>(areas.size()));
  EXPECT_EQ(work.rfind("0500000US01001,01001,\"Autauga County, Alabama\",", 0), 0u);
  // the statuses of the stages, in order
  const std::vector<std::string>& s = ui.StatusTexts();
  const std::vector<std::string> stages = {
      "Create AX dataset starting ...", "Create in progress ... recs per iteration: 10",
      "Create AX dataset in progress ... append iterations stage.",
      "Create AX dataset in progress .. indexing",
      "Dataset created ... optionally File>Open to use."};
  auto at = s.begin();
  for (const std::string& stage : stages) {
    at = std::find(at, s.end(), stage);
    EXPECT_NE(at, s.end()) << stage;
  }
}

TEST_F(CreateTest, OneAreaGivesNineRecordsAndCodesArePaddedToElevenCharacters) {
  struct Case {
    const char* sumlev;
    const char* geocode;
  } cases[] = {{"050", "01001"}, {"140", "01001020100"}, {"040", "01"}, {"160", "0100124"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.geocode);
    const std::vector<FfArea> one = {apptest::MakeArea(c.sumlev, c.geocode, "Somewhere", 9)};
    const std::string out = dir.file(std::string("one") + c.geocode + ".dbf");
    Create(Download(one, std::string("one") + c.geocode), out);  // 5 lines per file
    ExpectDataset(ReadRawTable(out), one);
  }
}

TEST_F(CreateTest, TheLastLineOfAFileNeedsNoLineEnd) {
  // Without its line end the last area of one file would be glued to the next file's first.
  const std::vector<FfArea> areas = apptest::SampleAreas();
  apptest::FfOptions o;
  o.lastLineWithoutEol = true;
  o.eol = "\n";
  const std::string out = dir.file("ax.dbf");
  Create(Download(areas, "dl", o), out);
  ExpectDataset(ReadRawTable(out), areas);
}

TEST_F(CreateTest, RefusalsBeforeTheSaveDialogCreateNothing) {
  const std::vector<FfArea> areas = apptest::SampleAreas();
  {  // the input dialog cancelled
    ui.QueueInput(std::nullopt);
    ui.ExpectMessage("Canceled; no action.");
    EXPECT_FALSE(w->Load1Click());
    EXPECT_EQ(ui.Inputs().back().caption, "FactFinder CSV File Name Template");
    EXPECT_EQ(ui.Inputs().back().prompt, "Enter folder/name");
    EXPECT_EQ(ui.Inputs().back().initial, Folder() + "DEC_10_SF1_PCT12");
  }
  {  // no first file
    const std::string templ = dir.file("none");
    ui.QueueInput(templ);
    ui.ExpectMessage("Folder/name template is: " + templ);
    ui.ExpectMessage("Required file not found: " + templ + ".csv");
    EXPECT_FALSE(w->Load1Click());
  }
  {  // headers only: nothing follows the fourth line feed
    const std::string templ = Download({}, "empty");
    ui.QueueInput(templ);
    ui.ExpectMessage("Folder/name template is: " + templ);
    ui.ExpectMessage("Error encountered while reading file: " + templ + ".csv");
    EXPECT_FALSE(w->Load1Click());
    EXPECT_EQ(ReadFileText(Folder() + "$$temp.csv"), "");
  }
  {  // iteration D missing: the work file keeps the iterations copied before it
    apptest::FfOptions o;
    o.missingIteration = 4;
    const std::string templ = Download(areas, "nod", o);
    ui.QueueInput(templ);
    ui.ExpectMessage("Folder/name template is: " + templ);
    ui.ExpectMessage("Required file not found: " + templ + "d.csv");
    EXPECT_FALSE(w->Load1Click());
    const std::string work = ReadFileText(Folder() + "$$temp.csv");
    EXPECT_EQ(std::count(work.begin(), work.end(), '\n'), 4 * static_cast<long>(areas.size()));
  }
  EXPECT_TRUE(ui.FileDialogs().empty());  // no save dialog was shown
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(CreateTest, EveryIterationFileMustListTheAreasOfTheFirst) {
  const std::vector<FfArea> areas = apptest::SampleAreas();
  struct Case {
    const char* what;
    std::vector<FfArea> iterationC;  // the areas written into the "c" file
    const char* detail;
  };
  std::vector<FfArea> swapped = areas;
  std::swap(swapped[1], swapped[2]);
  std::vector<FfArea> shorter(areas.begin(), areas.end() - 1);
  std::vector<FfArea> longer = areas;
  longer.push_back(apptest::MakeArea("050", "02016", "Aleutians West Census Area, Alaska", 7));
  const Case cases[] = {
      {"two areas swapped", swapped,
       "line 6 is area \"1400000US01001020100,01001020100\" where %s has \"0500000US01003,01003\""},
      {"one area short", shorter, "it ends before area \"0400000US01,01\""},
      {"one area more", longer,
       "line 11 is an area (\"0500000US02016,02016\") that %s does not have"},
      // The same identifier with another code would give the area's records different keys.
      {"another code", areas,
       "line 6 is area \"0500000US01003,01009\" where %s has \"0500000US01003,01003\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string templ = Download(areas, "mismatch");
    std::string text = apptest::FactFinderText(c.iterationC, 3, {});
    if (std::string(c.what) == "another code") {
      const size_t at = text.find("0500000US01003,01003");
      ASSERT_NE(at, std::string::npos);
      text.replace(at, 20, "0500000US01003,01009");
    }
    testsupport::WriteFileText(templ + "c.csv", text);
    std::string detail = c.detail;
    if (const size_t at = detail.find("%s"); at != std::string::npos) {
      detail.replace(at, 2, templ + ".csv");
    }
    ui.QueueInput(templ);
    ui.ExpectMessage("Folder/name template is: " + templ);
    ui.ExpectMessage("The file " + templ + "c.csv does not list the same areas as " + templ +
                     ".csv: " + detail + ". No dataset was created.");
    EXPECT_FALSE(w->Load1Click());
  }
  EXPECT_TRUE(ui.FileDialogs().empty());
}

TEST_F(CreateTest, ACancelledSaveDialogCreatesNothingAndLeavesTheDatasetClosed) {
  const std::string templ = Download(apptest::SampleAreas());
  ui.QueueInput(templ);
  ui.ExpectMessage("Folder/name template is: " + templ);
  ui.QueueSaveFile(std::nullopt);
  EXPECT_FALSE(w->Load1Click());
  const auto& save = ui.FileDialogs().back();
  EXPECT_TRUE(save.save);
  EXPECT_EQ(save.request.title, "New AX Dataset: file will be overwritten.");
  EXPECT_EQ(save.request.fileName, "newfile.dbf");
  EXPECT_EQ(save.request.filter, "dbf|*.dbf");
  EXPECT_EQ(save.request.defaultExt, "dbf");
  EXPECT_EQ(save.request.initialDir, Folder());
  EXPECT_FALSE(w->dbf1.Active());
  EXPECT_FALSE(fs::exists(dir.file("newfile.dbf")));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(CreateTest, NamesKeepTheirCommasQuotesAndLettersInEitherEncoding) {
  // The same names written in Windows-1252 and in UTF-8 (with and without a byte-order mark)
  // must give the same dataset; a character Windows-1252 lacks is counted and said.
  const std::vector<std::string> ansiNames = {"Pe\xF1" "asco, \"Old\" Town", "Do\xF1" "a Ana County",
                                              "Caf\xE9 \x96 L\xF6" "we",
                                              "The \"Bend\", Upper"};  // a comma after quotes
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    std::vector<FfArea> areas;
    for (size_t i = 0; i < ansiNames.size(); ++i) {
      const std::string name =
          variant == 0 ? ansiNames[i] : platform::codepage::AnsiToUtf8(ansiNames[i]);
      areas.push_back(apptest::MakeArea("050", "3500" + std::to_string(i), name, int(i)));
    }
    apptest::FfOptions o;
    o.utf8Bom = variant == 2;
    const std::string stem = "names" + std::to_string(variant);
    const std::string out = dir.file(stem + ".dbf");
    const std::string templ = Download(areas, stem, o);
    ui.QueueInput(templ);
    ui.ExpectMessage("Folder/name template is: " + templ);
    ui.QueueSaveFile(out);
    // the dash is in Windows-1252 but not in the dataset's code page 437: once per file
    ui.ExpectMessage("9 characters of the input have no form in the dataset's code pages and were "
                     "stored as their nearest form or \"?\"; the first is in " + templ +
                     ".csv, line 7.");
    ui.ExpectMessage("done.");
    ASSERT_TRUE(w->Load1Click());
    const RawTable t = ReadRawTable(out);
    ASSERT_EQ(t.records.size(), 9 * ansiNames.size());
    for (size_t r = 0; r < t.records.size(); ++r) {
      const size_t i = r % ansiNames.size();
      EXPECT_EQ(apptest::TrimRight(t.Text(r, "NAME")), platform::codepage::AnsiToOem(ansiNames[i]));
      // the counts after the name are where they belong
      EXPECT_EQ(apptest::TrimLeft(t.Text(r, "HD01_S001")), std::to_string(areas[i].cells[r / ansiNames.size()][0]));
    }
  }
  // an independent reader sees the same names
  const std::string script =
      "import dbfread,sys\n"
      "for r in dbfread.DBF(sys.argv[1], encoding='cp437'):\n"
      "    sys.stdout.buffer.write((r['NAME']+'\\n').encode('utf-8'))\n";
  testsupport::WriteFileText(dir.file("read.py"), script);
  const std::string cmd = std::string(AGEMILL_PYTHON) + " " + dir.file("read.py") + " " + dir.file("names1.dbf") + " > " +
                          dir.file("names.txt");
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string names = ReadFileText(dir.file("names.txt"));
  for (const std::string& n : ansiNames) {
    // as stored: a character code page 437 lacks (the dash) in its nearest form
    const std::string stored = platform::codepage::OemToAnsi(platform::codepage::AnsiToOem(n));
    EXPECT_THAT(names, HasSubstr(platform::codepage::AnsiToUtf8(stored) + "\n"));
  }
  // a letter Windows-1252 lacks: its nearest form, and a count with where the first was
  std::vector<FfArea> polish = {apptest::MakeArea("050", "10001", "\xC5\x81\xC3\xB3" "d\xC5\xBA", 1)};
  const std::string templ = Download(polish, "lodz");
  ui.QueueInput(templ);
  ui.ExpectMessage("Folder/name template is: " + templ);
  ui.QueueSaveFile(dir.file("lodz.dbf"));
  ui.ExpectMessage("18 characters of the input have no form in the dataset's code pages and were "
                   "stored as their nearest form or \"?\"; the first is in " + templ + ".csv, line 5.");
  ui.ExpectMessage("done.");
  ASSERT_TRUE(w->Load1Click());
  EXPECT_EQ(apptest::TrimRight(ReadRawTable(dir.file("lodz.dbf")).Text(0, "NAME")),
            platform::codepage::AnsiToOem("L\xF3" "dz"));
}

TEST_F(CreateTest, AFailureAfterTheSaveDialogLeavesTheExistingDatasetAlone) {
  const std::vector<FfArea> areas = apptest::SampleAreas();
  const std::string out = dir.file("ax.dbf");
  Create(Download(areas), out);
  const testsupport::Bytes before = testsupport::ReadFileBytes(out);
  const testsupport::Bytes indexBefore = testsupport::ReadFileBytes(dir.file("ax.mdx"));

  // The disk fills up while the new table is written: the new table lives in the build folder,
  // whose file has the same name.
  std::vector<FfArea> more = areas;
  more.push_back(apptest::MakeArea("050", "02016", "Aleutians West Census Area, Alaska", 7));
  const std::string templ = Download(more, "more");
  for (uint64_t nth : {1, 3, 20}) {
    SCOPED_TRACE(nth);
    ui.QueueInput(templ);
    ui.ExpectMessage("Folder/name template is: " + templ);
    ui.QueueSaveFile(out);
    {
      platform::os::fault::ScopedPlan plan(
          {platform::os::fault::Kind::kDiskFull, platform::os::fault::Calls::kWrites, nth, "ax.dbf"});
      EXPECT_ANY_THROW(w->Load1Click());
    }
    morvane::Errors.DbfError = 0;
    EXPECT_EQ(testsupport::ReadFileBytes(out), before);
    EXPECT_EQ(testsupport::ReadFileBytes(dir.file("ax.mdx")), indexBefore);
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_FALSE(w->dbf1.Active());
  }
  // and with nothing in the way the same creation succeeds
  Create(templ, out);
  ExpectDataset(ReadRawTable(out), more);
}

TEST_F(CreateTest, AKilledCreationNeverLeavesAPartDatasetUnderTheChosenName) {
  // A download large enough that the creation takes a while.
  std::vector<FfArea> areas;
  for (int i = 0; i < 1500; ++i) {
    char code[16];
    std::snprintf(code, sizeof code, "%02d%03d%06d", 1 + i / 500, 1 + (i / 50) % 10, i);
    areas.push_back(apptest::MakeArea("140", code, "Census Tract " + std::to_string(i), i));
  }
  const std::string templ = Download(areas, "big");
  const std::string out = dir.file("killed.dbf");
  // One whole run tells how long a creation takes; the kills fall anywhere inside that time.
  const auto start = std::chrono::steady_clock::now();
  {
    testsupport::Child whole({AGEMILL_EXE, "create", templ, out});
    ASSERT_EQ(whole.Wait(120000), 0);
  }
  const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_EQ(ReadRawTable(out).records.size(), areas.size() * 9);
  fs::remove(out);
  fs::remove(dir.file("killed.mdx"));
  std::mt19937 random(20261213);
  int whole = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    testsupport::Child child({AGEMILL_EXE, "create", templ, out});
    ASSERT_TRUE(child.started());
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % (duration.count() + 1)));
    kill(child.pid(), SIGKILL);
    child.Wait();
    if (!fs::exists(out)) continue;  // killed before the end: nothing under the name
    // Whatever is there is a whole dataset (its index may be missing: opening builds it).
    EXPECT_EQ(ReadRawTable(out).records.size(), areas.size() * 9);
    ++whole;
    fs::remove(out);
    fs::remove(dir.file("killed.mdx"));
  }
  RecordProperty("whole_after_kill", whole);
}

TEST_F(CreateTest, TheSampleGeneratorsDownloadCreatesOpensAndLists) {
  const std::string templ = dir.file("DEC_10_SF1_PCT12");
  const std::string cmd = std::string(FACTFINDER_SAMPLE_EXE) + " --areas 40 --level 050 --seed 3 --out " + templ;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string out = dir.file("counties.dbf");
  Create(templ, out);
  ASSERT_TRUE(Open(out));
  EXPECT_EQ(w->ListBox1.Count(), 40);
  for (const std::string& entry : w->ListBox1.Items) {
    EXPECT_EQ(entry.substr(0, 3), "050");
    EXPECT_EQ(entry.substr(8, 6), "......");
    EXPECT_EQ(entry[14], ' ');
  }
}

}  // namespace
