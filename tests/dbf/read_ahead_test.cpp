// Reading ahead and not reading again: an exclusive table read in order serves its records from
// one read of many, and a record read or written last is not read again; every write, deletion
// mark and zap of the area keeps what is served equal to the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/dbf/updates.h"
#include "engine/dbf/value_text.h"
#include "tests/dbf/dbf_fixture.h"

namespace dbftest {
namespace {

using namespace morvane;

class ReadAheadTest : public EngineTest {
 protected:
  // t.dbf: N C(6), V N(4); records "r1".."rCount" with V = number.
  std::string Table(int count) {
    const std::string path = file("t.dbf");
    CreateTable(path, {Fd("N", 'C', 6), Fd("V", 'N', 4)});
    std::vector<std::string> records;
    for (int i = 1; i <= count; ++i) {
      char text[32];
      std::snprintf(text, sizeof text, " r%-5d%4d", i, i);
      records.push_back(text);
    }
    AppendRaw(path, records);
    return path;
  }
  static std::string Current() {
    WorkArea& a = *CurrentWorkArea();
    return std::string(a.Table.Record() + 1, a.Table.RecordLength - 1u);
  }
  // Every record from the top, as the area serves them.
  static std::vector<std::string> All() {
    std::vector<std::string> out;
    for (GoTop(); !dEOF(); Skip(1)) out.push_back(Current());
    return out;
  }
};

TEST_F(ReadAheadTest, OnlyATableNobodyElseCanOpenReadsAhead) {
  const std::string path = Table(3);
  Use(path, nullptr, 0);
  SetReadAhead(true);
  EXPECT_FALSE(CurrentWorkArea()->Table.Ahead.On);
  CloseArea();
  Use(path + " EXCLUSIVE", nullptr, 0);
  SetReadAhead(true);
  EXPECT_TRUE(CurrentWorkArea()->Table.Ahead.On);
}

TEST_F(ReadAheadTest, RecordsServedAheadFollowEveryChangeOfTheArea) {
  constexpr int kRecords = 100;  // more than one read-ahead
  const std::string path = Table(kRecords);
  Use(path + " EXCLUSIVE", nullptr, 0);
  const std::vector<std::string> plain = All();
  SetReadAhead(true);
  EXPECT_EQ(All(), plain);
  EXPECT_GT(CurrentWorkArea()->Table.Ahead.Count, 1);

  // A replace and a deletion mark inside the records read ahead, seen when they are read again
  // in order; Go() and Skip(0) read them as well.
  Go(5);
  StoreValueText(CurrentWorkArea()->Table.Fields[0], FieldAddress(0), "five");
  Replace();
  Go(6);
  DeleteRec();
  GoTop();
  Skip(4);
  EXPECT_EQ(Current(), "five     5");
  Skip(1);
  EXPECT_EQ(CurrentWorkArea()->Table.Record()[0], '*');
  Skip(0);
  EXPECT_EQ(CurrentWorkArea()->Table.Record()[0], '*');
  CloseArea();
  Use(path + " EXCLUSIVE", nullptr, 0);
  std::vector<std::string> expected = plain;
  expected[4] = "five     5";
  EXPECT_EQ(All(), expected);  // the file holds what was served
  SetReadAhead(true);
  EXPECT_EQ(All(), expected);

  // After a zap the records appended again are read from the file.
  EXPECT_TRUE(Zap());
  for (const char* name : {"new1", "new2", "new3"}) {
    ClearRecord();
    StoreValueText(CurrentWorkArea()->Table.Fields[0], FieldAddress(0), name);
    Append();
  }
  EXPECT_EQ(All(), (std::vector<std::string>{"new1     0", "new2     0", "new3     0"}));
}

TEST_F(ReadAheadTest, AnExclusiveTableKnowsWhichRecordItsBufferHoldsAsTheFileDoes) {
  const std::string path = Table(2);
  Use(path + " EXCLUSIVE", nullptr, 0);
  WorkArea& a = *CurrentWorkArea();
  Go(2);
  const std::string second = Current();
  EXPECT_EQ(a.Table.CleanRecord, 2);  // read: Skip(0) need not read it again
  Skip(0);
  EXPECT_EQ(Current(), second);
  Replace();
  EXPECT_EQ(a.Table.CleanRecord, 2);  // written: the buffer is what a read would give
  ClearRecord();
  EXPECT_EQ(a.Table.CleanRecord, 0);  // blanked: the next read of record 2 reads the file
  Go(2);
  EXPECT_EQ(Current(), second);
  CloseArea();
  Use(path, nullptr, 0);  // shared: every read reads the file
  Go(2);
  Skip(0);
  EXPECT_EQ(Current(), second);
}

}  // namespace
}  // namespace dbftest
