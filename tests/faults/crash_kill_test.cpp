// Processes killed (SIGKILL) in the middle of a long delimited import and of a run of appends
// with an open two-tag index, at several moments each, and a hundred times at random moments.
// The table is reopened with the record count taken from the file size: every record written
// before the kill is there and equal to what was written, and a record cut short at the end is
// not counted. The index is either in step with the table (every record's key is found) or
// refused by the engine when it is opened (it carries the mark of a change that did not finish),
// and a rebuild then gives one in step with every record; it is never usable yet out of step.
// Rebuilding such an index by itself when a table is opened is the table components' work; here
// the rebuild is called directly.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/dbf/bulk.h"
#include "engine/dbf/updates.h"
#include "engine/dbf/locks.h"
#include "engine/dbf/workarea.h"
#include "engine/index/semaphore.h"
#include "engine/index/xqndx.h"
#include "engine/util/errors.h"
#include "tests/faults/faults_fixture.h"
#include "tests/faults/index_state.h"
#include "tests/support/child_process.h"

namespace faulttest {
namespace {

using namespace morvane;

constexpr int kImportLines = 20000;

// The import's progress window, in the child: each step tells the parent how many records the
// table holds on disk by then (the import writes what it has read before every step), then
// pauses briefly so that the parent's kill lands while the import is still running.
testsupport::ChildChannel* gChannel = nullptr;
void NoWindow(const std::string&) {}
void NoClose() {}
void ReportStep() {
  const WorkArea* a = CurrentWorkArea();
  if (gChannel != nullptr && a != nullptr)
    gChannel->WriteLine(std::to_string(a->Table.RecordCount));
  ::usleep(300);
}

class CrashKillTest : public IndexedTableTest {
 protected:
  // Reads child lines (numbers) until one reaches At; the last number read. 0 when the child
  // stopped before.
  static int32_t AwaitCount(testsupport::Child& Child, int32_t At) {
    int32_t seen = 0;
    while (seen < At) {
      const std::string line = Child.Receive();
      if (line.empty()) return 0;
      seen = std::stoi(line);
    }
    return seen;
  }
  static void Kill(testsupport::Child& Child) {
    ASSERT_EQ(::kill(Child.pid(), SIGKILL), 0);
    EXPECT_EQ(Child.Wait(), 128 + SIGKILL);
  }

  // Cuts Path's last record short (as a write torn by a power failure would leave it).
  static void TearLastRecord(const std::string& Path) {
    testsupport::Bytes bytes = testsupport::ReadFileBytes(Path);
    bytes.resize(bytes.size() - 11);
    testsupport::WriteFileBytes(Path, bytes);
  }

  // The table of five records and its two-tag index, kept as bytes for every run.
  void BuildIndexedTable() {
    BuildTable(table_, 5);
    Select(1);
    Use(table_ + " EXCLUSIVE", nullptr, 0);
    ASSERT_TRUE(MakeIndex(NamePopTags(), index_)) << Errors.ErrorDetail;
    CloseAll();
    tableBytes_ = testsupport::ReadFileBytes(table_);
    indexBytes_ = testsupport::ReadFileBytes(index_);
  }
  // Both files as built; no semaphore file (a killed process leaves its counts in it, and the
  // cure is to delete it).
  void Restore() {
    testsupport::WriteFileBytes(table_, tableBytes_);
    testsupport::WriteFileBytes(index_, indexBytes_);
    std::remove(file("t.@s@").c_str());
  }

  // The child: appends records 6, 7 ... (marker 'A') with the index open, the table shared (under
  // the append lock) or held exclusively, telling After(r) after each; ends when After is false.
  int AppendWithIndex(bool Shared, const std::function<bool(int32_t)>& After) {
    SemaphoreSettings.LockPauseMicroseconds = 100;
    Select(1);
    Use(table_ + (Shared ? "" : " EXCLUSIVE"), nullptr, 0);
    if (CurrentWorkArea() == nullptr || !SetIndexTo(index_)) return 1;
    if (Shared && !ALock()) return 4;
    for (int32_t r = 6; r < 1000000; ++r) {
      const std::string image = RecordImage(r, 'A');
      WorkArea* a = CurrentWorkArea();
      a->Table.RecordBuffer.assign(image.begin(), image.end());
      RecordToTyped(a->Table, a->Typed);
      Append();
      if (Errors.DbfError != 0) return 2;
      if (!After(r)) return 3;
    }
    return 0;
  }

  // After the kill: the table holds at least Written records, each as appended; the index is
  // either in step (every record's key found on it) or refused, and then rebuilt in step.
  IndexState ExpectIndexInStepOrRefused(int32_t Written) {
    const int32_t held = ExpectTableHolds(table_, Written, 1000000, [](int32_t r, const std::string& image) {
      return image == RecordImage(r, r <= 5 ? 'R' : 'A');
    });
    const std::vector<std::string> records = StoredRecords(table_);
    EXPECT_EQ(records.size(), static_cast<size_t>(held));
    std::string why;
    const IndexState state = InspectIndex(table_, index_, records, 0, scratch_, why);
    if (state == IndexState::kRefused) {
      ExpectRebuiltInStep(table_, index_, records, scratch_);
    } else {
      EXPECT_EQ(state, IndexState::kInStep) << why;
      EXPECT_TRUE(EveryKeyFound(table_, index_, records, why)) << why;
    }
    return state;
  }

  // Every record's NAME key is found in Index, on that record. False, with Why, at the first that
  // is not.
  static bool EveryKeyFound(const std::string& Table, const std::string& Index,
                            const std::vector<std::string>& Records, std::string& Why) {
    // Opened as after a crash: the count from the file's size (the header's may be behind).
    Select(1);
    DbfSettings.RecountOnOpen = true;
    Use(Table + " EXCLUSIVE", nullptr, 0);
    DbfSettings.RecountOnOpen = false;
    Errors.DbfError = 0;
    bool all = SetIndexTo(Index);
    if (!all) Why = "not opened: " + std::to_string(Errors.DbfError) + " " + Errors.ErrorDetail;
    SetOrderToTag("NAME");
    SetExactOn();
    for (size_t r = 1; all && r <= Records.size(); ++r) {
      Find(Records[r - 1].substr(1, 10));
      if (!IndexFound() || RecNo() != static_cast<int32_t>(r)) {
        Why = "record " + std::to_string(r) + ": " + (IndexFound() ? "found on " + std::to_string(RecNo()) : "not found");
        all = false;
      }
    }
    SetExactOff();
    CloseAll();
    return all;
  }

  testsupport::Bytes tableBytes_;
  testsupport::Bytes indexBytes_;
};

TEST_F(CrashKillTest, AKilledImportKeepsEveryRecordItWrote) {
  // The text, and the records a complete import makes of it (the reference).
  const std::string text = file("in.txt");
  std::string lines;
  for (int i = 1; i <= kImportLines; ++i) {
    lines += "\"N" + std::to_string(i) + "\"," + std::to_string(i * 37 % 100000000) + ",2010" +
             (i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + (i % 28 < 9 ? "0" : "") +
             std::to_string(i % 28 + 1) + "," + (i % 2 != 0 ? "T" : "F") + "\r\n";
  }
  testsupport::WriteFileText(text, lines);
  const std::string reference = file("ref.dbf");
  BuildTable(reference, 0);
  Select(1);
  Use(reference + " EXCLUSIVE", nullptr, 0);
  const DelimitedImportResult whole = AppendFromDelimited(text, false);
  ASSERT_EQ(whole.Appended, kImportLines) << Errors.ErrorDetail;
  CloseAll();
  const std::vector<std::string> expected = StoredRecords(reference);
  ASSERT_EQ(expected.size(), static_cast<size_t>(kImportLines));
  ASSERT_EQ(expected[41].substr(0, 11), " N42       ");

  const auto asImported = [&](int32_t r, const std::string& image) {
    return r >= 1 && r <= kImportLines && image == expected[static_cast<size_t>(r - 1)];
  };
  for (int percent : {5, 50, 90}) {
    SCOPED_TRACE("killed after " + std::to_string(percent) + "% of the lines");
    BuildTable(table_, 0);
    testsupport::Child child([&](testsupport::ChildChannel& channel) {
      gChannel = &channel;
      ProgressHooks = {&NoWindow, &ReportStep, &NoClose};
      Select(1);
      Use(table_ + " EXCLUSIVE", nullptr, 0);
      if (CurrentWorkArea() == nullptr) return 1;
      AppendFromDelimited(text, true);
      channel.WriteLine("done");
      return Errors.DbfError == 0 ? 0 : 2;
    });
    ASSERT_TRUE(child.started());
    const int32_t written = AwaitCount(child, kImportLines * percent / 100);
    ASSERT_GT(written, 0) << "the child stopped importing";
    Kill(child);

    const int32_t held = ExpectTableHolds(table_, written, kImportLines, asImported);
    EXPECT_LT(held, kImportLines) << "the kill came after the import";
    TearLastRecord(table_);
    EXPECT_EQ(ExpectTableHolds(table_, held - 1, held - 1, asImported), held - 1)
        << "a record cut short was counted";
  }
}

TEST_F(CrashKillTest, AppendsWithAnOpenIndexKilledLeaveAnIndexThatIsInStepOrRebuilt) {
  BuildIndexedTable();
  std::map<IndexState, int> tally;
  for (int32_t at : {40, 400, 1500}) {
    SCOPED_TRACE("killed once record " + std::to_string(at) + " is appended");
    Restore();
    testsupport::Child child([&](testsupport::ChildChannel& channel) {
      return AppendWithIndex(false, [&](int32_t r) { return r % 20 != 0 || channel.WriteLine(std::to_string(r)); });
    });
    ASSERT_TRUE(child.started());
    const int32_t written = AwaitCount(child, at);
    ASSERT_GT(written, 0) << "the child stopped appending";
    Kill(child);
    ++tally[ExpectIndexInStepOrRefused(written)];
  }
  RecordProperty("index_states", TallyText(tally));
}

// A hundred kills at random moments, on a table held exclusively (where the mark stays set until
// the index is closed) and on a shared one (where it is cleared after every append).
TEST_F(CrashKillTest, AppendsKilledAtRandomNeverLeaveAnIndexThatAnswersWrong) {
  BuildIndexedTable();
  std::mt19937 random(2026);
  for (const bool shared : {false, true}) {
    std::map<IndexState, int> tally;
    for (int run = 0; run < 100; ++run) {
      // Killed after a random number of appends, a random pause into the ones that follow.
      const int32_t after = 6 + static_cast<int32_t>(random() % 250);
      const auto pause = std::chrono::microseconds(random() % 3000);
      SCOPED_TRACE(std::string(shared ? "shared" : "exclusive") + " run " + std::to_string(run) + ": killed " +
                   std::to_string(pause.count()) + " us after record " + std::to_string(after));
      Restore();
      testsupport::Child child([&](testsupport::ChildChannel& channel) {
        return AppendWithIndex(shared, [&](int32_t r) { return r != after || channel.WriteLine("now"); });
      });
      ASSERT_TRUE(child.started());
      ASSERT_EQ(child.Receive(), "now");
      std::this_thread::sleep_for(pause);
      Kill(child);
      ++tally[ExpectIndexInStepOrRefused(after)];
      if (HasFailure()) return;
    }
    std::printf("appends (%s table) killed at random, index afterwards:%s\n", shared ? "shared" : "exclusive",
                TallyText(tally).c_str());
    RecordProperty(shared ? "shared_index_states" : "exclusive_index_states", TallyText(tally));
    EXPECT_EQ(tally[IndexState::kInStep] + tally[IndexState::kRefused], 100);
  }
}

}  // namespace
}  // namespace faulttest
