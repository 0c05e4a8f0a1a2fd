// The key-field pass of dataset creation through the table component leaves exactly the bytes
// the same pass through the bare work area leaves, and changing a key field through the record set
// keeps the open index in step.
#include <gtest/gtest.h>

#include "engine/dbf/bulk.h"
#include "engine/dbf/updates.h"
#include "engine/dbf/value_text.h"
#include "engine/index/xqndx.h"
#include "tests/dataset/dataset_fixture.h"

namespace datasettest {
namespace {

using morvane::TXqDbf;

// Fixture that builds an imported table, plus the race and geocode rules that both key passes in
// the first test share.
class KeyPassTest : public DatasetTest {
 protected:
  // An AX-like table imported from comma-separated lines: ID1, GEOCODE, NAME, five counts, and
  // the empty SUMLEV and RACE that the pass fills.
  std::string Imported(const std::string& name, int areas) {
    const std::string path = file(name);
    dbftest::CreateTable(path, {Fd("ID1", 'C', 20), Fd("GEOCODE", 'C', 11), Fd("NAME", 'C', 40),
                                Fd("P1", 'N', 9), Fd("P2", 'N', 9), Fd("P3", 'N', 9), Fd("P4", 'N', 9),
                                Fd("P5", 'N', 9), Fd("SUMLEV", 'C', 3), Fd("RACE", 'C', 1)});
    std::string lines;
    // Each area gets three lines, at i, i + areas and i + 2 * areas, so records r and r + areas
    // share ID1, GEOCODE and NAME.
    for (int i = 0; i < areas * 3; ++i) {
      const int area = i % areas;
      char line[160];
      // Odd areas take the ID1 prefix "140" and even ones "050"; with area 1 that gives ID1
      // "1400000US000037" and GEOCODE "000037". The 0xE9 bytes land on disk as 0x82, as the check
      // on record 1 in the first test expects.
      std::snprintf(line, sizeof line, "%s0000US%06d,%06d,Area %d \xE9t\xE9,%d,%d,%d,%d,%d\n",
                    area % 2 ? "140" : "050", area * 37, area * 37, area, i * 7, i % 13, 0,
                    123456789, i);
      lines += line;
    }
    testsupport::WriteFileText(file("lines.csv"), lines);
    morvane::Select(0);
    morvane::Use(path + " EXCLUSIVE", nullptr, 0);
    morvane::AppendFromDelimited(file("lines.csv"), false);
    morvane::CloseArea();
    return path;
  }
  // Requires record < 3 * areas: the first block of areas gets a blank, the second 'A', the third
  // 'B', so with 40 areas record 81 gets 81 / 40 = 2, 'B'.
  static char Race(int record, int areas) { return " AB"[record / areas]; }
  // Drops trailing blanks, then fills to 11 with dots, so "000000     " becomes "000000.....".
  static std::string Padded(std::string geocode) {
    while (!geocode.empty() && geocode.back() == ' ') geocode.pop_back();
    geocode.resize(11, '.');
    return geocode;
  }
};

TEST_F(KeyPassTest, TheComponentsPassWritesWhatTheBareWorkAreaWrites) {
  constexpr int kAreas = 40;
  const std::string a = Imported("a.dbf", kAreas);
  // Both passes must start from identical bytes, or the final comparison would mean nothing.
  testsupport::WriteFileBytes(file("b.dbf"), testsupport::ReadFileBytes(a));
  {
    TXqDbf dbf1("dbf1");
    OpenTable(dbf1, a);
    int r = 0;
    for (dbf1.GoFirst(); !dbf1.IsEof(); dbf1.Skip(1), ++r) {
      dbf1.SetFieldStr("race", std::string(1, Race(r, kAreas)));
      dbf1.SetFieldStr("geocode", Padded(dbf1.GetFieldStr("geocode")));
      dbf1.SetFieldStr("sumlev", dbf1.GetFieldStr("id1").substr(0, 3));
      dbf1.ReplaceRec();
    }
    EXPECT_EQ(r, 3 * kAreas);
  }
  {
    morvane::Select(0);
    morvane::Use(file("b.dbf") + " EXCLUSIVE", nullptr, 0);
    morvane::WorkArea& area = *morvane::CurrentWorkArea();
    // Writes the typed slot of the 1-based field n, numbered in the order CreateTable declares: 1
    // ID1, 2 GEOCODE, 9 SUMLEV, 10 RACE.
    auto set = [&](int n, const std::string& value) {
      morvane::StoreValueText(area.Table.Fields[static_cast<size_t>(n - 1)], area.Typed, value);
    };
    // A text slot holds its length in the first byte, followed by that many characters.
    auto text = [&](int n) {
      const uint8_t* slot = area.Typed + area.Table.Fields[static_cast<size_t>(n - 1)].TypedOffset;
      return std::string(reinterpret_cast<const char*>(slot) + 1, slot[0]);
    };
    int r = 0;
    for (morvane::GoTop(); !morvane::dEOF(); morvane::Skip(1), ++r) {
      set(10, std::string(1, Race(r, kAreas)));
      set(2, Padded(text(2)));
      set(9, text(1).substr(0, 3));
      morvane::Replace();
    }
    morvane::CloseArea();
  }
  const testsupport::Bytes viaComponent = testsupport::ReadFileBytes(a);
  const testsupport::Bytes viaWorkArea = testsupport::ReadFileBytes(file("b.dbf"));
  ASSERT_EQ(viaComponent.size(), viaWorkArea.size());
  EXPECT_TRUE(viaComponent == viaWorkArea);
  const std::string text(viaComponent.begin(), viaComponent.end());
  // Record 1: ID1 padded to 20, GEOCODE dotted, NAME with the converted bytes.
  EXPECT_NE(text.find("0500000US000000     000000.....Area 0 \x82t\x82"), std::string::npos);
  // r = 81 falls in area 1, giving SUMLEV "140" and race 'B'; P5 is 81, right-aligned in 9 places.
  EXPECT_NE(text.find("123456789       81140B"), std::string::npos);  // record 82: P4, P5, keys
}

TEST_F(KeyPassTest, ChangingAKeyFieldKeepsTheIndexInStep) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  ASSERT_EQ(dbf.IndexOnOne("NAME", file("byname.mdx")), 1);
  ASSERT_TRUE(dbf.Find("BOB"));
  dbf.SetFieldStr("NAME", "ZACK");
  dbf.SetFieldStr("AGE", "50");
  dbf.ReplaceRec();
  // ReplaceRec must have moved BOB's key in the open index, not only the record.
  EXPECT_FALSE(dbf.FindExact("BOB"));
  EXPECT_TRUE(dbf.Find("ZACK"));
  EXPECT_EQ(dbf.GetFieldStr("AGE"), " 50");
  EXPECT_EQ(Walk(dbf), (std::vector<std::string>{"ALICE", "CAROL", "ZACK"}));
  dbf.GoFirst();
  // The Edit/Post path through the field objects must update the index too; GoFirst lands on
  // ALICE, the first name in key order.
  dbf.Edit();
  dbf.FieldByName("NAME").SetAsString("YVONNE");
  dbf.Post();
  EXPECT_EQ(Walk(dbf), (std::vector<std::string>{"CAROL", "YVONNE", "ZACK"}));
}

}  // namespace
}  // namespace datasettest
