// The engine dataset's table definition work: the DbfFields list read from an open table and the
// table created from it, with the field-definition check; and the engine message display and
// termination request the dataset components use (contracts in dataset/ucommon.h).
#include <cstdio>

#include "dataset/ucommon.h"
#include "dataset/xqmsg.h"
#include "engine/util/errors.h"
#include "engine/util/startup.h"
#include "engine/util/texts.h"

namespace morvane {

namespace {

struct DisplayState {
  int MessageMode = 2;
  bool TerminateRequested = false;
  std::function<void()> Terminate;
};
DisplayState& Display() {
  static DisplayState state;
  return state;
}

void ResetDisplay() {
  Display().MessageMode = 2;
  Display().TerminateRequested = false;
}

EngineLayerRegistrar registrar({"ucommon", kLayerOrderDataset, &ResetDisplay, nullptr, nullptr});

std::string TypeText(char type) { return std::string(1, type); }

}  // namespace

void ShowEngineMessage(const std::string& text) {
  if (Display().MessageMode != 2) return;
  const std::string shown = OemToAnsiText(text);
  if (platform::ui::Ui* ui = ProgressUi()) ui->ShowMessage(shown);
  else EngineMessageBox(shown, "", kMbOk);
}

void ShowEngineMessageFmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  ShowEngineMessage(text);
}

int MessageMode(int mode) {
  const int previous = Display().MessageMode;
  if (mode != 0) Display().MessageMode = mode;
  return previous;
}

void SetTerminateHandler(std::function<void()> handler) { Display().Terminate = std::move(handler); }

void RequestTerminate() {
  Display().TerminateRequested = true;
  if (Display().Terminate) Display().Terminate();
}

bool TerminateRequested() { return Display().TerminateRequested; }

DbfFieldDefinition CheckFieldDefinition(const std::string& component, const DbfFieldDefinition& given) {
  DbfFieldDefinition d = given;
  if (d.Type == 'B' || d.Type == 'G' || d.Type == 'P') d.Type = 'M';
  if (std::string("CDFLMN").find(d.Type) == std::string::npos) d.Type = 'C';
  if (d.Type == 'N') {
    if (d.Length > 20) d.Length = 20;
    if (d.Decimals > 18) d.Decimals = 18;
    if (d.Decimals != 0 && d.Length - d.Decimals < 2) d.Decimals = d.Length - 2;
  }
  if (d.Type == 'C' && d.Length == 255) {
    d.Length = 254;
    d.Decimals = 0;
  }
  if (!(d == given)) {
    ShowEngineMessageFmt(
        "Invalid field definition for %s: %s,%s,%d,%d. Will use corrected definition: %s,%s,%d,%d",
        component.c_str(), given.Name.c_str(), TypeText(given.Type).c_str(), given.Length,
        given.Decimals, d.Name.c_str(), TypeText(d.Type).c_str(), d.Length, d.Decimals);
  }
  return d;
}

void TXqDataSet::ListDbfFields() {
  if (!FDesigning) return;
  FDbfFields.clear();
  const int count = morvane::FieldCount();
  for (int i = 1; i <= count; ++i) {
    DbfFieldDefinition d{LowerText(morvane::Field(i)).substr(0, 10), morvane::FieldType(i),
                         morvane::FieldLen(i), morvane::FieldDec(i)};
    d = CheckFieldDefinition(Name(), d);
    FDbfFields.push_back(d.Name + ", " + TypeText(d.Type) + ", " + std::to_string(d.Length) + ", " +
                         std::to_string(d.Decimals));
  }
}

bool TXqDataSet::CreateTableFromDbfFields() {
  if (FDbfFields.empty()) {
    ShowEngineMessage("FieldList.Count is <= 0 trying to create a database");
    return false;
  }
  std::vector<FieldDescriptor> descriptors;
  const size_t lines = std::min<size_t>(FDbfFields.size(), 255);
  for (size_t i = 0; i < lines; ++i) {
    const std::string& line = FDbfFields[i];
    if (CountOf(",", line) != 3) return false;
    std::vector<std::string> items;
    for (size_t start = 0; items.size() < 4;) {
      const size_t comma = line.find(',', start);
      items.push_back(Trim(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
      start = comma == std::string::npos ? line.size() : comma + 1;
    }
    // A line without a type letter describes no field of any type: it is passed over like the
    // X lines (the type check would otherwise turn it into a character field).
    if (items[1].empty() || items[1][0] == 'X') continue;
    DbfFieldDefinition d{items[0].substr(0, 10), items[1][0], TextToInt16(items[2]),
                         TextToInt16(items[3])};
    d = CheckFieldDefinition(Name(), d);
    // The descriptor keeps one byte of the length and of the decimals: a definition outside
    // them would make a different field than the one written, so it fails the creation.
    if (d.Length < 0 || d.Length > 255 || d.Decimals < 0 || d.Decimals > 255) return false;
    FieldDescriptor f;
    f.Name = d.Name;
    f.Type = d.Type;
    f.Width = static_cast<uint8_t>(d.Length);
    f.Decimals = static_cast<uint8_t>(d.Decimals);
    descriptors.push_back(f);
  }
  const bool check = SetErrorCheck(false);
  try {
    DbfControlBlock scratch;
    CreateDbf(scratch, FDbfFileName, descriptors);
  } catch (...) {
    SetErrorCheck(check);
    throw;
  }
  SetErrorCheck(check);
  return Errors.DbfError == 0;
}

}  // namespace morvane
