// TXqBlobStream: the stream the record-set framework gets for a memo field of a table component.
// It moves the memo's text between the caller and the table's memo file through the work area's
// blob descriptor (engine/dbf/memo.h), translating between the OEM and ANSI code pages when asked.
// A write stream makes a new memo; closing it stores the memo's block number in the record (block
// 0 when nothing was written: the memo becomes empty), which the caller then posts.
#pragma once

#include <cstdint>

#include "dataset/ucommon.h"

namespace morvane {

class TXqBlobStream : public rs::TStream {
 public:
  // Field: a memo field of an open TXqDataSet. Write modes put the set into edit state first.
  // Reports 1103 "DataSet must be active. <name>" (and raises) when the set is closed.
  TXqBlobStream(rs::TField& Field, rs::TBlobStreamMode Mode, bool TranslateOem);
  ~TXqBlobStream() override;
  TXqBlobStream(const TXqBlobStream&) = delete;
  TXqBlobStream& operator=(const TXqBlobStream&) = delete;

  int32_t Read(void* Buffer, int32_t Count) override;
  int32_t Write(const void* Buffer, int32_t Count) override;
  // Origin 0 start, 1 current, 2 end; the new position.
  int64_t Seek(int64_t Offset, int Origin) override;
  bool Modified() const { return modified_; }

 private:
  // The field's memo block number in the owner's active record buffer (null: no bytes).
  uint8_t* BlockSlot() const;

  TXqDataSet& owner_;
  rs::TField& field_;
  rs::TBlobStreamMode mode_;
  bool modified_ = false;
};

}  // namespace morvane
