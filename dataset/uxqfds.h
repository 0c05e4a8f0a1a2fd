// The table component: TXqFileDataSet opens the table in its work area with the caller's options
// (create when missing, exclusive, read-only, record-count repair), opens or builds the table's
// production index by CreateIndex and IndexList, performs every record-set update under the
// engine's locks with retry events, seeks keys in the controlling index and hands out memo
// streams. TXqDbf is the component the application holds (dbf1, dbfa): it adds the delimited
// import, IndexOnOne and SetIndexTo.
//
// IndexList: two lines per tag. Line 2k is "NAME,D,U,key expression" (D, U: "T" for descending /
// unique, anything else false; the name is cut to 10 characters, the key to 220), line 2k+1 the
// tag's FOR condition (empty for none, cut to 220). A last definition without its FOR line is a
// tag without FOR condition. GetTagList reports an index file's tags in the same form.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dataset/uxqcds.h"
#include "engine/index/xqndx.h"

namespace morvane {

// What opening does with the production index: open it and rebuild it when missing or damaged;
// always rebuild it; rebuild it when its tags differ from IndexList; only open it.
enum TCreateIndexType : uint8_t { ciNotFound, ciAlways, ciVerifyHeader, ciNever };

using TAfterMakeIndexEvent = std::function<void(const std::string& IndexName)>;
// Clearing CanMake (true on entry) cancels the build.
using TBeforeMakeIndexEvent = std::function<void(const std::string& IndexName, bool& CanMake)>;
// Setting Retry (false on entry) tries the lock again.
using TXqLockFailedEvent = std::function<void(TXqDataSet& Sender, bool& Retry)>;

class TXqFileDataSet : public TXqCDataSet {
 public:
  TXqFileDataSet(std::string Name, bool Designing);
  ~TXqFileDataSet() override;

  TCreateIndexType CreateIndex() const { return FCreateIndex; }
  void SetCreateIndex(TCreateIndexType Value) { FCreateIndex = Value; }
  bool CreateIfNotFound() const { return FCreateIfNotFound; }
  void SetCreateIfNotFound(bool Value) { FCreateIfNotFound = Value; }
  bool AutoFixRecCount() const { return FAutoFixRecCount; }
  void SetAutoFixRecCount(bool Value) { FAutoFixRecCount = Value; }
  std::vector<std::string>& IndexList() { return FIndexList; }
  bool Exclusive() const { return FExclusive; }
  // A change reopens an open set in the new mode.
  void SetExclusive(bool Value);

  TAfterMakeIndexEvent OnAfterMakeIndex;
  TBeforeMakeIndexEvent OnBeforeMakeIndex;
  TXqLockFailedEvent OnRLockFailedOnPost;
  TXqLockFailedEvent OnALockFailedOnInsert;
  TXqLockFailedEvent OnRLockFailedOnDelete;
  TXqLockFailedEvent OnRLockFailedOnRestore;

  // Seeks Key (cut to 100 characters) in the controlling index, prefix matching unless exact
  // matching is on, and shows the record found (or the last record, at end of file); returns
  // whether it was found. A pending edit is posted first. FindExact seeks the whole key and
  // leaves exact matching as it was.
  bool Find(const std::string& Key);
  bool FindExact(const std::string& Key);

  bool OpenTable(const std::string& FileName) override;
  // False only in design mode with Exclusive set.
  bool IsLive() override;
  // False when the set is filtered or has a controlling index.
  bool IsSequenced() override;
  // With a controlling index: FindExact (Find with the partial-key option) of the key values'
  // text, the field names unused.
  bool Locate(const std::string& KeyFields, const std::vector<rs::Variant>& KeyValues,
              rs::TLocateOptions Options) override;
  void s_AppendWithLock() override;
  void s_DeleteWithLock() override;
  void s_RestoreWithLock() override;
  void s_ReplaceWithLock() override;
  // A TXqBlobStream over a memo field of this component (OEM text translated for tlOem tables).
  std::unique_ptr<rs::TStream> CreateBlobStream(rs::TField& Field, rs::TBlobStreamMode Mode) override;

  // The tag definitions IndexList describes (for MakeIndex).
  std::vector<IndexTagDef> TagDefinitions() const;

 protected:
  // Opens or builds the production index after the table was opened; always true.
  bool OpenIndexes();
  // Another user builds or holds the table's index: a semaphore file dated today (one of an
  // earlier day is erased first).
  bool IndexInUseByOthers();

 private:
  enum class LockKind { Record, Append };
  // The lock-guarded update shape: Lock, then Update and leaving a hidden record; on a failed
  // lock the event (which may ask to retry) or the "Lock failed [Word]" message.
  void GuardedUpdate(const char* OpName, LockKind Lock, void (*Update)(), bool LeaveHidden,
                     const TXqLockFailedEvent& Event, const char* Word);
  bool Seek(const std::string& Key, bool Exact, const char* OpName);

  TCreateIndexType FCreateIndex = ciNotFound;
  bool FCreateIfNotFound = true;
  bool FAutoFixRecCount = false;
  std::vector<std::string> FIndexList;
  bool FExclusive = false;
};

class TXqDbf : public TXqFileDataSet {
 public:
  // Name: the component's name (the table's alias and the name in messages).
  explicit TXqDbf(std::string Name, bool Designing = false);
  ~TXqDbf() override;

  // Appends one record per line of the comma-separated file; the number appended (0 for a file
  // that cannot be opened).
  int AppendFromDelimited(const std::string& FileName);
  // Builds IndexFile with one tag on KeyExpr and makes it the controlling order; 1 done, 0 failed.
  int IndexOnOne(const std::string& KeyExpr, const std::string& IndexFile);
  // Opens IndexFile (empty: the production index) as the controlling order; 1 opened, 0 failed.
  int SetIndexTo(const std::string& IndexFile);
};

}  // namespace morvane
