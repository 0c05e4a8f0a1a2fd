// TXqCDataSet: the engine dataset driven with xBase-style commands. It adds the DBF properties
// (DbfFileName, HideDeletedRecs, TableLanguage, ShowProgress, ReadOnly) and commands that run the
// matching work-area command directly on the table and then make the record set follow the
// engine's current record again (SyncCursor): AppendBlank, ReplaceRec, Zap, CopyTo, Field, Skip,
// GoFirst, IsEof, GetFieldStr, GetFieldNum, SetFieldStr, Restore. Values written with SetFieldStr
// go into the work area's typed record at once; ReplaceRec writes that record to the file.
// TXqFileDataSet (dataset/uxqfds.h) supplies the table opening and the lock-guarded updates.
#pragma once

#include <functional>
#include <string>

#include "dataset/ucommon.h"

namespace morvane {

class TXqCDataSet : public TXqDataSet {
 public:
  TXqCDataSet(std::string Name, bool Designing);

  // Trimmed of blanks and control characters, with the default extension DBF; an open set is
  // reopened on the new file, an empty name leaves it closed.
  void SetDbfFileName(const std::string& Name);
  // A change is applied at once to an open set (not in design mode): the area leaves a record
  // that is now hidden and the set follows it.
  void SetHideDeletedRecs(bool Value);
  void SetShowProgress(bool Value) { FShowProgress = Value; }
  // Takes effect for the next engine call (each selects the area with the table's language).
  void SetTableLanguage(TXqTableLanguage Value) { FTableLanguage = Value; }
  // A read-only set cannot be modified; its lock-guarded updates do nothing.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }

  // Commands (a component without an open table reports 1103 "Database is not open").
  void AppendBlank();
  void ReplaceRec();
  // Removes every record; false when the table could not be emptied.
  bool Zap();
  // Writes the visible records into the new table FileName; with a condition, from the current
  // record while it holds (the condition reads the candidate record through the component's
  // fields). The set stays on its record and its edits are kept.
  void CopyTo(const std::string& FileName, std::function<bool()> Condition = nullptr);
  // The name of field N (from 1), at most 10 characters.
  std::string Field(int N);
  // N records forward or backward; Skip(0) re-reads the current record from the file.
  void Skip(int N);
  void GoFirst() { First(); }
  bool IsEof() { return Eof(); }
  // The value as xBase text: numbers right-justified and texts left-justified in the field's
  // size, logicals "T" or "F", dates as date texts (the blank date text when empty), memos whole.
  std::string GetFieldStr(const std::string& Name);
  double GetFieldNum(const std::string& Name);
  // Puts the set into edit state when needed and assigns Value to the field as text.
  void SetFieldStr(const std::string& Name, const std::string& Value);
  // Recalls the current record under its record lock (BeforeRestore / AfterRestore around it).
  void Restore();

  // The field by column number (from 1); raises when none.
  rs::TField& FieldByNumber(int N);

  // After a seek: the framework's Last when the area is at end of file, else SyncCursor.
  void SyncAfterSeek();
  // The work area leaves its current record when it is hidden (deleted while deleted records are
  // hidden); true when it moved.
  bool LeaveHiddenRecord();

 protected:
  bool GetCanModify() const override { return !FReadOnly; }

 private:
  // The per-record test of a CopyTo with a condition.
  bool CopyCondition();

  bool FReadOnly = false;
  std::function<bool()> FCopyCondition;
};

}  // namespace morvane
