// The engine dataset's life cycle and engine interface: opening and closing its table in a work
// area of its own, moving the engine's record pointer with the two crack flags, bookmarks as
// record numbers, and keeping the record set in step with the engine (contracts in
// dataset/ucommon.h). The record conversions are in ucommon_fields.cpp, the table definition
// work in ucommon_define.cpp.
#include "dataset/ucommon.h"

#include <cstring>

#include "engine/dbf/bulk.h"
#include "engine/util/errors.h"
#include "platform/formats/datetime.h"

namespace morvane {

using rs::TDataSetState;
using rs::TRecordBuffer;

namespace {

// The text up to its first blank.
std::string FirstWord(const std::string& text) {
  std::string word;
  for (char c : text) {
    if (c == ' ') break;
    word += c;
  }
  return word;
}

bool Editing(TDataSetState s) {
  return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey;
}

}  // namespace

TXqDataSet::TXqDataSet(std::string name, bool designing)
    : TXqPrimDataset(std::move(name)), FDesigning(designing) {
  if (designing) SetRaiseErrors(true);
}

TXqDataSet::~TXqDataSet() { CloseForDestruction(); }

void TXqDataSet::CloseForDestruction() {
  if (!Active()) return;
  try {
    SetState(TDataSetState::dsInactive);
    CloseCursor();
  } catch (...) {
    // A failure to close is reported by the engine; a destructor cannot pass it on.
  }
}

bool TXqDataSet::IsLive() { return !FDesigning; }

void TXqDataSet::SelectArea(const std::string& opName) {
  if (FArea != 0) {
    if (WorkAreas.Current != FArea) Select(FArea);
    WorkAreas.TableLanguage = FTableLanguage == tlAnsi ? tlAnsi : tlOem;
    return;
  }
  const std::string detail =
      OemToAnsiText("Database is not open") + " [" + Name() + "." + opName + "]";
  ReportError(1103, detail);
  RequestTerminate();
  // The report did not raise (error checking off, or a hook took it): the command must not go on
  // in whatever area is current.
  throw EMorvaneError(ErrorText(1103) + "\r\n" + detail);
}

void TXqDataSet::DoBeforeRestore() {
  if (BeforeRestore) BeforeRestore(*this);
}

void TXqDataSet::DoAfterRestore() {
  if (AfterRestore) AfterRestore(*this);
}

std::string TXqDataSet::GetErrorText(int) { return ErrorReport(); }

bool TXqDataSet::IsEmptyCursor() { return FDesigning ? false : s_IsEmptyDbf(); }

bool TXqDataSet::s_IsEmptyDbf() {
  SelectArea("s_IsEmptyDbf");
  const bool bof = morvane::dBOF();
  const bool eof = morvane::dEOF();
  return bof && eof;
}

int TXqDataSet::SafeGo(int32_t n) {
  SelectArea("SafeGo");
  if (morvane::GoIfValid(n)) {
    FAtBegin = FAtEnd = false;
  } else {
    XqiSetToEnd();
  }
  return kXqOk;
}

void TXqDataSet::SyncCursor() {
  if (Errors.DbfError != 0) return;
  if (Editing(State())) SetState(TDataSetState::dsBrowse);
  if (s_IsEmptyDbf()) {
    ClearActiveBuffer();
    FAtBegin = FAtEnd = true;
    Resync(0);
  } else {
    FAtBegin = FAtEnd = false;
    Resync(rs::rmExact);
  }
  DoAfterScroll();
}

void TXqDataSet::DirectOpenClose(bool open) {
  if (!Active()) {
    const std::string detail = "DataSet must be active. " + Name();
    ReportError(1103, detail);
    throw EMorvaneError(ErrorText(1103) + "\r\n" + detail);
  }
  if (IsLive()) return;
  SelectArea("DirectOpenClose");
  morvane::Use(open ? FDbfFileName : std::string(), nullptr, 0);
}

void TXqDataSet::PutActiveToEngine() {
  if (!Editing(State())) Edit();
  StoreRecordToEngine(ActiveBuffer(), kAllFields);
}

bool TXqDataSet::OpenTableInArea(const std::string& fileName) {
  FFieldProps.reset();
  FDataSize = 0;
  const int remembered = morvane::CurrentArea();
  morvane::Select(FArea);
  if (Errors.DbfError != 0) {
    const uint16_t error = Errors.DbfError;
    morvane::Select(remembered);
    if (Errors.DbfError == 0) Errors.DbfError = error;
    return false;
  }
  WorkAreas.TableLanguage = FTableLanguage == tlAnsi ? tlAnsi : tlOem;
  auto finish = [this](bool live) {
    ListDbfFields();
    FArea = static_cast<uint8_t>(morvane::CurrentArea());
    FFieldProps = std::make_unique<TDbfFieldProps>(live);
    ComputeFieldBytes();
  };
  if (IsLive()) {
    bool opened = false;
    try {
      opened = OpenTable(fileName);
    } catch (...) {
      // A failure after the table was opened (its index could not be opened or built) must not
      // leave the table open in an area the set does not own: a later open would find its
      // alias taken.
      try {
        if (morvane::CurrentWorkArea() != nullptr) morvane::CloseArea();
      } catch (...) {
      }
      throw;
    }
    if (opened) {
      morvane::SetIgnoreDel(FHideDeletedRecs);
      // The set reads and writes the typed record field by field (dataset/ucommon.h), and an
      // exclusive table reads ahead for the application's passes over every record.
      morvane::SetLazyTypedRecord(true);
      morvane::SetReadAhead(true);
      finish(true);
    }
    return opened;
  }
  morvane::Use(fileName, nullptr, 0);
  finish(false);
  morvane::Use(std::string(), nullptr, 0);
  return true;
}

void TXqDataSet::CloseTableInArea() {
  // Nothing was opened when the open failed before a work area was taken.
  if (FArea == 0) return;
  morvane::Select(FArea);
  morvane::Use(std::string(), nullptr, 0);
  FArea = 0;
  FPending.clear();
}

// The engine interface.

int TXqDataSet::XqiSetToBegin() {
  if (IsLive()) {
    SelectArea("XqiSetToBegin");
    morvane::TopWhile();
  }
  FAtBegin = true;
  FAtEnd = false;
  return kXqOk;
}

int TXqDataSet::XqiSetToEnd() {
  if (IsLive()) {
    SelectArea("XqiSetToEnd");
    morvane::BottomWhile();
  }
  FAtEnd = true;
  FAtBegin = false;
  return kXqOk;
}

int TXqDataSet::XqiOpen() {
  if (FDbfFileName.empty()) return kXqNoFileName;
  if (OpenTableInArea(FDbfFileName)) return kXqOk;
  return Errors.DbfError != 0 ? Errors.DbfError : kXqOpenFailed;
}

void TXqDataSet::XqiClose() { CloseTableInArea(); }

int32_t TXqDataSet::XqiGetRecordCount() {
  if (!IsLive()) return 1;
  SelectArea("XqiGetRecordCount");
  return morvane::RecCount();
}

int TXqDataSet::XqiForceReread() {
  SelectArea("XqiForceReread");
  morvane::Skip(0);
  return kXqOk;
}

int TXqDataSet::XqiAppendRecord(TRecordBuffer buffer) {
  buffer[0] = 0;
  StoreRecordToEngine(buffer, kAllFields);
  s_AppendWithLock();
  FAtBegin = FAtEnd = false;
  return kXqOk;
}

int TXqDataSet::XqiInsertRecord(TRecordBuffer buffer) { return XqiAppendRecord(buffer); }

int TXqDataSet::XqiDeleteRecord() {
  s_DeleteWithLock();
  ShowEmptySetWhenEmpty();
  return kXqOk;
}

void TXqDataSet::ShowEmptySetWhenEmpty() {
  if (!s_IsEmptyDbf()) return;
  // Both crack flags, as SyncCursor sets them: the area's position after the last record would
  // otherwise be read as a blank record.
  FAtBegin = FAtEnd = true;
  Resync(0);
}

int TXqDataSet::XqiInitRecord(TRecordBuffer buffer) {
  ForgetPending(buffer);
  SelectArea("XqiInitRecord");
  morvane::ClearRecord();
  return kXqOk;
}

int TXqDataSet::XqiModifyRecord(TRecordBuffer buffer) {
  if (FAtBegin) return kXqAtBegin;
  if (FAtEnd) return kXqAtEnd;
  StoreRecordToEngine(buffer, kAllFields);
  s_ReplaceWithLock();
  return kXqOk;
}

int TXqDataSet::XqiGetRecord(TRecordBuffer buffer, int32_t& recNo) {
  if (FAtBegin) return kXqAtBegin;
  if (FAtEnd) return kXqAtEnd;
  SelectArea("XqiGetRecord");
  if (buffer != nullptr) {
    morvane::Skip(0);
    LoadRecordFromEngine(buffer);
  }
  recNo = morvane::RecNo();
  return kXqOk;
}

int TXqDataSet::XqiGetNextRecord(TRecordBuffer buffer, int32_t& recNo) {
  if (FAtEnd) return kXqAtEnd;
  SelectArea("XqiGetNextRecord");
  if (FAtBegin) {
    morvane::Skip(0);  // XqiSetToBegin left the area on the first record
    FAtBegin = false;
  } else if (!morvane::dEOF()) {
    morvane::Skip(1);
  }
  if (!morvane::dEOF()) {
    if (buffer != nullptr) LoadRecordFromEngine(buffer);
    recNo = morvane::RecNo();
    return kXqOk;
  }
  if (!morvane::dBOF()) morvane::Skip(-1);  // back onto the last record
  FAtEnd = true;
  return kXqAtEnd;
}

int TXqDataSet::XqiGetPriorRecord(TRecordBuffer buffer, int32_t& recNo) {
  if (FAtBegin) return kXqAtBegin;
  SelectArea("XqiGetPriorRecord");
  if (FAtEnd) {
    morvane::Skip(0);
    FAtEnd = false;
  } else if (!morvane::dBOF()) {
    morvane::Skip(-1);
  }
  if (morvane::dBOF()) {
    FAtBegin = true;
    return kXqAtBegin;
  }
  if (buffer != nullptr) LoadRecordFromEngine(buffer);
  recNo = morvane::RecNo();
  return kXqOk;
}

int TXqDataSet::XqiSetToRecNo(int32_t recNo) { return SafeGo(recNo); }

bool TXqDataSet::XqiLocateRecord(const std::string& keyFields,
                                 const std::vector<rs::Variant>& keyValues, bool syncCursor,
                                 rs::TLocateOptions options) {
  SelectArea("XqiLocateRecord");
  // The values in the display form the search takes: dates as date texts, logicals T or F. An
  // exact search compares the whole stored field: a text is padded to the field's width, as the
  // record set shows character fields without their trailing blanks.
  const bool exact = (options & rs::loPartialKey) == 0;
  std::vector<std::string> texts;
  const std::vector<std::string> names = rs::SplitFieldNames(keyFields);
  for (size_t i = 0; i < keyValues.size(); ++i) {
    const rs::Variant& v = keyValues[i];
    const int n = i < names.size() ? morvane::FieldNo(FirstWord(names[i])) : 0;
    const char type = n > 0 ? morvane::FieldType(n) : ' ';
    std::string text;
    if (type == 'D' && std::holds_alternative<double>(v.Value())) {
      text = platform::formats::DateToStr(std::get<double>(v.Value()));
    } else if (std::holds_alternative<bool>(v.Value())) {
      text.assign(1, std::get<bool>(v.Value()) ? 'T' : 'F');
    } else {
      text = v.ToString();
    }
    if (type == 'C' && exact && text.size() < static_cast<size_t>(morvane::FieldLen(n)))
      text.resize(static_cast<size_t>(morvane::FieldLen(n)), ' ');
    texts.push_back(text);
  }
  const bool found = morvane::LocateValues(keyFields, texts, (options & rs::loCaseInsensitive) != 0,
                                           syncCursor, exact);
  if (found && syncCursor) FAtBegin = FAtEnd = false;
  return found;
}

int TXqDataSet::XqiSetToBookmark(const void* bookmark) {
  int32_t n = 0;
  std::memcpy(&n, bookmark, sizeof n);
  return SafeGo(n);
}

int TXqDataSet::XqiGetBookmark(void* dest) {
  int32_t n = 1;
  if (IsLive()) {
    SelectArea("XqiSetToBookmark");
    n = morvane::RecNo();
  }
  std::memcpy(dest, &n, sizeof n);
  return kXqOk;
}

int TXqDataSet::XqiCompareBookmarks(const void* b1, const void* b2, int& result) {
  int32_t n1 = 0, n2 = 0;
  std::memcpy(&n1, b1, sizeof n1);
  std::memcpy(&n2, b2, sizeof n2);
  result = n1 < n2 ? -1 : n1 > n2 ? 1 : 0;
  return kXqOk;
}

// Framework overrides.

void TXqDataSet::Post() {
  if (!Editing(State())) return;
  TXqPrimDataset::Post();
  ShowEmptySetWhenEmpty();
}

void TXqDataSet::InternalCancel() { ClearActiveBuffer(); }

rs::TGetResult TXqDataSet::GetRecord(TRecordBuffer buffer, rs::TGetMode mode, bool doCheck) {
  if (IsLive()) return TXqPrimDataset::GetRecord(buffer, mode, doCheck);
  // Design mode shows the one record read when the table was opened: a set of one record.
  if (RecordsInBuffers() > 0 && mode == rs::TGetMode::gmNext) return rs::TGetResult::grEOF;
  if (RecordsInBuffers() > 0 && mode == rs::TGetMode::gmPrior) return rs::TGetResult::grBOF;
  LoadRecordFromEngine(buffer);
  const int32_t one = 1;
  std::memcpy(buffer + InfoOfs(), &one, sizeof one);
  buffer[InfoOfs() + 5] = static_cast<uint8_t>(rs::TBookmarkFlag::bfCurrent);
  std::memcpy(buffer + BookmarkOfs(), &one, sizeof one);
  GetCalcFields(buffer);
  return rs::TGetResult::grOK;
}

std::unique_ptr<rs::TField> TXqDataSet::CreateFieldForType(rs::TFieldType type) {
  switch (type) {
    case rs::TFieldType::ftInteger: return std::make_unique<TXqIntegerField>();
    case rs::TFieldType::ftFloat: return std::make_unique<TXqFloatField>();
    case rs::TFieldType::ftDate: return std::make_unique<TXqDateField>();
    default: return rs::CreateFrameworkField(type);
  }
}

void TXqDataSet::FieldsBound() {
  for (size_t i = 0; i < FieldCount(); ++i) {
    if (auto* f = dynamic_cast<rs::TIntegerField*>(&Fields(i)); f != nullptr && f->FieldNo() >= 1)
      f->SetIntegerBytes(BufferBytes(f->FieldNo()));
  }
}

void TXqDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  FFieldOffsets.clear();
  if (!FFieldProps) rs::DatabaseError(Name() + ".DbfFields undefined. Set Active to TRUE");
  const int count = FFieldProps->Count();
  FFieldOffsets.assign(static_cast<size_t>(count) + 1, 0);
  int offset = 1;
  for (int i = 1; i <= count; ++i) {
    const TDTField& f = FFieldProps->Field(i);
    if (f.Name.empty()) continue;
    rs::TFieldType type = rs::TFieldType::ftString;
    int size = 0;
    switch (f.FieldType) {
      case 'C': size = f.Len; break;
      case 'D': type = rs::TFieldType::ftDate; break;
      case 'N':
      case 'F':
        type = f.Dec > 0 ? rs::TFieldType::ftFloat : rs::TFieldType::ftInteger;
        size = f.Len;
        break;
      case 'L': type = rs::TFieldType::ftBoolean; break;
      default: type = rs::TFieldType::ftMemo; break;
    }
    FFieldOffsets[static_cast<size_t>(i)] = static_cast<uint16_t>(offset);
    offset += BufferBytes(i);
    FieldDefs().Add(f.Name, type, size, false, i);
  }
}

}  // namespace morvane
