// The record-set framework's state machine (contracts in platform/recordset/recordset.h). With
// one active buffer the set shows at most one record; a spare buffer receives the record being
// fetched, so that a failed move leaves the active record as it was.
#include "platform/recordset/recordset.h"

#include <cstdio>
#include <utility>

namespace platform::recordset {

namespace {

// The handler sits in a function-local static, so it is built on first use; an empty function
// means no handler is set, and InternalHandleException tests for that before calling it.
std::function<void(const std::exception&)>& ExceptionHandler() {
  static std::function<void(const std::exception&)> handler;
  return handler;
}

// Only ASCII a to z are folded to upper case; every other byte, including non-ASCII ones, compares
// unchanged.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares field names without regard to case: the lengths must match, then each byte must match
// after UpperAscii. For example, "Name" and "NAME" match, but "Name" and "Names" do not.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

}  // namespace

uint32_t TDataSet::NameHash(std::string_view name) {
  // FNV-1a over the bytes with bit 5 set, so that a letter hashes alike in both cases (other
  // bytes may share a value; SameName tells them apart).
  uint32_t h = 2166136261u;
  // OR-ing each byte with 0x20 maps 'A' (0x41) and 'a' (0x61) to the same value, so both spellings
  // of a name land in the same probe chain.
  for (char c : name) h = (h ^ (static_cast<unsigned char>(c) | 0x20u)) * 16777619u;
  return h;
}

std::vector<std::string> SplitFieldNames(const std::string& names) {
  std::vector<std::string> out;
  // The loop runs while start <= size, so a trailing ';' yields one more empty piece, which the e
  // > b test drops. An empty input gives an empty vector. For example, " A ; ;B" gives {"A", "B"}.
  for (size_t start = 0; start <= names.size();) {
    size_t end = names.find(';', start);
    if (end == std::string::npos) end = names.size();
    size_t b = start, e = end;
    while (b < e && names[b] == ' ') ++b;
    while (e > b && names[e - 1] == ' ') --e;
    if (e > b) out.push_back(names.substr(b, e - b));
    // After the last piece, end + 1 is past size, which ends the loop.
    start = end + 1;
  }
  return out;
}

void SetExceptionHandler(std::function<void(const std::exception&)> handler) {
  ExceptionHandler() = std::move(handler);
}

TDataSet::TDataSet(std::string name) : name_(std::move(name)), fieldDefs_(*this) {}

TDataSet::~TDataSet() = default;

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError("Cannot perform this operation on an open dataset", this);
}

void TDataSet::CheckCanModify() const {
  if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
}

// modified_ is reset only on a real change of state, so setting the current state again keeps the
// modified flag.
void TDataSet::SetState(TDataSetState value) {
  if (state_ == value) return;
  state_ = value;
  modified_ = false;
}

// Unlike SetState, this does not clear modified_, so a calculation pass in the middle of an edit
// keeps the edit's modified flag.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  const TDataSetState saved = state_;
  state_ = value;
  return saved;
}

void TDataSet::RestoreState(TDataSetState saved) { state_ = saved; }

// The buffers stay allocated; only the count and flags change, so the set shows no record and both
// Eof and Bof are true.
void TDataSet::ClearBuffers() {
  recordCount_ = 0;
  cursorOnActive_ = false;
  bof_ = eof_ = true;
}

// Opening and closing.

void TDataSet::SetActive(bool value) {
  // Opening an open set or closing a closed one does nothing, and no events fire.
  if (value == Active()) return;
  if (value) {
    Fire(BeforeOpen);
    try {
      OpenCursor();
    } catch (...) {
      // The state is forced to inactive before cleanup, and any error from CloseCursor is
      // swallowed, so the exception from OpenCursor is the one rethrown.
      state_ = TDataSetState::dsInactive;
      try {
        CloseCursor();
      } catch (...) {
      }
      throw;
    }
    SetState(TDataSetState::dsBrowse);
    Fire(AfterOpen);
    // AfterScroll fires only when the first fetch found a record.
    if (!IsEmpty()) DoAfterScroll();
  } else {
    Fire(BeforeClose);
    // The state goes inactive before CloseCursor, so the storage hooks run on a set that already
    // reports itself closed.
    SetState(TDataSetState::dsInactive);
    CloseCursor();
    Fire(AfterClose);
  }
}

void TDataSet::OpenCursor() {
  defaultFields_ = fields_.empty();
  InternalOpen();
  // The buffers must exist before ActivateFirst, which fetches into the spare buffer and swaps it
  // in.
  AllocateBuffers();
  ActivateFirst();
}

void TDataSet::CloseCursor() {
  FreeBuffers();
  ClearBuffers();
  InternalClose();
}

void TDataSet::AllocateBuffers() {
  active_ = AllocRecordBuffer();
  spare_ = AllocRecordBuffer();
  tempBuffer_ = AllocRecordBuffer();
}

void TDataSet::FreeBuffers() {
  for (TRecordBuffer* b : {&active_, &spare_, &tempBuffer_})
    if (*b != nullptr) FreeRecordBuffer(*b);
  // calcBuffer_ only ever points at a buffer borrowed by InCalcState, so it is cleared here but
  // never freed.
  active_ = spare_ = tempBuffer_ = calcBuffer_ = nullptr;
}

void TDataSet::ActivateFirst() {
  ClearBuffers();
  // ClearBuffers has set recordCount_ to 0, so GetNextRecord fetches with gmNext without
  // repositioning first. Bof is forced back to true because FetchRecord clears it on the first
  // record.
  GetNextRecord();
  bof_ = true;
}

// Fields.

void TDataSet::IndexFields() const {
  // The table size is the smallest power of two that is at least 16 and at least twice the field
  // count: 5 fields give 16, and 20 fields give 64. Keeping at least half the slots free ensures
  // every probe loop reaches a free slot.
  size_t size = 16;
  while (size < 2 * fields_.size()) size *= 2;
  byName_.assign(size, NameSlot{});
  for (const std::unique_ptr<TField>& f : fields_) {
    const uint32_t hash = NameHash(f->FieldName());
    // Because size is a power of two, masking with size - 1 takes the remainder; a collision steps
    // to the next slot and wraps at the end.
    size_t i = hash & (size - 1);
    for (; byName_[i].Field != nullptr; i = (i + 1) & (size - 1)) {
      // Equal hashes alone do not prove a duplicate, because non-letter bytes can fold together;
      // SameName decides.
      if (byName_[i].Hash == hash && SameName(byName_[i].Field->FieldName(), f->FieldName()))
        DatabaseError("Duplicate field name '" + f->FieldName() + "'", this);
    }
    byName_[i] = {hash, f.get()};
  }
  // The flag is cleared only after the whole table is built, so after a duplicate error the next
  // lookup rebuilds the table and raises again.
  namesChanged_ = false;
}

TField& TDataSet::AddField(std::unique_ptr<TField> field) {
  CheckInactive();
  field->dataSet_ = this;
  fields_.push_back(std::move(field));
  // The index is marked stale instead of rebuilt, so many AddField calls cost one rebuild at the
  // next FindField.
  namesChanged_ = true;
  return *fields_.back();
}

// Each column goes through AddField, so the inactive check runs once per field.
void TDataSet::AddFieldsFromDefs() {
  CheckInactive();
  fieldDefs_.Update();
  for (size_t i = 0; i < fieldDefs_.Count(); ++i) {
    const TFieldDef& def = fieldDefs_[i];
    std::unique_ptr<TField> field = CreateFieldForType(def.DataType);
    field->SetFieldName(def.Name);
    field->SetSize(def.Size);
    AddField(std::move(field));
  }
}

TField* TDataSet::FindField(const std::string& name) const {
  // The index is rebuilt lazily here, which is why byName_ and namesChanged_ are mutable while
  // FindField is const.
  if (namesChanged_) IndexFields();
  // The table is empty only before the first indexing or after DestroyFields; this check keeps the
  // mask from being taken from a zero size.
  if (byName_.empty()) return nullptr;
  const uint32_t hash = NameHash(name);
  const size_t mask = byName_.size() - 1;
  // Slots are never emptied one at a time, so reaching a free slot proves the name is absent.
  for (size_t i = hash & mask; byName_[i].Field != nullptr; i = (i + 1) & mask) {
    if (byName_[i].Hash == hash && SameName(byName_[i].Field->FieldName(), name)) return byName_[i].Field;
  }
  return nullptr;
}

TField& TDataSet::FieldByName(const std::string& name) const {
  TField* f = FindField(name);
  if (f == nullptr) DatabaseError("Field '" + name + "' not found", this);
  return *f;
}

TField* TDataSet::FindFieldByNumber(int n) const {
  // Column numbers start at 1, so slot 0 is never filled; a number past the largest bound column
  // returns null.
  if (n < 1 || static_cast<size_t>(n) >= byNumber_.size()) return nullptr;
  return byNumber_[static_cast<size_t>(n)];
}

// Unlike AddFieldsFromDefs, this neither checks the state nor calls Update.
void TDataSet::CreateFields() {
  for (size_t i = 0; i < fieldDefs_.Count(); ++i) {
    const TFieldDef& def = fieldDefs_[i];
    std::unique_ptr<TField> field = CreateFieldForType(def.DataType);
    field->SetFieldName(def.Name);
    field->SetSize(def.Size);
    field->dataSet_ = this;
    fields_.push_back(std::move(field));
  }
  namesChanged_ = true;
}

// No rebuild is flagged afterwards, so FindField returns null until fields are added again.
void TDataSet::DestroyFields() {
  fields_.clear();
  byName_.clear();
  byNumber_.clear();
}

void TDataSet::BindFields(bool binding) {
  // Indexing first raises on a duplicate name before any field is bound; with Binding false, only
  // the numbers, offsets and counters are reset.
  if (binding) IndexFields();
  calcFieldsSize_ = 0;
  blobFieldCount_ = 0;
  hasCalcFields_ = false;
  byNumber_.clear();
  for (const std::unique_ptr<TField>& f : fields_) {
    f->fieldNo_ = 0;
    f->offset_ = 0;
    if (!binding) continue;
    if (f->kind_ == TFieldKind::fkData || f->kind_ == TFieldKind::fkInternalCalc) {
      const TFieldDef* def = fieldDefs_.Find(f->FieldName());
      if (def == nullptr) DatabaseError("Field '" + f->FieldName() + "' not found", this);
      // The field's type must equal the column definition's type exactly, or binding stops with an
      // error.
      if (def->DataType != f->DataType())
        DatabaseError("Type mismatch for field '" + f->FieldName() + "'", this);
      f->fieldNo_ = def->FieldNo;
      if (byNumber_.size() <= static_cast<size_t>(def->FieldNo))
        byNumber_.resize(static_cast<size_t>(def->FieldNo) + 1, nullptr);
      byNumber_[static_cast<size_t>(def->FieldNo)] = f.get();
      if (f->IsBlob()) ++blobFieldCount_;
    } else {
      // Other fields get consecutive slots in the calculated area, each taking DataSize plus one
      // byte. For example, sizes 4 and 8 give offsets 0 and 5 and a total of 14.
      f->offset_ = calcFieldsSize_;
      calcFieldsSize_ += f->DataSize() + 1;
      hasCalcFields_ = true;
    }
  }
}

void TDataSet::InCalcState(TRecordBuffer buffer, const std::function<void()>& body) {
  TRecordBuffer savedBuffer = calcBuffer_;
  calcBuffer_ = buffer;
  const TDataSetState saved = SetTempState(TDataSetState::dsCalcFields);
  // The guard's destructor restores the state and the calculation buffer even when Body throws, so
  // nested calls unwind in reverse order.
  struct Restore {
    TDataSet& d;
    TDataSetState state;
    TRecordBuffer buffer;
    ~Restore() {
      d.RestoreState(state);
      d.calcBuffer_ = buffer;
    }
  } restore{*this, saved, savedBuffer};
  body();
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  // Each lookup field gets the first value Lookup returns for its key values, or an empty Variant
  // when the lookup set is missing, closed or finds nothing. OnCalcFields fires last, so its
  // handler sees the lookup results.
  InCalcState(buffer, [&] {
    ClearCalcFields(buffer);
    for (const std::unique_ptr<TField>& f : fields_) {
      if (f->kind_ != TFieldKind::fkLookup) continue;
      Variant value;
      if (f->LookupDataSet != nullptr && f->LookupDataSet->Active()) {
        std::vector<Variant> keys;
        for (const std::string& name : SplitFieldNames(f->KeyFields))
          keys.push_back(FieldByName(name).Value());
        std::vector<Variant> found =
            f->LookupDataSet->Lookup(f->LookupKeyFields, keys, f->LookupResultField);
        if (!found.empty()) value = found[0];
      }
      f->SetValue(value);
    }
    Fire(OnCalcFields);
  });
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (hasCalcFields_) CalculateFields(buffer);
}

std::vector<Variant> TDataSet::ValuesInBuffer(TRecordBuffer buffer, const std::string& names) {
  // The calculated fields are computed in one calc-state pass; the values are then read in a
  // second pass over the same buffer.
  GetCalcFields(buffer);
  std::vector<Variant> values;
  InCalcState(buffer, [&] {
    for (const std::string& name : SplitFieldNames(names)) values.push_back(FieldByName(name).Value());
  });
  return values;
}

void TDataSet::DataEvent(TDataEvent event, TField* field) {
  if (event != TDataEvent::deFieldChange || field == nullptr) return;
  if (field->kind_ == TFieldKind::fkData || field->kind_ == TFieldKind::fkInternalCalc)
    modified_ = true;
  // Recalculation runs only for data-field changes, outside the set-key state, with AutoCalcFields
  // on, and once an active buffer exists.
  if (state_ != TDataSetState::dsSetKey && hasCalcFields_ && AutoCalcFields &&
      field->kind_ == TFieldKind::fkData && active_ != nullptr)
    CalculateFields(active_);
  if (field->OnChange) field->OnChange(*field);
}

// Moving.

void TDataSet::SetCurrentRecord() {
  // The repositioning is skipped while the cursor still stands on the active record;
  // CursorPosChanged and ClearBuffers clear this flag.
  if (cursorOnActive_) return;
  // The buffer's flag chooses how to reposition: a real or inserted record by its buffer, and a
  // BOF or EOF buffer by moving to the matching end.
  switch (GetBookmarkFlag(active_)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted: InternalSetToRecord(active_); break;
    case TBookmarkFlag::bfBOF: InternalFirst(); break;
    case TBookmarkFlag::bfEOF: InternalLast(); break;
  }
  cursorOnActive_ = true;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord();
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = TGetMode::gmNext;
  if (recordCount_ > 0) {
    SetCurrentRecord();
    // In the insert state, with the active buffer flagged current, the fetch reads the cursor's
    // own record (gmCurrent) instead of the one after it.
    if (state_ == TDataSetState::dsInsert && GetBookmarkFlag(active_) == TBookmarkFlag::bfCurrent)
      mode = TGetMode::gmCurrent;
  }
  return FetchRecord(mode);
}

bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord();
  return FetchRecord(TGetMode::gmPrior);
}

bool TDataSet::FetchRecord(TGetMode mode) {
  // The read goes into spare_, so a failure leaves the active record as it was; the cursor may
  // have moved, so it is marked off the active record.
  if (GetRecord(spare_, mode, true) != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  std::swap(active_, spare_);
  // Bof and Eof are cleared only on the step from empty to one record; during moves, MoveBy
  // manages them.
  if (recordCount_ == 0) bof_ = eof_ = false;
  recordCount_ = 1;
  cursorOnActive_ = true;
  return true;
}

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
  } catch (...) {
    // Bof ends up true whether or not the first fetch succeeds.
    bof_ = true;
    throw;
  }
  bof_ = true;
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  InternalLast();
  // This mirrors First: reading backward from after the end gives the last record, and Eof is set
  // even on an empty set.
  GetPriorRecord();
  eof_ = true;
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  DoBeforeScroll();
  // Nothing moves and AfterScroll does not fire when heading forward at Eof, backward at Bof, or
  // with Distance 0; BeforeScroll has already fired. For example, MoveBy(3) with two records ahead
  // returns 2 and sets Eof.
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = eof_ = false;
    while (distance > 0) {
      if (!GetNextRecord()) {
        eof_ = true;
        break;
      }
      --distance;
      ++moved;
    }
    while (distance < 0) {
      if (!GetPriorRecord()) {
        bof_ = true;
        break;
      }
      ++distance;
      --moved;
    }
    DoAfterScroll();
  }
  return moved;
}

void TDataSet::Resync(TResyncMode mode) {
  // Exact mode must find the cursor's current record or raise. Otherwise it tries the current
  // record, then the next, then the prior one, and clears the buffers when none exists.
  if (mode & rmExact) {
    CursorPosChanged();
    if (GetRecord(spare_, TGetMode::gmCurrent, true) != TGetResult::grOK)
      DatabaseError("Record not found", this);
  } else if (GetRecord(spare_, TGetMode::gmCurrent, false) != TGetResult::grOK &&
             GetRecord(spare_, TGetMode::gmNext, false) != TGetResult::grOK &&
             GetRecord(spare_, TGetMode::gmPrior, false) != TGetResult::grOK) {
    ClearBuffers();
    return;
  }
  std::swap(active_, spare_);
  recordCount_ = 1;
  cursorOnActive_ = true;
  bof_ = eof_ = false;
}

// Editing.

void TDataSet::CheckBrowseMode() {
  CheckActive();
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      if (modified_) Post();
      else Cancel();
      break;
    case TDataSetState::dsSetKey: Post(); break;
    default: break;
  }
}

void TDataSet::CheckOperation(const std::function<void()>& operation,
                              const TDataSetErrorEvent& errorEvent) {
  // The loop retries while the handler answers daRetry. daFail, the default when no handler is
  // set, rethrows the original error, and daAbort throws EAbort. Other exception types pass
  // straight through.
  for (;;) {
    try {
      operation();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = TDataAction::daFail;
      if (errorEvent) errorEvent(*this, e, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) throw EAbort();
    }
  }
}

void TDataSet::Edit() {
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  // On an empty set, Edit becomes an Insert.
  if (recordCount_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeEdit);
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(active_);
  SetState(TDataSetState::dsEdit);
  Fire(AfterEdit);
}

void TDataSet::Insert() {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  DoBeforeScroll();
  // The current record's bookmark is read before InternalInitRecord wipes the buffer, then written
  // back, so the new record keeps the position it was inserted at.
  std::vector<uint8_t> current(static_cast<size_t>(bookmarkSize_));
  const bool onRecord = recordCount_ > 0;
  if (onRecord && bookmarkSize_ > 0) GetBookmarkData(active_, current.data());
  InternalInitRecord(active_);
  ClearCalcFields(active_);
  SetBookmarkFlag(active_, TBookmarkFlag::bfInserted);
  // On an empty set the flag ends as BOF and the cursor is marked off the buffer, so
  // SetCurrentRecord later calls InternalFirst.
  if (!onRecord) {
    SetBookmarkFlag(active_, TBookmarkFlag::bfBOF);
    cursorOnActive_ = false;
  } else if (bookmarkSize_ > 0) {
    SetBookmarkData(active_, current.data());
  }
  recordCount_ = 1;
  EndInsertAppend();
}

void TDataSet::Append() {
  CheckBrowseMode();
  CheckCanModify();
  Fire(BeforeInsert);
  DoBeforeScroll();
  ClearBuffers();
  InternalInitRecord(active_);
  ClearCalcFields(active_);
  // The EOF flag makes a later SetCurrentRecord call InternalLast; Eof stays true from
  // ClearBuffers.
  SetBookmarkFlag(active_, TBookmarkFlag::bfEOF);
  recordCount_ = 1;
  bof_ = false;
  EndInsertAppend();
}

void TDataSet::EndInsertAppend() {
  SetState(TDataSetState::dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    SetState(TDataSetState::dsBrowse);
    Resync(0);
    throw;
  }
  // Values set by OnNewRecord do not count as changes, so CheckBrowseMode cancels the new record
  // unless a field is changed afterwards.
  modified_ = false;
  Fire(AfterInsert);
  DoAfterScroll();
}

void TDataSet::Post() {
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      Fire(BeforePost);
      if (state_ == TDataSetState::dsEdit) UpdateCursorPos();
      CheckOperation([this] { InternalPost(); }, OnPostError);
      SetState(TDataSetState::dsBrowse);
      // Resync reloads the record under the cursor, so the buffer shows the stored version of the
      // posted record.
      Resync(0);
      Fire(AfterPost);
      break;
    case TDataSetState::dsSetKey: SetState(TDataSetState::dsBrowse); break;
    default: break;
  }
}

void TDataSet::Cancel() {
  if (state_ == TDataSetState::dsSetKey) {
    SetState(TDataSetState::dsBrowse);
    return;
  }
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  Fire(BeforeCancel);
  // Only cancelling an insert fires the scroll events, because it changes which record is shown.
  const bool scroll = state_ == TDataSetState::dsInsert;
  if (scroll) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  Fire(AfterCancel);
  if (scroll) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey) {
    Cancel();
    return;
  }
  if (recordCount_ == 0) DatabaseError("Cannot perform this operation on an empty dataset", this);
  CheckCanModify();
  Fire(BeforeDelete);
  DoBeforeScroll();
  UpdateCursorPos();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  Fire(AfterDelete);
  DoAfterScroll();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
}

// Bookmarks.

TBookmark TDataSet::GetBookmark() {
  const bool available = (state_ == TDataSetState::dsBrowse || state_ == TDataSetState::dsEdit ||
                          state_ == TDataSetState::dsInsert) &&
                         recordCount_ > 0 && GetBookmarkFlag(active_) == TBookmarkFlag::bfCurrent;
  // The bookmark is empty outside browse, edit and insert, when no record is shown, when the
  // active buffer is not flagged current, or when the record set uses no bookmarks.
  if (!available || bookmarkSize_ <= 0) return {};
  TBookmark b(static_cast<size_t>(bookmarkSize_));
  GetBookmarkData(active_, b.data());
  return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  // An empty bookmark is ignored without ending a pending edit or firing events.
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  // Exact mode raises "Record not found" when the bookmark's record is gone; AfterScroll then does
  // not fire.
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField& field, TBlobStreamMode) {
  DatabaseError("Field '" + field.DisplayName() + "' has no blob stream", this);
}

void TDataSet::InternalHandleException() {
  try {
    // The bare throw rethrows the exception currently being handled, so this must be called from
    // inside a catch block. EAbort and non-standard exceptions are dropped silently.
    throw;
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    if (ExceptionHandler()) ExceptionHandler()(e);
    else std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
  }
}

}  // namespace platform::recordset
