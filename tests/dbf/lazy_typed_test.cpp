// The lazy typed record: slots decoded only when asked for, Replace writing only the fields
// written (the others keep their bytes, also bytes the whole-record round trip would change), and
// every whole-record path (FieldAddress(0), Append, CopyTo, the import) writing what an eager
// area writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/dbf/bulk.h"
#include "engine/dbf/updates.h"
#include "engine/dbf/value_text.h"
#include "tests/dbf/dbf_fixture.h"

namespace dbftest {
namespace {

using namespace morvane;

class LazyTypedTest : public EngineTest {
 protected:
  // t<n>.dbf: NAME C(5), QTY N(3), WHEN D(8), BIG N(12), with the given raw records.
  std::string Table(const std::string& name, const std::vector<std::string>& records) {
    const std::string path = file(name + ".dbf");
    CreateTable(path, {Fd("NAME", 'C', 5), Fd("QTY", 'N', 3), Fd("WHEN", 'D', 8), Fd("BIG", 'N', 12)});
    AppendRaw(path, records);
    return path;
  }
  // Opens Path exclusively in a new area, lazy or not.
  static void Open(const std::string& path, bool lazy) {
    Select(0);
    Use(path + " EXCLUSIVE", nullptr, 0);
    ASSERT_EQ(Errors.DbfError, 0) << Errors.ErrorDetail;
    SetLazyTypedRecord(lazy);
  }
  static std::string Bytes(const std::string& path) {
    const testsupport::Bytes b = testsupport::ReadFileBytes(path);
    return std::string(b.begin(), b.end());
  }
  // A raw record of the table.
  static std::string Rec(const std::string& name, const std::string& qty, const std::string& when,
                         const std::string& big) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %-5s%3s%-8s%12s", name.c_str(), qty.c_str(), when.c_str(), big.c_str());
    return buf;
  }
  // One record whose QTY, WHEN and BIG a whole-record round trip would change.
  const std::string odd = Rec("ab", "007", "20110231", "5000000000");
  const std::string plain = Rec("cd", "8", "", "43");
};

TEST_F(LazyTypedTest, SlotsAreDecodedWhenAskedFor) {
  Open(Table("t", {Rec("ab", "7", "", "42"), plain}), true);
  WorkArea& a = *CurrentWorkArea();
  Skip(1);
  EXPECT_EQ(std::count(a.SlotStates.begin(), a.SlotStates.end(), kSlotStale), 4);
  int32_t qty = 0;
  std::memcpy(&qty, TypedFieldSlot(a, 2), sizeof qty);
  EXPECT_EQ(qty, 8);
  EXPECT_EQ(a.SlotStates, (std::vector<uint8_t>{kSlotStale, kSlotDecoded, kSlotStale, kSlotStale}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(TypedFieldSlot(a, 1)) + 1, 5), "cd   ");
  EXPECT_TRUE(a.WrittenSlots.empty());
  // A caller's typed record is read directly: such an area is never lazy.
  std::vector<uint8_t> mine(a.TypedSize);
  CloseArea();
  Use(file("t.dbf"), mine.data(), mine.size());
  SetLazyTypedRecord(true);
  EXPECT_FALSE(CurrentWorkArea()->LazyTyped);
}

TEST_F(LazyTypedTest, ReplaceWritesOnlyTheFieldsWritten) {
  // The same change in an eager and in a lazy area: the eager one rewrites every field from the
  // typed record (QTY "007" -> "  7", BIG clamped where the typed record holds 32 bits), the lazy
  // one only NAME.
  for (bool lazy : {false, true}) {
    SCOPED_TRACE(lazy ? "lazy" : "eager");
    const std::string path = Table(lazy ? "lazy" : "eager", {odd});
    Open(path, lazy);
    Skip(0);
    std::memcpy(TypedFieldSlotForWrite(*CurrentWorkArea(), 1) + 1, "XY", 2);
    Replace();
    ExpectNoError();
    const std::string stored = Bytes(path);
    if (lazy) {
      EXPECT_NE(stored.find(Rec("XY", "007", "20110231", "5000000000")), std::string::npos);
    } else {
      EXPECT_EQ(stored.find("007"), std::string::npos);
    }
    CloseArea();
  }
}

TEST_F(LazyTypedTest, WholeRecordPathsWriteWhatAnEagerAreaWrites) {
  struct Case {
    const char* name;
    void (*run)(const std::string& dir);
  } cases[] = {
      {"FieldAddress(0)", [](const std::string&) {
         FieldAddress(0)[1 + 1] = 'Z';  // the second character of NAME
         Replace();
       }},
      {"AppendBlank", [](const std::string&) {
         ClearRecord();
         Append();
       }},
      {"Append of the current record", [](const std::string&) { Append(); }},
      {"CopyTo", [](const std::string& dir) { CopyTo(dir + "/copy.dbf"); }},
      {"import", [](const std::string& dir) {
         testsupport::WriteFileText(dir + "/in.txt", "new,7,20110131,9\n,,,\n");
         AppendFromDelimited(dir + "/in.txt", false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string result[2];
    for (bool lazy : {false, true}) {
      testsupport::TempDir dir;
      const std::string path = dir.file("t.dbf");
      CreateTable(path, {Fd("NAME", 'C', 5), Fd("QTY", 'N', 3), Fd("WHEN", 'D', 8), Fd("BIG", 'N', 12)});
      AppendRaw(path, {odd, plain});
      Open(path, lazy);
      c.run(dir.path());
      ExpectNoError();
      CloseArea();
      result[lazy] = Bytes(path);
      if (std::string(c.name) == "CopyTo") result[lazy] += Bytes(dir.file("copy.dbf"));
    }
    // The header's date of last update is the same day in both.
    EXPECT_EQ(result[0], result[1]);
  }
}

TEST_F(LazyTypedTest, SwitchingOffDecodesEverySlot) {
  Open(Table("t", {odd}), true);
  WorkArea& a = *CurrentWorkArea();
  Skip(0);
  SetLazyTypedRecord(false);
  EXPECT_FALSE(a.LazyTyped);
  int32_t qty = 0;
  std::memcpy(&qty, a.Typed + a.Table.Fields[1].TypedOffset, sizeof qty);
  EXPECT_EQ(qty, 7);
  SetLazyTypedRecord(true);
  Replace();  // the typed record may have been written while eager: written whole
  EXPECT_EQ(Bytes(file("t.dbf")).find("007"), std::string::npos);
}

}  // namespace
}  // namespace dbftest
