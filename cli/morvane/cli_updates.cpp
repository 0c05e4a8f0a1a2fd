// Arguments, opening and output of the update commands.
#include "cli/morvane/cli_updates.h"

#include <cstdio>

#include "cli/morvane/cli_index.h"
#include "engine/dbf/locks.h"
#include "engine/dbf/value_text.h"
#include "engine/dbf/workarea.h"
#include "engine/index/xqndx.h"
#include "engine/util/files.h"
#include "engine/util/errors.h"
#include "engine/util/texts.h"

namespace morvane_cli {

namespace {

// Treats every byte up to 32 (control characters and the space) as a blank. The cast keeps bytes
// above 127 from turning negative and counting as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The field's type as a user declares it: N(8,2), C(20), D, L.
std::string Declared(const morvane::FieldDescriptor& f) {
  // D and L are declared without a width. The other types show their width, and N and F also show
  // their decimals, as in N(8,2).
  if (f.Type == 'D' || f.Type == 'L') return std::string(1, f.Type);
  std::string d = std::string(1, f.Type) + "(" + std::to_string(f.Width);
  if (f.Type == 'N' || f.Type == 'F') d += "," + std::to_string(f.Decimals);
  return d + ")";
}

}  // namespace

std::string ValueProblem(const morvane::FieldDescriptor& field, const std::string& value,
                         uint8_t* typed) {
  // The plain-number test runs before StoreValueText, so a number written in the user's language
  // form is refused even where the store might take it. Only after the store fails does the switch
  // below choose which reason to report.
  const std::string quoted = "\"" + value + "\"";
  const std::string name = field.Name + " " + Declared(field);
  const bool number = field.Type == 'N' || field.Type == 'F';
  // Numbers on the command line are plain: an optional sign, digits, "." and decimals.
  if (number && !morvane::IsCleanNumberText(value, false))
    return name + " takes a number (digits, an optional sign and \".\" decimals), not " + quoted;
  if (morvane::StoreValueText(field, typed, value)) return "";
  switch (field.Type) {
    case 'D':
      return name + " takes a date (YYYYMMDD or the date text of the user's language), not " +
             quoted;
    case 'L':
      return name + " takes a logical (T, F, Y, N, .T., .F., true, false, 1 or 0), not " + quoted;
    default: {
      int64_t whole = 0;
      // A field without decimals reports a value outside the int64 range first, ahead of the width
      // message.
      if (field.Decimals == 0 && !morvane::TextToWhole(value, whole))
        return name + ": " + value + " is beyond the whole numbers stored exactly (" +
               "-9223372036854775807 to 9223372036854775807)";
      char text[morvane::kFixedTextCapacity];
      // FixedDecimalText returns the length of the value rounded to the field's decimals. When
      // that length fits the width, the width cannot be why the store failed, so the precision
      // message is given instead.
      if (field.Decimals > 0 &&
          morvane::FixedDecimalText(morvane::TextToReal(value), field.Decimals, text) <= field.Width)
        return name + ": " + value + " has more significant digits than the field keeps " +
               "exactly (15)";
      // This is the remaining case: the value is too wide for the field, and the message gives the
      // width and any decimals.
      return name + ": " + value + " does not fit (" + std::to_string(field.Width) +
             " characters" + (field.Decimals > 0 ? " with " + std::to_string(field.Decimals) +
                                                       " decimals" : "") + ")";
    }
  }
}

bool ParseUpdateArgs(const Args& args, const char* command, UpdateArgs& out) {
  // Cleared by "--", so a later "--x" or "--wait" is taken as the table or as an argument.
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && ParseCodePageOption(a, out.codePage)) {
    } else if (options && a == "--wait") {
      // The seconds are the next argument, and the ++i below skips them.
      if (i + 1 >= args.size() || !ParseSeconds(args[i + 1], out.wait)) {
        PrintError(std::string(command) + ": --wait takes a number of seconds");
        return false;
      }
      ++i;
    } else if (options && a.size() > 1 && a[0] == '-' && a[1] == '-') {
      PrintError(std::string(command) + ": unknown option " + ToEngineText(a));
      return false;
    } else if (out.table.empty()) {
      out.table = a;
    } else {
      out.rest.push_back(a);
    }
  }
  if (out.table.empty()) {
    PrintError(std::string(command) + ": which table?");
    return false;
  }
  return true;
}

void OpenProductionIndex() {
  // This returns silently when the header names no production index or the file is missing, so a
  // table without one opens as usual.
  if (!morvane::HasProductionIndex()) return;
  const std::string name = morvane::ResolveIndexFileName("");
  if (!morvane::FileExists(name)) return;
  ExplainUnusableIndex("", [](const std::string& File) {
    // Order 0 keeps natural order after the index is attached.
    if (morvane::SetIndexTo(File)) morvane::Set_Order_To(0);
  });
}

void OpenForUpdate(const UpdateArgs& args, bool exclusive) {
  // The code page is chosen before Use, so the table opens in it.
  UseCodePageOf(args.table, args.codePage);
  morvane::Select(1);
  // The alias is fixed so that any file name gives a valid one.
  morvane::Use(args.table + " ALIAS MORVANE" + (exclusive ? " EXCLUSIVE" : ""), nullptr, 0);
  // The production index (the ".mdx" of the table's name) is kept in step with every change;
  // it stays in natural order so that record numbers and appends work as without it.
  OpenProductionIndex();
}

void FollowNewProductionIndex(int32_t record) {
  // This acts only when no order is active yet and the header now flags an index built after the
  // open.
  if (morvane::OrderActive() || !morvane::ReadProductionIndexFlag()) return;
  OpenProductionIndex();
  // Opening the index can move the record pointer, so this returns to Record. Record 0 means there
  // is none to return to.
  if (morvane::OrderActive() && record > 0) morvane::Go(record);
}

bool LockRecord(const UpdateArgs& args) {
  return WaitForLock([] { return morvane::RLock(); }, args.wait);
}

bool LockForAppend(const UpdateArgs& args) {
  return WaitForLock([] { return morvane::ALock(); }, args.wait);
}

bool RecordArgument(const std::string& text, const char* command, int32_t& recno, int& status) {
  int64_t n = 0;
  // Limited to 10 digits, so n cannot overflow int64. Empty text, signs and other characters are
  // refused. For example, "00012" gives 12.
  bool digits = !text.empty() && text.size() <= 10;
  for (char c : text) {
    if (c < '0' || c > '9') digits = false;
    if (digits) n = n * 10 + (c - '0');
  }
  if (!digits || n < 1) {
    PrintError(std::string(command) + ": not a record number: " + ToEngineText(text));
    status = kExitUsage;
    return false;
  }
  const int32_t count = morvane::RecCount();
  // This is checked before the cast below, so the value given to recno always fits int32.
  if (n > count) {
    PrintError(std::string(command) + ": record " + std::to_string(n) + " does not exist; " +
               morvane::AreaFileName() + " has " + std::to_string(count) + " records");
    status = morvane::ExitStatusOf(212);
    return false;
  }
  recno = static_cast<int32_t>(n);
  return true;
}

bool AssignValues(const std::vector<std::string>& assignments, const char* command,
                  LostCharacters& lost) {
  morvane::WorkArea* area = morvane::CurrentWorkArea();
  for (const std::string& assignment : assignments) {
    // The split is at the first "=", so "A=1=2" gives A the value "1=2".
    const size_t eq = assignment.find('=');
    const std::string name =
        ToEngineText(assignment.substr(0, eq == std::string::npos ? assignment.size() : eq));
    if (eq == std::string::npos || name.empty()) {
      PrintError(std::string(command) + ": expected NAME=VALUE, not " + ToEngineText(assignment));
      return false;
    }
    // The name must be a field's whole name (FieldNo alone would also take a longer text cut to
    // ten characters).
    const int n = morvane::FieldNo(name);
    // FieldNo cuts a name to ten characters. Comparing the upper-cased whole name with the stored
    // name keeps a name such as "AMOUNTTOTALX" from matching the field AMOUNTTOTA.
    if (n == 0 || morvane::UpperText(name) != area->Table.Fields[static_cast<size_t>(n - 1)].Name) {
      PrintError(std::string(command) + ": no field " + name + " in " + morvane::AreaFileName());
      return false;
    }
    const morvane::FieldDescriptor& field = area->Table.Fields[static_cast<size_t>(n - 1)];
    if (!morvane::TakesValueText(field)) {
      PrintError(std::string(command) + ": field " + field.Name +
                 " is a memo field; memo texts "
                 "cannot be set here");
      return false;
    }
    // `lost` gathers the characters that did not survive the conversion, for the warning printed
    // later.
    const std::string value = lost.FromUtf8(assignment.substr(eq + 1));
    // Only the part of the value that fits the field is checked against the OEM translation.
    if (field.Type == 'C') lost.CheckOem(value.substr(0, field.Width), area->Table.OemTranslation);
    // ValueProblem stores as it checks, so the assignments before a failing one are already in the
    // typed record.
    const std::string problem = ValueProblem(field, value, area->Typed);
    if (!problem.empty()) {
      PrintError(std::string(command) + ": " + problem);
      return false;
    }
  }
  return true;
}

void PrintStoredRecord(const std::string& verb) {
  const morvane::WorkArea* area = morvane::CurrentWorkArea();
  const morvane::DbfControlBlock& t = area->Table;
  PrintLine(verb + " record " + std::to_string(t.CurrentRecord));
  for (const morvane::FieldDescriptor& f : t.Fields) {
    // Trailing blanks are cut from every field. Leading blanks are cut only from fields other than
    // C. For example, an N(8,2) holding "   12.50" prints as "12.50".
    std::string_view raw(t.Record() + f.Offset, f.Width);
    while (!raw.empty() && IsBlank(raw.back())) raw.remove_suffix(1);
    if (f.Type != 'C')
      while (!raw.empty() && IsBlank(raw.front())) raw.remove_prefix(1);
    PrintLine(f.Name + ": " + std::string(raw));
  }
}

int LockRefused(const std::string& message, uint16_t code, double waited) {
  std::string text = message;
  if (waited > 0) {
    char seconds[32];
    // %g prints 2.5 as "2.5". A wait of 0 adds no text at all.
    std::snprintf(seconds, sizeof seconds, "%g", waited);
    text += " (waited " + std::string(seconds) + " s)";
  }
  PrintError(text);
  return morvane::ExitStatusOf(code);
}

}  // namespace morvane_cli
