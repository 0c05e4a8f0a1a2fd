// The record-set framework's field objects: the sizes each class takes, the texts each class
// reads and refuses, values without a type, field lists, and the lookup of fields by name and by
// column number.
#include <gtest/gtest.h>

#include "platform/formats/datetime.h"
#include "tests/dataset/dataset_fixture.h"

namespace datasettest {
namespace {

using morvane::TXqDbf;
namespace rs = platform::recordset;
namespace fmt = platform::formats;

using FieldsTest = DatasetTest;

TEST_F(FieldsTest, SizesEachClassTakes) {
  struct Case {
    const char* what;
    std::unique_ptr<rs::TField> field;
    int size;
    bool taken;
  };
  Case cases[] = {
      {"string 1", std::make_unique<rs::TStringField>(), 1, true},
      {"string 0", std::make_unique<rs::TStringField>(), 0, false},
      {"integer 0", std::make_unique<rs::TIntegerField>(), 0, true},
      {"integer 5", std::make_unique<rs::TIntegerField>(), 5, false},  // the framework's takes none
      {"DBF integer 20", std::make_unique<morvane::TXqIntegerField>(), 20, true},
      {"DBF integer 21", std::make_unique<morvane::TXqIntegerField>(), 21, false},
      {"DBF float 20", std::make_unique<morvane::TXqFloatField>(), 20, true},
      {"DBF float -1", std::make_unique<morvane::TXqFloatField>(), -1, false},
      {"memo 10", std::make_unique<rs::TMemoField>(), 10, true},
  };
  for (Case& c : cases) {
    if (c.taken) {
      EXPECT_NO_THROW(c.field->SetSize(c.size)) << c.what;
      EXPECT_EQ(c.field->Size(), c.size) << c.what;
    } else {
      EXPECT_THROW(c.field->SetSize(c.size), rs::EDatabaseError) << c.what;
    }
  }
  rs::TStringField text(12);
  EXPECT_EQ(text.DataSize(), 13);
}

TEST_F(FieldsTest, TextsEachClassReadsAndRefuses) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  struct Case {
    const char* field;
    const char* text;
    const char* shown;  // AsString afterwards; null: the text is refused (an empty text clears)
  } cases[] = {
      {"OK", "t", "True"},     {"OK", "FALSE", "False"}, {"OK", "Tr", "True"},   {"OK", "yes", nullptr},
      {"OK", "", "False"},     {"AGE", " 12 ", "12"},    {"AGE", "1.5", nullptr}, {"AGE", "", "0"},
      {"PAY", "-3.25", "-3.25"}, {"PAY", "1e2", "100"},  {"PAY", "x1", nullptr},  {"NAME", "ABCDEFGHIJKL", "ABCDEFGHIJ"},
  };
  dbf.Edit();
  for (const Case& c : cases) {
    rs::TField& f = dbf.FieldByName(c.field);
    if (c.shown == nullptr) {
      EXPECT_THROW(f.SetAsString(c.text), fmt::EConvertError) << c.field << " " << c.text;
    } else {
      f.SetAsString(c.text);
      EXPECT_EQ(f.AsString(), c.shown) << c.field << " " << c.text;
    }
  }
  // Cross-type reads and writes.
  dbf.FieldByName("PAY").SetAsFloat(2.5);
  EXPECT_EQ(dbf.FieldByName("PAY").AsInteger(), 3);
  dbf.FieldByName("AGE").SetAsFloat(41.5);  // half away from zero
  EXPECT_EQ(dbf.FieldByName("AGE").AsInteger(), 42);
  dbf.FieldByName("NAME").SetAsInteger(77);
  EXPECT_EQ(dbf.FieldByName("NAME").AsInteger(), 77);
  EXPECT_THROW(dbf.FieldByName("OK").AsDateTime(), fmt::EConvertError);
  // A table has no empty number or logical: a cleared one reads as 0 or False (a date or a text
  // can be empty).
  dbf.FieldByName("AGE").SetValue(rs::Variant());
  EXPECT_EQ(dbf.FieldByName("AGE").AsInteger(), 0);
  dbf.FieldByName("BORN").SetValue(rs::Variant());
  EXPECT_TRUE(dbf.FieldByName("BORN").IsNull());
  dbf.Cancel();
}

TEST_F(FieldsTest, ValuesListsAndLookupsOfFields) {
  struct Case {
    rs::Variant value;
    const char* text;
  } cases[] = {{rs::Variant(), ""},         {rs::Variant(true), "True"}, {rs::Variant(int64_t{-7}), "-7"},
               {rs::Variant(0.5), "0.5"},   {rs::Variant("x"), "x"}};
  for (const Case& c : cases) EXPECT_EQ(c.value.ToString(), c.text);
  EXPECT_EQ(rs::SplitFieldNames(" a ; b;;c "), (std::vector<std::string>{"a", "b", "c"}));

  TXqDbf dbf("dbf1");
  OpenTable(dbf, People(ThreePeople()));
  EXPECT_EQ(&dbf.FieldByName("age"), &dbf.FieldByName("AGE"));
  EXPECT_EQ(&dbf.FieldByNumber(2), &dbf.FieldByName("Age"));
  EXPECT_EQ(dbf.FindField("AGES"), nullptr);
  EXPECT_EQ(dbf.FindFieldByNumber(9), nullptr);
  EXPECT_THROW(dbf.FieldByNumber(0), rs::EDatabaseError);
  try {
    dbf.FieldByName("WHO");
    FAIL() << "no error";
  } catch (const rs::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "dbf1: Field 'WHO' not found");
  }
  dbf.Close();
  dbf.AddField(std::make_unique<rs::TStringField>(10)).SetFieldName("NAME");
  dbf.AddField(std::make_unique<rs::TStringField>(10)).SetFieldName("name");
  EXPECT_THROW(dbf.Open(), rs::EDatabaseError);  // the same name twice
}

}  // namespace
}  // namespace datasettest
