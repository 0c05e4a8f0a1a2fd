// Indexes changed and built while real second processes use the same table: a record count or a
// path taken before another process appended is refreshed before it is used (no spurious 212),
// rewrites go through while others append, and a build holds the table for its whole run so
// that the index it leaves holds every record: appenders and record lockers are kept out while
// it runs (and find it so), and a build finds an index file another process has open refused.
// After each run every tag equals a fresh build of the same table.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/dbf/locks.h"
#include "engine/dbf/updates.h"
#include "engine/index/xqndx.h"
#include "tests/index/index_fixture.h"
#include "tests/index_maint/maint_rows.h"
#include "tests/index_maint/mdx_checker.h"
#include "tests/support/child_process.h"
#include "platform/os/fault_injection.h"
#include "tests/support/test_support.h"

namespace indextest {
namespace {

using morvane::Errors;
using testsupport::Child;
using testsupport::ChildChannel;

std::string ErrorText() { return "error " + std::to_string(Errors.DbfError) + ": " + Errors.ErrorDetail; }

// Appends one record with geocode Geo(Code) under the append lock (waiting for it); false after
// an engine error (the text in Errors).
bool AppendCode(int Code) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!morvane::ALock()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  morvane::ClearRecord();
  SetField(kSumlev, "050");
  SetField(kGeocode, Geo(Code));
  SetField(kRace, "A");
  SetField(kPop, std::to_string(Code % 1000));
  morvane::Append();
  const bool ok = Errors.DbfError == 0;
  morvane::Unlock();
  return ok;
}

// A second process that appends on request: "append FIRST COUNT [STEP]" appends records with the
// codes FIRST, FIRST + STEP, ... (STEP 1 when not given) and answers "ok RECCOUNT" (or what went wrong); "alock" / "rlock N" try
// a lock once and answer "ok" or "busy" (releasing it again at once); "hold append", "hold
// record 5" and "release" keep a lock; "find CODE" seeks a code in the controlling tag and
// answers "found RECNO", "not found" or the error.
int Appender(ChildChannel& channel, const std::string& table, bool withIndex) {
  morvane::ResetSemaphores();
  morvane::SetErrorCheck(false);
  morvane::SemaphoreSettings.LockPauseMicroseconds = 200;
  morvane::Select(1);
  morvane::Use(table, nullptr, 0);
  if (Errors.DbfError != 0 || (withIndex && !morvane::SetIndexTo(""))) {
    channel.WriteLine("open failed " + ErrorText());
    return 1;
  }
  channel.WriteLine("ready");
  std::string line;
  while (channel.ReadLine(line)) {
    try {
      if (line.rfind("append ", 0) == 0) {
        int first = 0, count = 0, step = 1;
        std::sscanf(line.c_str(), "append %d %d %d", &first, &count, &step);
        bool ok = true;
        for (int i = 0; i < count && ok; ++i) ok = AppendCode(first + i * step);
        channel.WriteLine(ok ? "ok " + std::to_string(morvane::RecCount()) : ErrorText());
      } else if (line == "alock") {
        const bool held = morvane::ALock();
        morvane::Unlock();
        channel.WriteLine(held ? "ok" : "busy");
      } else if (line.rfind("rlock ", 0) == 0) {
        morvane::Go(std::atoi(line.substr(6).c_str()));
        const bool held = morvane::RLock();
        morvane::Unlock();
        channel.WriteLine(held ? "ok" : "busy");
      } else if (line == "hold append") {
        channel.WriteLine(morvane::ALock() ? "ok" : "busy");
      } else if (line == "hold record 5") {
        morvane::Go(5);
        channel.WriteLine(morvane::RLock() ? "ok" : "busy");
      } else if (line.rfind("find ", 0) == 0) {
        morvane::Find(Geo(std::atoi(line.substr(5).c_str())));
        if (Errors.DbfError != 0) {
          channel.WriteLine(ErrorText());
        } else {
          channel.WriteLine(morvane::IndexFound() ? "found " + std::to_string(morvane::RecNo()) : "not found");
        }
      } else if (line == "release") {
        morvane::Unlock();
        channel.WriteLine("ok");
      } else {
        channel.WriteLine("unknown " + line);
      }
    } catch (const morvane::EMorvaneError& e) {
      channel.WriteLine(ErrorText());
    }
  }
  try {
    morvane::CloseAll();
  } catch (const morvane::EMorvaneError&) {
    return 2;
  }
  return 0;
}

const std::vector<morvane::IndexTagDef> kDefs = {Tag("GEO", "geocode"), Tag("POP", "pop"),
                                                 Tag("BIG", "geocode", "pop > 500")};

class ConcurrentChangeTest : public IndexTest {
 protected:
  // shared.dbf with Rows rows (codes From + 2, From + 4 ...: later odd codes land between them)
  // and, with Indexed, its production index; closed again.
  void MakeTable(int Rows, bool Indexed = true, int From = 0) {
    std::vector<KeyRow> rows;
    for (int i = 1; i <= Rows; ++i)
      rows.push_back({"050", Geo(From + 2 * i), "A", std::to_string((From + 2 * i) % 1000)});
    OpenKeyTable("shared.dbf", rows);
    if (Indexed) {
      ASSERT_TRUE(morvane::MakeIndex(kDefs, "")) << Errors.ErrorDetail;
    }
    morvane::CloseAll();
    table_ = file("shared.dbf");
  }
  // Every tag of shared.mdx equals a fresh build of the table (the area is closed afterwards).
  void ExpectInStep(const std::string& Where) {
    morvane::CloseAll();
    morvane::Select(1);
    morvane::Use(table_, nullptr, 0);
    ASSERT_TRUE(morvane::MakeIndex(kDefs, file("fresh.mdx"))) << ErrorText();
    morvane::CloseAll();
    mdxcheck::ExpectSameAsFresh(file("shared.mdx"), file("fresh.mdx"), Where);
  }
  void SetUp() override {
    IndexTest::SetUp();
    morvane::SemaphoreSettings.LockPauseMicroseconds = 200;
  }

  std::string table_;
};

// The first key after opening may lead to a record another process appended after this one took
// the record count; a seek may start from a root another process has split since this process
// read it. Both used to end in 212 ("Invalid record number", "not in index").
TEST_F(ConcurrentChangeTest, CountsAndPathsTakenBeforeAnotherAppendAreRefreshed) {
  MakeTable(63);  // codes 2, 4 ... 126: the GEO root leaf is full, the next key splits it
  if (HasFatalFailure()) return;
  Child other([&](ChildChannel& c) { return Appender(c, table_, true); });
  ASSERT_EQ(other.Receive(), "ready");
  const auto geocodeHere = [] {
    const morvane::WorkArea& a = *morvane::CurrentWorkArea();
    const morvane::FieldDescriptor& f = a.Table.Fields[kGeocode - 1];
    return std::string(a.Table.Record() + f.Offset, f.Width);
  };

  morvane::Select(1);
  morvane::Use(table_, nullptr, 0);
  // The smallest key, in a record this area has not counted: the first key of the order.
  ASSERT_EQ(other.Ask("append 1 1"), "ok 64");
  ASSERT_TRUE(morvane::SetIndexTo("")) << ErrorText();
  EXPECT_FALSE(morvane::dEOF());
  EXPECT_EQ(morvane::RecNo(), 64);
  EXPECT_EQ(geocodeHere(), Geo(1));
  // 40 keys above every key: the right leaf (31 keys) splits, and the root this area has read
  // gains an item.
  ASSERT_EQ(other.Ask("append 127 40"), "ok 104");
  morvane::Go(104);
  EXPECT_EQ(Errors.DbfError, 0) << ErrorText();
  EXPECT_EQ(geocodeHere(), Geo(166));
  ASSERT_TRUE(morvane::RLock());
  SetField(kPop, "777");
  morvane::Replace();
  EXPECT_EQ(Errors.DbfError, 0) << ErrorText();
  morvane::Unlock();
  ASSERT_EQ(other.Ask("append 200 1"), "ok 105");
  morvane::Find(Geo(200));
  EXPECT_TRUE(morvane::IndexFound()) << ErrorText();
  EXPECT_EQ(morvane::RecNo(), 105);
  EXPECT_EQ(OrderFromTop().size(), 105u);
  ExpectNoError();
  EXPECT_EQ(other.Wait(), 0);
  ExpectInStep("after the appends");
}

// As `morvane replace` does it, again and again, while two other processes append: open, go to a
// record, lock it, read it again, rewrite it, close. No round may fail or open on the wrong
// record.
TEST_F(ConcurrentChangeTest, RewritesWhileTwoOthersAppendNeverFail) {
  MakeTable(40, true, 200000);
  if (HasFatalFailure()) return;
  Child first([&](ChildChannel& c) { return Appender(c, table_, true); });
  Child second([&](ChildChannel& c) { return Appender(c, table_, true); });
  ASSERT_EQ(first.Receive(), "ready");
  ASSERT_EQ(second.Receive(), "ready");
  constexpr int kBatches = 12;
  // Each new record has the smallest key yet: the first key an opening area reads leads to it.
  for (int batch = 0; batch < kBatches; ++batch) {
    first.Send("append " + std::to_string(99999 - 100 * batch) + " 50 -2");
    second.Send("append " + std::to_string(99998 - 100 * batch) + " 50 -2");
  }
  std::vector<std::string> failures;
  std::mt19937 random(7);
  int rounds = 0;
  for (; rounds < 300; ++rounds) {
    morvane::Select(1);
    morvane::Use(table_ + " ALIAS MORVANE", nullptr, 0);
    if (morvane::SetIndexTo("") && morvane::dEOF())
      failures.push_back("round " + std::to_string(rounds) + ": opened at the end of the order");
    morvane::Set_Order_To(0);
    const int32_t recno = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(morvane::RecCount()));
    morvane::Go(recno);
    if (Errors.DbfError == 0 && morvane::RLock()) {
      morvane::Go(recno);
      SetField(kPop, std::to_string(rounds % 1000));
      morvane::Replace();
      morvane::Unlock();
    }
    if (Errors.DbfError != 0) failures.push_back("round " + std::to_string(rounds) + ": " + ErrorText());
    morvane::CloseAll();
  }
  for (int batch = 0; batch < kBatches; ++batch) {
    EXPECT_EQ(first.Receive(60000).substr(0, 3), "ok ");
    EXPECT_EQ(second.Receive(60000).substr(0, 3), "ok ");
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " of " << rounds << " rounds failed, first: " << failures[0];
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  ExpectInStep("after the rewrites and appends");
}

// While a build reads the table (caught in its progress calls), another process can neither
// append nor lock a record; a lock another holds makes the build wait and, held on, fails it
// (33) with nothing changed; an index file another process has open makes the build fail (225)
// and stay as it was.
int gProgressCalls = 0;
Child* gOther = nullptr;
std::vector<std::string> gAnswers;
void AskDuringBuild() {
  if (gProgressCalls++ != 3 || gOther == nullptr) return;
  gAnswers.push_back(gOther->Ask("alock"));
  gAnswers.push_back(gOther->Ask("rlock 7"));
}

TEST_F(ConcurrentChangeTest, ABuildHoldsTheTableForItsWholeRun) {
  MakeTable(300, false);
  if (HasFatalFailure()) return;
  Child other([&](ChildChannel& c) { return Appender(c, table_, false); });
  ASSERT_EQ(other.Receive(), "ready");
  morvane::Select(1);
  morvane::Use(table_, nullptr, 0);

  gOther = &other;
  gProgressCalls = 0;
  morvane::SetIndexProgressProc(&AskDuringBuild, 20);
  ASSERT_TRUE(morvane::MakeIndex(kDefs, "")) << ErrorText();
  morvane::SetIndexProgressProc(nullptr, 0);
  gOther = nullptr;
  EXPECT_EQ(gAnswers, (std::vector<std::string>{"busy", "busy"})) << "appends and record locks kept out";
  EXPECT_TRUE(morvane::HasProductionIndex());
  EXPECT_EQ(other.Ask("alock"), "ok") << "released when done";
  EXPECT_EQ(other.Ask("rlock 7"), "ok");

  // A lock held on: the build waits, gives up and changes nothing.
  const Bytes before = testsupport::ReadFileBytes(file("shared.mdx"));
  for (const char* hold : {"hold append", "hold record 5"}) {
    SCOPED_TRACE(hold);
    ASSERT_EQ(other.Ask(hold), "ok");
    EXPECT_FALSE(morvane::MakeIndex({Tag("GEO", "geocode")}, ""));
    EXPECT_EQ(Errors.DbfError, 33) << ErrorText();
    EXPECT_EQ(testsupport::ReadFileBytes(file("shared.mdx")), before);
    ASSERT_EQ(other.Ask("release"), "ok");
  }
  EXPECT_EQ(other.Wait(), 0);

  // The index file open in another process: refused, nothing changed.
  Child reader([&](ChildChannel& c) { return Appender(c, table_, true); });
  ASSERT_EQ(reader.Receive(), "ready");
  EXPECT_FALSE(morvane::MakeIndex({Tag("GEO", "geocode")}, ""));
  EXPECT_EQ(Errors.DbfError, 225) << ErrorText();
  EXPECT_EQ(testsupport::ReadFileBytes(file("shared.mdx")), before);
  EXPECT_EQ(reader.Ask("append 1 1"), "ok 301");
  EXPECT_EQ(reader.Wait(), 0);
  ExpectInStep("after the refused builds");
}

// A change that stops half-way in one process (here a page write that fails after the record was
// written) leaves the index marked: another process that has it open refuses it from its next
// look on, for reading and for changes, instead of answering from an index that misses a record.
TEST_F(ConcurrentChangeTest, AnotherProcessRefusesAnIndexLeftHalfChanged) {
  MakeTable(20);
  if (HasFatalFailure()) return;
  Child other([&](ChildChannel& c) { return Appender(c, table_, true); });
  ASSERT_EQ(other.Receive(), "ready");
  EXPECT_EQ(other.Ask("find 4"), "found 2");

  morvane::Select(1);
  morvane::Use(table_, nullptr, 0);
  ASSERT_TRUE(morvane::SetIndexTo("")) << ErrorText();
  ASSERT_TRUE(morvane::ALock());
  morvane::ClearRecord();
  SetField(kGeocode, Geo(1));
  {
    // The mark is the first write into the index, the new leaf the second.
    namespace fault = platform::os::fault;
    fault::ScopedPlan plan({fault::Kind::kFail, fault::Calls::kWrites, 2, "shared.mdx"});
    try {
      morvane::Append();
    } catch (const morvane::EMorvaneError&) {
    }
    EXPECT_TRUE(fault::Fired());
  }
  EXPECT_NE(Errors.DbfError, 0);
  morvane::Unlock();
  morvane::CloseAll();

  EXPECT_EQ(other.Ask("find 4").substr(0, 9), "error 222");
  EXPECT_EQ(other.Ask("append 3 1").substr(0, 9), "error 222");
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(file("shared.mdx"))[47], 1);
  morvane::Select(1);
  morvane::Use(table_, nullptr, 0);
  EXPECT_EQ(morvane::RecCount(), 21) << "the record stays; the append refused after it added none";
  EXPECT_THROW(morvane::SetIndexTo(""), morvane::EMorvaneError);
  EXPECT_EQ(Errors.DbfError, 222);
}

}  // namespace
}  // namespace indextest
