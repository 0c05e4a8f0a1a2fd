// Opening a table component: the production index in the four CreateIndex modes (a valid, a
// missing, a damaged and an outdated index file; a semaphore of another process), the build
// events and window, creating a missing table from DbfFields, the record-count repair, read-only
// and exclusive opens.
#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>

#include "engine/dbf/dbf_file.h"
#include "engine/index/semaphore.h"
#include "engine/index/xqndx.h"
#include "engine/util/files.h"
#include "tests/dataset/dataset_fixture.h"
#include "tests/support/child_process.h"

namespace datasettest {
namespace {

using morvane::TXqDbf;

class OpenTableTest : public DatasetTest {
 protected:
  // Opens Path with the index list "BYAGE,T,F,AGE" (ages descending) in Mode, counting the builds
  // the component announces; closes it again unless Keep.
  std::vector<std::string> OpenWith(const std::string& path, morvane::TCreateIndexType mode,
                                    std::vector<std::string> indexList = {"BYAGE,T,F,AGE", ""},
                                    bool shared = false) {
    TXqDbf dbf("dbf1");
    dbf.SetCreateIndex(mode);
    dbf.SetShowProgress(false);
    dbf.IndexList() = std::move(indexList);
    dbf.OnBeforeMakeIndex = [this](const std::string& name, bool&) { builds.push_back(name); };
    OpenTable(dbf, path, shared);
    return Walk(dbf);
  }
  std::vector<std::string> builds;
  const std::vector<std::string> byAge{"BOB", "ALICE", "CAROL"};
  const std::vector<std::string> natural{"ALICE", "BOB", "CAROL"};
};

TEST_F(OpenTableTest, NotFoundOpensAValidIndexAndRebuildsAMissingOrDamagedOne) {
  const std::string path = People(ThreePeople());
  const std::string mdx = file("people.mdx");
  EXPECT_EQ(OpenWith(path, morvane::ciNotFound), byAge);  // missing: built
  EXPECT_EQ(builds, std::vector<std::string>{mdx});
  EXPECT_EQ(OpenWith(path, morvane::ciNotFound), byAge);  // valid: opened
  EXPECT_EQ(builds.size(), 1u);
  for (const testsupport::Bytes& damage : {testsupport::Bytes(3000, 0xAB), testsupport::Bytes(10, 0)}) {
    testsupport::WriteFileBytes(mdx, damage);
    EXPECT_EQ(OpenWith(path, morvane::ciNotFound), byAge);
  }
  EXPECT_EQ(builds.size(), 3u);
}

TEST_F(OpenTableTest, VerifyHeaderRebuildsOnlyWhenTheTagsDiffer) {
  const std::string path = People(ThreePeople());
  OpenWith(path, morvane::ciVerifyHeader);
  ASSERT_EQ(builds.size(), 1u);
  struct Case {
    const char* why;
    std::vector<std::string> list;
    bool rebuilt;
    std::vector<std::string> order;
  } cases[] = {
      {"same tags, other case", {"byage,t,f,age", ""}, false, byAge},
      {"one tag more", {"BYAGE,T,F,AGE", "", "BYNAME,F,F,NAME", ""}, true, byAge},
      {"one tag less", {"BYNAME,F,F,NAME", ""}, true, natural},
      {"the last definition without its FOR line", {"BYNAME,F,F,NAME"}, false, natural},
      {"another FOR condition", {"BYNAME,F,F,NAME", "AGE > 10"}, true, {"ALICE", "BOB"}},
  };
  for (const Case& c : cases) {
    const size_t before = builds.size();
    EXPECT_EQ(OpenWith(path, morvane::ciVerifyHeader, c.list), c.order) << c.why;
    EXPECT_EQ(builds.size() - before, c.rebuilt ? 1u : 0u) << c.why;
  }
}

TEST_F(OpenTableTest, AlwaysRebuildsUnlessAnotherProcessHoldsTheIndexToday) {
  const std::string path = People(ThreePeople());
  OpenWith(path, morvane::ciAlways, {"BYAGE,T,F,AGE", ""}, /*shared=*/true);
  OpenWith(path, morvane::ciAlways, {"BYAGE,T,F,AGE", ""}, true);
  EXPECT_EQ(builds.size(), 2u);

  // Another process opens the table shared with its index: its semaphore file is dated today.
  const std::string mdx = file("people.mdx");
  testsupport::Child other([&](testsupport::ChildChannel& channel) {
    morvane::EngineStartup();
    morvane::SetErrorCheck(false);
    morvane::Use(path, nullptr, 0);
    const bool opened = morvane::Errors.DbfError == 0 && morvane::SetIndexTo(mdx);
    channel.WriteLine(opened ? "ready" : "failed " + morvane::ErrorReport());
    std::string line;
    channel.ReadLine(line);
    morvane::EngineShutdown();
    return 0;
  });
  ASSERT_EQ(other.Receive(), "ready");
  const std::string semaphore = file("people.@S@");
  ASSERT_TRUE(morvane::FileExists(semaphore));
  EXPECT_EQ(OpenWith(path, morvane::ciAlways, {"BYAGE,T,F,AGE", ""}, true), byAge);
  EXPECT_EQ(builds.size(), 2u);  // opened, not rebuilt
  other.Send("done");
  EXPECT_EQ(other.Wait(), 0);

  // A semaphore file left from an earlier day is erased, and the index rebuilt.
  testsupport::WriteFileBytes(semaphore, testsupport::Bytes(4, 0));
  const std::time_t yesterday = std::time(nullptr) - 2 * 24 * 3600;
  struct utimbuf times {yesterday, yesterday};
  ASSERT_EQ(utime(semaphore.c_str(), &times), 0);
  OpenWith(path, morvane::ciAlways, {"BYAGE,T,F,AGE", ""}, true);
  EXPECT_EQ(builds.size(), 3u);
}

TEST_F(OpenTableTest, TheBuildEventsAndWindow) {
  const std::string path = People(ThreePeople());
  std::vector<std::string> events;
  {
    TXqDbf dbf("dbf1");
    dbf.IndexList() = {"BYAGE,T,F,AGE", ""};
    dbf.OnBeforeMakeIndex = [&](const std::string& name, bool& canMake) {
      events.push_back("before " + name + (canMake ? " yes" : " no"));
      canMake = false;
    };
    dbf.OnAfterMakeIndex = [&](const std::string& name) { events.push_back("after " + name); };
    OpenTable(dbf, path);
    EXPECT_EQ(Walk(dbf), natural);  // refused: no index
    morvane::Select(dbf.Area());
    EXPECT_FALSE(morvane::HasProductionIndex());
  }
  EXPECT_EQ(events, std::vector<std::string>{"before " + file("people.mdx") + " yes"});
  EXPECT_FALSE(morvane::FileExists(file("people.mdx")));

  events.clear();
  TXqDbf dbf("dbf1");
  dbf.IndexList() = {"BYAGE,T,F,AGE", ""};
  dbf.OnAfterMakeIndex = [&](const std::string& name) { events.push_back("after " + name); };
  OpenTable(dbf, path);
  EXPECT_EQ(events, std::vector<std::string>{"after " + file("people.mdx")});
  ASSERT_EQ(ui.ProgressSurfaces().size(), 1u);
  EXPECT_EQ(ui.ProgressSurfaces()[0]->caption, "Indexing " + file("people.mdx") + "...");
  EXPECT_TRUE(ui.ProgressSurfaces()[0]->destroyed);
  EXPECT_EQ(morvane::IndexBuildSettings.ProgressProc, nullptr);
}

TEST_F(OpenTableTest, NeverOpensTheIndexWithNormalErrorReporting) {
  const std::string path = People(ThreePeople());
  EXPECT_EQ(OpenWith(path, morvane::ciNotFound), byAge);
  EXPECT_EQ(OpenWith(path, morvane::ciNever), byAge);
  std::remove(file("people.mdx").c_str());
  EXPECT_THROW(OpenWith(path, morvane::ciNever), platform::Exception);
}

TEST_F(OpenTableTest, AMissingTableIsCreatedFromDbfFields) {
  TXqDbf dbf("dbf1");
  dbf.DbfFields() = {"name, C, 255, 0", "amount,N,25,2", "when, D, 8, 0", "skipped, X, 1, 0",
                     "flag, L, 1, 0", "note, G, 10, 0", "odd, Q, 5, 0"};
  for (const char* m :
       {"Invalid field definition for dbf1: name,C,255,0. Will use corrected definition: name,C,254,0",
        "Invalid field definition for dbf1: amount,N,25,2. Will use corrected definition: amount,N,20,2",
        "Invalid field definition for dbf1: note,G,10,0. Will use corrected definition: note,M,10,0",
        "Invalid field definition for dbf1: odd,Q,5,0. Will use corrected definition: odd,C,5,0"})
    ui.ExpectMessage(m);
  OpenTable(dbf, file("made"));
  EXPECT_TRUE(dbf.Active());
  EXPECT_EQ(dbf.RecordCount(), 0);
  std::vector<std::string> fields;
  for (int i = 1; i <= 6; ++i) fields.push_back(dbf.Field(i) + " " + morvane::FieldType(i));
  EXPECT_EQ(fields, (std::vector<std::string>{"NAME C", "AMOUNT N", "WHEN D", "FLAG L", "NOTE M", "ODD C"}));
  EXPECT_EQ(dbf.FieldByName("NAME").Size(), 254);

  // A line without three commas stops the creation: the open fails in the work area.
  TXqDbf bad("dbf2");
  bad.DbfFields() = {"name, C, 10"};
  ui.ExpectMessage("Could not create \"" + file("bad.dbf") + "\"");
  EXPECT_THROW(OpenTable(bad, file("bad")), morvane::EMorvaneError);
  EXPECT_FALSE(bad.Active());
  EXPECT_FALSE(morvane::FileExists(file("bad.dbf")));
}

TEST_F(OpenTableTest, RecordCountRepairReadOnlyAndExclusive) {
  const std::string path = People(ThreePeople());
  testsupport::Bytes bytes = testsupport::ReadFileBytes(path);
  bytes[4] = 1;  // the header now counts one record
  testsupport::WriteFileBytes(path, bytes);
  {
    TXqDbf dbf("dbf1");
    OpenTable(dbf, path);
    EXPECT_EQ(dbf.RecordCount(), 1);
  }
  {
    TXqDbf dbf("dbf1");
    dbf.SetAutoFixRecCount(true);
    OpenTable(dbf, path);
    EXPECT_EQ(dbf.RecordCount(), 3);
    EXPECT_FALSE(morvane::DbfSettings.RecountOnOpen);  // restored after the open
  }
  TXqDbf dbf("dbf1");
  dbf.SetReadOnly(true);
  OpenTable(dbf, path, /*shared=*/true);
  EXPECT_EQ(morvane::WorkAreas.FileModeOverride, -1);
  morvane::WorkArea* area = morvane::GetWorkArea(dbf.Area());
  EXPECT_EQ(area->Table.OpenMode, 64);
  EXPECT_FALSE(area->Exclusive);
  EXPECT_THROW(dbf.SetFieldStr("NAME", "X"), platform::recordset::EDatabaseError);
  dbf.SetReadOnly(false);
  dbf.SetExclusive(true);  // reopened for exclusive use
  EXPECT_TRUE(dbf.Active());
  EXPECT_TRUE(morvane::GetWorkArea(dbf.Area())->Exclusive);
}

}  // namespace
}  // namespace datasettest

namespace datasettest {
namespace {

// An index that cannot be built for the table (its key names a field the table lacks) fails
// the open, and leaves no table open behind it: the same component then opens another table.
TEST_F(OpenTableTest, AFailedIndexBuildLeavesNoTableOpen) {
  const std::string path = People(ThreePeople());
  TXqDbf dbf("dbf1");
  dbf.SetShowProgress(false);
  dbf.IndexList() = {"BYCODE,F,F,NOSUCHFIELD", ""};
  dbf.SetDbfFileName(path);
  EXPECT_ANY_THROW(dbf.SetActive(true));
  EXPECT_FALSE(dbf.Active());
  for (int area = 1; area <= morvane::kCallerWorkAreas; ++area) {
    EXPECT_EQ(morvane::GetWorkArea(area), nullptr) << "area " << area;
  }
  morvane::Errors.DbfError = 0;
  dbf.IndexList() = {"BYAGE,T,F,AGE", ""};
  dbf.SetActive(true);
  EXPECT_TRUE(dbf.Active());
  EXPECT_EQ(Walk(dbf), byAge);
}

}  // namespace
}  // namespace datasettest
