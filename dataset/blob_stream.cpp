// The memo field stream over the work area's blob descriptor (contracts in dataset/blob_stream.h).
#include "dataset/blob_stream.h"

#include <cstring>

#include "engine/dbf/memo.h"

namespace morvane {

TXqBlobStream::TXqBlobStream(rs::TField& field, rs::TBlobStreamMode mode, bool translateOem)
    : owner_(dynamic_cast<TXqDataSet&>(*field.DataSet())), field_(field), mode_(mode) {
  owner_.DirectOpenClose(true);
  if (mode_ != rs::TBlobStreamMode::bmRead) {
    // The new block number is kept in the active buffer until the stream closes; entering the
    // edit state afterwards would read the record again over it.
    const rs::TDataSetState s = owner_.State();
    if (s != rs::TDataSetState::dsEdit && s != rs::TDataSetState::dsInsert) owner_.Edit();
  }
  owner_.SelectArea("CreateBlobStream");
  uint8_t* slot = BlockSlot();
  if (slot == nullptr) return;
  int32_t block = 0;
  std::memcpy(&block, slot, sizeof block);
  if (mode_ == rs::TBlobStreamMode::bmRead) {
    CreateBlobDescriptor(translateOem, block, 1);
  } else {
    block = CreateBlobDescriptor(translateOem, block, 2);
    std::memcpy(slot, &block, sizeof block);
  }
}

uint8_t* TXqBlobStream::BlockSlot() const {
  if (field_.FieldNo() < 1) return nullptr;
  return owner_.FieldBytes(owner_.ActiveBuffer(), field_.FieldNo());
}

int32_t TXqBlobStream::Read(void* buffer, int32_t count) {
  owner_.SelectArea("ReadBlobStream");
  return ReadBlobStream(buffer, count);
}

int32_t TXqBlobStream::Write(const void* buffer, int32_t count) {
  owner_.SelectArea("WriteBlobStream");
  const int32_t n = WriteBlobStream(buffer, count);
  if (n > 0) modified_ = true;
  return n;
}

int64_t TXqBlobStream::Seek(int64_t offset, int origin) {
  owner_.SelectArea("SeekBlobStream");
  return SeekBlobStream(offset, origin);
}

TXqBlobStream::~TXqBlobStream() {
  try {
    owner_.SelectArea("DestroyBlobStream");
    if (mode_ != rs::TBlobStreamMode::bmRead) {
      uint8_t* slot = BlockSlot();
      int32_t block = 0;
      if (slot != nullptr) std::memcpy(&block, slot, sizeof block);
      if (!modified_ && block != 0) {
        block = 0;
        std::memcpy(slot, &block, sizeof block);
        modified_ = true;
      }
      owner_.PutActiveToEngine();
    }
    owner_.SelectArea("DestroyBlobStream");
    DestroyBlobDescriptor();
    if (modified_) {
      try {
        owner_.DataEvent(rs::TDataEvent::deFieldChange, &field_);
      } catch (...) {
        owner_.InternalHandleException();
      }
    }
    owner_.DirectOpenClose(false);
  } catch (...) {
    // A destructor cannot pass a failure on: the application's handler shows it.
    owner_.InternalHandleException();
  }
}

}  // namespace morvane
