// morvane dump and import --csv as inverses: a table of every field type with memos, non-ASCII
// text, quotes, commas and line breaks goes through dump and import --csv --header into equal
// records; and the CSV forms other programs write (a byte-order mark, Windows-1252, code page
// 437, no header, CR, LF and CR LF line ends) import as they read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/cli/cli_run.h"
#include "tests/support/test_support.h"

namespace {

using ::testing::HasSubstr;
using testsupport::TempDir;
using testsupport::WriteFileText;

clitest::RunResult Morvane(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env = {}) {
  return clitest::Run(MORVANE_PATH, args, env);
}

// The fields of every type: C, N with decimals, a wide whole number, F, D, L and a memo.
const std::vector<std::string> kFields = {"NAME,C,24", "PRICE,N,9,2", "BIG,N,18,0",
                                          "RATE,F,10,4", "BORN,D", "OK,L", "NOTE,M"};

class RoundTripTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name) const { return dir_.file(name); }
  // Creates Table with kFields; Extra options (version, code page) after them.
  void Create(const std::string& table, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"create", table};
    args.insert(args.end(), kFields.begin(), kFields.end());
    args.insert(args.end(), extra.begin(), extra.end());
    const clitest::RunResult r = Morvane(args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void Append(const std::string& table, const std::vector<std::string>& values) {
    std::vector<std::string> args = {"append", table};
    args.insert(args.end(), values.begin(), values.end());
    const clitest::RunResult r = Morvane(args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  void SetMemo(const std::string& table, int recno, const std::string& text) {
    WriteFileText(file("memo.txt"), text);
    const clitest::RunResult r =
        Morvane({"memo", table, "NOTE", std::to_string(recno), "--set", file("memo.txt")});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  TempDir dir_;
};

TEST_F(RoundTripTest, DumpThenImportGivesEqualRecords) {
  // In both code pages and two memo layouts.
  const std::vector<std::vector<std::string>> layouts = {
      {}, {"--ansi"}, {"--version", "0x83"}, {"--version", "0xF5", "--ansi"}};
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.empty() ? "default" : layout.back());
    const std::string source = file("source.dbf"), copy = file("copy.dbf");
    std::vector<std::string> replacing = layout;
    replacing.push_back("--force");
    Create(source, replacing);
    Append(source, {"NAME=M\xC3\xBCller, \"J\xC3\xA9r\xC3\xB4me\"", "PRICE=1234.5",
                    "BIG=999999999999999999", "RATE=-0.1234", "BORN=20240229", "OK=T"});
    SetMemo(source, 1, "first line\r\nsecond, with \"quotes\"\nthird\xC3\xA9");
    Append(source, {"NAME=  leading blanks", "PRICE=-0.5", "BIG=-9007199254740993", "OK=F"});
    Append(source, {"NAME=line\nbreak", "RATE=3.1416"});
    SetMemo(source, 3, "\"\"");
    Append(source, {"NAME=gone"});
    ASSERT_EQ(Morvane({"delete", source, "4"}).status, 0);

    for (const bool deleted : {false, true}) {
      SCOPED_TRACE(deleted ? "--deleted" : "live records");
      std::vector<std::string> dumpArgs = {"dump", source};
      if (deleted) dumpArgs.push_back("--deleted");
      const clitest::RunResult dump = Morvane(dumpArgs);
      ASSERT_EQ(dump.status, 0) << dump.err;
      WriteFileText(file("dump.csv"), dump.out);
      Create(copy, replacing);
      const clitest::RunResult import =
          Morvane({"import", copy, file("dump.csv"), "--csv", "--header"});
      EXPECT_EQ(import.status, 0) << import.err;
      EXPECT_EQ(import.out, std::string("appended: ") + (deleted ? "4" : "3") +
                                "\nfailed lines: 0\nfailed values: 0\n");
      EXPECT_EQ(import.err, "");
      dumpArgs[1] = copy;
      EXPECT_EQ(Morvane(dumpArgs).out, dump.out);
    }
  }
}

TEST_F(RoundTripTest, CsvFormsImportAsTheyRead) {
  // Each input imports into a table NAME C 12, NOTE M, CITY C 10 and dumps as Expected. The
  // first rows are the faults of a dump read back as the engine's delimited format: its header
  // became a record, the memo column was skipped (CITY took the note), UTF-8 was read as
  // Windows-1252, doubled quotes lost their quote, a line break inside quotes split the record,
  // and a byte-order mark went into the first field.
  const std::string header = "NAME,NOTE,CITY\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::string input;
    std::string expected;  // the dump's lines after its header
  };
  const std::vector<Case> cases = {
      {"header and memo column", {"--header"}, header + "Ann,a note,Oslo\r\n",
       "Ann,a note,Oslo\r\n"},
      {"UTF-8", {"--header"}, header + "M\xC3\xBCller,,K\xC3\xB6ln\r\n",
       "M\xC3\xBCller,,K\xC3\xB6ln\r\n"},
      {"doubled quotes", {"--header"}, header + "\"say \"\"hi\"\"\",,x\r\n",
       "\"say \"\"hi\"\"\",,x\r\n"},
      {"line break inside quotes", {"--header"}, header + "a,\"one\r\ntwo\",b\r\nc,,d\r\n",
       "a,\"one\r\ntwo\",b\r\nc,,d\r\n"},
      {"byte-order mark", {"--header"}, "\xEF\xBB\xBF" + header + "B\xC3\xA9,,x\r\n",
       "B\xC3\xA9,,x\r\n"},
      {"no header: columns in table order, memos included", {}, "Ann,a note,Oslo\n",
       "Ann,a note,Oslo\r\n"},
      {"columns by the header's names", {"--header"}, "city,name\ncork,Bo\n", "Bo,,cork\r\n"},
      {"LF, CR and CR LF ends; empty lines skipped", {}, "a\n\nb\rc\r\n", "a,,\r\nb,,\r\nc,,\r\n"},
      {"Windows-1252", {"--encoding", "windows-1252"}, "M\xFCller\n", "M\xC3\xBCller,,\r\n"},
      {"code page 437", {"--encoding", "cp437"}, "M\x81ller\n", "M\xC3\xBCller,,\r\n"},
      {"a quote inside an unquoted value stays", {}, "5\" disk,,\n", "\"5\"\" disk\",,\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = file("t.dbf");
    ASSERT_EQ(Morvane({"create", table, "NAME,C,12", "NOTE,M", "CITY,C,10", "--force"}).status, 0);
    WriteFileText(file("in.csv"), c.input);
    std::vector<std::string> args = {"import", table, file("in.csv"), "--csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const clitest::RunResult r = Morvane(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Morvane({"dump", table}).out, header + c.expected);
  }
}

TEST_F(RoundTripTest, WhatCannotBeImportedIsSaidBeforeOrCounted) {
  const std::string table = file("t.dbf");
  ASSERT_EQ(Morvane({"create", table, "NAME,C,4", "QTY,N,3"}).status, 0);
  struct Case {
    std::vector<std::string> options;
    std::string input;
    int status;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {{"--header"}, "NAME,COLOUR\nx,red\n", 64, "", "the header's column \"COLOUR\" is no field"},
      {{"--header"}, "NAME,name\nx,y\n", 64, "", "the header names NAME twice"},
      {{"--header"}, "", 64, "", "has no header line"},
      {{}, "ab,12abc\ncd,1234\n", 1, "appended: 2\nfailed lines: 0\nfailed values: 2\n",
       "QTY: 2 values not stored as they read (not a value of the field's type, too wide, or "
       "beyond what it holds exactly); the first on line 1: \"12abc\""},
      {{}, "ab,1,extra\n", 1, "appended: 1\nfailed lines: 0\nfailed values: 0\n",
       "1 line has more values than the table has fields"},
      {{}, "ab,\"1\ncd,2\n", 1, "appended: 0\nfailed lines: 1\nfailed values: 0\n",
       "line 1: a quoted value is not closed"},
      {{"--encoding", "latin-9"}, "x\n", 64, "", "--encoding takes utf-8, windows-1252 or cp437"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    WriteFileText(file("in.csv"), c.input);
    std::vector<std::string> args = {"import", table, file("in.csv"), "--csv"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const clitest::RunResult r = Morvane(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_THAT(r.err, HasSubstr(c.err));
  }
  // --header belongs to --csv; the engine's own format stays the default.
  EXPECT_EQ(Morvane({"import", table, file("in.csv"), "--header"}).status, 64);
}

}  // namespace
