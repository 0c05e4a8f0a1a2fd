// CreateDbf: the exact bytes of new tables in every layout, and the definitions it refuses.
#include <filesystem>

#include "tests/dbf/dbf_fixture.h"

namespace dbftest {
namespace {

using namespace morvane;

class CreateTest : public EngineTest {
 protected:
  // The header date bytes the engine writes today.
  static void PatchToday(Bytes& expected) {
    TodayDate t = Today();
    expected[1] = static_cast<uint8_t>(t.Year - 1900);
    expected[2] = static_cast<uint8_t>(t.Month);
    expected[3] = static_cast<uint8_t>(t.Day);
  }
};

// The lower-case name and type and the padded " Age " are stored normalised, so the expected
// descriptors match what NAME/C and AGE/N would give; the header is 32 + 2*32 + 1 bytes and the
// file ends one byte later.
TEST_F(CreateTest, DbaseIIIFileIsByteExact) {
  CreateTable(file("people.dbf"), {Fd("name", 'c', 10), Fd(" Age ", 'N', 3)}, 0x03);
  ExpectNoError();
  Bytes expected = testsupport::FromHex(
      "03 000000 00000000 6100 0E00 00000000 000000000000000000000000 00 01 0000"  // 437
      // NAME C 10
      "4E414D45 00000000000000 43 00000000 0A 00 0000000000000000000000000000"
      // AGE N 3
      "414745 0000000000000000 4E 00000000 03 00 0000000000000000000000000000"
      "0D 1A");
  // Patched before comparing, so the date bytes never make the dump differ; the hex dumps are
  // compared rather than the raw vectors so a failure shows where the bytes part.
  PatchToday(expected);
  EXPECT_EQ(testsupport::HexDump(testsupport::ReadFileBytes(file("people.dbf"))),
            testsupport::HexDump(expected));
}

TEST_F(CreateTest, TheLanguageDriverByteNamesTheTablesCodePage) {
  // Code page 437 for tables the work areas store in the OEM page, Windows-1252 for ANSI ones.
  const struct {
    // The work areas' setting, not the version byte, picks the page; 0x8B and 0x8C are checked as
    // well so the byte does not depend on the layout.
    TXqTableLanguage language;
    uint8_t version, byte;
  } cases[] = {{tlOem, 0x03, 0x01}, {tlAnsi, 0x03, 0x03}, {tlAnsi, 0x8B, 0x03}, {tlOem, 0x8C, 0x01}};
  for (const auto& c : cases) {
    WorkAreas.TableLanguage = c.language;
    CreateTable(file("t.dbf"), {Fd("NAME", 'C', 10)}, c.version);
    ExpectNoError();
    // Byte 29 of the header holds the language driver byte in both the 32-byte and the 68-byte
    // prolog layouts.
    EXPECT_EQ(testsupport::ReadFileBytes(file("t.dbf"))[29], c.byte) << int(c.version);
    EXPECT_EQ(CodePageOfByte(c.byte), c.language == tlOem ? 437 : 1252);
  }
  // The bytes other programs write, as GDAL and python3-dbf read them.
  const std::pair<uint8_t, int> bytes[] = {{0x00, 0},   {0x01, 437},  {0x1B, 437}, {0x03, 1252},
                                           {0x57, 1252}, {0x59, 1252}, {0x02, 850}, {0x26, 866},
                                           {0xC8, 1250}, {0xFF, 0}};
  // Bytes with no known page map to 0.
  for (const auto& [byte, page] : bytes) EXPECT_EQ(CodePageOfByte(byte), page) << int(byte);
}

// Descriptors here are 48 bytes from offset 68, so two fields give a header of 68 + 2*48 + 1
// bytes, as in the layout cases below.
TEST_F(CreateTest, Level7FileIsByteExact) {
  CreateTable(file("people.dbf"), {Fd("NAME", 'C', 10), Fd("AGE", 'N', 3)}, 0x8C);
  ExpectNoError();
  Bytes expected = testsupport::FromHex(
      "04 000000 00000000 A500 0E00 00000000 000000000000000000000000 00 01 0000"
      "444257494E574530" + std::string(56, '0') +                    // DBWINWE0 + 28 zeros
      "4E414D45" + std::string(56, '0') + "43 0A 00" + std::string(26, '0') +
      "414745" + std::string(58, '0') + "4E 03 00" + std::string(26, '0') +
      "0D 1A");
  PatchToday(expected);
  EXPECT_EQ(testsupport::HexDump(testsupport::ReadFileBytes(file("people.dbf"))),
            testsupport::HexDump(expected));
}

// Per layout: the version byte, header length, where the descriptors and types sit.
struct LayoutCase {
  uint8_t defaultVersion;
  bool memoField;
  // What the file's first byte ends up as, which differs from defaultVersion when the memo field
  // is absent or present.
  uint8_t versionByte;
  int headerLength;
  int descriptorSize;
  // Offset of the first field descriptor: 32 for the 32-byte descriptors, 68 for the 48-byte ones.
  int prolog;
  std::string storedTypes;  // of the fields C, F, D, L, (M)
};

class CreateLayoutTest : public CreateTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(CreateLayoutTest, WritesTheLayout) {
  const LayoutCase& c = GetParam();
  std::vector<FieldDescriptor> fields = {Fd("CITY", 'C', 20), Fd("RATE", 'F', 9, 3),
                                         Fd("BORN", 'D', 0), Fd("OK", 'L', 7)};
  if (c.memoField) fields.push_back(Fd("NOTE", 'M', 0));
  CreateTable(file("t.dbf"), fields, c.defaultVersion);
  ExpectNoError();
  Bytes b = testsupport::ReadFileBytes(file("t.dbf"));
  // An empty table is the header plus one trailing byte: with 0x8C and a memo field that is 68 +
  // 5*48 + 1 = 309, then 310.
  ASSERT_EQ(b.size(), static_cast<size_t>(c.headerLength) + 1);
  EXPECT_EQ(b[0], c.versionByte);
  EXPECT_EQ(b[8] | (b[9] << 8), c.headerLength);
  // The leading 1 is the per-record flag byte; D counts 8 and L 1 whatever width was asked (OK
  // asked for 7), and the memo adds 10, so 39 or 49.
  const int recordLength = 1 + 20 + 9 + 8 + 1 + (c.memoField ? 10 : 0);
  EXPECT_EQ(b[10] | (b[11] << 8), recordLength);
  // OR-ing the four count bytes is zero only if every one of them is zero.
  EXPECT_EQ(b[4] | b[5] | b[6] | b[7], 0);           // no records
  // The descriptor array ends with a 0x0D at the last header byte.
  EXPECT_EQ(b[static_cast<size_t>(c.headerLength - 1)], 0x0D);
  EXPECT_EQ(b.back(), 0x1A);
  // The 48-byte descriptor keeps the type at 32 and the width at 33; the 32-byte one at 11 and 16.
  const int typeAt = c.descriptorSize == 48 ? 32 : 11;
  const int widthAt = c.descriptorSize == 48 ? 33 : 16;
  std::string types;
  for (size_t i = 0; i < fields.size(); ++i) {
    const uint8_t* d = &b[static_cast<size_t>(c.prolog) + i * static_cast<size_t>(c.descriptorSize)];
    types += static_cast<char>(d[typeAt]);
    const int width[] = {20, 9, 8, 1, 10};  // D always 8, L 1, M 10
    EXPECT_EQ(d[widthAt], width[i]) << i;
    // The byte after the width holds the decimals, which only RATE (index 1) sets, to 3.
    EXPECT_EQ(d[widthAt + 1], i == 1 ? 3 : 0) << i;
  }
  EXPECT_EQ(types, c.storedTypes);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CreateLayoutTest,
    ::testing::Values(LayoutCase{0x03, false, 0x03, 32 + 4 * 32 + 1, 32, 32, "CFDL"},
                      LayoutCase{0x83, true, 0x83, 32 + 5 * 32 + 1, 32, 32, "CNDLM"},
                      LayoutCase{0x83, false, 0x03, 32 + 4 * 32 + 1, 32, 32, "CNDL"},
                      LayoutCase{0x8B, true, 0x8B, 32 + 5 * 32 + 1, 32, 32, "CFDLM"},
                      LayoutCase{0x8B, false, 0x03, 32 + 4 * 32 + 1, 32, 32, "CFDL"},
                      LayoutCase{0xF5, true, 0xF5, 32 + 5 * 32 + 1, 32, 32, "CFDLM"},
                      LayoutCase{0x8C, true, 0x8C, 68 + 5 * 48 + 1, 48, 68, "CFDLM"},
                      LayoutCase{0x8C, false, 0x04, 68 + 4 * 48 + 1, 48, 68, "CFDL"},
                      // A plain default version: its own layout, the memo version when needed.
                      LayoutCase{0x04, false, 0x04, 68 + 4 * 48 + 1, 48, 68, "CFDL"},
                      LayoutCase{0x04, true, 0x8C, 68 + 5 * 48 + 1, 48, 68, "CFDLM"},
                      LayoutCase{0x03, true, 0x8B, 32 + 5 * 32 + 1, 32, 32, "CFDLM"}));

TEST_F(CreateTest, EveryLayoutReadsBackWhatItWrote) {
  for (uint8_t version : {0x03, 0x83, 0x8B, 0xF5, 0x04, 0x8C}) {
    SCOPED_TRACE(static_cast<int>(version));
    const std::string path = file("r" + std::to_string(version) + ".dbf");
    CreateTable(path, {Fd("NAME", 'C', 4), Fd("N", 'N', 5, 1), Fd("NOTE", 'M', 10)}, version);
    // Each raw record is 20 bytes: the flag byte, NAME 4, N 5, then NOTE 10, which is why NOTE's
    // offset is 1 + 4 + 5 = 10.
    AppendRaw(path, {" abcd 12.5         3", "*wxyz -1.0          "});
    DbfControlBlock b;
    b.FileName = path;
    OpenDbf(b);
    ExpectNoError();
    ASSERT_EQ(b.FieldCount, 3);
    EXPECT_EQ(b.Fields[2].Name, "NOTE");
    EXPECT_EQ(b.Fields[2].Offset, 10);
    EXPECT_TRUE(b.HasMemo);
    EXPECT_EQ(b.RecordCount, 2);
    // The record comes back byte for byte, the leading '*' included, in every layout.
    GetDbfRecord(b, 2);
    ExpectNoError();
    EXPECT_EQ(std::string(b.Record(), 20), "*wxyz -1.0          ");
    CloseDbf(b);
  }
}

TEST_F(CreateTest, ExtraVersionBytesMarkPlainAndMemoTables) {
  // These settings override the version byte chosen from the layout, one for tables without and
  // one for tables with a memo-type field.
  DbfSettings.ExtraVersionPlain = 0x31;
  DbfSettings.ExtraVersionMemo = 0x32;
  CreateTable(file("plain.dbf"), {Fd("A", 'C', 1)}, 0x03);
  CreateTable(file("memo.dbf"), {Fd("A", 'C', 1), Fd("B", 'G', 0)}, 0x03);  // G: 0x8B rules
  ExpectNoError();
  EXPECT_EQ(testsupport::ReadFileBytes(file("plain.dbf"))[0], 0x31);
  EXPECT_EQ(testsupport::ReadFileBytes(file("memo.dbf"))[0], 0x32);
}

TEST_F(CreateTest, DefaultExtensionFollowsTheNamesCase) {
  // With no extension given, ".dbf" is added to a lower-case name and ".DBF" to an upper-case one.
  CreateTable(file("lower"), {Fd("A", 'C', 1)});
  CreateTable(file("UPPER"), {Fd("A", 'C', 1)});
  EXPECT_TRUE(std::filesystem::exists(file("lower.dbf")));
  EXPECT_TRUE(std::filesystem::exists(file("UPPER.DBF")));
}

TEST_F(CreateTest, ReplacesAnExistingFile) {
  testsupport::WriteFileText(file("t.dbf"), std::string(5000, 'x'));
  CreateTable(file("t.dbf"), {Fd("A", 'C', 1)});
  // The old 5000 bytes are gone: 32 header bytes, one 32-byte descriptor, the terminator and the
  // trailing byte make 66.
  EXPECT_EQ(std::filesystem::file_size(file("t.dbf")), 32u + 32 + 1 + 1);
}

TEST_F(CreateTest, InvalidDefinitionsCreateNothing) {
  struct Case {
    const char* what;
    std::vector<FieldDescriptor> fields;
    uint8_t version;
  };
  // 256 identical one-character fields, so the count alone is what is rejected, 255 being the most
  // accepted.
  std::vector<FieldDescriptor> tooMany(256, Fd("F", 'C', 1));
  const std::vector<Case> cases = {
      {"no fields", {}, 0x03},
      {"256 fields", tooMany, 0x03},
      {"empty name", {Fd("   ", 'C', 5)}, 0x03},
      {"C of width 0", {Fd("A", 'C', 0)}, 0x03},
      {"N of width 0", {Fd("A", 'N', 0)}, 0x03},
      {"unknown type", {Fd("A", 'X', 5)}, 0x03},
      {"B outside 0x8B/0x8C", {Fd("A", 'B', 10)}, 0x83},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the file first makes the existence check below speak for this case only, not for
    // one left by an earlier case.
    std::filesystem::remove(file("bad.dbf"));
    CreateTable(file("bad.dbf"), c.fields, c.version);
    // Every kind of invalid definition gives the same code 211 and detail text.
    ExpectError(211, "Invalid dBASE field definition [CreateDBF]");
    EXPECT_FALSE(std::filesystem::exists(file("bad.dbf")));
  }
}

TEST_F(CreateTest, NamesAreTrimmedCutAndUpperCased) {
  // "  abcdefghijklm " is trimmed to 13 letters, cut to the first 10 and upper-cased; the
  // lower-case type 'n' is stored as 'N'.
  CreateTable(file("t.dbf"), {Fd("  abcdefghijklm ", 'C', 4), Fd("x", 'n', 5, 2)});
  DbfControlBlock b;
  b.FileName = file("t.dbf");
  OpenDbf(b);
  ExpectNoError();
  ASSERT_EQ(b.FieldCount, 2);
  EXPECT_EQ(b.Fields[0].Name, "ABCDEFGHIJ");
  EXPECT_EQ(b.Fields[1].Type, 'N');
  EXPECT_EQ(b.Fields[1].Decimals, 2);
  CloseDbf(b);
}

TEST_F(CreateTest, AFolderThatDoesNotExistIsReported) {
  CreateTable(dir_.path() + "/missing/t.dbf", {Fd("A", 'C', 1)});
  EXPECT_NE(Errors.DbfError, 0);
  // The detail names the full path as given, followed by the routine tag.
  EXPECT_EQ(Errors.ErrorDetail, "Error writing " + dir_.path() + "/missing/t.dbf. [CreateDbf]");
}

}  // namespace
}  // namespace dbftest
