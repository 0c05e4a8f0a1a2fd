// The record set over the engine: the record buffer's layout, bookmarks, calculated fields, the
// crack model, navigation on small tables (deleted records shown and hidden, natural and key
// order), the edit/post/cancel cycle with its events, values of every field type in and out,
// another process's change seen through Refresh, and the messages of the two classes.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/dbf/memo.h"
#include "platform/formats/datetime.h"
#include "platform/formats/formats.h"
#include "tests/dataset/dataset_fixture.h"
#include "tests/support/child_process.h"

namespace datasettest {
namespace {

using morvane::TXqDbf;
namespace rs = platform::recordset;
namespace fmt = platform::formats;

using RecordSetTest = DatasetTest;

// A table of the layout example: C(10), N(8,2), N(5), D, L, M (dBASE III with memo).
std::string LayoutTable(const std::string& path) {
  dbftest::CreateTable(path, {Fd("NAME", 'C', 10), Fd("PAY", 'N', 8, 2), Fd("AGE", 'N', 5),
                              Fd("BORN", 'D', 8), Fd("OK", 'L', 1), Fd("NOTE", 'M', 10)},
                       0x83);
  dbftest::AppendRaw(path, {" ALICE       100.50   3019800131T          "});
  return path;
}

TEST_F(RecordSetTest, TheRecordBufferLayout) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, LayoutTable(file("layout.dbf")));
  EXPECT_EQ(dbf.RecSize(), 38);
  std::vector<int> offsets;
  for (int i = 1; i <= 6; ++i) offsets.push_back(dbf.FieldOffset(i));
  EXPECT_EQ(offsets, (std::vector<int>{1, 12, 20, 24, 32, 34}));
  // The default fields include the memo, a blob field: four reserved bytes.
  EXPECT_EQ(dbf.InfoOfs(), 38 + 4);
  EXPECT_EQ(dbf.BufSize(), 38 + 4 + 6 + 4);
  dbf.Close();

  // Persistent fields without the memo, and two calculated fields of 4 and 8 bytes.
  dbf.AddField(std::make_unique<rs::TStringField>(10)).SetFieldName("NAME");
  auto& age = dbf.AddField(std::make_unique<morvane::TXqIntegerField>());
  age.SetFieldName("AGE");
  age.SetSize(5);
  auto& twice = dbf.AddField(std::make_unique<morvane::TXqIntegerField>());
  twice.SetFieldName("TWICE");
  twice.SetFieldKind(rs::TFieldKind::fkCalculated);
  auto& half = dbf.AddField(std::make_unique<rs::TFloatField>());
  half.SetFieldName("HALF");
  half.SetFieldKind(rs::TFieldKind::fkCalculated);
  std::vector<bool> nullBeforeAssignment;
  dbf.OnCalcFields = [&](rs::TDataSet& d) {
    nullBeforeAssignment.push_back(d.FieldByName("TWICE").IsNull());
    d.FieldByName("TWICE").SetAsInteger(d.FieldByName("AGE").AsInteger() * 2);
    d.FieldByName("HALF").SetAsFloat(d.FieldByName("AGE").AsFloat() / 2);
  };
  dbf.Open();
  EXPECT_EQ(dbf.BufSize(), 62);
  EXPECT_EQ(dbf.InfoOfs(), 52);
  EXPECT_EQ(dbf.BookmarkOfs(), 58);
  EXPECT_EQ(twice.AsInteger(), 60);
  EXPECT_DOUBLE_EQ(half.AsFloat(), 15);
  ASSERT_FALSE(nullBeforeAssignment.empty());
  EXPECT_TRUE(nullBeforeAssignment.front());  // a calculated field read before assignment
  EXPECT_THROW(dbf.FieldByName("PAY"), rs::EDatabaseError);  // not among the persistent fields
  EXPECT_THROW(twice.SetAsInteger(1), rs::EDatabaseError);   // only while calculating
}

TEST_F(RecordSetTest, BookmarksAndRecordNumbers) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  const rs::TBookmark first = dbf.GetBookmark();
  dbf.Skip(2);
  const rs::TBookmark third = dbf.GetBookmark();
  const rs::TBookmark none;
  struct Case {
    const rs::TBookmark& a;
    const rs::TBookmark& b;
    int expected;
  } cases[] = {{first, third, -1}, {third, first, 1}, {third, third, 0},
               {first, none, -1}, {none, first, 1},   {none, none, 0}};
  for (const Case& c : cases) EXPECT_EQ(dbf.CompareBookmarks(c.a, c.b), c.expected);

  dbf.GotoBookmark(first);
  EXPECT_EQ(dbf.GetFieldStr("NAME"), "ALICE     ");
  EXPECT_TRUE(dbf.BookmarkValid(third));
  rs::TBookmark ninetyNine(4, 0);
  ninetyNine[0] = 99;
  EXPECT_FALSE(dbf.BookmarkValid(ninetyNine));
  // Checking bookmarks leaves the cursor on the shown record.
  dbf.Edit();
  EXPECT_EQ(dbf.FieldByName("NAME").AsString(), "ALICE");
  dbf.Cancel();

  dbf.SetRecNo(3);
  EXPECT_EQ(dbf.RecNo(), 3);
  dbf.SetRecNo(99);  // refused by the source: the cursor stays, no error
  EXPECT_EQ(dbf.RecNo(), 3);
  EXPECT_EQ(dbf.GetFieldStr("NAME"), "CAROL     ");
}

TEST_F(RecordSetTest, TheCrackModel) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  int32_t recNo = 0;
  dbf.XqiSetToBegin();
  for (int expected = 1; expected <= 3; ++expected) {
    ASSERT_EQ(dbf.XqiGetNextRecord(nullptr, recNo), morvane::kXqOk);
    EXPECT_EQ(recNo, expected);
  }
  EXPECT_EQ(dbf.XqiGetNextRecord(nullptr, recNo), morvane::kXqAtEnd);
  EXPECT_TRUE(dbf.AtEnd());
  EXPECT_EQ(morvane::RecNo(), 3);  // the area stays on the last record
  EXPECT_EQ(dbf.XqiGetRecord(nullptr, recNo), morvane::kXqAtEnd);
  ASSERT_EQ(dbf.XqiGetPriorRecord(nullptr, recNo), morvane::kXqOk);
  EXPECT_EQ(recNo, 3);
  dbf.XqiSetToEnd();
  EXPECT_EQ(dbf.XqiGetPriorRecord(nullptr, recNo), morvane::kXqOk);
  EXPECT_EQ(recNo, 3);
  EXPECT_EQ(dbf.XqiGetPriorRecord(nullptr, recNo), morvane::kXqOk);
  EXPECT_EQ(dbf.XqiGetPriorRecord(nullptr, recNo), morvane::kXqOk);
  EXPECT_EQ(recNo, 1);
  EXPECT_EQ(dbf.XqiGetPriorRecord(nullptr, recNo), morvane::kXqAtBegin);
  EXPECT_TRUE(dbf.AtBegin());

  // Moving past the last record through the framework gives Eof without an error; an edit then
  // finds the source after the last record.
  dbf.SetRecNo(2);
  dbf.Next();
  dbf.Next();
  EXPECT_TRUE(dbf.Eof());
  EXPECT_EQ(dbf.GetFieldStr("NAME"), "CAROL     ");
  try {
    dbf.Edit();
    FAIL() << "no error";
  } catch (const platform::Exception& e) {
    EXPECT_STREQ(e.what(), "Dataset error: 1403");
  }

  TXqDbf empty("dbf2");
  OpenTable(empty, People({}, "empty.dbf"));
  EXPECT_TRUE(empty.s_IsEmptyDbf());
  empty.SyncCursor();
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.AtBegin() && empty.AtEnd());
}

// Navigation over every combination of table size, deleted records shown or hidden, natural or
// key order (AGE descending), in both directions.
TEST_F(RecordSetTest, NavigationInBothDirections) {
  struct Table {
    const char* name;
    std::vector<std::string> records;
  };
  const std::vector<Table> tables = {
      {"empty", {}},
      {"one", {Person("ALICE", 30, "1", "", 'T')}},
      {"three", {Person("ALICE", 30, "1", "", 'T'), Person("BOB", 41, "1", "", 'T', true),
                 Person("CAROL", 5, "1", "", 'T')}},
      {"alldeleted", {Person("ALICE", 30, "1", "", 'T', true), Person("BOB", 41, "1", "", 'T', true)}},
  };
  for (const Table& t : tables) {
    for (bool hide : {false, true}) {
      for (bool indexed : {false, true}) {
        SCOPED_TRACE(std::string(t.name) + (hide ? " hidden" : " shown") + (indexed ? " indexed" : ""));
        // The expected order: the visible records, by AGE descending when indexed.
        std::vector<std::pair<int, std::string>> visible;
        for (const std::string& r : t.records) {
          if (hide && r[0] == '*') continue;
          std::string name = r.substr(1, 10);
          name.erase(name.find_last_not_of(' ') + 1);
          visible.push_back({std::stoi(r.substr(11, 3)), name});
        }
        if (indexed)
          std::stable_sort(visible.begin(), visible.end(),
                           [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<std::string> forward;
        for (const auto& v : visible) forward.push_back(v.second);
        std::vector<std::string> backward(forward.rbegin(), forward.rend());

        const std::string path = People(t.records, std::string(t.name) + (hide ? "h" : "s") +
                                                       (indexed ? "i" : "n") + ".dbf");
        TXqDbf dbf("dbf1");
        dbf.SetHideDeletedRecs(hide);
        if (indexed) dbf.IndexList() = {"BYAGE,T,F,AGE", ""};
        OpenTable(dbf, path);
        EXPECT_EQ(Walk(dbf), forward);
        std::vector<std::string> back;
        for (dbf.Last(); !dbf.Bof(); dbf.Prior()) back.push_back(dbf.FieldByName("NAME").AsString());
        EXPECT_EQ(back, backward);
        EXPECT_EQ(dbf.IsEmpty(), forward.empty());
        if (forward.empty()) {
          EXPECT_TRUE(dbf.Eof() && dbf.Bof());
        }
      }
    }
  }
}

TEST_F(RecordSetTest, HidingDeletedRecordsOnAnOpenSetLeavesAHiddenRecord) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People({Person("ALICE", 30, "1", "", 'T'), Person("BOB", 41, "1", "", 'T', true),
                         Person("CAROL", 5, "1", "", 'T')}));
  dbf.Skip(1);
  EXPECT_EQ(dbf.FieldByName("NAME").AsString(), "BOB");
  dbf.SetHideDeletedRecs(true);
  EXPECT_EQ(dbf.FieldByName("NAME").AsString(), "CAROL");
  EXPECT_EQ(Walk(dbf), (std::vector<std::string>{"ALICE", "CAROL"}));
  dbf.SetHideDeletedRecs(false);
  EXPECT_EQ(Walk(dbf), (std::vector<std::string>{"ALICE", "BOB", "CAROL"}));
}

TEST_F(RecordSetTest, EditPostCancelAndTheirEvents) {
  const std::string path = People(ThreePeople());
  TXqDbf dbf("dbf1");
  std::vector<std::string> events;
  auto log = [&](const char* name) { return [&events, name](rs::TDataSet&) { events.push_back(name); }; };
  dbf.BeforeEdit = log("BeforeEdit");
  dbf.AfterEdit = log("AfterEdit");
  dbf.BeforePost = log("BeforePost");
  dbf.AfterPost = log("AfterPost");
  dbf.BeforeCancel = log("BeforeCancel");
  dbf.AfterCancel = log("AfterCancel");
  dbf.BeforeScroll = log("BeforeScroll");
  dbf.AfterScroll = log("AfterScroll");
  dbf.BeforeOpen = log("BeforeOpen");
  dbf.AfterOpen = log("AfterOpen");
  dbf.BeforeClose = log("BeforeClose");
  dbf.AfterClose = log("AfterClose");
  OpenTable(dbf, path);
  EXPECT_EQ(events, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "AfterScroll"}));

  events.clear();
  dbf.Edit();
  dbf.FieldByName("AGE").SetAsInteger(99);
  EXPECT_TRUE(dbf.Modified());
  dbf.Cancel();
  EXPECT_EQ(dbf.FieldByName("AGE").AsInteger(), 30);
  EXPECT_EQ(events, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}));

  events.clear();
  dbf.Edit();
  dbf.FieldByName("AGE").SetAsInteger(31);
  dbf.FieldByName("NAME").SetAsString("ALICIA");
  dbf.Post();
  EXPECT_EQ(events, (std::vector<std::string>{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));
  dbf.Next();
  dbf.Close();
  testsupport::Bytes bytes = testsupport::ReadFileBytes(path);
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(Person("ALICIA", 31, "100.50", "19800131", 'T')),
            std::string::npos);
  EXPECT_EQ(events.back(), "AfterClose");

  // Writing outside an editing state, and a read-only field.
  OpenTable(dbf, path);
  try {
    dbf.FieldByName("AGE").SetAsInteger(1);
    FAIL() << "no error";
  } catch (const rs::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "dbf1: Dataset not in edit or insert mode");
  }
  dbf.FieldByName("AGE").SetReadOnly(true);
  dbf.FieldByName("AGE").SetDisplayLabel("Age in years");
  dbf.Edit();
  try {
    dbf.FieldByName("AGE").SetAsInteger(1);
    FAIL() << "no error";
  } catch (const rs::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "dbf1: Field 'Age in years' cannot be modified");
  }
  EXPECT_THROW(dbf.SetFieldStr("AGE", "1"), rs::EDatabaseError);
  dbf.Cancel();

  // A read-only set refuses to edit.
  dbf.SetReadOnly(true);
  EXPECT_FALSE(dbf.CanModify());
  EXPECT_THROW(dbf.Edit(), rs::EDatabaseError);
}

TEST_F(RecordSetTest, AppendAndInsertAddAtTheEnd) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  int newRecords = 0;
  dbf.OnNewRecord = [&](rs::TDataSet& d) {
    ++newRecords;
    d.FieldByName("OK").SetAsBoolean(true);
  };
  dbf.Append();
  EXPECT_EQ(dbf.State(), rs::TDataSetState::dsInsert);
  dbf.FieldByName("NAME").SetAsString("DAVE");
  dbf.Post();
  EXPECT_EQ(dbf.RecNo(), 4);
  EXPECT_EQ(dbf.GetFieldStr("OK"), "T");

  dbf.GoFirst();
  dbf.Insert();  // a table has no insert: the record goes to the end
  dbf.FieldByName("NAME").SetAsString("EVE");
  dbf.Post();
  EXPECT_EQ(dbf.RecNo(), 5);

  dbf.GoFirst();
  dbf.Append();
  dbf.FieldByName("NAME").SetAsString("GONE");
  dbf.Cancel();
  EXPECT_EQ(newRecords, 3);
  EXPECT_EQ(dbf.RecordCount(), 5);
  EXPECT_EQ(Walk(dbf), (std::vector<std::string>{"ALICE", "BOB", "CAROL", "DAVE", "EVE"}));

  // An empty table: appending through the framework, then deleting the only record.
  TXqDbf empty("dbf2");
  OpenTable(empty, People({}, "empty.dbf"));
  empty.Append();
  empty.FieldByName("NAME").SetAsString("ONLY");
  empty.Post();
  EXPECT_EQ(Walk(empty), std::vector<std::string>{"ONLY"});
  empty.SetHideDeletedRecs(true);
  empty.GoFirst();
  empty.Delete();
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.IsEof());
  EXPECT_THROW(empty.Delete(), rs::EDatabaseError);
}

// Values of every type written through the fields and read back, in two date conventions and
// with and without the century.
TEST_F(RecordSetTest, ValuesOfEveryTypeInAndOut) {
  struct Case {
    int convention;
    bool century;
    std::string dateIn;   // as the user types it
    std::string dateOut;  // as GetFieldStr shows it
  } cases[] = {
      {0, false, "01/31/80", "01/31/80"},
      {0, true, "01/31/1980", "01/31/1980"},
      {5, false, "31.01.80", "31.01.80"},
      {5, true, "31.1.1980", "31.01.1980"},
  };
  fmt::TDateTime day = 0;
  ASSERT_TRUE(fmt::TryEncodeDate(1980, 1, 31, day));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dateIn);
    morvane::SetDateConvention(c.convention);
    morvane::SetCenturyOn(c.century);
    const std::string path = People({Person("X", 1, "1", "", 'F')}, "v" + std::to_string(++n) + ".dbf");
    TXqDbf dbf("dbf1");
    OpenTable(dbf, path);
    dbf.SetFieldStr("NAME", "Zo\xEB");  // Windows-1252
    dbf.SetFieldStr("AGE", "-12");
    dbf.SetFieldStr("PAY", "1234.56");
    dbf.SetFieldStr("BORN", c.dateIn);
    dbf.SetFieldStr("OK", "T");
    dbf.ReplaceRec();
    dbf.Skip(0);
    EXPECT_EQ(dbf.GetFieldStr("NAME"), "Zo\xEB       ");
    EXPECT_EQ(dbf.FieldByName("AGE").AsInteger(), -12);
    EXPECT_DOUBLE_EQ(dbf.GetFieldNum("PAY"), 1234.56);
    EXPECT_EQ(dbf.GetFieldStr("BORN"), c.dateOut);
    EXPECT_DOUBLE_EQ(dbf.FieldByName("BORN").AsDateTime(), day);
    EXPECT_TRUE(dbf.FieldByName("OK").AsBoolean());
    // The blank date text (with or without its trailing blanks) empties the date.
    dbf.SetFieldStr("BORN", morvane::BlankDateText(c.convention) + "  ");
    EXPECT_TRUE(dbf.FieldByName("BORN").IsNull());
    dbf.ReplaceRec();
    dbf.Close();
    const testsupport::Bytes bytes = testsupport::ReadFileBytes(path);
    // OEM on disk: the e with diaeresis is 0x89 in code page 437.
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(" Zo\x89       -12 1234.56        T"),
              std::string::npos);
  }
}

TEST_F(RecordSetTest, DatesTakeTheirCenturyFromTheWindowAndNumbersTheirDecimals) {
  morvane::Settings.CenturyBase = 1956;
  const std::string path = file("d.dbf");
  dbftest::CreateTable(path, {Fd("BORN", 'D', 8), Fd("AMOUNT", 'N', 10, 2), Fd("NAME", 'C', 5)});
  dbftest::AppendRaw(path, {std::string(14, ' ') + "1.005" + std::string(5, ' '),
                            " 19560101     2.675  ab "});
  TXqDbf dbf("dbf1");
  OpenTable(dbf, path);
  EXPECT_DOUBLE_EQ(dbf.GetFieldNum("AMOUNT"), 1.01);  // rounded to the declared decimals
  EXPECT_TRUE(dbf.FieldByName("BORN").IsNull());      // a date holding 0 is blank
  EXPECT_FALSE(dbf.FieldByName("NAME").IsNull());     // blanks are an empty value, not blank
  EXPECT_EQ(dbf.FieldByName("NAME").AsString(), "");
  struct Case {
    std::string text;
    int year;
  } cases[] = {{"01/31/50", 2050}, {"01/31/56", 1956}, {"01/31/60", 1960}};
  for (const Case& c : cases) {
    dbf.SetFieldStr("BORN", c.text);
    int y = 0, m = 0, d = 0;
    fmt::DecodeDate(dbf.FieldByName("BORN").AsDateTime(), y, m, d);
    EXPECT_EQ(y, c.year) << c.text;
  }
  EXPECT_THROW(dbf.SetFieldStr("BORN", "13/45/99"), fmt::EConvertError);
  dbf.Cancel();
  dbf.Skip(1);
  EXPECT_DOUBLE_EQ(dbf.GetFieldNum("AMOUNT"), 2.68);
  EXPECT_EQ(dbf.FieldByName("NAME").AsString(), "  ab");
}

TEST_F(RecordSetTest, ADateWithoutADateTextIsStoredBlankWithANotice) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  dbf.Edit();
  EXPECT_FALSE(dbf.FieldByName("BORN").IsNull());
  // A platform date format the engine's date check cannot read (changed behind the engine).
  fmt::SetShortDateFormat("yyyyMMdd");
  ui.ExpectMessage("        Invalid date       ");
  dbf.FieldByName("BORN").SetAsDateTime(40574);
  morvane::WorkArea& area = *morvane::GetWorkArea(dbf.Area());
  const uint8_t* slot = morvane::TypedFieldSlot(area, 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(slot) + 1, slot[0]), "  /  /  ");
  // The engine's message display shows notices only in message mode 2.
  EXPECT_EQ(morvane::MessageMode(1), 2);
  dbf.FieldByName("BORN").SetAsDateTime(40575);
  EXPECT_EQ(morvane::MessageMode(0), 1);
  morvane::MessageMode(2);
  dbf.Cancel();
  morvane::SetDateConvention(0);
}

TEST_F(RecordSetTest, WideWholeNumbersAreNeverCut) {
  const std::string path = file("wide.dbf");
  dbftest::CreateTable(path, {Fd("BIG", 'N', 15), Fd("SMALL", 'N', 9)});
  dbftest::AppendRaw(path, {"      2147483647999999999"});
  TXqDbf dbf("dbf1");
  OpenTable(dbf, path);
  EXPECT_EQ(dbf.FieldByName("BIG").AsInteger(), 2147483647);
  EXPECT_EQ(dbf.GetFieldStr("BIG"), "     2147483647");
  EXPECT_EQ(dbf.FieldByName("SMALL").AsInteger(), 999999999);
  EXPECT_THROW(dbf.FieldByName("SMALL").SetAsString("x"), fmt::EConvertError);
  dbf.Cancel();

  const bool wide = morvane::TypedSlotSize(Fd("BIG", 'N', 15)) == 8;
  dbf.Edit();
  if (!wide) {
    // A 32-bit field refuses a value it cannot hold rather than storing another one.
    EXPECT_THROW(dbf.FieldByName("BIG").SetAsInteger(5000000000), rs::EDatabaseError);
    EXPECT_THROW(dbf.SetFieldStr("BIG", "5000000000"), rs::EDatabaseError);
    dbf.Cancel();
    EXPECT_EQ(dbf.FieldByName("BIG").AsInteger(), 2147483647);
    return;
  }
  // A typed record that holds such fields in 64 bits carries them exactly.
  dbf.SetFieldStr("BIG", "5000000000");
  dbf.ReplaceRec();
  dbf.Skip(0);
  EXPECT_EQ(dbf.FieldByName("BIG").AsLargeInt(), 5000000000);
  EXPECT_EQ(dbf.FieldByName("BIG").AsString(), "5000000000");
  EXPECT_DOUBLE_EQ(dbf.FieldByName("BIG").AsFloat(), 5e9);
  EXPECT_EQ(dbf.GetFieldStr("BIG"), "     5000000000");
}

TEST_F(RecordSetTest, RefreshShowsAChangeMadeByAnotherProcess) {
  const std::string path = People(ThreePeople());
  TXqDbf dbf("dbf1");
  OpenTable(dbf, path, /*shared=*/true);
  dbf.Skip(1);
  testsupport::Child other(std::vector<std::string>{LOCK_HELPER_PATH});
  ASSERT_TRUE(other.started());
  EXPECT_EQ(other.Ask("use " + path), "ok");
  EXPECT_EQ(other.Ask("go 2"), "ok");
  EXPECT_EQ(other.Ask("rlock"), "true");
  EXPECT_EQ(other.Ask("set NAME=ROBERTA"), "ok");
  EXPECT_EQ(other.Ask("replace"), "ok");
  EXPECT_EQ(other.Ask("unlock"), "ok 0");
  EXPECT_EQ(dbf.GetFieldStr("NAME"), "BOB       ");
  dbf.Refresh();
  EXPECT_EQ(dbf.GetFieldStr("NAME"), "ROBERTA   ");
  EXPECT_EQ(other.Wait(), 0);
}

TEST_F(RecordSetTest, MessagesOfTheRecordSetClasses) {
  TXqDbf dbf("dbf1");
  try {
    dbf.Open();
    FAIL() << "no error";
  } catch (const platform::Exception& e) {
    EXPECT_STREQ(e.what(), "Missing DbfFilename property");
  }
  EXPECT_FALSE(dbf.Active());
  try {
    dbf.FieldDefs().Update();
    FAIL() << "no error";
  } catch (const rs::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "dbf1.DbfFields undefined. Set Active to TRUE");
  }
  // A missing table without a field list to create it from: the messages, then the open fails
  // with the engine's error, its text in the dataset error.
  dbf.SetDbfFileName(file("missing"));
  EXPECT_EQ(dbf.DbfFileName(), file("missing.dbf"));
  ui.ExpectMessage("FieldList.Count is <= 0 trying to create a database");
  ui.ExpectMessage("Could not create \"" + file("missing.dbf") + "\"");
  morvane::SetRaiseErrors(false);
  morvane::SetErrorCheck(false);
  try {
    dbf.Open();
    FAIL() << "no error";
  } catch (const platform::Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Dataset error: Error # 2 (", 0), 0u) << e.what();
  }
  EXPECT_FALSE(dbf.Active());
}

TEST_F(RecordSetTest, DbfFileNameTrimmingAndReopening) {
  const std::string a = People(ThreePeople(), "a.dbf");
  const std::string b = People({Person("ZED", 1, "1", "", 'T')}, "b.dbf");
  TXqDbf dbf("dbf1");
  struct Case {
    std::string given, stored;
  } cases[] = {{"  " + file("a") + " \t", file("a.dbf")},
               {file("a."), file("a.")},
               {file("A"), file("A.DBF")}};
  for (const Case& c : cases) {
    dbf.SetDbfFileName(c.given);
    EXPECT_EQ(dbf.DbfFileName(), c.stored);
  }
  dbf.SetDbfFileName(a);
  dbf.Open();
  dbf.SetDbfFileName(b);  // an open set is reopened on the new file
  EXPECT_TRUE(dbf.Active());
  EXPECT_EQ(Walk(dbf), std::vector<std::string>{"ZED"});
  dbf.SetDbfFileName("   ");  // an empty name closes it
  EXPECT_FALSE(dbf.Active());
  EXPECT_EQ(dbf.DbfFileName(), "");
}

}  // namespace
}  // namespace datasettest
