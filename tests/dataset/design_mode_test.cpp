// Components created in design mode: engine errors raise; an exclusive table is opened only to
// read its structure (DbfFields) and first record, shown as a set of one record, and reopened in
// its area for a memo stream; a shared table is opened live.
#include <gtest/gtest.h>

#include "tests/dataset/dataset_fixture.h"

namespace datasettest {
namespace {

using morvane::TXqDbf;
namespace rs = platform::recordset;

using DesignModeTest = DatasetTest;

TEST_F(DesignModeTest, AnExclusiveTableShowsItsStructureAndFirstRecord) {
  const std::string path = file("design.dbf");
  dbftest::CreateTable(path, {Fd("NAME", 'C', 10), Fd("AGE", 'N', 3), Fd("NOTE", 'M', 10)}, 0x83);
  {
    TXqDbf writer("dbfw");
    OpenTable(writer, path);
    for (const char* name : {"ALICE", "BOB"}) {
      writer.AppendBlank();
      writer.SetFieldStr("NAME", name);
      writer.ReplaceRec();
    }
    writer.GoFirst();
    writer.FieldByName("NOTE").SetAsString("first note");
    writer.Post();
  }
  morvane::SetRaiseErrors(false);
  TXqDbf dbf("dbf1", /*Designing=*/true);
  EXPECT_TRUE(morvane::Errors.RaiseErrors);
  dbf.IndexList() = {"BYNAME,F,F,NAME", ""};
  dbf.SetExclusive(true);
  EXPECT_FALSE(dbf.IsLive());
  dbf.SetDbfFileName(path);
  dbf.Open();
  EXPECT_EQ(dbf.DbfFields(), (std::vector<std::string>{"name, C, 10, 0", "age, N, 3, 0", "note, M, 10, 0"}));
  EXPECT_EQ(morvane::GetWorkArea(dbf.Area()), nullptr);  // the table is closed again
  EXPECT_EQ(Walk(dbf), std::vector<std::string>{"ALICE"});
  EXPECT_EQ(dbf.RecordCount(), 1);
  EXPECT_FALSE(dbf.IsEmptyCursor());
  EXPECT_FALSE(morvane::FileExists(file("design.mdx")));  // no index work at design time
  // A memo stream opens the table in the area for as long as it lives.
  EXPECT_EQ(dbf.FieldByName("NOTE").AsString(), "first note");
  EXPECT_EQ(morvane::GetWorkArea(dbf.Area()), nullptr);
  dbf.SetHideDeletedRecs(true);  // stored only
  EXPECT_TRUE(dbf.HideDeletedRecs());
  dbf.Close();

  dbf.SetExclusive(false);  // a shared table is opened live, also at design time
  EXPECT_TRUE(dbf.IsLive());
  dbf.Open();
  EXPECT_EQ(Walk(dbf), (std::vector<std::string>{"ALICE", "BOB"}));
  EXPECT_EQ(dbf.DbfFields().size(), 3u);
  EXPECT_FALSE(morvane::FileExists(file("design.mdx")));
}

}  // namespace
}  // namespace datasettest
