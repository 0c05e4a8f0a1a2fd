// The typed record both ways: numbers (rounding, "*" overflow, parsing), texts, dates in the
// conventions and the century window, logicals, memo numbers, the deleted flag and the slot sizes.
#include <cstring>

#include "engine/util/dates.h"
#include "tests/dbf/dbf_fixture.h"

namespace dbftest {
namespace {

using namespace morvane;

// Each test opens one table into b_, and typed_ is the typed copy of its record; Open must run
// first, because every helper finds its bytes through the Offset, Width and TypedOffset of
// b_.Fields.
class TypedTest : public EngineTest {
 protected:
  // Creates and opens a table of the given fields (kept open in b_).
  void Open(const std::vector<FieldDescriptor>& fields) {
    CreateTable(file("t.dbf"), fields, 0x8B);
    ASSERT_EQ(Errors.DbfError, 0) << Errors.ErrorDetail;
    b_.FileName = file("t.dbf");
    OpenDbf(b_);
    ASSERT_EQ(b_.State, dsClean) << Errors.ErrorDetail;
    // typed_ is sized to TypedRecordSize and zero-filled, so every slot starts at zero, and byte 0
    // starts as a clear deleted flag.
    typed_.assign(TypedRecordSize(b_), 0);
  }
  // Closing only a block that is not dsClosed lets a test whose Open stopped early still tear down
  // through the base fixture.
  void TearDown() override {
    if (b_.State != dsClosed) CloseDbf(b_);
    EngineTest::TearDown();
  }
  // The offset is the field's place in the typed buffer, not in the record; for a C(10) field in
  // first place it is 1, after the deleted-flag byte.
  uint8_t* Slot(int i) { return typed_.data() + b_.Fields[static_cast<size_t>(i)].TypedOffset; }
  std::string Raw(int i) {
    const FieldDescriptor& f = b_.Fields[static_cast<size_t>(i)];
    return std::string(b_.Record() + f.Offset, f.Width);
  }
  // The text must be exactly the field's width, so a test can never write past the field into its
  // neighbour in the record.
  void SetRaw(int i, const std::string& text) {
    const FieldDescriptor& f = b_.Fields[static_cast<size_t>(i)];
    ASSERT_EQ(text.size(), f.Width);
    std::memcpy(b_.Record() + f.Offset, text.data(), f.Width);
  }
  // A text slot is a length byte followed by that many characters; a C(5) field read back as "AB
  // " holds 5 and then the five bytes, blanks included.
  std::string SlotText(int i) { return std::string(reinterpret_cast<char*>(Slot(i)) + 1, Slot(i)[0]); }
  void SetSlotText(int i, const std::string& text) {
    Slot(i)[0] = static_cast<uint8_t>(text.size());
    std::memcpy(Slot(i) + 1, text.data(), text.size());
  }
  // memcpy is used because slot offsets such as 1, 31 or 35 are not aligned for int32_t, int64_t
  // or double.
  template <typename T>
  T Get(int i) {
    T v;
    std::memcpy(&v, Slot(i), sizeof v);
    return v;
  }
  template <typename T>
  void Set(int i, T v) {
    std::memcpy(Slot(i), &v, sizeof v);
  }
  // A whole-number field's slot, 32 or 64 bits as TypedSlotSize says.
  int64_t GetWhole(int i) {
    return TypedSlotSize(b_.Fields[static_cast<size_t>(i)]) == 8 ? Get<int64_t>(i) : Get<int32_t>(i);
  }
  // A 32-bit slot takes the value cut to int32_t; the encoding cases only give such fields values
  // that fit.
  void SetWhole(int i, int64_t v) {
    if (TypedSlotSize(b_.Fields[static_cast<size_t>(i)]) == 8)
      Set<int64_t>(i, v);
    else
      Set<int32_t>(i, static_cast<int32_t>(v));
  }

  DbfControlBlock b_;
  std::vector<uint8_t> typed_;
};

TEST_F(TypedTest, SlotSizesFollowTheTypes) {
  // Whole-number fields of 10 digits and more hold 64 bits, narrower ones 32.
  Open({Fd("C", 'C', 10), Fd("D", 'D', 8), Fd("N2", 'N', 8, 2), Fd("N0", 'N', 5), Fd("F", 'F', 9, 1),
        Fd("L", 'L', 1), Fd("M", 'M', 10), Fd("N9", 'N', 9), Fd("N10", 'N', 10), Fd("F19", 'F', 19),
        Fd("N20", 'N', 20, 2)});
  // This is 1 deleted-flag byte, 11 for C(10) and 11 for D, 8 for each double or 64-bit slot, 4
  // for each 32-bit slot and memo, and 1 for L, giving 76.
  EXPECT_EQ(TypedRecordSize(b_), 1u + 11 + 11 + 8 + 4 + 8 + 1 + 4 + 4 + 8 + 8 + 8);
  std::vector<uint32_t> offsets;
  for (const FieldDescriptor& f : b_.Fields) offsets.push_back(f.TypedOffset);
  // Each offset is the previous one plus that field's slot size: 1, 1+11=12, 12+11=23, 23+8=31,
  // and so on up to 60+8=68.
  EXPECT_EQ(offsets, (std::vector<uint32_t>{1, 12, 23, 31, 35, 43, 44, 48, 52, 60, 68}));
}

TEST_F(TypedTest, NumbersAreEncodedRightAlignedWithAsteriskOverflow) {
  struct Case {
    int width, decimals;
    double value;
    const char* stored;
  };
  // Overflow is judged after rounding: 99.95 at one decimal becomes "100.0", five characters for a
  // width of 4, so "****"; -0.001 rounds to zero and is written without a sign.
  const std::vector<Case> cases = {
      {8, 2, 12345.678, "12345.68"}, {6, 1, 1234567.5, "******"}, {10, 3, -1.5, "    -1.500"},
      {5, 2, -0.001, " 0.00"},       {4, 1, 99.95, "****"},   {5, 0, 42, "   42"},
      {3, 0, -100, "***"},           {3, 0, 999, "999"},           {11, 0, -2147483647, "-2147483647"},
      {9, 2, 1e300, "*********"},
      // Half away from zero on the decimal text, as ROUND and STR round (the binary values of
      // 1.005 and 2.675 lie just below the half).
      {8, 2, 1.005, "    1.01"},    {8, 2, 2.675, "    2.68"},    {8, 2, 0.125, "    0.13"},
      {8, 2, -2.675, "   -2.68"},   {6, 1, 0.05, "   0.1"},      {5, 0, -7, "   -7"},
      {10, 0, 9999999999.0, "9999999999"}, {10, 0, 1e10, "**********"},
      {10, 0, -999999999, "-999999999"},   {10, 0, -1e9, "**********"},
  };
  std::vector<FieldDescriptor> fields;
  for (size_t i = 0; i < cases.size(); ++i)
    fields.push_back(Fd("F" + std::to_string(i), 'N', cases[i].width, cases[i].decimals));
  Open(fields);
  for (size_t i = 0; i < cases.size(); ++i) {
    // Fields with decimals hold doubles; whole-number fields hold 32 or 64 bits, so they go
    // through SetWhole.
    if (cases[i].decimals > 0)
      Set<double>(static_cast<int>(i), cases[i].value);
    else
      SetWhole(static_cast<int>(i), static_cast<int64_t>(cases[i].value));
  }
  // One call writes every slot into b_'s record buffer, which Raw then reads back field by field.
  TypedToRecord(b_, typed_.data());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Raw(static_cast<int>(i)), cases[i].stored) << "value " << cases[i].value;
}

TEST_F(TypedTest, NumberTextsAreDecoded) {
  struct Case {
    int width, decimals;
    const char* stored;
    double value;
  };
  // Decoding stops at the first byte that breaks the number: "12.70" in a whole field gives 12, "
  // 12 3" gives 12, "+00000000000042x" gives 42, while "- 5  " and "x       5" give 0 and a "*"
  // overflow reads as 0.
  const std::vector<Case> cases = {
      {8, 2, "   12.50", 12.5}, {8, 2, "        ", 0},    {8, 2, "  -3.25 ", -3.25},
      {8, 2, "    +4.5", 4.5},  {5, 0, "   42", 42},     {5, 0, "  -7 ", -7},
      {5, 0, "     ", 0},       {5, 0, "12.70", 12},     {12, 0, " 99999999999", 99999999999},
      {12, 0, "-99999999999", -99999999999},             {6, 1, "******", 0},
      {5, 0, " 12 3", 12},      {5, 0, "- 5  ", 0},      {5, 0, "*****", 0},
      {1, 0, "7", 7},           {9, 0, "99999999 ", 99999999},  {10, 0, " 123456789", 123456789},
      {16, 0, "       -12345678", -12345678},  {16, 0, "1234567890123456", 1234567890123456},
      {16, 0, "+00000000000042x", 42},         {9, 0, "\t  -1\x01" "234", -1},
      // Right-aligned numbers in fields of 8 bytes and more (read a word at a time), and forms
      // that only look like them.
      {9, 0, "        0", 0},    {9, 0, "       12", 12},  {8, 0, "12345678", 12345678},
      {9, 0, " 12345678", 12345678}, {11, 0, "   87654321", 87654321}, {9, 0, "x       5", 0},
      {9, 0, "\t       7", 7},  {8, 0, "  -12345", -12345}, {10, 0, "  1 234567", 1},
      {9, 0, "  00000 7", 0},   {8, 0, "0000000 ", 0},    {8, 0, "        ", 0},
      {8, 0, "       \x80", 0}, {9, 0, "000000042", 42},
      // Wide integer fields: more digits than a 64-bit sum holds, and long runs of zeros.
      {30, 0, "000000000000000000000000000042", 42},
      {30, 0, "0000000000000000002147483647  ", 2147483647},
      {30, 0, "-000000000000000002147483648  ", -2147483648.0},
  };
  std::vector<FieldDescriptor> fields;
  for (size_t i = 0; i < cases.size(); ++i)
    fields.push_back(Fd("F" + std::to_string(i), 'N', cases[i].width, cases[i].decimals));
  Open(fields);
  for (size_t i = 0; i < cases.size(); ++i) SetRaw(static_cast<int>(i), cases[i].stored);
  RecordToTyped(b_, typed_.data());
  for (size_t i = 0; i < cases.size(); ++i) {
    // Whole-number results are compared as doubles; every expected value here lies below 2^53, so
    // the conversion is exact.
    double got = cases[i].decimals > 0 ? Get<double>(static_cast<int>(i))
                                       : static_cast<double>(GetWhole(static_cast<int>(i)));
    EXPECT_EQ(got, cases[i].value) << "'" << cases[i].stored << "'";
  }
}

TEST_F(TypedTest, WideWholeNumbersKeepEveryDigit) {
  // At the limits of the widths: every digit both ways, also beyond the 2^53 a double counts
  // exactly. A number beyond -(2^63 - 1) .. 2^63 - 1 reads as kWholeBeyondRange; rewriting the
  // record keeps its text, and storing the marker in another record gives "*" fill.
  struct Case {
    char type;
    int width;
    const char* stored;
    int64_t value;
  };
  const std::vector<Case> cases = {
      {'N', 10, "9999999999", 9999999999},
      {'N', 10, "-999999999", -999999999},
      {'N', 15, "999999999999999", 999999999999999},
      {'N', 15, "-99999999999999", -99999999999999},
      {'N', 18, "999999999999999999", 999999999999999999},
      {'N', 18, "-99999999999999999", -99999999999999999},
      {'N', 18, "  9007199254740993", 9007199254740993},  // 2^53 + 1: no double holds it
      {'N', 20, " 9223372036854775807", INT64_MAX},
      {'N', 20, "-9223372036854775807", -INT64_MAX},
      {'F', 19, "9223372036854775807", INT64_MAX},
      {'N', 20, "99999999999999999999", kWholeBeyondRange},
      {'N', 20, "-9999999999999999999", kWholeBeyondRange},
      {'N', 20, "-9223372036854775808", kWholeBeyondRange},
      {'F', 19, "9223372036854775808", kWholeBeyondRange},
  };
  std::vector<FieldDescriptor> fields;
  for (size_t i = 0; i < cases.size(); ++i)
    fields.push_back(Fd("W" + std::to_string(i), cases[i].type, cases[i].width));
  Open(fields);
  for (size_t i = 0; i < cases.size(); ++i) SetRaw(static_cast<int>(i), cases[i].stored);
  RecordToTyped(b_, typed_.data());
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Get<int64_t>(static_cast<int>(i)), cases[i].value) << cases[i].stored;
  // The record buffer still holds the text just read, so a beyond-range slot leaves it as it was
  // and every field comes back unchanged.
  TypedToRecord(b_, typed_.data());  // the record as read: every text comes back
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Raw(static_cast<int>(i)), cases[i].stored);
  // With the record blanked, the marker has no text to keep: a 20-wide field that held
  // "99999999999999999999" becomes twenty '*'.
  std::memset(b_.Record(), ' ', b_.RecordLength);  // another record: the marker cannot be written
  TypedToRecord(b_, typed_.data());
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string expected = cases[i].value == kWholeBeyondRange
                                     ? std::string(static_cast<size_t>(cases[i].width), '*')
                                     : std::string(cases[i].stored);
    EXPECT_EQ(Raw(static_cast<int>(i)), expected) << cases[i].stored;
  }
}

TEST_F(TypedTest, NumbersIgnoreTheEngineDecimalSeparator) {
  Open({Fd("N", 'N', 8, 2)});
  // The record text keeps '.' whatever separator the engine is set to, both on writing and on
  // reading.
  Settings.DecimalSeparator = ',';
  Set<double>(0, 3.5);
  TypedToRecord(b_, typed_.data());
  EXPECT_EQ(Raw(0), "    3.50");
  SetRaw(0, "   -1.25");
  RecordToTyped(b_, typed_.data());
  EXPECT_EQ(Get<double>(0), -1.25);
}

TEST_F(TypedTest, TextsAreCutOrPaddedAndDecodedWithTheirBlanks) {
  Open({Fd("A", 'C', 5), Fd("B", 'C', 5)});
  // The slot holds ten characters for a field of five; writing cuts the text to "ABCDE", and "AB"
  // is padded with blanks.
  SetSlotText(0, "ABCDEFGHIJ");
  SetSlotText(1, "AB");
  TypedToRecord(b_, typed_.data());
  EXPECT_EQ(Raw(0), "ABCDE");
  EXPECT_EQ(Raw(1), "AB   ");
  // Reading back keeps the padding: slot 1 then holds length 5, not 2.
  RecordToTyped(b_, typed_.data());
  EXPECT_EQ(SlotText(1), "AB   ");
}

TEST_F(TypedTest, DatesFollowTheConventionBothWays) {
  struct Case {
    int convention;
    bool century;
    const char* stored;
    const char* text;
  };
  const std::vector<Case> cases = {
      {0, false, "20100704", "07/04/10"},   {0, true, "20100704", "07/04/2010"},
      {1, false, "20100704", "10.07.04"},   {1, true, "20100704", "2010.07.04"},
      {2, true, "20100704", "04/07/2010"},  {3, false, "20100704", "04-07-10"},
      {5, false, "20100704", "04.07.10"},   {8, true, "19991231", "31.12.1999"},
      {0, false, "        ", "  /  /  "},   {5, true, "        ", "  .  .    "},
  };
  Open({Fd("D", 'D', 8)});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.convention) + (c.century ? " century " : " ") + c.stored);
    // Both the century setting and the convention shape the slot text, so both are set before each
    // read.
    SetCenturyOn(c.century);
    SetDateConvention(c.convention);
    SetRaw(0, c.stored);
    RecordToTyped(b_, typed_.data());
    EXPECT_EQ(SlotText(0), c.text);
    // The record is overwritten first, so the later check shows that the stored date is rebuilt
    // from the slot text and not left from before.
    SetRaw(0, "xxxxxxxx");
    TypedToRecord(b_, typed_.data());
    EXPECT_EQ(Raw(0), c.stored);
  }
}

TEST_F(TypedTest, DateTextsAreStoredWithTheCenturyWindow) {
  struct Case {
    int convention;
    int centuryBase;
    const char* text;
    const char* stored;
  };
  // Two-digit years use the window from CenturyBase: with 1950, 99 gives 1999; with 2000 it gives
  // 2099; with 1956, 30 gives 2030. Blank texts, separators alone and a lone "99" store blanks.
  const std::vector<Case> cases = {
      {0, 1950, "12/31/99", "19991231"}, {0, 2000, "12/31/99", "20991231"},
      {0, 1956, "1/2/30", "20300102"},   {0, 1956, "", "        "},
      {0, 1956, "  /  /  ", "        "}, {0, 1956, "        ", "        "},
      {3, 1956, "  -  -  ", "        "}, {5, 1956, "  .  .  ", "        "},
      {0, 1956, "99", "        "},       {0, 1956, "02/30/11", "20110230"},  // stored as given
  };
  Open({Fd("D", 'D', 8)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetDateConvention(c.convention);
    Settings.CenturyBase = c.centuryBase;
    SetSlotText(0, c.text);
    TypedToRecord(b_, typed_.data());
    EXPECT_EQ(Raw(0), c.stored);
  }
}

TEST_F(TypedTest, LogicalsMemosAndTheDeletedFlag) {
  Open({Fd("L", 'L', 1), Fd("M", 'M', 10)});
  // Each of T, t, Y and y reads as true, stored as 1 in the logical slot.
  for (char c : std::string("TtYy")) {
    SetRaw(0, std::string(1, c));
    RecordToTyped(b_, typed_.data());
    EXPECT_EQ(Slot(0)[0], 1) << c;
  }
  // Any other byte, a blank or '?' included, reads as false.
  for (char c : std::string("FfNn ?")) {
    SetRaw(0, std::string(1, c));
    RecordToTyped(b_, typed_.data());
    EXPECT_EQ(Slot(0)[0], 0) << c;
  }
  SetRaw(0, "y");
  SetRaw(1, "        17");
  // Record byte 0 is the deletion mark; '*' makes typed_[0] equal 1.
  b_.Record()[0] = '*';
  RecordToTyped(b_, typed_.data());
  EXPECT_EQ(typed_[0], 1);
  EXPECT_EQ(Get<int32_t>(1), 17);
  // Writing back gives "T" for any true letter read, here "y", and restores '*' from typed_[0].
  TypedToRecord(b_, typed_.data());
  EXPECT_EQ(Raw(0), "T");
  EXPECT_EQ(b_.Record()[0], '*');

  // A clear flag writes a blank deletion byte, a false logical writes "F", and memo number 0
  // writes an all-blank field.
  typed_[0] = 0;
  Slot(0)[0] = 0;
  Set<int32_t>(1, 0);
  TypedToRecord(b_, typed_.data());
  EXPECT_EQ(b_.Record()[0], ' ');
  EXPECT_EQ(Raw(0), "F");
  EXPECT_EQ(Raw(1), "          ");  // no memo: blanks, as other programs write it
  // A memo field holding "0" reads as 0, just as a blank one does.
  SetRaw(1, "         0");
  RecordToTyped(b_, typed_.data());
  EXPECT_EQ(Get<int32_t>(1), 0);
}

TEST(TranslateRecordTest, TranslatesRunsOfRecordsAndSkipsTheDeletionByte) {
  // Two records of 4 bytes: deletion byte + "é" (1252 0xE9, OEM 0x82) + "ab".
  std::string buffer = "*\xE9" "ab" " \xE9" "cd";
  // The buffer holds two records of 4 bytes; the first byte of each, its deletion mark, is never
  // translated.
  TranslateRecord(TranslateDirection::ToDisk, true, nullptr, buffer.size(), 4, buffer.data());
  EXPECT_EQ(buffer, "*\x82" "ab" " \x82" "cd");
  TranslateRecord(TranslateDirection::FromDisk, true, nullptr, buffer.size(), 4, buffer.data());
  EXPECT_EQ(buffer, "*\xE9" "ab" " \xE9" "cd");

  // Hooks run after the OEM step going out and before it coming in.
  static auto shift = +[](char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>(p[i] + 1);
  };
  // The hook adds 1 to each byte it is given, so its effect on 'z' shows whether it ran: once
  // gives '{', twice gives '|'.
  std::string one = "*\xE9z";
  TranslateRecord(TranslateDirection::ToDisk, true, shift, one.size(), 3, one.data());
  EXPECT_EQ(one, "*\x83{");
  // With the OEM step off only the hook runs, so 'z' reaches '|' and the deletion byte stays '*'.
  TranslateRecord(TranslateDirection::FromDisk, false, shift, one.size(), 3, one.data());
  EXPECT_EQ(one, "*\x84|");
  std::string untouched = "*\xE9z";
  // With the OEM step off and no hook, translation leaves the buffer unchanged.
  TranslateRecord(TranslateDirection::ToDisk, false, nullptr, 3, 3, untouched.data());
  EXPECT_EQ(untouched, "*\xE9z");
}

}  // namespace
}  // namespace dbftest
