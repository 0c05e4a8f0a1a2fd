// Whole numbers of wide fields (10 digits and more) through every layer, written with morvane
// append and import and read back by dump, by expressions, by an index walk and Find, and by
// python3-dbfread: every digit survives, also beyond the 2^53 a double counts exactly. A value
// the field cannot hold is "*" fill and counted; a record from another program whose number lies
// beyond the 64-bit range keeps it when another field is replaced.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/dbf/dbf_fixture.h"
#include "tests/support/test_support.h"

namespace {

using ::testing::HasSubstr;
using testsupport::TempDir;

clitest::RunResult Morvane(const std::vector<std::string>& args) {
  return clitest::Run(MORVANE_PATH, args);
}

class WideNumbersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const clitest::RunResult r =
        Morvane({"create", table(), "NAME,C,4", "N10,N,10,0", "N15,N,15,0", "N18,N,18,0",
                 "N20,N,20,0", "F19,F,19,0"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  std::string table() const { return dir_.file("t.dbf"); }
  std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
      size_t end = text.find('\n', from);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(from, end - from);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      from = end + 1;
    }
    return lines;
  }
  TempDir dir_;
};

TEST_F(WideNumbersTest, EveryLayerCarriesEveryDigit) {
  // The limits of each width, written with append.
  clitest::RunResult r =
      Morvane({"append", table(), "NAME=max", "N10=9999999999", "N15=999999999999999",
               "N18=999999999999999999", "N20=9223372036854775807", "F19=9223372036854775807"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Morvane({"append", table(), "NAME=min", "N10=-999999999", "N15=-99999999999999",
               "N18=-99999999999999999", "N20=-9223372036854775807", "F19=-999999999999999999"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Numbers a double cannot tell apart (2^53 and 2^53 + 1, 2^63 - 2 and 2^63 - 1), imported;
  // the last line holds two values too wide for their fields.
  testsupport::WriteFileText(dir_.file("in.csv"),
                             "p52,1,1,9007199254740992,9007199254740992,1\n"
                             "p53,1,1,9007199254740993,9007199254740993,1\n"
                             "p63,1,1,1,9223372036854775806,1\n"
                             "big,10000000000,1,1,99999999999999999999,1\n");
  r = Morvane({"import", table(), dir_.file("in.csv")});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "appended: 4\nfailed lines: 0\nfailed values: 2\n");
  EXPECT_THAT(r.err, HasSubstr("N10: 1 value not stored as they read"));
  EXPECT_THAT(r.err, HasSubstr("N20: 1 value not stored as they read"));
  EXPECT_THAT(r.err, HasSubstr("line 4: \"99999999999999999999\""));

  const std::vector<std::string> rows = {
      "max,9999999999,999999999999999,999999999999999999,9223372036854775807,9223372036854775807",
      "min,-999999999,-99999999999999,-99999999999999999,-9223372036854775807,-999999999999999999",
      "p52,1,1,9007199254740992,9007199254740992,1",
      "p53,1,1,9007199254740993,9007199254740993,1",
      "p63,1,1,1,9223372036854775806,1",
      "big,**********,1,1,********************,1",
  };
  std::vector<std::string> dump = {"NAME,N10,N15,N18,N20,F19"};
  dump.insert(dump.end(), rows.begin(), rows.end());
  EXPECT_EQ(Lines(Morvane({"dump", table()}).out), dump);

  // Expressions: every digit, exact comparisons and arithmetic.
  r = Morvane({"eval", table(), "N20", "--all"});
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              "N 9223372036854775807", "N -9223372036854775807",
                              "N 9007199254740992", "N 9007199254740993",
                              "N 9223372036854775806", "N 0"}))
      << r.err;
  const struct {
    const char* expr;
    const char* recno;
    const char* value;
  } exprs[] = {
      {"N20 = 9223372036854775806", "1", "L .F."},
      {"N20 - 1 = 9223372036854775806", "1", "L .T."},
      {"N20 > 9007199254740992", "4", "L .T."},
      {"N18 + 1", "3", "N 9007199254740993.00"},  // a field and a constant: 2 decimals
      {"N18 * 2", "4", "N 18014398509481986.00"},
      {"STR(N18, 20)", "4", "C     9007199254740993"},
      {"MAX(N20, 9223372036854775806)", "1", "N 9223372036854775807.00"},
      {"VAL('9007199254740993') = N18", "4", "L .T."},
      {"N20 + N20", "1", "N 18446744073709552000.00"},  // beyond 64 bits: the nearest double
  };
  for (const auto& e : exprs) {
    r = Morvane({"eval", table(), e.expr, "--recno", e.recno});
    EXPECT_EQ(r.out, std::string(e.value) + "\n") << e.expr << "\n" << r.err;
  }

  // An index walk in key order and Find of keys a double would confuse.
  r = Morvane({"index", table(), dir_.file("t.mdx"), "BYN20=N20"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> ordered = {"NAME,N10,N15,N18,N20,F19", rows[1], rows[5], rows[2],
                                            rows[3], rows[4], rows[0]};
  EXPECT_EQ(Lines(Morvane({"dump", table(), "--index", dir_.file("t.mdx")}).out), ordered);
  const struct {
    const char* key;
    const char* found;
  } finds[] = {{"9007199254740992", "found 3"}, {"9007199254740993", "found 4"},
               {"9223372036854775806", "found 5"}, {"9223372036854775807", "found 1"}};
  for (const auto& f : finds) {
    r = Morvane({"find", table(), dir_.file("t.mdx"), f.key, "--exact"});
    EXPECT_EQ(Lines(r.out)[0], f.found) << f.key << "\n" << r.err;
  }

  // An independent reader sees the same numbers (it reads F fields as floating-point numbers).
  r = clitest::Run(AGEMILL_PYTHON, {DBF_PEER_SCRIPT, "read-dbfread", table()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{
                "[\"max\", 9999999999, 999999999999999, 999999999999999999, 9223372036854775807, "
                "9.223372036854776e+18]",
                "[\"min\", -999999999, -99999999999999, -99999999999999999, -9223372036854775807, "
                "-1e+18]",
                "[\"p52\", 1, 1, 9007199254740992, 9007199254740992, 1.0]",
                "[\"p53\", 1, 1, 9007199254740993, 9007199254740993, 1.0]",
                "[\"p63\", 1, 1, 1, 9223372036854775806, 1.0]",
                "[\"big\", null, 1, 1, null, 1.0]"}));

  // Replacing another field rewrites the record from the typed record: the numbers stay.
  r = Morvane({"replace", table(), "1", "NAME=MAX"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(Morvane({"dump", table()}).out)[1], "MAX" + rows[0].substr(3));
}

TEST_F(WideNumbersTest, ANumberBeyondSixtyFourBitsIsKeptAndNeverWritten) {
  // Another program's record: N20 holds a number beyond -(2^63 - 1) .. 2^63 - 1.
  morvane::EngineStartup();
  morvane::SetErrorCheck(false);
  auto right = [](const std::string& text, size_t width) {
    return std::string(width - text.size(), ' ') + text;
  };
  dbftest::AppendRaw(table(), {" abcd" + right("1", 10) + right("1", 15) + right("1", 18) +
                               "99999999999999999999" + right("1", 19)});
  morvane::EngineShutdown();
  clitest::RunResult r = Morvane({"replace", table(), "1", "NAME=new", "N10=2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(Morvane({"dump", table()}).out)[1], "new,2,1,1,99999999999999999999,1");
  // Copies carry it too.
  r = Morvane({"copy", table(), dir_.file("c.dbf")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(Morvane({"dump", dir_.file("c.dbf")}).out)[1], "new,2,1,1,99999999999999999999,1");

  // The tool refuses to write such a number: it names the field, the value and the range.
  for (const char* value : {"99999999999999999999", "-9223372036854775808"}) {
    r = Morvane({"replace", table(), "1", std::string("N20=") + value});
    EXPECT_EQ(r.status, 64);
    EXPECT_THAT(r.err, HasSubstr(std::string("N20 N(20,0): ") + value +
                                 " is beyond the whole numbers stored exactly"));
  }
  r = Morvane({"append", table(), "N10=12345678901"});
  EXPECT_EQ(r.status, 64);
  EXPECT_THAT(r.err, HasSubstr("N10 N(10,0): 12345678901 does not fit (10 characters)"));
  EXPECT_EQ(Lines(Morvane({"dump", table()}).out).size(), 2u);  // the header and one record
}

}  // namespace
