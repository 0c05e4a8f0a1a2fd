// Memo fields through the table component's streams, over the three memo file layouts and in
// OEM and ANSI tables: writing and reading whole texts and in pieces, seeking, and a write
// stream closed without writing (the memo emptied).
#include <gtest/gtest.h>

#include "dataset/blob_stream.h"
#include "engine/dbf/dbf_file.h"
#include "tests/dataset/dataset_fixture.h"

namespace datasettest {
namespace {

using morvane::TXqDbf;
namespace rs = platform::recordset;

struct Layout {
  const char* name;
  uint8_t version;
  const char* memoFile;
};
constexpr Layout kLayouts[] = {{"dBASE III", 0x83, "notes.dbt"},
                               {"dBASE IV", 0x8B, "notes.dbt"},
                               {"FoxPro", 0xF5, "notes.fpt"}};

class BlobStreamTest : public DatasetTest {
 protected:
  std::string NotesTable(const Layout& layout) {
    const std::string path = file("notes.dbf");
    dbftest::CreateTable(path, {Fd("NAME", 'C', 10), Fd("NOTE", 'M', 10)}, layout.version);
    dbftest::AppendRaw(path, {" ONE                 ", " TWO                 "});
    return path;
  }
  static std::string FileText(const std::string& path) {
    const testsupport::Bytes b = testsupport::ReadFileBytes(path);
    return std::string(b.begin(), b.end());
  }
};

TEST_F(BlobStreamTest, MemoTextsInEveryLayoutAndLanguage) {
  // "Grüße" in Windows-1252; in code page 437 the u with diaeresis is 0x81, the sharp s 0xE1.
  const std::string text = "Gr\xFC\xDF" "e\r\n" + std::string(700, 'x') + "\r\nend";
  for (const Layout& layout : kLayouts) {
    for (morvane::TXqTableLanguage language : {morvane::tlOem, morvane::tlAnsi}) {
      SCOPED_TRACE(std::string(layout.name) + (language == morvane::tlOem ? " OEM" : " ANSI"));
      const std::string path = NotesTable(layout);
      {
        TXqDbf dbf("dbf1");
        dbf.SetTableLanguage(language);
        OpenTable(dbf, path);
        dbf.Skip(1);
        dbf.FieldByName("NOTE").SetAsString(text);
        EXPECT_EQ(dbf.State(), rs::TDataSetState::dsEdit);
        EXPECT_TRUE(dbf.Modified());
        dbf.Post();
        EXPECT_EQ(dbf.GetFieldStr("NOTE"), text);
        dbf.GoFirst();
        EXPECT_EQ(dbf.GetFieldStr("NOTE"), "");  // a record without memo
      }
      const std::string stored = FileText(file(layout.memoFile));
      if (language == morvane::tlOem) {
        EXPECT_NE(stored.find("Gr\x81\xE1" "e"), std::string::npos);
      } else {
        EXPECT_NE(stored.find("Gr\xFC\xDF" "e"), std::string::npos);
      }

      TXqDbf dbf("dbf1");
      dbf.SetTableLanguage(language);
      OpenTable(dbf, path);
      dbf.Skip(1);
      EXPECT_EQ(dbf.FieldByName("NOTE").AsString(), text);
      // Reading in pieces after a seek.
      std::unique_ptr<rs::TStream> stream =
          dbf.CreateBlobStream(dbf.FieldByName("NOTE"), rs::TBlobStreamMode::bmRead);
      EXPECT_EQ(stream->Seek(2, 0), 2);
      EXPECT_EQ(stream->Seek(1, 1), 3);
      char piece[5] = {};
      EXPECT_EQ(stream->Read(piece, 4), 4);
      EXPECT_EQ(std::string(piece, 4), "\xDF" "e\r\n");
      stream.reset();

      // A write stream closed without writing empties the memo.
      stream = dbf.CreateBlobStream(dbf.FieldByName("NOTE"), rs::TBlobStreamMode::bmWrite);
      stream.reset();
      dbf.Post();
      EXPECT_EQ(dbf.GetFieldStr("NOTE"), "");
      dbf.Close();
      EXPECT_NE(FileText(path).find(" TWO                 "), std::string::npos);
    }
  }
}

TEST_F(BlobStreamTest, AStreamNeedsAnOpenSet) {
  TXqDbf dbf("dbf1");
  OpenTable(dbf, NotesTable(kLayouts[0]));
  dbf.Close();
  dbf.AddFieldsFromDefs();
  try {
    dbf.CreateBlobStream(dbf.FieldByName("NOTE"), rs::TBlobStreamMode::bmRead);
    FAIL() << "no error";
  } catch (const morvane::EMorvaneError& e) {
    EXPECT_NE(std::string(e.what()).find("DataSet must be active. dbf1"), std::string::npos) << e.what();
  }
  // A read-only set refuses a write stream; a read stream works.
  dbf.Open();
  dbf.SetReadOnly(true);
  EXPECT_THROW(dbf.CreateBlobStream(dbf.FieldByName("NOTE"), rs::TBlobStreamMode::bmWrite),
               rs::EDatabaseError);
  EXPECT_EQ(dbf.FieldByName("NOTE").AsString(), "");
}

}  // namespace
}  // namespace datasettest
