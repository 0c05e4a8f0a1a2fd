// Positioning in the current work area: GoTop, GoBottom, Skip, Go and their relatives, the end
// flags and the record count. Natural record order unless the index hooks report an active
// order; every indexed move holds the index for reading, released also when a report raises.
#include <cstdlib>

#include "engine/dbf/semaphore_hold.h"
#include "engine/dbf/workarea.h"
#include "engine/util/errors.h"

namespace morvane {

namespace {


// Runs an index hook only when it is set; the valued overloads return Otherwise for a null hook,
// so a missing hook falls back to natural order (IndexFirst yields record 1, IndexEof the area's
// own flag).
void Call(void (*hook)()) {
  if (hook != nullptr) hook();
}
int32_t Call(int32_t (*hook)(), int32_t otherwise) { return hook ? hook() : otherwise; }
bool Call(bool (*hook)(), bool otherwise) { return hook ? hook() : otherwise; }

// A record is hidden only when IgnoreDeleted is on, a record buffer exists and its first byte, the
// deletion flag, is '*'; with an empty buffer every record counts as visible.
bool Visible(const WorkArea& a) {
  return !a.Table.IgnoreDeleted || a.Table.RecordBuffer.empty() || a.Table.Record()[0] != '*';
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// Returns false only when GetDbfRecord sets DbfError, and then the typed record is left unchanged;
// both successful paths end in TypedRecordRead, so the typed image always follows the raw buffer.
bool ReadCurrent(WorkArea& a, int32_t n) {
  Errors.DbfError = 0;
  DbfControlBlock& t = a.Table;
  if (n == t.CurrentRecord && n == t.CleanRecord && n >= 1 && n <= t.RecordCount && SoleUser(a)) {
    // Reading the record again: the buffer holds it as the file does, and nobody else can change
    // an exclusive table.
    t.AtEof = t.AtBof = false;
  } else {
    GetDbfRecord(t, n);
    if (Errors.DbfError != 0) return false;
  }
  TypedRecordRead(a);
  return true;
}

// The phantom record sits one past the last, with a blank buffer and both end flags set: with 10
// records it is record 11.
void GoPhantomEnd(WorkArea& a) {
  BlankRecord(a);
  a.Table.CurrentRecord = a.Table.RecordCount + 1;
  a.Table.AtEof = a.Table.AtBof = true;
}

void GoTop() {
  Errors.DbfError = 0;
  WorkArea* a = CheckInUse("GoTop");
  if (a == nullptr || a->Table.RecordCount <= 0) return;
  DbfControlBlock& t = a->Table;
  const bool ordered = OrderActive();
  SemaphoreHold hold(IndexHooks.SetReadSemaphoreProc, ordered);
  int32_t n = 1;
  if (ordered) {
    // The index reports an empty order by returning RecordCount + 1, which sends the area straight
    // to the phantom end.
    n = Call(IndexHooks.IndexFirst, 1);
    if (n == t.RecordCount + 1) {
      GoPhantomEnd(*a);
      return;
    }
  }
  if (!ReadCurrent(*a, n)) return;
  // Passes over hidden records going forward until a visible one, the end, or a read error.
  while (!Visible(*a) && !t.AtEof && Errors.DbfError == 0) {
    if (ordered) {
      n = Call(IndexHooks.IndexNext, t.CurrentRecord);
      if (Call(IndexHooks.IndexEof, false)) n = t.RecordCount + 1;
    } else {
      n = t.CurrentRecord + 1;
    }
    if (n > t.RecordCount) {
      GoPhantomEnd(*a);
      // Brings the index position to the phantom record as well.
      if (ordered) Call(IndexHooks.SyncIndex);
      break;
    }
    if (!ReadCurrent(*a, n)) return;
  }
  if (ordered) Call(IndexHooks.IndexAfterMove);
}

void GoBottom() {
  Errors.DbfError = 0;
  WorkArea* a = CheckInUse("GoBottom");
  if (a == nullptr) return;
  // Unlike GoTop, the count is refreshed before it is checked, so records appended since the last
  // refresh are reached.
  RefreshRecCount();
  DbfControlBlock& t = a->Table;
  if (t.RecordCount <= 0) return;
  const bool ordered = OrderActive();
  SemaphoreHold hold(IndexHooks.SetReadSemaphoreProc, ordered);
  int32_t n = ordered ? Call(IndexHooks.IndexLast, t.RecordCount) : t.RecordCount;
  if (ordered && n == t.RecordCount + 1) {
    GoPhantomEnd(*a);
    return;
  }
  if (!ReadCurrent(*a, n)) return;
  // The backward twin of GoTop's loop: "passed" means the scan went before the first record.
  while (!Visible(*a) && Errors.DbfError == 0) {
    bool passed;
    if (ordered) {
      n = Call(IndexHooks.IndexPrev, t.CurrentRecord);
      passed = Call(IndexHooks.IndexBof, false);
    } else {
      n = t.CurrentRecord - 1;
      passed = n < 1;
    }
    if (passed) {
      GoPhantomEnd(*a);
      if (ordered) {
        Call(IndexHooks.SyncIndex);
        // No visible record exists in this order, so both index end flags are set.
        Call(IndexHooks.IndexSetBof);
        Call(IndexHooks.IndexSetEof);
      }
      break;
    }
    if (!ReadCurrent(*a, n)) return;
  }
  if (ordered) Call(IndexHooks.IndexAfterMove);
}

// RecCount refreshes the count first, so GoTop runs only on a table that now holds records.
void TopWhile() {
  if (RecCount() != 0) GoTop();
}

void BottomWhile() {
  if (RecCount() != 0) GoBottom();
}

void Skip(int32_t n) {
  Errors.DbfError = 0;
  WorkArea* a = CheckInUse("SKIP()");
  if (a == nullptr) return;
  DbfControlBlock& t = a->Table;
  if (n == 0) {
    // Skip(0) rereads the current record, or blanks the buffer at the end, without moving.
    if (t.RecordCount <= 0 || t.AtEof)
      BlankRecord(*a);
    else
      ReadCurrent(*a, t.CurrentRecord);
    return;
  }
  // Only a forward skip refreshes an empty count; a backward skip on an empty table reports at
  // once.
  if (n > 0 && t.RecordCount <= 0) RefreshRecCount();
  if (t.RecordCount <= 0) {
    t.AtEof = t.AtBof = true;
    ReportError(212, "Database " + Quoted(t.FileName) + " is empty. [SKIP]");
    return;
  }
  if (n > 0 && t.AtEof) {
    ReportError(212, "Database " + Quoted(t.FileName) + " is past EOF. [SKIP]");
    return;
  }
  // A backward skip already at BOF leaves everything as it is, without a report.
  if (n < 0 && dBOF()) return;

  t.AtEof = t.AtBof = false;
  const bool ordered = OrderActive();
  const bool forward = n > 0;
  SemaphoreHold hold(IndexHooks.SetReadSemaphoreProc, ordered);
  // Widened before llabs so that INT32_MIN has a representable magnitude: -2147483648 gives
  // 2147483648.
  int64_t remaining = std::llabs(static_cast<int64_t>(n));
  bool hitEnd = false;
  while (remaining > 0) {
    const int32_t current = t.CurrentRecord;
    int32_t next;
    if (forward) {
      if (ordered) {
        next = Call(IndexHooks.IndexNext, current);
        // The index signals its end by returning the same record it was given.
        hitEnd = next == current;
      } else {
        // Refreshed on each step so that records appended by other users can be reached.
        RefreshRecCount();
        next = current + 1;
        hitEnd = next > t.RecordCount;
      }
    } else {
      if (ordered) {
        next = Call(IndexHooks.IndexPrev, current);
        hitEnd = next == current;
      } else {
        next = current - 1;
        hitEnd = next < 1;
      }
    }
    if (hitEnd) break;
    if (!ReadCurrent(*a, next)) return;
    // Only visible records count: Skip(2) from record 2 with record 3 deleted reads 3, 4 and 5 and
    // stops on 5.
    if (Visible(*a)) --remaining;
  }
  if (hitEnd && forward) {
    t.CurrentRecord = t.RecordCount + 1;
    t.AtEof = true;
    BlankRecord(*a);
    if (ordered) Call(IndexHooks.SyncIndex);
  } else if (hitEnd) {
    GoTop();
    t.AtBof = true;
    if (ordered) Call(IndexHooks.IndexSetBof);
    if (t.AtEof) BlankRecord(*a);
  }
  // The read hold ends before IndexAfterMove, so that hook runs without it.
  hold.Release();
  if (ordered) Call(IndexHooks.IndexAfterMove);
}

void Go(int32_t n) {
  Errors.DbfError = 0;
  WorkArea* a = CheckInUse("GO()");
  if (a == nullptr) return;
  DbfControlBlock& t = a->Table;
  // The count is refreshed only when N lies beyond the known count.
  if (n > t.RecordCount) RefreshRecCount();
  const std::string message = "Invalid record number = " + std::to_string(n) + " Database " +
                              Quoted(t.FileName) + " [GO]";
  if (t.RecordCount <= 0) {
    t.AtEof = t.AtBof = true;
    BlankRecord(*a);
    ReportError(212, message);
    return;
  }
  t.AtEof = t.AtBof = false;
  if (n >= 1 && n <= t.RecordCount) {
    const bool ordered = OrderActive();
    SemaphoreHold hold(IndexHooks.SetReadSemaphoreProc, ordered);
    if (ReadCurrent(*a, n) && ordered) {
      Call(IndexHooks.SyncIndex);
      Call(IndexHooks.IndexAfterMove);
    }
    return;
  }
  // Any N out of range, including 0 and negatives, lands on the phantom end with error 212: Go(0)
  // on 5 records gives record 6 with AtEof.
  BlankRecord(*a);
  t.CurrentRecord = t.RecordCount + 1;
  t.AtEof = true;
  ReportError(212, message);
}

// Moves without index hooks or the read hold; a number past the end goes to the phantom end
// without a report.
void RawGo(int32_t n) {
  Errors.DbfError = 0;
  WorkArea* a = CheckInUse("Dbf4RawGo");
  if (a == nullptr) return;
  DbfControlBlock& t = a->Table;
  if (n > t.RecordCount) {
    t.CurrentRecord = t.RecordCount + 1;
    t.AtEof = true;
    BlankRecord(*a);
  } else if (n <= 0) {
    ReportError(212, " [Dbf4RawGo]");
  } else {
    ReadCurrent(*a, n);
  }
}

bool GoIfValid(int32_t n) {
  int32_t count = RecCount();
  // Checked against the refreshed count, so Go is never asked for a record it would report as
  // invalid.
  if (n < 1 || n > count) return false;
  Go(n);
  return true;
}

// Returns true when no area is in use; a current record beyond the refreshed count forces AtEof
// before the index is consulted.
bool dEOF() {
  WorkArea* a = CheckInUse("dEOF");
  if (a == nullptr) return true;
  RefreshRecCount();
  if (a->Table.CurrentRecord > a->Table.RecordCount) a->Table.AtEof = true;
  if (OrderActive()) return Call(IndexHooks.IndexEof, a->Table.AtEof);
  return a->Table.AtEof;
}

bool dBOF() {
  WorkArea* a = CheckInUse("dBOF");
  if (a == nullptr) return true;
  if (OrderActive()) return Call(IndexHooks.IndexBof, a->Table.AtBof);
  return a->Table.AtBof;
}

int32_t RecCount() {
  WorkArea* a = CheckInUse("RecCount");
  if (a == nullptr) return 0;
  RefreshRecCount();
  return a->Table.RecordCount;
}

int32_t RecNo() {
  WorkArea* a = CheckInUse("RecNo");
  return a ? a->Table.CurrentRecord : 0;
}

int32_t RecSize() {
  WorkArea* a = CheckInUse("RecSize");
  return a ? a->Table.RecordLength : 0;
}

bool RecordVisible() {
  WorkArea* a = CurrentWorkArea();
  return a != nullptr && Visible(*a);
}

// Skip(0) rereads the current record so the new setting applies at once; the previous setting is
// returned.
bool SetIgnoreDel(bool on) {
  WorkArea* a = CheckInUse("SetIgnoreDel");
  if (a == nullptr) return false;
  bool previous = a->Table.IgnoreDeleted;
  a->Table.IgnoreDeleted = on;
  Skip(0);
  return previous;
}

}  // namespace morvane
