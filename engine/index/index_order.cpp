// The controlling order and keeping tags on the current record: Set_Order_To, SetOrderToTag,
// CurrentOrder, SyncIndex and SoftSyncIndex, and the refresh after other processes changed a
// shared index.
#include <algorithm>
#include <cstring>

#include "engine/index/index_errors.h"
#include "engine/index/index_internal.h"
#include "engine/index/xqndx.h"
#include "engine/util/errors.h"
#include "engine/util/texts.h"

namespace morvane {

namespace ndx {

namespace {

std::string KeyText(const uint8_t* Key, size_t Length) {
  return std::string(reinterpret_cast<const char*>(Key), Length);
}

bool KeysEqual(const IndexTag& T, const uint8_t* A, const uint8_t* B) {
  return T.Compare.Kind == mdx::KeyKind::Decimal ? mdx::CompareDecimal(A, B) == 0
                                                 : std::memcmp(A, B, T.KeyLength) == 0;
}

// Makes tag N the controlling tag (slot 1): every other tag in its own slot, tag 1 in slot N.
void ChangeOrder(WorkArea& A, IndexBlock& B, int N) {
  bool open = false;
  for (int s = 1; s <= mdx::kMaxTags; ++s)
    open = open || (B.Slots[static_cast<size_t>(s)] && B.Slots[static_cast<size_t>(s)]->TagNumber == N);
  if (!open)
    ReportAlways(221, "Index not open.. (DBF=" + A.Table.FileName + ") [Set_Order_To(" +
                          std::to_string(N) + ")]");
  // The end-of-file state is captured before the slots move, so that an area at the end under the
  // old controlling tag can be put back at the phantom end under the new one.
  const bool wasEof = A.Table.AtEof || (B.Controlling() != nullptr && B.Controlling()->Eof);
  if (A.Table.CurrentRecord >= 1 && A.Table.CurrentRecord <= A.Table.RecordCount)
    ReadCurrent(A, A.Table.CurrentRecord);
  // Slots are first put back by tag number (slot k holds tag k), undoing any earlier swap, then
  // slots 1 and N are swapped: after order 3 then order 5, tag 5 sits in slot 1, tag 1 in slot 5
  // and tag 3 in slot 3.
  std::array<std::unique_ptr<IndexTag>, mdx::kMaxTags + 1> sorted;
  for (auto& slot : B.Slots)
    if (slot) {
      const int k = slot->TagNumber;
      sorted[static_cast<size_t>(k)] = std::move(slot);
    }
  B.Slots = std::move(sorted);
  std::swap(B.Slots[1], B.Slots[static_cast<size_t>(N)]);
  B.NaturalOrder = false;
  // Only a table with records is moved to the phantom end; an empty table is left as it is.
  if (A.Table.RecordCount > 0 && wasEof) GoPhantomEnd(A);
}

}  // namespace

void CoverRecord(WorkArea& A, int32_t Record) {
  // A record past the known count may have been appended by another process, so the count is read
  // again before range checks use it.
  if (Record > A.Table.RecordCount) RefreshRecCount();
}

// Positions T on the current record. Out-of-range records and records failing the FOR condition
// put the controlling tag after its last key with Eof set, and any other tag on its last key.
void SyncTag(IndexBlock& B, IndexTag& T, bool Controlling) {
  WorkArea& a = *CurrentWorkArea();
  const int32_t rec = a.Table.CurrentRecord;
  CoverRecord(a, rec);
  if (rec < 1 || rec > a.Table.RecordCount || !SatisfiesFor(T)) {
    if (Controlling) {
      GoAfterLast(B, T);
      T.Eof = true;
    } else {
      GoLastKey(B, T);
    }
    return;
  }
  std::array<uint8_t, mdx::kMaxKeyLength + 1> key{};
  BuildKey(a, T, key.data());
  const SeekResult r = Seek(B, T, key.data());
  // On a miss the tag stays wherever Seek left it and its Eof and Bof flags are not cleared.
  if (!r.Found) {
    ReportError(212, "Key: \"" + KeyText(key.data(), T.KeyLength) + "\" not in index: " +
                         TagLabel(B, T) + ". [SyncIndex-1] Record: " + std::to_string(rec));
    return;
  }
  // Duplicate keys are walked forward from the seek position until the record matches: keys equal
  // for records 4, 9 and 12 and current record 9 takes one step. Running out of equal keys reports
  // 212.
  if (!T.Unique) {
    while (CurrentRecordOf(T) != rec) {
      if (!StepNext(B, T) || !KeysEqual(T, CurrentItemKey(T), key.data())) {
        ReportError(212, "Record with key: \"" + KeyText(key.data(), T.KeyLength) +
                             "\" not in index: " + TagLabel(B, T) + ". [SyncIndex-2]");
        return;
      }
    }
  }
  T.Eof = T.Bof = false;
}

void RefreshIfChanged(IndexBlock& B) {
  // An unchanged update counter means no other process wrote since the last refresh, so nothing is
  // read again.
  if (!B.Shared || !SemaphoreLoggedIn()) return;
  SemaphoreRecord record;
  if (!ReadSemaphoreRecord(record) || record.UpdateCounter == LastSeenUpdate()) return;
  WorkArea& a = *CurrentWorkArea();
  // A writer that stopped half-way left its mark: what this area would read may be out of step.
  uint8_t mark = 0;
  if (platform::os::FileReadAt(B.File, mdx::kHdrChanging, &mark, 1) == 1 && mark != 0)
    ReportAlways(222, "Index file " + B.FileName +
                          " may be out of step with its table: a change of it did not finish; "
                          "build it again [ReadAnchorNodes]");
  // Every tag's anchor is read again and its cached path dropped, because a root another process
  // split or replaced would lead a cached descent past moved keys.
  for (auto& t : B.Slots) {
    if (!t) continue;
    ReadAnchor(B, *t);
    t->Path.clear();
  }
  B.FileSize = platform::os::FileSize(B.File);
  // The counter is stored only after the anchors and file size are current, so later calls skip
  // the rereading until the next change.
  SetLastSeenUpdate(record.UpdateCounter);
  RefreshRecCount();
  // A shrunken table leaves the current record beyond the count: the area goes to its phantom end
  // and the controlling tag after its last key.
  if (a.Table.CurrentRecord > a.Table.RecordCount) {
    GoPhantomEnd(a);
    if (B.Controlling() != nullptr) {
      GoAfterLast(B, *B.Controlling());
      B.Controlling()->Eof = true;
    }
    return;
  }
  if (a.Table.CurrentRecord >= 1) ReadCurrent(a, a.Table.CurrentRecord);
  // The soft sync reports a missing key only when the record satisfies the FOR condition.
  if (!B.NaturalOrder) SoftSyncIndex();
}

}  // namespace ndx

void SyncIndex() {
  IndexBlock* b = ndx::CurrentBlock();
  if (b == nullptr || b->Controlling() == nullptr) return;
  // Pages and anchors as another process may have left them: a seek from a root it has since
  // split would miss the keys it moved.
  ndx::RefreshIfChanged(*b);
  // The natural-order flag is saved around the sync and put back afterwards, so an area in natural
  // order keeps it.
  const bool natural = b->NaturalOrder;
  b->NaturalOrder = false;
  ndx::SyncTag(*b, *b->Controlling(), true);
  b->NaturalOrder = natural;
}

// Positions the controlling tag like SyncTag, but seeks first and reports a miss only for a record
// that satisfies the FOR condition; it does not check for changes by other processes.
void SoftSyncIndex() {
  IndexBlock* b = ndx::CurrentBlock();
  if (b == nullptr || b->Controlling() == nullptr) return;
  WorkArea& a = *CurrentWorkArea();
  IndexTag& t = *b->Controlling();
  ndx::CoverRecord(a, a.Table.CurrentRecord);
  if (a.Table.CurrentRecord < 1 || a.Table.CurrentRecord > a.Table.RecordCount) {
    ndx::GoAfterLast(*b, t);
    t.Eof = true;
    return;
  }
  std::array<uint8_t, mdx::kMaxKeyLength + 1> key{};
  ndx::BuildKey(a, t, key.data());
  const ndx::SeekResult r = ndx::Seek(*b, t, key.data());
  if (r.Found) {
    if (t.Unique) return;
    for (;;) {
      if (ndx::CurrentRecordOf(t) == a.Table.CurrentRecord) return;
      if (!ndx::StepNext(*b, t) || !ndx::KeysEqual(t, ndx::CurrentItemKey(t), key.data())) break;
    }
  }
  if (!ndx::SatisfiesFor(t)) return;
  ReportError(212, "Record with key: \"" + ndx::KeyText(key.data(), t.KeyLength) +
                       "\" not in index: " + ndx::TagLabel(*b, t) + ". [SoftSyncIndex]");
}

void Set_Order_To(int N) {
  WorkArea* a = CurrentWorkArea();
  IndexBlock* b = a == nullptr ? nullptr : a->Index;
  const int count = b == nullptr ? 0 : b->TagCount;
  // Valid orders are 0 through TagCount; without an index block only 0 passes.
  if (N > count || N < 0)
    ndx::ReportAlways(220, "Invalid Index Order Specified: SET_ORDER_TO. [Set_Order_To(" +
                               std::to_string(N) + ")] (DBF=" + (a ? a->Table.FileName : "") + ")");
  if (b == nullptr) return;
  // Order 0 keeps the slots as they are and only switches to natural order.
  if (N == 0) {
    b->NaturalOrder = true;
    return;
  }
  // An error thrown while refreshing, reordering or syncing ends the loop; tags synced before it
  // keep their positions.
  try {
    ndx::ReadHoldScope hold;
    ndx::RefreshIfChanged(*b);
    ndx::ChangeOrder(*a, *b, N);
    for (int s = 1; s <= mdx::kMaxTags; ++s) {
      IndexTag* t = b->Slots[static_cast<size_t>(s)].get();
      if (t == nullptr) continue;
      // Every open tag is synced, but only slot 1 as the controlling tag, and each remembers its
      // record key after syncing.
      ndx::SyncTag(*b, *t, s == 1);
      ndx::RememberRecordKey(*t);
    }
  } catch (const EMorvaneError&) {
    // the order stays as far as it got
  }
}

void SetOrderToTag(const std::string& Name) {
  // Only the first 10 characters count, trimmed and upper-cased; an empty result selects natural
  // order.
  const std::string wanted = UpperText(Trim(Name.substr(0, std::min<size_t>(Name.size(), 10))));
  if (wanted.empty()) {
    Set_Order_To(0);
    return;
  }
  WorkArea* a = CurrentWorkArea();
  IndexBlock* b = a == nullptr ? nullptr : a->Index;
  if (b != nullptr) {
    for (int k = 1; k <= b->TagCount; ++k) {
      // A prefix match: the lowest tag number whose name starts with the wanted text wins, so "CU"
      // picks tag 2 "CUST" over tag 4 "CUSTNO".
      if (mdx::TagNameOf(b->Header.data(), k).rfind(wanted, 0) == 0) {
        Set_Order_To(k);
        return;
      }
    }
  }
  ndx::ReportAlways(220, "Invalid Index Order Specified: SET_ORDER_TO. [SetOrderToTag(" + Name +
                             ")] (DBF=" + (a ? a->Table.FileName : "") + ")");
}

int CurrentOrder() {
  IndexBlock* b = ndx::CurrentBlock();
  // 0 stands for natural order, no index, or no controlling tag.
  if (b == nullptr || b->NaturalOrder || b->Controlling() == nullptr) return 0;
  return b->Controlling()->TagNumber;
}

}  // namespace morvane
