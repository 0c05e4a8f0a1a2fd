// morvane import TABLE FILE [--csv [--header] [--encoding NAME]] [--ansi|--oem]: appends one
// record per line of a text file to a table. Without --csv, as the engine's delimited import
// does (values in table order, memo fields taking none, stored by field type; the file's bytes
// are taken as Windows-1252 text). With --csv, the CSV that `morvane dump` writes (RFC 4180,
// UTF-8 unless --encoding says windows-1252 or cp437, memo columns included, --header: the first
// line names the columns): see ImportCsv. The table is held for exclusive use while the import
// runs (another process that has it open makes the command fail at once); its production index,
// when it has one, receives every appended record. Text the table's code page lacks is counted
// for a warning.
// Prints "appended: N", "failed lines: M" and "failed values: V". A line whose record cannot be
// appended is counted and the import goes on; the last such error is printed and gives the exit
// status. A value stored otherwise than it reads (a number too wide for its field is "*", text
// that is not a number stores what the engine's cleaning reads) is counted, each field's count
// and first such value are printed on standard error, and the exit status is 1. When
// standard error is a terminal a progress bar is drawn there. The file is only read.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/morvane/cli_import.h"
#include "cli/morvane/cli_support.h"
#include "cli/morvane/cli_updates.h"
#include "engine/dbf/bulk.h"
#include "engine/dbf/workarea.h"
#include "engine/util/errors.h"
#include "engine/util/files.h"
#include "engine/util/startup.h"

namespace morvane_cli {

namespace {

// The progress bar on standard error: 50 characters, one "#" for every two hundredths.
struct TerminalBar {
  static inline int steps = 0;
  static inline std::string caption;
  static void Draw() {
    const int filled = steps / 2;
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", caption.c_str(), std::string(filled, '#').c_str(),
                 std::string(50 - filled, '.').c_str(), steps);
    std::fflush(stderr);
  }
  static void Open(const std::string& c) {
    caption = c;
    steps = 0;
    Draw();
  }
  static void Step() {
    if (steps < 100) ++steps;
    Draw();
  }
  static void Close() { std::fputs("\n", stderr); }
};

// Counts the characters of the text file Name (engine text) that code page 437 lacks, for the
// warning of an import into an OEM table; reads the file once, quickly where it is plain ASCII.
void CheckFileForOem(const std::string& name, LostCharacters& lost) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) return;
  std::vector<char> buffer(1 << 16);
  size_t got;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      if ((buffer[i] & 0x80) == 0) continue;  // ASCII: every code page has it
      if (!LostCharacters::OemLacks(buffer[i])) continue;
      // The character with the line around it, for the example.
      size_t b = i, e = i;
      while (b > 0 && buffer[b - 1] != '\n' && buffer[b - 1] != '\r' && i - b < 30) --b;
      while (e < got && buffer[e] != '\n' && buffer[e] != '\r' && e - i < 30) ++e;
      lost.Note(ToTerminal(std::string_view(buffer.data() + i, 1)),
                ToTerminal(std::string_view(buffer.data() + b, e - b)));
    }
  }
  std::fclose(f);
}

int Run(const Args& args) {
  // --csv, --header and --encoding choose the CSV form; the other arguments are the update
  // commands'.
  bool csv = false;
  CsvImportOptions options;
  bool encodingGiven = false;
  Args rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--csv") {
      csv = true;
    } else if (args[i] == "--header") {
      options.header = true;
    } else if (args[i] == "--encoding") {
      if (i + 1 >= args.size() || EncodingOf(args[i + 1]) < 0) {
        PrintError("import: --encoding takes utf-8, windows-1252 or cp437");
        return kExitUsage;
      }
      options.encoding = args[++i];
      encodingGiven = true;
    } else {
      rest.push_back(args[i]);
    }
  }
  UpdateArgs a;
  if (!ParseUpdateArgs(rest, "import", a)) return kExitUsage;
  if (a.rest.size() != 1) {
    PrintError("import: give the table and one text file");
    return kExitUsage;
  }
  if ((options.header || encodingGiven) && !csv) {
    PrintError("import: --header and --encoding belong to --csv");
    return kExitUsage;
  }
  if (a.wait > 0) {
    PrintError("import: --wait does not apply; the import needs the table to itself");
    return kExitUsage;
  }
  const std::string source = a.rest[0];
  // Held exclusively, with its production index kept in step.
  OpenForUpdate(a, true);
  const bool bar = isatty(STDERR_FILENO) == 1;
  if (bar) {
    morvane::ProgressHooks.Open = &TerminalBar::Open;
    morvane::ProgressHooks.Step = &TerminalBar::Step;
    morvane::ProgressHooks.Close = &TerminalBar::Close;
  }
  if (csv) {
    const int status = ImportCsv(source, options, bar);
    morvane::CloseArea();
    return status;
  }
  LostCharacters lost;
  if (morvane::CurrentWorkArea()->Table.OemTranslation)
    CheckFileForOem(morvane::DefaultExtension(source, "TXT"), lost);
  // The text file is read shared; every failed append is counted instead of ending the run.
  const unsigned savedMode = morvane::Settings.FileMode;
  morvane::Settings.FileMode = platform::os::fmOpenRead | platform::os::fmShareDenyNone;
  const bool check = morvane::SetErrorCheck(false);
  const morvane::DelimitedImportResult r = morvane::AppendFromDelimited(source, bar);
  morvane::SetErrorCheck(check);
  morvane::Settings.FileMode = savedMode;
  const uint16_t code = morvane::Errors.DbfError;
  const std::string report = morvane::ErrorReport();
  std::vector<std::string> fieldNames;
  if (const morvane::WorkArea* area = morvane::CurrentWorkArea())
    for (const morvane::FieldDescriptor& f : area->Table.Fields) fieldNames.push_back(f.Name);
  morvane::CloseArea();
  if (!r.Opened) {
    const std::string name = morvane::DefaultExtension(source, "TXT");
    PrintError("import: cannot open " + name +
               (morvane::FileExists(name) ? "" : ": no such file") + "; nothing was appended");
    return morvane::ExitStatusOf(2);
  }
  return ReportImport(r, fieldNames, lost, report, code);
}

}  // namespace

int cmd_import(const Args& args) { return RunGuarded(&Run, args); }

}  // namespace morvane_cli
