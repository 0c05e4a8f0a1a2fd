// The primitive dataset's framework hooks over the engine interface (layout and contracts in
// dataset/xqprimds.h).
#include "dataset/xqprimds.h"

#include <cstring>

namespace morvane {

using rs::TBookmarkFlag;
using rs::TDataSetState;
using rs::TGetMode;
using rs::TGetResult;
using rs::TRecordBuffer;

namespace {

constexpr int kInfoSize = 6;        // record number (4), unused (1), bookmark flag (1)
constexpr int kBookmarkFlagByte = 5;
// Four bytes per blob field are reserved after the calculated fields. InternalOpen counts them
// into FInfoOfs, so changing this size moves the info and bookmark areas of every buffer.
constexpr int kBlobSlotSize = 4;

// These are the states in which SetFieldData accepts a write at all. Calc-fields passes here only
// so calculated and lookup fields can be set, because the data-field branch rejects that state
// again.
bool CanWriteFields(TDataSetState s) {
  switch (s) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsSetKey:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsFilter:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsInternalCalc: return true;
    default: return false;
  }
}

}  // namespace

TXqPrimDataset::TXqPrimDataset(std::string name) : rs::TDataSet(std::move(name)) {}

TXqPrimDataset::~TXqPrimDataset() = default;

std::string TXqPrimDataset::GetErrorText(int code) { return std::to_string(code); }

bool TXqPrimDataset::IsEmptyCursor() { return IsEmpty(); }

// Every engine call wrapped by this turns a nonzero code into an exception thrown from the
// framework hook that made the call.
void TXqPrimDataset::CheckResult(int code) {
  if (code == kXqOk) return;
  if (code == kXqOpenFailed || code == kXqAtBegin || code == kXqAtEnd)
    throw platform::Exception("Dataset error: " + std::to_string(code));
  if (code == kXqNoFileName) throw platform::Exception("Missing DbfFilename property");
  throw platform::Exception("Dataset error: " + GetErrorText(code));
}

TRecordBuffer TXqPrimDataset::GetActiveRecBuf() {
  switch (State()) {
    case TDataSetState::dsBrowse: return IsEmptyCursor() ? nullptr : ActiveBuffer();
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsBlockRead: return ActiveBuffer();
    case TDataSetState::dsCalcFields: return CalcBuffer();
    default: return nullptr;
  }
}

// The private copy grows to FBufSize but never shrinks. After a reopen with a smaller layout, its
// trailing bytes are simply not copied back.
void TXqPrimDataset::SaveActiveBuffer() {
  if (ActiveBuffer() == nullptr) return;
  if (FSaveBuf.size() < static_cast<size_t>(FBufSize)) FSaveBuf.resize(static_cast<size_t>(FBufSize));
  std::memcpy(FSaveBuf.data(), ActiveBuffer(), static_cast<size_t>(FBufSize));
}

// Does nothing unless a copy of at least FBufSize bytes was saved, for example when the layout
// grew after the last save.
void TXqPrimDataset::RestoreActiveBuffer() {
  if (ActiveBuffer() == nullptr || FSaveBuf.size() < static_cast<size_t>(FBufSize)) return;
  std::memcpy(ActiveBuffer(), FSaveBuf.data(), static_cast<size_t>(FBufSize));
}

void TXqPrimDataset::ClearActiveBuffer() {
  if (ActiveBuffer() == nullptr) return;
  std::memset(ActiveBuffer(), 0, static_cast<size_t>(FBufSize));
}

// Opening and closing.

void TXqPrimDataset::OpenCursor() {
  // The source is opened before the framework's OpenCursor runs, so a failing open throws with
  // FCursorOpen still false.
  CheckResult(XqiOpen());
  FCursorOpen = true;
  rs::TDataSet::OpenCursor();
}

void TXqPrimDataset::CloseCursor() {
  // The framework closes first, while the engine still holds the source; the engine closes after
  // it.
  rs::TDataSet::CloseCursor();
  XqiClose();
  FCursorOpen = false;
}

void TXqPrimDataset::InternalOpen() {
  FRecSize = XqiGetRecordSize();
  SetBookmarkSize(XqiGetBookmarkSize());
  FieldDefs().SetUpdated(false);
  FieldDefs().Update();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  FieldsBound();
  // Fields must be bound first, because the calculated-fields size and blob count exist only then.
  // Example: record 100, calc 12, 2 blobs, bookmark 4 gives FInfoOfs 120, FBookmarkOfs 126,
  // FBufSize 130.
  FInfoOfs = FRecSize + CalcFieldsSize() + kBlobSlotSize * BlobFieldCount();
  FBookmarkOfs = FInfoOfs + kInfoSize;
  FBufSize = FBookmarkOfs + BookmarkSize();
  // Puts the source at its beginning; the result code is not checked here.
  XqiSetToBegin();
}

void TXqPrimDataset::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
}

TRecordBuffer TXqPrimDataset::AllocRecordBuffer() {
  // The () value-initialises the buffer, so a new buffer is all zeros and every calculated field
  // starts without a value.
  return new uint8_t[static_cast<size_t>(FBufSize)]();
}

void TXqPrimDataset::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

void TXqPrimDataset::ClearCalcFields(TRecordBuffer buffer) {
  // Only the calculated-fields area is zeroed, which clears every has-value byte. The record,
  // blob, info and bookmark areas stay as they were.
  std::memset(buffer + FRecSize, 0, static_cast<size_t>(CalcFieldsSize()));
}

// Records and bookmarks.

TGetResult TXqPrimDataset::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  int32_t recNo = 0;
  int code;
  switch (mode) {
    case TGetMode::gmCurrent: code = XqiGetRecord(buffer, recNo); break;
    case TGetMode::gmNext: code = XqiGetNextRecord(buffer, recNo); break;
    // gmPrior, and any other mode besides current and next, reads the prior record.
    default: code = XqiGetPriorRecord(buffer, recNo); break;
  }
  switch (code) {
    case kXqOk:
      // On success the info area gets the record number and bfCurrent, calculated fields are
      // computed on the filled buffer, and the source's bookmark is copied in. A bookmark failure
      // throws even when doCheck is false.
      std::memcpy(buffer + FInfoOfs, &recNo, sizeof recNo);
      buffer[FInfoOfs + kBookmarkFlagByte] = static_cast<uint8_t>(TBookmarkFlag::bfCurrent);
      GetCalcFields(buffer);
      CheckResult(XqiGetBookmark(buffer + FBookmarkOfs));
      return TGetResult::grOK;
    case kXqAtBegin: return TGetResult::grBOF;
    case kXqAtEnd: return TGetResult::grEOF;
    // Other codes throw only when doCheck is set; otherwise grError goes back to the framework.
    default:
      if (doCheck) CheckResult(code);
      return TGetResult::grError;
  }
}

int32_t TXqPrimDataset::BufferRecNo(TRecordBuffer buffer) const {
  int32_t n = 0;
  // A null buffer yields record number 0.
  if (buffer != nullptr) std::memcpy(&n, buffer + FInfoOfs, sizeof n);
  return n;
}

void TXqPrimDataset::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, buffer + FBookmarkOfs, static_cast<size_t>(BookmarkSize()));
}

void TXqPrimDataset::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(buffer + FBookmarkOfs, data, static_cast<size_t>(BookmarkSize()));
}

TBookmarkFlag TXqPrimDataset::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[FInfoOfs + kBookmarkFlagByte]);
}

void TXqPrimDataset::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
  buffer[FInfoOfs + kBookmarkFlagByte] = static_cast<uint8_t>(value);
}

void TXqPrimDataset::InternalFirst() { CheckResult(XqiSetToBegin()); }

void TXqPrimDataset::InternalLast() { CheckResult(XqiSetToEnd()); }

void TXqPrimDataset::InternalGotoBookmark(const void* bookmark) {
  CheckResult(XqiSetToBookmark(bookmark));
}

void TXqPrimDataset::InternalSetToRecord(TRecordBuffer buffer) {
  // Repositions the source from the bookmark stored in the buffer's bookmark area.
  InternalGotoBookmark(buffer + FBookmarkOfs);
}

void TXqPrimDataset::InternalInitRecord(TRecordBuffer buffer) {
  // The whole buffer is zeroed first, including the calculated, info and bookmark areas; then the
  // engine initialises the record.
  std::memset(buffer, 0, static_cast<size_t>(FBufSize));
  XqiInitRecord(buffer);  // its result is ignored
}

void TXqPrimDataset::InternalAddRecord(TRecordBuffer buffer, bool append) {
  CheckResult(append ? XqiAppendRecord(buffer) : XqiInsertRecord(buffer));
}

void TXqPrimDataset::InternalEdit() {
  int32_t recNo = 0;
  // Rereads the current record into the active buffer, so the edit starts from the stored values;
  // a read failure throws.
  CheckResult(XqiGetRecord(ActiveBuffer(), recNo));
}

void TXqPrimDataset::InternalPost() {
  // Insert state posts through XqiInsertRecord, like InternalAddRecord with append false; any
  // other state posts nothing.
  if (State() == TDataSetState::dsEdit) CheckResult(XqiModifyRecord(ActiveBuffer()));
  else if (State() == TDataSetState::dsInsert) CheckResult(XqiInsertRecord(ActiveBuffer()));
}

void TXqPrimDataset::InternalDelete() { CheckResult(XqiDeleteRecord()); }

void TXqPrimDataset::InternalRefresh() { CheckResult(XqiForceReread()); }

int32_t TXqPrimDataset::RecordCount() {
  CheckActive();
  return XqiGetRecordCount();
}

int32_t TXqPrimDataset::RecNo() {
  CheckActive();
  // While calculating, the number comes from the calculation buffer; otherwise it comes from the
  // active buffer's info area.
  return BufferRecNo(State() == TDataSetState::dsCalcFields ? CalcBuffer() : ActiveBuffer());
}

void TXqPrimDataset::SetRecNo(int32_t value) {
  CheckBrowseMode();
  // Moving to the record already shown fires no scroll events.
  if (value == RecNo()) return;
  DoBeforeScroll();
  // A refused number returns after BeforeScroll has fired, without a resync or AfterScroll.
  if (XqiSetToRecNo(value) != kXqOk) return;
  Resync(rs::rmCenter);
  DoAfterScroll();
}

bool TXqPrimDataset::BookmarkValid(const rs::TBookmark& bookmark) {
  // A bookmark is tested by moving the source onto it and reading without a buffer; a closed
  // cursor or empty bookmark is invalid at once.
  if (!FCursorOpen || bookmark.empty()) return false;
  CursorPosChanged();
  int32_t recNo = 0;
  const bool valid = XqiSetToBookmark(bookmark.data()) == kXqOk && XqiGetRecord(nullptr, recNo) == kXqOk;
  // Back onto the shown record at once: an edit begun next re-reads the record the source
  // stands on.
  UpdateCursorPos();
  return valid;
}

int TXqPrimDataset::CompareBookmarks(const rs::TBookmark& b1, const rs::TBookmark& b2) {
  if (!b1.empty() && !b2.empty()) {
    int result = 0;
    // When both are present, the engine's order is used. A closed cursor or a failed comparison
    // gives 0, so such pairs count as equal.
    if (FCursorOpen && XqiCompareBookmarks(b1.data(), b2.data(), result) == kXqOk) return result;
    return 0;
  }
  if (!b1.empty()) return -1;
  if (!b2.empty()) return 1;
  return 0;
}

bool TXqPrimDataset::GetCurrentRecord(TRecordBuffer buffer) {
  // Only a record marked bfCurrent is read. The source is put back onto the shown record first, so
  // Buffer receives its stored version.
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != TBookmarkFlag::bfCurrent) return false;
  UpdateCursorPos();
  int32_t recNo = 0;
  return XqiGetRecord(buffer, recNo) == kXqOk;
}

bool TXqPrimDataset::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  bool found = false;
  UpdateCursorPos();
  CursorPosChanged();
  int32_t recNo = 0;
  int code;
  if (goForward) {
    // With restart the search begins at an end, so the step reads the first or last record;
    // without it, the step is taken from the shown record.
    if (restart) CheckResult(XqiSetToBegin());
    code = XqiGetNextRecord(nullptr, recNo);
  } else {
    if (restart) CheckResult(XqiSetToEnd());
    code = XqiGetPriorRecord(nullptr, recNo);
  }
  // Only a successful read resyncs and fires AfterScroll; BeforeScroll has already fired in either
  // case.
  if (code == kXqOk) {
    Resync(rs::rmExact | rs::rmCenter);
    found = true;
  }
  SetFound(found);
  if (found) DoAfterScroll();
  return found;
}

void TXqPrimDataset::DoOnNewRecord() {
  // When the table has no records, the buffers are cleared before the framework's new-record
  // handling runs.
  if (RecordCount() < 1) ClearBuffers();
  rs::TDataSet::DoOnNewRecord();
}

bool TXqPrimDataset::Locate(const std::string& keyFields, const std::vector<rs::Variant>& keyValues,
                            rs::TLocateOptions options) {
  CheckBrowseMode();
  DoBeforeScroll();
  UpdateCursorPos();
  // SyncCursor is true, so on success the source stands on the found record and Resync centres the
  // display on it.
  const bool found = XqiLocateRecord(keyFields, keyValues, true, options);
  if (found) {
    Resync(rs::rmExact | rs::rmCenter);
    DoAfterScroll();
  }
  SetFound(found);
  return found;
}

std::vector<rs::Variant> TXqPrimDataset::Lookup(const std::string& keyFields,
                                                const std::vector<rs::Variant>& keyValues,
                                                const std::string& resultFields) {
  CheckBrowseMode();
  UpdateCursorPos();
  // The record is found with the cursor moved onto it and read into the temporary buffer; the
  // cursor goes back onto the shown record at once (an edit begun next re-reads the record the
  // source stands on).
  const bool found = XqiLocateRecord(keyFields, keyValues, true, 0);
  CursorPosChanged();
  std::vector<rs::Variant> values;
  if (found) {
    TRecordBuffer temp = TempBuffer();
    std::memset(temp, 0, static_cast<size_t>(FBufSize));
    int32_t recNo = 0;
    CheckResult(XqiGetRecord(temp, recNo));
    // The temporary buffer gets the record number and bookmark as GetRecord would set them, but no
    // bookmark flag.
    std::memcpy(temp + FInfoOfs, &recNo, sizeof recNo);
    CheckResult(XqiGetBookmark(temp + FBookmarkOfs));
    values = ValuesInBuffer(temp, resultFields);
  }
  UpdateCursorPos();
  // When nothing was found, the result is an empty vector.
  return values;
}

// Field data.

bool TXqPrimDataset::GetFieldData(const rs::TField& field, void* dest) {
  TRecordBuffer buffer = GetActiveRecBuf();
  if (buffer == nullptr) return false;
  // Field numbers from 1 are data fields, which the engine reads from the record area. All others
  // are read from their slot after FRecSize.
  if (field.FieldNo() >= 1) {
    bool isBlank = false;
    CheckResult(XqiGetFieldData(field, buffer, isBlank, dest));
    return !isBlank;
  }
  switch (State()) {
    case TDataSetState::dsBrowse:
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsBlockRead: {
      const uint8_t* slot = buffer + FRecSize + field.Offset();
      // A zero has-value byte means no value. With a null dest, the call only reports whether a
      // value exists.
      if (slot[0] == 0) return false;
      if (dest != nullptr) std::memcpy(dest, slot + 1, static_cast<size_t>(field.DataSize()));
      return true;
    }
    default: return false;
  }
}

void TXqPrimDataset::SetFieldData(rs::TField& field, const void* src) {
  const TDataSetState state = State();
  if (!CanWriteFields(state)) rs::DatabaseError("Dataset not in edit or insert mode", this);
  TRecordBuffer buffer = GetActiveRecBuf();
  // Calculated and lookup fields write their slot directly. A null src clears the has-value byte
  // and leaves the old data bytes in place.
  if (field.Calculated() || field.Lookup()) {
    if (buffer != nullptr) {
      uint8_t* slot = buffer + FRecSize + field.Offset();
      slot[0] = src != nullptr ? 1 : 0;
      if (src != nullptr) std::memcpy(slot + 1, src, static_cast<size_t>(field.DataSize()));
    }
  } else {
    // Data fields cannot be written while calculated fields are being computed.
    if (state == TDataSetState::dsCalcFields) rs::DatabaseError("Dataset not in edit or insert mode", this);
    if (field.ReadOnly() && state != TDataSetState::dsSetKey && state != TDataSetState::dsFilter)
      rs::DatabaseError("Field '" + field.DisplayName() + "' cannot be modified", this);
    field.Validate(src);
    // The set-key, filter, new-value and internal-calculation states have no record buffer to
    // write into.
    if (field.FieldKind() != rs::TFieldKind::fkInternalCalc && buffer != nullptr)
      CheckResult(XqiPutFieldData(field, buffer, src));
  }
  // The field-change event is sent only outside the calculation, filter and new-value states.
  if (state != TDataSetState::dsCalcFields && state != TDataSetState::dsFilter &&
      state != TDataSetState::dsNewValue)
    DataEvent(rs::TDataEvent::deFieldChange, &field);
}

}  // namespace morvane
