// The table component's lock-guarded updates against a real second process (the lock_helper
// program) that holds the record lock or the append lock: the lock-failed event and its retry,
// the "Lock failed [...]" message without a handler, and nothing written while the lock is held.
#include <gtest/gtest.h>

#include "tests/dataset/dataset_fixture.h"
#include "tests/support/child_process.h"

namespace datasettest {
namespace {

using morvane::TXqDbf;
namespace rs = platform::recordset;

class LockedUpdatesTest : public DatasetTest {
 protected:
  void SetUp() override {
    DatasetTest::SetUp();
    path = People({Person("ALICE", 30, "1", "", 'T'), Person("BOB", 41, "1", "", 'T'),
                   Person("CAROL", 5, "1", "", 'T', true)});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.Ask("use " + path), "ok");
    OpenTable(dbf, path, /*shared=*/true);
  }
  void TearDown() override {
    dbf.Close();
    EXPECT_EQ(other.Wait(), 0);
    DatasetTest::TearDown();
  }
  // The other process takes the lock of record N.
  void HoldRecord(int n) {
    ASSERT_EQ(other.Ask("go " + std::to_string(n)), "ok");
    ASSERT_EQ(other.Ask("rlock"), "true");
  }
  // Field Name of record N as the file holds it, read by the other process.
  std::string Stored(int n, const std::string& name) {
    other.Ask("go " + std::to_string(n));
    return other.Ask("field " + name);
  }

  std::string path;
  testsupport::Child other{std::vector<std::string>{LOCK_HELPER_PATH}};
  TXqDbf dbf{"dbf1"};
};

TEST_F(LockedUpdatesTest, APostWithoutAHandlerShowsTheMessageOnceAndWritesNothing) {
  HoldRecord(2);
  dbf.Skip(1);
  dbf.Edit();
  dbf.FieldByName("NAME").SetAsString("ROBERT");
  ui.ExpectMessage("Lock failed [Post]");
  dbf.Post();
  EXPECT_EQ(ui.Messages().size(), 1u);
  EXPECT_EQ(Stored(2, "NAME"), "[BOB       ]");
  EXPECT_EQ(dbf.FieldByName("NAME").AsString(), "BOB");  // the set shows the record as stored
}

TEST_F(LockedUpdatesTest, TheEventDecidesAboutRetrying) {
  HoldRecord(2);
  dbf.Skip(1);
  int calls = 0;
  dbf.OnRLockFailedOnPost = [&](morvane::TXqDataSet& sender, bool& retry) {
    EXPECT_EQ(&sender, &dbf);
    EXPECT_FALSE(retry);
    ++calls;
    retry = true;
    if (calls == 2) {
      EXPECT_EQ(other.Ask("unlock"), "ok 0");  // the third attempt gets the lock
    }
  };
  dbf.Edit();
  dbf.FieldByName("NAME").SetAsString("ROBERT");
  dbf.Post();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Stored(2, "NAME"), "[ROBERT    ]");
  morvane::Select(dbf.Area());
  EXPECT_EQ(morvane::CurrentWorkArea()->LockState, morvane::lsNone);

  // A handler that gives up: nothing written.
  HoldRecord(2);
  dbf.OnRLockFailedOnPost = [&](morvane::TXqDataSet&, bool&) { ++calls; };
  dbf.Edit();
  dbf.FieldByName("NAME").SetAsString("ROB");
  dbf.Post();
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(Stored(2, "NAME"), "[ROBERT    ]");
}

TEST_F(LockedUpdatesTest, DeleteRestoreAndAppendWaitForTheirLocks) {
  struct Case {
    const char* word;
    std::function<void()> hold;
    std::function<void()> update;
  };
  const Case cases[] = {
      {"Delete", [&] { HoldRecord(1); }, [&] { dbf.GoFirst(); dbf.Delete(); }},
      {"Restore", [&] { HoldRecord(3); }, [&] { dbf.Last(); dbf.Restore(); }},
      {"Insert", [&] { ASSERT_EQ(other.Ask("alock"), "true"); },
       [&] { dbf.Append(); dbf.FieldByName("NAME").SetAsString("DAVE"); dbf.Post(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    c.hold();
    ui.ExpectMessage(std::string("Lock failed [") + c.word + "]");
    c.update();
    EXPECT_EQ(other.Ask("unlock"), "ok 0");
  }
  EXPECT_EQ(ui.Messages().size(), 3u);
  EXPECT_EQ(other.Ask("reccount"), "3");
  // The deleted flags of records 1 and 3 are as they were.
  testsupport::Bytes bytes = testsupport::ReadFileBytes(path);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find(Person("ALICE", 30, "1", "", 'T')), std::string::npos);
  EXPECT_NE(text.find(Person("CAROL", 5, "1", "", 'T', true)), std::string::npos);

  // With the locks free each update goes through, and the events see the record changes.
  std::vector<std::string> events;
  dbf.BeforeRestore = [&](rs::TDataSet&) { events.push_back("before"); };
  dbf.AfterRestore = [&](rs::TDataSet&) { events.push_back("after"); };
  dbf.Last();
  dbf.Restore();
  dbf.GoFirst();
  dbf.Delete();
  dbf.Append();
  dbf.FieldByName("NAME").SetAsString("DAVE");
  dbf.Post();
  EXPECT_EQ(events, (std::vector<std::string>{"before", "after"}));
  bytes = testsupport::ReadFileBytes(path);
  const std::string after(bytes.begin(), bytes.end());
  EXPECT_NE(after.find(Person("ALICE", 30, "1", "", 'T', true)), std::string::npos);
  EXPECT_NE(after.find(Person("CAROL", 5, "1", "", 'T')), std::string::npos);
  EXPECT_EQ(other.Ask("reccount"), "4");
  morvane::Select(dbf.Area());
  EXPECT_EQ(morvane::CurrentWorkArea()->LockState, morvane::lsNone);  // every lock released
}

TEST_F(LockedUpdatesTest, AReadOnlySetDoesNotUpdate) {
  dbf.SetReadOnly(true);
  dbf.s_ReplaceWithLock();
  dbf.s_DeleteWithLock();
  dbf.s_AppendWithLock();
  dbf.s_RestoreWithLock();
  EXPECT_EQ(other.Ask("reccount"), "3");
  EXPECT_TRUE(ui.Messages().empty());
}

}  // namespace
}  // namespace datasettest
