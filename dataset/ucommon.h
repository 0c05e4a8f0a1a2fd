// TXqDataSet: the engine dataset that binds one work area (engine/dbf/workarea.h) to the
// primitive dataset (dataset/xqprimds.h): it opens and closes its table in a work area of its
// own, moves the engine's record pointer for the framework, converts between the work area's
// typed record and its record buffers, describes the table's fields, keeps the DbfFields list and
// creates a missing table from it. Also here: the field layout of the open table
// (TDbfFieldProps), the field classes for DBF numbers and dates, the engine message display the
// dataset components use, and the conversion of engine date texts into date-time values.
//
// Record buffer data part (the first XqiGetRecordSize bytes): byte 0 the deletion flag (0 or 1,
// as the typed record has it), then the named fields in table order, the first at offset 1:
//   C               length + 1   length-prefixed text (first byte = number of characters)
//   D               8            date-time (double); 0 = empty date
//   N, F decimals   8            double, rounded to the declared decimals
//   N, F no decimals 4 or 8      signed integer as wide as the field's typed slot (TypedSlotSize)
//   L               2            0 or 1 in the first byte
//   M               4            memo block number (0 = empty)
// A field without a name has no bytes in the buffer and no field object.
//
// DbfFields line format: name, type letter, length and decimals separated by ", " (each item is
// trimmed when read): "NAME, C, 11, 0".
#pragma once

#include <cstdarg>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset/xqprimds.h"
#include "engine/dbf/dbf_file.h"
#include "engine/dbf/workarea.h"

namespace morvane {

// The engine message display. Texts are shown (OEM converted to ANSI) with the UI's simple
// message box while the message mode is 2, its value at engine start-up; on the UI set with
// SetProgressUi (dataset/xqmsg.h), else through the engine's message box hook.
void ShowEngineMessage(const std::string& Text);
void ShowEngineMessageFmt(const char* Format, ...) __attribute__((format(printf, 1, 2)));
// Returns the mode and sets it to New when New is not 0.
int MessageMode(int New);

// The request to end the application that the dataset components make after an engine error
// they cannot go on from (a command on a closed component). The handler, when set, is called;
// the flag stays set until cleared (engine start-up clears it).
void SetTerminateHandler(std::function<void()> Handler);
void RequestTerminate();
bool TerminateRequested();

// An engine date text as a date-time: leading blanks removed, at most 10 characters; a text the
// engine's date check accepts is read in the current convention (the blank date gives 0; a
// two-digit year takes its century from the engine's window); otherwise, when Fallback is set and
// the text is not empty, the platform's text-to-date conversion of the text as given (which
// raises platform::formats::EConvertError for a text that is no date); otherwise 0.
double DateTextToDateTime(const std::string& Text, bool Fallback);

// One field definition as the DbfFields list and the table header give it.
struct DbfFieldDefinition {
  std::string Name;
  char Type = 'C';
  int Length = 0;
  int Decimals = 0;
  bool operator==(const DbfFieldDefinition&) const = default;
};
// The field-definition check: B, G, P become M; other unknown types C; N longer than 20 becomes 20,
// decimals above 18 become 18, decimals with fewer than 2 places before them leave 2; C(255)
// becomes C(254). A corrected definition is announced with the engine message display, naming
// Component.
DbfFieldDefinition CheckFieldDefinition(const std::string& Component, const DbfFieldDefinition& Given);

// One table field as the dataset sees it.
class TDTField {
 public:
  std::string Name;
  char FieldType = 'C';   // C, D, F, L, M, N
  uint16_t Len = 0;       // the D field's text length (8 or 10) as FieldLen gives it
  uint16_t Dec = 0;
  uint16_t Offset = 0;    // of the field's slot in the typed record (the deletion flag is 0)
  FieldDescriptor Descriptor;  // the table's descriptor of the field
};

// The open table's field layout over its typed record: in a live component the work area's own
// typed record, otherwise a private copy taken when the table was opened.
class TDbfFieldProps {
 public:
  // Reads fields 1..FieldCount of the current work area. Live: addresses into the area's typed
  // record; otherwise into a private copy of it.
  explicit TDbfFieldProps(bool Live);
  int Count() const { return static_cast<int>(fields_.size()); }
  const std::string& Name(int I) const { return Field(I).Name; }
  char FieldType(int I) const { return Field(I).FieldType; }
  uint16_t Len(int I) const { return Field(I).Len; }
  uint16_t Dec(int I) const { return Field(I).Dec; }
  uint16_t Offset(int I) const { return Field(I).Offset; }
  const TDTField& Field(int I) const { return fields_.at(static_cast<size_t>(I - 1)); }
  // The typed record plus Offset(I); Address(0) is the deletion flag.
  uint8_t* Address(int I) const { return buffer_ + (I == 0 ? 0 : Offset(I)); }
  bool Live() const { return copy_.empty(); }

 private:
  uint8_t* buffer_ = nullptr;
  std::vector<uint8_t> copy_;  // the private copy (empty when live)
  std::vector<TDTField> fields_;
};

// Integer and float fields that take the DBF field length (0 to 20) as their size.
class TXqIntegerField : public rs::TIntegerField {
 protected:
  bool IsValidSize(int Size) const override { return Size >= 0 && Size <= 20; }
};

class TXqFloatField : public rs::TFloatField {
 protected:
  bool IsValidSize(int Size) const override { return Size >= 0 && Size <= 20; }
};

// A date field whose texts are the engine's date texts.
class TXqDateField : public rs::TDateField {
 public:
  // The framework's text of the value, cut to 10 characters and normalised by the engine's date
  // check when it accepts it.
  std::string AsString() const override;
  // The blank date text (trailing blanks ignored) makes the field null; any other text is read
  // with DateTextToDateTime (with fallback).
  void SetAsString(const std::string& Value) override;
};

// "Which" of StoreRecordToEngine: every field.
inline constexpr int kAllFields = 0;

class TXqDataSet : public TXqPrimDataset {
 public:
  // Designing: the component is in design mode (engine errors raise; an exclusive table is
  // opened only long enough to read its structure and first record).
  TXqDataSet(std::string Name, bool Designing);
  ~TXqDataSet() override;

  bool Designing() const { return FDesigning; }
  uint8_t Area() const { return FArea; }
  const TDbfFieldProps* FieldProps() const { return FFieldProps.get(); }
  std::vector<std::string>& DbfFields() { return FDbfFields; }
  const std::string& DbfFileName() const { return FDbfFileName; }
  TXqTableLanguage TableLanguage() const { return FTableLanguage; }
  bool HideDeletedRecs() const { return FHideDeletedRecs; }
  bool ShowProgress() const { return FShowProgress; }
  // The crack flags: the cursor stands before the first / after the last record.
  bool AtBegin() const { return FAtBegin; }
  bool AtEnd() const { return FAtEnd; }

  rs::TDataSetNotifyEvent BeforeRestore, AfterRestore;

  // Selects the component's work area (unless current) and sets the engine's table-language
  // switch. Without an open table: reports 1103 "Database is not open [<name>.<OpName>]", asks
  // the application to terminate and raises (the report itself raises or halts unless error
  // checking is off or a hook takes it; the command never goes on in another area).
  virtual void SelectArea(const std::string& OpName);
  virtual void DoBeforeRestore();
  virtual void DoAfterRestore();
  // Opens the table in the already selected work area (TXqFileDataSet).
  virtual bool OpenTable(const std::string& FileName) = 0;
  // The lock-guarded updates (TXqFileDataSet).
  virtual void s_AppendWithLock() = 0;
  virtual void s_DeleteWithLock() = 0;
  virtual void s_RestoreWithLock() = 0;
  virtual void s_ReplaceWithLock() = 0;
  // True when not in design mode.
  virtual bool IsLive();

  // The work area is at both beginning and end of file (no visible record).
  bool s_IsEmptyDbf();
  // Goes to record N when it is valid (the crack flags cleared), else after the last record; 0.
  int SafeGo(int32_t N);
  // Makes the record set show the engine's current record again (nothing while DbfError is set):
  // an edit or insert state is dropped to browse without posting; an empty table shows an empty
  // set; then the after-scroll event.
  void SyncCursor();
  // Design mode: opens / closes the table in the area for a direct engine access.
  void DirectOpenClose(bool Open);
  // The area's typed record into Buffer's data part, and back (Which: one field number or
  // kAllFields; every write goes through to the area's typed record at once).
  void LoadRecordFromEngine(rs::TRecordBuffer Buffer);
  void StoreRecordToEngine(rs::TRecordBuffer Buffer, int Which);
  // Puts the set into edit state when needed and stores the active buffer to the area.
  void PutActiveToEngine();
  bool OpenTableInArea(const std::string& FileName);
  void CloseTableInArea();
  // Design mode: fills DbfFields from the open table.
  void ListDbfFields();
  // Creates DbfFileName from DbfFields; false (with the messages) when it could not.
  bool CreateTableFromDbfFields();
  // Offset of field N's bytes in the record buffer (0 for a field without bytes).
  int FieldOffset(int N) const;
  // Field N's bytes in Buffer, converted from the record they were loaded from when that has not
  // been done yet (null for a field without bytes).
  uint8_t* FieldBytes(rs::TRecordBuffer Buffer, int N);

  // The engine interface over the work area.
  std::string GetErrorText(int Code) override;
  bool IsEmptyCursor() override;
  int XqiSetToBegin() override;
  int XqiSetToEnd() override;
  int XqiOpen() override;
  void XqiClose() override;
  int32_t XqiGetRecordCount() override;
  int XqiForceReread() override;
  int XqiAppendRecord(rs::TRecordBuffer Buffer) override;
  int XqiInsertRecord(rs::TRecordBuffer Buffer) override;
  int XqiDeleteRecord() override;
  // Blanks the area's record buffer (the set's buffer Buffer was zero-filled by the caller).
  int XqiInitRecord(rs::TRecordBuffer Buffer) override;
  int XqiModifyRecord(rs::TRecordBuffer Buffer) override;
  int XqiGetRecordSize() override;
  int XqiGetRecord(rs::TRecordBuffer Buffer, int32_t& RecNo) override;
  int XqiGetNextRecord(rs::TRecordBuffer Buffer, int32_t& RecNo) override;
  int XqiGetPriorRecord(rs::TRecordBuffer Buffer, int32_t& RecNo) override;
  int XqiGetFieldData(const rs::TField& Field, rs::TRecordBuffer RecBuf, bool& IsBlank,
                      void* Dest) override;
  int XqiPutFieldData(rs::TField& Field, rs::TRecordBuffer RecBuf, const void* Src) override;
  int XqiSetToRecNo(int32_t RecNo) override;
  bool XqiLocateRecord(const std::string& KeyFields, const std::vector<rs::Variant>& KeyValues,
                       bool SyncCursor, rs::TLocateOptions Options) override;
  int XqiGetBookmarkSize() override { return 4; }
  int XqiSetToBookmark(const void* Bookmark) override;
  int XqiGetBookmark(void* Dest) override;
  int XqiCompareBookmarks(const void* B1, const void* B2, int& Result) override;

  // Outside the edit, insert and set-key states nothing; otherwise the framework's post, and an
  // empty set when the table has become empty.
  void Post() override;

 protected:
  void InternalCancel() override;
  void FreeRecordBuffer(rs::TRecordBuffer& Buffer) override;
  void SaveActiveBuffer() override;
  void RestoreActiveBuffer() override;
  void ClearActiveBuffer() override;
  void InternalInitFieldDefs() override;
  rs::TGetResult GetRecord(rs::TRecordBuffer Buffer, rs::TGetMode Mode, bool DoCheck) override;
  std::unique_ptr<rs::TField> CreateFieldForType(rs::TFieldType Type) override;
  void FieldsBound() override;

  // An empty set (both crack flags set) when the table has no visible record.
  void ShowEmptySetWhenEmpty();
  // Closes the set for the destructor of the most derived class (virtual calls are still safe).
  void CloseForDestruction();

  uint8_t FArea = 0;
  int FDataSize = 0;
  bool FDesigning = false;
  bool FAtBegin = false;
  bool FAtEnd = false;
  std::vector<std::string> FDbfFields;
  std::string FDbfFileName;
  bool FShowProgress = true;
  std::unique_ptr<TDbfFieldProps> FFieldProps;
  TXqTableLanguage FTableLanguage = tlOem;
  bool FHideDeletedRecs = false;
  std::vector<uint16_t> FFieldOffsets;  // by field number (index 0 unused); 0: no bytes

 private:
  friend class TXqBlobStream;
  // A record buffer whose fields are converted when they are first read: loading a record copies
  // the area's record bytes (its raw record) instead of converting every field, which the
  // application's passes over 214 fields would otherwise pay for on every move.
  struct PendingBuffer {
    rs::TRecordBuffer Buffer = nullptr;  // null: the entry is free
    std::vector<char> Raw;               // the area's record buffer when the buffer was loaded
    std::vector<uint8_t> Loaded;         // by field number: the field's bytes are in Buffer
  };
  PendingBuffer* PendingOf(rs::TRecordBuffer Buffer);
  void ForgetPending(rs::TRecordBuffer Buffer);
  // Converts field I of a pending buffer from its raw record.
  void LoadPendingField(PendingBuffer& Pending, int I);
  // Converts every field not yet converted; the buffer is then an ordinary one.
  void LoadAllPending(rs::TRecordBuffer Buffer);
  // The engine's typed slot of field I, for reading (decoded) and for writing (counted as
  // written); in design mode the private copy's.
  const uint8_t* EngineSlot(int I);
  uint8_t* EngineSlotForWrite(int I);
  // Bytes of field I in the record buffer (0 for a field without a name), computed once a table
  // is open.
  int BufferBytes(int I) const;
  static int BytesOfField(const TDTField& Field);
  void ComputeFieldBytes();
  // One field of the typed record (Slot) into the record buffer at Dest, and back.
  void LoadField(int I, const uint8_t* Slot, uint8_t* Dest) const;
  void StoreField(int I, const uint8_t* Src, uint8_t* Slot);

  std::vector<uint16_t> FFieldBytes;  // by field number: BytesOfField
  std::vector<PendingBuffer> FPending;
  std::vector<uint8_t> FScratchTyped;  // a typed record to decode one field of a raw record into
};

}  // namespace morvane
