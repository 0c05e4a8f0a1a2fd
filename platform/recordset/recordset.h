// The record-set framework: TDataSet, a navigable, editable set of records with typed fields,
// bookmarks, calculated and lookup fields, the insert/edit/post cycle and its events, in the
// manner of the classic data-access classes. A record set built on it (the dataset components)
// supplies the storage hooks: record buffers, moving its cursor, reading and writing records,
// bookmarks and field data.
//
// What it offers: the states (inactive, browse, edit, insert, set-key, calc-fields, filter,
// new-value, internal-calc, block-read); the active, calculation and temporary record buffers;
// Resync (exact, centred); cursor-position updates; First/Last/Next/Prior/MoveBy and Eof/Bof;
// Edit/Append/Insert/Post/Cancel/Delete/Refresh; bookmarks; field definitions and fields
// (FieldByName is hashed); calculated and lookup fields; Locate/Lookup; FindFirst/FindNext/
// FindPrior/FindLast with the found flag; the events; blob streams; EDatabaseError.
//
// What it does not: one active buffer only (no window of buffers for grids), no data links or
// data-aware controls, no record filter (Filtered only makes IsSequenced false), no cached
// updates, no master/detail, no key-based search state beyond the set-key state's existence.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recordset/fields.h"

namespace platform::recordset {

enum class TDataSetState : uint8_t {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue,
  dsInternalCalc, dsBlockRead
};
enum class TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum class TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
// Where a record buffer stands: on a record, before the first, after the last, or new.
enum class TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
// Resync options (combinable).
enum : unsigned { rmExact = 1, rmCenter = 2 };
using TResyncMode = unsigned;
// Locate options (combinable).
enum : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;
enum class TDataAction : uint8_t { daFail, daAbort, daRetry };
enum class TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };
enum class TDataEvent : uint8_t { deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll,
                                  deUpdateState, deCheckBrowseMode };

using TRecordBuffer = uint8_t*;
// A bookmark's bytes; empty means no bookmark.
using TBookmark = std::vector<uint8_t>;

using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
using TDataSetErrorEvent = std::function<void(TDataSet&, EDatabaseError&, TDataAction&)>;

// A stream of bytes (memo texts): read, write and seek from the start (0), the current position
// (1) or the end (2).
class TStream {
 public:
  virtual ~TStream() = default;
  virtual int32_t Read(void* Buffer, int32_t Count) = 0;
  virtual int32_t Write(const void* Buffer, int32_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, int Origin) = 0;
};

class TDataSet {
 public:
  explicit TDataSet(std::string Name);
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // The component's name (messages say "<name>: ...").
  const std::string& Name() const { return name_; }

  // Opening and closing.
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  virtual void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }

  // Navigation. Moves end a pending edit first (CheckBrowseMode).
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves Distance records; returns how many it moved.
  int MoveBy(int Distance);
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return recordCount_ == 0; }
  // Searches forward or backward from the first, last or current record (the found flag).
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return found_; }

  // Editing.
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  void Cancel();
  void Delete();
  void Refresh();
  // Posts an edit that changed a field, cancels one that did not, posts a set key. Raises
  // "Cannot perform this operation on a closed dataset" when inactive.
  void CheckBrowseMode();
  void CheckActive() const;
  bool Modified() const { return modified_; }
  bool CanModify() const { return GetCanModify(); }

  // Bookmarks.
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& Bookmark);
  virtual bool BookmarkValid(const TBookmark& Bookmark) { (void)Bookmark; return false; }
  // -1, 0 or 1.
  virtual int CompareBookmarks(const TBookmark& B1, const TBookmark& B2) {
    (void)B1; (void)B2; return 0;
  }

  // Fields.
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  size_t FieldCount() const { return fields_.size(); }
  TField& Fields(size_t I) const { return *fields_.at(I); }
  // The field named Name (without regard to case), null when none; a hashed lookup.
  TField* FindField(const std::string& Name) const;
  // FindField, raising "Field '<name>' not found" when none.
  TField& FieldByName(const std::string& Name) const;
  // The data field with column number N (from 1), null when none.
  TField* FindFieldByNumber(int N) const;
  // Adds a persistent field (before the set is opened; the set owns it). With no persistent
  // field the set creates one field per column when it opens (default fields).
  TField& AddField(std::unique_ptr<TField> Field);
  // Persistent data fields for every column (FieldDefs().Update() first), made by the set's
  // field-class query; calculated and lookup fields can then be added before the set opens.
  void AddFieldsFromDefs();
  bool DefaultFields() const { return defaultFields_; }
  bool AutoCalcFields = true;

  // Searching by field values; Locate moves to the record, Lookup does not move and gives the
  // ResultFields (";"-separated) of the record found, or nothing.
  virtual bool Locate(const std::string& KeyFields, const std::vector<Variant>& KeyValues,
                      TLocateOptions Options) = 0;
  virtual std::vector<Variant> Lookup(const std::string& KeyFields,
                                      const std::vector<Variant>& KeyValues,
                                      const std::string& ResultFields) = 0;

  // Record counting and numbering.
  virtual int32_t RecordCount() = 0;
  virtual int32_t RecNo() = 0;
  virtual void SetRecNo(int32_t Value) = 0;
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool Value) { filtered_ = Value; }
  virtual bool IsSequenced() { return !filtered_; }

  // A stream over a blob (memo) field of the current record.
  virtual std::unique_ptr<TStream> CreateBlobStream(TField& Field, TBlobStreamMode Mode);

  // Cursor and buffers.
  void Resync(TResyncMode Mode);
  // Puts the record source's cursor on the active record when it has moved away.
  void UpdateCursorPos();
  // Notes that the record source's cursor no longer stands on the active record.
  void CursorPosChanged() { cursorOnActive_ = false; }
  // True and the current record in Buffer when the set shows a record.
  virtual bool GetCurrentRecord(TRecordBuffer Buffer) { (void)Buffer; return false; }

  // The fields' access to the record (the native forms of fields.h).
  virtual bool GetFieldData(const TField& Field, void* Buffer) = 0;
  virtual void SetFieldData(TField& Field, const void* Buffer) = 0;
  // The field-change data event: marks the record modified (data fields), fires OnChange and
  // computes the calculated fields again.
  void DataEvent(TDataEvent Event, TField* Field);

  // Hands an exception to the application's handler (see SetExceptionHandler).
  virtual void InternalHandleException();

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
      AfterDelete, BeforeScroll, AfterScroll, OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

 protected:
  // The record buffers (null while closed). The active buffer shows the current record; the
  // calculation buffer is the one whose calculated fields are being computed; the temporary
  // buffer is scratch for record sets.
  TRecordBuffer ActiveBuffer() const { return active_; }
  TRecordBuffer CalcBuffer() const { return calcBuffer_; }
  TRecordBuffer TempBuffer() const { return tempBuffer_; }
  int RecordsInBuffers() const { return recordCount_; }

  void SetState(TDataSetState Value);
  // Switches to Value for an inner step and returns the state to give back to RestoreState.
  TDataSetState SetTempState(TDataSetState Value);
  void RestoreState(TDataSetState Saved);
  // Forgets the buffered records: the set shows nothing (Eof and Bof).
  void ClearBuffers();
  void CheckInactive() const;

  int BookmarkSize() const { return bookmarkSize_; }
  void SetBookmarkSize(int Bytes) { bookmarkSize_ = Bytes; }
  int CalcFieldsSize() const { return calcFieldsSize_; }
  int BlobFieldCount() const { return blobFieldCount_; }

  // Field objects: the default fields from the definitions, their destruction, and binding
  // (column numbers of data fields, slots of calculated fields, the two sizes above).
  void CreateFields();
  void DestroyFields();
  void BindFields(bool Binding);
  // Computes the calculated and lookup fields of Buffer (AutoCalcFields or not).
  void CalculateFields(TRecordBuffer Buffer);
  // CalculateFields when the set has calculated fields.
  void GetCalcFields(TRecordBuffer Buffer);
  // The values of the fields Names (";"-separated) in Buffer, read in the calculated-fields
  // state after Buffer's calculated fields were computed.
  std::vector<Variant> ValuesInBuffer(TRecordBuffer Buffer, const std::string& Names);

  void DoBeforeScroll() { Fire(BeforeScroll); }
  void DoAfterScroll() { Fire(AfterScroll); }
  virtual void DoOnNewRecord() { Fire(OnNewRecord); }
  void SetFound(bool Value) { found_ = Value; }

  // Storage hooks for the record set.
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& Buffer) = 0;
  virtual void OpenCursor();
  virtual void CloseCursor();
  virtual bool IsCursorOpen() = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual TGetResult GetRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) = 0;
  virtual void GetBookmarkData(TRecordBuffer Buffer, void* Data) = 0;
  virtual void SetBookmarkData(TRecordBuffer Buffer, const void* Data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer Buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer Buffer, TBookmarkFlag Value) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalGotoBookmark(const void* Bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer Buffer) = 0;
  virtual void InternalInitRecord(TRecordBuffer Buffer) = 0;
  virtual void InternalAddRecord(TRecordBuffer Buffer, bool Append) = 0;
  virtual void InternalEdit() {}
  virtual void InternalPost() = 0;
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalRefresh() {}
  virtual void ClearCalcFields(TRecordBuffer Buffer) { (void)Buffer; }
  virtual bool FindRecord(bool Restart, bool GoForward) { (void)Restart; (void)GoForward; return false; }
  virtual bool GetCanModify() const { return true; }
  // The field-class query: a new field object for a column of Type.
  virtual std::unique_ptr<TField> CreateFieldForType(TFieldType Type) {
    return CreateFrameworkField(Type);
  }

 private:
  friend class TFieldDefs;
  friend class TField;
  void Fire(const TDataSetNotifyEvent& Event) {
    if (Event) Event(*this);
  }
  // Runs Operation; an EDatabaseError goes to ErrorEvent, which may retry or abort.
  void CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent);
  void CheckCanModify() const;
  // Runs Body in the calculated-fields state with Buffer as the calculation buffer.
  void InCalcState(TRecordBuffer Buffer, const std::function<void()>& Body);
  // The end of Insert and Append: insert state, OnNewRecord, the after events.
  void EndInsertAppend();
  void AllocateBuffers();
  void FreeBuffers();
  // Reads the record after / before the active one into the spare buffer; on success it becomes
  // the active record.
  bool GetNextRecord();
  bool GetPriorRecord();
  // Reads the record Mode names into the spare buffer, which becomes the active one on success.
  bool FetchRecord(TGetMode Mode);
  // Reads the first record after the cursor into the active buffer (after an open or a First).
  void ActivateFirst();
  void SetCurrentRecord();
  // Rebuilds the name index (raises on a duplicate name).
  void IndexFields() const;

  std::string name_;
  TDataSetState state_ = TDataSetState::dsInactive;
  TFieldDefs fieldDefs_;
  std::vector<std::unique_ptr<TField>> fields_;
  // The fields by name, compared without case: an open-addressing table of a power-of-two size
  // at least twice the field count, probed linearly (a report reads hundreds of fields by name
  // for every record).
  struct NameSlot {
    uint32_t Hash = 0;
    TField* Field = nullptr;  // null: the slot is free
  };
  static uint32_t NameHash(std::string_view Name);
  mutable std::vector<NameSlot> byName_;
  mutable bool namesChanged_ = false;  // byName_ must be rebuilt
  std::vector<TField*> byNumber_;                    // column number -> data field
  bool defaultFields_ = false;
  int bookmarkSize_ = 0;
  int calcFieldsSize_ = 0;
  int blobFieldCount_ = 0;
  TRecordBuffer active_ = nullptr;
  TRecordBuffer spare_ = nullptr;
  TRecordBuffer calcBuffer_ = nullptr;
  TRecordBuffer tempBuffer_ = nullptr;
  int recordCount_ = 0;           // records in the buffers: 0 (empty) or 1
  bool cursorOnActive_ = false;   // the record source's cursor stands on the active record
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool found_ = false;
  bool filtered_ = false;
  bool hasCalcFields_ = false;
};

// The names of a ";"-separated field list, blanks around each removed.
std::vector<std::string> SplitFieldNames(const std::string& Names);

// The application's exception handler, called by InternalHandleException with the exception
// being handled. Without one the message is written to standard error.
void SetExceptionHandler(std::function<void(const std::exception&)> Handler);

}  // namespace platform::recordset
