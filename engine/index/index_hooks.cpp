// The index manager's side of the command layer's hook table: IndexInit installs the hooks; the
// move hooks answer in key order (or in record order when the area is in natural order); the
// layer's reset at engine start-up.
#include "engine/expr/expr_hooks.h"
#include "engine/index/index_errors.h"
#include "engine/index/index_internal.h"
#include "engine/index/xqndx.h"
#include "engine/util/errors.h"

namespace morvane {

namespace ndx {
// Index maintenance (index_maintain.cpp).
void HookIndexSaveOldKeys();
void HookIndexReplaceKeys();
void HookAppendNewKey();
void HookIndexBeginChange();
void HookIndexCancelChange();
}  // namespace ndx

namespace {

// The index layer counts as active only while the current area has an index block.
bool HookIndexActive() { return ndx::CurrentBlock() != nullptr; }

// The area, its block and the controlling tag for a move; raises 221 without an index.
struct MoveContext {
  WorkArea* Area = nullptr;
  IndexBlock* Block = nullptr;
  IndexTag* Tag = nullptr;  // null in natural order
};

// Builds the move context for the current area; a null Tag tells the move hooks to move in record
// order.
MoveContext Context(const char* Where) {
  MoveContext c;
  c.Area = CurrentWorkArea();
  c.Block = c.Area == nullptr ? nullptr : c.Area->Index;
  if (c.Block == nullptr)
    ndx::ReportAlways(221, "Index not open. (DBF=" + (c.Area ? c.Area->Table.FileName : "") + ") [" +
                               Where + "]");
  if (!c.Block->NaturalOrder) c.Tag = c.Block->Controlling();
  return c;
}

// Answers the first or last record in the current order. It returns record count + 1 when the tag
// has no key, and 0 when an engine error is raised.
int32_t FirstOrLast(bool First) {
  try {
    MoveContext c = Context(First ? "_FindFirstRec" : "_FindLastRec");
    DbfControlBlock& t = c.Area->Table;
    if (c.Tag == nullptr) {
      RefreshRecCount();
      // In natural order the first record is 1, and the last is the record count, or 1 for an
      // empty table; 250 records give 1 and 250.
      return First || t.RecordCount < 1 ? 1 : t.RecordCount;
    }
    ndx::RefreshIfChanged(*c.Block);
    IndexTag& tag = *c.Tag;
    // An empty FOR tag is not walked at all; otherwise the tag is positioned on its first or last
    // key.
    const bool any = !tag.CountsAsEmpty() &&
                     (First ? ndx::GoFirstKey(*c.Block, tag) : ndx::GoLastKey(*c.Block, tag));
    if (!any) {
      // With no key, both flags are set, because the tag is at both ends at once.
      tag.Bof = tag.Eof = true;
      return t.RecordCount + 1;
    }
    tag.Bof = tag.Eof = false;
    ndx::RememberCurrentKey(tag);
    // The caller takes record count + 1 for "no key": the count must cover every record a key
    // leads to, also one another process appended since it was taken.
    const int32_t record = ndx::CurrentRecordOf(tag);
    ndx::CoverRecord(*c.Area, record);
    return record;
  } catch (const EMorvaneError&) {
    return 0;
  }
}

int32_t HookIndexFirst() { return FirstOrLast(true); }
int32_t HookIndexLast() { return FirstOrLast(false); }

// Steps one record in the current order. At an end it sets the matching flag and returns the
// current record, so the caller stays where it was; 0 means an engine error.
int32_t NextOrPrev(bool Next) {
  try {
    MoveContext c = Context(Next ? "_FindNextRec" : "_FindPriorRec");
    DbfControlBlock& t = c.Area->Table;
    const int32_t current = t.CurrentRecord;
    if (c.Tag == nullptr) {
      if (Next) {
        RefreshRecCount();
        // In natural order, stepping on from the last record marks end of file: on record 250 of
        // 250 the answer stays 250 with AtEof set.
        if (current >= t.RecordCount) {
          t.AtEof = true;
          return current;
        }
        return current + 1;
      }
      // Stepping back from record 1 (or 0) marks beginning of file instead.
      if (current <= 1) {
        t.AtBof = true;
        return current;
      }
      return current - 1;
    }
    ndx::RefreshIfChanged(*c.Block);
    IndexTag& tag = *c.Tag;
    if (tag.CountsAsEmpty()) {
      (Next ? tag.Eof : tag.Bof) = true;
      return current;
    }
    // A tag that was never positioned (or lost its position) finds the current record first.
    if (tag.Path.empty()) ndx::SyncTag(*c.Block, tag, true);
    // When syncing reported an error and left no position, 0 is returned rather than stepping from
    // nowhere.
    if (Errors.DbfError != 0 && tag.Path.empty()) return 0;
    const bool moved = Next ? ndx::StepNext(*c.Block, tag) : ndx::StepPrev(*c.Block, tag);
    // A step that lands before the first or after the last key counts as reaching the end.
    if (!moved || !ndx::OnItem(tag)) {
      (Next ? tag.Eof : tag.Bof) = true;
      return current;
    }
    tag.Eof = tag.Bof = false;
    ndx::RememberCurrentKey(tag);
    const int32_t record = ndx::CurrentRecordOf(tag);
    ndx::CoverRecord(*c.Area, record);
    return record;
  } catch (const EMorvaneError&) {
    return 0;
  }
}

int32_t HookIndexNext() { return NextOrPrev(true); }
int32_t HookIndexPrev() { return NextOrPrev(false); }

IndexTag* ControllingTag() {
  IndexBlock* b = ndx::CurrentBlock();
  return b == nullptr || b->NaturalOrder ? nullptr : b->Controlling();
}

// Eof and Bof answer from the controlling tag in key order and from the table in natural order;
// with no work area they answer true.
bool HookIndexEof() {
  IndexTag* t = ControllingTag();
  WorkArea* a = CurrentWorkArea();
  return t != nullptr ? t->Eof : (a == nullptr || a->Table.AtEof);
}

bool HookIndexBof() {
  IndexTag* t = ControllingTag();
  WorkArea* a = CurrentWorkArea();
  return t != nullptr ? t->Bof : (a == nullptr || a->Table.AtBof);
}

// The setters make the same choice; with neither a tag nor an area they do nothing.
void HookIndexSetEof() {
  if (IndexTag* t = ControllingTag()) {
    t->Eof = true;
  } else if (WorkArea* a = CurrentWorkArea()) {
    a->Table.AtEof = true;
  }
}

void HookIndexSetBof() {
  if (IndexTag* t = ControllingTag()) {
    t->Bof = true;
  } else if (WorkArea* a = CurrentWorkArea()) {
    a->Table.AtBof = true;
  }
}

// After a move, the controlling tag remembers the new record's key; nothing is done in natural
// order.
void HookIndexAfterMove() {
  if (IndexTag* t = ControllingTag()) ndx::RememberRecordKey(*t);
}

// Emptying the table is answered by calling Reindex.
void HookIndexZap() { Reindex(); }

}  // namespace

// Restores the process-wide index state and build settings to their defaults and resets the
// semaphores; IndexInit must run afterwards to install the hooks.
void ndx::ResetIndexLayer() {
  IndexState = IndexManagerState{};
  IndexBuildSettings = IndexBuildSettingsState{};
  ResetSemaphores();
}

void IndexInit() {
  // Installation stops when the hook table already holds another manager's IndexActive; installing
  // again from this layer passes.
  if (IndexHooks.IndexActive != nullptr && IndexHooks.IndexActive != &HookIndexActive) {
    ReportError(254, "ERROR: BOTH INDEX4 and XQNDX units linked in. [IndexInit]");
    return;
  }
  // Installation also stops when the parser is not linked, leaving the hook table untouched.
  if (!ParserLinked) {
    ReportError(254,
                "The XQPARSER unit was compiled with DYNAMIC_TYPE undefined and in the XQNDX unit "
                "DYNAMIC_TYPE is defined. Undefine DYNAMIC_TYPE and rebuild XQNDX [IndexInit]");
    return;
  }
  // Each slot points at this layer's function; the maintenance hooks come from index_maintain.cpp.
  IndexHooks.IndexActive = &HookIndexActive;
  IndexHooks.IndexFirst = &HookIndexFirst;
  IndexHooks.IndexLast = &HookIndexLast;
  IndexHooks.IndexNext = &HookIndexNext;
  IndexHooks.IndexPrev = &HookIndexPrev;
  IndexHooks.IndexEof = &HookIndexEof;
  IndexHooks.IndexBof = &HookIndexBof;
  IndexHooks.IndexSetEof = &HookIndexSetEof;
  IndexHooks.IndexSetBof = &HookIndexSetBof;
  IndexHooks.SyncIndex = &SyncIndex;
  IndexHooks.IndexAfterMove = &HookIndexAfterMove;
  IndexHooks.IndexSaveOldKeys = &ndx::HookIndexSaveOldKeys;
  IndexHooks.IndexReplaceKeys = &ndx::HookIndexReplaceKeys;
  IndexHooks.AppendNewKey = &ndx::HookAppendNewKey;
  IndexHooks.IndexBeginChange = &ndx::HookIndexBeginChange;
  IndexHooks.IndexCancelChange = &ndx::HookIndexCancelChange;
  IndexHooks.IndexZap = &HookIndexZap;
  IndexHooks.IndexClose = &IndexClose;
  IndexHooks.SetReadSemaphoreProc = &SetReadSemaphoreProc;
  IndexHooks.SetLockSemaphoreProc = &SetLockSemaphoreProc;
  // Seek results and exact matching start off, and both slots start at 1, as in a fresh
  // IndexManagerState.
  IndexState.Found = false;
  IndexState.ExactFind = false;
  IndexState.MoveSlot = 1;
  IndexState.KeySlot = 1;
}

}  // namespace morvane
