// The table component's xBase commands as the application uses them: opening exclusively, the
// walk with GoFirst/Skip/IsEof, field texts and numbers, changing and adding records, Zap,
// CopyTo with and without a condition, the delimited import, and key search through an index.
#include <gtest/gtest.h>

#include "engine/dbf/updates.h"
#include "engine/dbf/value_text.h"
#include "engine/index/xqndx.h"
#include "tests/dataset/dataset_fixture.h"

namespace datasettest {
namespace {

using morvane::TXqDbf;

using DbfCommandsTest = DatasetTest;

TEST_F(DbfCommandsTest, OpensExclusivelyUnderItsNameAndWalksEveryRecord) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  EXPECT_EQ(Walk(dbf), (std::vector<std::string>{"ALICE", "BOB", "CAROL"}));
  morvane::WorkArea* area = morvane::GetWorkArea(dbf.Area());
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->Alias, "DBF1");
  EXPECT_TRUE(area->Exclusive);
  EXPECT_TRUE(area->Table.OemTranslation);  // tlOem by default
  EXPECT_EQ(dbf.RecordCount(), 3);

  // Backward from the end, and a walk on an empty table.
  std::vector<std::string> back;
  for (dbf.Last(); !dbf.Bof(); dbf.Prior()) back.push_back(dbf.GetFieldStr("NAME"));
  EXPECT_EQ(back, (std::vector<std::string>{"CAROL     ", "BOB       ", "ALICE     "}));
  TXqDbf empty("dbf2");
  OpenTable(empty, People({}, "empty.dbf"));
  EXPECT_TRUE(empty.IsEof());
  EXPECT_TRUE(Walk(empty).empty());
}

TEST_F(DbfCommandsTest, FieldTextsArePaddedByType) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  struct Case {
    std::string field, first, third;
  } cases[] = {
      {"NAME", "ALICE     ", "CAROL     "},  // character: left-justified in the width
      {"age", " 30", "  5"},                 // numbers: right-justified in the width
      {"PAY", "   100.5", "       0"},
      {"BORN", "01/31/80", "  /  /  "},      // an empty date: the blank date text
      {"OK", "T", "T"},
  };
  for (const Case& c : cases) {
    dbf.GoFirst();
    EXPECT_EQ(dbf.GetFieldStr(c.field), c.first) << c.field;
    dbf.Skip(2);
    EXPECT_EQ(dbf.GetFieldStr(c.field), c.third) << c.field;
  }
  dbf.GoFirst();
  EXPECT_DOUBLE_EQ(dbf.GetFieldNum("PAY"), 100.5);
  EXPECT_DOUBLE_EQ(dbf.GetFieldNum("AGE"), 30);
  EXPECT_EQ(dbf.FieldByNumber(2).AsInteger(), 30);
  EXPECT_EQ(dbf.Field(4), "BORN");
  EXPECT_THROW(dbf.GetFieldStr("NOSUCH"), platform::recordset::EDatabaseError);
  EXPECT_THROW(dbf.Field(0), morvane::EMorvaneError);   // the work area's invalid-parameter error
  EXPECT_THROW(dbf.Field(6), morvane::EMorvaneError);

  morvane::SetCenturyOn(true);
  EXPECT_EQ(dbf.GetFieldStr("BORN"), "01/31/1980");
}

TEST_F(DbfCommandsTest, ChangedAndAppendedRecordsReachTheFile) {
  const std::string path = People(ThreePeople());
  {
    TXqDbf dbf("dbf1");
    OpenTable(dbf, path);
    dbf.Skip(1);
    dbf.SetFieldStr("NAME", "ROBERT");
    dbf.SetFieldStr("AGE", "42");
    dbf.SetFieldStr("BORN", "11/05/72");
    dbf.ReplaceRec();
    EXPECT_EQ(dbf.State(), platform::recordset::TDataSetState::dsBrowse);
    EXPECT_EQ(dbf.GetFieldStr("NAME"), "ROBERT    ");

    dbf.AppendBlank();
    EXPECT_EQ(dbf.RecNo(), 4);
    dbf.SetFieldStr("NAME", "DAVE");
    dbf.SetFieldStr("PAY", "3.5");
    dbf.SetFieldStr("OK", "T");
    dbf.ReplaceRec();
    EXPECT_EQ(dbf.RecordCount(), 4);
  }
  testsupport::Bytes bytes = testsupport::ReadFileBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find(Person("ROBERT", 42, "7.25", "19721105", 'F')), std::string::npos);
  EXPECT_NE(text.find(Person("DAVE", 0, "3.50", "", 'T')), std::string::npos);
  EXPECT_NE(text.find(Person("ALICE", 30, "100.50", "19800131", 'T')), std::string::npos);
}

TEST_F(DbfCommandsTest, AMoveAfterAnUnwrittenChangePostsItThroughTheLockedReplace) {
  const std::string path = People(ThreePeople());
  TXqDbf dbf("dbf1");
  OpenTable(dbf, path);
  dbf.SetFieldStr("AGE", "31");
  dbf.Skip(1);
  dbf.GoFirst();
  EXPECT_EQ(dbf.GetFieldStr("AGE"), " 31");
}

TEST_F(DbfCommandsTest, SkipZeroReadsAChangeMadeThroughTheWorkArea) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  dbf.Skip(1);
  morvane::Select(dbf.Area());
  morvane::WorkArea* area = morvane::CurrentWorkArea();
  morvane::StoreValueText(area->Table.Fields[0], morvane::FieldAddress(0), "BOBBY");
  morvane::Replace();
  EXPECT_EQ(dbf.GetFieldStr("NAME"), "BOB       ");  // the set still shows what it read
  dbf.Skip(0);
  EXPECT_EQ(dbf.GetFieldStr("NAME"), "BOBBY     ");
}

TEST_F(DbfCommandsTest, ZapLeavesAnEmptySet) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  dbf.Skip(1);
  EXPECT_TRUE(dbf.Zap());
  EXPECT_TRUE(dbf.IsEof());
  EXPECT_TRUE(dbf.IsEmpty());
  EXPECT_EQ(dbf.RecordCount(), 0);
  EXPECT_TRUE(Walk(dbf).empty());
  dbf.AppendBlank();
  dbf.SetFieldStr("NAME", "NEW");
  dbf.ReplaceRec();
  EXPECT_EQ(Walk(dbf), std::vector<std::string>{"NEW"});
}

TEST_F(DbfCommandsTest, CopyToWithAndWithoutACondition) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  dbf.Skip(1);
  dbf.CopyTo(file("all.dbf"));
  EXPECT_EQ(dbf.RecNo(), 2);

  // The condition reads the candidate record through the component's fields.
  std::vector<std::string> seen;
  dbf.CopyTo(file("some.dbf"), [&] {
    seen.push_back(dbf.FieldByName("NAME").AsString());
    return dbf.FieldByName("AGE").AsInteger() > 10;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"BOB", "CAROL"}));
  EXPECT_EQ(dbf.RecNo(), 2);
  EXPECT_EQ(dbf.GetFieldStr("NAME"), "BOB       ");  // the shown record is back in the buffer

  dbf.Skip(1);  // CAROL, age 5: false at once
  dbf.CopyTo(file("none.dbf"), [&] { return dbf.FieldByName("AGE").AsInteger() > 10; });
  EXPECT_EQ(dbf.RecNo(), 3);

  // A condition that raises: the buffer and the position are restored, the failure passes on.
  EXPECT_THROW(dbf.CopyTo(file("raise.dbf"), [&]() -> bool { throw std::runtime_error("no"); }),
               std::runtime_error);
  EXPECT_EQ(dbf.GetFieldStr("NAME"), "CAROL     ");

  for (const auto& [name, expected] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"all.dbf", {"ALICE", "BOB", "CAROL"}}, {"some.dbf", {"BOB"}}, {"none.dbf", {}}}) {
    TXqDbf copy("copy");
    OpenTable(copy, file(name));
    EXPECT_EQ(Walk(copy), expected) << name;
  }
}

TEST_F(DbfCommandsTest, DelimitedImportAppendsAndShowsItsProgress) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People({}));
  testsupport::WriteFileText(file("in.csv"),
                             "DAVE,33,12.5,20010203,T\r\n\"EVE, JR\",7,,,F\n,,,,\n");
  EXPECT_EQ(dbf.AppendFromDelimited(file("in.csv")), 3);
  EXPECT_EQ(Walk(dbf), (std::vector<std::string>{"DAVE", "EVE, JR", ""}));
  dbf.GoFirst();
  EXPECT_EQ(dbf.GetFieldStr("BORN"), "02/03/01");
  EXPECT_DOUBLE_EQ(dbf.GetFieldNum("PAY"), 12.5);
  ASSERT_FALSE(ui.ProgressSurfaces().empty());
  EXPECT_EQ(ui.ProgressSurfaces().back()->caption, "Appending...");
  EXPECT_EQ(dbf.AppendFromDelimited(file("missing.csv")), 0);
}

TEST_F(DbfCommandsTest, IndexOnOneAndFind) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  EXPECT_EQ(dbf.IndexOnOne("NAME", file("byname.mdx")), 1);
  EXPECT_EQ(Walk(dbf), (std::vector<std::string>{"ALICE", "BOB", "CAROL"}));

  struct Case {
    std::string key;
    bool exact;
    bool found;
    std::string shown;  // the record shown afterwards
  } cases[] = {
      {"BOB", false, true, "BOB"},
      {"CA", false, true, "CAROL"},      // a prefix
      {"CA", true, false, "CAROL"},      // exact: no such key; the last record is shown
      {"BOB", true, true, "BOB"},
      {"ZED", false, false, "CAROL"},    // past the last key
      {"AAA", false, false, "CAROL"},
  };
  for (const Case& c : cases) {
    const bool found = c.exact ? dbf.FindExact(c.key) : dbf.Find(c.key);
    EXPECT_EQ(found, c.found) << c.key;
    EXPECT_EQ(morvane::IndexFound(), c.found) << c.key;
    EXPECT_EQ(dbf.IsEof(), !c.found) << c.key;
    EXPECT_EQ(dbf.FieldByName("NAME").AsString(), c.shown) << c.key;
  }
  EXPECT_FALSE(morvane::SetExactOn());  // FindExact left exact matching off
  EXPECT_TRUE(dbf.FindExact("ALICE"));  // and on when it was on
  EXPECT_TRUE(morvane::SetExactOff());

  // Another index file, opened by name.
  EXPECT_EQ(dbf.IndexOnOne("AGE", file("byage.mdx")), 1);
  EXPECT_EQ(dbf.SetIndexTo(file("byname.mdx")), 1);
  EXPECT_TRUE(dbf.Find("CAROL"));
  EXPECT_EQ(dbf.SetIndexTo(file("byage")), 1);
  EXPECT_EQ(Walk(dbf), (std::vector<std::string>{"CAROL", "ALICE", "BOB"}));
  EXPECT_THROW(dbf.SetIndexTo(file("missing.mdx")), morvane::EMorvaneError);
  morvane::SetErrorCheck(false);
  EXPECT_EQ(dbf.SetIndexTo(file("missing.mdx")), 0);
  EXPECT_EQ(morvane::Errors.DbfError, 2);
}

TEST_F(DbfCommandsTest, AnEmptyIndexListOpensTheProductionIndexOnlyWhenTheHeaderSaysSo) {
  const std::string path = People(ThreePeople());
  {
    TXqDbf dbf("dbf1");
    dbf.IndexList() = {"BYAGE,F,F,AGE", ""};
    OpenTable(dbf, path);  // no index file yet: built, and the header flag set
    EXPECT_EQ(Walk(dbf), (std::vector<std::string>{"CAROL", "ALICE", "BOB"}));
  }
  {
    TXqDbf dbf("dbf1");
    OpenTable(dbf, path);
    EXPECT_EQ(Walk(dbf), (std::vector<std::string>{"CAROL", "ALICE", "BOB"}));
    morvane::Select(dbf.Area());
    EXPECT_TRUE(morvane::HasProductionIndex());
    morvane::SetProductionIndexFlag(false);
  }
  TXqDbf dbf("dbf1");
  OpenTable(dbf, path);
  EXPECT_EQ(Walk(dbf), (std::vector<std::string>{"ALICE", "BOB", "CAROL"}));
  EXPECT_TRUE(dbf.IsSequenced());
}

TEST_F(DbfCommandsTest, CommandsOnAClosedComponentReportDatabaseNotOpen) {
  TXqDbf dbf("dbf1");
  try {
    dbf.AppendBlank();
    FAIL() << "no error";
  } catch (const morvane::EMorvaneError& e) {
    EXPECT_NE(std::string(e.what()).find("Database is not open [dbf1.AppendBlank]"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(morvane::Errors.DbfError, 1103);
  // With error checking off the error is recorded, the application asked to end, and the
  // command still stops.
  morvane::SetErrorCheck(false);
  EXPECT_THROW(dbf.ReplaceRec(), morvane::EMorvaneError);
  EXPECT_EQ(morvane::Errors.DbfError, 1103);
  EXPECT_TRUE(morvane::TerminateRequested());
}

}  // namespace
}  // namespace datasettest
