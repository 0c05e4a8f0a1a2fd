// Index maintenance under injected failures: an Append with an open two-tag index (into a leaf
// with room, one that splits the root leaf, one that splits a leaf under a branch), a Replace
// that changes a key and a DeleteRec. Each read or write the operation makes fails in turn, comes
// back short, or finds the disk full, with errors recorded and raised. The failing call reports
// the engine error; the table keeps every record written before it; the index left behind is
// either in step with the table or refused when opened (it still carries the mark of the change
// that did not finish), never usable yet out of step; a rebuild always makes it whole again.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/dbf/updates.h"
#include "engine/dbf/workarea.h"
#include "engine/index/xqndx.h"
#include "engine/util/errors.h"
#include "tests/faults/faults_fixture.h"
#include "tests/faults/index_state.h"

namespace faulttest {
namespace {

using namespace morvane;
using fault::Calls;
using fault::Kind;

enum class Op { kAppend, kReplace, kDelete };

struct MaintCase {
  const char* name;
  int32_t count;  // records in the table before the operation
  Op op;          // Append record count + 1, Replace record 3 with a new name, or delete it
};

class IndexFaultTest : public IndexedTableTest {
 protected:
  static void SetTyped(const std::string& Image) {
    WorkArea* a = CurrentWorkArea();
    a->Table.RecordBuffer.assign(Image.begin(), Image.end());
    RecordToTyped(a->Table, a->Typed);
  }
  void OpenArea() {
    Select(1);
    Use(table_ + " EXCLUSIVE", nullptr, 0);
    ASSERT_NE(CurrentWorkArea(), nullptr) << Errors.ErrorDetail;
  }

  // The table of C with its index, kept as bytes for every run of the sweep.
  void BuildOnce(const MaintCase& C) {
    CloseAll();
    BuildTable(table_, C.count);
    OpenArea();
    ASSERT_TRUE(MakeIndex(NamePopTags(), index_)) << Errors.ErrorDetail;
    CloseAll();
    tableBytes_ = testsupport::ReadFileBytes(table_);
    indexBytes_ = testsupport::ReadFileBytes(index_);
  }
  void Restore() {
    CloseAll();
    testsupport::WriteFileBytes(table_, tableBytes_);
    testsupport::WriteFileBytes(index_, indexBytes_);
  }

  // KeysKept: also an index refused for its mark must, read without the mark, lead to no record
  // but through its own key (only the changed record may be missing or stale).
  void Sweep(const MaintCase& C, bool KeysKept = false) {
    BuildOnce(C);
    if (HasFatalFailure()) return;
    const bool append = C.op == Op::kAppend;
    const int32_t changed = append ? C.count + 1 : 3;
    std::string newImage = RecordImage(changed, C.op == Op::kReplace ? 'X' : 'A');
    if (C.op == Op::kDelete) newImage = "*" + RecordImage(3).substr(1);
    std::map<IndexState, int> tally;
    for (Calls on : {Calls::kWrites, Calls::kReads}) {
      ForEachFault(
          on, {Kind::kFail, Kind::kShort, Kind::kDiskFull},
          [&] {
            Restore();
            OpenArea();
            ASSERT_TRUE(SetIndexTo(index_)) << Errors.ErrorDetail;
            if (!append) {
              Go(3);
              ASSERT_EQ(Errors.DbfError, 0);
            }
          },
          [&] {
            switch (C.op) {
              case Op::kAppend: SetTyped(newImage); Append(); break;
              case Op::kReplace: SetTyped(newImage); Replace(); break;
              case Op::kDelete: DeleteRec(); break;
            }
          },
          [] { CloseAll(); },
          [&](const FaultRun& run) {
            if (run.On == Calls::kWrites && run.Fired) {
              EXPECT_NE(run.Code, 0) << "a failed write was not reported";
            }
            const auto accepts = [&](int32_t r, const std::string& image) {
              if (r == changed && run.Code != 0 && !append) {
                // A rewrite that failed leaves the record old, new, or part of each.
                for (size_t i = 0; i < image.size(); ++i)
                  if (image[i] != RecordImage(r)[i] && image[i] != newImage[i]) return false;
                return true;
              }
              return image == (r == changed ? newImage : RecordImage(r));
            };
            const int32_t min = !append || run.Code != 0 ? C.count : C.count + 1;
            const int32_t max = append ? C.count + 1 : C.count;
            ExpectTableHolds(table_, min, max, accepts);
            const std::vector<std::string> records = StoredRecords(table_);
            std::string why;
            const IndexState state = InspectIndex(table_, index_, records, 0, scratch_, why);
            ++tally[state];
            if (run.Code == 0) {
              EXPECT_EQ(state, IndexState::kInStep)
                  << "after an operation reported as done: " << why;
            }
            EXPECT_TRUE(state == IndexState::kInStep || state == IndexState::kRefused)
                << "an index out of step that still opens: " << StateName(state) << ": " << why;
            if (KeysKept && state == IndexState::kRefused) {
              testsupport::Bytes unmarked = testsupport::ReadFileBytes(index_);
              if (unmarked.size() > 47) unmarked[47] = 0;
              testsupport::WriteFileBytes(file("unmarked.mdx"), unmarked);
              const IndexState kept = InspectIndex(table_, file("unmarked.mdx"), records,
                                                   run.Code != 0 ? changed : 0, scratch_, why);
              EXPECT_NE(kept, IndexState::kBroken)
                  << "the pages give wrong answers for records the operation did not touch: " << why;
            }
            ExpectRebuiltInStep(table_, index_, records, scratch_);
          });
      if (HasFatalFailure()) return;
    }
    const std::string summary = TallyText(tally);
    RecordProperty("index_states", summary);
    std::printf("%s, index afterwards:%s\n", C.name, summary.c_str());
  }

  testsupport::Bytes tableBytes_;
  testsupport::Bytes indexBytes_;
};

// 63 items fit a page of either tag (10-byte names, 12-byte numbers): 63 records fill the root
// leaf, 130 give a branch over three leaves. An appended name ("A64", "A131") sorts before every
// built one ("R1" ...), so it enters the first leaf, full in both of those tables.
TEST_F(IndexFaultTest, AnAppendIntoALeafWithRoom) { Sweep({"append into a leaf with room", 5, Op::kAppend}); }
TEST_F(IndexFaultTest, AReplaceThatMovesAKey) { Sweep({"replace of a key field", 5, Op::kReplace}); }
TEST_F(IndexFaultTest, ADeletionMark) { Sweep({"deletion mark", 5, Op::kDelete}); }

// A leaf split under a branch rewrites the old page with its lower half before the parent is
// rewritten in place; when the second write fails, the upper half is reachable from nowhere
// (whatever the order, one of two in-place writes comes first). The mark of the change that did
// not finish is what keeps such an index from being used.
TEST_F(IndexFaultTest, AnAppendThatSplitsTheRootLeaf) {
  Sweep({"append splitting the root leaf", 63, Op::kAppend});
}
TEST_F(IndexFaultTest, AnAppendThatSplitsALeafUnderABranch) {
  Sweep({"append splitting a leaf under a branch", 130, Op::kAppend});
}
// A root split writes the old page only after the new root: whatever write fails, the pages
// still lead to every other record's key.
TEST_F(IndexFaultTest, ARootSplitThatCannotWriteTheNewRootKeepsEveryOtherKey) {
  Sweep({"append splitting the root leaf", 63, Op::kAppend}, true);
}

}  // namespace
}  // namespace faulttest
