// Building index files: MakeIndex (a new file with one or more tags), AddIndexTag (one tag: read
// the table straight from its file in chunks, compute the keys, sort them in runs, write full
// pages bottom-up, then the tag header page and the tag table entry), IndexOn, MakeIndexAndSet,
// Reindex and the progress procedure.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "engine/dbf/locks.h"
#include "engine/index/build_runs.h"
#include "engine/index/index_errors.h"
#include "engine/index/index_internal.h"
#include "engine/index/xqndx.h"
#include "engine/util/errors.h"
#include "engine/util/files.h"
#include "engine/util/texts.h"

namespace morvane {

namespace os = platform::os;

namespace {

constexpr size_t kChunkBytes = 32756;        // table bytes read at a time (whole records)
constexpr size_t kWritePages = 63;           // pages collected before one write

// The file MakeIndex has open for AddIndexTag.
struct BuildFile {
  bool Active = false;
  os::Handle File = os::kInvalidHandle;
  std::string FileName;
  std::array<uint8_t, mdx::kHeaderSize> Header{};
  bool HeaderChanged = false;
};
BuildFile Build;

// A failure of the tag being built: its code and message, reported once with " [AddIndexTag()]".
struct TagError {
  uint16_t Code;
  std::string Message;
};

// Collects pages and appends them at the end of the index file in writes of 63 pages; the
// block of each page is its place in the file. Keeps one page under construction per level.
class TreeWriter {
 public:
  TreeWriter(os::Handle File, int64_t FileSize, const IndexTag& Tag)
      : file_(File), tag_(Tag), firstBlock_(static_cast<uint32_t>(FileSize / mdx::kBlockSize)),
        nextBlock_(firstBlock_) {
    buffer_.reserve(kWritePages * mdx::kPageSize);
    levels_.emplace_back();
  }

  // Appends an entry in ascending order. False after a failed write (reported).
  bool Add(const uint8_t* Key, uint32_t Record) {
    if (tag_.Unique && havePrevious_ && tag_.Compare(Key, previous_.data(), tag_.KeyLength) == 0)
      return true;
    std::memcpy(previous_.data(), Key, tag_.KeyLength);
    havePrevious_ = true;
    Page& leaf = levels_[0];
    if (leaf.Count == tag_.MaxKeys) {
      uint32_t block;
      if (!WriteLevel(0, 0, block)) return false;
      if (!PushUp(1, block, lastKeyOfLeaf_.data())) return false;
    }
    Append(levels_[0], Record, Key);
    std::memcpy(lastKeyOfLeaf_.data(), Key, tag_.KeyLength);
    return true;
  }

  // Writes the open pages from the leaf upwards; Root receives the block of the last one.
  bool Finish(uint32_t& Root) {
    uint32_t last;
    if (!WriteLevel(0, 0, last)) return false;
    for (size_t level = 1; level < levels_.size(); ++level) {
      if (levels_[level].Count == 0) continue;
      if (!WriteLevel(level, last, last)) return false;
    }
    if (!Flush()) return false;
    Root = last;
    return true;
  }

 private:
  struct Page {
    std::array<uint8_t, mdx::kPageSize> Bytes{};
    size_t Count = 0;
  };

  void Append(Page& P, uint32_t Pointer, const uint8_t* Key) {
    uint8_t* item = P.Bytes.data() + mdx::kPageItemsOffset + P.Count * tag_.ItemLength;
    mdx::Put32(item, Pointer);
    std::memcpy(item + 4, Key, tag_.KeyLength);
    ++P.Count;
  }

  // A full branch takes the child as its trailing pointer, is written, and its item goes up.
  bool PushUp(size_t Level, uint32_t Child, const uint8_t* Key) {
    if (levels_.size() <= Level) levels_.emplace_back();
    if (levels_[Level].Count == tag_.MaxKeys) {
      uint32_t block;
      if (!WriteLevel(Level, Child, block)) return false;
      return PushUp(Level + 1, block, Key);
    }
    Append(levels_[Level], Child, Key);
    return true;
  }

  // Writes level L's page with Trailing after its last item and clears it.
  bool WriteLevel(size_t L, uint32_t Trailing, uint32_t& Block) {
    Page& p = levels_[L];
    mdx::Put16(p.Bytes.data(), static_cast<uint32_t>(p.Count));
    mdx::Put32(p.Bytes.data() + mdx::kPageItemsOffset + p.Count * tag_.ItemLength, Trailing);
    Block = nextBlock_;
    nextBlock_ += 2;
    buffer_.insert(buffer_.end(), p.Bytes.begin(), p.Bytes.end());
    p = Page{};
    return buffer_.size() < kWritePages * mdx::kPageSize || Flush();
  }

  bool Flush() {
    if (buffer_.empty()) return true;
    const uint64_t offset = uint64_t{writtenBlock()} * mdx::kBlockSize;
    const int64_t put = os::FileWriteAt(file_, offset, buffer_.data(), buffer_.size());
    if (put != static_cast<int64_t>(buffer_.size())) {
      const uint32_t code = os::LastError();
      ReportError(static_cast<uint16_t>(code != 0 ? code : 101), "Error writing index file [MakeIndex]");
      return false;
    }
    flushedPages_ += buffer_.size() / mdx::kPageSize;
    buffer_.clear();
    return true;
  }

  uint32_t writtenBlock() const { return firstBlock_ + static_cast<uint32_t>(flushedPages_ * 2); }

  os::Handle file_;
  const IndexTag& tag_;
  uint32_t firstBlock_;
  uint32_t nextBlock_;
  size_t flushedPages_ = 0;
  std::vector<uint8_t> buffer_;
  std::vector<Page> levels_;  // [0] is the leaf
  std::array<uint8_t, mdx::kMaxKeyLength + 1> previous_{};
  std::array<uint8_t, mdx::kMaxKeyLength + 1> lastKeyOfLeaf_{};
  bool havePrevious_ = false;
};

// Calls the progress procedure at most ProgressSteps times per tag.
class Progress {
 public:
  explicit Progress(int64_t Records)
      : steps_(IndexBuildSettings.ProgressProc != nullptr ? IndexBuildSettings.ProgressSteps : 0),
        interval_(steps_ > 0 ? std::max<int64_t>(2 * (Records / steps_), 2) : 0) {}
  void Tick(int64_t Count) {
    if (interval_ > 0 && Count % interval_ == 0 && made_ < steps_) Call();
  }
  void Rest() {
    while (made_ < steps_) Call();
  }

 private:
  void Call() {
    ++made_;
    IndexBuildSettings.ProgressProc();
  }
  int steps_;
  int64_t interval_;
  int made_ = 0;
};

// Builds the tree of tag T over the current area's table; the root's block, or throws TagError
// (the failure already reported when Code is 0).
uint32_t BuildTree(WorkArea& A, IndexTag& T) {
  DbfControlBlock& table = A.Table;
  RefreshRecCount();
  const int64_t records = std::max<int32_t>(table.RecordCount, 0);
  const size_t entry = T.KeyLength + 4u;

  // Disk space: the run file plus every level's pages plus the tag header page.
  int64_t levels = 2;
  for (int64_t n = records; n > 0; n /= T.MaxKeys) ++levels;
  int64_t needed = static_cast<int64_t>(entry) * records + 1024;
  {
    int64_t n = records;
    for (int64_t i = 1; i <= levels; ++i) {
      n /= T.MaxKeys;
      needed += 1024 * n;
    }
  }
  const std::string folder = SplitPath(Build.FileName).Dir;
  const int64_t freeKb = DiskFreeKB(folder);
  if (freeKb < needed / 1024)
    throw TagError{227, "Available disk space: " + std::to_string(freeKb) + " KBytes;" + "needed: " +
                            std::to_string(needed / 1024) + " KBytes [MakeIndex]"};

  Progress progress(records);
  ndx::RunSorter sorter(T.KeyLength, T.Compare, IndexBuildSettings.RunEntries);
  std::array<uint8_t, mdx::kMaxKeyLength + 1> key{};
  {
    // The record buffer and number follow the record being read, and are restored afterwards.
    const std::vector<char> savedRecord = table.RecordBuffer;
    const int32_t savedNumber = table.CurrentRecord;
    struct Restore {
      DbfControlBlock& t;
      const std::vector<char>& record;
      int32_t number;
      ~Restore() {
        t.RecordBuffer = record;
        t.CurrentRecord = number;
      }
    } restore{table, savedRecord, savedNumber};

    const size_t length = table.RecordLength;
    const size_t perChunk = std::max<size_t>(kChunkBytes / std::max<size_t>(length, 1), 1);
    std::vector<char> chunk(perChunk * length);
    for (int64_t first = 1; first <= records; first += static_cast<int64_t>(perChunk)) {
      const size_t count = static_cast<size_t>(std::min<int64_t>(perChunk, records - first + 1));
      const uint64_t offset = table.HeaderLength + static_cast<uint64_t>(first - 1) * length;
      const int64_t got = os::FileReadAt(table.File, offset, chunk.data(), count * length);
      if (got != static_cast<int64_t>(count * length)) {
        const uint32_t code = got < 0 ? os::LastError() : 213;
        throw TagError{static_cast<uint16_t>(code != 0 ? code : 213),
                       "Error reading " + table.FileName + " [MakeIndex]"};
      }
      TranslateRecord(TranslateDirection::FromDisk, table.OemTranslation, table.ReadHook,
                      count * length, length, chunk.data());
      for (size_t i = 0; i < count; ++i) {
        const int64_t r = first + static_cast<int64_t>(i);
        progress.Tick(r);
        std::memcpy(table.RecordBuffer.data(), chunk.data() + i * length, length);
        table.CurrentRecord = static_cast<int32_t>(r);
        if (T.HasFor()) {
          if (!ndx::SatisfiesFor(T)) continue;
          T.ForSeen = true;
        }
        ndx::BuildKey(A, T, key.data());
        if (!sorter.Add(key.data(), static_cast<uint32_t>(r))) throw TagError{0, ""};
      }
    }
  }
  if (!sorter.Finish()) throw TagError{0, ""};

  TreeWriter writer(Build.File, os::FileSize(Build.File), T);
  const uint8_t* k;
  uint32_t r;
  int64_t taken = 0;
  while (sorter.Next(k, r)) {
    progress.Tick(++taken);
    if (!writer.Add(k, r)) throw TagError{0, ""};
  }
  if (sorter.Failed()) throw TagError{0, ""};
  progress.Rest();
  uint32_t root = 0;
  if (!writer.Finish(root)) throw TagError{0, ""};
  return root;
}

// The tag header page of a built tag.
void MakeTagHeader(const IndexTag& T, const IndexTagDef& Def, char Type, uint32_t Root,
                   const std::string& KeyText, const std::string& ForText, uint8_t* Page) {
  std::memset(Page, 0, mdx::kPageSize);
  mdx::Put32(Page + mdx::kAncRoot, Root);
  Page[mdx::kAncFormat] = static_cast<uint8_t>(mdx::kFormatBase | (Def.Descending ? mdx::kFormatDescending : 0) |
                                               (Def.Unique ? mdx::kFormatUnique : 0));
  Page[mdx::kAncKeyType] = static_cast<uint8_t>(Type);
  mdx::Put16(Page + mdx::kAncKeyLength, T.KeyLength);
  mdx::Put16(Page + mdx::kAncMaxKeys, T.MaxKeys);
  mdx::Put16(Page + mdx::kAncDateFlag, Type == 'D' ? 1 : 0);
  mdx::Put16(Page + mdx::kAncItemLength, T.ItemLength);
  Page[mdx::kAncUnique] = Def.Unique ? 1 : 0;
  mdx::PutFieldText(Page + mdx::kAncKeyExpr, mdx::kMaxExprText + 1, KeyText);
  Page[mdx::kAncHasFor] = ForText.empty() ? 0 : 1;
  Page[mdx::kAncForSeen] = T.ForSeen ? 1 : 0;
  mdx::PutFieldText(Page + mdx::kAncForExpr, mdx::kMaxExprText + 1, ForText);
}

// Enters the tag in the tag table (replacing a tag of the same name) and rebuilds the name tree.
void EnterTag(const std::string& Name, uint32_t HeaderBlock, char Type, uint32_t Root) {
  uint8_t* h = Build.Header.data();
  std::array<uint8_t, mdx::kTagNameLength> name{};
  std::memcpy(name.data(), Name.data(), std::min(Name.size(), name.size() - 1));
  int count = h[mdx::kHdrTagCount];
  for (int k = 1; k <= count; ++k) {
    if (std::memcmp(mdx::TagEntry(h, k) + mdx::kTagName, name.data(), name.size()) != 0) continue;
    if (k != count) std::memcpy(mdx::TagEntry(h, k), mdx::TagEntry(h, count), mdx::kTagEntrySize);
    std::memset(mdx::TagEntry(h, count), 0, mdx::kTagEntrySize);
    --count;
    break;
  }
  ++count;
  uint8_t* e = mdx::TagEntry(h, count);
  std::memset(e, 0, mdx::kTagEntrySize);
  mdx::Put32(e + mdx::kTagHeaderBlock, HeaderBlock);
  std::memcpy(e + mdx::kTagName, name.data(), name.size());
  e[mdx::kTagTwo] = 2;
  e[mdx::kTagKeyType] = static_cast<uint8_t>(Type);
  h[mdx::kHdrTagCount] = static_cast<uint8_t>(count);
  mdx::RebuildNameTree(h);
  mdx::Put32(h + mdx::kHdrBlockCounter, Root + 2);
  Build.HeaderChanged = true;
}

bool TagAlreadyListed(const std::string& Name) {
  const uint8_t* h = Build.Header.data();
  for (int k = 1; k <= h[mdx::kHdrTagCount]; ++k)
    if (mdx::TagNameOf(h, k) == Name) return true;
  return false;
}

// A tag definition made ready to build: its texts as they will be stored, its key expression
// and FOR condition compiled, its key type, length and page geometry known. Preparing writes
// nothing, so that every definition of a build is checked before any file is touched.
struct PreparedTag {
  IndexTagDef Def;      // descending and unique as given
  std::string Name;     // upper case, at most 10 characters
  std::string KeyText;  // at most 220 characters
  std::string ForText;  // trailing blanks removed; empty: none
  char Type = 'C';
  IndexTag Tag;         // comparison, lengths, compiled expressions

  PreparedTag() = default;
  ~PreparedTag() {
    if (CurrentKeyExpr == Tag.KeyExpr) CurrentKeyExpr = nullptr;
    ndx::FreeTag(Tag);
  }
  PreparedTag(const PreparedTag&) = delete;
  PreparedTag& operator=(const PreparedTag&) = delete;
};

// Compiles and checks Def for the current area: null after a reported failure (" [AddIndexTag()]"
// after the message, as when the tag fails while it is built).
std::unique_ptr<PreparedTag> PrepareTag(const IndexTagDef& Def) {
  Errors.DbfError = 0;
  auto p = std::make_unique<PreparedTag>();
  p->Def = Def;
  p->Name = UpperText(Def.TagName.substr(0, std::min<size_t>(Def.TagName.size(), 10)));
  p->KeyText = Def.KeyExpr.substr(0, std::min<size_t>(Def.KeyExpr.size(), mdx::kMaxExprText));
  p->ForText = TrimRight(Def.ForCond.substr(0, std::min<size_t>(Def.ForCond.size(), mdx::kMaxExprText)));
  IndexTag& tag = p->Tag;
  tag.Name = p->Name;
  const auto fail = [&](uint16_t Code, const std::string& Message) -> std::unique_ptr<PreparedTag> {
    if (Code != 0) ReportError(Code, Message + " [AddIndexTag()]");
    return nullptr;
  };
  if (!p->ForText.empty()) {
    const int code = CheckCondition(p->ForText);
    if (code != 0) return fail(static_cast<uint16_t>(code), "Invalid FOR expression for " + p->Name);
  }
  // The texts are compiled as they are stored, and as SetIndexTo compiles them again: whatever
  // builds here also opens.
  tag.KeyExpr = AssignExpr(p->KeyText);
  if (tag.KeyExpr == nullptr) return nullptr;  // reported by the compiler
  switch (tag.KeyExpr->ResultType) {
    case 'C': p->Type = 'C'; tag.Compare.Kind = mdx::KeyKind::Text; tag.CKey = true; break;
    case 'N': p->Type = 'N'; tag.Compare.Kind = mdx::KeyKind::Decimal; break;
    case 'D': p->Type = 'D'; tag.Compare.Kind = mdx::KeyKind::Double; break;
    default: return fail(254, "Wrong parser return type");
  }
  tag.Compare.Descending = Def.Descending;
  tag.Unique = Def.Unique;
  tag.Decimals = tag.KeyExpr->ResultDecimals;
  size_t length = p->Type == 'N' ? 12 : 8;
  if (tag.CKey) {
    if (EvaluateExpr(tag.KeyExpr) == nullptr) return nullptr;  // reported by the evaluator
    length = ResultText(tag.KeyExpr).size();
  }
  if (length < 1 || length > mdx::kMaxKeyLength) return fail(266, "Incorrect key length: Must be 1 to 100.");
  tag.KeyLength = static_cast<uint16_t>(length);
  tag.ItemLength = static_cast<uint16_t>(mdx::ItemLength(length));
  tag.MaxKeys = static_cast<uint16_t>(mdx::MaxKeysPerPage(tag.ItemLength));
  if (!p->ForText.empty()) {
    tag.ForExpr = AssignExpr(p->ForText);
    if (tag.ForExpr == nullptr) return nullptr;
  }
  return p;
}

// Builds a prepared tag into the file MakeIndex has open: the tree, the tag header page and the
// tag table entry. False after a reported failure.
bool BuildPrepared(WorkArea& A, PreparedTag& P) {
  Errors.DbfError = 0;
  IndexTag& tag = P.Tag;
  tag.ForSeen = false;
  CurrentKeyExpr = tag.KeyExpr;
  struct Forget {
    ~Forget() { CurrentKeyExpr = nullptr; }
  } forget;
  try {
    const uint32_t root = BuildTree(A, tag);
    std::array<uint8_t, mdx::kPageSize> page{};
    MakeTagHeader(tag, P.Def, P.Type, root, P.KeyText, P.ForText, page.data());
    const int64_t size = os::FileSize(Build.File);
    if (size < 0 || os::FileWriteAt(Build.File, static_cast<uint64_t>(size), page.data(), page.size()) !=
                        static_cast<int64_t>(page.size())) {
      const uint32_t code = os::LastError();
      throw TagError{static_cast<uint16_t>(code != 0 ? code : 101), "Error writing index file [MakeIndex]"};
    }
    EnterTag(P.Name, static_cast<uint32_t>(size / mdx::kBlockSize), P.Type, root);
  } catch (const TagError& e) {
    if (e.Code != 0) ReportError(e.Code, e.Message + " [AddIndexTag()]");
    return false;
  } catch (const std::bad_alloc&) {
    ReportError(217, " to allocate RW buffer [MakeIndex] [AddIndexTag()]");
    return false;
  }
  return true;
}

// The tag names of Defs up to the first empty one, without repeats (a later definition of a name
// replaces the earlier one).
size_t DistinctNames(const std::vector<std::unique_ptr<PreparedTag>>& Tags) {
  std::vector<std::string> names;
  for (const auto& t : Tags)
    if (std::find(names.begin(), names.end(), t->Name) == names.end()) names.push_back(t->Name);
  return names.size();
}

// What a build holds from its start to its end. The existing index file stays open for
// exclusive use until the new one replaces it, so that no other work area or process opens it
// meanwhile (its changes would go to the file being replaced). When another has that file open,
// the table is reopened for exclusive use (failing with 225 when that is refused), as the file
// could not be erased otherwise. On a table still shared, the append lock and every record lock
// are held, so that no record is added or rewritten while the build reads the table: the
// finished index holds every record as it is when the hold ends.
class BuildHold {
 public:
  BuildHold(WorkArea& A, std::string Name, std::string Caller)
      : a_(A), name_(std::move(Name)), caller_(std::move(Caller)) {}
  ~BuildHold() {
    // Left by an exception: released without reporting (the pending error is the one to pass).
    const bool check = SetErrorCheck(false);
    const uint16_t code = Errors.DbfError;
    try {
      Release(false);
    } catch (const EMorvaneError&) {
    }
    Errors.DbfError = code;
    SetErrorCheck(check);
  }
  BuildHold(const BuildHold&) = delete;
  BuildHold& operator=(const BuildHold&) = delete;

  // Takes the hold; false after a reported failure (nothing is held then).
  bool Take() {
    if (FileExists(name_) && !HoldOldFile()) return false;
    if (!a_.Exclusive && WorkAreas.Sharing && !HoldTable()) {
      Release(false);
      return false;
    }
    return true;
  }

  // Gives everything back; with Report, a table that cannot be shared again is reported.
  void Release(bool Report) {
    if (appendHeld_) UnlockRange(a_.Table.File, kLockBase + 1, 1);
    if (recordsHeld_) UnlockRange(a_.Table.File, RecordsOffset(), RecordsLength());
    appendHeld_ = recordsHeld_ = false;
    if (oldFile_ != os::kInvalidHandle) os::FileClose(oldFile_);
    oldFile_ = os::kInvalidHandle;
    if (!reopened_) return;
    reopened_ = false;
    const uint32_t code = ReopenExclusive(false);
    if (code != 0 && Report && Errors.DbfError == 0)
      ReportError(static_cast<uint16_t>(code), "Cannot_Reopen_Database_Sharable MakeIndex(" + caller_ + ")");
  }

 private:
  bool HoldOldFile() {
    os::SetLastError(0);
    oldFile_ = os::FileOpen(name_, os::fmOpenRead | os::fmShareExclusive);
    if (oldFile_ != os::kInvalidHandle) return true;
    uint32_t code = os::LastError();
    if (!a_.Exclusive && (code == 5 || code == 32)) {
      // Reopening drops every operating-system lock of the area: they are given up first, so
      // that its bookkeeping never claims a lock that is gone.
      Unlock();
      Errors.DbfError = 0;
      if (ReopenExclusive(true) != 0) {
        ReportError(225, a_.Table.FileName + " MakeIndex(" + caller_ + ")");
        return false;
      }
      reopened_ = true;
      os::SetLastError(0);
      oldFile_ = os::FileOpen(name_, os::fmOpenRead | os::fmShareExclusive);
      if (oldFile_ != os::kInvalidHandle) return true;
      code = os::LastError();
    }
    ReportError(static_cast<uint16_t>(code != 0 ? code : 5),
                "Index file " + name_ + " is in use elsewhere [MakeIndex]");
    Release(false);
    return false;
  }

  uint64_t RecordsOffset() const { return RecordLockOffset(a_.Table, 1); }
  uint64_t RecordsLength() const { return (uint64_t{1} << 62) - RecordsOffset(); }

  // The append lock (unless the area holds it) and the range of every record lock (unless the
  // area holds record locks itself), waited for as long as the semaphore waits for its region.
  bool HoldTable() {
    const bool append = a_.LockState != lsAppendLock;
    const bool records = a_.LockState != lsRecordLocks;
    for (int attempt = 0; attempt < 1001; ++attempt) {
      if (append && !appendHeld_) appendHeld_ = LockRange(a_.Table.File, kLockBase + 1, 1) == 0;
      if (records && !recordsHeld_)
        recordsHeld_ = LockRange(a_.Table.File, RecordsOffset(), RecordsLength()) == 0;
      if ((appendHeld_ || !append) && (recordsHeld_ || !records)) {
        RefreshRecCount();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(SemaphoreSettings.LockPauseMicroseconds));
    }
    ReportError(33, "Cannot build " + name_ + ": another user is appending to " + a_.Table.FileName +
                        " or holds a record lock; nothing was changed [MakeIndex]");
    return false;
  }

  WorkArea& a_;
  std::string name_;
  std::string caller_;
  os::Handle oldFile_ = os::kInvalidHandle;
  bool reopened_ = false;
  bool appendHeld_ = false;
  bool recordsHeld_ = false;
};

// The new index file beside the one it will replace: removed again unless it was put in place.
class NewIndexFile {
 public:
  explicit NewIndexFile(const std::string& Target) {
    const PathParts parts = SplitPath(Target);
    os::SetLastError(0);
    name_ = os::CreateUniqueTempFile(parts.Dir, parts.Name + parts.Ext + ".building-", "");
    if (!name_.empty()) file_ = os::FileOpen(name_, os::fmOpenReadWrite | os::fmShareExclusive);
  }
  ~NewIndexFile() {
    Close();
    if (!name_.empty()) os::DeleteFile(name_);
  }
  NewIndexFile(const NewIndexFile&) = delete;
  NewIndexFile& operator=(const NewIndexFile&) = delete;

  os::Handle File() const { return file_; }
  const std::string& Name() const { return name_; }
  bool Close() {
    if (file_ == os::kInvalidHandle) return true;
    const bool closed = os::FileClose(file_);
    file_ = os::kInvalidHandle;
    return closed;
  }
  // Gives the closed file the name Target; false with the system's code.
  bool PutInPlace(const std::string& Target) {
    if (!os::ReplaceFile(name_, Target)) return false;
    name_.clear();
    return true;
  }

 private:
  std::string name_;
  os::Handle file_ = os::kInvalidHandle;
};

// True when Name is the table's production index: its own name with extension MDX, in its
// folder.
bool IsProductionIndex(const WorkArea& A, const std::string& Name) {
  const PathParts index = SplitPath(ExpandPath(Name));
  const PathParts table = SplitPath(ExpandPath(A.Table.FileName));
  return index.Dir == table.Dir && UpperText(index.Name) == UpperText(table.Name) && UpperText(index.Ext) == ".MDX";
}

}  // namespace

void SetIndexProgressProc(void (*Proc)(), int Steps) {
  IndexBuildSettings.ProgressProc = Steps > 0 ? Proc : nullptr;
  IndexBuildSettings.ProgressSteps = Proc != nullptr ? std::max(Steps, 0) : 0;
}

bool AddIndexTag(const IndexTagDef& Def) {
  Errors.DbfError = 0;
  WorkArea* a = CheckInUse("AddIndexTag");
  if (a == nullptr) return false;
  if (!Build.Active) {
    ReportError(254, "No index file is being built [AddIndexTag()]");
    return false;
  }
  const std::unique_ptr<PreparedTag> p = PrepareTag(Def);
  if (!p) return false;
  // The tag table holds 47 tags: a 48th would be written past its end.
  if (Build.Header[mdx::kHdrTagCount] >= mdx::kMaxTags && !TagAlreadyListed(p->Name)) {
    ReportError(220, "Too many tags in " + Build.FileName + ": at most 47 [AddIndexTag()]");
    return false;
  }
  return BuildPrepared(*a, *p);
}

bool MakeIndex(const std::vector<IndexTagDef>& Defs, const std::string& FileName) {
  WorkArea* a = CheckInUse("MakeIndex");
  if (a == nullptr) return false;
  const std::string name = ndx::ResolveIndexName(a, FileName);
  Errors.DbfError = 0;
  // Every definition is compiled and checked first: a build that cannot succeed changes nothing.
  std::vector<std::unique_ptr<PreparedTag>> tags;
  for (const IndexTagDef& def : Defs) {
    if (def.TagName.empty()) break;
    std::unique_ptr<PreparedTag> p = PrepareTag(def);
    if (!p) return false;
    tags.push_back(std::move(p));
  }
  if (DistinctNames(tags) > static_cast<size_t>(mdx::kMaxTags)) {
    ReportError(220, "Too many tags in " + name + ": at most 47 [AddIndexTag()]");
    return false;
  }
  IndexClose();
  Errors.DbfError = 0;

  BuildHold hold(*a, name, FileName);
  if (!hold.Take()) return false;
  NewIndexFile file(name);
  if (file.File() == os::kInvalidHandle) {
    const uint32_t code = os::LastError();
    ReportError(static_cast<uint16_t>(code != 0 ? code : 5), "Unable to create index: " + name + " [MakeIndex]");
    hold.Release(true);
    return false;
  }
  Build = BuildFile{};
  Build.Active = true;
  Build.File = file.File();
  Build.FileName = file.Name();
  struct EndBuild {
    ~EndBuild() { Build = BuildFile{}; }
  } endBuild;
  const TodayDate today = Today();
  mdx::CreateMdxHeader(Build.Header.data(), SplitPath(a->Table.FileName).Name, today.Year, today.Month,
                       today.Day);
  bool ok = true;
  if (os::FileWriteAt(file.File(), 0, Build.Header.data(), mdx::kHeaderSize) != static_cast<int64_t>(mdx::kHeaderSize)) {
    const uint32_t code = os::LastError();
    ReportError(static_cast<uint16_t>(code != 0 ? code : 101), "Error writing index file " + name + " [MakeIndex]");
    ok = false;
  }
  for (size_t i = 0; ok && i < tags.size(); ++i) ok = BuildPrepared(*a, *tags[i]);
  if (ok && Build.HeaderChanged &&
      os::FileWriteAt(file.File(), 0, Build.Header.data(), mdx::kHeaderSize) != static_cast<int64_t>(mdx::kHeaderSize)) {
    const uint32_t code = os::LastError();
    ReportError(static_cast<uint16_t>(code != 0 ? code : 101), "Error writing index file " + name + " [MakeIndex]");
    ok = false;
  }
  if (ok && !file.Close()) {
    const uint32_t code = os::LastError();
    ReportError(static_cast<uint16_t>(code != 0 ? code : 101), "Error closing index file " + name + " [MakeIndex]");
    ok = false;
  }
  if (ok && !file.PutInPlace(name)) {
    const uint32_t code = os::LastError();
    ReportError(static_cast<uint16_t>(code != 0 ? code : 5), "Unable to create index: " + name + " [MakeIndex]");
    ok = false;
  }
  if (ok && IsProductionIndex(*a, name) && !HasProductionIndex()) {
    // The table says it has this index before anyone can change a record it must follow (the
    // hold still keeps other users out of a shared table). Only once the file is in place: a
    // flag without its file would make the old file the table's index. When the header cannot
    // be written the flag goes back, and the new file stays an index that nothing opens by itself.
    SetProductionIndexFlag(true);
    if (!a->Exclusive) RefreshRecCount();
    Errors.DbfError = 0;
    const bool check = SetErrorCheck(false);
    UpdateHeader(a->Table);
    SetErrorCheck(check);
    if (Errors.DbfError != 0) {
      SetProductionIndexFlag(false);
      ReportError(Errors.DbfError, TakeErrorDetail());
      ok = false;
    }
  }
  hold.Release(true);
  return ok;
}

int IndexOn(const std::string& KeyExpr, const std::string& FileName) {
  IndexTagDef def;
  def.TagName = "dummy_tag";
  def.KeyExpr = KeyExpr.substr(0, std::min<size_t>(KeyExpr.size(), mdx::kMaxExprText));
  return MakeIndexAndSet({def}, FileName);
}

int MakeIndexAndSet(const std::vector<IndexTagDef>& Defs, const std::string& FileName) {
  if (!MakeIndex(Defs, FileName)) return 0;
  return SetIndexTo(FileName) ? 1 : 0;
}

void Reindex() {
  WorkArea* a = CheckInUse("Reindex");
  if (a == nullptr) return;
  IndexBlock* b = a->Index;
  if (b == nullptr) ndx::ReportAlways(221, "Index not open. (DBF=" + a->Table.FileName + ") [Reindex]");
  std::vector<IndexTagDef> defs;
  for (int k = 1; k <= b->TagCount; ++k) {
    const IndexTag* t = nullptr;
    for (const auto& slot : b->Slots)
      if (slot && slot->TagNumber == k) t = slot.get();
    if (t == nullptr) continue;
    IndexTagDef def;
    def.TagName = mdx::TagNameOf(b->Header.data(), k);
    def.KeyExpr = mdx::FieldText(t->Anchor.data() + mdx::kAncKeyExpr, mdx::kMaxExprText + 1);
    def.ForCond = mdx::FieldText(t->Anchor.data() + mdx::kAncForExpr, mdx::kMaxExprText + 1);
    def.Descending = (t->Anchor[mdx::kAncFormat] & mdx::kFormatDescending) != 0;
    def.Unique = (t->Anchor[mdx::kAncFormat] & mdx::kFormatUnique) != 0;
    defs.push_back(def);
  }
  const std::string controlling = b->Controlling() != nullptr ? b->Controlling()->Name : "";
  const bool natural = b->NaturalOrder;
  const std::string file = b->FileName;
  if (MakeIndexAndSet(defs, file) == 0) return;
  if (!controlling.empty()) SetOrderToTag(controlling);
  if (natural) Set_Order_To(0);
}

}  // namespace morvane
