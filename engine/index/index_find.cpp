// Find: seeking a key text in the controlling tag and positioning the work area on the first
// visible record whose key matches (partly, or in full with exact matching on).
#include <cstring>

#include "engine/index/index_errors.h"
#include "engine/index/index_internal.h"
#include "engine/index/xqndx.h"
#include "engine/util/errors.h"

namespace morvane {

namespace {

// The area and its controlling tag at end of file, the seek failed.
void NotFound(WorkArea& A, IndexBlock& B, IndexTag& T) {
  // The area goes to its phantom end record and the tag goes after its last key, so both layers
  // report end of file; Found is cleared so IndexFound reports the failure.
  GoPhantomEnd(A);
  ndx::GoAfterLast(B, T);
  T.Eof = true;
  IndexState.Found = false;
}

}  // namespace

bool IndexFound() { return IndexState.Found; }

void SetIndexFound(bool Found) { IndexState.Found = Found; }

// Counts the controlling tag's keys leaf by leaf. It returns 0 without an index, in natural order,
// or for a FOR tag that no record has satisfied.
int32_t TagKeyCount() {
  IndexBlock* b = ndx::CurrentBlock();
  if (b == nullptr || b->NaturalOrder || b->Controlling() == nullptr) return 0;
  IndexTag& t = *b->Controlling();
  ndx::ReadHoldScope hold;
  ndx::RefreshIfChanged(*b);
  if (t.CountsAsEmpty()) return 0;
  int32_t count = 0;
  // Clears the path on every exit, so the tag has no position after counting and the next move
  // starts with SyncTag.
  struct Forget {
    IndexTag& T;
    ~Forget() { T.Path.clear(); }
  } forget{t};
  if (!ndx::GoFirstKey(*b, t)) return 0;
  do {
    // A whole leaf at a time: the position is on its first item.
    const int32_t n = t.Leaf().Count();
    count += n;
    // Moving to the leaf's last item makes StepNext cross into the following leaf, so each leaf is
    // counted once; for example, leaves of 30 and 12 items give 42.
    t.Path.back().Position = n - 1;
  } while (ndx::StepNext(*b, t));
  return count;
}

// Both setters return the previous setting so that a caller can restore it.
bool SetExactOn() {
  const bool previous = IndexState.ExactFind;
  IndexState.ExactFind = true;
  return previous;
}

bool SetExactOff() {
  const bool previous = IndexState.ExactFind;
  IndexState.ExactFind = false;
  return previous;
}

void Find(const std::string& Key) {
  Errors.DbfError = 0;
  WorkArea* a = CheckInUse("Find");
  if (a == nullptr) return;
  IndexBlock* b = a->Index;
  if (b == nullptr || b->Controlling() == nullptr)
    ndx::ReportAlways(221, "Index not open. (DBF=" + a->Table.FileName + ") [Find]");
  if (b->NaturalOrder) {
    ReportError(254, "Cannot use Find() with index order 0 (natural order) [Find]");
    return;
  }
  if (Key.empty()) return;
  // Text longer than the format's maximum key length is cut to it before the search key is built.
  const std::string text = Key.substr(0, std::min<size_t>(Key.size(), mdx::kMaxKeyLength));
  IndexTag& t = *b->Controlling();
  IndexState.Found = false;

  ndx::ReadHoldScope hold;
  ndx::RefreshIfChanged(*b);
  // Without a position, with an empty table, or for an empty FOR tag, the tag is first put on its
  // first key; if that fails, the seek ends at end of file.
  if (t.Path.empty() || a->Table.RecordCount == 0 || t.CountsAsEmpty()) {
    if (t.CountsAsEmpty() || !ndx::GoFirstKey(*b, t)) {
      NotFound(*a, *b, t);
      return;
    }
  }
  std::array<uint8_t, mdx::kMaxKeyLength + 1> search{};
  const size_t length = ndx::SearchKey(*a, t, text, search.data());

  const ndx::SeekResult r = ndx::Seek(*b, t, search.data());
  t.Eof = false;
  // Seek ends after the last item when every key is smaller than the search key; the position
  // moves back to the last key so the compare below still reads an item.
  if (r.AtEnd && !ndx::GoLastKey(*b, t)) {
    NotFound(*a, *b, t);
    return;
  }
  const auto readItem = [&] {
    const int32_t record = ndx::CurrentRecordOf(t);
    ndx::CoverRecord(*a, record);
    return ReadCurrent(*a, record);
  };
  if (!readItem()) return;
  // Records that RecordVisible rejects are skipped forward in key order; running out sets Eof,
  // which makes the seek fail below.
  while (!RecordVisible()) {
    if (!ndx::StepNext(*b, t)) {
      t.Eof = true;
      break;
    }
    if (!readItem()) return;
  }
  const uint8_t* stored = ndx::CurrentItemKey(t);
  bool equal;
  // Decimal keys are compared by value through CompareDecimal, over the whole key.
  if (t.Compare.Kind == mdx::KeyKind::Decimal) {
    equal = mdx::CompareDecimal(stored, search.data()) == 0;
  } else {
    // For a C key without exact matching, only the search text's length is compared. With a
    // 10-byte key, the search text SMI compares 3 bytes, so SMITH matches; with ExactFind on, all
    // 10 bytes must match.
    const size_t over = t.CKey && !IndexState.ExactFind && length < t.KeyLength ? length : t.KeyLength;
    equal = std::memcmp(stored, search.data(), over) == 0;
  }
  if (!equal || t.Eof) {
    NotFound(*a, *b, t);
    return;
  }
  IndexState.Found = true;
  t.Bof = false;
  // The found item's key becomes the tag's remembered key, as after each successful move in the
  // hooks.
  ndx::RememberCurrentKey(t);
}

}  // namespace morvane
