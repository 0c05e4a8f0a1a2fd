// Searching a record set: Locate without an index (by field values, exact or partial, with or
// without case) and with one (a key search that ignores the field names), Lookup without moving,
// lookup fields filled from a second component, and FindFirst/FindNext with the found flag.
#include <gtest/gtest.h>

#include "platform/formats/datetime.h"
#include "tests/dataset/dataset_fixture.h"

namespace datasettest {
namespace {

using morvane::TXqDbf;
namespace rs = platform::recordset;

using SearchTest = DatasetTest;

TEST_F(SearchTest, LocateWithoutAnIndex) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  double born = 0;
  ASSERT_TRUE(platform::formats::TryEncodeDate(1972, 11, 5, born));
  struct Case {
    std::string fields;
    std::vector<rs::Variant> values;
    rs::TLocateOptions options;
    bool found;
    std::string shown;
  } cases[] = {
      {"NAME", {"BOB"}, 0, true, "BOB"},
      {"NAME", {"CA"}, 0, false, "BOB"},  // exact: not found, the set stays
      {"NAME", {"CA"}, rs::loPartialKey, true, "CAROL"},
      {"NAME", {"alice"}, rs::loCaseInsensitive, true, "ALICE"},
      {"NAME", {"alice"}, 0, false, "ALICE"},
      {"AGE", {int64_t{41}}, 0, true, "BOB"},
      {"BORN", {born}, 0, true, "BOB"},
      {"OK", {false}, 0, true, "BOB"},
      {"NAME;AGE", {"NOBODY", int64_t{5}}, 0, true, "CAROL"},  // the fields in turn
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dbf.Locate(c.fields, c.values, c.options), c.found) << c.fields;
    EXPECT_EQ(dbf.FieldByName("NAME").AsString(), c.shown) << c.fields;
  }
}

TEST_F(SearchTest, LocateWithAnIndexSearchesTheKey) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  ASSERT_EQ(dbf.IndexOnOne("NAME", file("byname.mdx")), 1);
  EXPECT_FALSE(dbf.IsSequenced());
  EXPECT_TRUE(dbf.Locate("AGE", {"BO"}, rs::loPartialKey));  // as Find("BO"); AGE is not used
  EXPECT_EQ(dbf.FieldByName("NAME").AsString(), "BOB");
  EXPECT_FALSE(dbf.Locate("AGE", {"BO"}, 0));  // as FindExact("BO")
  EXPECT_TRUE(dbf.Locate("NAME", {"ALICE"}, 0));
  EXPECT_EQ(dbf.FieldByName("NAME").AsString(), "ALICE");
}

TEST_F(SearchTest, LookupDoesNotMove) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  int scrolls = 0;
  dbf.AfterScroll = [&](rs::TDataSet&) { ++scrolls; };
  EXPECT_EQ(dbf.Lookup("NAME", {"CAROL"}, "AGE;OK"),
            (std::vector<rs::Variant>{rs::Variant(int64_t{5}), rs::Variant(true)}));
  EXPECT_TRUE(dbf.Lookup("NAME", {"carol"}, "AGE").empty());  // exact and with case
  EXPECT_EQ(dbf.FieldByName("NAME").AsString(), "ALICE");
  EXPECT_EQ(scrolls, 0);
  dbf.Edit();  // the cursor is back on the shown record
  dbf.FieldByName("AGE").SetAsInteger(33);
  dbf.Post();
  EXPECT_EQ(dbf.Lookup("NAME", {"ALICE"}, "AGE"), std::vector<rs::Variant>{rs::Variant(int64_t{33})});
}

TEST_F(SearchTest, LookupFieldsTakeTheirValueFromAnotherComponent) {
  const std::string nicksPath = file("nicks.dbf");
  dbftest::CreateTable(nicksPath, {Fd("NAME", 'C', 10), Fd("NICK", 'C', 8)});
  dbftest::AppendRaw(nicksPath, {" ALICE     Al      ", " BOB       Bobby   "});
  TXqDbf nicks("dbfa");
  OpenTable(nicks, nicksPath);

  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  dbf.Close();
  dbf.AddFieldsFromDefs();
  auto& nick = dbf.AddField(std::make_unique<rs::TStringField>(8));
  nick.SetFieldName("NICKNAME");
  nick.SetFieldKind(rs::TFieldKind::fkLookup);
  nick.LookupDataSet = &nicks;
  nick.KeyFields = "NAME";
  nick.LookupKeyFields = "NAME";
  nick.LookupResultField = "NICK";
  dbf.Open();
  std::vector<std::string> seen;
  for (dbf.GoFirst(); !dbf.IsEof(); dbf.Skip(1)) seen.push_back(nick.AsString() + (nick.IsNull() ? "?" : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"Al", "Bobby", "?"}));
  EXPECT_EQ(nicks.FieldByName("NAME").AsString(), "ALICE");  // the lookups did not move it
}

TEST_F(SearchTest, FindRecordMovesOneRecordAndSetsTheFoundFlag) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  EXPECT_TRUE(dbf.FindLast());
  EXPECT_EQ(dbf.FieldByName("NAME").AsString(), "CAROL");
  EXPECT_TRUE(dbf.FindPrior());
  EXPECT_EQ(dbf.FieldByName("NAME").AsString(), "BOB");
  EXPECT_TRUE(dbf.FindFirst());
  EXPECT_EQ(dbf.FieldByName("NAME").AsString(), "ALICE");
  EXPECT_TRUE(dbf.FindNext());
  EXPECT_TRUE(dbf.FindNext());
  EXPECT_FALSE(dbf.FindNext());
  EXPECT_FALSE(dbf.Found());
  EXPECT_EQ(dbf.FieldByName("NAME").AsString(), "CAROL");
  dbf.SetFiltered(true);
  EXPECT_FALSE(dbf.IsSequenced());
}

}  // namespace
}  // namespace datasettest
