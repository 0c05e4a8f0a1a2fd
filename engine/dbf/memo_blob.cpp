// Memo streams: one memo read or written as a byte stream through a blob descriptor, with the
// OEM <-> ANSI conversion of text memos and the record hooks of the table applied to the memo's
// bytes in 512-byte units (counted from the memo's first data byte). A new memo always goes to
// the end of the memo file; its block header (dBASE IV, FoxPro) is written when the stream is
// finished, a dBASE III memo gets its two 0x1A end marks instead. Layouts: memo_file.cpp.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/dbf/dbf_file.h"
#include "engine/dbf/memo.h"
#include "engine/dbf/memo_internal.h"
#include "engine/dbf/workarea.h"
#include "engine/util/errors.h"
#include "engine/util/files.h"
#include "platform/codepage/codepage.h"

namespace morvane {

namespace os = platform::os;
using namespace memo;

namespace {

// Whether the table has a read or write hook. Without either, memo bytes go straight between the
// caller and the file; with one, they pass through 512-byte units aligned on the memo's first data
// byte, so a hook always sees the same unit boundaries.
bool HasHooks(const WorkArea& a) {
  return a.Table.ReadHook != nullptr || a.Table.WriteHook != nullptr;
}

// The first bytes a converting stream reads or writes decide its kind for the rest of the stream;
// later pieces never change it. For example, a first piece holding a byte 0 makes the whole memo
// binary, and none of it is converted.
void Decide(BlobDescriptor& b, const char* p, size_t n) {
  if (b.Convert && b.Kind == MemoTextKind::Undecided)
    b.Kind = LooksLikeText(p, n) ? MemoTextKind::Text : MemoTextKind::Binary;
}

// Releases a descriptor after a failure reported while it was open.
void Fail(MemoControlBlock& m, BlobDescriptor& b, uint16_t code, const char* op) {
  // Block and Copying are saved first because the reset clears them. The descriptor is closed
  // before the report. While copying, the code becomes 30 for any reading operation and 1005 for a
  // write, under the copy's tag.
  const int32_t block = b.Block;
  const bool copying = b.Copying;
  b = BlobDescriptor{};
  if (copying) {
    const bool reading = std::strcmp(op, "WriteBlobStream") != 0;
    ReportMemoError(reading ? 30 : 1005, m.ShownName + " [AppendFrom/CopyTo]");
  } else {
    ReportMemoError(code, StreamDetail(m, block, op));
  }
}

// --- record-hook units -------------------------------------------------------------------------

// Writes the pending unit of a write stream (after the write hook).
bool FlushUnit(WorkArea& a, MemoControlBlock& m, BlobDescriptor& b) {
  // A clean unit, or no unit at all, has nothing to write. The hook works on a copy, so Transfer
  // keeps the untransformed bytes for later writes into the same unit. Dirty is cleared before the
  // write's result is known, so a failed write is not retried.
  if (!b.TransferDirty || b.TransferStart < 0) return true;
  std::vector<char> out(b.Transfer.begin(), b.Transfer.begin() + static_cast<long>(b.TransferFill));
  if (a.Table.WriteHook != nullptr) a.Table.WriteHook(out.data(), out.size());
  const uint64_t at = b.DataStart + static_cast<uint64_t>(b.TransferStart);
  b.TransferDirty = false;
  return os::FileWriteAt(m.File, at, out.data(), out.size()) == static_cast<int64_t>(out.size());
}

// Loads the unit holding data offset Offset (read hook applied). Valid bytes: as far as the file
// and a known length go. False on a read error.
bool LoadUnit(WorkArea& a, MemoControlBlock& m, BlobDescriptor& b, int64_t offset,
              int64_t validLimit) {
  // Rounds the offset down to the unit's first byte: with 512-byte units, offset 1300 gives start
  // 1024.
  const int64_t start = offset / static_cast<int64_t>(kTransferUnit) * static_cast<int64_t>(kTransferUnit);
  // The unit is zero-filled, so bytes past what the file gives read as 0.
  b.Transfer.assign(kTransferUnit, 0);
  int64_t want = static_cast<int64_t>(kTransferUnit);
  // A negative limit means no limit. Otherwise only the bytes below it are read: with limit 1100
  // and start 1024, 76 bytes are read.
  if (validLimit >= 0) want = std::min(want, std::max<int64_t>(validLimit - start, 0));
  int64_t got = 0;
  if (want > 0) {
    got = os::FileReadAt(m.File, b.DataStart + static_cast<uint64_t>(start), b.Transfer.data(),
                         static_cast<size_t>(want));
    if (got < 0) return false;
  }
  // The read hook sees only the bytes actually read.
  if (got > 0 && a.Table.ReadHook != nullptr) a.Table.ReadHook(b.Transfer.data(), static_cast<size_t>(got));
  b.TransferStart = start;
  // TransferFill is the number of valid bytes; GetBytes fails rather than return anything past
  // them.
  b.TransferFill = static_cast<size_t>(got);
  b.TransferDirty = false;
  return true;
}

// Reads N bytes of data from Offset (N already limited to what the file holds).
bool GetBytes(WorkArea& a, MemoControlBlock& m, BlobDescriptor& b, int64_t offset, char* out,
              size_t n, int64_t fileDataEnd) {
  // Succeeds only when all N bytes arrive.
  if (!HasHooks(a)) {
    return os::FileReadAt(m.File, b.DataStart + static_cast<uint64_t>(offset), out, n) ==
           static_cast<int64_t>(n);
  }
  while (n > 0) {
    // A unit is loaded when none is held or the offset lies outside the one held.
    if (b.TransferStart < 0 || offset < b.TransferStart ||
        offset >= b.TransferStart + static_cast<int64_t>(kTransferUnit)) {
      // A known length is clipped to the file's data end. A plain memo of unknown length reads as
      // far as the file goes.
      const int64_t limit = b.Length >= 0 ? std::min(b.Length, fileDataEnd) : fileDataEnd;
      if (!LoadUnit(a, m, b, offset, limit)) return false;
    }
    const size_t in = static_cast<size_t>(offset - b.TransferStart);
    // The offset lies past the valid bytes of its unit, which happens only when the file holds
    // less than the caller expected.
    if (in >= b.TransferFill) return false;
    const size_t take = std::min(n, b.TransferFill - in);
    std::memcpy(out, b.Transfer.data() + in, take);
    out += take;
    offset += static_cast<int64_t>(take);
    n -= take;
  }
  return true;
}

// Writes N bytes of data at Offset.
bool PutBytes(WorkArea& a, MemoControlBlock& m, BlobDescriptor& b, int64_t offset, const char* p,
              size_t n) {
  if (!HasHooks(a)) {
    return os::FileWriteAt(m.File, b.DataStart + static_cast<uint64_t>(offset), p, n) ==
           static_cast<int64_t>(n);
  }
  while (n > 0) {
    if (b.TransferStart < 0 || offset < b.TransferStart ||
        offset >= b.TransferStart + static_cast<int64_t>(kTransferUnit)) {
      // Leaving a unit writes it out before the next one is loaded.
      if (!FlushUnit(a, m, b)) return false;
      // A unit written before (after a seek back) is loaded so that its other bytes stay.
      if (!LoadUnit(a, m, b, offset, b.HighWater)) return false;
    }
    const size_t in = static_cast<size_t>(offset - b.TransferStart);
    // A write stops at the unit's end and the loop continues in the next unit: at offset 500 with
    // 100 bytes to write, 12 bytes go here and 88 into the next unit.
    const size_t take = std::min(n, kTransferUnit - in);
    std::memcpy(b.Transfer.data() + in, p, take);
    // TransferFill only grows, so loaded bytes before the write's offset are written back with the
    // unit.
    b.TransferFill = std::max(b.TransferFill, in + take);
    b.TransferDirty = true;
    p += take;
    offset += static_cast<int64_t>(take);
    n -= take;
  }
  return true;
}

}  // namespace

namespace memo {

// Any byte below 32 other than 9, 10, 13, 15, 20 and 21 marks the data as binary; an empty piece
// counts as text.
bool LooksLikeText(const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 32 && c != 9 && c != 10 && c != 13 && c != 15 && c != 20 && c != 21) return false;
  }
  return true;
}

// A negative block number is read as its absolute value; llabs on 64 bits keeps INT32_MIN from
// overflowing. The shown block is clipped to INT32_MAX.
bool OpenRead(WorkArea& /*a*/, MemoControlBlock& m, BlobDescriptor& b, int32_t block, bool convert) {
  b = BlobDescriptor{};
  b.Convert = convert;
  b.Mode = 1;
  const int64_t n = std::llabs(static_cast<int64_t>(block));
  b.Block = static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
  if (n == 0) {
    // No memo: an empty stream (the header is never read as a memo).
    b.Length = 0;
    b.Open = true;
    return true;
  }
  os::SetLastError(0);
  const int64_t size = MemoFileSize(m);
  // The memo's byte position: block 3 of a 512-byte-block file starts at 1536.
  const uint64_t position = static_cast<uint64_t>(n) * m.BlockSize;
  // Refused with 1003 when the size is unknown, when the block lies before the first data block,
  // or when fewer than two bytes of the file follow its position. The block number is kept for the
  // message.
  if (size < 0 || position < FirstDataPosition(m) || position >= static_cast<uint64_t>(std::max<int64_t>(size - 1, 0))) {
    const int32_t shown = b.Block;
    b = BlobDescriptor{};
    b.Block = shown;
    Fail(m, b, 1003, "CreateBlobDescriptor");
    return false;
  }
  uint8_t head[8] = {};
  // Up to 8 header bytes are read; near the file's end fewer may arrive.
  const int64_t got = os::FileReadAt(m.File, position, head, sizeof head);
  if (got < 0) {
    Fail(m, b, IoCode(30), "CreateBlobDescriptor");
    return false;
  }
  const bool marked = got >= 4 && std::memcmp(head, kUsedBlockMark, 4) == 0;
  // A FoxPro block always has an 8-byte header whose second word holds the data length,
  // big-endian.
  if (IsFoxPro(m)) {
    if (got < 8) {
      Fail(m, b, 1003, "CreateBlobDescriptor");
      return false;
    }
    b.Length = Get32BE(head + 4);
    b.HeaderSize = 8;
  } else if (marked) {
    if (got < 8) {
      Fail(m, b, 1003, "CreateBlobDescriptor");
      return false;
    }
    const uint32_t stored = Get32LE(head + 4);
    // A marked dBASE IV block stores its length including the 8-byte header: 108 gives 100 data
    // bytes, and anything below 8 gives 0.
    b.Length = stored >= 8 ? stored - 8 : 0;
    b.HeaderSize = 8;
  } else {
    b.Length = -1;  // plain text up to the first 0x1A
    b.HeaderSize = 0;
  }
  b.DataStart = position + b.HeaderSize;
  b.Open = true;
  return true;
}

bool OpenWrite(WorkArea& a, MemoControlBlock& m, BlobDescriptor& b, bool convert, const char* tag,
               int64_t knownSize) {
  (void)a;
  b = BlobDescriptor{};
  uint64_t position = 0;
  // A dBASE III memo has no block header; other types reserve 8 bytes before the data, which
  // FinishStream fills.
  const uint32_t headerSize = IsDbase3(m) ? 0 : 8;
  // With a known size, the write is refused with 1004 when the free disk space is smaller than the
  // memo.
  if (knownSize > 0 && static_cast<uint64_t>(DiskFreeKB(m.FileName)) * 1024 <
                          static_cast<uint64_t>(knownSize)) {
    ReportError(1004, m.ShownName + " [" + tag + "]");
    return false;
  }
  if (knownSize > 0 && IsDbase4(m)) {
    // With its size known a memo may take a free group of the chain.
    if (!LockMemo()) {
      ReportError(1017, m.ShownName + " [" + tag + "]");
      return false;
    }
    const uint64_t bytes = static_cast<uint64_t>(knownSize) + headerSize;
    // Rounds up to whole blocks: 1000 bytes of text plus the 8-byte header need 2 blocks of 512.
    const uint64_t blocks = (bytes + m.BlockSize - 1) / m.BlockSize;
    // A result of 0 leaves position 0, so the memo goes to the file's end.
    if (blocks <= 0xFFFFFFFFu) position = uint64_t{TakeFromFreeChain(m, static_cast<uint32_t>(blocks))} * m.BlockSize;
  }
  if (position == 0) position = LockMemoPadAndSeekEOF(tag);
  // Position 0 means the padding and seek failed.
  if (position == 0) return false;
  b.Mode = 2;
  b.Convert = convert;
  b.Block = static_cast<int32_t>(std::min<uint64_t>(position / m.BlockSize, INT32_MAX));
  b.HeaderSize = static_cast<uint8_t>(headerSize);
  b.DataStart = position + headerSize;
  // A write stream has no length limit; WriteStream caps writes only when Length is 0 or more.
  b.Length = -1;
  b.Open = true;
  return true;
}

int32_t ReadStream(WorkArea& a, MemoControlBlock& m, BlobDescriptor& b, void* buffer,
                   int32_t count) {
  // Returns 0 without a report for a closed or writing stream, a count of 0 or less, or a null
  // buffer.
  if (!b.Open || b.Mode != 1 || count <= 0 || buffer == nullptr) return 0;
  os::SetLastError(0);
  const int64_t size = MemoFileSize(m);
  if (size < 0) {
    Fail(m, b, IoCode(30), "ReadBlobStream");
    return 0;
  }
  // The bytes the file holds from the memo's first data byte onward.
  const int64_t fileDataEnd = std::max<int64_t>(size - static_cast<int64_t>(b.DataStart), 0);
  int64_t n = std::min<int64_t>(count, std::max<int64_t>(fileDataEnd - b.Position, 0));
  // With a known length, the read stops at the memo's end: for Length 100, Position 80 and count
  // 512, 20 bytes are read.
  if (b.Length >= 0) n = std::min(n, std::max<int64_t>(b.Length - b.Position, 0));
  char* out = static_cast<char*>(buffer);
  int64_t done = 0;
  while (done < n) {
    const size_t piece = static_cast<size_t>(std::min<int64_t>(n - done, kPieceSize));
    if (!GetBytes(a, m, b, b.Position + done, out + done, piece, fileDataEnd)) {
      Fail(m, b, IoCode(30), "ReadBlobStream");
      return 0;
    }
    if (b.Length < 0) {
      // A plain memo ends at its first 0x1A (when copying also at a 0 byte).
      const char* from = out + done;
      const char* end = from + piece;
      const char* mark = std::find_if(from, end, [&](char c) {
        return static_cast<uint8_t>(c) == kEndOfText || (b.ZeroEndsText && c == 0);
      });
      // The end mark is not delivered. Fixing Length makes later reads return 0 and gives a seek
      // from the end its target.
      if (mark != end) {
        done += mark - from;
        b.Length = b.Position + done;
        break;
      }
    }
    done += static_cast<int64_t>(piece);
  }
  // Conversion runs after the end-mark search, so the search sees the bytes as stored.
  Decide(b, out, static_cast<size_t>(done));
  if (b.Kind == MemoTextKind::Text) platform::codepage::OemToAnsiBuffer(out, static_cast<size_t>(done));
  b.Position += done;
  return static_cast<int32_t>(done);
}

// Returns the bytes taken from the caller, or 0 after a failure that closes the stream.
int32_t WriteStream(WorkArea& a, MemoControlBlock& m, BlobDescriptor& b, const void* buffer,
                    int32_t count) {
  if (!b.Open || b.Mode != 2 || count <= 0 || buffer == nullptr) return 0;
  int64_t n = count;
  if (b.Length >= 0) n = std::min(n, std::max<int64_t>(b.Length - b.Position, 0));
  const char* in = static_cast<const char*>(buffer);
  if (IsDbase3(m) && std::memchr(in, kEndOfText, static_cast<size_t>(n)) != nullptr) {
    // Every dBASE III reader ends the memo at its first 0x1A: the rest would be lost without a
    // word. The memo is not written.
    const bool copying = b.Copying;
    b = BlobDescriptor{};
    ReportMemoError(1005, m.ShownName + ": a dBASE III memo cannot hold the byte 0x1A, which ends "
                                        "the memo there; the memo was not written [" +
                              (copying ? "AppendFrom/CopyTo" : "WriteBlobStream") + "]");
    return 0;
  }
  std::vector<char> piece;
  int64_t done = 0;
  os::SetLastError(0);
  while (done < n) {
    const size_t size = static_cast<size_t>(std::min<int64_t>(n - done, kPieceSize));
    Decide(b, in + done, size);
    const char* bytes = in + done;
    // Text is converted in a copy; the caller's buffer stays as it was.
    if (b.Kind == MemoTextKind::Text) {
      piece.assign(in + done, in + done + size);
      platform::codepage::AnsiToOemBuffer(piece.data(), size);
      bytes = piece.data();
    }
    if (!PutBytes(a, m, b, b.Position, bytes, size)) {
      Fail(m, b, IoCode(29), "WriteBlobStream");
      return 0;
    }
    b.Position += static_cast<int64_t>(size);
    // The furthest byte written. It limits the loading of units rewritten after a seek back, and
    // it is the end of a write stream for SeekStream.
    b.HighWater = std::max(b.HighWater, b.Position);
    done += static_cast<int64_t>(size);
  }
  return static_cast<int32_t>(done);
}

// Origin 0 counts from the start, 1 from the position and 2 from the end; any other origin keeps
// the position. A negative target becomes 0, while a target past the end is kept.
int64_t SeekStream(WorkArea& a, MemoControlBlock& m, BlobDescriptor& b, int64_t offset,
                   int origin) {
  if (!b.Open) return 0;
  int64_t target = 0;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = b.Position + offset; break;
    case 2: {
      int64_t length = b.Length;
      // A plain memo being read has no known length, so the stream reads on to its end mark and
      // then returns to the saved position.
      if (length < 0 && b.Mode == 1) {
        // Read through to the end mark, then come back.
        const int64_t saved = b.Position;
        std::vector<char> scratch(static_cast<size_t>(kPieceSize));
        while (b.Open && b.Length < 0 &&
               ReadStream(a, m, b, scratch.data(), kPieceSize) > 0) {
        }
        // A read failure has closed the descriptor.
        if (!b.Open) return 0;
        // Without an end mark, the end is where the file's data ran out.
        length = b.Length >= 0 ? b.Length : b.Position;
        b.Position = saved;
      }
      if (length < 0) length = b.HighWater;
      target = length + offset;
      break;
    }
    default: target = b.Position; break;
  }
  b.Position = std::max<int64_t>(target, 0);
  return b.Position;
}

void FinishStream(WorkArea& a, MemoControlBlock& m, BlobDescriptor& b) {
  if (b.Open && b.Mode == 2) {
    os::SetLastError(0);
    // The memo ends at the current position, not at HighWater, so after a seek back the bytes
    // beyond the position are not counted.
    const int64_t length = b.Position;
    bool ok = true;
    if (length > 0 && IsDbase3(m)) {
      // What every dBASE III reader expects: the text, then two end marks; no block header.
      const char marks[2] = {static_cast<char>(kEndOfText), static_cast<char>(kEndOfText)};
      // The marks go through PutBytes so that the write hook transforms them with the text.
      ok = PutBytes(a, m, b, length, marks, sizeof marks);
    }
    // The last unit is written before the header, which is written only when everything before it
    // succeeded.
    ok = ok && FlushUnit(a, m, b);
    if (ok && length > 0 && !IsDbase3(m)) {
      uint8_t head[8];
      if (IsFoxPro(m)) {
        Put32BE(head, 1);
        Put32BE(head + 4, static_cast<uint32_t>(std::min<int64_t>(length, UINT32_MAX)));
      } else {
        std::memcpy(head, kUsedBlockMark, 4);
        Put32LE(head + 4, static_cast<uint32_t>(std::min<int64_t>(length + 8, UINT32_MAX)));
      }
      // The header bypasses the write hook. A FoxPro header holds 1 and the data length
      // big-endian; a dBASE IV header holds the mark and the length plus 8, little-endian: 100
      // bytes are stored as 108.
      ok = os::FileWriteAt(m.File, b.DataStart - 8, head, sizeof head) == 8;
    }
    if (!ok) {
      Fail(m, b, IoCode(29), "WriteBlobStream");
      return;
    }
    // The descriptor is closed before the memo header is updated.
    b = BlobDescriptor{};
    if (length > 0) {
      // The header's next free block tells other programs where their next memo goes.
      UpdateMemoHeader();
      if (Errors.DbfError == 0) FlushFile(m.File);
    } else if (!UnlockMemo()) {
      ReportError(1018, m.ShownName + " [DestroyBlobDescriptor]");
    }
    return;
  }
  b = BlobDescriptor{};
}

bool ReadAll(WorkArea& a, MemoControlBlock& m, BlobDescriptor& b, std::string& text) {
  text.clear();
  std::vector<char> piece(static_cast<size_t>(kPieceSize));
  for (;;) {
    // Each read starts from a cleared error, so a failure inside ReadStream shows. After a
    // successful read the earlier error is restored, so the call does not hide it.
    const uint16_t before = Errors.DbfError;
    Errors.DbfError = 0;
    const int32_t got = ReadStream(a, m, b, piece.data(), kPieceSize);
    if (Errors.DbfError != 0) return false;
    Errors.DbfError = before;
    if (got <= 0) break;
    text.append(piece.data(), static_cast<size_t>(got));
  }
  return true;
}

}  // namespace memo

// Mode 1 opens memo Block for reading and mode 2 a new memo at the file's end. Returns the memo's
// block number, or 0 after a failure.
int32_t CreateBlobDescriptor(bool convert, int32_t block, uint8_t mode) {
  Errors.DbfError = 0;
  WorkArea* a = CheckInUse("CreateBlobDescriptor");
  if (a == nullptr) return 0;
  MemoControlBlock* m = CurrentMemo("CreateBlobDescriptor");
  if (m == nullptr) return 0;
  // A stream still open is finished first, so that its memo is complete and the lock released.
  if (m->Blob.Open) FinishStream(*a, *m, m->Blob);
  if (mode == 1) {
    if (!OpenRead(*a, *m, m->Blob, block, convert)) return 0;
  } else if (mode == 2) {
    if (!OpenWrite(*a, *m, m->Blob, convert, "CreateBlobDescriptor", -1)) return 0;
  } else {
    ReportError(220, "Invalid mode " + std::to_string(mode) + " [CreateBlobDescriptor]");
    return 0;
  }
  return m->Blob.Block;
}

// No work area, or no memo file, gives 0 without a report.
int32_t ReadBlobStream(void* buffer, int32_t count) {
  WorkArea* a = CurrentWorkArea();
  if (a == nullptr || a->Memo == nullptr) return 0;
  return ReadStream(*a, *a->Memo, a->Memo->Blob, buffer, count);
}

int32_t WriteBlobStream(const void* buffer, int32_t count) {
  WorkArea* a = CurrentWorkArea();
  if (a == nullptr || a->Memo == nullptr) return 0;
  return WriteStream(*a, *a->Memo, a->Memo->Blob, buffer, count);
}

int64_t SeekBlobStream(int64_t offset, int origin) {
  WorkArea* a = CurrentWorkArea();
  if (a == nullptr || a->Memo == nullptr) return 0;
  return SeekStream(*a, *a->Memo, a->Memo->Blob, offset, origin);
}

void DestroyBlobDescriptor() {
  WorkArea* a = CheckInUse("DestroyBlobDescriptor");
  if (a == nullptr) return;
  MemoControlBlock* m = CurrentMemo("DestroyBlobDescriptor");
  if (m == nullptr) return;
  FinishStream(*a, *m, m->Blob);
}

// Empty text writes nothing and returns 0. Passing the size lets a dBASE IV memo reuse a free
// group of blocks and lets the disk space be checked first.
int32_t WriteMemoText(std::string_view text, bool convert) {
  Errors.DbfError = 0;
  WorkArea* a = CheckInUse("WriteMemoText");
  if (a == nullptr) return 0;
  MemoControlBlock* m = CurrentMemo("WriteMemoText");
  if (m == nullptr || text.empty()) return 0;
  BlobDescriptor b;
  if (!OpenWrite(*a, *m, b, convert, "WriteMemoText", static_cast<int64_t>(text.size())))
    return 0;
  const int32_t block = b.Block;
  size_t done = 0;
  while (done < text.size()) {
    const int32_t piece = static_cast<int32_t>(std::min<size_t>(text.size() - done, kPieceSize));
    // A short write has already reported its failure and closed the local descriptor.
    if (WriteStream(*a, *m, b, text.data() + done, piece) != piece) return 0;
    done += static_cast<size_t>(piece);
  }
  FinishStream(*a, *m, b);
  // The block is returned only when the stream's finish, including the header update, raised no
  // error.
  return Errors.DbfError == 0 ? block : 0;
}

bool ReadMemoText(int32_t block, std::string& text) {
  text.clear();
  WorkArea* a = CurrentWorkArea();
  if (a == nullptr || a->Memo == nullptr || block == 0) return false;
  BlobDescriptor b;
  // A local descriptor leaves any blob stream the area has open untouched; conversion follows the
  // table's OEM translation.
  if (!OpenRead(*a, *a->Memo, b, block, a->Table.OemTranslation)) return false;
  const bool ok = ReadAll(*a, *a->Memo, b, text);
  if (!ok) text.clear();
  return ok;
}

}  // namespace morvane
