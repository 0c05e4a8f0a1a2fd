// The table component: opening with the production index, lock-guarded updates, key search and
// the commands of TXqDbf (contracts in dataset/uxqfds.h).
#include "dataset/uxqfds.h"

#include "dataset/blob_stream.h"
#include "dataset/xqmsg.h"
#include "engine/dbf/bulk.h"
#include "engine/dbf/dbf_file.h"
#include "engine/dbf/locks.h"
#include "engine/dbf/updates.h"
#include "engine/index/semaphore.h"
#include "engine/util/errors.h"
#include "engine/util/files.h"
#include "engine/util/texts.h"
#include "platform/os/files.h"

namespace morvane {

namespace {

// Error checking switched off for a scope, restored also when an exception passes.
class ErrorCheckOff {
 public:
  // Saves the previous setting so that the destructor restores it exactly, not just switches
  // checking back on.
  ErrorCheckOff() : saved_(SetErrorCheck(false)) {}
  ~ErrorCheckOff() { SetErrorCheck(saved_); }
  ErrorCheckOff(const ErrorCheckOff&) = delete;
  ErrorCheckOff& operator=(const ErrorCheckOff&) = delete;

 private:
  bool saved_;
};

// The progress window of an index build: its step is the builder's progress procedure.
TXqProgress100* buildWindow = nullptr;
// The builder takes a plain function pointer, so the window is reached through the file-level
// pointer.
void StepBuildWindow() {
  if (buildWindow != nullptr) buildWindow->Step();
}

// Nothing is registered when there is no progress UI. The destructor unregisters the procedure and
// clears the pointer before window_ is destroyed, so the builder never steps a freed window.
class BuildProgress {
 public:
  explicit BuildProgress(const std::string& indexFile) {
    if (ProgressUi() == nullptr) return;
    window_ = std::make_unique<TXqProgress100>(*ProgressUi(), "Indexing " + indexFile + "...");
    buildWindow = window_.get();
    SetIndexProgressProc(&StepBuildWindow, TXqProgress100::kSteps);
  }
  ~BuildProgress() {
    if (!window_) return;
    SetIndexProgressProc(nullptr, 0);
    buildWindow = nullptr;
  }
  BuildProgress(const BuildProgress&) = delete;
  BuildProgress& operator=(const BuildProgress&) = delete;

 private:
  std::unique_ptr<TXqProgress100> window_;
};

// IndexList with a last definition that lacks its FOR line completed by an empty one.
std::vector<std::string> CompleteTagLines(const std::vector<std::string>& lines) {
  // The lines come in pairs: a definition, then its FOR condition.
  std::vector<std::string> out = lines;
  if (out.size() % 2 != 0) out.emplace_back();
  return out;
}

}  // namespace

TXqFileDataSet::TXqFileDataSet(std::string name, bool designing)
    : TXqCDataSet(std::move(name), designing) {}

TXqFileDataSet::~TXqFileDataSet() { CloseForDestruction(); }

// An open set is reopened so that the new sharing mode takes effect.
void TXqFileDataSet::SetExclusive(bool value) {
  if (value == FExclusive) return;
  FExclusive = value;
  if (Active()) {
    Close();
    Open();
  }
}

bool TXqFileDataSet::IsLive() { return !(FDesigning && FExclusive); }

bool TXqFileDataSet::IsSequenced() {
  SelectArea("IsSequenced");
  return !Filtered() && !OrderActive();
}

// Each definition line is parsed by position after its first comma: the flag at comma+1 (T for
// descending), the flag at comma+3 (T for unique), and the key from comma+5, up to 220 characters.
// For example, "NAME,T,F,UPPER(NAME)" gives tag NAME, descending, not unique, key UPPER(NAME). A
// line with no comma gives only the tag name.
std::vector<IndexTagDef> TXqFileDataSet::TagDefinitions() const {
  const std::vector<std::string> lines = CompleteTagLines(FIndexList);
  std::vector<IndexTagDef> defs;
  for (size_t k = 0; k + 1 < lines.size(); k += 2) {
    const std::string& line = lines[k];
    IndexTagDef d;
    const size_t comma = line.find(',');
    d.TagName = line.substr(0, comma).substr(0, 10);
    if (comma != std::string::npos) {
      d.Descending = comma + 1 < line.size() && line[comma + 1] == 'T';
      d.Unique = comma + 3 < line.size() && line[comma + 3] == 'T';
      if (comma + 5 <= line.size()) d.KeyExpr = line.substr(comma + 5, 220);
    }
    d.ForCond = lines[k + 1].substr(0, 220);
    defs.push_back(std::move(d));
  }
  return defs;
}

// A failed creation is only reported, and the open is still attempted. `saved` puts the open
// settings back also when Use throws. The table counts as open when Use leaves no error, and
// indexes are opened only then.
bool TXqFileDataSet::OpenTable(const std::string& fileName) {
  if (FCreateIfNotFound && !FileExists(platform::os::ResolveCase(fileName))) {
    if (!CreateTableFromDbfFields())
      ShowEngineMessageFmt("Could not create \"%s\"", FDbfFileName.c_str());
  }
  std::string command = fileName;
  if (FExclusive) command += " EXCLUSIVE";
  const std::string alias = Trim(Name());
  if (!alias.empty()) command += " ALIAS " + alias;

  struct Saved {
    bool recount = DbfSettings.RecountOnOpen;
    int fileMode = WorkAreas.FileModeOverride;
    ~Saved() {
      DbfSettings.RecountOnOpen = recount;
      WorkAreas.FileModeOverride = fileMode;
    }
  } saved;
  DbfSettings.RecountOnOpen = FAutoFixRecCount;
  if (ReadOnly()) WorkAreas.FileModeOverride = FExclusive ? 0 : 64;
  morvane::Use(command, nullptr, 0);
  DbfSettings.RecountOnOpen = saved.recount;
  const bool opened = Errors.DbfError == 0;
  if (opened) OpenIndexes();
  return opened;
}

// A semaphore file not from today counts as stale and is erased. Only a current one means the
// index is in use.
bool TXqFileDataSet::IndexInUseByOthers() {
  const std::string semaphore = IndexSemaphoreFileName();
  if (FileExists(semaphore) && !FileIsFromToday(semaphore)) EraseFiles(semaphore);
  return FileExists(semaphore);
}

// This always returns true. Without tag definitions, an existing production index is opened as it
// is. With definitions, the mode is refined: a missing index file is always built, and an index in
// use by others is only opened, not rebuilt. ciVerifyHeader compares the tag lines without regard
// to case and rebuilds on any difference. Open errors 2, 222 and 223 also lead to a rebuild.
// OnBeforeMakeIndex can veto the build, which clears the production index flag and leaves the set
// without an index.
bool TXqFileDataSet::OpenIndexes() {
  if (FDesigning) return true;
  TCreateIndexType mode = FCreateIndex;
  const std::vector<IndexTagDef> defs = TagDefinitions();
  if (!defs.empty()) {
    SetProductionIndexFlag(true);
  } else {
    mode = ciNever;
    if (!HasProductionIndex()) return true;
  }
  const std::string indexFile = ForceExtension(FDbfFileName, "MDX");
  if (mode == ciNever) {
    morvane::SetIndexTo(indexFile);
    return true;
  }
  {
    ErrorCheckOff off;
    if (FileExists(platform::os::ResolveCase(indexFile))) {
      if ((mode == ciAlways || mode == ciVerifyHeader) && IndexInUseByOthers()) mode = ciNotFound;
      Errors.DbfError = 0;
    } else {
      mode = ciAlways;
    }
    if (mode == ciVerifyHeader) {
      std::vector<std::string> tags;
      GetTagList(tags, indexFile);
      const std::vector<std::string> wanted = CompleteTagLines(FIndexList);
      mode = ciNotFound;
      if (tags.size() != wanted.size()) {
        mode = ciAlways;
      } else {
        for (size_t i = 0; i < tags.size(); ++i)
          if (UpperText(tags[i]) != UpperText(wanted[i])) mode = ciAlways;
      }
    }
    if (mode == ciNotFound) {
      try {
        morvane::SetIndexTo(indexFile);
      } catch (const EMorvaneError&) {
        // Damaged or unreadable index files are always raised; they are rebuilt below.
        if (Errors.DbfError != 222 && Errors.DbfError != 223) throw;
      }
      const uint16_t e = Errors.DbfError;
      if (e == 2 || e == 222 || e == 223) {
        mode = ciAlways;
        Errors.DbfError = 0;
      }
    }
  }
  if (mode != ciAlways) return true;
  bool canMake = true;
  if (OnBeforeMakeIndex) OnBeforeMakeIndex(indexFile, canMake);
  if (!canMake) {
    SetProductionIndexFlag(false);
    return true;
  }
  {
    // The progress window is closed before OnAfterMakeIndex runs.
    std::unique_ptr<BuildProgress> progress;
    if (FShowProgress) progress = std::make_unique<BuildProgress>(indexFile);
    MakeIndex(defs, indexFile);
  }
  if (OnAfterMakeIndex) OnAfterMakeIndex(indexFile);
  // The new index is opened only when the build left no error.
  if (Errors.DbfError == 0) morvane::SetIndexTo(indexFile);
  return true;
}

// Lock-guarded updates.

void TXqFileDataSet::GuardedUpdate(const char* opName, LockKind lock, void (*update)(),
                                   bool leaveHidden, const TXqLockFailedEvent& event,
                                   const char* word) {
  // A set that cannot be modified does nothing. A failed lock calls the event, which may set
  // retry; the area is selected again afterwards because the handler may run other engine calls.
  // Without an event, the failure is reported once and not retried. When leaveHidden is set and
  // LeaveHiddenRecord reports a move, Unlock is not called here.
  if (!CanModify()) return;
  SelectArea(opName);
  bool retry;
  do {
    retry = false;
    const bool locked = lock == LockKind::Record ? morvane::RLock() : morvane::ALock();
    if (locked) {
      update();
      if (!leaveHidden || !morvane::LeaveHiddenRecord()) morvane::Unlock();
    } else if (event) {
      event(*this, retry);
      SelectArea(opName);
    } else {
      ShowEngineMessageFmt("Lock failed [%s]", word);
    }
  } while (retry);
}

void TXqFileDataSet::s_AppendWithLock() {
  GuardedUpdate("s_AppendWithLock", LockKind::Append, &morvane::Append, true,
                OnALockFailedOnInsert, "Insert");
}

void TXqFileDataSet::s_DeleteWithLock() {
  GuardedUpdate("s_DeleteWithLock", LockKind::Record, &morvane::DeleteRec, true,
                OnRLockFailedOnDelete, "Delete");
}

void TXqFileDataSet::s_ReplaceWithLock() {
  GuardedUpdate("s_ReplaceWithLock", LockKind::Record, &morvane::Replace, true,
                OnRLockFailedOnPost, "Post");
}

// No hidden-record check here, because a recalled record is visible again.
void TXqFileDataSet::s_RestoreWithLock() {
  GuardedUpdate("s_RestoreWithLock", LockKind::Record, &morvane::RecallRec, false,
                OnRLockFailedOnRestore, "Restore");
}

// Key search.

bool TXqFileDataSet::Seek(const std::string& key, bool exact, const char* opName) {
  SelectArea(opName);  // on a closed component: "Database is not open"
  // A pending edit is posted while the area still stands on its record: the seek reads another
  // record into the typed record that holds the edit.
  CheckBrowseMode();
  // Selected again because posting in CheckBrowseMode may run other engine calls.
  SelectArea(opName);
  const std::string cut = key.substr(0, 100);
  bool wasExact = false;
  // SET EXACT is switched on only for this search, and switched back off only when it was off
  // before, also when Find throws.
  if (exact) wasExact = SetExactOn();
  bool found = false;
  try {
    morvane::Find(cut);
    found = IndexFound();
  } catch (...) {
    if (exact && !wasExact) SetExactOff();
    throw;
  }
  if (exact && !wasExact) SetExactOff();
  // SyncAfterSeek may move the set, so the result is taken before it and stored again afterwards.
  SyncAfterSeek();
  SetIndexFound(found);
  return found;
}

bool TXqFileDataSet::Find(const std::string& key) { return Seek(key, false, "Find"); }

bool TXqFileDataSet::FindExact(const std::string& key) { return Seek(key, true, "FindExact"); }

bool TXqFileDataSet::Locate(const std::string& keyFields, const std::vector<rs::Variant>& keyValues,
                            rs::TLocateOptions options) {
  SelectArea("Locate");
  // With an active order, keyFields is not read: the values' texts are joined into one key of at
  // most 255 characters. For example, "AB" and 12 give "AB12", which Seek then cuts to 100
  // characters.
  if (!OrderActive()) return TXqCDataSet::Locate(keyFields, keyValues, options);
  std::string key;
  for (const rs::Variant& v : keyValues) key += v.ToString();
  key = key.substr(0, 255);
  return (options & rs::loPartialKey) != 0 ? Find(key) : FindExact(key);
}

std::unique_ptr<rs::TStream> TXqFileDataSet::CreateBlobStream(rs::TField& field,
                                                              rs::TBlobStreamMode mode) {
  // Memo texts are converted as OEM text only for tables with the OEM language.
  return std::make_unique<TXqBlobStream>(field, mode, FTableLanguage == tlOem);
}

// TXqDbf.

TXqDbf::TXqDbf(std::string name, bool designing) : TXqFileDataSet(std::move(name), designing) {}

TXqDbf::~TXqDbf() { CloseForDestruction(); }

int TXqDbf::AppendFromDelimited(const std::string& fileName) {
  SelectArea("AppendFromDelimited");
  const DelimitedImportResult r = morvane::AppendFromDelimited(fileName, FShowProgress);
  SyncCursor();
  // Returns the count of appended records from the import.
  return r.Appended;
}

int TXqDbf::IndexOnOne(const std::string& keyExpr, const std::string& indexFile) {
  SelectArea("IndexOnOne");
  const int result = IndexOn(keyExpr, indexFile);
  SyncCursor();
  return result;
}

int TXqDbf::SetIndexTo(const std::string& indexFile) {
  SelectArea("SetIndexTo");
  UpdateCursorPos();
  SelectArea("SetIndexTo");
  // Maps the engine's result to 1 for success and 0 for failure.
  const int result = morvane::SetIndexTo(indexFile) ? 1 : 0;
  SyncCursor();
  return result;
}

}  // namespace morvane
