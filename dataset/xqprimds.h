// TXqPrimDataset: the bridge between the record-set framework (platform/recordset) and a record
// source that moves one record at a time. It implements the framework's storage hooks (record
// buffers, bookmarks, field data, navigation, posting) through the abstract engine-interface
// operations Xqi..., whose results are numeric codes; TXqDataSet (dataset/ucommon.h) implements
// them over an engine work area.
//
// Record buffer layout (one buffer per framework slot, zero-filled, FBufSize bytes):
//   offset            size                     content
//   0                 FRecSize                 the record in the subclass's form
//   FRecSize          calculated-fields size   per calculated/lookup field at its offset: one
//                                              has-value byte, then the field's data size
//   FRecSize + calc   4 x blob-field count     reserved for blob fields
//   FInfoOfs          6                        bytes 0-3 record number (32-bit), byte 5 the
//                                              bookmark flag
//   FBookmarkOfs      bookmark size            the record's bookmark
// FInfoOfs = FRecSize + calc size + 4 x blobs; FBookmarkOfs = FInfoOfs + 6; FBufSize =
// FBookmarkOfs + bookmark size. Computed when the cursor opens, after the fields are bound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/recordset/recordset.h"

namespace morvane {

namespace rs = platform::recordset;

// Result codes of the engine interface; any other value is an error code of the record source.
inline constexpr int kXqOk = 0;
inline constexpr int kXqOpenFailed = 1401;
inline constexpr int kXqAtBegin = 1402;
inline constexpr int kXqAtEnd = 1403;
inline constexpr int kXqNoFileName = 1404;

class TXqPrimDataset : public rs::TDataSet {
 public:
  explicit TXqPrimDataset(std::string Name);
  ~TXqPrimDataset() override;

  // Text for a result code: here its decimal digits.
  virtual std::string GetErrorText(int Code);
  // No record to show: here the framework's is-empty query.
  virtual bool IsEmptyCursor();

  // The engine interface. RecNo receives the record's number; Buffer may be null where noted.
  virtual int XqiSetToBegin() = 0;
  virtual int XqiSetToEnd() = 0;
  virtual int XqiOpen() = 0;
  virtual void XqiClose() = 0;
  virtual int32_t XqiGetRecordCount() = 0;
  virtual int XqiForceReread() = 0;
  virtual int XqiAppendRecord(rs::TRecordBuffer Buffer) = 0;
  virtual int XqiInsertRecord(rs::TRecordBuffer Buffer) = 0;
  virtual int XqiDeleteRecord() = 0;
  virtual int XqiInitRecord(rs::TRecordBuffer Buffer) = 0;
  virtual int XqiModifyRecord(rs::TRecordBuffer Buffer) = 0;
  virtual int XqiGetRecordSize() = 0;
  virtual int XqiGetRecord(rs::TRecordBuffer Buffer, int32_t& RecNo) = 0;      // Buffer may be null
  virtual int XqiGetNextRecord(rs::TRecordBuffer Buffer, int32_t& RecNo) = 0;  // Buffer may be null
  virtual int XqiGetPriorRecord(rs::TRecordBuffer Buffer, int32_t& RecNo) = 0; // Buffer may be null
  virtual int XqiGetFieldData(const rs::TField& Field, rs::TRecordBuffer RecBuf, bool& IsBlank,
                              void* Dest) = 0;                                  // Dest may be null
  virtual int XqiPutFieldData(rs::TField& Field, rs::TRecordBuffer RecBuf, const void* Src) = 0;
  virtual int XqiSetToRecNo(int32_t RecNo) = 0;
  virtual bool XqiLocateRecord(const std::string& KeyFields, const std::vector<rs::Variant>& KeyValues,
                               bool SyncCursor, rs::TLocateOptions Options) = 0;
  virtual int XqiGetBookmarkSize() = 0;
  virtual int XqiSetToBookmark(const void* Bookmark) = 0;
  virtual int XqiGetBookmark(void* Dest) = 0;
  virtual int XqiCompareBookmarks(const void* B1, const void* B2, int& Result) = 0;

  // Framework operations implemented over the engine interface.
  int32_t RecordCount() override;
  int32_t RecNo() override;
  // Moves to record Value (browse mode); a number the source refuses leaves the cursor as it was.
  void SetRecNo(int32_t Value) override;
  bool BookmarkValid(const rs::TBookmark& Bookmark) override;
  // Present before absent: -1; absent before present: 1; both absent: 0.
  int CompareBookmarks(const rs::TBookmark& B1, const rs::TBookmark& B2) override;
  bool GetCurrentRecord(rs::TRecordBuffer Buffer) override;
  bool IsSequenced() override { return !Filtered(); }
  bool Locate(const std::string& KeyFields, const std::vector<rs::Variant>& KeyValues,
              rs::TLocateOptions Options) override;
  // Exact, case-sensitive search without moving the set: the record found is read into the
  // temporary buffer and the result fields are read from it in the calculated-fields state.
  std::vector<rs::Variant> Lookup(const std::string& KeyFields, const std::vector<rs::Variant>& KeyValues,
                                  const std::string& ResultFields) override;
  bool GetFieldData(const rs::TField& Field, void* Buffer) override;
  void SetFieldData(rs::TField& Field, const void* Buffer) override;

  // The buffer layout (see the top of this file).
  int RecSize() const { return FRecSize; }
  int BufSize() const { return FBufSize; }
  int InfoOfs() const { return FInfoOfs; }
  int BookmarkOfs() const { return FBookmarkOfs; }
  bool CursorOpen() const { return FCursorOpen; }

  // 0: nothing. 1401, 1402, 1403: "Dataset error: " and the code; 1404: "Missing DbfFilename
  // property"; others: "Dataset error: " and GetErrorText(Code). Raised as platform::Exception.
  void CheckResult(int Code);

 protected:
  // By state: browse: none when IsEmptyCursor, else the active buffer; edit, insert and
  // block-read: the active buffer; calc-fields: the calculation buffer; any other: none.
  rs::TRecordBuffer GetActiveRecBuf();
  // A private copy of the active buffer, its restoration, and zero-filling the active buffer
  // (each does nothing without an active buffer).
  virtual void SaveActiveBuffer();
  virtual void RestoreActiveBuffer();
  virtual void ClearActiveBuffer();
  // Called after the fields are bound when the cursor opens, before the layout is computed.
  virtual void FieldsBound() {}

  // Framework hooks.
  void OpenCursor() override;
  void CloseCursor() override;
  bool IsCursorOpen() override { return FCursorOpen; }
  void InternalOpen() override;
  void InternalClose() override;
  rs::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(rs::TRecordBuffer& Buffer) override;
  void ClearCalcFields(rs::TRecordBuffer Buffer) override;
  rs::TGetResult GetRecord(rs::TRecordBuffer Buffer, rs::TGetMode Mode, bool DoCheck) override;
  void GetBookmarkData(rs::TRecordBuffer Buffer, void* Data) override;
  void SetBookmarkData(rs::TRecordBuffer Buffer, const void* Data) override;
  rs::TBookmarkFlag GetBookmarkFlag(rs::TRecordBuffer Buffer) override;
  void SetBookmarkFlag(rs::TRecordBuffer Buffer, rs::TBookmarkFlag Value) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const void* Bookmark) override;
  void InternalSetToRecord(rs::TRecordBuffer Buffer) override;
  void InternalInitRecord(rs::TRecordBuffer Buffer) override;
  void InternalAddRecord(rs::TRecordBuffer Buffer, bool Append) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalRefresh() override;
  bool FindRecord(bool Restart, bool GoForward) override;
  void DoOnNewRecord() override;

  // The record number in a buffer's info area.
  int32_t BufferRecNo(rs::TRecordBuffer Buffer) const;

 private:
  int FRecSize = 0;
  int FBufSize = 0;
  int FInfoOfs = 0;
  int FBookmarkOfs = 0;
  bool FCursorOpen = false;
  std::vector<uint8_t> FSaveBuf;
};

}  // namespace morvane
