// The morvane commands keep a table's production index in step, run as a user would: after each
// command that changes the table the index equals a fresh build and finds the new keys; a build
// that fails leaves the index and the table as they were; a FOR condition means in an index what
// it means to `eval`; an index left in the middle of a change is refused by every command, with
// a message that says how to rebuild it, until `morvane index` builds it again; and an index
// built while another shell appends holds every record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/index/xqndx.h"
#include "tests/support/child_process.h"
#include "tests/support/test_support.h"
#include "tests/cli/cli_run.h"
#include "tests/index/index_fixture.h"
#include "tests/index_maint/maint_rows.h"
#include "tests/index_maint/mdx_checker.h"

namespace indextest {
namespace {

clitest::RunResult Morvane(const std::vector<std::string>& args) { return clitest::Run(MORVANE_PATH, args); }

class MorvaneMaintainTest : public IndexTest {};

TEST_F(MorvaneMaintainTest, AppendReplaceAndZapKeepTheProductionIndexInStep) {
  OpenKeyTable("ax.dbf", {{"050", "01001", "A", "10"}, {"040", "01", " ", "25.5"}});
  morvane::CloseArea();
  const std::string table = file("ax.dbf");
  ASSERT_EQ(Morvane({"index", table, "ax", "GEO=geocode", "ONLYA=geocode", "--for", "race = 'A'", "POP=pop"}).status, 0);

  const auto expectInStep = [&](const char* step) {
    SCOPED_TRACE(step);
    morvane::Select(1);
    morvane::Use(table + " EXCLUSIVE", nullptr, 0);
    ASSERT_TRUE(morvane::MakeIndex({Tag("GEO", "geocode"), Tag("ONLYA", "geocode", "race = 'A'"), Tag("POP", "pop")},
                                   file("fresh.mdx")));
    morvane::CloseArea();
    const auto tags = mdxcheck::CheckIndexFile(file("ax.mdx"));
    const auto fresh = mdxcheck::CheckIndexFile(file("fresh.mdx"));
    ASSERT_EQ(tags.size(), fresh.size());
    for (size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(mdxcheck::KeysOf(tags[i]), mdxcheck::KeysOf(fresh[i])) << tags[i].Name;
  };

  for (int i = 0; i < 3; ++i) {
    const auto r = Morvane({"append", table, "SUMLEV=050", "GEOCODE=0200" + std::to_string(i), "RACE=A", "POP=" + std::to_string(i)});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  expectInStep("append");
  EXPECT_EQ(Morvane({"find", table, "ax", "02001"}).out.substr(0, 7), "found 4");

  const auto replaced = Morvane({"replace", table, "1", "GEOCODE=09999", "RACE=B"});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  expectInStep("replace");
  EXPECT_EQ(Morvane({"find", table, "ax", "09999"}).out.substr(0, 7), "found 1");

  const auto zapped = Morvane({"zap", table});
  ASSERT_EQ(zapped.status, 0) << zapped.err;
  expectInStep("zap");
  ASSERT_EQ(Morvane({"append", table, "GEOCODE=03000", "RACE=A"}).status, 0);
  expectInStep("append after zap");
  EXPECT_EQ(Morvane({"find", table, "ax", "03000"}).out.substr(0, 7), "found 1");
}


// The tags of the commands' table: a key, a numeric FOR tag, a tag of the records not deleted
// and a descending one.
std::vector<morvane::IndexTagDef> CommandTags() {
  return {Tag("BYCODE", "code"), Tag("BIG", "pop", "pop > 5"), Tag("LIVE", "code", ".NOT. DELETED()"),
          Tag("DOWN", "code + str(pop, 9)", "", true)};
}

class MorvaneCommandsTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    table_ = file("t.dbf");
  }
  // Expects t.mdx to hold what a fresh build of t.dbf with Defs holds.
  void ExpectInStep(const std::string& Step, const std::vector<morvane::IndexTagDef>& Defs = CommandTags()) {
    morvane::Select(1);
    morvane::Use(table_ + " EXCLUSIVE", nullptr, 0);
    ASSERT_TRUE(morvane::MakeIndex(Defs, file("fresh.mdx"))) << morvane::Errors.ErrorDetail;
    morvane::CloseArea();
    mdxcheck::ExpectSameAsFresh(file("t.mdx"), file("fresh.mdx"), Step);
  }
  clitest::RunResult Ok(const std::vector<std::string>& Args) {
    const clitest::RunResult r = Morvane(Args);
    EXPECT_EQ(r.status, 0) << Args[0] << ": " << r.err;
    return r;
  }

  std::string table_;
};

// Every command that changes a table with a production index keeps every tag in step with it,
// the import (which builds the index again) and the rebuild from the file's own tags included.
TEST_F(MorvaneCommandsTest, EveryWritingCommandKeepsTheProductionIndexInStep) {
  Ok({"create", table_, "CODE,C,8,0", "POP,N,9,0", "NOTE,M,10,0"});
  for (int i = 1; i <= 4; ++i) Ok({"append", table_, "CODE=C" + std::to_string(i), "POP=" + std::to_string(i * 3)});
  Ok({"index", table_, "t", "BYCODE=code", "BIG=pop", "--for", "pop > 5", "LIVE=code", "--for", ".NOT. DELETED()",
      "DOWN=code + str(pop, 9)", "--descending"});
  testsupport::WriteFileText(file("in.csv"), "I1,50\nI2,1\n\"I3\",7\n");
  testsupport::WriteFileText(file("note.txt"), "a note");
  struct Step {
    std::vector<std::string> args;
    std::string found;  // a code find must then find ("" none)
  };
  const Step steps[] = {
      {{"append", table_, "CODE=A9", "POP=8"}, "A9"},
      {{"replace", table_, "2", "POP=10"}, ""},
      {{"replace", table_, "1", "CODE=Z1"}, "Z1"},
      {{"delete", table_, "3"}, ""},
      {{"recall", table_, "3"}, "C3"},
      {{"delete", table_, "4"}, ""},
      {{"memo", table_, "NOTE", "2", "--set", file("note.txt")}, "C2"},
      {{"import", table_, file("in.csv")}, "I3"},
      {{"zap", table_}, ""},
      {{"import", table_, file("in.csv")}, "I2"},
      {{"append", table_, "CODE=B1", "POP=6"}, "B1"},
      {{"index", table_, "t"}, "B1"},
  };
  for (const Step& step : steps) {
    const std::string name = step.args[0] + " " + step.args[step.args.size() > 2 ? 2 : 1];
    SCOPED_TRACE(name);
    Ok(step.args);
    ExpectInStep(name);
    if (!step.found.empty()) {
      const clitest::RunResult found = Morvane({"find", table_, "t", step.found});
      EXPECT_EQ(found.out.substr(0, 6), "found ") << found.out << found.err;
    }
    if (HasFatalFailure()) return;
  }
  EXPECT_NE(Morvane({"info", table_}).out.find("production index: yes"), std::string::npos);
}

// A build that fails, for whatever reason, leaves the index file and the table byte for byte as
// they were, and no other file: the old index goes on working and is kept in step.
TEST_F(MorvaneCommandsTest, AFailedBuildLeavesTheIndexAndTheTableAsTheyWere) {
  Ok({"create", table_, "A,C,150,0", "N,N,5,0"});
  for (int i = 1; i <= 5; ++i) Ok({"append", table_, "A=a" + std::to_string(i), "N=" + std::to_string(i)});
  Ok({"index", table_, "t", "K=LEFT(A,10)"});
  const std::vector<morvane::IndexTagDef> tags = {Tag("K", "LEFT(A,10)")};
  struct Case {
    std::vector<std::string> tags;
    int code;
  };
  const Case cases[] = {
      {{"K=A"}, 266 & 0xFF},                    // a key of 150 bytes
      {{"K=.T."}, 64},                          // a logical key, refused by name
      {{"K=A", "--for", "N+"}, 351 & 0xFF},     // a FOR condition that does not compile
      {{"K=LEFT(A,10)", "--for", "N"}, 362 & 0xFF},  // nor is logical
      {{"K=LEFT(A,10)", "--for", "N>0.AND.N<5"}, 351 & 0xFF},  // ".AND." must stand apart
      {{"GOOD=N", "K=nosuchfield"}, 351 & 0xFF},
  };
  const Bytes index = testsupport::ReadFileBytes(file("t.mdx"));
  const Bytes table = testsupport::ReadFileBytes(table_);
  const std::vector<std::string> folder = testsupport::ListFolder(dir_.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags.back());
    std::vector<std::string> args = {"index", table_, "t"};
    args.insert(args.end(), c.tags.begin(), c.tags.end());
    const clitest::RunResult r = Morvane(args);
    EXPECT_EQ(r.status, c.code) << r.err;
    EXPECT_EQ(testsupport::ReadFileBytes(file("t.mdx")), index);
    EXPECT_EQ(testsupport::ReadFileBytes(table_), table);
    EXPECT_EQ(testsupport::ListFolder(dir_.path()), folder);
  }
  EXPECT_EQ(Morvane({"tags", file("t.mdx")}).out, "K,F,F,LEFT(A,10)\n\n");
  Ok({"append", table_, "A=b1", "N=9"});
  Ok({"replace", table_, "1", "A=z1"});
  ExpectInStep("after the refused builds", tags);
}

// The FOR conditions of the report that `eval` accepts, and what it answers for each record, is
// what the index holds: the same compiler and precedence, with or without parentheses.
TEST_F(MorvaneCommandsTest, ForConditionsMeanWhatEvalSays) {
  Ok({"create", table_, "A,C,10,0", "N,N,5,0"});
  for (int i = 0; i <= 6; ++i) Ok({"append", table_, "A=" + std::string(1, static_cast<char>('a' + i)), "N=" + std::to_string(i)});
  Ok({"delete", table_, "2"});
  const char* conditions[] = {"N>0 .AND. N<5", ".T. .AND. .T.", "A='a' .OR. A='c'", ".NOT. DELETED()",
                              "(N>0) .AND. (N<5)", "N > 1 .OR. N < 1 .AND. .F.", ".NOT. (N = 3) .OR. N = 4"};
  for (const char* condition : conditions) {
    SCOPED_TRACE(condition);
    const clitest::RunResult eval = Ok({"eval", table_, condition, "--all"});
    const long expected = static_cast<long>(std::count(eval.out.begin(), eval.out.end(), 'T'));
    const clitest::RunResult built = Ok({"index", table_, "t", "K=A", "--for", condition});
    EXPECT_EQ(built.out, "K: " + std::to_string(expected) + " keys\n");
    EXPECT_NE(Morvane({"info", table_}).out.find("production index: yes"), std::string::npos);
    Ok({"replace", table_, "1", "N=0"});
    Ok({"append", table_, "A=x", "N=2"});
    ExpectInStep(condition, {Tag("K", "A", condition)});
    Ok({"zap", table_});
    for (int i = 0; i <= 6; ++i) Ok({"append", table_, "A=" + std::string(1, static_cast<char>('a' + i)), "N=" + std::to_string(i)});
    Ok({"delete", table_, "2"});
  }
}

// An index found marked as being changed (a writer was killed half-way) is refused by every
// command that would use it, before anything is written, with a message that says how to build
// it again; `morvane index` without tags rebuilds the tags the file defines.
TEST_F(MorvaneCommandsTest, AnIndexLeftHalfChangedIsRefusedUntilItIsRebuilt) {
  Ok({"create", table_, "CODE,C,8,0", "POP,N,9,0", "NOTE,M,10,0"});
  for (int i = 1; i <= 4; ++i) Ok({"append", table_, "CODE=C" + std::to_string(i), "POP=" + std::to_string(i * 3)});
  Ok({"index", table_, "t", "BYCODE=code", "BIG=pop", "--for", "pop > 5", "LIVE=code", "--for", ".NOT. DELETED()",
      "DOWN=code + str(pop, 9)", "--descending"});
  Bytes marked = testsupport::ReadFileBytes(file("t.mdx"));
  marked[47] = 1;
  testsupport::WriteFileBytes(file("t.mdx"), marked);
  testsupport::WriteFileText(file("in.csv"), "I1,50\n");
  testsupport::WriteFileText(file("note.txt"), "a note");
  const Bytes table = testsupport::ReadFileBytes(table_);
  const std::vector<std::vector<std::string>> commands = {
      {"append", table_, "CODE=A9"}, {"replace", table_, "2", "POP=10"}, {"delete", table_, "3"},
      {"recall", table_, "3"},       {"memo", table_, "NOTE", "2", "--set", file("note.txt")},
      {"import", table_, file("in.csv")}, {"zap", table_}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    const clitest::RunResult r = Morvane(args);
    EXPECT_EQ(r.status, 222) << r.err;
    EXPECT_NE(r.err.find("rebuild it with: morvane index " + table_ + " " + file("t.mdx")), std::string::npos) << r.err;
    EXPECT_EQ(testsupport::ReadFileBytes(table_), table);
    EXPECT_EQ(testsupport::ReadFileBytes(file("t.mdx")), marked);
  }
  for (const std::vector<std::string>& args : {std::vector<std::string>{"find", table_, "t", "C1"},
                                               std::vector<std::string>{"dump", table_, "--index", "t"}}) {
    const clitest::RunResult r = Morvane(args);
    EXPECT_EQ(r.status, 222) << args[0];
    EXPECT_NE(r.err.find("was left in the middle of a change"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("rebuild it with: morvane index"), std::string::npos) << r.err;
  }

  const clitest::RunResult rebuilt = Ok({"index", table_, "t"});
  EXPECT_EQ(rebuilt.out, "BYCODE: 4 keys\nBIG: 3 keys\nLIVE: 4 keys\nDOWN: 4 keys\n");
  ExpectInStep("rebuilt");
  Ok({"append", table_, "CODE=A9"});
  ExpectInStep("append after the rebuild");
}

// As reported: an index built while another shell appends one record after another. Each append
// either goes in or is refused with a message while a build holds the table; each build either
// succeeds or is refused while the other shell has the index open. The index left at the end
// holds every record of the table.
TEST_F(MorvaneCommandsTest, AnIndexBuiltWhileAnotherShellAppendsHoldsEveryRecord) {
  std::vector<KeyRow> rows;
  for (int i = 0; i < 3000; ++i) rows.push_back({"050", Geo(i * 7919 % 3001), "A", std::to_string(i % 700)});
  OpenKeyTable("t.dbf", rows, true);
  morvane::CloseArea();
  const std::vector<morvane::IndexTagDef> defs = {Tag("GEO", "geocode"), Tag("POP", "pop"), Tag("BIG", "geocode", "pop > 500")};
  const std::vector<std::string> build = {"index", table_, "t", "GEO=geocode", "POP=pop", "BIG=geocode", "--for", "pop > 500"};
  testsupport::Child shell({"/bin/sh", "-c",
                            "i=0; while [ $i -lt 150 ]; do i=$((i+1)); if \"$0\" append \"$1\" SUMLEV=140 "
                            "GEOCODE=9$i RACE=B POP=$((i*5)) >/dev/null 2>&1; then echo appended; else echo "
                            "refused; fi; done; echo finished",
                            MORVANE_PATH, table_});
  ASSERT_TRUE(shell.started());
  int built = 0;
  int refused = 0;
  std::vector<std::string> appendAnswers;
  for (;;) {
    const clitest::RunResult r = Morvane(build);
    if (r.status == 0) {
      ++built;
    } else {
      ++refused;
      EXPECT_TRUE(r.err.find("is open in another process; nothing was changed") != std::string::npos ||
                  r.err.find("is appending to") != std::string::npos)
          << r.err;
    }
    const std::string line = shell.Receive(60000);
    if (line == "finished" || line.empty()) break;
    appendAnswers.push_back(line);
  }
  EXPECT_EQ(shell.Wait(), 0);
  EXPECT_GT(built, 0);
  int appended = 0;
  for (const std::string& line : appendAnswers) {
    if (line == "appended") ++appended;
  }
  EXPECT_GT(appended, 0);
  std::printf("%d builds done and %d refused; %d appends done\n", built, refused, appended);
  ExpectInStep("after the appends", defs);
}
}  // namespace
}  // namespace indextest
