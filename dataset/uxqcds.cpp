// The command dataset's properties and xBase commands (contracts in dataset/uxqcds.h). Every
// command selects the component's work area, runs the work-area command, leaves a record that
// became hidden and makes the record set follow the engine again.
#include "dataset/uxqcds.h"

#include "engine/dbf/bulk.h"
#include "engine/dbf/updates.h"
#include "engine/util/dates.h"
#include "engine/util/errors.h"
#include "engine/util/files.h"
#include "engine/util/startup.h"
#include "engine/util/texts.h"

namespace morvane {

using rs::TDataSetState;
using rs::TFieldType;

namespace {

// Text at or over the width is returned whole, never cut.
std::string PadLeft(const std::string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text;
  return std::string(static_cast<size_t>(width) - text.size(), ' ') + text;
}

std::string PadRight(const std::string& text, int width) {
  if (static_cast<int>(text.size()) >= width) return text;
  return text + std::string(static_cast<size_t>(width) - text.size(), ' ');
}

}  // namespace

TXqCDataSet::TXqCDataSet(std::string name, bool designing) : TXqDataSet(std::move(name), designing) {}

// The set is always closed first. An empty name leaves it closed even if it was open. A name
// ending in '.' gets no default extension. The set is reopened only when it was open before.
void TXqCDataSet::SetDbfFileName(const std::string& name) {
  const bool wasActive = Active();
  Close();
  FDbfFileName = Trim(name);
  if (FDbfFileName.empty()) return;
  if (FDbfFileName.back() != '.') FDbfFileName = DefaultExtension(FDbfFileName, "DBF");
  SetActive(wasActive);
}

// The value is kept even while closed or designing. UpdateCursorPos runs first, so the engine
// stands on the set's record before deleted records are hidden or shown.
void TXqCDataSet::SetHideDeletedRecs(bool value) {
  if (value == FHideDeletedRecs) return;
  FHideDeletedRecs = value;
  if (!Active() || FDesigning) return;
  UpdateCursorPos();
  SelectArea("HideDeletedRecs");
  morvane::SetIgnoreDel(value);
  LeaveHiddenRecord();
  SyncCursor();
}

bool TXqCDataSet::LeaveHiddenRecord() { return morvane::LeaveHiddenRecord(); }

void TXqCDataSet::SyncAfterSeek() {
  if (morvane::dEOF()) Last();
  else SyncCursor();
}

void TXqCDataSet::AppendBlank() {
  SelectArea("AppendBlank");
  morvane::ClearRecord();
  morvane::Append();
  LeaveHiddenRecord();
  SyncCursor();
}

void TXqCDataSet::ReplaceRec() {
  SelectArea("ReplaceRec");
  morvane::Replace();
  LeaveHiddenRecord();
  SyncCursor();
}

// The area is selected again after First, so the zap runs on this component's area.
bool TXqCDataSet::Zap() {
  SelectArea("Zap");
  GoFirst();
  SelectArea("Zap");
  const bool done = morvane::Zap();
  SyncCursor();
  return done;
}

// Runs once for each candidate record. It loads the engine's current record into the active buffer
// so the condition can read it through the component's fields, then restores the buffer, also when
// the condition throws.
bool TXqCDataSet::CopyCondition() {
  SaveActiveBuffer();
  bool result = false;
  try {
    LoadRecordFromEngine(ActiveBuffer());
    result = FCopyCondition();
  } catch (...) {
    RestoreActiveBuffer();
    throw;
  }
  RestoreActiveBuffer();
  return result;
}

// The record number is saved so `restore` can return to it, falling back to Last when it is no
// longer valid. On an exception, the copy's error code survives `restore`, and any exception from
// `restore` is dropped. After a normal run, an error from `restore` wins; if there is none, the
// copy's error is kept.
void TXqCDataSet::CopyTo(const std::string& fileName, std::function<bool()> condition) {
  SelectArea("CopyTo");
  UpdateCursorPos();
  SelectArea("CopyTo");
  const int32_t saved = morvane::RecNo();
  auto restore = [this, saved] {
    FCopyCondition = nullptr;
    SelectArea("CopyTo");
    if (!morvane::GoIfValid(saved)) Last();
  };
  try {
    if (!condition) {
      morvane::CopyTo(fileName);
    } else {
      FCopyCondition = std::move(condition);
      morvane::CopyTo(fileName, [this] { return CopyCondition(); });
    }
  } catch (...) {
    const uint16_t error = Errors.DbfError;
    try {
      restore();
    } catch (...) {
    }
    Errors.DbfError = error;
    throw;
  }
  const uint16_t error = Errors.DbfError;
  restore();
  if (Errors.DbfError == 0) Errors.DbfError = error;
}

std::string TXqCDataSet::Field(int n) {
  SelectArea("Field");
  return morvane::Field(n).substr(0, 10);
}

void TXqCDataSet::Skip(int n) {
  if (n != 0) {
    MoveBy(n);
    return;
  }
  SelectArea("Skip");
  morvane::Skip(0);
  SyncCursor();
}

// Date texts of any length other than 8 or 10 give the blank date text. For example, an empty date
// reads as that text, not "".
std::string TXqCDataSet::GetFieldStr(const std::string& name) {
  rs::TField& f = FieldByName(name.substr(0, 10));
  switch (f.DataType()) {
    case TFieldType::ftInteger:
    case TFieldType::ftFloat: return PadLeft(f.Text(), f.Size());
    case TFieldType::ftBoolean: return f.AsBoolean() ? "T" : "F";
    case TFieldType::ftDate: {
      const std::string text = f.Text();
      if (text.size() != 8 && text.size() != 10) return BlankDateText(Settings.DateConvention);
      return text;
    }
    case TFieldType::ftMemo: return f.AsString();
    default: return PadRight(f.Text(), f.Size());
  }
}

double TXqCDataSet::GetFieldNum(const std::string& name) {
  return FieldByName(name.substr(0, 10)).AsFloat();
}

// Edit is called only outside the edit, insert and setkey states, so a pending insert is not
// turned into an edit.
void TXqCDataSet::SetFieldStr(const std::string& name, const std::string& value) {
  const TDataSetState s = State();
  if (s != TDataSetState::dsEdit && s != TDataSetState::dsInsert && s != TDataSetState::dsSetKey)
    Edit();
  FieldByName(name.substr(0, 10)).SetAsString(value);
}

void TXqCDataSet::Restore() {
  UpdateCursorPos();
  DoBeforeRestore();
  s_RestoreWithLock();
  DoAfterRestore();
  SyncCursor();
}

rs::TField& TXqCDataSet::FieldByNumber(int n) {
  rs::TField* f = FindFieldByNumber(n);
  if (f == nullptr) rs::DatabaseError("Field number " + std::to_string(n) + " not found", this);
  return *f;
}

}  // namespace morvane
