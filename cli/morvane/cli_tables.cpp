// Options and opening of the table commands.
#include "cli/morvane/cli_tables.h"

#include "engine/dbf/workarea.h"
#include "engine/util/errors.h"
#include "engine/util/files.h"

namespace morvane_cli {

// Options are recognised until "--". A lone "-" is taken as the table name. --deleted is refused
// as unknown unless allowDeleted is set. A second name, or no name at all, is an error.
bool ParseTableArgs(const Args& args, bool allowDeleted, TableArgs& out, const char* command) {
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && ParseCodePageOption(a, out.codePage)) {
    } else if (options && a == "--deleted" && allowDeleted) {
      out.deleted = true;
    } else if (options && !a.empty() && a[0] == '-' && a != "-") {
      PrintError(std::string(command) + ": unknown option " + ToEngineText(a));
      return false;
    } else if (out.table.empty()) {
      out.table = a;
    } else {
      PrintError(std::string(command) + ": one table only");
      return false;
    }
  }
  if (out.table.empty()) {
    PrintError(std::string(command) + ": which table?");
    return false;
  }
  return true;
}

// A table that does not exist needs no room. Without force, an existing file is refused, and error
// 32 is explained as another process holding the file.
bool MakeRoomForTable(const std::string& table, bool force, const char* command) {
  const std::string path = morvane::DefaultExtension(morvane::ExpandPath(table), "DBF");
  if (!morvane::FileExists(path)) return true;
  const std::string existing = platform::os::ResolveCase(path);
  if (!force) {
    PrintError(std::string(command) + ": " + existing +
               " exists; give --force to replace it (its records, production index and memo "
               "file go)");
    return false;
  }
  const uint32_t code = morvane::EraseFile(existing);
  if (code != 0) {
    PrintError(std::string(command) + ": cannot replace " + existing + ": " +
               (code == 32 ? std::string("another process has it open")
                           : morvane::ErrorText(static_cast<uint16_t>(code))) +
               "; nothing was replaced");
    return false;
  }
  // Siblings are named from the resolved path, so their name matches the table's case. Failures to
  // erase them are ignored.
  for (const char* ext : {"MDX", "DBT", "FPT"}) {
    const std::string sibling = morvane::ForceExtension(existing, ext);
    if (morvane::FileExists(sibling)) morvane::EraseFile(sibling);
  }
  return true;
}

std::string OpenForReading(const TableArgs& args) {
  namespace os = platform::os;
  // The code page must be chosen before Use opens the table.
  const std::string codePage = UseCodePageOf(args.table, args.codePage);
  morvane::WorkAreas.FileModeOverride = os::fmOpenRead | os::fmShareDenyNone;
  morvane::Select(1);
  // The alias is fixed so that any file name gives a valid one.
  morvane::Use(args.table + " ALIAS MORVANE", nullptr, 0);
  // The override is reset right after the open, so later opens in the command use their own modes.
  morvane::WorkAreas.FileModeOverride = -1;
  return codePage;
}

}  // namespace morvane_cli
